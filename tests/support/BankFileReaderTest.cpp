/*
 * Tests for BankFileReader. The helpers build "qfbw" RIFF banks in a temporary folder: Wave makes
 * mono 16-bit waves, Index lays out the "oidx" chunk from Articulation, Mic and Velocity values,
 * and Bank joins the index with a "data" chunk of waves. Each test then calls ReadIndex and walks
 * the index with NextArticulation, NextMic and NextVelocityLayer. To load a sample, a test seeks
 * to IndexEnd, calls FindData and then LoadSample with a byte offset into the data chunk. The
 * fixture writes the files and captures the trace log that some tests check.
 */
#include "support/wave/BankFileReader.h"
#include "support/containers/GFileSystem.h"
#include "ContainerBuilder.h"
#include "TempFolder.h"
#include "WaveTestUtil.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using wavetest::Bytes;

// A mono 16-bit wave whose samples are `values`.
Bytes Wave(const std::vector<int16_t>& values) {
    Bytes samples;
    for (int16_t v : values)
        samples.u16(static_cast<uint16_t>(v));
    Bytes chunks;
    chunks.chunk("fmt ", wavetest::Fmt(1, 1, 44100, 2, 16)).chunk("data", samples);
    return wavetest::Riff("WAVE", chunks);
}

// One velocity entry: offset is a byte offset into the data chunk, v1 and v2 are the velocity
// range, and further is written only when entries are at least 10 bytes.
struct Velocity {
    uint32_t offset;
    unsigned v1, v2;
    uint32_t further;
};
// id picks a name from the index's name list, as NameAt(NextMic()) shows in
// SkippingAheadSkipsUnreadEntries.
struct Mic {
    unsigned id;
    std::vector<Velocity> velocities;
};
struct Articulation {
    std::string name;
    std::vector<Mic> mics;
    int64_t byteCountAdjust = 0;  // added to the true byte count
};

// The "oidx" body from the layout: header, names, articulation entries.
Bytes Index(const std::vector<uint8_t>& header, const std::vector<std::string>& names,
            const std::vector<Articulation>& articulations, unsigned velSize, unsigned micSize, unsigned artSize) {
    // The layout is a header length byte and the header bytes, a name count byte, NUL-terminated
    // names, then per articulation a NUL-terminated name, a u32 body byte count and the body.
    Bytes index;
    index.u8(static_cast<unsigned>(header.size()));
    for (uint8_t b : header)
        index.u8(b);
    index.u8(static_cast<unsigned>(names.size()));
    for (const std::string& name : names) {
        for (char c : name)
            index.u8(static_cast<uint8_t>(c));
        index.u8(0);
    }
    for (const Articulation& a : articulations) {
        Bytes body;
        body.u8(static_cast<unsigned>(a.mics.size()));
        // The mic count byte is the first of artSize bytes, so padding starts at 1: artSize 2 adds
        // one 0xEE byte and artSize 1 adds none.
        for (unsigned i = 1; i < artSize; ++i)
            body.u8(0xEE);
        for (const Mic& m : a.mics) {
            body.u8(m.id).u8(static_cast<unsigned>(m.velocities.size()));
            // The id and velocity count fill the first two of micSize bytes.
            for (unsigned i = 2; i < micSize; ++i)
                body.u8(0xEE);
            for (const Velocity& v : m.velocities) {
                body.u32(v.offset).u8(v.v1).u8(v.v2);
                if (velSize >= 10)
                    body.u32(v.further);
                // An entry has 6 bytes (offset, v1, v2), or 10 once further is written, before
                // padding: velSize 12 gives 4+1+1+4 plus two 0xEE bytes, and velSize 8 gives 6
                // plus two padding bytes with no further.
                for (unsigned i = velSize >= 10 ? 10 : 6; i < velSize; ++i)
                    body.u8(0xEE);
            }
        }
        for (char c : a.name)
            index.u8(static_cast<uint8_t>(c));
        // The count covers only the body, with byteCountAdjust added so a test can declare a count
        // that disagrees with the bytes that follow.
        index.u8(0).u32(static_cast<uint32_t>(static_cast<int64_t>(body.b.size()) + a.byteCountAdjust)).add(body);
    }
    return index;
}

