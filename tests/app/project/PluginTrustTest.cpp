// A project loads plug-ins from outside the plug-in folders only after the
// user said yes, asked once per open; the plug-in folders, the user's own
// picks and bundles found again in the folders load unasked. Whatever a
// project's path spells (a NUL byte, "..", links changed on the way, control
// characters, padding, a '$'), the file judged is the file loaded, and
// nothing outside loads unasked. Plug-ins that another user of the machine
// can change, or whose libraries lead the loader to one another user can
// choose, count as outside, and the question says why (as it does for one
// whose libraries could not be judged in time); the companion is asked
// about with the drummers.
#include "ProjectWindowsFixture.h"

#include "app/GuiTestSupport.h"
#include "app/plugins/DrumWindow.h"
#include "app/plugins/PlkWindow.h"
#include "app/plugins/PluginTrustQuestion.h"
#include "app/project/ProjectTestSupport.h"
#include "app/shell/PluginFolders.h"
#include "common/BlockingFiles.h"
#include "common/CraftedElf.h"
#include "common/LoaderCases.h"
#include "common/OtherUser.h"
#include "engine/Watchdog.h"
#include "platform/Bundle.h"
#include "platform/LibrarySearch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <wx/button.h>
#include <wx/display.h>
#include <wx/sstream.h>
#include <wx/stattext.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>

namespace fs = std::filesystem;
using projecttest::writeBytes;

namespace {

// A drummer record; an unknown file name is of the family with an output
// mixer, whose (empty) block ends the record.
std::string record(const std::string& path) {
    return "volume 1\nsolo 0\nmute 0\nMIDIdevices 0 \nmidiChannel 0\nxpos 10\nypos 20\niconized 0\nshown 1\nsize 3\n" +
           path + "\nabcnrChannels 0\n";
}

std::string project(const std::vector<std::string>& paths) {
    std::string text = "SaveFileVersion 5\nDrummers\n";
    for (const std::string& path : paths)
        text += record(path);
    return text;
}

using testplugins::mapped;

void copyExecutable(const std::string& target) {
    ASSERT_TRUE(testplugins::placeExecutable("KitBox.vst", target)) << target;
}

// The lines the question shows above each list.
const std::string kOutsideHeading = "This project loads plug-ins from outside your plug-in folders:";
const std::string kOthersCanChangeHeading =
    "This project loads plug-ins from your plug-in folders, but other users of this computer could change these "
    "plug-ins or the libraries they load:";
const std::string kNotJudgedHeading =
    "This project loads plug-ins from your plug-in folders, but the libraries they load could not all be checked "
    "in time:";

// The question's line for a bundle the project names by a link in a plug-in
// folder: the link, then where it leads.
std::string linkLine(const std::string& named, const std::string& target) {
    return named + " \xE2\x86\x92 " + target;
}

// Whether the dialog shows `text` (wrapped or not) in a static text.
bool showsText(wxWindow* dialog, const std::string& text) {
    for (wxWindow* child : dialog->GetChildren())
        if (auto* label = dynamic_cast<wxStaticText*>(child)) {
            wxString shown = label->GetLabel();
            shown.Replace("\n", " ");
            if (shown.utf8_string() == text)
                return true;
        }
    return false;
}

// The trust question, checked for its list and for fitting the screen with
// its buttons; answered `answer`. `whileAsked` runs before it is answered.
class ExpectTrustQuestion : public wxExpectModalBase<PluginTrustQuestion, ExpectTrustQuestion> {
public:
    ExpectTrustQuestion(std::vector<std::string> shown, int answer, std::function<void()> whileAsked = {})
        : shown(std::move(shown)), answer(answer), whileAsked(std::move(whileAsked)) {}

protected:
    int OnInvoked(PluginTrustQuestion* dialog) const override {
        std::vector<std::string> lines;
        for (const wxString& line : dialog->shownPaths())
            lines.push_back(line.utf8_string());
        EXPECT_EQ(lines, shown);
        const wxRect area = wxDisplay(0u).GetClientArea();
        const wxRect box = dialog->GetScreenRect();
        EXPECT_TRUE(area.Contains(box)) << box.x << "," << box.y << " " << box.width << "x" << box.height;
        EXPECT_LE(box.width, 1280);
        EXPECT_LE(box.height, 800);
        for (int id : {wxID_YES, wxID_NO}) {
            wxWindow* button = dialog->FindWindow(id);
            EXPECT_TRUE(button && wxRect(dialog->GetClientSize()).Contains(
                                      wxRect(button->GetPosition(), button->GetSize())))
                << id;
        }
        if (whileAsked)
            whileAsked();
        return answer;
    }

private:
    std::vector<std::string> shown;
    int answer;
    std::function<void()> whileAsked;
};

// Answers every dialog: the trust question No, message boxes OK; notes them.
class AnswerEverything : public wxModalDialogHook {
public:
    AnswerEverything() { Register(); }
    ~AnswerEverything() override { Unregister(); }

