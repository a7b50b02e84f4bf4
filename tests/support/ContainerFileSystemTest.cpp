/*
 * Tests cover the GFileSystem implementations: containers read by DLXFileSystem from bytes made by
 * ContainerBuilder, plain folders through OFileSystem, and the OpenFileSystem /
 * OpenFileSystemByType factories that choose between them. Lookups and listings hand out node
 * boxes that the caller must release, and a small guard type does this at the end of each scope.
 * IsFile, IsDirectory and Size take no node; the tests call them right after FindNode or NextEntry
 * and read them as that node's kind and size. Further tests check the user header rewrite, the
 * error log entries for failed opens, and that offsets, sizes and counts pointing outside the
 * container give no data.
 */
#include "support/containers/DLXFileSystem.h"
#include "support/containers/GFileSystem.h"
#include "support/log/Log.h"
#include "support/containers/OFileSystem.h"
#include "ContainerBuilder.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace {

// A held node reference, given up at the end of the scope.
struct Node {
    // Takes over a box from FindNode or NextEntry, which may be null, and releases it in the
    // destructor.
    explicit Node(GFSNodeBox* box_) : box(box_) {}
    ~Node() { ReleaseNode(box); }
    explicit operator bool() const { return box != nullptr; }
    GFSNodeBox* box;
};

// Gives one of three results: "<missing>" when the path is not found, "<unreadable>" when
// ReadWholeFile gives null, or else the bytes. The buffer is released with std::free.
std::string ReadWhole(GFileSystem& fileSystem, const char* path) {
    Node node(fileSystem.FindNode(path));
    if (!node)
        return "<missing>";
    // Starts at -1; it is only used once ReadWholeFile has given a buffer.
    int64_t size = -1;
    char* bytes = fileSystem.ReadWholeFile(node.box, &size);
    if (bytes == nullptr)
        return "<unreadable>";
    std::string text(bytes, static_cast<size_t>(size));
    std::free(bytes);
    return text;
}

// Lists entries matching the pattern into a map from name to kind, so tests compare the set of
// names and not their order. Each entry is released at the end of its iteration, after its name
// and kind are read.
std::map<std::string, std::string> List(GFileSystem& fileSystem, const char* pattern, int wildcard) {
    std::map<std::string, std::string> names;  // name as listed -> kind
    fileSystem.OpenDirectory(pattern, wildcard);
    while (GFSNodeBox* entry = fileSystem.NextEntry()) {
        Node node(entry);
        names[fileSystem.NodeName(node.box)] = fileSystem.IsDirectory() ? "dir" : "file";
    }
    return names;
}

class ContainerFileSystemTest : public ::testing::Test {
protected:
    void SetUp() override { SetLogFolder(logs_.path().c_str()); }
    void TearDown() override { SetLogFolder(nullptr); }

    std::string Write(const std::string& name, const std::string& bytes) {
        WriteTextFile(folder_ / name, bytes);
        return folder_ / name;
    }
    // Writes the bytes as kit.qfs in the test folder and opens it with the "&" prefix used for
    // container specs.
    std::unique_ptr<GFileSystem> OpenContainer(const std::string& bytes, const char* subPath = nullptr) {
        std::string spec = "&" + Write("kit.qfs", bytes);
        return std::unique_ptr<GFileSystem>(OpenFileSystem(spec.c_str(), subPath));
    }
    std::string ErrorLog() { return ReadTextFile(logs_ / "errlog.doc"); }

    TempFolder folder_;
    TempFolder logs_;
};

// The root holds one file, a folder with three files, and an empty folder.
const std::vector<ContainerEntry> kKit = {
    File("readme.txt", "kit notes"),
    Folder("Kicks", {File("Kick1.wav", "KICK-ONE"), File("Kick2.wav", "KICK-TWO"), File("Snare.wav", "SN")}),
    Folder("Empty", {}),
};