Bytes Bank(const Bytes& index, const Bytes& data) {
    Bytes chunks;
    chunks.chunk("oidx", index).chunk("data", data);
    return wavetest::Riff("qfbw", chunks);
}

class BankFileReaderTest : public ::testing::Test {
protected:
    // Returns the path, so a reader can open the file just written.
    std::string Write(const Bytes& bytes, const char* name = "bank.qfbw") {
        wavetest::WriteFile(folder_ / name, bytes);
        return folder_ / name;
    }

    TempFolder folder_;
    wavetest::CapturedLogs logs_;
};

TEST_F(BankFileReaderTest, WalksTheIndexAndLoadsEachWave) {
    Bytes data;
    Bytes soft = Wave({100, 200, 300});
    Bytes loud = Wave({-16384, 16384});
    data.add(soft);
    // The data chunk's size before loud is added is loud's byte offset, which the index entries
    // and LoadSample use.
    uint32_t loudOffset = static_cast<uint32_t>(data.b.size());
    data.add(loud);
    std::vector<Articulation> articulations = {
        {"Hit", {{0, {{0, 0, 63, 7}, {loudOffset, 64, 127, 8}}}, {1, {{loudOffset, 0, 127, 9}}}}},
        {"Rim", {{1, {{0, 10, 20, 0}}}}},
    };
    // The header bytes declare version 1 and entry sizes 12, 3 and 2, matching the sizes the
    // entries are written with.
    std::string path = Write(Bank(Index({1, 12, 3, 2}, {"Close", "Room"}, articulations, 12, 3, 2), data));

    BankFileReader reader(path.c_str());
    ASSERT_NE(reader.Stream(), nullptr);
    ASSERT_TRUE(reader.ReadIndex());
    EXPECT_EQ(reader.Version(), 1);
    EXPECT_EQ(reader.NameCount(), 2);
    EXPECT_STREQ(reader.NameAt(0), "Close");
    EXPECT_STREQ(reader.NameAt(1), "Room");
    // Index 2 is past the two names, so NameAt gives null.
    EXPECT_EQ(reader.NameAt(2), nullptr);

    std::vector<std::string> walk;
    while (const char* articulation = reader.NextArticulation()) {
        walk.push_back(articulation);
        for (int mic = reader.NextMic(); mic >= 0; mic = reader.NextMic()) {
            walk.push_back(" mic " + std::to_string(mic));
            while (const BankVelocityEntry* v = reader.NextVelocityLayer())
                walk.push_back("  " + std::to_string(v->sampleOffset) + " " + std::to_string(v->velocity1) + "-" +
                               std::to_string(v->velocity2) + " " + std::to_string(v->further));
        }
    }
    std::string loudText = std::to_string(loudOffset);
    EXPECT_EQ(walk, (std::vector<std::string>{"Hit", " mic 0", "  0 0-63 7", "  " + loudText + " 64-127 8",
                                              " mic 1", "  " + loudText + " 0-127 9", "Rim", " mic 1",
                                              "  0 10-20 0"}));
    EXPECT_NE(logs_.trace().find("Padding 4 Version 1 VelSize 12 MicSize 3 ArtSize\nArtSize 2 MicSize 3 VelSize 12\n"),
              std::string::npos);

    // FindData is called with the stream placed at IndexEnd, after the index chunk.
    ASSERT_EQ(std::fseek(reader.Stream(), reader.IndexEnd(), SEEK_SET), 0);
    ASSERT_GT(reader.FindData(), 0);
    std::unique_ptr<Farray> first(reader.LoadSample(static_cast<int32_t>(loudOffset), 0, nullptr, 0));
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->length, 2);
    // -16384 / 32768 = -0.5 and 16384 / 32768 = 0.5.
    EXPECT_FLOAT_EQ(first->data[0], -0.5f);
    EXPECT_FLOAT_EQ(first->data[1], 0.5f);
    std::unique_ptr<Farray> second(reader.LoadSample(0, 0, nullptr, 0));
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(second->length, 3);
    EXPECT_FLOAT_EQ(second->data[2], 300.0f / 32768.0f);
    // An offset equal to the data size, and a negative one, both name no wave.
    EXPECT_EQ(reader.LoadSample(static_cast<int32_t>(data.b.size()), 0, nullptr, 0), nullptr);
    EXPECT_EQ(reader.LoadSample(-4, 0, nullptr, 0), nullptr);
}