    std::vector<std::vector<std::string>> questions;  // the lines of each question
    std::vector<std::vector<std::string>> othersCanChange;  // of these, those under that reason
    std::vector<std::vector<std::string>> notJudged;        // and those not checked in time
    std::vector<std::string> captions;                // of the message boxes

protected:
    int Enter(wxDialog* dialog) override {
        if (auto* question = dynamic_cast<PluginTrustQuestion*>(dialog)) {
            const auto linesOf = [](const wxArrayString& shown) {
                std::vector<std::string> lines;
                for (const wxString& line : shown)
                    lines.push_back(line.utf8_string());
                return lines;
            };
            questions.push_back(linesOf(question->shownPaths()));
            othersCanChange.push_back(linesOf(question->shownOthersCanChange()));
            notJudged.push_back(linesOf(question->shownNotJudged()));
            EXPECT_EQ(showsText(question, kOthersCanChangeHeading), !othersCanChange.back().empty());
            EXPECT_EQ(showsText(question, kNotJudgedHeading), !notJudged.back().empty());
            EXPECT_EQ(showsText(question, kOutsideHeading),
                      othersCanChange.back().size() + notJudged.back().size() < questions.back().size());
            return wxID_NO;
        }
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
            captions.push_back(box->GetCaption().utf8_string());
            return wxID_OK;
        }
        ADD_FAILURE() << "unexpected dialog: " << dialog->GetTitle().utf8_string();
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

class PluginTrustTest : public ProjectWindowsTest {
protected:
    void SetUp() override {
        ProjectWindowsTest::SetUp();
        // A plug-in folder of the user's, and a plain shared object of a test
        // drummer elsewhere, reachable through it by ".." and by a link.
        plugins = file("plugins");
        elsewhere = file("elsewhere");
        fs::create_directories(plugins);
        fs::create_directories(elsewhere);
        stranger = elsewhere + "/Stranger.so";
        copyExecutable(stranger);
        ASSERT_EQ(symlink(elsewhere.c_str(), (plugins + "/linked").c_str()), 0);
        vstSearchPaths[1] = wxString::FromUTF8(plugins);
    }
    void TearDown() override {
        SetBundleLoadSeam(nullptr);
        SetLibraryWalkSeam(nullptr);
        ProjectWindowsTest::TearDown();
    }

    bool open(const std::vector<std::string>& paths) {
        const std::string path = file("received.tdp");
        writeBytes(path, project(paths));
        return frame->open(wxString::FromUTF8(path));
    }

