// The operations through which the GUI drives the metronome. The engine
// implements them; every operation is called on the GUI thread.
#pragma once

#include <cstdint>
#include <string>

class MetronomeListener {
public:
    virtual bool isMetronomeOn() = 0;
    // Switches the metronome; off also forgets the last click position.
    virtual void setMetronomeOn(bool on) = 0;
    // Quarter notes between clicks.
    virtual void setClickInterval(float quarterNotes) = 0;
    virtual float getClickInterval() = 0;
    virtual void setTimeSigNumerator(int numerator) = 0;
    virtual void setTimeSigDenominator(int denominator) = 0;
    virtual int getTimeSigNumerator() = 0;
    virtual int getTimeSigDenominator() = 0;
    // Chooses the first-beat click by index into the loaded clicks; an index
    // past the end chooses none. Takes the host lock.
    virtual void setAccentClick(std::uint64_t index) = 0;
    // Chooses the other-beats click the same way. Takes the host lock.
    virtual void setClick(std::uint64_t index) = 0;
    // Name of the chosen click, "" when none.
    virtual std::string getAccentClickName() = 0;
    virtual std::string getClickName() = 0;
    // Linear gains of the two click sounds.
    virtual void setAccentClickVolume(float gain) = 0;
    virtual void setClickVolume(float gain) = 0;
    virtual float getAccentClickVolume() = 0;
    virtual float getClickVolume() = 0;
    // Number of loaded clicks.
    virtual std::uint64_t getClickCount() = 0;
    // Name of loaded click `index`, "" past the end.
    virtual std::string getClickNameAt(std::uint64_t index) = 0;

protected:
    ~MetronomeListener() = default;
};
