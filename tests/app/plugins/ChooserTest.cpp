// The start-up chooser: what it finds in which order, what it says about
// 32-bit-only drummers, that it closes every instance it made, and how it
// ends.
#include "PluginTestFixture.h"

#include "app/GuiTestSupport.h"
#include "app/dialogs/PathDialog.h"
#include "app/plugins/DrummerChoiceDialog.h"
#include "app/plugins/PluginBundle.h"
#include "app/shell/PluginFolders.h"
#include "common/BlockingFiles.h"
#include "common/CraftedElf.h"
#include "common/OtherUser.h"
#include "common/TestPlugins.h"
#include "engine/Watchdog.h"
#include "platform/LibrarySearch.h"

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/listbox.h>
#include <wx/stattext.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

using namespace std::chrono_literals;

namespace {

void pressKey(DrummerChoiceDialog& dialog, int key) {
    wxKeyEvent event(wxEVT_KEY_DOWN);
    event.m_keyCode = key;
    dialog.OnKeyDown(event);
}

void placeExecutable(const std::string& source, const std::filesystem::path& target) {
    ASSERT_TRUE(testplugins::placeExecutable(source, target.string())) << target;
}

// Ends every chooser that comes up with its first drummer chosen; any other
// dialog fails the test.
class ChooseFirstDrummer : public wxModalDialogHook {
public:
    ChooseFirstDrummer() { Register(); }
    ~ChooseFirstDrummer() override { Unregister(); }
    int choosersShown = 0;

protected:
    int Enter(wxDialog* dialog) override {
        if (dynamic_cast<DrummerChoiceDialog*>(dialog)) {
            ++choosersShown;
            return wxID_OK;
        }
        ADD_FAILURE() << "unexpected dialog: " << dialog->GetTitle().utf8_string();
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

}  // namespace

class ChooserTest : public PluginWindowTest {
protected:
    testplugins::TemporaryFolder a, b, c, d;
};

TEST_F(ChooserTest, ListsEachKnownDrummerOnceFolderByFolder) {
    copyInto("KitBox.vst", a, "Groovecell.vst");
    copyInto("KitBox.vst", a, "KitBox.vst");
    copyInto("KitBox.vst", b, "KitBox.vst");
    copyInto("KitBox.vst", b, "Kitcraft.vst");
    copyInto("TestDrummer32.vst", c, "Brushset.vst");
    copyInto("KitBox.vst", d, "Brushset.vst");
    copyInto("KitBox.vst", d, "Plinker.vst");
    vstSearchPaths[0] = wxString::FromUTF8(a.path());
    vstSearchPaths[2] = wxString::FromUTF8(b.path()) + "/";
    vstSearchPaths[5] = wxString::FromUTF8(c.path());
    vstSearchPaths[7] = wxString::FromUTF8(d.path());

    DrummerChoiceDialog dialog(frame, true);
    wxListBox* list = dialog.getDrummerList();
    ASSERT_EQ(list->GetCount(), 3u);
    // The plug-ins' own product names (each copy names itself after its file).
    EXPECT_EQ(list->GetString(0), "KitBox");
    EXPECT_EQ(list->GetString(1), "Groovecell");
    EXPECT_EQ(list->GetString(2), "Kitcraft");
    const wxArrayString& paths = dialog.getDrummerPaths();
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(paths[0], vstSearchPaths[0] + "/KitBox.vst");
    EXPECT_EQ(paths[1], vstSearchPaths[0] + "/Groovecell.vst");
    EXPECT_EQ(paths[2], vstSearchPaths[2] + "Kitcraft.vst");
    // A 32-bit-only copy hides the loadable one in a later folder.
    EXPECT_EQ(dialog.get32BitOnlyText(), "Vellmark Brushset");
    EXPECT_EQ(list->GetSelection(), 0);
    EXPECT_EQ(dialog.getSelectedPath(), paths[0]);
    list->SetSelection(wxNOT_FOUND);
    EXPECT_EQ(dialog.getSelectedPath(), "");

    // Every instance it made, it closed once; nothing else was probed.
    for (const std::string& bundle : {a.path() + "/KitBox.vst", a.path() + "/Groovecell.vst",
                                      b.path() + "/Kitcraft.vst"}) {
        SCOPED_TRACE(bundle);
        EXPECT_EQ(testplugins::instancesOf(bundle).counts(), std::make_pair(1, 1));
    }
    EXPECT_EQ(testplugins::instancesOf(b.path() + "/KitBox.vst").counts(), std::make_pair(0, 0));
    EXPECT_EQ(testplugins::instancesOf(d.path() + "/Brushset.vst").counts(), std::make_pair(0, 0));
}

TEST_F(ChooserTest, OnlyThirtyTwoBitDrummersAskNothing) {
    copyInto("TestDrummer32.vst", a, "KitBox.vst");
    copyInto("TestDrummer32.vst", a, "Groovecell.vst");
    vstSearchPaths[1] = wxString::FromUTF8(a.path());
    NoDialogExpected noBox;
    DrummerChoiceDialog dialog(frame, false);
    EXPECT_TRUE(dialog.getDrummerList()->IsEmpty());
    EXPECT_EQ(dialog.get32BitOnlyText(), "Kitbox\nGroovecell");
    EXPECT_EQ(dialog.getSelectedPath(), "");
}

TEST_F(ChooserTest, NoVstPluginInTheFoldersAsksForFolders) {
    // Known names without a VST entry, and files that are no plug-in.
    vstSearchPaths[0] = wxString::FromUTF8(a.path());
    copyInto("TestDrummerNoEntry.vst", a, "KitBox.vst");
    std::ofstream(std::filesystem::path(a.path()) / "notes.so") << "no ELF file\n";
    wxTEST_DIALOG(
        {
            DrummerChoiceDialog dialog(frame, true);
            EXPECT_TRUE(dialog.getDrummerList()->IsEmpty());
            EXPECT_EQ(dialog.get32BitOnlyText(), "");
            EXPECT_TRUE(dialog.getEmptyHint()->IsShown());
        },
        ExpectBox("Drummer Error", "Couldn't find any drummers. Please select a path."),
        wxExpectDismissableModal<PathDialog>(wxID_CANCEL));
}

// The musician's own plug-ins (found from their files, none loaded): the
// chooser opens at once with an empty list that points to "Other Drummer...".
TEST_F(ChooserTest, OnlyPluginsItDoesNotKnowByNameAskNothing) {
    struct Case {
        const char* what;
        std::function<void()> place;
    };
    const Case cases[] = {
        {"a plain shared object", [&] { placeExecutable("TestDrummer0.vst", std::filesystem::path(a.path()) / "MyKit.so"); }},
        {"a bundle", [&] { copyInto("TestDrummer1.vst", a, "Mine.vst"); }},
        {"a known name whose entry gives no instance", [&] { copyInto("TestDrummerNullEntry.vst", a, "Groovecell.vst"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(a.path());
        std::filesystem::create_directories(a.path());
        c.place();
        vstSearchPaths[3] = wxString::FromUTF8(a.path());
        NoDialogExpected noBox;
        DrummerChoiceDialog dialog(frame, false);
        EXPECT_TRUE(dialog.getDrummerList()->IsEmpty());
        ASSERT_NE(dialog.getEmptyHint(), nullptr);
        EXPECT_TRUE(dialog.getEmptyHint()->IsShown());
        EXPECT_EQ(dialog.getEmptyHint()->GetLabel(),
                  "No known drummer found: \"Other Drummer...\" loads any VST 2.x drummer.");
    }
}

TEST_F(ChooserTest, KeysAndButtonsEndTheDialog) {
    copyInto("KitBox.vst", a, "KitBox.vst");
    vstSearchPaths[0] = wxString::FromUTF8(a.path());
    {
        DrummerChoiceDialog dialog(frame, true);
        dialog.CallAfter([&] { pressKey(dialog, WXK_RETURN); });
        EXPECT_EQ(dialog.ShowModal(), wxID_OK);
        EXPECT_FALSE(dialog.isOpenProjectRequested());
        EXPECT_EQ(dialog.getSelectedPath(), vstSearchPaths[0] + "/KitBox.vst");
    }
    {
        DrummerChoiceDialog dialog(frame, true);
        dialog.CallAfter([&] { pressKey(dialog, WXK_ESCAPE); });
        EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
        EXPECT_FALSE(dialog.isOpenProjectRequested());
    }
    {
        DrummerChoiceDialog dialog(frame, true);
        dialog.CallAfter([&] {
            wxCommandEvent click(wxEVT_BUTTON, wxID_OPEN);
            dialog.GetEventHandler()->ProcessEvent(click);
        });
        EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
        EXPECT_TRUE(dialog.isOpenProjectRequested());
    }
    {
        DrummerChoiceDialog dialog(frame, false);
        dialog.CallAfter([&] {
            wxCommandEvent doubleClick(wxEVT_LISTBOX_DCLICK, DrummerChoiceDialog::ID_DRUMMER_LIST);
            dialog.GetEventHandler()->ProcessEvent(doubleClick);
        });
        EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    }
}

// Bundle folders as Linux ships them, built from the test drummers: Debian's
// layout beside the one under Contents, known names in any letter case.
TEST_F(ChooserTest, FindsBothLayoutsAndKnownNamesWhateverTheirCase) {
    namespace fs = std::filesystem;
    const fs::path dir = a.path();
    copyInto("KitBox.vst", a, "kitbox.vst");
    // An exact name wins over one in another case...
    copyInto("KitBox.vst", a, "Kitcraft.vst");
    copyInto("TestDrummer32.vst", a, "KITCRAFT.vst");
    // ...otherwise the first in name order: here a 32-bit-only one.
    copyInto("TestDrummer32.vst", a, "SHAKERLINE.vst");
    copyInto("KitBox.vst", a, "shakerline.vst");
    // The executable inside is matched the same way.
    placeExecutable("KitBox.vst", dir / "BRUSHSET.vst/Contents/x86_64-linux/brushset.so");
    // Debian's layout, and a 32-bit-only drummer in it.
    fs::create_directories(dir / "Vellmark Kitcraft.vst");
    fs::copy_file(testplugins::bundlePath("TestDrummer32.vst") + "/Contents/i386-linux/TestDrummer32.so",
                  dir / "Vellmark Kitcraft.vst/Vellmark Kitcraft.so");
    placeExecutable("KitBox.vst", dir / "Groovecell.vst/Groovecell.so");
    vstSearchPaths[0] = wxString::FromUTF8(a.path());

    DrummerChoiceDialog dialog(frame, true);
    const wxString folder = vstSearchPaths[0] + "/";
    const wxArrayString& paths = dialog.getDrummerPaths();
    ASSERT_EQ(paths.size(), 4u);
    // Names as they are on disk: that is what a project stores.
    EXPECT_EQ(paths[0], folder + "kitbox.vst");
    EXPECT_EQ(paths[1], folder + "Kitcraft.vst");
    EXPECT_EQ(paths[2], folder + "BRUSHSET.vst");
    EXPECT_EQ(paths[3], folder + "Groovecell.vst");
    EXPECT_EQ(dialog.getDrummerList()->GetCount(), 4u);
    EXPECT_EQ(dialog.get32BitOnlyText(), "Vellmark Shakerline\nVellmark Drummer 2");

    // The chosen row loads and keeps its kind.
    wxString path = paths[0];
    PluginBundle bundle;
    AEffect* effect = frame->loadDrummer(path, &bundle);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(path, folder + "kitbox.vst");
    EXPECT_EQ(frame->getPluginKind(path), 10000);
    testplugins::close(effect);
}

// A known name whose executable uses GTK 2: left out of the list and named
// under it, never loaded, and no plea for folders.
TEST_F(ChooserTest, GtkTwoDrummerIsNamedUnderTheListAndNeverLoaded) {
    copyInto("TestDrummerGtk2.vst", a, "KitBox.vst");
    vstSearchPaths[0] = wxString::FromUTF8(a.path());
    {
        NoDialogExpected noBox;
        DrummerChoiceDialog dialog(frame, true);
        EXPECT_TRUE(dialog.getDrummerList()->IsEmpty());
        EXPECT_EQ(dialog.getGtk2Text(), "Kitbox");
        EXPECT_EQ(dialog.get32BitOnlyText(), "");
    }
    copyInto("Groovecell.vst", b, "Groovecell.vst");
    vstSearchPaths[1] = wxString::FromUTF8(b.path());
    DrummerChoiceDialog dialog(frame, false);
    ASSERT_EQ(dialog.getDrummerPaths().size(), 1u);
    EXPECT_EQ(dialog.getDrummerPaths()[0], vstSearchPaths[1] + "/Groovecell.vst");
    EXPECT_EQ(dialog.getGtk2Text(), "Kitbox");
    EXPECT_EQ(dlopen("libgtk-x11-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD), nullptr);
}

// A known drummer that another user put in a plug-in folder the band shares
// is never loaded: left out of the list and named under it. A copy of the
// user's own in a later folder is still listed.
TEST_F(ChooserTest, AKnownDrummerOthersCanChangeIsLeftOutAndNamedNeverLoaded) {
    ASSERT_EQ(chmod(a.path().c_str(), 0755), 0);  // the band reaches its folder
    const std::string band = a.path() + "/band";
    ASSERT_TRUE(testplugins::makeBandFolder(band));
    {
        testplugins::ActingAs stranger(testplugins::kOtherUser, {testplugins::kBandGroup});
        ASSERT_FALSE(testplugins::copyBundle("KitBox.vst", band, "Kitcraft.vst").empty());
    }
    copyInto("KitBox.vst", b, "Groovecell.vst");
    copyInto("KitBox.vst", c, "Kitcraft.vst");
    vstSearchPaths[0] = wxString::FromUTF8(band);
    vstSearchPaths[1] = wxString::FromUTF8(b.path());
    vstSearchPaths[2] = wxString::FromUTF8(c.path());

    NoDialogExpected noBox;
    DrummerChoiceDialog dialog(frame, true);
    std::vector<std::string> rows;
    for (const wxString& row : dialog.getDrummerList()->GetStrings())
        rows.push_back(row.utf8_string());
    EXPECT_EQ(rows, (std::vector<std::string>{"Groovecell", "Kitcraft"}));
    ASSERT_EQ(dialog.getDrummerPaths().size(), 2u);
    EXPECT_EQ(dialog.getDrummerPaths()[1].utf8_string(), c.path() + "/Kitcraft.vst");
    EXPECT_EQ(dialog.getLeftOutText().utf8_string(), band + "/Kitcraft.vst");
    EXPECT_FALSE(testplugins::mapped(band + "/Kitcraft.vst/Contents/x86_64-linux/Kitcraft.so"));
}

// A file another user put in a plug-in folder the band shares, under a
// known drummer's name, that would hold a walk of its libraries for hours
// (see walkBomb): the probe never walks a file others can change, so the
// chooser comes up at once and leaves it out.
TEST_F(ChooserTest, AWalkBombInASharedFolderDoesNotHoldTheChooser) {
    ASSERT_EQ(chmod(a.path().c_str(), 0755), 0);  // the band reaches its folder
    const std::string band = a.path() + "/band";
    ASSERT_TRUE(testplugins::makeBandFolder(band));
    {
        testplugins::ActingAs stranger(testplugins::kOtherUser, {testplugins::kBandGroup});
        ASSERT_TRUE(testplugins::writeCraftedElf(band + "/KitBox.vst/KitBox.so", testplugins::walkBomb()));
    }
    copyInto("KitBox.vst", b, "Groovecell.vst");
    vstSearchPaths[0] = wxString::FromUTF8(band);
    vstSearchPaths[1] = wxString::FromUTF8(b.path());
    std::vector<std::string> walked;
    SetLibraryWalkSeam([&](const std::string& executable) { walked.push_back(executable); });
    std::vector<std::string> rows;
    wxString leftOut;
    {
        Watchdog watchdog(60);
        NoDialogExpected noBox;
        DrummerChoiceDialog dialog(frame, true);
        for (const wxString& row : dialog.getDrummerList()->GetStrings())
            rows.push_back(row.utf8_string());
        leftOut = dialog.getLeftOutText();
    }
    SetLibraryWalkSeam(nullptr);
    EXPECT_EQ(rows, std::vector<std::string>{"Groovecell"});
    EXPECT_EQ(leftOut.utf8_string(), band + "/KitBox.vst");
    EXPECT_EQ(walked, std::vector<std::string>{std::filesystem::canonical(
                          b.path() + "/Groovecell.vst/Contents/x86_64-linux/Groovecell.so")
                                                   .string()});
}

// The chooser's probe judges a drummer's libraries; the load of the one
// chosen keeps that judgement: they are walked once.
TEST_F(ChooserTest, TheProbeAndTheLoadOfTheChosenDrummerWalkItsLibrariesOnce) {
    copyInto("KitBox.vst", a, "Groovecell.vst");
    vstSearchPaths[0] = wxString::FromUTF8(a.path());
    std::map<std::string, int> walks;
    SetLibraryWalkSeam([&](const std::string& executable) { ++walks[executable]; });
    {
        ChooseFirstDrummer choose;
        frame->startup(wxString());
        EXPECT_EQ(choose.choosersShown, 1);
    }
    SetLibraryWalkSeam(nullptr);
    ASSERT_NE(frame->drumWindows[0].load(), nullptr);
    const std::string executable =
        std::filesystem::canonical(a.path() + "/Groovecell.vst/Contents/x86_64-linux/Groovecell.so").string();
    EXPECT_EQ(walks, (std::map<std::string, int>{{executable, 1}}));
}

// "Other Drummer...": any plug-in file, from the first plug-in folder set;
// the executable inside a bundle stands for the bundle.
TEST_F(ChooserTest, OtherDrummerEndsTheChooserWithThePickedPlugin) {
    copyInto("KitBox.vst", b, "KitBox.vst");
    vstSearchPaths[2] = wxString::FromUTF8(b.path());
    vstSearchPaths[5] = wxString::FromUTF8(c.path());
    const wxString bundle = testBundle("TestDrummer16.vst");
    struct Case {
        wxString pick;
        wxString chosen;
    };
    const Case cases[] = {
        {bundle + "/Contents/x86_64-linux/TestDrummer16.so", bundle},
        {testBundle("TestDrummer2.vst/Contents/x86_64-linux/TestDrummer2.so"), testBundle("TestDrummer2.vst")},
        {wxString::FromUTF8(a.path()) + "/plain.so", wxString::FromUTF8(a.path()) + "/plain.so"},
    };
    placeExecutable("TestDrummer2.vst", std::filesystem::path(a.path()) / "plain.so");
    for (const Case& picked : cases) {
        SCOPED_TRACE(picked.pick.utf8_string());
        DrummerChoiceDialog dialog(frame, true);
        PickOtherDrummer picker(vstSearchPaths[2], picked.pick);
        EXPECT_EQ(dialog.ShowModal(), wxID_OK);
        EXPECT_EQ(picker.selectorsShown, 1);
        EXPECT_FALSE(dialog.isOpenProjectRequested());
        EXPECT_EQ(dialog.getSelectedPath(), picked.chosen);
    }
    // Cancelled: the chooser stays, with its own selection.
    DrummerChoiceDialog dialog(frame, true);
    {
        PickOtherDrummer picker(vstSearchPaths[2], wxString());
        pressOtherDrummer(&dialog);
        EXPECT_EQ(picker.selectorsShown, 1);
    }
    EXPECT_EQ(dialog.getSelectedPath(), vstSearchPaths[2] + "/KitBox.vst");
}

// Nothing found and the folders dialog cancelled: the chooser comes up empty,
// and "Other Drummer..." is still the way in.
TEST_F(ChooserTest, EmptyChooserStillOffersOtherDrummer) {
    wxTEST_DIALOG(
        {
            DrummerChoiceDialog dialog(frame, true);
            EXPECT_TRUE(dialog.getDrummerList()->IsEmpty());
            auto* other = dynamic_cast<wxButton*>(dialog.FindWindow(DrummerChoiceDialog::ID_OTHER_DRUMMER));
            ASSERT_NE(other, nullptr);
            EXPECT_EQ(other->GetLabel(), "Other Drummer...");
        },
        ExpectBox("Drummer Error", "Couldn't find any drummers. Please select a path."),
        wxExpectDismissableModal<PathDialog>(wxID_CANCEL));
}

// A FIFO, a terminal and /dev/tty where a known drummer's executable should
// be, for the chooser's probe and for a drummer picked with "Other
// Drummer..." (a bundle or the file itself): nothing waits on them, and
// they are missing drummers.
TEST_F(ChooserTest, FifosAndTerminalsAsExecutablesNeverHoldTheChooser) {
    testplugins::BlockingFiles blocking(d.path());
    ASSERT_TRUE(blocking.ok());
    const std::filesystem::path folder = a.path();
    const std::pair<const char*, std::string> blocked[] = {
        {"KitBox", blocking.fifo()}, {"Groovecell", blocking.terminal()}, {"Kitcraft", "/dev/tty"}};
    std::vector<wxString> picks;
    for (const auto& [name, target] : blocked) {
        const std::filesystem::path executable =
            folder / (std::string(name) + ".vst") / "Contents" / "x86_64-linux" / (std::string(name) + ".so");
        std::filesystem::create_directories(executable.parent_path());
        std::filesystem::create_symlink(target, executable);
        picks.push_back(wxString::FromUTF8((folder / (std::string(name) + ".vst")).string()));
        const std::filesystem::path plain = folder / (std::string(name) + "-plain.so");
        std::filesystem::create_symlink(target, plain);
        picks.push_back(wxString::FromUTF8(plain.string()));
    }
    copyInto("KitBox.vst", a, "Brushset.vst");
    vstSearchPaths[0] = wxString::FromUTF8(a.path());

    std::vector<wxString> rows;
    EXPECT_TRUE(blocking.finishesWithin(std::chrono::seconds(60), [&] {
        DrummerChoiceDialog dialog(frame, true);
        for (const wxString& row : dialog.getDrummerList()->GetStrings())
            rows.push_back(row);
    }));
    EXPECT_EQ(rows, std::vector<wxString>{"Brushset"});
    EXPECT_FALSE(blocking.opened());

    for (const wxString& pick : picks) {
        SCOPED_TRACE(pick.utf8_string());
        PickOtherDrummer answers{wxString(), wxString()};
        EXPECT_TRUE(blocking.finishesWithin(std::chrono::seconds(60), [&] { frame->loadChosenDrummer(pick); }));
        EXPECT_EQ(answers.messages, std::vector<std::string>{"Failed to load drummer " + frame->getPluginDisplayName(pick).utf8_string() + "."});
        EXPECT_EQ(frame->drummerCount, 0);
    }
    EXPECT_FALSE(blocking.opened());
}
