// The readers of versions 1 to 5 over golden files of every version and
// hand-made files for the edge cases, through the fake host.
#include "app/project/ProjectReader.h"
#include "app/project/ProjectTestSupport.h"
#include "app/project/ProjectWriter.h"

#include <gtest/gtest.h>

#include <functional>

using fakeproject::FakeDrummer;
using fakeproject::FakeProjectHost;
using namespace projecttest;
using namespace std::string_literals;

namespace {

// One golden file's expectations: the file name, whether ReadProject must report the read
// complete, and a check that runs on the fake host after reading.
struct GoldenCase {
    const char* file;
    bool complete;
    std::function<void(FakeProjectHost&)> check;
};

// One golden file for each version from 1 to 5; only v4.tdp is expected to read incomplete, and
// its check also expects the single message that goes with that.
const GoldenCase kGoldenCases[] = {
    {"v1.tdp", true,
     [](FakeProjectHost& h) {
         EXPECT_EQ(h.tempoValue, 128.0);  // 0x80
         EXPECT_EQ(h.masterRow, kTopMasterRow);  // 20 is above the top
         EXPECT_EQ(h.preset, 102);
         EXPECT_TRUE(h.mixerMinimised);
         EXPECT_TRUE(h.mainShown);
         ASSERT_EQ(h.drummerCount(), 2);
         // The slots hold pointers, so the ASSERT on the count just above ends the check before a
         // missing slot could be dereferenced.
         FakeDrummer& first = *h.slots[0];
         EXPECT_EQ(first.path, kVellmark);
         EXPECT_EQ(first.chunk, "AB\n\n");  // the fixed layout keeps line feeds
         EXPECT_EQ(first.faderRow, 56);     // octal 070
         EXPECT_TRUE(first.solo);
         EXPECT_EQ(first.midiChannel, 3);
         EXPECT_EQ(std::make_pair(first.x, first.y), std::make_pair(20, 30));
         EXPECT_TRUE(first.fitted);
         // stripRows holds one optional fader row per strip of this drummer; strip 0 takes its row
         // as stored, while strip 1's row is held at kTopVellmarkRow.
         EXPECT_EQ(first.stripRows[0], 67);
         EXPECT_TRUE(first.strips[0].mute);
         EXPECT_EQ(first.strips[0].route, 3);
         EXPECT_EQ(first.strips[0].panLeft, 7);
         EXPECT_EQ(first.strips[0].panRight, 30);
         EXPECT_EQ(first.stripRows[1], kTopVellmarkRow);
         EXPECT_TRUE(first.strips[1].solo);
         EXPECT_EQ(first.strips[1].route, 1);  // 9 is no output pair
         EXPECT_EQ(first.strips[1].panLeft, 21);
         EXPECT_EQ(first.strips[1].panRight, 21);
         FakeDrummer& second = *h.slots[1];
         EXPECT_EQ(second.chunk, "xyz");
         EXPECT_EQ(second.faderRow, 56);
         EXPECT_TRUE(second.mute);
         EXPECT_TRUE(second.iconized);  // a negative position minimises
         EXPECT_FALSE(second.shown);
     }},
    {"v2.tdp", true,
     [](FakeProjectHost& h) {
         EXPECT_EQ(h.tempoValue, 95.0);
         // The defaults checked here are whatever the fake host starts with, since a version-2
         // file never sets them.
         EXPECT_EQ(h.metro.numerator, 4);  // no metronome keys in version 2
         EXPECT_EQ(h.masterRow, 39);
         EXPECT_EQ(h.preset, 100);  // 105 is no preset
         EXPECT_TRUE(h.ccOffset);
         EXPECT_EQ(std::make_pair(h.mixX, h.mixY), std::make_pair(0, 0));
         ASSERT_EQ(h.drummerCount(), 1);
         EXPECT_EQ(h.slots[0]->faderRow, 59);
         EXPECT_EQ(h.slots[0]->chunk, "chunk\0"s);  // final line feed of old versions
         EXPECT_EQ(h.slots[0]->midiChannel, 2);
         EXPECT_EQ(std::make_pair(h.slots[0]->x, h.slots[0]->y), std::make_pair(11, 12));
     }},
    {"v3.tdp", true,
     [](FakeProjectHost& h) {
         EXPECT_EQ(h.tempoValue, 120.0);  // 301 keeps the tempo
         EXPECT_EQ(h.masterRow, 27);
         EXPECT_TRUE(h.leftFlip);
         EXPECT_EQ(h.metro.numerator, 4);
         EXPECT_EQ(h.metro.denominator, 4);
         EXPECT_EQ(h.metro.interval, 1.0f);
         EXPECT_EQ(h.metro.accent, 3u);
         EXPECT_EQ(h.metro.normal, 2u);
         EXPECT_EQ(h.metro.accentVolume, 1.0f);  // 4 is above the top
         EXPECT_EQ(h.metro.normalVolume, 0.5f);
         ASSERT_EQ(h.drummerCount(), 1);
         FakeDrummer& d = *h.slots[0];
         EXPECT_EQ(d.faderRow, 67);
         EXPECT_TRUE(d.solo);
         EXPECT_EQ(d.devices, std::vector<std::string>{"Pads"});
         EXPECT_EQ(d.midiChannel, 20);  // kept as read
         EXPECT_EQ(d.chunk, "");
         EXPECT_EQ(d.stripRows[0], 67);
         EXPECT_EQ(d.strips[0].route, 4);
         EXPECT_EQ(d.strips[0].panLeft, 10);
         EXPECT_EQ(d.strips[0].panRight, 20);
         // Only the first strip gets a row from this file; the second strip's optional row is left
         // unset rather than given a default.
         EXPECT_FALSE(d.stripRows[1].has_value());
     }},
    {"v4.tdp", false,
     [](FakeProjectHost& h) {
         EXPECT_EQ(h.tempoValue, 120.0);  // 0 keeps the tempo
         EXPECT_EQ(h.master, kTopFaderGain);
         EXPECT_EQ(h.preset, 101);
         EXPECT_EQ(h.metro.accent, 0u);  // no click of that name
         EXPECT_EQ(h.metro.normal, 0u);  // took "click1Vol" as its name
         EXPECT_EQ(h.metro.accentVolume, 1.0f);
         // Three plug-ins are asked to load but only two drummers are placed: the second load,
         // Missing.vst, fails, so the record read as slots[1] below is the third one in the file.
         ASSERT_EQ(h.loaded.size(), 3u);
         EXPECT_EQ(h.loaded[1], "/opt/vst/Missing.vst");
         ASSERT_EQ(h.drummerCount(), 2);
         FakeDrummer& first = *h.slots[0];
         EXPECT_EQ(first.volume, 0.5f);
         EXPECT_EQ(first.devices, (std::vector<std::string>{"Drum Kit", "Pads"}));
         EXPECT_EQ(first.chunk, "ab\0"s);
         EXPECT_EQ(std::make_pair(first.x, first.y), std::make_pair(0, 0));
         FakeDrummer& third = *h.slots[1];
         EXPECT_EQ(third.volume, 0.5f);  // neither 1e999 nor 1e40 is a gain
         EXPECT_TRUE(third.devices.empty());  // the skipped record's devices went with it
         EXPECT_EQ(third.midiChannel, 2);
         EXPECT_EQ(std::make_pair(third.x, third.y), std::make_pair(0, 0));  // -4 leaves it
         EXPECT_FALSE(third.shown);
         EXPECT_EQ(third.chunk, "\0"s);
         // The one message comes from the loader, and the case expects complete to be false along
         // with it.
         ASSERT_EQ(h.messages.size(), 1u);
         EXPECT_EQ(h.messages[0].first, "loader");
     }},
    {"v5-saved.tdp", true,
     [](FakeProjectHost& h) {
         EXPECT_EQ(h.tempoValue, 133.0);
         // The gain is compared exactly as a float, so the golden file must hold a master value
         // that parses to exactly 0.501187f.
         EXPECT_EQ(h.master, 0.501187f);
         ASSERT_EQ(h.drummerCount(), 2);
         EXPECT_EQ(h.slots[0]->chunk, "size 5\n\0x\n"s);  // version 5 keeps line feeds
         EXPECT_EQ(h.slots[1]->path, kVellmark);
         EXPECT_EQ(h.slots[1]->volume, 1e-05f);
         // companion is a pointer that is set only when the file has a companion block, so it is
         // checked before its fields are read.
         ASSERT_TRUE(h.companion);
         EXPECT_EQ(h.companion->chunk, "PLK\n\0size 5\n"s);
         EXPECT_EQ(std::make_pair(h.companion->x, h.companion->y), std::make_pair(300, 200));
         EXPECT_FALSE(h.companion->shown);
     }},
};

// Makes the test plug-ins known to the host, then parses the text directly with ReadProject, so no
// file is opened and any string can serve as a project.
ProjectReadResult readText(FakeProjectHost& host, const std::string& text) {
    knowTestPlugins(host);
    return ReadProject(text, host);
}

// A version-5 drummer record for hand-made files.
std::string record(const std::string& path, const std::string& chunk, const std::string& devices = "0 ") {
    // Keys come in version-5 order; size is the chunk's byte count, and the chunk follows the path
    // line with no line feed of its own, so the next record starts right after it. For example
    // record(kKitbox, "a") ends in "size 1\n", the path, "\n" and "a". The default devices "0 "
    // gives a count of zero names.
    return "volume 1\nsolo 0\nmute 0\nMIDIdevices " + devices + "\nmidiChannel 0\nxpos 1\nypos 2\niconized 0\nshown 1\nsize " +
           std::to_string(chunk.size()) + "\n" + path + "\n" + chunk;
}

// The smallest version-5 top part: a version line, a tempo, and the "Drummers" line that drummer
// records follow.
const std::string kTop5 = "SaveFileVersion 5\ntempo 120\nDrummers\n";

}  // namespace