    std::string plugins, elsewhere, stranger;
};

}  // namespace

TEST_F(PluginTrustTest, PlugInsFromElsewhereLoadOnlyAfterOneYes) {
    const std::string bySpelling = plugins + "/../elsewhere/Stranger.so";
    const std::string byLink = plugins + "/linked/Stranger.so";
    const std::string path = file("received.tdp");
    writeBytes(path, project({stranger, bundle("KitBox.vst"), bySpelling, byLink}));

    // The link is the user's own, in their own plug-in folder: inside. The
    // ".." spelling is judged where it leads.
    bool opened = false;
    wxTEST_DIALOG(opened = frame->open(wxString::FromUTF8(path)), ExpectTrustQuestion({stranger}, wxID_NO),
                  ExpectMessage("Drummer Error", "Failed to load drummer " + stranger + "."),
                  ExpectMessage("Drummer Error", "Failed to load drummer " + bySpelling + "."));
    EXPECT_TRUE(opened);
    EXPECT_EQ(frame->drummerCount, 2);
    EXPECT_EQ(drummer(1)->getPath().utf8_string(), byLink);

    wxTEST_DIALOG(opened = frame->open(wxString::FromUTF8(path)), ExpectTrustQuestion({stranger}, wxID_YES));
    EXPECT_TRUE(opened);
    EXPECT_EQ(frame->drummerCount, 4);
    EXPECT_EQ(frame->projectPath.utf8_string(), path);
    EXPECT_TRUE(mapped(stranger));
}

TEST_F(PluginTrustTest, FoldersPicksAndBundlesFoundAgainLoadUnasked) {
    // In a plug-in folder, also through a link the user put there.
    const std::string inFolder = plugins + "/Kit.so";
    fs::copy_file(stranger, inFolder);
    const std::string linkedIn = plugins + "/Linked.so";
    ASSERT_EQ(symlink(stranger.c_str(), linkedIn.c_str()), 0);
    // A bundle that moved: found by name in the folders.
    const std::string moved = elsewhere + "/gone/KitBox.vst";
    {
        NoDialogExpectedHere none;
        EXPECT_TRUE(open({inFolder, linkedIn, moved}));
    }
    EXPECT_EQ(frame->drummerCount, 3);

    // A plug-in the user picked in this session.
    frame->rememberUserPickedPlugin(wxString::FromUTF8(stranger));
    {
        NoDialogExpectedHere none;
        EXPECT_TRUE(open({stranger}));
    }
    EXPECT_EQ(frame->drummerCount, 1);
}

// Paths a stranger's project could hold: each is asked about (and answered
// No) or refused as missing, and the file it aims at never loads.
TEST_F(PluginTrustTest, HostilePathsAreAskedAboutOrRefusedNeverLoadedUnasked) {
    // What "<folder>/.." with a NUL byte after it led to: the folder's parent
    // and in it "..so", the executable of a bundle called "..".
    const std::string parentTrap = file("..so");
    copyExecutable(parentTrap);
    // A bundle outside, under a long name and one with control and
    // text-direction characters in it.
    const std::string evil = elsewhere + "/Evil.vst";
    copyExecutable(evil + "/Contents/x86_64-linux/Evil.so");
    const std::string deep = elsewhere + "/" + std::string(200, 'd') + "/" + std::string(200, 'e');
    const std::string longBundle = deep + "/Long.vst";
    copyExecutable(longBundle + "/Contents/x86_64-linux/Long.so");
    const std::string garbled = elsewhere + "/Kit\r\xE2\x80\xAEtsv.reggurD.vst";
    // The issue's own spelling needs a bundle in the folder to walk through.
    copyExecutable(plugins + "/KitBox.vst/Contents/x86_64-linux/KitBox.so");
    // A folder below the plug-in folder that anybody may write to, with a
    // link out of it: not the folder owner's choice any more.
    const std::string shared = plugins + "/shared";
    fs::create_directories(shared);
    ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
    ASSERT_EQ(symlink(evil.c_str(), (shared + "/Evil.vst").c_str()), 0);
    // A second plug-in folder that anybody may write to: a bundle found
    // there by name, for a plug-in missing where the project says, is asked
    // about like any other.
    const std::string openFolder = file("open-plugins");
    const std::string planted = openFolder + "/Moved.vst";
    copyExecutable(planted + "/Contents/x86_64-linux/Moved.so");
    ASSERT_EQ(chmod(openFolder.c_str(), 0777), 0);
    vstSearchPaths[2] = wxString::FromUTF8(openFolder);
    const std::string garbledExecutable = garbled + "/Contents/x86_64-linux/Kit\r\xE2\x80\xAEtsv.reggurD.so";
    copyExecutable(garbledExecutable);
    // Folders whose names begin with a plug-in folder's: beside it, not in it.
    const std::string sibling = plugins + "-other/Evil.vst";
    copyExecutable(sibling + "/Contents/x86_64-linux/Evil.so");
    const std::string vst = file("usr/lib/vst");
    fs::create_directories(vst);
    vstSearchPaths[3] = wxString::FromUTF8(vst);
    const std::string vst3 = file("usr/lib/vst3/Evil.vst");
    copyExecutable(vst3 + "/Contents/x86_64-linux/Evil.so");
    // A '$' in the path: the dynamic loader would replace "$LIB" and load
    // another file than the one named.
    const std::string dollar = elsewhere + "/$LIB/Evil.so";
    copyExecutable(dollar);
    const std::string expanded = elsewhere + "/lib/x86_64-linux-gnu/Evil.so";
    copyExecutable(expanded);
    // The user's own plug-ins in the plug-in folder, whose libraries lead
    // the loader to one another user chose (the loader's cases, each also
    // held against the loader itself by the platform tests).
    ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);  // the band reaches its folders
    const std::string scratch = file("scratch");
    fs::create_directories(scratch);
    std::vector<testplugins::LoaderCase> loaderCases = testplugins::placeLoaderCases(plugins, scratch);
    // A link the user put in the plug-in folder to a bundle another user
    // keeps in a folder the band shares: named as the project names it.
    const std::string band = file("band");
    ASSERT_TRUE(testplugins::makeBandFolder(band));
    {
        testplugins::ActingAs stranger(testplugins::kOtherUser, {testplugins::kBandGroup});
        ASSERT_FALSE(testplugins::copyBundle("KitBox.vst", band, "Theirs.vst").empty());
    }
    const std::string theirs = band + "/Theirs.vst";
    ASSERT_EQ(symlink(theirs.c_str(), (plugins + "/Theirs.vst").c_str()), 0);
    // "$LIB" in the search path: a folder of the loader's choosing, where
    // the library is found.
    const std::string libToken = plugins + "/LibToken.vst/Contents/x86_64-linux/LibToken.so";
    ASSERT_TRUE(testplugins::placeWithSearchPath("TestDrummerRunpath.vst", libToken, "$ORIGIN/$LIB"));
    const fs::path chosenByLoader = fs::path(libToken).parent_path() / "lib/x86_64-linux-gnu";
    fs::create_directories(chosenByLoader);
    fs::copy_file(testplugins::payloadLibrary(), chosenByLoader / "libtdpayload.so");
    loaderCases.push_back({"LibToken", libToken, true, libToken});

