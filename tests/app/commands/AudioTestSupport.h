// For the tests of the audio commands against JACK servers of their own:
// preferences that name a JACK device, what the server lists, and the log
// of the steps a command took.
#pragma once

#include <set>
#include <string>
#include <vector>

// Stores "AudioAPI" JACK, "AudioDevice" `device`, "BufferSize" and output
// pairs 0 and 2 in the preference store of the current HOME.
void storeJackPreferences(int bufferSize, const char* device = "system");

// Gives the home folder `home` a null ALSA output, "drumnull16" (PortAudio
// lists it as an ALSA device; ALSA reads the configuration once per
// process), and stores it as the audio device with output pair 0.
void storeNullAlsaDevice(const std::string& home);

// The ports of the server's client named `client`, as jack_lsp lists them.
std::set<std::string> portsOf(const std::string& server, const std::string& client);

// `client`:out_1 .. `client`:out_16.
std::set<std::string> sixteenPorts(const std::string& client = "tandor");

// Until the audio host sees that its stream's server is gone (bounded).
bool waitForLostStream();

// Until no call to an audio server is left waiting, bounded. A starved
// server can take longer than the limit over a new client's connections,
// which then go on in the background: until they are made, every audio
// command takes the server for one that does not answer. For tests that
// give the next command right after an open. GUI thread.
bool waitUntilServerAnswers();

// How many of the log's lines tell of a wait on JACK that ran out of time:
// a call to the server abandoned after its limit, or a close that gave up
// waiting for a callback still inside a plug-in.
int waitsRunOut(const std::vector<std::string>& lines);
