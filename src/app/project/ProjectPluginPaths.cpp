/*
 * Works out which drummer plug-in paths a project file would load, and whether it reaches a
 * companion section, by running the real readers against a host that loads nothing. PathRecorder
 * pretends every plug-in loads and takes the next of twelve slots, and it writes each new path and
 * any companion section it meets straight into the caller's ProjectPlugins. pathsReachedBy runs
 * one reader twice over the same bytes, once with a companion that loads and once with one that
 * does not, so both branches the drummer reader can take are covered. Each public function wraps
 * one reader entry point this way.
 */
#include "app/project/ProjectPluginPaths.h"

#include "app/plugins/KnownPlugins.h"
#include "app/plugins/PluginPath.h"
#include "app/project/ProjectReader.h"
#include "app/project/ProjectVersion1.h"

#include <algorithm>
#include <exception>

namespace {

// A metronome that keeps nothing.
class NoMetronome : public MetronomeListener {
public:
    bool isMetronomeOn() override { return false; }
    void setMetronomeOn(bool) override {}
    void setClickInterval(float) override {}
    float getClickInterval() override { return 1.0f; }
    void setTimeSigNumerator(int) override {}
    void setTimeSigDenominator(int) override {}
    int getTimeSigNumerator() override { return 4; }
    int getTimeSigDenominator() override { return 4; }
    void setAccentClick(std::uint64_t) override {}
    void setClick(std::uint64_t) override {}
    std::string getAccentClickName() override { return {}; }
    std::string getClickName() override { return {}; }
    void setAccentClickVolume(float) override {}
    void setClickVolume(float) override {}
    float getAccentClickVolume() override { return 1.0f; }
    float getClickVolume() override { return 1.0f; }
    // With a count of zero, readClickName finds no name and passes index 0, which setClick here
    // ignores.
    std::uint64_t getClickCount() override { return 0; }
    std::string getClickNameAt(std::uint64_t) override { return {}; }
};

// A set-up in which every plug-in loads and takes the next slot, so that the
// reader walks the file as far as an open can; it only notes the paths.
class PathRecorder : public ProjectHost {
public:
    // paths_ and companion_ are references into the caller's ProjectPlugins, so both passes add to
    // one result, and that object must outlive the recorder.
    PathRecorder(ProjectPlugins& plugins, bool companionLoads)
        : paths_(plugins.drummers), companion_(plugins.companion), companionLoads_(companionLoads) {}

    void showMessage(const std::string&, const std::string&) override {}
    void logError(const std::string&) override {}

    // The saving getters only satisfy the interface; only the reading side is driven here.
    double tempo() override { return 120.0; }
    float masterVolume() override { return 1.0f; }
    int hiHatPreset() override { return 100; }
    bool ccOffsetChecked() override { return false; }
    bool leftFlipChecked() override { return false; }
    void mixerPosition(int& x, int& y) override { x = y = 0; }
    MetronomeListener& metronome() override { return metronome_; }
    bool drummerState(int, DrummerState&) override { return false; }
    bool companionState(CompanionState&) override { return false; }
    void stateNotSaved(int) override {}
    bool saveWithoutStates() override { return true; }

    void setTempo(double) override {}
    void showTempo() override {}
    void setMasterVolume(float) override {}
    void setMasterFaderPosition(int) override {}
    void setHiHatPreset(int) override {}
    void setCcOffset(bool) override {}
    void setLeftFlip(bool) override {}

