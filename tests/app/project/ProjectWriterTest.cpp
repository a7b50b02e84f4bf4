// The writer: the exact bytes of a saved set-up, the blocks' framing, number
// forms under a foreign locale, and chunks the format cannot hold.
#include "app/project/ProjectReader.h"
#include "app/project/ProjectText.h"
#include "app/project/ProjectWriter.h"
#include "app/project/ProjectTestSupport.h"

#include <gtest/gtest.h>

#include <locale>

using fakeproject::FakeProjectHost;
using namespace projecttest;

// The fixed set-up must write exactly the golden file; any change to the writer's output means
// regenerating that file.
TEST(ProjectWriter, SavesTheFixedSetUpByteForByte) {
    FakeProjectHost host;
    buildSavedSetup(host);
    std::string out;
    ASSERT_TRUE(WriteProject(host, out));
    EXPECT_EQ(out, golden("v5-saved.tdp"));
}

TEST(ProjectWriter, OpenThenSaveGivesTheSameBytes) {
    std::string file = golden("v5-saved.tdp");
    FakeProjectHost host;
    knowTestPlugins(host);
    // Opening leaves the mixer window where it is.
    host.mixX = 40;
    // Opening does not set the mixer position, so the fake must already hold the saved one for the
    // write-back to match the golden bytes.
    host.mixY = 500;
    ProjectReadResult result = ReadProject(file, host);
    ASSERT_TRUE(result.read);
    EXPECT_TRUE(result.complete);
    // A complete read of the golden file produces no messages.
    EXPECT_TRUE(host.messages.empty());
    std::string out;
    ASSERT_TRUE(WriteProject(host, out));
    EXPECT_EQ(out, file);
}

TEST(ProjectWriter, EmptySetUpEndsWithTheDrummersLine) {
    FakeProjectHost host;
    host.metro.accent = 99;  // no click chosen: an empty name
    std::string out;
    ASSERT_TRUE(WriteProject(host, out));
    // With no accent click, the name is empty but the line keeps its trailing space.
    EXPECT_NE(out.find("click1 \nclick2 Click1_Soft\n"), std::string::npos);
    // An empty set-up writes nothing after the Drummers line, not even a line end.
    EXPECT_TRUE(out.ends_with("click2Vol 1\nDrummers\n")) << out;
}

// A locale whose numbers use a comma and group thousands with points, as
// many users' locales do; only the "C" locales are installed here.
struct CommaNumbers : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // Groups of three digits, so a locale-aware formatter would write 12345 as "12.345" and 0.5 as
    // "0,5".
    std::string do_grouping() const override { return "\3"; }
};

TEST(ProjectWriter, NumbersKeepTheirFormUnderACommaLocale) {
    // The global locale is swapped for the test. Restore's destructor puts the old one back even
    // when an assertion returns early.
    std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaNumbers));
    struct Restore {
        std::locale locale;
        ~Restore() { std::locale::global(locale); }
    } restore{previous};

    struct Case {
        double value;
        const char* text;
    };
    // The values are written in six significant digits: 1234567 becomes "1.23457e+06", while
    // 123456 fits and stays whole. The float cases are widened to double first.
    for (const Case& c : {Case{0.501187f, "0.501187"}, Case{1.0, "1"}, Case{0.0, "0"}, Case{1e-05f, "1e-05"},
                          Case{3.98107f, "3.98107"}, Case{1234567.0, "1.23457e+06"}, Case{123456.0, "123456"},
                          Case{-0.5, "-0.5"}})
        EXPECT_EQ(FormatProjectNumber(c.value), c.text);
    EXPECT_EQ(FormatProjectInt(123456), "123456");
    EXPECT_EQ(FormatProjectInt(-7), "-7");

    FakeProjectHost host;
    buildSavedSetup(host);
    host.mixX = 12345;
    std::string out;
    ASSERT_TRUE(WriteProject(host, out));
    EXPECT_NE(out.find("MasterVolume 0.501187\n"), std::string::npos);
    EXPECT_NE(out.find("mixxpos 12345\n"), std::string::npos);
    // No comma anywhere in the file shows that the global locale reached no number.
    EXPECT_EQ(out.find(','), std::string::npos);
}

TEST(ProjectWriter, DeviceLinesAndRecordFraming) {
    DrummerState state;
    state.volume = 1.0f;
    std::string out;
    WriteMixerChannelBlock(state, out);
    // The device list is written with a trailing space even when it has no devices.
    EXPECT_EQ(out, "volume 1\nsolo 0\nmute 0\nMIDIdevices 0 \n");

    FakeProjectHost host;
    state.path = "/p.vst";
    state.chunk = {"ab", 2};
    out.clear();
    ASSERT_TRUE(WriteDrumWindowBlock(host, state, out));
    // The chunk follows the path line directly and gets no line end of its own.
    EXPECT_EQ(out, "midiChannel 0\nxpos 0\nypos 0\niconized 0\nshown 1\nsize 2\n/p.vst\nab");

    state.hasVellmarkMixer = true;
    out.clear();
    ASSERT_TRUE(WriteDrumWindowBlock(host, state, out));
    // With an output mixer, its channel count follows the chunk directly, and a blank line ends
    // the block.
    EXPECT_TRUE(out.ends_with("/p.vst\nabnrChannels 0\n\n")) << out;
}

