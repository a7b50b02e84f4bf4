// A project loads plug-ins from outside the plug-in folders only after the
// user said yes, asked once per open; the plug-in folders, the user's own
// picks and bundles found again in the folders load unasked. Whatever a
// project's path spells (a NUL byte, "..", links changed on the way, control
// characters, padding, a '$'), the file judged is the file loaded, and
// nothing outside loads unasked. Plug-ins that another user of the machine
// can change, or whose own search path lets one choose a library they bring
// in, or a library those bring in, count as outside, and the question says
// why; the companion is asked about with the drummers.
#include "ProjectWindowsFixture.h"

#include "app/GuiTestSupport.h"
#include "app/plugins/DrumWindow.h"
#include "app/plugins/PlkWindow.h"
#include "app/plugins/PluginTrustQuestion.h"
#include "app/project/ProjectTestSupport.h"
#include "app/shell/PluginFolders.h"
#include "common/BlockingFiles.h"
#include "common/OtherUser.h"
#include "platform/Bundle.h"
#include "platform/LibrarySearch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <wx/button.h>
#include <wx/display.h>
#include <wx/sstream.h>
#include <wx/stattext.h>

#include <chrono>
#include <filesystem>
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

// The folder of the user's own that a plug-in's "$ORIGIN/lib" names, and
// the library `name` in it.
std::string bundledLibrary(const std::string& executable, const std::string& name) {
    const fs::path lib = fs::path(executable).parent_path() / "lib";
    fs::create_directories(lib);
    fs::permissions(lib, fs::perms(0755));
    return (lib / name).string();
}

// Makes `folder` (and the folders on its way) as another user, who puts the
// test library `library` there as `name`; returns its path.
std::string placeAsOtherUser(const std::string& folder, const std::string& library, const std::string& name) {
    testplugins::ActingAs stranger(testplugins::kOtherUser);
    std::error_code ec;
    fs::create_directories(folder, ec);
    EXPECT_TRUE(fs::copy_file(testplugins::testLibrary(library), folder + "/" + name, ec)) << folder << ec.message();
    return folder + "/" + name;
}

// The user's plug-in `executable` (rewritten to "$ORIGIN/lib") whose two
// bundled libraries need each other, the first with "$ORIGIN" as its own
// search path; returns the second, the end of the chain.
std::string placeCircle(const std::string& executable) {
    EXPECT_TRUE(testplugins::placeWithSearchPath("TestDrummerRunpath.vst", executable, "$ORIGIN/lib"));
    EXPECT_TRUE(testplugins::placeLibraryWithSearchPath(testplugins::testLibrary("chain-runpath/libtdpayload.so"),
                                                        bundledLibrary(executable, "libtdpayload.so"), "$ORIGIN"));
    const std::string leaf = bundledLibrary(executable, "libtdleaf.so");
    EXPECT_TRUE(fs::copy_file(testplugins::testLibrary("leaf-back/libtdleaf.so"), leaf));
    return leaf;
}

// The line the question shows above plug-ins others could change.
const std::string kOutsideHeading = "This project loads plug-ins from outside your plug-in folders:";
const std::string kOthersCanChangeHeading =
    "This project loads plug-ins from your plug-in folders, but other users of this computer could change these "
    "plug-ins or the libraries they load:";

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
    std::vector<std::string> captions;                // of the message boxes

