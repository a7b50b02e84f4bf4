#include "app/project/ProjectVersion1.h"

#include "app/project/ProjectText.h"
#include "app/project/ProjectValues.h"

#include <climits>
#include <string>

namespace {

// Matches the layout the way C's formatted input does: white space in a
// pattern takes any amount of white space (none included), %i takes an
// integer, every other character must match. `endReached` is C's end-of-file
// indicator: some read wanted a byte past the end.
class LayoutScanner {
public:
    explicit LayoutScanner(std::string_view bytes) : bytes_(bytes) {}

    bool endReached() const { return endReached_; }

    // The number of %i conversions that succeeded before the pattern or the
    // input stopped matching; one int* per %i.
    template <typename... Ints>
    int scan(const char* pattern, Ints*... values) {
        int* targets[] = {values..., nullptr};
        int converted = 0;
        for (const char* p = pattern; *p != '\0'; ++p) {
            if (IsProjectSpace(*p)) {
                skipSpace();
            } else if (p[0] == '%' && p[1] == 'i') {
                ++p;
                if (!integer(*targets[converted]))
                    return converted;
                ++converted;
            } else {
                if (!peekIs(*p))
                    return converted;
                ++pos_;
            }
        }
        return converted;
    }

    // A line of at most 255 bytes with its line end, which is dropped.
    std::string pathLine() {
        std::string line;
        while (line.size() < 255) {
            if (pos_ >= bytes_.size()) {
                endReached_ = true;
                break;
            }
            char c = bytes_[pos_++];
            if (c == '\n')
                break;
            line += c;
        }
        return line;
    }

    // Exactly n raw bytes; false when the file holds fewer.
    bool chunk(std::int64_t n, std::string& out) {
        if (n < 0 || static_cast<std::uint64_t>(n) > bytes_.size() - pos_) {
            pos_ = bytes_.size();
            endReached_ = true;
            return false;
        }
        out.assign(bytes_.substr(pos_, static_cast<std::size_t>(n)));
        pos_ += static_cast<std::size_t>(n);
        return true;
    }

private:
    bool peekIs(char c) {
        if (pos_ >= bytes_.size()) {
            endReached_ = true;
            return false;
        }
        return bytes_[pos_] == c;
    }

    void skipSpace() {
        while (pos_ < bytes_.size() && IsProjectSpace(bytes_[pos_]))
            ++pos_;
        if (pos_ >= bytes_.size())
            endReached_ = true;
    }

    static int digitValue(char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return 99;
    }

    // %i: an optional sign, then hexadecimal after 0x, octal after 0,
    // decimal otherwise; held at the int range.
    bool integer(int& out) {
        skipSpace();
        bool negative = false;
        if (peekIs('-') || peekIs('+')) {
            negative = bytes_[pos_] == '-';
            ++pos_;
        }
        int base = 10;
        bool anyDigit = false;
        if (peekIs('0')) {
            ++pos_;
            anyDigit = true;
            base = 8;
            if (peekIs('x') || peekIs('X')) {
                ++pos_;
                base = 16;
            }
        }
        long long value = 0;
        while (pos_ < bytes_.size() && digitValue(bytes_[pos_]) < base) {
            value = value * base + digitValue(bytes_[pos_]);
            if (value > static_cast<long long>(INT_MAX) + 1)
                value = static_cast<long long>(INT_MAX) + 1;
            anyDigit = true;
            ++pos_;
        }
        if (pos_ >= bytes_.size())
            endReached_ = true;
        if (!anyDigit)
            return false;
        if (negative)
            value = -value;
        out = static_cast<int>(value > INT_MAX ? INT_MAX : value);
        return true;
    }

    std::string_view bytes_;
    std::size_t pos_ = 0;
    bool endReached_ = false;
};

struct Version1Record {
    int row = 0, solo = 0, mute = 0, midiChannel = 0, x = 0, y = 0, shown = 0, size = 0;
    std::string path;
};

class Version1Reader {
public:
    Version1Reader(std::string_view bytes, ProjectHost& host) : in_(bytes), host_(host) {}

    ProjectReadResult read();

private:
    // Chunk, plug-in, slot and settings of one record. The slot, or -1 with
    // `result` set when reading must end.
    int setUp(const Version1Record& record, bool first, ProjectReadResult& result);
    void applyRecord(int slot, const Version1Record& record);
    // The output-channel mixer block after a drummer of that family.
    void readVellmark(int slot);

    ProjectReadResult readError() {
        host_.showMessage("Read Error", "Could not read project from disk.");
        return {false, false};
    }

