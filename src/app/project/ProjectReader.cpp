// The token readers (versions 2 to 5, and any version other than 1): every
// reader loops over white-space separated tokens, acts on its keys and skips
// every other token.
#include "app/project/ProjectReader.h"

#include "app/project/ProjectText.h"
#include "app/project/ProjectValues.h"
#include "app/project/ProjectVersion1.h"

#include <vector>

namespace {

class TokenReader {
public:
    TokenReader(std::string_view bytes, ProjectHost& host) : in_(bytes), host_(host) {}

    ProjectStream& stream() { return in_; }
    bool complete() const { return complete_; }

    // The top part of version 2, then its drummers.
    void readVersion2();
    // The top part of versions 3 and later (and of odd version numbers, by
    // comparison), then the drummers.
    void readProject(int version);
    // Drummer records and the companion section; false when a drummer chunk
    // could not be read (reading has then ended).
    bool readDrummers(int version);

private:
    // The output-channel mixer block of the drummer in `slot`.
    void readVellmark(int slot, int version);
    // The companion section after "PLinker". With `apply`, its values go to
    // the companion window; without, it is only read past. False when its
    // chunk could not be read.
    bool readCompanion(int version, bool apply);
    // A record's "MIDIdevices" list: the quoted names.
    void readDeviceNames(std::vector<std::string>& names);
    // A raw chunk of the size the file gave, 0 up to the bytes left.
    bool readChunk(std::int64_t size, int version, std::string& bytes);

    // The value token after a key; false when the file ends first.
    bool value(std::string& token) { return in_.token(token); }
    void readTempo();
    void readClickName(bool accent);

