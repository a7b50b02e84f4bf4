// The debug log's file as its open finds it: the name looked at is the file
// opened. A link put in its place between the look and the open is refused,
// whoever placed it, and nothing is emptied or written where it leads.
#include "app/shell/DebugLogFile.h"
#include "common/TestPlugins.h"
#include "platform/SaveTarget.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

}  // namespace

TEST(DebugLogFile, ALinkPutInTheLogsPlaceBeforeTheOpenIsRefused) {
    testplugins::TemporaryFolder folder;
    const std::string log = folder.path() + "/debug.log";
    const std::string notes = folder.path() + "/notes.txt";
    const std::string kLastRun = "the last run's log\n", kNotes = "the user's own notes\n";
    struct Case {
        const char* what;
        std::string target;  // as the link names it
    };
    // The log moved aside would pass for the file looked at, were the link
    // followed.
    const Case cases[] = {{"to the log, moved aside", "debug.log.moved"}, {"to the user's notes", "notes.txt"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(log);
        std::filesystem::remove(log + ".moved");
        writeFile(log, kLastRun);
        writeFile(notes, kNotes);
        bool swapped = false;
        SetOpenRegularSeam([&](int at, const std::string& name) {
            swapped = true;
            EXPECT_EQ(renameat(at, name.c_str(), at, (name + ".moved").c_str()), 0);
            EXPECT_EQ(symlinkat(c.target.c_str(), at, name.c_str()), 0);
        });
        std::string why;
        FILE* opened = OpenDebugLogFile(log, why);
        SetOpenRegularSeam({});
        EXPECT_TRUE(swapped);
        EXPECT_EQ(opened, nullptr);
        if (opened)
            std::fclose(opened);
        EXPECT_NE(why.find("\"" + log + "\""), std::string::npos) << why;
        EXPECT_TRUE(std::filesystem::is_symlink(log));
        EXPECT_EQ(readFile(log + ".moved"), kLastRun);
        EXPECT_EQ(readFile(notes), kNotes);
    }
}