    // A linear search keeps each path once, in the order of its first record, and the path is left
    // as stored. The address of pending_ is a non-null handle, so the reader goes on to
    // setDrummerChunk and addDrummer as it would after a real load.
    LoadedDrummer loadDrummer(std::string& path) override {
        if (std::find(paths_.begin(), paths_.end(), path) == paths_.end())
            paths_.push_back(path);
        pending_ = path;
        return &pending_;
    }
    // Always true, so no record is refused as one that failed to take its state.
    bool setDrummerChunk(LoadedDrummer, const std::string&) override { return true; }
    // This mirrors the twelve slots. A thirteenth record gets -1 and the reader discards it and
    // goes on. Its path is already recorded, because loadDrummer runs first.
    int addDrummer(LoadedDrummer, const std::string& path) override {
        if (placed_.size() >= 12)
            return -1;
        placed_.push_back(path);
        return static_cast<int>(placed_.size()) - 1;
    }
    void discardDrummer(LoadedDrummer) override {}
    void setDrummerVolume(int, float) override {}
    void setDrummerFaderPosition(int, int) override {}
    void setDrummerSolo(int, bool) override {}
    void setDrummerMute(int, bool) override {}
    void setDrummerMidiDevices(int, const std::vector<std::string>&) override {}
    void moveDrummerWindow(int, int, int) override {}
    void minimiseDrummerWindow(int) override {}
    void setDrummerMidiChannel(int, int) override {}
    void showDrummerWindow(int, bool) override {}
    // As the drummer window decides it: by the family of the bundle's name.
    bool drummerHasVellmarkMixer(int slot) override {
        // This answer decides whether readVellmark consumes the record's mixer block. A different
        // answer from the real window would leave the following tokens parsed differently from a
        // real open.
        return slot >= 0 && slot < static_cast<int>(placed_.size()) &&
               pluginKindOf(PluginPathFromBytes(placed_[slot])) == kKindVellmark;
    }
    void setVellmarkVolume(int, int, float) override {}
    void setVellmarkFaderPosition(int, int, int) override {}
    void setVellmarkSolo(int, int, bool) override {}
    void setVellmarkMute(int, int, bool) override {}
    void setVellmarkRoute(int, int, int) override {}
    void setVellmarkPan(int, int, int, bool) override {}

    bool startCompanion() override {
        // The flag is set in either pass. The return value picks which of the two branches
        // readDrummers takes for the section: reading it with apply, or only reading past it.
        companion_ = true;
        return companionLoads_;
    }
    void moveCompanionWindow(int, int) override {}
    void minimiseCompanionWindow() override {}
    void showCompanionWindow(bool) override {}
    void setCompanionMidiChannel(int) override {}
    void setCompanionChunk(const std::string&) override {}

    void moveMixerWindow(int, int) override {}
    void minimiseMixerWindow() override {}
    void showMainWindow() override {}
    void fitDrummerWindow(int) override {}

private:
    std::vector<std::string>& paths_;
    bool& companion_;
    bool companionLoads_;
    NoMetronome metronome_;
    std::string pending_;
    std::vector<std::string> placed_;
};

}  // namespace

namespace {

// Every path `read` reaches, once with a companion that loads and once
// with one that does not (its section is then read as drummer records),
// and whether it reaches a companion section.
template <typename Reader>
ProjectPlugins pathsReachedBy(const Reader& read) {
    ProjectPlugins plugins;
    // The pass with a loading companion runs first, and both passes share the same path list, so
    // duplicates found in the second pass are not added again.
    for (bool companionLoads : {true, false}) {
        PathRecorder recorder(plugins, companionLoads);
        try {
            read(recorder);
        } catch (const std::exception&) {
            // The open stops at the same place: what was found so far is all
            // it could load.
        }
    }
    return plugins;
}

}  // namespace

ProjectPlugins ProjectPluginPaths(std::string_view bytes) {
    // The bytes include the SaveFileVersion header, and ReadProject also routes version 1 files.
    // The read result is dropped, because only the recorded paths matter.
    return pathsReachedBy([&](ProjectHost& host) { ReadProject(bytes, host); });
}

ProjectPlugins Version1PluginPaths(std::string_view bytes) {
    return pathsReachedBy([&](ProjectHost& host) { ReadProjectVersion1(bytes, host); });
}

// rest is what follows the version token, as handed to the readers from HostFrame's readProject
// and readVersion2.
ProjectPlugins ProjectBodyPluginPaths(std::string_view rest, int version) {
    return pathsReachedBy([&](ProjectHost& host) { ReadProjectBody(rest, version, host); });
}

ProjectPlugins DrummerRecordPluginPaths(std::string_view rest, int version) {
    return pathsReachedBy([&](ProjectHost& host) { ReadDrummerRecords(rest, version, host); });
}
