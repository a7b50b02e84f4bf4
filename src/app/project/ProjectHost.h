// What the project reader and writer need from the running program. The main
// window implements it over its real windows (FrameProjectHost); tests and
// the fuzzer implement it with plain records, so the file format is checked
// without windows. Every operation runs on the GUI thread.
//
// Values handed to the setters have been checked by the reader (finite,
// within the fader's range, a time signature the metronome can play); the
// host passes them on as they are.
#pragma once

#include "engine/transport/MetronomeListener.h"

#include <cstdint>
#include <string>
#include <vector>

// A plug-in's answer to effGetChunk: its bytes and its size as the plug-in
// gave them (a null pointer or a negative size is possible and is the
// writer's to handle). The bytes stay valid until the next call into the
// plug-in. With them, what the plug-in says of its state: a plug-in with
// parameters keeps its settings in its chunk only when it says so.
struct PluginChunk {
    const void* data = nullptr;
    std::int32_t size = 0;
    bool hasParameters = false;     // numParams > 0
    bool keepsStateInChunk = true;  // effFlagsProgramChunks
};

// One output strip of a drummer's output-channel mixer as saved.
struct VellmarkStripState {
    float volume = 0.0f;  // linear gain
    bool solo = false;
    bool mute = false;
    int route = 1;  // output pair 1..8
    int panLeft = 0;
    int panRight = 0;
};

// Everything saved for one occupied drummer slot.
struct DrummerState {
    float volume = 0.0f;  // the mixer strip's linear gain
    bool solo = false;
    bool mute = false;
    std::vector<std::string> midiDevices;  // the ticked device names, UTF-8, in menu order
    int midiChannel = 0;                   // 0 = Omni, 1..16
    int x = 0, y = 0;                      // drummer window position
    bool iconized = false;
    bool shown = true;
    std::string path;  // plug-in bundle path, UTF-8
    PluginChunk chunk;
    bool hasVellmarkMixer = false;
    std::vector<VellmarkStripState> strips;  // only with hasVellmarkMixer
};

// The companion section as saved.
struct CompanionState {
    int x = 0, y = 0;
    bool shown = true;
    int midiChannel = 0;
    PluginChunk chunk;
};

// A drummer loaded from a record and not yet placed in a slot.
using LoadedDrummer = void*;

class ProjectHost {
public:
    // ---- Messages ----

    // A modal message box with one OK button over the main window.
    virtual void showMessage(const std::string& caption, const std::string& text) = 0;
    // An error record for the debug log.
    virtual void logError(const std::string& text) = 0;

    // ---- Saving: what is there ----

    virtual double tempo() = 0;
    virtual float masterVolume() = 0;
    virtual int hiHatPreset() = 0;
    virtual bool ccOffsetChecked() = 0;
    virtual bool leftFlipChecked() = 0;
    virtual void mixerPosition(int& x, int& y) = 0;
    // The metronome, for its settings (read and written).
    virtual MetronomeListener& metronome() = 0;
    // Fills `state` for drummer slot 0..11; false for an empty slot. The
    // chunk is asked for here.
    virtual bool drummerState(int slot, DrummerState& state) = 0;
    // Fills `state` when the companion is loaded; false otherwise.
    virtual bool companionState(CompanionState& state) = 0;
    // The plug-in of drummer `slot` (-1: the companion) gave back a state
    // that cannot be stored (no bytes, a negative size), or one that leaves
    // its settings out (a plug-in with parameters that keeps no chunk or
    // gave an empty one): it is saved with what it gave, an unusable state
    // as an empty one. Told while the file is built.
    virtual void stateNotSaved(int slot) = 0;
    // After the file is built and before it replaces the old one: when
    // stateNotSaved named any plug-in, whether to save without those states
    // (the user is asked). False gives the save up with nothing written.
    virtual bool saveWithoutStates() = 0;

    // ---- Opening: the top part ----