// Every golden file must read; whether it is complete differs per file, and each file's own check
// then inspects what landed on the host.
TEST(ProjectReader, GoldenFilesOfEveryVersion) {
    for (const GoldenCase& c : kGoldenCases) {
        SCOPED_TRACE(c.file);
        FakeProjectHost host;
        ProjectReadResult result = readText(host, golden(c.file));
        EXPECT_TRUE(result.read);
        EXPECT_EQ(result.complete, c.complete);
        c.check(host);
    }
}

// A wrong first word fails the read without any message, a version word with no number still
// reads, and empty text fails.
TEST(ProjectReader, FirstWordAndVersionToken) {
    FakeProjectHost a;
    EXPECT_FALSE(readText(a, "SaveFile 5\n").read);
    EXPECT_TRUE(a.messages.empty());
    FakeProjectHost b;
    EXPECT_TRUE(readText(b, "SaveFileVersion 5\n").read);
    FakeProjectHost c;
    EXPECT_TRUE(readText(c, "SaveFileVersion").read);
    FakeProjectHost empty;
    EXPECT_FALSE(readText(empty, "").read);

    // "01" is no "1": the token reader reads it as version 1, which ignores
    // the master gain, takes rows and turns final line feeds into zeros.
    FakeProjectHost d;
    // Traced: version 1 ignores "MasterVolume 0.5", so master stays 1.0 and no master row is set;
    // "volume 40" becomes fader row 40; size 2 takes "x\n" and its final line feed becomes a zero.
    ProjectReadResult result = readText(d, "SaveFileVersion 01\nMasterVolume 0.5\nDrummers\nvolume 40\nsize 2\n"s +
                                               kKitbox + "\nx\n");
    EXPECT_TRUE(result.read);
    EXPECT_EQ(d.master, 1.0f);
    EXPECT_FALSE(d.masterRow.has_value());
    ASSERT_EQ(d.drummerCount(), 1);
    EXPECT_EQ(d.slots[0]->faderRow, 40);
    EXPECT_EQ(d.slots[0]->chunk, "x\0"s);
}