TEST_F(ContainerFileSystemTest, FindsFilesByPathWithEitherSeparator) {
    auto fs = OpenContainer(BuildContainer(kKit, "user header"));
    ASSERT_TRUE(fs->IsOpen());
    // Here isContainer reads 1 for a container, while the folder test reads 0.
    EXPECT_EQ(fs->isContainer, 1);
    EXPECT_EQ(ReadWhole(*fs, "Kicks/Kick2.wav"), "KICK-TWO");
    EXPECT_EQ(ReadWhole(*fs, "Kicks\\Kick1.wav"), "KICK-ONE");
    EXPECT_EQ(ReadWhole(*fs, "readme.txt"), "kit notes");
    // Lookups must fail for: a different letter case, a partial name, a path that goes on through
    // a file, a leading or trailing separator, and a name that does not exist.
    for (const char* missing : {"kicks/Kick1.wav", "Kicks/Kick", "Kicks/Kick1.wav/x", "readme.txt/x", "/Kicks",
                                "Kicks/", "nothing"}) {
        Node node(fs->FindNode(missing));
        EXPECT_FALSE(node) << missing;
    }
}

TEST_F(ContainerFileSystemTest, EntriesReportKindSizeAndStream) {
    auto fs = OpenContainer(BuildContainer(kKit));
    Node file(fs->FindNode("Kicks/Kick1.wav"));
    ASSERT_TRUE(file);
    EXPECT_TRUE(fs->IsFile());
    EXPECT_FALSE(fs->IsDirectory());
    // Size reports the node just found; for Kick1.wav that is the 8 bytes of "KICK-ONE".
    EXPECT_EQ(fs->Size(), 8);
    EXPECT_EQ(fs->NodeSize(file.box), 8);
    // The stream reads the file's own bytes from its start and is given back through CloseFile.
    FILE* stream = fs->OpenNode(file.box);
    ASSERT_NE(stream, nullptr);
    char bytes[9] = {};
    EXPECT_EQ(std::fread(bytes, 1, 8, stream), 8u);
    EXPECT_STREQ(bytes, "KICK-ONE");
    fs->CloseFile(stream);

    // An empty path finds the current directory, whose name is empty. Opening it as a stream gives
    // null.
    Node current(fs->FindNode(""));
    ASSERT_TRUE(current);
    EXPECT_STREQ(fs->NodeName(current.box), "");
    EXPECT_TRUE(fs->IsDirectory());
    EXPECT_EQ(fs->OpenNode(current.box), nullptr);
    Node folder(fs->FindNode("Empty"));
    ASSERT_TRUE(folder);
    EXPECT_TRUE(fs->IsDirectory());
    // Reading a directory whole gives null, and a null size pointer is accepted.
    EXPECT_EQ(fs->ReadWholeFile(folder.box, nullptr), nullptr);
}

TEST_F(ContainerFileSystemTest, ListsByPrefixAndWildcard) {
    auto fs = OpenContainer(BuildContainer(kKit));
    fs->ChangeDirectory("Kicks");
    // Without the wildcard flag the pattern is a prefix, and names come back with the prefix
    // removed: "Ki" gives "ck1.wav". With the flag, "K*" matches and gives full names. With the
    // flag off, "*" gives all three entries.
    EXPECT_EQ(List(*fs, "Ki", 0), (std::map<std::string, std::string>{{"ck1.wav", "file"}, {"ck2.wav", "file"}}));
    EXPECT_EQ(List(*fs, "K*", 1), (std::map<std::string, std::string>{{"Kick1.wav", "file"}, {"Kick2.wav", "file"}}));
    EXPECT_EQ(List(*fs, "*", 0).size(), 3u);
    // A null path returns to the root, and a null pattern lists every entry there.
    fs->ChangeDirectory(nullptr);
    EXPECT_EQ(List(*fs, nullptr, 0), (std::map<std::string, std::string>{
                                          {"readme.txt", "file"}, {"Kicks", "dir"}, {"Empty", "dir"}}));
    Node kicks(fs->FindNode("Kicks"));
    // Lists a given node's directory without changing into it; the prefix "S" leaves only
    // "nare.wav".
    fs->OpenNodeDirectory(kicks.box, "S", 0);
    Node snare(fs->NextEntry());
    ASSERT_TRUE(snare);
    EXPECT_STREQ(fs->NodeName(snare.box), "nare.wav");
    EXPECT_EQ(fs->NextEntry(), nullptr);
}