    LayoutScanner in_;
    ProjectHost& host_;
};

void Version1Reader::applyRecord(int slot, const Version1Record& record) {
    host_.setDrummerFaderPosition(slot, CheckedFaderRow(record.row, kTopDrummerRow));
    host_.setDrummerSolo(slot, record.solo == 1);
    host_.setDrummerMute(slot, record.mute == 1);
    if (record.x >= 0 && record.y >= 0)
        host_.moveDrummerWindow(slot, record.x, record.y);
    else
        host_.minimiseDrummerWindow(slot);
    host_.setDrummerMidiChannel(slot, record.midiChannel);
    host_.showDrummerWindow(slot, record.shown == 1);
}

void Version1Reader::readVellmark(int slot) {
    int count = 0;
    if (in_.scan("\nnrChannels %i", &count) != 1)
        return;
    for (int strip = 0; strip < count; ++strip) {
        int row = 0, solo = 0, mute = 0, route = 0, panL = 0, panR = 0;
        int converted = in_.scan("\n{\nvolume %i\n", &row);
        converted += in_.scan("solo %i\n", &solo);
        converted += in_.scan("mute %i\n", &mute);
        converted += in_.scan("route %i\n", &route);
        converted += in_.scan("panL %i\n", &panL);
        converted += in_.scan("panR %i\n}", &panR);
        if (converted != 6) {
            host_.logError("Failed reading vellmark mixer info");
            return;
        }
        host_.setVellmarkFaderPosition(slot, strip, CheckedFaderRow(row, kTopVellmarkRow));
        host_.setVellmarkSolo(slot, strip, solo == 1);
        host_.setVellmarkMute(slot, strip, mute == 1);
        if (route >= 1 && route <= 8)
            host_.setVellmarkRoute(slot, strip, route);
        host_.setVellmarkPan(slot, strip, panL, false);
        host_.setVellmarkPan(slot, strip, panR, true);
    }
}

int Version1Reader::setUp(const Version1Record& record, bool first, ProjectReadResult& result) {
    std::string chunk;
    if (!in_.chunk(record.size, chunk)) {
        result = readError();
        return -1;
    }
    std::string path = record.path;
    LoadedDrummer drummer = host_.loadDrummer(path);
    // One that fails while taking its state is refused as one that did not
    // load.
    if (drummer != nullptr && !host_.setDrummerChunk(drummer, chunk))
        drummer = nullptr;
    if (drummer == nullptr) {
        if (first) {
            result = {false, false};  // the user has been told why
        } else {
            host_.logError("Could not load plugin: " + path);
            result = readError();
        }
        return -1;
    }
    int slot = host_.addDrummer(drummer, path);
    if (slot < 0) {
        // Without a slot the record's mixer block cannot be told apart from
        // the next record: reading ends with what was set up.
        host_.discardDrummer(drummer);
        result = {true, false};
        return -1;
    }
    applyRecord(slot, record);
    if (host_.drummerHasVellmarkMixer(slot))
        readVellmark(slot);
    return slot;
}

ProjectReadResult Version1Reader::read() {
    int version = 0, tempo = 0, masterRow = 0, preset = 0, mixX = 0, mixY = 0;
    Version1Record first;
    in_.scan("SaveFileVersion %i\n", &version);
    int converted = in_.scan("tempo %i\n", &tempo);
    converted += in_.scan("MasterVolume %i\n", &masterRow);
    converted += in_.scan("hihat-preset %i\n", &preset);
    converted += in_.scan("mixxpos %i\n", &mixX);
    converted += in_.scan("mixypos %i\n", &mixY);
    converted += in_.scan("volume %i\n", &first.row);
    converted += in_.scan("solo %i\n", &first.solo);
    converted += in_.scan("mute %i\n", &first.mute);
    converted += in_.scan("midiChannel %i\n", &first.midiChannel);
    converted += in_.scan("xpos %i\n", &first.x);
    converted += in_.scan("ypos %i\n", &first.y);
    converted += in_.scan("shown %i\n", &first.shown);
    converted += in_.scan("size %i\n", &first.size);
    first.path = in_.pathLine();
    if (converted != 13 || in_.endReached()) {
        host_.logError("Read failed");
        return readError();
    }
    host_.setTempo(IsPlayableTempo(tempo) ? tempo : 120);

    ProjectReadResult result{true, true};
    int slot = setUp(first, true, result);
    if (slot < 0)
        return result;

    host_.showMainWindow();
    host_.fitDrummerWindow(slot);
    host_.setDrummerFaderPosition(slot, CheckedFaderRow(first.row, kTopDrummerRow));
    host_.setDrummerSolo(slot, first.solo == 1);
    host_.setDrummerMute(slot, first.mute == 1);
    host_.setMasterFaderPosition(CheckedFaderRow(masterRow, kTopMasterRow));
    host_.setHiHatPreset(preset);
    if (mixX >= 0 && mixY >= 0)
        host_.moveMixerWindow(mixX, mixY);
    else
        host_.minimiseMixerWindow();
    host_.showTempo();
    // The record's position is its drummer window's (set with it above);
    // the main window keeps its place at the top of the screen, where its
    // menus are looked for.

    for (int placed = 1; placed < 12; ++placed) {
        Version1Record record;
        converted = in_.scan("\nvolume %i\n", &record.row);
        converted += in_.scan("solo %i\n", &record.solo);
        converted += in_.scan("mute %i\n", &record.mute);
        converted += in_.scan("midiChannel %i\n", &record.midiChannel);
        converted += in_.scan("xpos %i\n", &record.x);
        converted += in_.scan("ypos %i\n", &record.y);
        converted += in_.scan("shown %i\n", &record.shown);
        converted += in_.scan("size %i\n", &record.size);
        record.path = in_.pathLine();
        if (converted != 8 || in_.endReached())
            return result;
        if (setUp(record, false, result) < 0)
            return result;
    }
    return result;
}

}  // namespace

ProjectReadResult ReadProjectVersion1(std::string_view bytes, ProjectHost& host) {
    return Version1Reader(bytes, host).read();
}
