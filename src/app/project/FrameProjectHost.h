// The ProjectHost of the running program: the main window, its engine, its
// Controller menu and its child windows. GUI thread; lives for one open or
// save.
#pragma once

#include "app/project/ProjectHost.h"

#include <array>
#include <vector>

class HostFrame;

class FrameProjectHost : public ProjectHost {
public:
    explicit FrameProjectHost(HostFrame& frame) : frame_(frame) {}

    // True when every loaded drummer and the companion can be described for
    // saving (each drummer has its mixer strip, and its output-channel
    // mixer when its family has one); a save must not go on without them.
    bool describesEverything();

    void showMessage(const std::string& caption, const std::string& text) override;
    void logError(const std::string& text) override;

    double tempo() override;
    float masterVolume() override;
    int hiHatPreset() override;
    bool ccOffsetChecked() override;
    bool leftFlipChecked() override;
    void mixerPosition(int& x, int& y) override;
    MetronomeListener& metronome() override;
    bool drummerState(int slot, DrummerState& state) override;
    bool companionState(CompanionState& state) override;
    void stateNotSaved(int slot) override;
    // One box naming each plug-in that would be saved without its state,
    // with Save and Cancel; true at once when there is none.
    bool saveWithoutStates() override;

    void setTempo(double bpm) override;
    void showTempo() override;
    void setMasterVolume(float gain) override;
    void setMasterFaderPosition(int row) override;
    void setHiHatPreset(int preset) override;
    void setCcOffset(bool on) override;
    void setLeftFlip(bool on) override;

    LoadedDrummer loadDrummer(std::string& path) override;
    bool setDrummerChunk(LoadedDrummer drummer, const std::string& bytes) override;
    int addDrummer(LoadedDrummer drummer, const std::string& path) override;
    void discardDrummer(LoadedDrummer drummer) override;
    void setDrummerVolume(int slot, float gain) override;
    void setDrummerFaderPosition(int slot, int row) override;
    void setDrummerSolo(int slot, bool solo) override;
    void setDrummerMute(int slot, bool mute) override;
    void setDrummerMidiDevices(int slot, const std::vector<std::string>& names) override;
    void moveDrummerWindow(int slot, int x, int y) override;
    void minimiseDrummerWindow(int slot) override;
    void setDrummerMidiChannel(int slot, int channel) override;
    void showDrummerWindow(int slot, bool shown) override;
    bool drummerHasVellmarkMixer(int slot) override;
    void setVellmarkVolume(int slot, int strip, float gain) override;
    void setVellmarkFaderPosition(int slot, int strip, int row) override;
    void setVellmarkSolo(int slot, int strip, bool solo) override;
    void setVellmarkMute(int slot, int strip, bool mute) override;
    void setVellmarkRoute(int slot, int strip, int route) override;
    void setVellmarkPan(int slot, int strip, int x, bool right) override;

    bool startCompanion() override;
    void moveCompanionWindow(int x, int y) override;
    void minimiseCompanionWindow() override;
    void showCompanionWindow(bool shown) override;
    void setCompanionMidiChannel(int channel) override;
    void setCompanionChunk(const std::string& bytes) override;

    void moveMixerWindow(int x, int y) override;
    void minimiseMixerWindow() override;
    void showMainWindow() override;
    void fitDrummerWindow(int slot) override;

private:
    HostFrame& frame_;
    // The plug-ins' chunks handed to the writer: each stays valid for the
    // rest of this save.
    std::array<std::vector<unsigned char>, 12> drummerChunks_;
    std::vector<unsigned char> companionChunk_;
    // The plug-ins saved without their state, as the user knows them.
    std::vector<std::string> statesNotSaved_;
};