TEST_F(ContainerFileSystemTest, LookupsBetweenEntriesDoNotDisturbTheListing) {
    auto fs = OpenContainer(BuildContainer(kKit));
    fs->ChangeDirectory("Kicks");
    fs->OpenDirectory(nullptr, 0);
    std::vector<std::string> names;
    // FindNode and ReadWholeFile between NextEntry calls must not change the listing, which still
    // gives all three names in order.
    while (GFSNodeBox* entry = fs->NextEntry()) {
        Node node(entry);
        names.push_back(fs->NodeName(node.box));
        Node other(fs->FindNode("Snare.wav"));
        EXPECT_TRUE(other);
        int64_t size = 0;
        char* bytes = fs->ReadWholeFile(other.box, &size);
        EXPECT_NE(bytes, nullptr);
        std::free(bytes);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Kick1.wav", "Kick2.wav", "Snare.wav"}));
}

TEST_F(ContainerFileSystemTest, ChangeDirectoryRefusesFilesAndMissingPaths) {
    auto fs = OpenContainer(BuildContainer(kKit));
    fs->ChangeDirectory("Kicks");
    EXPECT_EQ(ReadWhole(*fs, "Snare.wav"), "SN");
    // readme.txt is a file, so the change is refused. The expectations show later lookups
    // resolving from the root rather than from Kicks, after this refusal and after the one for
    // "missing" as well.
    fs->ChangeDirectory("readme.txt");
    EXPECT_EQ(ReadWhole(*fs, "readme.txt"), "kit notes");
    fs->ChangeDirectory("Kicks");
    fs->ChangeDirectory("missing");
    EXPECT_EQ(ReadWhole(*fs, "readme.txt"), "kit notes");
}

TEST_F(ContainerFileSystemTest, UserHeaderIsReadAndCanBeRewrittenWithinItsLength) {
    auto plain = OpenContainer(BuildContainer(kKit));
    auto* container = dynamic_cast<DLXFileSystem*>(plain.get());
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->UserHeaderLength(), 0);
    EXPECT_EQ(ReadWhole(*plain, "readme.txt"), "kit notes");

    // The header can be rewritten in place with the same length of 4 bytes. A longer header, or a
    // missing file, is refused.
    std::string path = Write("header.qfs", BuildContainer(kKit, "HEAD", 7));
    EXPECT_TRUE(WriteDLXUserHeader(path.c_str(), "head", 4));
    EXPECT_FALSE(WriteDLXUserHeader(path.c_str(), "longer", 6));
    EXPECT_FALSE(WriteDLXUserHeader((folder_ / "missing").c_str(), "x", 1));
    // A container cut short inside its user header is left as it is.
    std::string cut = Write("cut.qfs", BuildContainer(kKit, std::string(40, 'h')).substr(0, 30));
    EXPECT_FALSE(WriteDLXUserHeader(cut.c_str(), std::string(20, 'n').data(), 20));
    EXPECT_EQ(std::filesystem::file_size(cut), 30u);
    EXPECT_EQ(ReadTextFile(cut).substr(16), std::string(14, 'h'));
    // Reopening shows the header value 7, the new header text, and files still reachable, so the
    // rewrite did not move any data.
    DLXFileSystem reread(path.c_str());
    ASSERT_TRUE(reread.IsOpen());
    EXPECT_EQ(reread.HeaderValue(), 7);
    ASSERT_EQ(reread.UserHeaderLength(), 4);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(reread.UserHeader()), 4), "head");
    EXPECT_EQ(ReadWhole(reread, "Kicks/Kick2.wav"), "KICK-TWO");
}