TEST_F(BankFileReaderTest, EntrySizesFollowTheHeaderAndItsMinimums) {
    // The header bytes declare the entry sizes, while velSize, micSize and artSize are the sizes
    // the reader is expected to settle on.
    struct Case {
        std::vector<uint8_t> header;
        unsigned velSize, micSize, artSize;  // sizes the bytes are written with
    };
    const Case cases[] = {
        {{}, 6, 2, 1},                // no header: 6-byte velocity entries
        {{2, 8, 0, 0}, 10, 2, 1},     // declared 8 is read as 10; 0s raised to 2 and 1
        {{2, 14, 5, 3, 9, 9}, 14, 5, 3},  // longer header with a skipped rest
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.velSize);
        std::vector<Articulation> articulations = {{"A", {{0, {{40, 1, 2, 3}, {80, 4, 5, 6}}}}}};
        std::string path =
            Write(Bank(Index(c.header, {"M"}, articulations, c.velSize, c.micSize, c.artSize), Wave({1})));
        BankFileReader reader(path.c_str());
        ASSERT_TRUE(reader.ReadIndex());
        EXPECT_EQ(reader.VelocityEntrySize(), static_cast<int>(c.velSize));
        EXPECT_EQ(reader.MicEntrySize(), static_cast<int>(c.micSize));
        EXPECT_EQ(reader.ArticulationEntrySize(), static_cast<int>(c.artSize));
        ASSERT_STREQ(reader.NextArticulation(), "A");
        ASSERT_EQ(reader.NextMic(), 0);
        const BankVelocityEntry* v = reader.NextVelocityLayer();
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->sampleOffset, 40);
        v = reader.NextVelocityLayer();
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->sampleOffset, 80);
        EXPECT_EQ(v->velocity2, 5);
        // A 6-byte entry has no further field, so the reader reports 0 for it.
        EXPECT_EQ(v->further, c.velSize >= 10 ? 6u : 0u);
        EXPECT_EQ(reader.NextVelocityLayer(), nullptr);
        EXPECT_EQ(reader.NextArticulation(), nullptr);
    }
}

TEST_F(BankFileReaderTest, DeclaredSizesAreLoggedEvenWhenTheHeaderOverrunsItsChunk) {
    Bytes index;
    // The first byte declares 200 header bytes, but the chunk ends after 4.
    index.u8(200).u8(3).u8(8).u8(1).u8(0);  // 200 header bytes declared, 4 present
    BankFileReader reader(Write(Bank(index, Wave({1}))).c_str());
    ASSERT_NE(reader.Stream(), nullptr);
    EXPECT_FALSE(reader.ReadIndex());
    // The trace carries the declared values even though ReadIndex fails.
    EXPECT_NE(logs_.trace().find("Padding 200 Version 3 VelSize 8 MicSize 1 ArtSize\n"), std::string::npos)
        << logs_.trace();
}