protected:
    int Enter(wxDialog* dialog) override {
        if (auto* question = dynamic_cast<PluginTrustQuestion*>(dialog)) {
            std::vector<std::string> lines;
            for (const wxString& line : question->shownPaths())
                lines.push_back(line.utf8_string());
            questions.push_back(lines);
            lines.clear();
            for (const wxString& line : question->shownOthersCanChange())
                lines.push_back(line.utf8_string());
            othersCanChange.push_back(lines);
            EXPECT_EQ(showsText(question, kOthersCanChangeHeading), !lines.empty());
            EXPECT_EQ(showsText(question, kOutsideHeading), lines.size() < questions.back().size());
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
        SetLibraryWalkBounds();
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
    // The user's own plug-ins in the plug-in folder, whose own search path
    // lets another user choose a library they bring in.
    ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);  // the band reaches its folders
    const auto withSearchPath = [&](const std::string& source, const std::string& name,
                                    const std::string& searchPath) {
        const std::string executable = plugins + "/" + name + ".vst/Contents/x86_64-linux/" + name + ".so";
        EXPECT_TRUE(testplugins::placeWithSearchPath(source, executable, searchPath)) << name;
        return executable;
    };
    // "$ORIGIN/lib", a folder the band shares (as a tarball unpacked by root
    // can leave it), with RUNPATH and with RPATH: another user drops the
    // library there.
    std::vector<std::pair<std::string, std::string>> bandLibs;  // the bundle, the library dropped
    for (const char* source : {"TestDrummerRunpath.vst", "TestDrummerRpath.vst"}) {
        const std::string name = fs::path(source).stem().string();
        const std::string executable = withSearchPath(source, name, "$ORIGIN/lib");
        const std::string lib = fs::path(executable).parent_path().string() + "/lib";
        ASSERT_TRUE(testplugins::makeBandFolder(lib));
        bandLibs.push_back({BundleOfExecutable(executable), lib + "/libtdpayload.so"});
        testplugins::ActingAs stranger(testplugins::kOtherUser, {testplugins::kBandGroup});
        ASSERT_TRUE(fs::copy_file(testplugins::payloadLibrary(), bandLibs.back().second)) << lib;
    }
    // A build folder left in the search path, below a folder everybody may
    // write to (as /tmp): it does not exist yet, and anybody may make it.
    const std::string everybodys = file("tmp");
    fs::create_directories(everybodys);
    ASSERT_EQ(chmod(everybodys.c_str(), 01777), 0);
    const std::string buildPath = withSearchPath("TestDrummerRunpath.vst", "BuildPath", everybodys + "/build/lib");
    // "$LIB" in the search path: a folder of the loader's choosing, where
    // the library is found.
    const std::string libToken = withSearchPath("TestDrummerRunpath.vst", "LibToken", "$ORIGIN/$LIB");
    const fs::path chosenByLoader = fs::path(libToken).parent_path() / "lib/x86_64-linux-gnu";
    fs::create_directories(chosenByLoader);
    fs::copy_file(testplugins::payloadLibrary(), chosenByLoader / "libtdpayload.so");
    // The user's own plug-ins whose own search path passes ("$ORIGIN/lib", a
    // folder of the user's), whose libraries there bring in libraries
    // another user can choose or change. A bundled library whose RUNPATH
    // names a build folder below everybody's folder, which another user
    // makes, with the library it needs in it:
    const std::string chainRunpath = withSearchPath("TestDrummerRunpath.vst", "ChainRunpath", "$ORIGIN/lib");
    ASSERT_TRUE(testplugins::placeLibraryWithSearchPath(testplugins::testLibrary("chain-runpath/libtdpayload.so"),
                                                        bundledLibrary(chainRunpath, "libtdpayload.so"),
                                                        everybodys + "/chain/lib"));
    const std::string chainRunpathTarget = placeAsOtherUser(everybodys + "/chain/lib", "chain/libtdend.so", "libtdleaf.so");
    // A bundled library the band's group may write to:
    const std::string groupWritable = withSearchPath("TestDrummerRunpath.vst", "GroupWritable", "$ORIGIN/lib");
    const std::string writableLibrary = bundledLibrary(groupWritable, "libtdpayload.so");
    ASSERT_TRUE(fs::copy_file(testplugins::payloadLibrary(), writableLibrary));
    ASSERT_EQ(chown(writableLibrary.c_str(), static_cast<uid_t>(-1), testplugins::kBandGroup), 0);
    ASSERT_EQ(chmod(writableLibrary.c_str(), 0775), 0);
    // Found only through the plug-in's RPATH, which the loader passes on to
    // a library without a search path of its own: a second bundled library
    // whose RUNPATH names a build folder another user makes.
    const std::string rpathChain = withSearchPath("TestDrummerRpath.vst", "RpathChain", "$ORIGIN/lib");
    ASSERT_TRUE(fs::copy_file(testplugins::testLibrary("chain-bare/libtdpayload.so"),
                              bundledLibrary(rpathChain, "libtdpayload.so")));
    ASSERT_TRUE(testplugins::placeLibraryWithSearchPath(testplugins::testLibrary("leaf-runpath/libtdleaf.so"),
                                                        bundledLibrary(rpathChain, "libtdleaf.so"),
                                                        everybodys + "/leaf/lib"));
    const std::string rpathChainTarget = placeAsOtherUser(everybodys + "/leaf/lib", "chain/libtdend.so", "libtdend.so");
    // Bundled libraries that pass, in a chain longer or larger than a walk
    // takes (bounds lowered here): nothing is known of what lies past it.
    const std::string circle = plugins + "/Circle.vst/Contents/x86_64-linux/Circle.so";
    const std::string circleEnd = placeCircle(circle);

    struct Case {
        std::string path;
        std::vector<std::string> asked;  // the question's lines; none: refused
        std::string target;              // must not be loaded
        bool othersCanChange = false;    // listed under that reason
        std::optional<LibraryWalkBounds> bounds = std::nullopt;
    };
    std::vector<Case> cases = {
        {plugins + std::string("/..\0", 4), {}, parentTrap},
        {std::string("/nonexistent/..\0.so", 19), {}, parentTrap},
        {plugins + "/../..so", {parentTrap}, parentTrap},
        {plugins + "/KitBox.vst/./././../../elsewhere/Evil.vst", {evil}, evil + "/Contents/x86_64-linux/Evil.so"},
        {shared + "/Evil.vst", {evil}, evil + "/Contents/x86_64-linux/Evil.so", true},
        {"/nonexistent/Moved.so", {planted}, planted + "/Contents/x86_64-linux/Moved.so", true},
        {longBundle, {PathForQuestion(longBundle).utf8_string()}, longBundle + "/Contents/x86_64-linux/Long.so"},
        {garbled, {elsewhere + "/Kit\\x0D\\u{202E}tsv.reggurD.vst"}, garbledExecutable},
        {sibling, {sibling}, sibling + "/Contents/x86_64-linux/Evil.so"},
        {vst3, {vst3}, vst3 + "/Contents/x86_64-linux/Evil.so"},
        {dollar, {}, expanded},
        {bandLibs[0].first, {bandLibs[0].first}, bandLibs[0].second, true},
        {bandLibs[1].first, {bandLibs[1].first}, bandLibs[1].second, true},
        {BundleOfExecutable(buildPath), {BundleOfExecutable(buildPath)}, buildPath, true},
        {BundleOfExecutable(libToken), {BundleOfExecutable(libToken)}, libToken, true},
        {BundleOfExecutable(chainRunpath), {BundleOfExecutable(chainRunpath)}, chainRunpathTarget, true},
        {BundleOfExecutable(groupWritable), {BundleOfExecutable(groupWritable)}, writableLibrary, true},
        {BundleOfExecutable(rpathChain), {BundleOfExecutable(rpathChain)}, rpathChainTarget, true},
        {BundleOfExecutable(circle), {BundleOfExecutable(circle)}, circleEnd, true, LibraryWalkBounds{16, 1}},
        {BundleOfExecutable(circle), {BundleOfExecutable(circle)}, circleEnd, true, LibraryWalkBounds{1, 16}},
    };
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
        SetLibraryWalkBounds(c.bounds.value_or(LibraryWalkBounds()));
        AnswerEverything answers;
        EXPECT_TRUE(open({c.path}));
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
}

// A plug-in's own libraries that pass bring in what they need unasked: one
// whose RUNPATH is "$ORIGIN", in a circle with another that needs it back.
TEST_F(PluginTrustTest, BundledLibrariesThatNeedEachOtherLoadUnasked) {
    const std::string circle = plugins + "/Circle.vst/Contents/x86_64-linux/Circle.so";
    const std::string end = placeCircle(circle);
    {
        NoDialogExpectedHere none;
        EXPECT_TRUE(open({plugins + "/Circle.vst"}));
    }
    EXPECT_EQ(frame->drummerCount, 1);
    EXPECT_TRUE(mapped(circle));
    EXPECT_TRUE(mapped(end));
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
