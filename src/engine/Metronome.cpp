// The metronome: click sounds and their settings.
#include "engine/tandorHost.h"

// Each setting here is one atomic load or store with no lock, so a reader on another thread sees a
// whole value; any nonzero stored value reads as on.
bool tandorhost::isMetronomeOn() { return metronomeOn.load() != 0; }
void tandorhost::setMetronomeOn(bool on) { metronomeOn.store(on); }
// Stored as given, in quarter notes: nothing checks the range, so 0 or a negative interval is kept
// as it is.
void tandorhost::setClickInterval(float quarterNotes) { clickInterval.store(quarterNotes); }
float tandorhost::getClickInterval() { return clickInterval.load(); }
void tandorhost::setTimeSigNumerator(int /*numerator*/) {}
void tandorhost::setTimeSigDenominator(int /*denominator*/) {}
int tandorhost::getTimeSigNumerator() { return 4; }
int tandorhost::getTimeSigDenominator() { return 4; }
void tandorhost::setAccentClick(std::uint64_t /*index*/) {}
void tandorhost::setClick(std::uint64_t /*index*/) {}
std::string tandorhost::getAccentClickName() { return ""; }
std::string tandorhost::getClickName() { return ""; }
// Gains are stored unclamped: a value above 1 or below 0 is kept as it is.
void tandorhost::setAccentClickVolume(float gain) { accentGain.store(gain); }
void tandorhost::setClickVolume(float gain) { clickGain.store(gain); }
float tandorhost::getAccentClickVolume() { return accentGain.load(); }
float tandorhost::getClickVolume() { return clickGain.load(); }
std::uint64_t tandorhost::getClickCount() { return clicks.size(); }
std::string tandorhost::getClickNameAt(std::uint64_t /*index*/) { return ""; }
std::uint64_t tandorhost::getClickIndex(const std::string& /*name*/) { return 0; }
// Until the click files are read, the engine runs with no clicks.
void tandorhost::loadClicks() {}
bool tandorhost::loadClick(const std::string& /*folder*/, const std::string& /*name*/) { return false; }