// Two records with different device lists: the second must not also carry the first one's name.
TEST(ProjectReader, EachRecordGetsOnlyItsOwnDevices) {
    FakeProjectHost host;
    readText(host, kTop5 + record(kKitbox, "a", "1 \"Device A\" ") + record(kKitbox, "b", "1 \"Device B\" "));
    ASSERT_EQ(host.drummerCount(), 2);
    EXPECT_EQ(host.slots[0]->devices, std::vector<std::string>{"Device A"});
    EXPECT_EQ(host.slots[1]->devices, std::vector<std::string>{"Device B"});
}

TEST(ProjectReader, DeviceNameQuoting) {
    struct Case {
        const char* devices;
        std::vector<std::string> names;
    };
    // Cases in order: an unquoted token is skipped and does not count as a name; spaces inside
    // quotes shrink to one; "" and a lone quote both give one empty name; a quote not followed by
    // a space stays in the name; a negative count reads no names.
    const Case cases[] = {
        {"2 junk \"Pads\" ", {"Pads"}},
        {"1 \"Drum   Kit\" ", {"Drum Kit"}},
        {"1 \"\" ", {""}},
        {"1 \" ", {""}},
        {"1 \"a\"b\" ", {"a\"b"}},
        {"-5 \"Pads\" ", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.devices);
        FakeProjectHost host;
        readText(host, kTop5 + record(kKitbox, "a", c.devices));
        ASSERT_EQ(host.drummerCount(), 1);
        EXPECT_EQ(host.slots[0]->devices, c.names);
    }
}