    struct Case {
        std::string path;
        std::vector<std::string> asked;  // the question's lines; none: refused
        std::string target;              // must not be loaded
        bool othersCanChange = false;    // listed under that reason
        std::string workingFolder = "";  // the test's, while the project opens
    };
    std::vector<Case> cases = {
        {plugins + std::string("/..\0", 4), {}, parentTrap},
        {std::string("/nonexistent/..\0.so", 19), {}, parentTrap},
        {plugins + "/../..so", {parentTrap}, parentTrap},
        {plugins + "/KitBox.vst/./././../../elsewhere/Evil.vst", {evil}, evil + "/Contents/x86_64-linux/Evil.so"},
        {shared + "/Evil.vst", {linkLine(shared + "/Evil.vst", evil)}, evil + "/Contents/x86_64-linux/Evil.so", true},
        {plugins + "/Theirs.vst", {linkLine(plugins + "/Theirs.vst", theirs)}, theirs + "/Contents/x86_64-linux/Theirs.so",
         true},
        {"/nonexistent/Moved.so", {planted}, planted + "/Contents/x86_64-linux/Moved.so", true},
        {longBundle, {PathForQuestion(longBundle).utf8_string()}, longBundle + "/Contents/x86_64-linux/Long.so"},
        {garbled, {elsewhere + "/Kit\\x0D\\u{202E}tsv.reggurD.vst"}, garbledExecutable},
        {sibling, {sibling}, sibling + "/Contents/x86_64-linux/Evil.so"},
        {vst3, {vst3}, vst3 + "/Contents/x86_64-linux/Evil.so"},
        {dollar, {}, expanded},
    };
    const std::string whyLeftOut = testplugins::whyOtherUsersCasesAreLeftOut();
    std::string leftOut;
    for (const testplugins::LoaderCase& c : loaderCases) {
        if (c.needsOtherUser && !whyLeftOut.empty())
            leftOut += " " + c.name;
        else if (c.othersCanChoose)
            cases.push_back({BundleOfExecutable(c.executable), {BundleOfExecutable(c.executable)}, c.target, true,
                             c.workingFolder});
    }
    // Files of the user's in the plug-in folder whose dynamic section the
    // loader reads otherwise than a first look would: one that names a
    // library in a folder anybody may write to after a decoy, after the
    // size its header gives, or by a name past the string table's size.
    const std::string marker = scratch + "/open/crafted/libtdmarker.so";
    {
        testplugins::ActingAs stranger(testplugins::kOtherUser);
        std::error_code ec;
        fs::create_directories(fs::path(marker).parent_path(), ec);
        ASSERT_TRUE(fs::copy_file(testplugins::testLibrary("chain/libtdend.so"), marker, ec)) << ec.message();
    }
    using Layout = testplugins::CraftedElf::Layout;
    const std::pair<const char*, Layout> layouts[] = {
        {"Decoy", Layout::DecoyFirst}, {"Short", Layout::SizeEndsEarly}, {"PastStrings", Layout::NamesPastStringsSize}};
    for (const auto& [name, layout] : layouts) {
        testplugins::CraftedElf crafted;
        crafted.needed = {marker};
        crafted.layout = layout;
        const std::string bundle = plugins + "/" + name + ".vst";
        ASSERT_TRUE(testplugins::writeCraftedElf(bundle + "/Contents/x86_64-linux/" + name + ".so", crafted));
        cases.push_back({bundle, {bundle}, marker, true});
    }
    // A padded path: "./" over and over before the way out of the folder.
    std::string padded = plugins + "/";
    for (int i = 0; i < 300; ++i)
        padded += "./";
    cases.push_back({padded + "../elsewhere/Evil.vst", {evil}, evil + "/Contents/x86_64-linux/Evil.so"});
    // A NUL byte in each position of a path that leads outside.
    const std::string outside = plugins + "/../..so";
    for (std::size_t at = 0; at <= outside.size(); ++at)
        cases.push_back({std::string(outside).insert(at, 1, '\0'), {}, parentTrap});