TEST(ProjectWriter, UnusableChunkAnswersAreSavedEmpty) {
    struct Case {
        PluginChunk chunk;
        bool logged;
    };
    // A null chunk with size 0 is an empty state and is not logged. A null pointer with size 12
    // and a negative size are each logged once. All three are saved as size 0.
    for (const Case& c : {Case{{nullptr, 0}, false}, Case{{nullptr, 12}, true}, Case{{"abc", -3}, true}}) {
        FakeProjectHost host;
        DrummerState state;
        state.path = "/p.vst";
        state.chunk = c.chunk;
        std::string out;
        ASSERT_TRUE(WriteDrumWindowBlock(host, state, out));
        EXPECT_TRUE(out.ends_with("size 0\n/p.vst\n")) << out;
        EXPECT_EQ(host.errors.size(), c.logged ? 1u : 0u);

        CompanionState companion;
        companion.chunk = c.chunk;
        out.clear();
        // The companion block is written from the same chunk answer and is checked only for its
        // framing.
        WritePlkWindowBlock(host, companion, out);
        EXPECT_TRUE(out.ends_with("Size 0\nMidiChannel 0\nData\n")) << out;
    }
}

TEST(ProjectWriter, EachPlugInSavedWithoutItsStateIsTold) {
    FakeProjectHost host;
    knowTestPlugins(host);
    // Slots are placed out of order, yet the list comes back in ascending slot order, with the
    // companion as -1 at the end. The plain chunk (7), the empty state (9), the one with no
    // parameters (8) and the kept chunk with bytes (6) are not listed.
    host.place(2, "/a.vst").chunkAnswer = PluginChunk{nullptr, 12};
    host.place(5, "/b.vst").chunkAnswer = PluginChunk{"abc", -3};
    host.place(7, "/c.vst").chunk = "fine";
    host.place(9, "/d.vst").chunkAnswer = PluginChunk{nullptr, 0};  // an empty state is one
    // A plug-in with parameters keeps its settings only in a chunk it says
    // it keeps, and only in one with bytes.
    host.place(1, "/e.vst").chunkAnswer = PluginChunk{nullptr, 0, true, false};
    // Has bytes but does not say it keeps them, so it is listed (slot 3) and still saved with its
    // three bytes.
    host.place(3, "/f.vst").chunkAnswer = PluginChunk{"abc", 3, true, false};
    host.place(4, "/g.vst").chunkAnswer = PluginChunk{nullptr, 0, true, true};
    host.place(6, "/h.vst").chunkAnswer = PluginChunk{"abc", 3, true, true};
    host.place(8, "/i.vst").chunkAnswer = PluginChunk{nullptr, 0, false, false};
    host.companion = std::make_unique<fakeproject::FakeCompanion>();
    host.companion->chunkAnswer = PluginChunk{nullptr, 4};
    std::string out;
    ASSERT_TRUE(WriteProject(host, out));
    EXPECT_EQ(host.statesNotSaved, (std::vector<int>{1, 2, 3, 4, 5, -1}));
    // They are saved as they were given.
    EXPECT_NE(out.find("size 3\n/f.vst\nabc"), std::string::npos) << out;
    EXPECT_NE(out.find("size 0\n/e.vst\n"), std::string::npos) << out;

    // A fresh host, so its list holds only the companion's -1.
    FakeProjectHost parameters;
    parameters.companion = std::make_unique<fakeproject::FakeCompanion>();
    parameters.companion->chunkAnswer = PluginChunk{"abc", 3, true, false};
    ASSERT_TRUE(WriteProject(parameters, out));
    EXPECT_EQ(parameters.statesNotSaved, (std::vector<int>{-1}));
}

TEST(ProjectWriter, APathWithALineEndCannotBeSaved) {
    FakeProjectHost host;
    knowTestPlugins(host);
    // A line end in the path would split the path line of the record, so the whole write fails and
    // logs an error.
    host.place(2, "/opt/vst/odd\nname.vst");
    std::string out;
    EXPECT_FALSE(WriteProject(host, out));
    EXPECT_FALSE(host.errors.empty());
}

TEST(ProjectWriter, TempoIsTruncatedTowardZero) {
    FakeProjectHost host;
    // Truncation toward zero: 133.9 becomes 133 and 1.99 becomes 1, while 300 is unchanged.
    for (auto [tempo, text] : {std::pair{133.9, "tempo 133\n"}, std::pair{300.0, "tempo 300\n"},
                               std::pair{1.99, "tempo 1\n"}}) {
        host.tempoValue = tempo;
        std::string out;
        ASSERT_TRUE(WriteProject(host, out));
        EXPECT_NE(out.find(text), std::string::npos) << out;
    }
}
