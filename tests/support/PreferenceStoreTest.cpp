#include "support/prefs/PreferenceStore.h"
#include "support/prefs/PropertyList.h"
#include "TempFolder.h"
#include "common/HeldLock.h"
#include "common/OtherUser.h"
#include "platform/SaveTarget.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

// Points HOME and the XDG folders at a fresh temporary home for one test,
// so the user store and the own file are both temporary.
class PreferenceStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        Save("HOME");
        Save("XDG_CONFIG_HOME");
        Save("XDG_DATA_HOME");
        setenv("HOME", home_.path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
    }
    void TearDown() override {
        for (auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        SetDefaultPreferencesAppId(nullptr);
    }

    // Makes one store unwritable: its folder path runs through a plain file.
    void BreakUserStore() {
        WriteTextFile(home_ / "blocker", "x");
        setenv("XDG_CONFIG_HOME", (home_ / "blocker/config").c_str(), 1);
    }
    void BreakOwnFile() {
        WriteTextFile(home_ / "blocker", "x");
        setenv("XDG_DATA_HOME", (home_ / "blocker/data").c_str(), 1);
    }

    std::string userPath() const { return UserPreferencesFilePath(app_.identifier); }
    std::string ownPath() const { return OwnPreferencesFilePath(app_.identifier); }

    // The string a store's file holds for `key`, read directly from it.
    std::optional<std::string> Stored(const std::string& path, const char* key) {
        PropertyListNode dict;
        if (ReadPropertyListFile(path, dict) != PropertyListFileRead::Ok || !dict.IsDictionary())
            return std::nullopt;
        const PropertyListNode* value = PropertyListFind(dict, key);
        if (value == nullptr)
            return std::nullopt;
        return value->text;
    }
    void Seed(const std::string& path, const char* key, const std::string& value) {
        PropertyListNode dict{"dict", {}, {}, {}};
        ReadPropertyListFile(path, dict);
        PropertyListSetString(dict, key, value);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        ASSERT_TRUE(WritePropertyListFile(path, dict, 0600));
    }
    std::optional<std::string> Get(PreferenceMode mode, const char* key) {
        char* text = GetPreference(mode, key, &app_);
        if (text == nullptr)
            return std::nullopt;
        std::string result = text;
        std::free(text);
        return result;
    }

    TempFolder home_;
    PreferencesAppId app_{"com.quillfen.tandor"};

private:
    void Save(const char* name) {
        const char* value = std::getenv(name);
        saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

using Opt = std::optional<std::string>;

// The lines the store gives for writes it could not make, while it lives.
class ReportedLines {
public:
    ReportedLines() {
        current = this;
        SetPreferenceWriteReport([](const std::string& line) { current->lines.push_back(line); });
    }
    ~ReportedLines() {
        SetPreferenceWriteReport(nullptr);
        current = nullptr;
    }
    ReportedLines(const ReportedLines&) = delete;
    ReportedLines& operator=(const ReportedLines&) = delete;

    std::vector<std::string> lines;

private:
    static inline ReportedLines* current = nullptr;
};

// Lowers the file-size limit for its lifetime, so that writing a file past
// `bytes` fails (EFBIG) for any user, root included.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved_;
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit saved_{};
    void (*oldHandler_)(int) = nullptr;
};

TEST_F(PreferenceStoreTest, FilesLiveInTheUsersOwnFolders) {
    EXPECT_EQ(userPath(), home_ / "config/com.quillfen.tandor.plist");
    EXPECT_EQ(ownPath(), home_ / "data/Quillfen/Preferences/com.quillfen.tandor.plist");
    unsetenv("XDG_CONFIG_HOME");
    setenv("XDG_DATA_HOME", "relative/ignored", 1);
    EXPECT_EQ(userPath(), home_ / ".config/com.quillfen.tandor.plist");
    EXPECT_EQ(ownPath(), home_ / ".local/share/Quillfen/Preferences/com.quillfen.tandor.plist");
    EXPECT_EQ(UserPreferencesFilePath("../escape"), "");
    EXPECT_EQ(OwnPreferencesFilePath("a/b"), "");
}

struct SetCase {
    PreferenceMode mode;
    bool result;
    Opt user;  // what each store holds afterwards; both start with "old"
    Opt own;
};

TEST_F(PreferenceStoreTest, SetWritesTheStoresOfItsMode) {
    const SetCase cases[] = {
        {0, true, "old", "new"}, {1, true, "new", "old"}, {2, true, "old", "new"},
        {3, true, "new", "old"}, {4, true, std::nullopt, "new"}, {5, true, "new", std::nullopt},
        {6, false, "old", "old"}, {-1, false, "old", "old"},
    };
    for (const SetCase& c : cases) {
        SCOPED_TRACE(c.mode);
        Seed(userPath(), "AudioDevice", "old");
        Seed(ownPath(), "AudioDevice", "old");
        EXPECT_EQ(SetPreference(c.mode, "AudioDevice", "new", &app_), c.result);
        EXPECT_EQ(Stored(userPath(), "AudioDevice"), c.user);
        EXPECT_EQ(Stored(ownPath(), "AudioDevice"), c.own);
    }
}

TEST_F(PreferenceStoreTest, SetFallsThroughWhenTheFirstStoreCannotBeWritten) {
    BreakUserStore();
    EXPECT_FALSE(SetPreference(1, "BufferSize", "512", &app_));
    EXPECT_TRUE(SetPreference(3, "BufferSize", "512", &app_));
    EXPECT_EQ(Stored(ownPath(), "BufferSize"), Opt("512"));
    EXPECT_TRUE(SetPreference(5, "LatencyMs", "9", &app_));
    EXPECT_EQ(Stored(ownPath(), "LatencyMs"), Opt("9"));
    EXPECT_EQ(Get(3, "BufferSize"), Opt("512"));
}

TEST_F(PreferenceStoreTest, OwnFirstModesFallBackToTheUserStore) {
    BreakOwnFile();
    EXPECT_FALSE(SetPreference(0, "Click1", "Click3_Hard", &app_));
    EXPECT_TRUE(SetPreference(2, "Click1", "Click3_Hard", &app_));
    EXPECT_EQ(Stored(userPath(), "Click1"), Opt("Click3_Hard"));
    EXPECT_TRUE(SetPreference(4, "Click2", "Click3_Soft", &app_));
    EXPECT_EQ(Stored(userPath(), "Click2"), Opt("Click3_Soft"));
}

struct GetCase {
    PreferenceMode mode;
    Opt user;  // seeded values; nullopt leaves the key out of that store
    Opt own;
    Opt expected;
};

TEST_F(PreferenceStoreTest, GetReadsTheStoresOfItsModeInOrder) {
    const std::string tooLong(1024, 'x');
    const std::string longest(1023, 'y');
    const GetCase cases[] = {
        {0, "U", "O", "O"}, {1, "U", "O", "U"}, {2, "U", "O", "O"}, {3, "U", "O", "U"},
        {4, "U", "O", "O"}, {5, "U", "O", "U"}, {9, "U", "O", std::nullopt},
        // An empty value counts as absent and the next store answers.
        {3, "", "O", "O"}, {1, "", "O", std::nullopt}, {2, "U", "", "U"},
        // The own-file lookup reads the application's user value when the file lacks the key.
        {0, "U", std::nullopt, "U"}, {0, std::nullopt, std::nullopt, std::nullopt},
        // At most 1,023 bytes come back; a longer value is absent.
        {3, tooLong, "O", "O"}, {1, tooLong, std::nullopt, std::nullopt}, {1, longest, std::nullopt, longest},
    };
    int index = 0;
    for (const GetCase& c : cases) {
        SCOPED_TRACE(index);
        std::string key = "Key" + std::to_string(index++);
        if (c.user)
            Seed(userPath(), key.c_str(), *c.user);
        if (c.own)
            Seed(ownPath(), key.c_str(), *c.own);
        EXPECT_EQ(Get(c.mode, key.c_str()), c.expected);
    }
}

TEST_F(PreferenceStoreTest, EmptyValueInModeFiveRemovesTheKeyFromBothStores) {
    Seed(userPath(), "MidiDevice2", "Pads");
    Seed(ownPath(), "MidiDevice2", "Pads");
    Seed(ownPath(), "MidiDevice", "Keys");
    EXPECT_TRUE(SetPreference(5, "MidiDevice2", "", &app_));
    EXPECT_EQ(Stored(userPath(), "MidiDevice2"), std::nullopt);
    EXPECT_EQ(Stored(ownPath(), "MidiDevice2"), std::nullopt);
    EXPECT_EQ(Stored(ownPath(), "MidiDevice"), Opt("Keys"));
    EXPECT_EQ(Get(3, "MidiDevice2"), std::nullopt);
    EXPECT_TRUE(SetPreference(5, "MidiDevice", nullptr, &app_));
    EXPECT_EQ(Get(3, "MidiDevice"), std::nullopt);
    // Removing from a store that has no file yet leaves none behind.
    PreferencesAppId other{"com.quillfen.other"};
    EXPECT_TRUE(SetPreference(5, "Path0", "/opt/vst", &other));
    EXPECT_TRUE(std::filesystem::exists(UserPreferencesFilePath(other.identifier)));
    EXPECT_FALSE(std::filesystem::exists(OwnPreferencesFilePath(other.identifier)));
    EXPECT_TRUE(SetPreference(5, "Path0", "", &other));
    EXPECT_FALSE(std::filesystem::exists(OwnPreferencesFilePath(other.identifier)));
}

TEST(PropertyListTest, RepeatedKeyKeepsItsLastValue) {
    const std::string text = "<plist><dict><key>A</key><string>1</string><key>B</key><string>2</string>"
                             "<key>A</key><string>3</string></dict></plist>";
    PropertyListNode dict;
    ASSERT_TRUE(ParsePropertyList(text.data(), text.size(), dict));
    ASSERT_EQ(dict.children.size(), 2u);
    ASSERT_NE(PropertyListFind(dict, "A"), nullptr);
    EXPECT_EQ(PropertyListFind(dict, "A")->text, "3");
    EXPECT_EQ(PropertyListFind(dict, "B")->text, "2");
}

TEST_F(PreferenceStoreTest, NonDictionaryFileIsReplaced) {
    std::filesystem::create_directories(std::filesystem::path(ownPath()).parent_path());
    WriteTextFile(ownPath(), "<?xml version=\"1.0\"?><plist><array><string>a</string></array></plist>");
    EXPECT_EQ(Get(0, "A"), std::nullopt);
    EXPECT_TRUE(SetOwnPreference(&app_, "Path0", "/opt/vst"));
    PropertyListNode dict;
    ASSERT_EQ(ReadPropertyListFile(ownPath(), dict), PropertyListFileRead::Ok);
    ASSERT_TRUE(dict.IsDictionary());
    ASSERT_EQ(dict.children.size(), 1u);
    EXPECT_EQ(dict.children[0].key, "Path0");
    EXPECT_EQ(dict.children[0].text, "/opt/vst");
}

// A file that is there but cannot be read may hold every other setting: it
// is left exactly as it was, the write to that store fails and the mode's
// next store takes the value.
TEST_F(PreferenceStoreTest, FilesThatCannotBeReadAreNeverReplaced) {
    const std::string plist = "<plist><dict><key>Path0</key><string>/opt/vst</string></dict></plist>";
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"undeclared encoding",
         "<?xml version=\"1.0\" encoding=\"windows-1252\"?>"
         "<plist><dict><key>Path0</key><string>/opt/\x80</string></dict></plist>"},
        {"entity", "<!DOCTYPE plist [<!ENTITY v \"/opt\">]><plist><dict><key>Path0</key><string>&v;</string>"
                   "</dict></plist>"},
        {"stray NUL", std::string("<plist><dict><key>Path0</key><string>/opt/") + '\0' + "vst</string></dict></plist>"},
        {"not XML", "not a property list"},
        {"unclosed element", "<plist><dict><key>A</key><string>x</dict></plist>"},
        {"over 1 MB", "<plist><dict><key>Path0</key><string>/opt</string></dict></plist>" +
                          std::string((1 << 20) + 1, ' ')},
    };
    std::filesystem::create_directories(std::filesystem::path(ownPath()).parent_path());
    std::filesystem::create_directories(std::filesystem::path(userPath()).parent_path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& path : {ownPath(), userPath()}) {
            WriteTextFile(ownPath(), plist);
            WriteTextFile(userPath(), plist);
            WriteTextFile(path, c.text);
            bool own = path == ownPath();
            // The single-store mode fails, the two-store mode falls through.
            EXPECT_FALSE(SetPreference(own ? 0 : 1, "Click1", "Click2_Soft", &app_));
            EXPECT_FALSE(SetPreference(own ? 0 : 1, "Path0", nullptr, &app_));
            EXPECT_TRUE(SetPreference(own ? 2 : 3, "Click1", "Click2_Soft", &app_));
            EXPECT_EQ(ReadTextFile(path), c.text);
            EXPECT_EQ(Stored(own ? userPath() : ownPath(), "Click1"), Opt("Click2_Soft"));
            EXPECT_EQ(Stored(own ? userPath() : ownPath(), "Path0"), Opt("/opt/vst"));
        }
    }
    // A file without read permission, and a folder where the file should be.
    if (geteuid() != 0) {
        WriteTextFile(ownPath(), plist);
        chmod(ownPath().c_str(), 0200);
        EXPECT_FALSE(SetPreference(0, "Click1", "x", &app_));
        chmod(ownPath().c_str(), 0600);
        EXPECT_EQ(ReadTextFile(ownPath()), plist);
    }
    std::filesystem::remove(ownPath());
    std::filesystem::create_directory(ownPath());
    EXPECT_FALSE(SetPreference(0, "Click1", "x", &app_));
    EXPECT_TRUE(std::filesystem::is_directory(ownPath()));
}

