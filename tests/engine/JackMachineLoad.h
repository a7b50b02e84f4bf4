// What the machine alone does to a JACK server, for the tests that judge a
// program's sound sample by sample: how often the server runs late with
// nothing on it but a recorder of the test, measured before the program
// plays. Where the machine alone keeps JACK that late, the sound cannot be
// judged and the test says so as a skip; anywhere else a sound that never
// played cleanly is the program's fault.
#pragma once

#include <cstddef>
#include <string>

class JackMonitor;

// Xruns a second on the JACK server `server` (empty: the default server)
// with only a recorder of this process on it, over about three seconds at
// `rate` frames a second; infinite when no recorder could run there.
double xrunsWithoutTheProgram(const std::string& server, int rate);

// Xruns a second that `monitor` marked from frame `from` on, given its
// marked() at that frame.
double xrunsSince(const JackMonitor& monitor, size_t marksBefore, size_t from, int rate);

// Where the machine alone keeps JACK late this often, stretches of about a
// second without an xrun are too rare to wait for: the checks of exact
// samples cannot be made at all.
constexpr double kMachineCannotCarry = 2.0;

// Nothing was played cleanly enough to judge `what`: when the machine
// alone keeps JACK late, the reason not to judge it (the test reports it as
// a skip at its end); otherwise the program made JACK late, and the test
// fails (the result is then empty).
std::string notPlayedCleanly(const std::string& what, double withoutProgram, double withProgram);