    for (const Case& c : cases) {
        SCOPED_TRACE(PathForQuestion(c.path, 400).utf8_string());
        AnswerEverything answers;
        {
            testplugins::InWorkingFolder working(c.workingFolder);
            EXPECT_TRUE(open({c.path}));
        }
        if (c.asked.empty()) {
            EXPECT_TRUE(answers.questions.empty());
        } else {
            EXPECT_EQ(answers.questions, std::vector<std::vector<std::string>>{c.asked});
            EXPECT_EQ(answers.othersCanChange,
                      std::vector<std::vector<std::string>>{c.othersCanChange ? c.asked : std::vector<std::string>()});
        }
        EXPECT_EQ(answers.captions, std::vector<std::string>{"Drummer Error"});
        EXPECT_EQ(frame->drummerCount, 0);
        EXPECT_FALSE(mapped(c.target));
    }
    ASSERT_GT(PathForQuestion(longBundle).length(), 0u);
    EXPECT_LE(PathForQuestion(longBundle).length(), kQuestionPathChars);

    // A '$' path loads nothing even when the user picks it.
    frame->rememberUserPickedPlugin(wxString::FromUTF8(dollar));
    {
        AnswerEverything answers;
        frame->loadChosenDrummer(wxString::FromUTF8(dollar));
        EXPECT_EQ(answers.captions, std::vector<std::string>{"Drummer Error"});
    }
    EXPECT_EQ(frame->drummerCount, 0);
    EXPECT_FALSE(mapped(expanded));
    if (!leftOut.empty())
        GTEST_SKIP() << whyLeftOut << "; left out of the loader's cases:" << leftOut;
}

// The user's own plug-ins whose libraries are all the user's and the
// system's load unasked, with everything they bring in: bundled libraries
// that need each other, a chain through a library of the system's, a
// library by the link to its versioned file, and an auxiliary library that
// is nowhere. One process each: the loader takes a library the process has
// by its name.
class OwnLibrariesTest : public PluginTrustTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(OwnLibrariesTest, LoadUnasked) {
    ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);  // the other user's cases are placed too
    const std::string scratch = file("scratch");
    fs::create_directories(scratch);
    const std::vector<testplugins::LoaderCase> cases = testplugins::placeLoaderCases(plugins, scratch);
    const auto c = std::find_if(cases.begin(), cases.end(),
                                [](const testplugins::LoaderCase& known) { return known.name == GetParam(); });
    ASSERT_NE(c, cases.end());
    ASSERT_FALSE(c->othersCanChoose);
    {
        NoDialogExpectedHere none;
        EXPECT_TRUE(open({BundleOfExecutable(c->executable)}));
    }
    EXPECT_EQ(frame->drummerCount, 1);
    EXPECT_TRUE(mapped(c->executable));
    EXPECT_TRUE(mapped(c->target));
}