TEST_F(BankFileReaderTest, SkippingAheadSkipsUnreadEntries) {
    std::vector<Articulation> articulations = {
        {"A", {{0, {{1, 0, 0, 0}, {2, 0, 0, 0}}}, {1, {{3, 0, 0, 0}}}}},
        {"B", {{1, {{4, 0, 0, 0}}}}},
    };
    BankFileReader reader(Write(Bank(Index({0, 10, 2, 1}, {"x", "y"}, articulations, 10, 2, 1), Wave({1}))).c_str());
    ASSERT_TRUE(reader.ReadIndex());
    ASSERT_STREQ(reader.NextArticulation(), "A");
    // Asking for the next mic skips mic 0's two velocity entries that were never read.
    EXPECT_EQ(reader.NextMic(), 0);
    EXPECT_EQ(reader.NextMic(), 1);
    const BankVelocityEntry* v = reader.NextVelocityLayer();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->sampleOffset, 3);
    EXPECT_EQ(reader.NextMic(), -1);
    ASSERT_STREQ(reader.NextArticulation(), "B");
    // The mic id 1 names "y", the second name.
    ASSERT_STREQ(reader.NameAt(reader.NextMic()), "y");
}

TEST_F(BankFileReaderTest, MalformedIndexEntriesFail) {
    auto open = [&](const std::vector<std::string>& names, const std::vector<Articulation>& articulations) {
        return std::make_unique<BankFileReader>(
            Write(Bank(Index({0, 10, 2, 1}, names, articulations, 10, 2, 1), Wave({1}))).c_str());
    };
    std::vector<std::string> many(128, "n");
    // Failing cases are 128 names, no names, and a 63-character name; 62 characters still pass.
    EXPECT_FALSE(open(many, {})->ReadIndex());
    EXPECT_FALSE(open({}, {})->ReadIndex());
    EXPECT_FALSE(open({std::string(63, 'l')}, {})->ReadIndex());
    EXPECT_TRUE(open({std::string(62, 'l')}, {})->ReadIndex());

    // Mic id 2 with only two names is out of range, so NextMic gives -1.
    auto micOutOfRange = open({"a", "b"}, {{"A", {{2, {}}}}});
    ASSERT_TRUE(micOutOfRange->ReadIndex());
    ASSERT_NE(micOutOfRange->NextArticulation(), nullptr);
    EXPECT_EQ(micOutOfRange->NextMic(), -1);

    // A velocity of 200 is above 127, so the entry is refused.
    auto loudVelocity = open({"a"}, {{"A", {{0, {{0, 200, 1, 0}}}}}});
    ASSERT_TRUE(loudVelocity->ReadIndex());
    ASSERT_NE(loudVelocity->NextArticulation(), nullptr);
    ASSERT_EQ(loudVelocity->NextMic(), 0);
    EXPECT_EQ(loudVelocity->NextVelocityLayer(), nullptr);

    auto noArticulation = open({"a"}, {});
    // Before ReadIndex there is no index to walk.
    EXPECT_EQ(noArticulation->NextArticulation(), nullptr);  // before ReadIndex
    ASSERT_TRUE(noArticulation->ReadIndex());
    EXPECT_EQ(noArticulation->NextArticulation(), nullptr);
}

TEST_F(BankFileReaderTest, TheWalkNeverLeavesTheIndexChunk) {
    // A byte count running far past the chunk, and one smaller than the
    // entries that follow it: the walk ends instead of reading the data
    // chunk as index or going back over entries already read.
    for (int64_t adjust : {int64_t{100000}, int64_t{-12}}) {
        SCOPED_TRACE(adjust);
        // Articulation A's body is 1 mic count byte, 2 mic bytes and two 10-byte entries, 23 bytes
        // in all; -12 declares 11.
        std::vector<Articulation> articulations = {{"A", {{0, {{1, 0, 0, 0}, {2, 0, 0, 0}}}}, adjust},
                                                   {"B", {{0, {{3, 0, 0, 0}}}}}};
        BankFileReader reader(
            Write(Bank(Index({0, 10, 2, 1}, {"a"}, articulations, 10, 2, 1), Wave({1, 2, 3, 4}))).c_str());
        ASSERT_TRUE(reader.ReadIndex());
        int articulationsSeen = 0;
        int layers = 0;
        // The cap of 10 ends the loop if the reader keeps returning articulations, so the test
        // fails without hanging.
        while (reader.NextArticulation() != nullptr && articulationsSeen < 10) {
            ++articulationsSeen;
            while (reader.NextMic() >= 0)
                while (reader.NextVelocityLayer() != nullptr)
                    ++layers;
        }
        // In both cases the walk yields A and its two layers, and never B.
        EXPECT_EQ(articulationsSeen, 1);
        EXPECT_EQ(layers, 2);
    }
    // A velocity count beyond the chunk's end.
    Bytes index = Index({0, 10, 2, 1}, {"a"}, {{"A", {{0, {{1, 0, 0, 0}}}}}}, 10, 2, 1);
    // The last 10 bytes are the only velocity entry; the byte before it is the velocity count,
    // following the mic id, since micSize 2 adds no padding.
    index.b[index.b.size() - 11] = 200;  // the microphone's velocity count
    BankFileReader reader(Write(Bank(index, Wave({1, 2, 3, 4, 5, 6, 7, 8}))).c_str());
    ASSERT_TRUE(reader.ReadIndex());
    ASSERT_NE(reader.NextArticulation(), nullptr);
    ASSERT_EQ(reader.NextMic(), 0);
    int layers = 0;
    while (reader.NextVelocityLayer() != nullptr)
        ++layers;
    // Only the one entry inside the chunk is read, not 200.
    EXPECT_EQ(layers, 1);
}