// Expat reads the encodings a declaration names; values come back as UTF-8
// and survive the rewrite, which is UTF-8.
TEST_F(PreferenceStoreTest, FilesInAnotherDeclaredEncodingAreRead) {
    std::string utf16 = "\xff\xfe";
    for (char c : std::string("<?xml version=\"1.0\" encoding=\"UTF-16\"?><plist><dict><key>AudioDevice</key>"
                              "<string>Ger\xe4t</string></dict></plist>")) {
        utf16 += c;
        utf16 += '\0';
    }
    const std::string texts[] = {
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><plist><dict><key>AudioDevice</key>"
        "<string>Ger\xe4t</string></dict></plist>",
        utf16,
    };
    std::filesystem::create_directories(std::filesystem::path(ownPath()).parent_path());
    for (const std::string& text : texts) {
        WriteTextFile(ownPath(), text);
        EXPECT_EQ(Get(0, "AudioDevice"), Opt("Ger\xc3\xa4t"));
        EXPECT_TRUE(SetPreference(0, "Click1", "Click2_Soft", &app_));
        EXPECT_EQ(Stored(ownPath(), "AudioDevice"), Opt("Ger\xc3\xa4t"));
        EXPECT_EQ(Stored(ownPath(), "Click1"), Opt("Click2_Soft"));
    }
}