INSTANTIATE_TEST_SUITE_P(PluginTrustTest, OwnLibrariesTest,
                         ::testing::Values("Circle", "SystemChainOwn", "OwnLink", "AuxMissing"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// A small file in the user's own plug-in folder whose libraries no walk
// could judge in time (see walkBomb): the open comes back, and the question
// says why it asks.
TEST_F(PluginTrustTest, APlugInWhoseLibrariesCannotBeJudgedInTimeIsAskedAbout) {
    ASSERT_TRUE(testplugins::writeCraftedElf(plugins + "/Bomb.vst/Contents/x86_64-linux/Bomb.so",
                                             testplugins::walkBomb()));
    Watchdog watchdog(60);
    AnswerEverything answers;
    EXPECT_TRUE(open({plugins + "/Bomb.vst"}));
    EXPECT_EQ(answers.questions, std::vector<std::vector<std::string>>{{plugins + "/Bomb.vst"}});
    EXPECT_EQ(answers.notJudged, std::vector<std::vector<std::string>>{{plugins + "/Bomb.vst"}});
    EXPECT_EQ(answers.captions, std::vector<std::string>{"Drummer Error"});
    EXPECT_EQ(frame->drummerCount, 0);
}

// The libraries a plug-in brings in are judged once per open, for the
// question and the loads alike, and only for a plug-in of the folders that
// nobody else can change: one from elsewhere, a stranger's, and one in a
// folder the band shares are never walked.
TEST_F(PluginTrustTest, LibrariesAreJudgedOncePerOpenAndOnlyForTheFoldersOwnPlugIns) {
    const std::string kit = plugins + "/Kit.vst/Contents/x86_64-linux/Kit.so";
    copyExecutable(kit);
    ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);  // the band reaches its folder
    const std::string band = file("band");
    ASSERT_TRUE(testplugins::makeBandFolder(band));
    {
        testplugins::ActingAs stranger(testplugins::kOtherUser, {testplugins::kBandGroup});
        ASSERT_FALSE(testplugins::copyBundle("KitBox.vst", band, "Shared.vst").empty());
    }
    vstSearchPaths[2] = wxString::FromUTF8(band);
    std::map<std::string, int> walks;
    SetLibraryWalkSeam([&](const std::string& executable) { ++walks[executable]; });
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        walks.clear();
        AnswerEverything answers;
        EXPECT_TRUE(open({plugins + "/Kit.vst", stranger, plugins + "/Kit.vst", band + "/Shared.vst"}));
        EXPECT_EQ(answers.questions.size(), 1u);
        EXPECT_EQ(frame->drummerCount, 2);
        EXPECT_EQ(walks, (std::map<std::string, int>{{fs::canonical(kit).string(), 1}}));
    }
}

// A plug-in of the user's folder, asked about only because its search path
// lets another user choose a library, is listed under that reason, apart
// from one that is simply from elsewhere.
TEST_F(PluginTrustTest, TheQuestionSaysWhyAPlugInOfTheFoldersIsAskedAbout) {
    ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);  // the band reaches its folder
    const std::string band = file("band");
    ASSERT_TRUE(testplugins::makeBandFolder(band));
    const std::string own = plugins + "/Own.vst/Contents/x86_64-linux/Own.so";
    ASSERT_TRUE(testplugins::placeWithSearchPath("TestDrummerRunpath.vst", own, band));
    AnswerEverything answers;
    EXPECT_TRUE(open({stranger, plugins + "/Own.vst"}));
    EXPECT_EQ(answers.questions, (std::vector<std::vector<std::string>>{{stranger, plugins + "/Own.vst"}}));
    EXPECT_EQ(answers.othersCanChange, (std::vector<std::vector<std::string>>{{plugins + "/Own.vst"}}));
    EXPECT_EQ(frame->drummerCount, 0);
    EXPECT_FALSE(mapped(own));
}

// A link changed after the check: the file checked is the file loaded, and
// a file approved is the only one that loads.
TEST_F(PluginTrustTest, ALinkChangedAfterTheCheckLoadsNothingElse) {
    const std::string kit = plugins + "/Kit.so";
    copyExecutable(kit);
    const std::string other = elsewhere + "/Other.so";
    copyExecutable(other);
    const auto repoint = [](const std::string& link, const std::string& target) {
        const std::string fresh = link + ".new";
        ASSERT_EQ(symlink(target.c_str(), fresh.c_str()), 0);
        ASSERT_EQ(rename(fresh.c_str(), link.c_str()), 0);
    };

    // In the folder, pointing at the folder's own plug-in: trusted; swapped
    // to a stranger between the check and the load.
    const std::string swapped = plugins + "/swap.so";
    ASSERT_EQ(symlink(kit.c_str(), swapped.c_str()), 0);
    SetBundleLoadSeam([&](const std::string&) { repoint(swapped, stranger); });
    {
        NoDialogExpectedHere none;
        EXPECT_TRUE(open({swapped}));
    }
    SetBundleLoadSeam(nullptr);
    EXPECT_EQ(frame->drummerCount, 1);
    EXPECT_TRUE(mapped(kit));
    EXPECT_FALSE(mapped(stranger));

    // Outside, approved, then swapped while the question is up: the new
    // target was never shown, so it does not load.
    const std::string outsideLink = elsewhere + "/link.so";
    ASSERT_EQ(symlink(other.c_str(), outsideLink.c_str()), 0);
    wxTEST_DIALOG(EXPECT_TRUE(open({outsideLink})),
                  ExpectTrustQuestion({other}, wxID_YES, [&] { repoint(outsideLink, stranger); }),
                  ExpectMessage("Drummer Error", "Failed to load drummer " + outsideLink + "."));
    EXPECT_EQ(frame->drummerCount, 0);
    EXPECT_FALSE(mapped(other));
    EXPECT_FALSE(mapped(stranger));
}