TEST_F(BankFileReaderTest, ReadsABankInsideAContainer) {
    std::vector<Articulation> articulations = {{"Hit", {{0, {{0, 1, 127, 0}}}}}};
    Bytes bank = Bank(Index({1, 10, 2, 1}, {"Close"}, articulations, 10, 2, 1), Wave({8192}));
    std::string container = folder_ / "kit.qfs";
    WriteTextFile(container, BuildContainer({File("other", "xx"), File("kit.qfbw", std::string(bank.b.begin(), bank.b.end()))}));
    // A leading "&" is passed with the container path, as this test does to open it as a file
    // system.
    std::unique_ptr<GFileSystem> fs(OpenFileSystem(("&" + container).c_str(), nullptr));
    ASSERT_TRUE(fs->IsOpen());
    GFSNodeBox* node = fs->FindNode("kit.qfbw");
    ASSERT_NE(node, nullptr);
    FILE* stream = fs->OpenNode(node);
    // The node is released once OpenNode has given a stream, and the stream is still used after
    // that.
    ReleaseNode(node);
    ASSERT_NE(stream, nullptr);
    BankFileReader reader;
    // Attach hands the reader a stream from the container, together with the file system it came
    // from.
    reader.Attach(stream, fs.get());
    ASSERT_NE(reader.Stream(), nullptr);
    ASSERT_TRUE(reader.ReadIndex());
    ASSERT_STREQ(reader.NextArticulation(), "Hit");
    ASSERT_EQ(reader.NextMic(), 0);
    const BankVelocityEntry* v = reader.NextVelocityLayer();
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(std::fseek(reader.Stream(), reader.IndexEnd(), SEEK_SET), 0);
    ASSERT_GT(reader.FindData(), 0);
    std::unique_ptr<Farray> wave(reader.LoadSample(v->sampleOffset, 0, nullptr, 0));
    ASSERT_NE(wave, nullptr);
    // 8192 / 32768 = 0.25.
    EXPECT_FLOAT_EQ(wave->data[0], 0.25f);
}

TEST_F(BankFileReaderTest, OtherFilesLeaveTheReaderWithoutAStream) {
    // A plain RIFF wave is not a bank, so the reader keeps no stream, and ReadIndex and the walk
    // both fail.
    BankFileReader wave(Write(Wave({1, 2}), "plain.wav").c_str());
    EXPECT_EQ(wave.Stream(), nullptr);
    EXPECT_FALSE(wave.ReadIndex());
    EXPECT_EQ(wave.NextArticulation(), nullptr);
    BankFileReader missing((folder_ / "missing").c_str());
    EXPECT_EQ(missing.Stream(), nullptr);
    // A missing file also leaves no stream, and FindData gives 0.
    EXPECT_EQ(missing.FindData(), 0);
}

}  // namespace