// 300 quoted names after a count of two billion: only 256 are kept, ending at D255, and the rest
// are not taken as later keys.
TEST(ProjectReader, DeviceCountIsCappedAndStopsAtTheEnd) {
    std::string names;
    for (int i = 0; i < 300; ++i)
        names += "\"D" + std::to_string(i) + "\" ";
    FakeProjectHost host;
    readText(host, kTop5 + record(kKitbox, "a", "2000000000 " + names));
    ASSERT_EQ(host.drummerCount(), 1);
    ASSERT_EQ(host.slots[0]->devices.size(), 256u);
    EXPECT_EQ(host.slots[0]->devices.back(), "D255");

    // A count past the file's end reads what is there and stops.
    FakeProjectHost cut;
    // The names run into the end of the text; the read still succeeds, but the record never
    // reaches its size and path, so no drummer is placed.
    EXPECT_TRUE(readText(cut, kTop5 + "MIDIdevices 2000000000 \"A\" \"B").read);
    EXPECT_EQ(cut.drummerCount(), 0);
}

TEST(ProjectReader, ChunkSizesAreBoundedByTheFile) {
    // 7 is more than the five bytes of "short"; the others are negative, the largest 64-bit value,
    // and a number too large for 64 bits. Each must end in the same read error.
    for (const char* size : {"7", "-1", "9223372036854775807", "99999999999999999999999"}) {
        SCOPED_TRACE(size);
        FakeProjectHost host;
        std::string file = kTop5 + record(kKitbox, "good") + "volume 1\nsize " + size + "\n" + kKitbox + "\nshort";
        ProjectReadResult result = readText(host, file);
        EXPECT_TRUE(result.read);  // the file still opens...
        EXPECT_FALSE(result.complete);  // ...but must not be saved over
        EXPECT_EQ(host.drummerCount(), 1);  // the drummer before it stays
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0], std::make_pair("Read Error"s, "Could not read drummer data from project."s));
        EXPECT_EQ(host.loaded.size(), 1u);  // the cut record's plug-in is not loaded
    }
}

