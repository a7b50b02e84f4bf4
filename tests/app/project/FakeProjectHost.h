// A ProjectHost over plain records: the set-up the project reader builds and
// the writer saves, without windows or plug-ins. Shared by the format tests
// and the reader's fuzzer, so it has no test-framework dependency: a value
// that must never reach the engine or a fader is reported to `onViolation`.
#pragma once

#include "app/project/ProjectHost.h"

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fakeproject {

// A metronome that only stores what it is given, so a test can read back what the reader set.
class FakeMetronome : public MetronomeListener {
public:
    // Four names, so valid click indices are 0 to 3.
    std::vector<std::string> clickNames{"Click1_Hard", "Click1_Soft", "Click2_Hard", "Click2_Soft"};
    bool on = false;
    float interval = 1.0f;
    int numerator = 4, denominator = 4;
    // Indices into clickNames. With the defaults the accent is "Click1_Hard" and the normal click
    // is "Click1_Soft".
    std::uint64_t accent = 0, normal = 1;
    float accentVolume = 1.0f, normalVolume = 1.0f;

    bool isMetronomeOn() override { return on; }
    void setMetronomeOn(bool value) override { on = value; }
    void setClickInterval(float quarters) override { interval = quarters; }
    float getClickInterval() override { return interval; }
    void setTimeSigNumerator(int n) override { numerator = n; }
    void setTimeSigDenominator(int d) override { denominator = d; }
    int getTimeSigNumerator() override { return numerator; }
    int getTimeSigDenominator() override { return denominator; }
    void setAccentClick(std::uint64_t index) override { accent = index; }
    void setClick(std::uint64_t index) override { normal = index; }
    std::string getAccentClickName() override { return getClickNameAt(accent); }
    std::string getClickName() override { return getClickNameAt(normal); }
    void setAccentClickVolume(float gain) override { accentVolume = gain; }
    void setClickVolume(float gain) override { normalVolume = gain; }
    float getAccentClickVolume() override { return accentVolume; }
    float getClickVolume() override { return normalVolume; }
    std::uint64_t getClickCount() override { return clickNames.size(); }
    // An out-of-range index gives an empty name instead of failing, so a bad stored index shows up
    // as a mismatch.
    std::string getClickNameAt(std::uint64_t index) override {
        return index < clickNames.size() ? clickNames[index] : std::string();
    }
};

// What the fake knows of a plug-in path.
struct FakePlugin {
    int vellmarkStrips = -1;  // -1: no output-channel mixer
    bool failsTakingState = false;  // throws in effSetChunk: refused
};

// The record for one slot, written by the setters and read back by drummerState.
struct FakeDrummer {
    std::string path;
    std::string chunk;
    bool failsTakingState = false;
    float volume = 1.0f;
    std::optional<int> faderRow;  // set by old files
    bool solo = false, mute = false;
    std::vector<std::string> devices;
    int midiChannel = 0;
    int x = 0, y = 0;
    bool iconized = false, shown = true;
    bool fitted = false;
    bool hasVellmark = false;
    // strips and stripRows are always resized together, so one valid strip index serves both.
    std::vector<VellmarkStripState> strips;
    std::vector<std::optional<int>> stripRows;
    // What the plug-in answers to effGetChunk when set (else `chunk`).
    std::optional<PluginChunk> chunkAnswer;
};

// The single companion record, made by startCompanion.
struct FakeCompanion {
    int x = 0, y = 0;
    bool minimised = false;
    bool shown = true;
    int midiChannel = 0;
    std::string chunk;
    std::optional<PluginChunk> chunkAnswer;
};

// Drummers move from loadDrummer into pending_, and then into a slot by addDrummer. A refused
// chunk or discardDrummer removes them from pending_ instead.
class FakeProjectHost : public ProjectHost {
public:
    // Plug-ins that load; any other path is missing.
    std::map<std::string, FakePlugin> plugins;
    // When false, startCompanion fails and records a ("loader", "companion") message.
    bool companionAvailable = true;
    // Defaults to ignoring violations. A test or the fuzzer replaces it to fail or count them.
    std::function<void(const std::string&)> onViolation = [](const std::string&) {};

    // The set-up.
    double tempoValue = 120.0;
    float master = 1.0f;
    std::optional<int> masterRow;
    // 100 lies inside the 100 to 102 range that setHiHatPreset accepts.
    int preset = 100;
    bool ccOffset = false, leftFlip = false;
    int mixX = 0, mixY = 0;
    bool mixerMinimised = false, mainShown = false;
    FakeMetronome metro;
    // Twelve slots, filled lowest-first by addDrummer and written directly by place.
    std::unique_ptr<FakeDrummer> slots[12];
    std::unique_ptr<FakeCompanion> companion;

    // What happened.
    std::vector<std::pair<std::string, std::string>> messages;
    std::vector<std::string> errors;
    // Every path loadDrummer is asked for, including paths that are missing.
    std::vector<std::string> loaded;  // paths asked for
    std::vector<int> statesNotSaved;  // slots, -1 for the companion
    int discarded = 0;
    int companionStarts = 0;

    // Counts the slots that hold a record.
    int drummerCount() const {
        int n = 0;
        for (const auto& slot : slots)
            n += slot != nullptr;
        return n;
    }

    // A drummer placed directly (for saving).
    FakeDrummer& place(int slot, const std::string& path) {
        // Replaces any record already in the slot. The record never passes through pending_.
        slots[slot] = std::make_unique<FakeDrummer>();
        slots[slot]->path = path;
        auto plugin = plugins.find(path);
        // Only a known path with a strip count of 0 or more gets a mixer, sized to that count.
        if (plugin != plugins.end() && plugin->second.vellmarkStrips >= 0) {
            slots[slot]->hasVellmark = true;
            slots[slot]->strips.resize(plugin->second.vellmarkStrips);
            slots[slot]->stripRows.resize(plugin->second.vellmarkStrips);
        }
        return *slots[slot];
    }

    void stateNotSaved(int slot) override { statesNotSaved.push_back(slot); }
    // The user always goes on (the question is the program's own window).
    bool saveWithoutStates() override { return true; }

    void showMessage(const std::string& caption, const std::string& text) override {
        messages.emplace_back(caption, text);
    }
    void logError(const std::string& text) override { errors.push_back(text); }

    double tempo() override { return tempoValue; }
    float masterVolume() override { return master; }
    int hiHatPreset() override { return preset; }
    bool ccOffsetChecked() override { return ccOffset; }
    bool leftFlipChecked() override { return leftFlip; }
    void mixerPosition(int& x, int& y) override {
        x = mixX;
        y = mixY;
    }
    MetronomeListener& metronome() override { return metro; }

    // Returns false for an empty slot. The chunk is chunkAnswer when set, otherwise a PluginChunk
    // built from the record's own chunk bytes and length.
    bool drummerState(int slot, DrummerState& state) override {
        const FakeDrummer* d = slots[slot].get();
        if (d == nullptr)
            return false;
        state.volume = d->volume;
        state.solo = d->solo;
        state.mute = d->mute;
        state.midiDevices = d->devices;
        state.midiChannel = d->midiChannel;
        state.x = d->x;
        state.y = d->y;
        state.iconized = d->iconized;
        state.shown = d->shown;
        state.path = d->path;
        state.chunk = d->chunkAnswer ? *d->chunkAnswer
                                     : PluginChunk{d->chunk.data(), static_cast<std::int32_t>(d->chunk.size())};
        state.hasVellmarkMixer = d->hasVellmark;
        state.strips = d->strips;
        return true;
    }
    // Reports the companion the same way, or false when none has been started.
    bool companionState(CompanionState& state) override {
        if (!companion)
            return false;
        state.x = companion->x;
        state.y = companion->y;
        state.shown = companion->shown;
        state.midiChannel = companion->midiChannel;
        state.chunk = companion->chunkAnswer ? *companion->chunkAnswer
                                             : PluginChunk{companion->chunk.data(),
                                                           static_cast<std::int32_t>(companion->chunk.size())};
        return true;
    }

    void setTempo(double bpm) override {
        // Written as a negated range so NaN also counts as a violation. The value is stored even
        // when it violates.
        if (!(bpm >= 1 && bpm <= 300))
            onViolation("tempo " + std::to_string(bpm));
        tempoValue = bpm;
    }
    void showTempo() override {}
    void setMasterVolume(float gain) override {
        checkGain(gain, "master");
        master = gain;
    }
    void setMasterFaderPosition(int row) override {
        // Master fader rows below 27 count as violations.
        checkRow(row, 27, "master row");
        masterRow = row;
    }
    void setHiHatPreset(int value) override {
        // An out-of-range preset is silently ignored and reported to nobody.
        if (value >= 100 && value <= 102)
            preset = value;
    }
    void setCcOffset(bool on) override { ccOffset = on; }
    void setLeftFlip(bool on) override { leftFlip = on; }

    LoadedDrummer loadDrummer(std::string& path) override {
        // The path is recorded before the lookup, so missing paths appear in loaded too.
        loaded.push_back(path);
        auto plugin = plugins.find(path);
        if (plugin == plugins.end()) {
            messages.emplace_back("loader", path);
            return nullptr;
        }
        // The returned handle is the raw address of a record that pending_ owns until addDrummer,
        // discardDrummer or a refusal takes it.
        pending_.push_back(std::make_unique<FakeDrummer>());
        FakeDrummer* d = pending_.back().get();
        d->path = path;
        d->failsTakingState = plugin->second.failsTakingState;
        if (plugin->second.vellmarkStrips >= 0) {
            d->hasVellmark = true;
            d->strips.resize(plugin->second.vellmarkStrips);
            d->stripRows.resize(plugin->second.vellmarkStrips);
        }
        return d;
    }
    bool setDrummerChunk(LoadedDrummer drummer, const std::string& bytes) override {
        auto* d = static_cast<FakeDrummer*>(drummer);
        if (d->failsTakingState) {
            // Refused: gone from the caller's hands, never closed.
            messages.emplace_back("refused", d->path);
            // The record is destroyed here, so any later call with the same handle reports
            // "unknown drummer handle".
            takePending(drummer);
            return false;
        }
        d->chunk = bytes;
        return true;
    }
    int addDrummer(LoadedDrummer drummer, const std::string&) override {
        // Takes the lowest empty slot. With all 12 full it returns -1, and the record stays in
        // pending_.
        for (int slot = 0; slot < 12; ++slot) {
            if (slots[slot] == nullptr) {
                slots[slot] = takePending(drummer);
                return slot;
            }
        }
        return -1;
    }
    void discardDrummer(LoadedDrummer drummer) override {
        // Destroys the record and counts the discard.
        takePending(drummer);
        ++discarded;
    }

    void setDrummerVolume(int slot, float gain) override {
        checkGain(gain, "drummer");
        at(slot).volume = gain;
    }
    void setDrummerFaderPosition(int slot, int row) override {
        // Drummer fader rows below 30 count as violations.
        checkRow(row, 30, "drummer row");
        at(slot).faderRow = row;
    }
    void setDrummerSolo(int slot, bool solo) override { at(slot).solo = solo; }
    void setDrummerMute(int slot, bool mute) override { at(slot).mute = mute; }
    void setDrummerMidiDevices(int slot, const std::vector<std::string>& names) override {
        // More than 256 names is a violation, but the list is still stored.
        if (names.size() > 256)
            onViolation("device list of " + std::to_string(names.size()));
        at(slot).devices = names;
    }
    void moveDrummerWindow(int slot, int x, int y) override {
        at(slot).x = x;
        at(slot).y = y;
    }
    void minimiseDrummerWindow(int slot) override { at(slot).iconized = true; }
    void setDrummerMidiChannel(int slot, int channel) override { at(slot).midiChannel = channel; }
    void showDrummerWindow(int slot, bool shown) override { at(slot).shown = shown; }
    bool drummerHasVellmarkMixer(int slot) override { return at(slot).hasVellmark; }
    void setVellmarkVolume(int slot, int strip, float gain) override {
        // The gain is checked before the strip, so a bad gain is reported even for a strip that
        // does not exist. A bad strip itself is ignored silently.
        checkGain(gain, "output strip");
        if (VellmarkStripState* s = stripAt(slot, strip))
            s->volume = gain;
    }
    void setVellmarkFaderPosition(int slot, int strip, int row) override {
        // Output strip rows below 47 count as violations. Indexing stripRows is safe once stripAt
        // has accepted the strip.
        checkRow(row, 47, "output strip row");
        if (stripAt(slot, strip) != nullptr)
            at(slot).stripRows[strip] = row;
    }
    void setVellmarkSolo(int slot, int strip, bool solo) override {
        if (VellmarkStripState* s = stripAt(slot, strip))
            s->solo = solo;
    }
    void setVellmarkMute(int slot, int strip, bool mute) override {
        if (VellmarkStripState* s = stripAt(slot, strip))
            s->mute = mute;
    }
    void setVellmarkRoute(int slot, int strip, int route) override {
        // Routes outside 1 to 8 are violations but are still stored when the strip exists.
        if (route < 1 || route > 8)
            onViolation("route " + std::to_string(route));
        if (VellmarkStripState* s = stripAt(slot, strip))
            s->route = route;
    }
    void setVellmarkPan(int slot, int strip, int x, bool right) override {
        // right chooses which pan field receives x.
        if (VellmarkStripState* s = stripAt(slot, strip))
            (right ? s->panRight : s->panLeft) = x;
    }

    bool startCompanion() override {
        // Counts every call, even one that fails.
        ++companionStarts;
        if (!companionAvailable) {
            messages.emplace_back("loader", "companion");
            return false;
        }
        // A second start keeps the existing record and its state.
        if (!companion)
            companion = std::make_unique<FakeCompanion>();
        return true;
    }
    void moveCompanionWindow(int x, int y) override {
        // Dereferences companion without a check, so startCompanion must have succeeded first. The
        // same holds for the other companion setters.
        companion->x = x;
        companion->y = y;
    }
    void minimiseCompanionWindow() override { companion->minimised = true; }
    void showCompanionWindow(bool shown) override { companion->shown = shown; }
    void setCompanionMidiChannel(int channel) override { companion->midiChannel = channel; }
    void setCompanionChunk(const std::string& bytes) override { companion->chunk = bytes; }

    void moveMixerWindow(int x, int y) override {
        mixX = x;
        mixY = y;
    }
    void minimiseMixerWindow() override { mixerMinimised = true; }
    void showMainWindow() override { mainShown = true; }
    void fitDrummerWindow(int slot) override { at(slot).fitted = true; }

private:
    FakeDrummer& at(int slot) {
        // A bad slot is reported, and writes then land in one static record shared by every call,
        // so they touch no real slot.
        if (slot < 0 || slot >= 12 || slots[slot] == nullptr) {
            onViolation("no drummer in slot " + std::to_string(slot));
            static FakeDrummer nowhere;
            return nowhere;
        }
        return *slots[slot];
    }
    VellmarkStripState* stripAt(int slot, int strip) {
        FakeDrummer& d = at(slot);
        // A strip outside the record's strips yields null without any violation.
        if (strip < 0 || strip >= static_cast<int>(d.strips.size()))
            return nullptr;
        return &d.strips[strip];
    }
    void checkGain(float gain, const char* what) {
        // Non-finite gains and gains above 3.981 are violations, while 0 and negative gains pass.
        // For example, 4.0 is reported and 3.981 is not.
        if (!std::isfinite(gain) || gain > 3.981f)
            onViolation(std::string(what) + " gain " + std::to_string(gain));
    }
    void checkRow(int row, int top, const char* what) {
        // Rows from top up to 100000 inclusive pass.
        if (row < top || row > 100000)
            onViolation(std::string(what) + " " + std::to_string(row));
    }
    // Finds the handle by address. An unknown handle is reported and a fresh empty record is
    // returned, so callers always get a valid one.
    std::unique_ptr<FakeDrummer> takePending(LoadedDrummer drummer) {
        for (auto it = pending_.begin(); it != pending_.end(); ++it) {
            if (it->get() == drummer) {
                std::unique_ptr<FakeDrummer> d = std::move(*it);
                pending_.erase(it);
                return d;
            }
        }
        onViolation("unknown drummer handle");
        return std::make_unique<FakeDrummer>();
    }

    // Drummers that have been loaded but not yet placed in a slot or discarded.
    std::vector<std::unique_ptr<FakeDrummer>> pending_;
};

}  // namespace fakeproject