// Debian links a plug-in folder's subfolder to where the plug-ins live; that
// is the folder owner's choice and asks nothing, unless another user could
// change the folder, the link or where it leads.
TEST_F(PluginTrustTest, DebiansLinkedSubfolderIsInsideUnlessOthersCanChangeIt) {
    const std::string lib = file("usr/lib");
    const std::string vst = lib + "/vst";
    const std::string suite = lib + "/x86_64-linux-gnu/iem-plugin-suite/vst";
    fs::create_directories(vst);
    fs::create_directories(suite);
    ASSERT_EQ(symlink("../x86_64-linux-gnu/iem-plugin-suite/vst", (vst + "/iem.at").c_str()), 0);
    vstSearchPaths[1] = wxString::FromUTF8(vst);

    struct Case {
        const char* name;
        std::string writableByOthers;  // a folder made writable by group and others
        bool asked;
    };
    const Case cases[] = {
        {"Room", "", false},
        {"Hall", vst, true},
        {"Cave", suite, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = suite + "/" + c.name + ".so";
        copyExecutable(target);
        if (!c.writableByOthers.empty()) {
            ASSERT_EQ(chmod(c.writableByOthers.c_str(), 0777), 0);
        }
        AnswerEverything answers;
        EXPECT_TRUE(open({vst + "/iem.at/" + c.name + ".so"}));
        if (!c.writableByOthers.empty()) {
            ASSERT_EQ(chmod(c.writableByOthers.c_str(), 0755), 0);
        }
        EXPECT_EQ(answers.questions.size(), c.asked ? 1u : 0u);
        EXPECT_EQ(mapped(target), !c.asked);
    }
}

// A FIFO, a terminal and /dev/tty where a bundle's executable should be (the
// one loaded, or a 32-bit one looked at to tell why nothing loads), in the
// plug-in folder and outside it: the open comes back, each is missing, and
// none of them was opened at all.
TEST_F(PluginTrustTest, FifosAndTerminalsAsExecutablesNeverHoldTheOpen) {
    testplugins::BlockingFiles blocking(folder.path());
    ASSERT_TRUE(blocking.ok());
    std::vector<std::string> paths;
    int n = 0;
    for (const std::string& where : {plugins, elsewhere}) {
        for (const std::string& target : {blocking.fifo(), blocking.terminal(), std::string("/dev/tty")}) {
            const std::string name = "Block" + std::to_string(n++);
            const std::string executable = where + "/" + name + ".vst/Contents/x86_64-linux/" + name + ".so";
            fs::create_directories(fs::path(executable).parent_path());
            ASSERT_EQ(symlink(target.c_str(), executable.c_str()), 0);
            paths.push_back(where + "/" + name + ".vst");
            const std::string old = where + "/" + name + "-32.vst/Contents/i386-linux/" + name + "-32.so";
            fs::create_directories(fs::path(old).parent_path());
            ASSERT_EQ(symlink(target.c_str(), old.c_str()), 0);
            paths.push_back(where + "/" + name + "-32.vst");
            // The plain file form too.
            const std::string plain = where + "/" + name + "-plain.so";
            ASSERT_EQ(symlink(target.c_str(), plain.c_str()), 0);
            paths.push_back(plain);
        }
    }
    AnswerEverything answers;
    bool opened = false;
    EXPECT_TRUE(blocking.finishesWithin(std::chrono::seconds(60), [&] { opened = open(paths); }));
    EXPECT_TRUE(opened);
    EXPECT_TRUE(answers.questions.empty());
    EXPECT_EQ(answers.captions, std::vector<std::string>(paths.size(), "Drummer Error"));
    EXPECT_EQ(frame->drummerCount, 0);
    EXPECT_FALSE(blocking.opened());
}

// The readers that can also be entered alone ask as open does.
TEST_F(PluginTrustTest, EveryReaderAsksBeforeLoadingFromOutside) {
    const std::string version1 = file("old.tdp");
    writeBytes(version1,
               "SaveFileVersion 1\ntempo 120\nMasterVolume 20\nhihat-preset 100\nmixxpos 0\nmixypos 0\n"
               "volume 0\nsolo 0\nmute 0\nmidiChannel 0\nxpos 0\nypos 0\nshown 1\nsize 3\n" +
                   stranger + "\nabc\nnrChannels 0\n");
    const std::string records = record(stranger);
    struct Case {
        const char* reader;
        std::function<bool()> read;
    };
    const Case cases[] = {
        {"openVersion1", [&] { return frame->openVersion1(wxString::FromUTF8(version1)); }},
        {"readVersion2",
         [&] {
             wxStringInputStream in("mixypos 0\n" + wxString::FromUTF8(records));
             return frame->readVersion2(in);
         }},
        {"readProject",
         [&] {
             wxStringInputStream in("Drummers\n" + wxString::FromUTF8(records));
             return frame->readProject(in, 5);
         }},
        {"readDrummers",
         [&] {
             wxStringInputStream in(wxString::FromUTF8(records));
             return frame->readDrummers(in, 5);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reader);
        AnswerEverything answers;
        c.read();
        EXPECT_EQ(answers.questions, std::vector<std::vector<std::string>>{{stranger}});
        EXPECT_FALSE(mapped(stranger));
    }
}

// The companion passes the check its drummers pass. A Plinker another user
// put in a plug-in folder the band shares: asked for from the menu, it is
// not loaded, and the user hears why; from a project it is named in the one
// question with the drummers, No reads its section past with no "Plinker
// Error", and Yes loads it.
TEST_F(PluginTrustTest, ACompanionOthersCanChangeIsAskedAboutWithTheDrummers) {
    ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);  // the band reaches its folder
    const std::string band = file("band");
    ASSERT_TRUE(testplugins::makeBandFolder(band));
    {
        testplugins::ActingAs stranger(testplugins::kOtherUser, {testplugins::kBandGroup});
        ASSERT_FALSE(testplugins::copyBundle("KitBox.vst", band, "Plinker.vst").empty());
    }
    const std::string plinker = band + "/Plinker.vst";
    const std::string plinkerCode = plinker + "/Contents/x86_64-linux/Plinker.so";
    vstSearchPaths[0] = wxString::FromUTF8(band);

    wxTEST_DIALOG(frame->startPLinker(),
                  ExpectMessage("Plinker Error", "Plinker was not loaded from " + plinker +
                                                     ": other users of this computer can change it."));
    EXPECT_EQ(frame->plkWindow, nullptr);
    EXPECT_FALSE(mapped(plinkerCode));

    const std::string path = file("with-companion.tdp");
    writeBytes(path, project({stranger}) + "PLinker\nPosition 10 10\nShown 1\nSize 3\nMidiChannel 2\nData\nabc");
    {
        AnswerEverything answers;
        EXPECT_TRUE(frame->open(wxString::FromUTF8(path)));
        EXPECT_EQ(answers.questions, (std::vector<std::vector<std::string>>{{stranger, plinker}}));
        EXPECT_EQ(answers.othersCanChange, (std::vector<std::vector<std::string>>{{plinker}}));
        EXPECT_EQ(answers.captions, std::vector<std::string>{"Drummer Error"});
    }
    EXPECT_EQ(frame->plkWindow, nullptr);
    EXPECT_EQ(frame->drummerCount, 0);
    EXPECT_FALSE(mapped(plinkerCode));

    wxTEST_DIALOG(EXPECT_TRUE(frame->open(wxString::FromUTF8(path))),
                  ExpectTrustQuestion({stranger, plinker}, wxID_YES));
    EXPECT_EQ(frame->drummerCount, 1);
    ASSERT_NE(frame->plkWindow, nullptr);
    EXPECT_EQ(frame->plkWindow->getMidiChannel(), 2);
    EXPECT_TRUE(mapped(plinkerCode));
}