// While the first store of the mode still answers a read with the old value,
// writing the second store changes nothing the program sees.
TEST_F(PreferenceStoreTest, SetAndRemovalFailWhileTheFirstStoreStillAnswers) {
    // The user store is readable but too large to be rewritten under the
    // file-size limit; the own file stays small.
    Seed(userPath(), "AudioDevice", "old");
    Seed(userPath(), "Padding", std::string(64 * 1024, 'p'));
    Seed(ownPath(), "LatencyMs", "9");
    const std::string userBefore = ReadTextFile(userPath());
    {
        FileSizeLimit limit(16 * 1024);
        for (PreferenceMode mode : {3, 5}) {
            SCOPED_TRACE(mode);
            EXPECT_FALSE(SetPreference(mode, "AudioDevice", "new", &app_));
            EXPECT_EQ(Get(mode, "AudioDevice"), Opt("old"));
            EXPECT_FALSE(SetPreference(mode, "AudioDevice", nullptr, &app_));
            EXPECT_EQ(Get(mode, "AudioDevice"), Opt("old"));
        }
        // Keys the user store does not answer still fall through.
        EXPECT_TRUE(SetPreference(3, "BufferSize", "512", &app_));
        EXPECT_EQ(Get(3, "BufferSize"), Opt("512"));
        EXPECT_TRUE(SetPreference(5, "LatencyMs", nullptr, &app_));
        EXPECT_EQ(Get(5, "LatencyMs"), std::nullopt);
    }
    EXPECT_EQ(ReadTextFile(userPath()), userBefore);
    // A removal in mode 3 that leaves the own file's value readable is not done.
    Seed(ownPath(), "Click1", "own");
    Seed(userPath(), "Click1", "user");
    EXPECT_FALSE(SetPreference(3, "Click1", nullptr, &app_));
    EXPECT_EQ(Get(3, "Click1"), Opt("own"));
    EXPECT_TRUE(SetPreference(5, "Click1", nullptr, &app_));
    EXPECT_EQ(Get(3, "Click1"), std::nullopt);
}