    // Sets the engine's tempo and shows it in the mixer's tempo box.
    virtual void setTempo(double bpm) = 0;
    // Shows the engine's tempo in the mixer's tempo box.
    virtual void showTempo() = 0;
    virtual void setMasterVolume(float gain) = 0;
    // An old file's master fader row, as stored (the mixer adds its offset).
    virtual void setMasterFaderPosition(int row) = 0;
    // Controller menu: 100..102 choose the hi-hat preset, others change nothing.
    virtual void setHiHatPreset(int preset) = 0;
    virtual void setCcOffset(bool on) = 0;
    virtual void setLeftFlip(bool on) = 0;

    // ---- Opening: drummers ----

    // Loads the plug-in of a record (showing the loader's own message when it
    // cannot); may rewrite `path` to the path that loaded. Null when none.
    virtual LoadedDrummer loadDrummer(std::string& path) = 0;
    // effSetChunk with the record's bytes, before the drummer is placed.
    // False when the plug-in failed while taking them: it is refused as one
    // that did not load (the user has been told), and no longer the
    // caller's.
    virtual bool setDrummerChunk(LoadedDrummer drummer, const std::string& bytes) = 0;
    // Places the drummer in the lowest free slot with its window and mixer
    // strip; the slot, or -1 when none is free (the drummer is then still
    // the caller's).
    virtual int addDrummer(LoadedDrummer drummer, const std::string& path) = 0;
    // Closes a loaded drummer that was never placed and releases its bundle.
    virtual void discardDrummer(LoadedDrummer drummer) = 0;

    virtual void setDrummerVolume(int slot, float gain) = 0;
    // An old file's fader row, as stored (the mixer adds its offset).
    virtual void setDrummerFaderPosition(int slot, int row) = 0;
    virtual void setDrummerSolo(int slot, bool solo) = 0;
    virtual void setDrummerMute(int slot, bool mute) = 0;
    // The strip offers every MIDI input device and exactly `names` are
    // ticked and enabled for the drummer.
    virtual void setDrummerMidiDevices(int slot, const std::vector<std::string>& names) = 0;
    virtual void moveDrummerWindow(int slot, int x, int y) = 0;
    virtual void minimiseDrummerWindow(int slot) = 0;
    // The mixer strip's channel mark and the drummer window's channel.
    virtual void setDrummerMidiChannel(int slot, int channel) = 0;
    virtual void showDrummerWindow(int slot, bool shown) = 0;
    // The drummer's window has an output-channel mixer.
    virtual bool drummerHasVellmarkMixer(int slot) = 0;
    // Output-channel mixer setters; strip indexes past the mixer's strips
    // are ignored by the host.
    virtual void setVellmarkVolume(int slot, int strip, float gain) = 0;
    virtual void setVellmarkFaderPosition(int slot, int strip, int row) = 0;
    virtual void setVellmarkSolo(int slot, int strip, bool solo) = 0;
    virtual void setVellmarkMute(int slot, int strip, bool mute) = 0;
    virtual void setVellmarkRoute(int slot, int strip, int route) = 0;
    virtual void setVellmarkPan(int slot, int strip, int x, bool right) = 0;

    // ---- Opening: the companion ----

    // Loads and shows the companion (shows one that is loaded); true when
    // its window exists afterwards.
    virtual bool startCompanion() = 0;
    virtual void moveCompanionWindow(int x, int y) = 0;
    virtual void minimiseCompanionWindow() = 0;
    virtual void showCompanionWindow(bool shown) = 0;
    virtual void setCompanionMidiChannel(int channel) = 0;
    virtual void setCompanionChunk(const std::string& bytes) = 0;

    // ---- Opening: what only version 1 does ----

    virtual void moveMixerWindow(int x, int y) = 0;
    virtual void minimiseMixerWindow() = 0;
    virtual void showMainWindow() = 0;
    // Fits the drummer window of `slot` to its editor.
    virtual void fitDrummerWindow(int slot) = 0;

protected:
    ~ProjectHost() = default;
};