    ProjectStream in_;
    ProjectHost& host_;
    bool complete_ = true;
};

void TokenReader::readTempo() {
    std::string token;
    if (!value(token))
        return;
    int bpm = ParseProjectInt(token);
    if (IsPlayableTempo(bpm))
        host_.setTempo(bpm);
    host_.showTempo();
}

void TokenReader::readClickName(bool accent) {
    std::string name;
    if (!value(name))
        return;
    MetronomeListener& metronome = host_.metronome();
    std::uint64_t index = 0;
    std::uint64_t count = metronome.getClickCount();
    for (std::uint64_t i = 0; i < count; ++i) {
        if (metronome.getClickNameAt(i) == name) {
            index = i;
            break;
        }
    }
    if (accent)
        metronome.setAccentClick(index);
    else
        metronome.setClick(index);
}

void TokenReader::readVersion2() {
    std::string key, token;
    while (in_.good() && in_.token(key)) {
        if (key == "tempo") {
            readTempo();
        } else if (key == "MasterVolume") {
            if (value(token))
                host_.setMasterFaderPosition(CheckedFaderRow(ParseProjectInt(token), kTopMasterRow));
        } else if (key == "hihat-preset") {
            if (value(token))
                host_.setHiHatPreset(ParseProjectInt(token));
        } else if (key == "cc-offset") {
            if (value(token))
                host_.setCcOffset(ParseProjectFlag(token));
        } else if (key == "mixxpos") {
            value(token);
        } else if (key == "mixypos") {
            // Version 2 has no "Drummers" line: the records start here.
            value(token);
            readDrummers(2);
            return;
        }
    }
}

void TokenReader::readProject(int version) {
    std::string key, token;
    MetronomeListener& metronome = host_.metronome();
    while (in_.good() && in_.token(key)) {
        if (key == "tempo") {
            readTempo();
        } else if (key == "MasterVolume") {
            if (!value(token))
                break;
            if (version == 3) {
                host_.setMasterFaderPosition(CheckedFaderRow(ParseProjectInt(token), kTopMasterRow));
            } else if (version >= 4) {
                if (std::optional<float> gain = ParseProjectNumber(token))
                    host_.setMasterVolume(CheckedFaderGain(*gain));
            }
        } else if (key == "hihat-preset") {
            if (value(token))
                host_.setHiHatPreset(ParseProjectInt(token));
        } else if (key == "cc-offset") {
            if (value(token))
                host_.setCcOffset(ParseProjectFlag(token));
        } else if (key == "LeftFlip") {
            if (value(token))
                host_.setLeftFlip(ParseProjectFlag(token));
        } else if (key == "mixxpos" || key == "mixypos") {
            value(token);  // the mixer window keeps its place
        } else if (key == "timeSigNum") {
            if (value(token) && IsTimeSigNumerator(ParseProjectInt(token)))
                metronome.setTimeSigNumerator(ParseProjectInt(token));
        } else if (key == "timeSigDenum") {
            if (value(token) && IsTimeSigDenominator(ParseProjectInt(token)))
                metronome.setTimeSigDenominator(ParseProjectInt(token));
        } else if (key == "clickDelta") {
            if (!value(token))
                break;
            std::optional<float> quarters = ParseProjectNumber(token);
            if (quarters && IsClickInterval(*quarters))
                metronome.setClickInterval(*quarters);
        } else if (key == "click1" || key == "click2") {
            readClickName(key == "click1");
        } else if (key == "click1Vol" || key == "click2Vol") {
            if (!value(token))
                break;
            std::optional<float> gain = ParseProjectNumber(token);
            if (gain && IsClickVolume(*gain)) {
                if (key == "click1Vol")
                    metronome.setAccentClickVolume(*gain);
                else
                    metronome.setClickVolume(*gain);
            }
        } else if (key == "Drummers") {
            // The records run to the end of the file; a reader that failed
            // in them has left bytes that are no top-part keys.
            readDrummers(version);
            return;
        }
    }
}

void TokenReader::readDeviceNames(std::vector<std::string>& names) {
    std::string token;
    if (!value(token))
        return;
    int count = std::min(ParseProjectInt(token), kMaxRecordDevices);
    for (int i = 0; i < count && in_.good(); ++i) {
        std::string name;
        if (!in_.token(name))
            break;
        if (name.front() != '"')
            continue;  // not a name, but it counts as one of them
        // A name with spaces spans several tokens, up to the one that ends in
        // a double quote (runs of white space come back as one space).
        while (name.back() != '"' && in_.good()) {
            if (!in_.token(token))
                break;
            name += ' ';
            name += token;
        }
        name.erase(0, 1);
        std::size_t last = name.rfind('"');
        if (last != std::string::npos)
            name.erase(last, 1);
        names.push_back(std::move(name));
    }
}

bool TokenReader::readChunk(std::int64_t size, int version, std::string& bytes) {
    // A size is trusted only as far as the file reaches.
    if (size < 0 || static_cast<std::uint64_t>(size) > in_.left()) {
        in_.skipToEnd();
        return false;
    }
    in_.read(static_cast<std::size_t>(size), bytes);
    // Files up to version 4 stored a line feed in the chunk's last byte
    // where the plug-in had a terminating zero.
    if (version <= 4 && !bytes.empty() && bytes.back() == '\n')
        bytes.back() = '\0';
    return true;
}

void TokenReader::readVellmark(int slot, int version) {
    std::string key, token;
    int strip = 0;
    int count = 1;
    while (in_.good() && strip < count && in_.token(key)) {
        if (key == "nrChannels") {
            if (value(token))
                count = ParseProjectInt(token);
        } else if (key == "volume") {
            if (!value(token))
                break;
            if (version >= 4) {
                if (std::optional<float> gain = ParseProjectNumber(token))
                    host_.setVellmarkVolume(slot, strip, CheckedFaderGain(*gain));
            } else {
                host_.setVellmarkFaderPosition(slot, strip,
                                               CheckedFaderRow(ParseProjectInt(token), kTopVellmarkRow));
            }
        } else if (key == "solo") {
            if (value(token))
                host_.setVellmarkSolo(slot, strip, ParseProjectFlag(token));
        } else if (key == "mute") {
            if (value(token))
                host_.setVellmarkMute(slot, strip, ParseProjectFlag(token));
        } else if (key == "route") {
            if (value(token)) {
                int route = ParseProjectInt(token);
                if (route >= 1 && route <= 8)
                    host_.setVellmarkRoute(slot, strip, route);
            }
        } else if (key == "panL") {
            if (value(token))
                host_.setVellmarkPan(slot, strip, ParseProjectInt(token), false);
        } else if (key == "panR") {
            if (value(token))
                host_.setVellmarkPan(slot, strip, ParseProjectInt(token), true);
            if (in_.token(token) && token == "}")
                ++strip;
        }
    }
}

bool TokenReader::readCompanion(int version, bool apply) {
    std::string key, token;
    std::int64_t size = 0;
    while (in_.good() && in_.token(key)) {
        if (key == "Position") {
            std::string second;
            if (!value(token) || !value(second))
                break;
            int x = ParseProjectInt(token), y = ParseProjectInt(second);
            if (!apply)
                continue;
            if (x < 0 || y < 0)
                host_.minimiseCompanionWindow();
            else
                host_.moveCompanionWindow(x, y);
        } else if (key == "Shown") {
            if (value(token) && apply)
                host_.showCompanionWindow(ParseProjectFlag(token));
        } else if (key == "MidiChannel") {
            if (value(token) && apply)
                host_.setCompanionMidiChannel(ParseProjectInt(token));
        } else if (key == "Size") {
            if (value(token))
                size = ParseProjectSize(token);
        } else if (key == "Data") {
            char lineEnd;
            if (!in_.get(lineEnd))
                return false;
            std::string bytes;
            if (!readChunk(size, version, bytes))
                return false;
            if (apply)
                host_.setCompanionChunk(bytes);
            return true;
        }
    }
    return true;
}

bool TokenReader::readDrummers(int version) {
    // Working values: a key missing from a record keeps the previous
    // record's value.
    float gain = 0.0f;
    int row = 0;
    int midiChannel = 0;
    bool solo = false, mute = false, shown = true;
    int x = 0, y = 0;
    std::vector<std::string> devices;

    std::string key, token;
    while (in_.good() && in_.token(key)) {
        if (key == "volume") {
            if (!value(token))
                break;
            if (version >= 4) {
                if (std::optional<float> g = ParseProjectNumber(token))
                    gain = CheckedFaderGain(*g);
            } else {
                row = ParseProjectInt(token);
            }
        } else if (key == "solo") {
            if (value(token))
                solo = ParseProjectFlag(token);
        } else if (key == "mute") {
            if (value(token))
                mute = ParseProjectFlag(token);
        } else if (key == "shown") {
            if (value(token))
                shown = ParseProjectFlag(token);
        } else if (key == "midiChannel") {
            if (value(token))
                midiChannel = ParseProjectInt(token);
        } else if (key == "xpos") {
            if (value(token))
                x = ParseProjectInt(token);
        } else if (key == "ypos") {
            if (value(token))
                y = ParseProjectInt(token);
        } else if (key == "iconized") {
            value(token);
        } else if (key == "MIDIdevices") {
            readDeviceNames(devices);
        } else if (key == "size") {
            // The record's end: size, path line, chunk.
            std::int64_t size = value(token) ? ParseProjectSize(token) : 0;
            char lineEnd;
            in_.get(lineEnd);
            std::string path = in_.line();
            std::string chunk;
            if (!readChunk(size, version, chunk)) {
                host_.logError("Failed to read drummer data");
                host_.showMessage("Read Error", "Could not read drummer data from project.");
                complete_ = false;
                return false;
            }
            std::vector<std::string> names = std::move(devices);
            devices.clear();
            LoadedDrummer drummer = host_.loadDrummer(path);
            // One that fails while taking its state is refused as one that
            // did not load.
            if (drummer == nullptr || !host_.setDrummerChunk(drummer, chunk)) {
                complete_ = false;  // the user has been told why
                continue;
            }
            int slot = host_.addDrummer(drummer, path);
            if (slot < 0) {
                host_.discardDrummer(drummer);
                complete_ = false;
                continue;
            }
            // The row is checked here, not where it is read: a record without
            // "volume" would otherwise hand on the initial row 0, far above
            // the fader's top.
            if (version <= 3)
                host_.setDrummerFaderPosition(slot, CheckedFaderRow(row, kTopDrummerRow));
            else
                host_.setDrummerVolume(slot, gain);
            host_.setDrummerSolo(slot, solo);
            host_.setDrummerMute(slot, mute);
            host_.setDrummerMidiDevices(slot, names);
            if (x >= 0 && y >= 0)
                host_.moveDrummerWindow(slot, x, y);
            host_.setDrummerMidiChannel(slot, midiChannel);
            host_.showDrummerWindow(slot, shown);
            if (host_.drummerHasVellmarkMixer(slot))
                readVellmark(slot, version);
        } else if (key == "PLinker") {
            if (host_.startCompanion()) {
                if (!readCompanion(version, true)) {
                    host_.showMessage("Read Error", "Could not read Plinker data.");
                    complete_ = false;
                }
            } else {
                // Read past it, or its chunk would be taken for records.
                readCompanion(version, false);
                complete_ = false;
            }
        }
    }
    return true;
}

}  // namespace

ProjectReadResult ReadProject(std::string_view bytes, ProjectHost& host) {
    ProjectReadResult result;
    TokenReader reader(bytes, host);
    ProjectStream& in = reader.stream();
    std::string token;
    if (!in.token(token) || token != "SaveFileVersion")
        return result;
    in.token(token);
    if (token == "1")
        return ReadProjectVersion1(bytes, host);
    if (token == "2")
        reader.readVersion2();
    else
        reader.readProject(ParseProjectInt(token));
    result.read = true;
    result.complete = reader.complete();
    return result;
}

ProjectReadResult ReadProjectBody(std::string_view rest, int version, ProjectHost& host) {
    TokenReader reader(rest, host);
    if (version == 2)
        reader.readVersion2();
    else
        reader.readProject(version);
    return {true, reader.complete()};
}

ProjectReadResult ReadDrummerRecords(std::string_view rest, int version, ProjectHost& host) {
    TokenReader reader(rest, host);
    bool chunksRead = reader.readDrummers(version);
    return {chunksRead, reader.complete()};
}