TEST_F(ContainerFileSystemTest, FailedOpensAreLoggedAndLeaveTheFileSystemClosed) {
    std::string missing = folder_ / "missing.qfs";
    std::unique_ptr<GFileSystem> fs(OpenFileSystem(("&" + missing).c_str(), nullptr));
    EXPECT_FALSE(fs->IsOpen());
    EXPECT_NE(ErrorLog().find("Cannot open DLX file " + missing + " for reading\n"), std::string::npos);

    // These bytes lack the "qffs" magic, so they are rejected as not a container.
    std::string other = Write("other.bin", "RIFF----WAVE");
    DLXFileSystem notContainer(other.c_str());
    EXPECT_FALSE(notContainer.IsOpen());
    EXPECT_NE(ErrorLog().find("This is not a DLX file: " + other + "\n"), std::string::npos);

    // The same 16 + 14 split gives the logged "14(40)": 14 header bytes were read of the 40 the
    // header claims.
    std::string shortHeader = BuildContainer({}, std::string(40, 'h')).substr(0, 30);
    std::string cut = Write("cut.qfs", shortHeader);
    DLXFileSystem truncated(cut.c_str());
    EXPECT_FALSE(truncated.IsOpen());
    EXPECT_NE(ErrorLog().find("Could not read 'user header' 14(40) of DLX file: " + cut + "\n"), std::string::npos);
}

TEST_F(ContainerFileSystemTest, LengthsOutsideTheContainerAreRefused) {
    std::string good = BuildContainer({File("a.wav", "AAAA"), Folder("d", {File("b", "B")})});
    auto withEntry = [&](size_t field, uint32_t value) {
        std::string bytes = good;
        PatchU32(bytes, field, value);
        return bytes;
    };
    // Root block at 16: count, then "a.wav" (offset at 20, size at 24), then "d" (offset at 34).
    auto beyond = OpenContainer(withEntry(20, 1000));
    EXPECT_EQ(ReadWhole(*beyond, "a.wav"), "<unreadable>");
    auto tooLong = OpenContainer(withEntry(24, 1u << 20));
    EXPECT_EQ(ReadWhole(*tooLong, "a.wav"), "<unreadable>");
    // A size with the top bit set is refused like a size running past the file's end.
    auto negative = OpenContainer(withEntry(24, 0x80000000u));
    EXPECT_EQ(ReadWhole(*negative, "a.wav"), "<unreadable>");
    // A folder offset far past the end makes every path through that folder missing.
    auto wildFolder = OpenContainer(withEntry(34, 0x7FFFFFF0u));
    EXPECT_EQ(ReadWhole(*wildFolder, "d/b"), "<missing>");
    // An entry count no file could hold finds nothing and lists nothing.
    auto hugeCount = OpenContainer(withEntry(16, 0xFFFFFFFFu));
    EXPECT_EQ(ReadWhole(*hugeCount, "a.wav"), "<missing>");
    EXPECT_TRUE(List(*hugeCount, nullptr, 0).empty());
    // A name without its NUL at the end of the file ends the listing.
    std::string cut = good.substr(0, 30);
    auto truncated = OpenContainer(cut);
    EXPECT_EQ(ReadWhole(*truncated, "a.wav"), "<missing>");
    // The unpatched bytes read normally, so each failure above comes from its one patched field.
    EXPECT_EQ(ReadWhole(*OpenContainer(good), "d/b"), "B");
}

