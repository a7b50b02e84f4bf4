// A project loads plug-ins from outside the plug-in folders only after the
// user said yes, asked once per open; the plug-in folders, the user's own
// picks and bundles found again in the folders load unasked.
#include "ProjectWindowsFixture.h"

#include "app/GuiTestSupport.h"
#include "app/project/ProjectTestSupport.h"
#include "app/plugins/DrumWindow.h"
#include "app/shell/PluginFolders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using projecttest::writeBytes;

namespace {

// A drummer record; an unknown file name is of the family with an output
// mixer, whose (empty) block ends the record.
std::string record(const std::string& path) {
    return "volume 1\nsolo 0\nmute 0\nMIDIdevices 0 \nmidiChannel 0\nxpos 10\nypos 20\niconized 0\nshown 1\nsize 3\n" +
           path + "\nabcnrChannels 0\n";
}

// Whether this process has mapped the file at `path` (its code was loaded).
bool mapped(const std::string& path) {
    std::ifstream maps("/proc/self/maps");
    const std::string text((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    return text.find(std::filesystem::canonical(path).string()) != std::string::npos;
}

class ExpectQuestion : public wxExpectModalBase<wxMessageDialog, ExpectQuestion> {
public:
    ExpectQuestion(std::string text, int answer) : text(std::move(text)), answer(answer) {}

protected:
    int OnInvoked(wxMessageDialog* dialog) const override {
        EXPECT_EQ(dialog->GetMessage().utf8_string(), text);
        return answer;
    }

private:
    std::string text;
    int answer;
};

class PluginTrustTest : public ProjectWindowsTest {
protected:
    void SetUp() override {
        ProjectWindowsTest::SetUp();
        // A plug-in folder of the user's, and a plain shared object of a test
        // drummer elsewhere, reachable through it by ".." and by a link.
        plugins = file("plugins");
        elsewhere = file("elsewhere");
        std::filesystem::create_directories(plugins);
        std::filesystem::create_directories(elsewhere);
        stranger = elsewhere + "/Stranger.so";
        std::filesystem::copy_file(bundle("KitBox.vst") + "/Contents/x86_64-linux/KitBox.so", stranger);
        ASSERT_EQ(symlink(elsewhere.c_str(), (plugins + "/linked").c_str()), 0);
        vstSearchPaths[1] = wxString::FromUTF8(plugins);
    }

    std::string plugins, elsewhere, stranger;
};

}  // namespace

TEST_F(PluginTrustTest, PlugInsFromElsewhereLoadOnlyAfterOneYes) {
    const std::string bySpelling = plugins + "/../elsewhere/Stranger.so";
    const std::string byLink = plugins + "/linked/Stranger.so";
    const std::string path = file("received.tdp");
    writeBytes(path, "SaveFileVersion 5\nDrummers\n" + record(stranger) + record(bundle("KitBox.vst")) +
                        record(bySpelling) + record(byLink));
    const std::string question =
        "This project loads plug-ins from outside your plug-in folders:\n\n" + stranger + "\n\nLoad them?";

    bool opened = false;
    wxTEST_DIALOG(opened = frame->open(wxString::FromUTF8(path)), ExpectQuestion(question, wxID_NO),
                  ExpectMessage("Drummer Error", "Failed to load drummer " + stranger + "."),
                  ExpectMessage("Drummer Error", "Failed to load drummer " + bySpelling + "."),
                  ExpectMessage("Drummer Error", "Failed to load drummer " + byLink + "."));
    EXPECT_TRUE(opened);
    EXPECT_EQ(frame->drummerCount, 1);
    EXPECT_FALSE(mapped(stranger));

    wxTEST_DIALOG(opened = frame->open(wxString::FromUTF8(path)), ExpectQuestion(question, wxID_YES));
    EXPECT_TRUE(opened);
    EXPECT_EQ(frame->drummerCount, 4);
    EXPECT_EQ(frame->projectPath.utf8_string(), path);
    EXPECT_TRUE(mapped(stranger));
}

TEST_F(PluginTrustTest, FoldersPicksAndBundlesFoundAgainLoadUnasked) {
    // In a plug-in folder, also through a link the user put there.
    const std::string inFolder = plugins + "/Kit.so";
    std::filesystem::copy_file(stranger, inFolder);
    const std::string linkedIn = plugins + "/Linked.so";
    ASSERT_EQ(symlink(stranger.c_str(), linkedIn.c_str()), 0);
    // A bundle that moved: found by name in the folders.
    const std::string moved = elsewhere + "/gone/KitBox.vst";
    const std::string path = file("own.tdp");
    writeBytes(path, "SaveFileVersion 5\nDrummers\n" + record(inFolder) + record(linkedIn) + record(moved));
    {
        NoDialogExpectedHere none;
        EXPECT_TRUE(frame->open(wxString::FromUTF8(path)));
    }
    EXPECT_EQ(frame->drummerCount, 3);

    // A plug-in the user picked in this session.
    frame->rememberUserPickedPlugin(wxString::FromUTF8(stranger));
    writeBytes(path, "SaveFileVersion 5\nDrummers\n" + record(stranger));
    {
        NoDialogExpectedHere none;
        EXPECT_TRUE(frame->open(wxString::FromUTF8(path)));
    }
    EXPECT_EQ(frame->drummerCount, 1);
}