// Version 5 goes on to the next record, while the fixed layout of version 1 fails the file; in
// every case the first message records the refusal.
TEST(ProjectReader, ADrummerThatFailsTakingItsStateIsReadAsOneThatDidNotLoad) {
    const std::string failing = "/opt/vst/Failing.vst";
    const std::string v1Record = "volume 33\nsolo 0\nmute 0\nmidiChannel 0\nxpos 0\nypos 0\nshown 1\nsize 1\n";
    const std::string v1Header = "SaveFileVersion 1\ntempo 0\nMasterVolume 30\nhihat-preset 100\nmixxpos 0\n"
                                 "mixypos 0\n" + v1Record;
    struct Case {
        const char* name;
        std::string file;
        bool read;
        int drummers;
        const char* lastMessage;  // after the refusal's own
    };
    // A failing first record in version 1 leaves no drummer and no further message; a failing
    // later one keeps the first drummer and adds the generic read-error message.
    const Case cases[] = {
        // The next record loads as after a plug-in that cannot be found.
        {"version 5", kTop5 + record(failing, "f") + record(kKitbox, "k"), true, 1, nullptr},
        // The fixed layout fails the file, as for a plug-in that cannot load.
        {"version 1, first", v1Header + failing + "\nA", false, 0, nullptr},
        {"version 1, later", v1Header + kKitbox + "\nA" + "\n" + v1Record + failing + "\nB", false, 1,
         "Could not read project from disk."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeProjectHost host;
        // The fake host is told about the failing path; as the test's name says, its drummer loads
        // but fails when given its state, which the ("refused", path) message records.
        host.plugins[failing] = {-1, true};
        ProjectReadResult result = readText(host, c.file);
        EXPECT_EQ(result.read, c.read);
        EXPECT_FALSE(result.complete);
        ASSERT_EQ(host.drummerCount(), c.drummers);
        if (c.drummers > 0) {
            EXPECT_EQ(host.slots[0]->path, kKitbox);
        }
        EXPECT_EQ(host.discarded, 0);  // refused, never closed
        ASSERT_GE(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0], std::make_pair("refused"s, failing));
        EXPECT_EQ(host.messages.size(), c.lastMessage ? 2u : 1u);
        if (c.lastMessage) {
            EXPECT_EQ(host.messages.back().second, c.lastMessage);
        }
    }
}

// Twelve drummers is where placing stops; the thirteenth record is still read whole, so the
// companion block after it is parsed, and the read is marked incomplete without a message.
TEST(ProjectReader, ThirteenRecordsPlaceTwelveAndTheCompanionIsStillRead) {
    std::string file = kTop5;
    for (int i = 0; i < 13; ++i)
        file += record(kKitbox, "c" + std::to_string(i));
    file += "\nPLinker\nPosition 5 6\nShown 1\nSize 3\nMidiChannel 4\nData\nplk";
    FakeProjectHost host;
    ProjectReadResult result = readText(host, file);
    EXPECT_TRUE(result.read);
    EXPECT_FALSE(result.complete);
    EXPECT_EQ(host.drummerCount(), 12);
    EXPECT_EQ(host.discarded, 1);  // the 13th is closed, not leaked
    EXPECT_EQ(host.slots[11]->chunk, "c11");
    ASSERT_TRUE(host.companion);
    EXPECT_EQ(host.companion->chunk, "plk");
    EXPECT_EQ(host.companion->midiChannel, 4);
    EXPECT_TRUE(host.messages.empty());
}

// The companion's Size covers the whole chunk, so the reader skips exactly those bytes even when
// the companion cannot start; loaded staying at 1 shows that the drummer-like text inside the
// chunk was never read as a record.
TEST(ProjectReader, CompanionThatCannotLoadIsReadPastWhole) {
    // Its chunk holds what looks like a drummer record: it must not become one.
    std::string chunk = "\nvolume 1\nsize 1\n" + std::string(kKitbox) + "\nX";
    std::string file = kTop5 + record(kKitbox, "a") + "\nPLinker\nPosition 5 6\nShown 1\nSize " +
                       std::to_string(chunk.size()) + "\nMidiChannel 0\nData\n" + chunk;
    FakeProjectHost host;
    host.companionAvailable = false;
    ProjectReadResult result = readText(host, file);
    EXPECT_TRUE(result.read);
    EXPECT_FALSE(result.complete);
    EXPECT_EQ(host.drummerCount(), 1);
    EXPECT_EQ(host.companionStarts, 1);
    EXPECT_EQ(host.loaded.size(), 1u);
}