TEST_F(ContainerFileSystemTest, FolderSubPathNamingAContainerSwitchesToIt) {
    std::filesystem::create_directories(folder_ / "banks");
    WriteTextFile(folder_ / "banks/kit.qfs", BuildContainer(kKit));
    // A folder file system whose sub-path names a container file opens that container instead.
    std::unique_ptr<GFileSystem> fs(OpenFileSystem(folder_.path().c_str(), "banks/kit.qfs"));
    ASSERT_TRUE(fs->IsOpen());
    EXPECT_EQ(fs->isContainer, 1);
    EXPECT_EQ(ReadWhole(*fs, "Kicks/Kick1.wav"), "KICK-ONE");

    // A sub-path inside a container starts lookups in that folder. A sub-path naming a file, or a
    // missing one, leaves the file system closed.
    std::unique_ptr<GFileSystem> inside(OpenFileSystem(("&" + (folder_ / "banks/kit.qfs")).c_str(), "Kicks"));
    ASSERT_TRUE(inside->IsOpen());
    EXPECT_EQ(ReadWhole(*inside, "Snare.wav"), "SN");
    std::unique_ptr<GFileSystem> wrong(OpenFileSystem(("&" + (folder_ / "banks/kit.qfs")).c_str(), "readme.txt"));
    EXPECT_FALSE(wrong->IsOpen());
    std::unique_ptr<GFileSystem> byType(OpenFileSystemByType((folder_ / "banks/kit.qfs").c_str(), nullptr));
    EXPECT_EQ(byType->isContainer, 1);
    std::unique_ptr<GFileSystem> missing(OpenFileSystem(folder_.path().c_str(), "nothing"));
    EXPECT_FALSE(missing->IsOpen());
}

TEST_F(ContainerFileSystemTest, FolderFileSystemListsFindsAndReads) {
    std::filesystem::create_directories(folder_ / "Kicks");
    WriteTextFile(folder_ / "Kicks/Kick1.wav", "ONE");
    WriteTextFile(folder_ / "Kicks/Kick22.wav", "TWO!");
    WriteTextFile(folder_ / "notes.txt", "");
    std::unique_ptr<GFileSystem> fs(OpenFileSystemByType(folder_.path().c_str(), nullptr));
    ASSERT_TRUE(fs->IsOpen());
    EXPECT_EQ(fs->isContainer, 0);
    EXPECT_EQ(ReadWhole(*fs, "Kicks/Kick22.wav"), "TWO!");
    // An empty file reads as unreadable, just like a directory does.
    EXPECT_EQ(ReadWhole(*fs, "notes.txt"), "<unreadable>");
    EXPECT_EQ(ReadWhole(*fs, "Kicks"), "<unreadable>");

    Node kicks(fs->FindNode("Kicks"));
    ASSERT_TRUE(kicks);
    EXPECT_TRUE(fs->IsDirectory());
    EXPECT_STREQ(fs->NodeName(kicks.box), "Kicks");
    // In a folder listing the prefix is also removed from names, and Size agrees with NodeSize for
    // each entry.
    fs->OpenNodeDirectory(kicks.box, "Kick", 0);
    std::map<std::string, int64_t> found;
    while (GFSNodeBox* entry = fs->NextEntry()) {
        Node node(entry);
        EXPECT_TRUE(fs->IsFile());
        found[fs->NodeName(node.box)] = fs->Size();
        EXPECT_EQ(fs->NodeSize(node.box), fs->Size());
    }
    EXPECT_EQ(found, (std::map<std::string, int64_t>{{"1.wav", 3}, {"22.wav", 4}}));

    Node nested(fs->FindNode("Kicks/Kick1.wav"));
    ASSERT_TRUE(nested);
    EXPECT_STREQ(fs->NodeName(nested.box), "Kick1.wav");
    GFileSystem* raw = fs.release();
    // After entering the Kicks node, names resolve relative to it.
    EXPECT_TRUE(EnterFileSystemNode(raw, kicks.box));
    fs.reset(raw);
    EXPECT_EQ(ReadWhole(*fs, "Kick1.wav"), "ONE");
    // An empty folder path does not open.
    EXPECT_FALSE(OFileSystem("").IsOpen());
}

}  // namespace