// Two programs setting keys at the same time: every key of both survives.
TEST_F(PreferenceStoreTest, ConcurrentWritersFromTwoProcessesLoseNothing) {
    constexpr int kSets = 300;
    ASSERT_TRUE(SetPreference(0, "Start", "1", &app_));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    const char* prefix = child == 0 ? "Child" : "Parent";
    int failed = 0;
    for (int i = 0; i < kSets; ++i) {
        std::string key = prefix + std::to_string(i);
        failed += SetPreference(0, key.c_str(), "v", &app_) ? 0 : 1;
    }
    if (child == 0)
        _exit(failed == 0 ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(failed, 0);
    PropertyListNode dict;
    ASSERT_EQ(ReadPropertyListFile(ownPath(), dict), PropertyListFileRead::Ok);
    EXPECT_EQ(dict.children.size(), size_t(2 * kSets + 1));
}

// Dotfile managers keep settings files as links into a repository of their
// own: the write goes to the file the link leads to, and the link stays.
TEST_F(PreferenceStoreTest, StoreThatIsASymbolicLinkIsWrittenAtItsTarget) {
    std::filesystem::create_directories(home_ / "dotfiles/prefs");
    std::filesystem::create_directories(std::filesystem::path(userPath()).parent_path());
    Seed(home_ / "dotfiles/prefs/tandor.plist", "AudioDevice", "Scarlett");
    std::filesystem::create_symlink("../dotfiles/prefs/tandor.plist", userPath());
    // A link to a link, resolved against the folder of each.
    std::filesystem::create_directories(std::filesystem::path(ownPath()).parent_path());
    std::filesystem::create_symlink(home_ / "dotfiles/own-link.plist", ownPath());
    std::filesystem::create_symlink("prefs/own.plist", home_ / "dotfiles/own-link.plist");
    Seed(home_ / "dotfiles/prefs/own.plist", "Click1", "Click3_Hard");

    EXPECT_TRUE(SetPreference(1, "BufferSize", "256", &app_));
    EXPECT_TRUE(SetPreference(0, "Click2", "Click3_Soft", &app_));
    EXPECT_TRUE(std::filesystem::is_symlink(userPath()));
    EXPECT_TRUE(std::filesystem::is_symlink(ownPath()));
    EXPECT_TRUE(std::filesystem::is_symlink(home_ / "dotfiles/own-link.plist"));
    EXPECT_EQ(Stored(home_ / "dotfiles/prefs/tandor.plist", "AudioDevice"), Opt("Scarlett"));
    EXPECT_EQ(Stored(home_ / "dotfiles/prefs/tandor.plist", "BufferSize"), Opt("256"));
    EXPECT_EQ(Stored(home_ / "dotfiles/prefs/own.plist", "Click1"), Opt("Click3_Hard"));
    EXPECT_EQ(Stored(home_ / "dotfiles/prefs/own.plist", "Click2"), Opt("Click3_Soft"));
}

// A configuration folder the band may write: a link another member put
// there, in the store's or its lock's place, is not followed, so nothing is
// created where it leads and nothing is read from there.
TEST_F(PreferenceStoreTest, AStoreOrLockThatIsAnotherUsersLinkIsNotFollowed) {
    if (geteuid() != 0)
        GTEST_SKIP() << "another user's link can only be made as root";
    std::filesystem::create_directories(home_ / "elsewhere");
    struct Case {
        const char* what;
        std::string link;
        std::string target;
    };
    const Case cases[] = {
        {"the store", userPath(), home_ / "elsewhere/planted.plist"},
        {"its lock", userPath() + ".lock", home_ / "elsewhere/planted.lock"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(home_ / "config");
        ASSERT_TRUE(testplugins::makeBandFolder(home_ / "config"));
        ASSERT_EQ(symlink(c.target.c_str(), c.link.c_str()), 0);
        ASSERT_EQ(lchown(c.link.c_str(), testplugins::kThirdUser, testplugins::kThirdUser), 0);
        EXPECT_FALSE(SetPreference(1, "BufferSize", "256", &app_));
        EXPECT_FALSE(std::filesystem::exists(c.target));
        EXPECT_TRUE(std::filesystem::is_symlink(c.link));
    }
    // One that leads to a file of settings is not read either.
    std::filesystem::remove_all(home_ / "config");
    ASSERT_TRUE(testplugins::makeBandFolder(home_ / "config"));
    Seed(home_ / "elsewhere/planted.plist", "Path1", "/home/stranger/plugins");
    const std::string planted = ReadTextFile(home_ / "elsewhere/planted.plist");
    ASSERT_EQ(symlink((home_ / "elsewhere/planted.plist").c_str(), userPath().c_str()), 0);
    ASSERT_EQ(lchown(userPath().c_str(), testplugins::kThirdUser, testplugins::kThirdUser), 0);
    EXPECT_EQ(Get(1, "Path1"), std::nullopt);
    EXPECT_FALSE(SetPreference(1, "Path1", "/mine", &app_));
    EXPECT_EQ(ReadTextFile(home_ / "elsewhere/planted.plist"), planted);
}

// Another user's store file or lock, even one the user may write (a
// configuration folder the band may write, a file of theirs everyone may
// write): their settings are not read as the user's, the user's are not
// written into their file, and a lock of theirs, held for as long as they
// like, is not waited for.
TEST_F(PreferenceStoreTest, AnotherUsersStoreOrLockIsNeitherReadNorWritten) {
    if (geteuid() != 0)
        GTEST_SKIP() << "another user's file can only be made as root";
    ReportedLines reported;
    const std::string lock = userPath() + ".lock";
    struct Case {
        const char* what;
        std::string theirs;
        std::optional<std::string> read;  // what a get gives meanwhile
    };
    const Case cases[] = {
        {"the store", userPath(), std::nullopt},
        {"its lock, which they hold", lock, "/opt/vst"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(home_ / "config");
        ASSERT_TRUE(testplugins::makeBandFolder(home_ / "config"));
        Seed(userPath(), "Path1", "/opt/vst");
        WriteTextFile(lock, "");
        ASSERT_EQ(chown(c.theirs.c_str(), testplugins::kThirdUser, testplugins::kThirdUser), 0);
        ASSERT_EQ(chmod(c.theirs.c_str(), 0666), 0);
        const std::string before = ReadTextFile(userPath());
        std::optional<testplugins::HeldLock> held;
        if (c.theirs == lock)
            held.emplace(lock);
        reported.lines.clear();
        EXPECT_EQ(Get(1, "Path1"), c.read);
        EXPECT_FALSE(SetPreference(1, "Path1", "/mine", &app_));
        EXPECT_EQ(ReadTextFile(userPath()), before);
        EXPECT_EQ(reported.lines, (std::vector<std::string>{"Preferences not written to \"" + userPath() +
                                                             "\": Another user's file \"" + c.theirs + "\""}));
    }
}

// A program of the user's own that holds a store's lock and does not let go
// (stopped, or hung) holds a write for a short while only, and a later write
// only tries the lock once; once the lock is free, writes go on as before,
// and a lock held again after that is waited for again. Each write says
// whether it waited.
TEST_F(PreferenceStoreTest, ALockHeldElsewhereHoldsAWriteOnlyAWhile) {
    ReportedLines reported;
    ASSERT_TRUE(SetPreference(1, "AudioDevice", "kept", &app_));
    const std::string lock = userPath() + ".lock";
    const std::string start = "Preferences not written to \"" + userPath() + "\": Another program ";
    const std::string waited = start + "held the lock \"" + lock + "\" past the wait";
    const std::string triedOnce = start + "holds the lock \"" + lock + "\" (not waited for again)";
    struct Step {
        const char* what;
        bool held;
        const char* value;   // written in mode 1
        std::string said;    // the report; empty: none
        const char* stored;  // what the store's file then holds
    };
    const Step steps[] = {
        {"held", true, "first", waited, "kept"},
        {"still held", true, "second", triedOnce, "kept"},
        {"let go", false, "third", "", "third"},
        {"held again", true, "fourth", waited, "third"},
        {"still held again", true, "fifth", triedOnce, "third"},
    };
    std::optional<testplugins::HeldLock> held;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (!step.held)
            held.reset();
        else if (!held)
            held.emplace(lock);
        reported.lines.clear();
        EXPECT_EQ(SetPreference(1, "AudioDevice", step.value, &app_), !step.held);
        EXPECT_EQ(reported.lines, step.said.empty() ? std::vector<std::string>{} : std::vector<std::string>{step.said});
        EXPECT_EQ(Stored(userPath(), "AudioDevice"), Opt(step.stored));
    }
    // As for any user store that cannot be written, mode 3 falls through to
    // the own file.
    EXPECT_TRUE(SetPreference(3, "BufferSize", "512", &app_));
    EXPECT_EQ(Stored(ownPath(), "BufferSize"), Opt("512"));
    EXPECT_EQ(Stored(userPath(), "BufferSize"), std::nullopt);
}

// The store and its lock are opened only as they were looked at: a link put
// in their place between the look and the open (here to the file itself,
// moved aside, which would pass for the file looked at) is not followed,
// whoever placed it.
TEST_F(PreferenceStoreTest, ALinkPutInPlaceOfTheStoreOrLockBeforeTheOpenIsNotFollowed) {
    ASSERT_TRUE(SetPreference(1, "Path1", "/opt/vst", &app_));
    const std::string store = userPath(), lock = userPath() + ".lock";
    struct Case {
        const char* what;
        std::string swapped;
        std::function<void()> use;  // checks what the store does meanwhile
    };
    const Case cases[] = {
        {"the store, read", store, [&] { EXPECT_EQ(Get(1, "Path1"), std::nullopt); }},
        {"its lock, taken for a write", lock, [&] { EXPECT_FALSE(SetPreference(1, "Path2", "/mine", &app_)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = std::filesystem::path(c.swapped).filename();
        const std::string before = ReadTextFile(store);
        bool swapped = false;
        SetOpenRegularSeam([&](int folder, const std::string& seen) {
            if (seen != name || swapped)
                return;
            swapped = true;
            EXPECT_EQ(renameat(folder, name.c_str(), folder, (name + ".moved").c_str()), 0);
            EXPECT_EQ(symlinkat((name + ".moved").c_str(), folder, name.c_str()), 0);
        });
        c.use();
        SetOpenRegularSeam({});
        EXPECT_TRUE(swapped);
        EXPECT_TRUE(std::filesystem::is_symlink(c.swapped));
        std::filesystem::remove(c.swapped);
        std::filesystem::rename(c.swapped + ".moved", c.swapped);
        EXPECT_EQ(ReadTextFile(store), before);
    }
}

TEST_F(PreferenceStoreTest, NonStringValuesReadAsAbsentAndSurviveRewrites) {
    std::filesystem::create_directories(std::filesystem::path(ownPath()).parent_path());
    WriteTextFile(ownPath(), "<plist><dict><key>Count</key><integer>4</integer><key>On</key><true/></dict></plist>");
    Seed(userPath(), "Count", "7");
    EXPECT_EQ(Get(0, "Count"), std::nullopt);
    EXPECT_EQ(Get(2, "Count"), Opt("7"));
    EXPECT_TRUE(SetOwnPreference(&app_, "Other", "x"));
    PropertyListNode dict;
    ASSERT_EQ(ReadPropertyListFile(ownPath(), dict), PropertyListFileRead::Ok);
    ASSERT_NE(PropertyListFind(dict, "Count"), nullptr);
    EXPECT_EQ(PropertyListFind(dict, "Count")->type, "integer");
    EXPECT_EQ(PropertyListFind(dict, "Count")->text, "4");
    ASSERT_NE(PropertyListFind(dict, "On"), nullptr);
    EXPECT_EQ(PropertyListFind(dict, "On")->type, "true");
}

TEST_F(PreferenceStoreTest, ListsKeysByPrefixFromEveryStoreOfTheMode) {
    Seed(userPath(), "AudioDevice", "a");
    Seed(userPath(), "AudioAPI", "b");
    Seed(userPath(), "Path0", "c");
    Seed(ownPath(), "AudioDevice", "d");
    Seed(ownPath(), "Click1", "e");
    auto keys = [&](PreferenceMode mode, const char* prefix) {
        std::multiset<std::string> found;
        auto list = ListPreferenceKeys(mode, prefix, &app_);
        if (list)
            for (auto* node = list->First(); node != nullptr; node = node->next)
                found.insert(node->key);
        return found;
    };
    EXPECT_EQ(keys(2, "audio"), (std::multiset<std::string>{"AudioDevice", "AudioDevice", "AudioAPI"}));
    EXPECT_EQ(keys(0, nullptr), (std::multiset<std::string>{"AudioDevice", "Click1"}));
    EXPECT_EQ(keys(1, "PATH"), (std::multiset<std::string>{"Path0"}));
    EXPECT_TRUE(keys(4, nullptr).empty());
    EXPECT_EQ(ListPreferenceKeys(3, "Metro", &app_), nullptr);
}

TEST_F(PreferenceStoreTest, Utf8ValuesRoundTripUnchanged) {
    const std::string values[] = {
        "Scarlett 2i2 – Gerät", "/home/zoë/VST Plug-Ins/ドラム", "🥁 kit & <snare> \"one\"",
        "tab\there\r\nand CR\r", "ÿ",
    };
    for (PreferenceMode mode : {0, 1, 3}) {
        for (const std::string& value : values) {
            SCOPED_TRACE(value);
            ASSERT_TRUE(SetPreference(mode, "AudioDevice", value.c_str(), &app_));
            EXPECT_EQ(Get(mode, "AudioDevice"), Opt(value));
        }
    }
}

TEST_F(PreferenceStoreTest, ValuesAndKeysTheFileCannotCarryFailWithoutRemoving) {
    ASSERT_TRUE(SetPreference(3, "AudioDevice", "kept", &app_));
    EXPECT_FALSE(SetPreference(3, "AudioDevice", "bad \xff\xfe bytes", &app_));
    EXPECT_FALSE(SetPreference(3, "AudioDevice", "control \x01", &app_));
    EXPECT_FALSE(SetPreference(3, "Gerät", "x", &app_));
    EXPECT_FALSE(SetPreference(3, nullptr, "x", &app_));
    EXPECT_EQ(Get(3, "AudioDevice"), Opt("kept"));
    EXPECT_EQ(Get(3, nullptr), std::nullopt);
}

TEST_F(PreferenceStoreTest, FilesAndFoldersAreTheUsersAlone) {
    mode_t old = umask(0);
    EXPECT_TRUE(SetPreference(0, "Path0", "/a", &app_));
    EXPECT_TRUE(SetPreference(1, "Path0", "/b", &app_));
    umask(old);
    auto modeOf = [](const std::string& path) {
        struct stat status {};
        EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
        return status.st_mode & 07777;
    };
    EXPECT_EQ(modeOf(ownPath()), 0600u);
    EXPECT_EQ(modeOf(home_ / "data/Quillfen/Preferences"), 0700u);
    EXPECT_EQ(modeOf(home_ / "data/Quillfen"), 0700u);
    EXPECT_EQ(modeOf(home_ / "data"), 0700u);
    EXPECT_EQ(modeOf(userPath()), 0600u);
    EXPECT_EQ(modeOf(home_ / "config"), 0700u);
    // No temporary file is left beside the store and its lock.
    std::set<std::string> names;
    for (auto& entry : std::filesystem::directory_iterator(home_ / "data/Quillfen/Preferences"))
        names.insert(entry.path().filename());
    EXPECT_EQ(names, (std::set<std::string>{"com.quillfen.tandor.plist", "com.quillfen.tandor.plist.lock"}));
}

TEST_F(PreferenceStoreTest, NullHolderUsesTheDefaultIdentifierOnceSet) {
    EXPECT_FALSE(SetDefaultOwnPreference("Click1", "x"));
    EXPECT_EQ(GetDefaultPreference("Click1"), nullptr);
    EXPECT_EQ(GetDefaultPreferencesAppId(), nullptr);
    SetDefaultPreferencesAppId("com.quillfen.tandor");
    char* id = GetDefaultPreferencesAppId();
    ASSERT_NE(id, nullptr);
    EXPECT_STREQ(id, "com.quillfen.tandor");
    std::free(id);
    EXPECT_TRUE(SetDefaultOwnPreference("Click1", "x"));
    EXPECT_EQ(Get(0, "Click1"), Opt("x"));
    char* value = GetDefaultPreference("Click1");
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value, "x");
    std::free(value);
    char* any = GetPreferenceAnyStore(&app_, "Click1");
    ASSERT_NE(any, nullptr);
    std::free(any);
}

}  // namespace