TEST(ProjectReader, CompanionChunkCutShort) {
    // Size 50 with five bytes left: the companion is still created, but with an empty chunk, and
    // the read is incomplete.
    std::string file = kTop5 + "\nPLinker\nSize 50\nData\nshort";
    FakeProjectHost host;
    ProjectReadResult result = readText(host, file);
    EXPECT_TRUE(result.read);
    EXPECT_FALSE(result.complete);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], std::make_pair("Read Error"s, "Could not read Plinker data."s));
    ASSERT_TRUE(host.companion);
    EXPECT_EQ(host.companion->chunk, "");

    // Version 4 turns its final line feed into a zero; a negative position
    // minimises the window.
    FakeProjectHost old;
    // Size 2 takes "q\n", which version 4 stores as "q\0"; Position -1 4 minimises the companion
    // window.
    readText(old, "SaveFileVersion 4\nDrummers\nPLinker\nPosition -1 4\nSize 2\nData\nq\n");
    ASSERT_TRUE(old.companion);
    EXPECT_EQ(old.companion->chunk, "q\0"s);
    EXPECT_TRUE(old.companion->minimised);
}

TEST(ProjectReader, TopPartValueChecks) {
    struct Case {
        const char* text;
        std::function<void(FakeProjectHost&)> check;
    };
    // Values out of range fall back rather than failing the read: the tempo to 120, the master
    // gain to 1.0, the time signature to 4/4, the click interval and volume to 1.0, and the preset
    // to 100. A master gain above the top is clamped to kTopFaderGain, and a negative one is kept
    // as it is.
    const Case cases[] = {
        {"tempo 300", [](FakeProjectHost& h) { EXPECT_EQ(h.tempoValue, 300.0); }},
        {"tempo 1", [](FakeProjectHost& h) { EXPECT_EQ(h.tempoValue, 1.0); }},
        {"tempo -5", [](FakeProjectHost& h) { EXPECT_EQ(h.tempoValue, 120.0); }},
        {"tempo 99999999999", [](FakeProjectHost& h) { EXPECT_EQ(h.tempoValue, 120.0); }},
        {"MasterVolume 1e999", [](FakeProjectHost& h) { EXPECT_EQ(h.master, 1.0f); }},
        {"MasterVolume -1e999", [](FakeProjectHost& h) { EXPECT_EQ(h.master, 1.0f); }},
        {"MasterVolume 3.99", [](FakeProjectHost& h) { EXPECT_EQ(h.master, kTopFaderGain); }},
        {"MasterVolume -0.5", [](FakeProjectHost& h) { EXPECT_EQ(h.master, -0.5f); }},  // the fader turns it off
        {"timeSigNum 31 timeSigDenum 16",
         [](FakeProjectHost& h) {
             EXPECT_EQ(h.metro.numerator, 31);
             EXPECT_EQ(h.metro.denominator, 16);
         }},
        {"timeSigNum 0 timeSigDenum 6",
         [](FakeProjectHost& h) {
             EXPECT_EQ(h.metro.numerator, 4);
             EXPECT_EQ(h.metro.denominator, 4);
         }},
        {"clickDelta 4", [](FakeProjectHost& h) { EXPECT_EQ(h.metro.interval, 4.0f); }},
        {"clickDelta 0", [](FakeProjectHost& h) { EXPECT_EQ(h.metro.interval, 1.0f); }},
        {"clickDelta 1e999", [](FakeProjectHost& h) { EXPECT_EQ(h.metro.interval, 1.0f); }},
        {"click2Vol 3.98", [](FakeProjectHost& h) { EXPECT_EQ(h.metro.normalVolume, 3.98f); }},
        {"click2Vol -0.1", [](FakeProjectHost& h) { EXPECT_EQ(h.metro.normalVolume, 1.0f); }},
        {"hihat-preset 105", [](FakeProjectHost& h) { EXPECT_EQ(h.preset, 100); }},
        {"tempo", [](FakeProjectHost& h) { EXPECT_EQ(h.tempoValue, 120.0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FakeProjectHost host;
        EXPECT_TRUE(readText(host, "SaveFileVersion 5\n"s + c.text).read);
        c.check(host);
    }
}

// Row numbers grow downward: the smallest int and -9 lie above the top and are held at the top
// rows, while the largest int is held at kLowestStoredRow.
TEST(ProjectReader, OldRowsAboveTheTopAreHeldThere) {
    FakeProjectHost host;
    readText(host, "SaveFileVersion 3\nMasterVolume -2147483648\nDrummers\nvolume 5\nsize 0\n"s + kVellmark +
                       "\nnrChannels 2 { volume 2147483647 panR 0 } { volume -9 panR 0 }");
    EXPECT_EQ(host.masterRow, kTopMasterRow);
    ASSERT_EQ(host.drummerCount(), 1);
    EXPECT_EQ(host.slots[0]->faderRow, kTopDrummerRow);
    EXPECT_EQ(host.slots[0]->stripRows[0], kLowestStoredRow);
    EXPECT_EQ(host.slots[0]->stripRows[1], kTopVellmarkRow);

    // A record without "volume" starts from row 0, far above the top.
    FakeProjectHost bare;
    readText(bare, "SaveFileVersion 3\nDrummers\nsize 0\n"s + kKitbox + "\n");
    ASSERT_EQ(bare.drummerCount(), 1);
    EXPECT_EQ(bare.slots[0]->faderRow, kTopDrummerRow);
}

// nrChannels 1 means only the first braced block is read; the second block's values never reach
// strip 1, which keeps its starting volume of 0.0.
TEST(ProjectReader, VellmarkStripCountLimitsTheRecordsRead) {
    FakeProjectHost host;
    readText(host, kTop5 + record(kVellmark, "") +
                       "nrChannels 1\n{\nvolume 0.5\nsolo 1\nmute 1\nroute 2\npanL 8\npanR 9\n}\n"
                       "{\nvolume 0.25\nsolo 1\n}\n");
    ASSERT_EQ(host.drummerCount(), 1);
    EXPECT_EQ(host.slots[0]->strips[0].volume, 0.5f);
    EXPECT_EQ(host.slots[0]->strips[0].route, 2);
    EXPECT_EQ(host.slots[0]->strips[1].volume, 0.0f);  // untouched
}

TEST(ProjectReader, Version1HeaderAndLaterRecords) {
    const std::string header =
        "SaveFileVersion 1\ntempo 0\nMasterVolume 30\nhihat-preset 100\nmixxpos 0\nmixypos 0\n"
        "volume 33\nsolo 0\nmute 0\nmidiChannel 0\nxpos 0\nypos 0\nshown 1\nsize 1\n";
    // Tempo 0 is read as 120.
    FakeProjectHost ok;
    // The tempo starts at 99 so that the check below proves tempo 0 was replaced with 120 rather
    // than left as it was.
    ok.tempoValue = 99;
    EXPECT_TRUE(readText(ok, header + kKitbox + "\nA").read);
    EXPECT_EQ(ok.tempoValue, 120.0);

    // A header cut short.
    FakeProjectHost cut;
    // The header stops after MasterVolume, so the fixed layout runs out of fields; this fails the
    // read with the generic message.
    ProjectReadResult result = readText(cut, "SaveFileVersion 1\ntempo 100\nMasterVolume 30\n");
    EXPECT_FALSE(result.read);
    ASSERT_EQ(cut.messages.size(), 1u);
    EXPECT_EQ(cut.messages[0].second, "Could not read project from disk.");

    // A later plug-in that cannot be loaded fails the file.
    FakeProjectHost missing;
    // After the first record's one-byte chunk "A", the second record starts straight away; its
    // plug-in cannot be found, so the read fails, yet the drummer already placed stays on the
    // host.
    result = readText(missing, header + kKitbox + "\nA" +
                                   "volume 1\nsolo 0\nmute 0\nmidiChannel 0\nxpos 0\nypos 0\nshown 1\nsize 0\n"
                                   "/nowhere.vst\n");
    EXPECT_FALSE(result.read);
    EXPECT_EQ(missing.drummerCount(), 1);
    EXPECT_EQ(missing.messages.back().second, "Could not read project from disk.");
}
