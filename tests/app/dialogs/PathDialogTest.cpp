/*
 * Tests PathDialog, which edits the global vstSearchPaths table of plug-in folders. When accepted,
 * it writes that table to Preferences as Path0, Path1 and so on as it is destroyed. The fixture
 * points Preferences at a temporary XDG config and data home, sets row 0 to the fixed system
 * folder, and makes real folders for the chooser to return. Helpers press buttons by sending
 * wxEVT_BUTTON from the button itself, answer the folder chooser through wxTEST_DIALOG, and read
 * the list back as strings.
 */
#include "app/dialogs/PathDialog.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dirdlg.h>
#include <wx/listbox.h>
#include <wx/log.h>

#include "DialogTestSupport.h"
#include "app/shell/PluginFolders.h"
#include "app/shell/Preferences.h"
#include "engine/JackTestServer.h"

using namespace dialogtest;
namespace fs = std::filesystem;

namespace {

// The message-level records made while it is installed, by function.
class LogRecords : public wxLog {
public:
    // Installs itself as the active log target and keeps the old one, which the destructor
    // restores; it must stay alive across the code it watches.
    LogRecords() { previous = wxLog::SetActiveTarget(this); }
    ~LogRecords() override { wxLog::SetActiveTarget(previous); }
    std::vector<std::string> texts;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override
    {
        // Keeps only message-level records, prefixed with the logging function's name, e.g.
        // "~PathDialog: Writing path to the registry".
        if (level == wxLOG_Message)
            texts.push_back(std::string(info.func ? info.func : "") + ": " + msg.utf8_string());
    }

private:
    wxLog* previous = nullptr;
};

// GTK's folder chooser answers the folder the user picked, which only its
// own OK sets: a test answer stores it the same way.
struct ChosenFolder : wxDirDialog {
    static void set(wxDirDialog* chooser, const wxString& folder)
    {
        // m_path is declared in wxDirDialogBase. Naming it through this derived class is allowed
        // here, and the resulting member pointer then reaches it on any wxDirDialog.
        wxString wxDirDialogBase::*path = &ChosenFolder::m_path;
        chooser->*path = folder;
    }
};

// Preferences in folders of the test's own, the folders list as the main
// window starts it, and real folders to add.
class PathDialogTest : public ::testing::Test {
protected:
    PathDialogTest()
    {
        // Preferences read the app id through this pointer, so it is set before prefs is used and
        // cleared again in the destructor.
        prefsAppId = &appId;
        for (int i = 0; i < 6; ++i) {
            folders.push_back(root / ("plugins" + std::to_string(i)));
            fs::create_directories(folders.back());
        }
        vstSearchPaths.fill(wxString());
        // Row 0 holds the system folder, shown in the tests as "/usr/lib/vst"; the dialog does not
        // remove it.
        vstSearchPaths[0] = kSystemPluginFolder;
    }
    ~PathDialogTest() override
    {
        prefsAppId = nullptr;
        vstSearchPaths.fill(wxString());
        fs::remove_all(root);
    }

    void setFolders(int count)
    {
        // Starts at 1, so setFolders(7) gives seven rows counting the system folder.
        for (int i = 1; i < count; ++i)
            vstSearchPaths[i] = wxString::Format("/folder%i", i);
    }

    std::vector<std::string> listed(PathDialog& dialog) { return Rows(dialog.pathList()); }

    void press(PathDialog& dialog, int id)
    {
        wxCommandEvent click(wxEVT_BUTTON, id);
        // The event is handled on the button window, and wx passes the command up to the dialog's
        // handler.
        click.SetEventObject(dialog.FindWindow(id));
        dialog.FindWindow(id)->HandleWindowEvent(click);
    }

    // Add Path... answered by the folder chooser with `folder`.
    void add(PathDialog& dialog, const fs::path& folder)
    {
        wxTEST_DIALOG(press(dialog, PathDialog::ID_ADD_PATH),
                      ExpectDialog<wxDirDialog>([folder](wxDirDialog* chooser) {
                          EXPECT_EQ(chooser->GetMessage(), "Choose Plug-In Path");
                          ChosenFolder::set(chooser, wxString::FromUTF8(folder.string()));
                          return wxID_OK;
                      }));
    }

    void remove(PathDialog& dialog, int row)
    {
        dialog.pathList()->SetSelection(row);
        press(dialog, PathDialog::ID_REMOVE_PATH);
    }

    std::unique_ptr<PathDialog> make(Preferences* prefs)
    {
        return std::make_unique<PathDialog>(nullptr, prefs, wxID_ANY, "Set Paths to VST Plug-Ins");
    }

    // The process id keeps parallel test runs out of each other's folders.
    fs::path root = fs::temp_directory_path() / ("tandor-paths-" + std::to_string(::getpid()));
    // Declared after root and before prefs, so the environment points into root before Preferences
    // is built.
    ScopedEnv config{"XDG_CONFIG_HOME", (root / "config").string()};
    ScopedEnv data{"XDG_DATA_HOME", (root / "data").string()};
    PreferencesAppId appId{"com.quillfen.tandor.pathtest"};
    Preferences prefs;
    std::vector<fs::path> folders;
};

TEST_F(PathDialogTest, AddAndRemoveKeepTheButtonsInStep)
{
    auto dialog = make(&prefs);
    EXPECT_EQ(listed(*dialog), (std::vector<std::string>{"/usr/lib/vst"}));
    EXPECT_TRUE(dialog->addButton()->IsEnabled());
    EXPECT_FALSE(dialog->removeButton()->IsEnabled());

    // Adding writes vstSearchPaths at once, before any accept.
    add(*dialog, folders[0]);
    EXPECT_EQ(listed(*dialog), (std::vector<std::string>{"/usr/lib/vst", folders[0].string()}));
    EXPECT_EQ(vstSearchPaths[1], wxString::FromUTF8(folders[0].string()));
    EXPECT_TRUE(dialog->removeButton()->IsEnabled());
    SaveScreenshot(dialog.get(), "paths");

    // The fixed folder stays, selected or not.
    remove(*dialog, 0);
    dialog->pathList()->SetSelection(wxNOT_FOUND);
    press(*dialog, PathDialog::ID_REMOVE_PATH);
    // Two rows remain: row 0 cannot be removed, and with no selection Remove does nothing.
    EXPECT_EQ(dialog->getPathCount(), 2);

    remove(*dialog, 1);
    EXPECT_EQ(listed(*dialog), (std::vector<std::string>{"/usr/lib/vst"}));
    EXPECT_EQ(vstSearchPaths[1], "");
    // With only the fixed row left, Remove is disabled again.
    EXPECT_FALSE(dialog->removeButton()->IsEnabled());
}

TEST_F(PathDialogTest, EightFoldersAreTheMost)
{
    setFolders(7);
    auto dialog = make(&prefs);
    EXPECT_TRUE(dialog->addButton()->IsEnabled());
    add(*dialog, folders[1]);
    // Eight rows is the limit: Add turns off at eight and back on after a removal.
    EXPECT_EQ(dialog->getPathCount(), 8);
    EXPECT_FALSE(dialog->addButton()->IsEnabled());
    remove(*dialog, 3);
    EXPECT_TRUE(dialog->addButton()->IsEnabled());
    // Removing row 3 moves the later rows up, so the last slot, 7, is cleared.
    EXPECT_EQ(vstSearchPaths[7], "");

    setFolders(8);
    auto full = make(&prefs);
    // A dialog opened with eight rows starts with Add disabled.
    EXPECT_FALSE(full->addButton()->IsEnabled());
    EXPECT_TRUE(full->removeButton()->IsEnabled());
}

TEST_F(PathDialogTest, RemovingMovesTheLaterFoldersUp)
{
    setFolders(4);
    auto dialog = make(&prefs);
    remove(*dialog, 2);
    EXPECT_EQ(listed(*dialog), (std::vector<std::string>{"/usr/lib/vst", "/folder1", "/folder3"}));
    // Removing row 2 shifts /folder3 into slot 2 and clears slot 3.
    EXPECT_EQ(vstSearchPaths[2], "/folder3");
    EXPECT_EQ(vstSearchPaths[3], "");
}

TEST_F(PathDialogTest, OnlyAnAcceptedDialogWritesThePreferences)
{
    prefs.setString("Path1", "/stored");
    {
        auto dialog = make(&prefs);
        add(*dialog, folders[2]);
        // Cancel: not written, but the searches of this run use the folder.
    }
    // Destroyed without accepted set, so the stored Path1 survives, though the search table
    // already holds the added folder.
    EXPECT_EQ(prefs.getString("Path1"), "/stored");
    EXPECT_EQ(vstSearchPaths[1], wxString::FromUTF8(folders[2].string()));

    for (int key = 3; key < 8; ++key)
        prefs.setString(wxString::Format("Path%i", key), "/old");
    LogRecords log;
    {
        auto dialog = make(&prefs);
        add(*dialog, folders[3]);
        wxTEST_DIALOG(EXPECT_EQ(dialog->ShowModal(), wxID_OK),
                      ExpectDialog<PathDialog>([](PathDialog*) { return wxID_OK; }));
        // Writing on destruction follows the accepted flag, set here after the modal run returns
        // OK.
        dialog->accepted = true;
    }
    EXPECT_EQ(prefs.getString("Path0"), "/usr/lib/vst");
    EXPECT_EQ(prefs.getString("Path1"), wxString::FromUTF8(folders[2].string()));
    EXPECT_EQ(prefs.getString("Path2"), wxString::FromUTF8(folders[3].string()));
    // Keys beyond the list are written empty, so the old values are gone.
    for (int key = 3; key < 8; ++key)
        EXPECT_EQ(prefs.getString(wxString::Format("Path%i", key)), "") << key;
    // One log line for each of the three non-empty folders.
    EXPECT_EQ(log.texts, std::vector<std::string>(3, "~PathDialog: Writing path to the registry"));
}

TEST_F(PathDialogTest, AGapEndsTheFoldersShownAndWritten)
{
    vstSearchPaths[1] = "/first";
    vstSearchPaths[3] = "/after-gap";
    prefs.setString("Path3", "/after-gap");
    {
        auto dialog = make(&prefs);
        // Slot 2 is empty, so the list stops at /first, and slot 3 is neither shown nor kept.
        EXPECT_EQ(listed(*dialog), (std::vector<std::string>{"/usr/lib/vst", "/first"}));
        dialog->accepted = true;
    }
    EXPECT_EQ(prefs.getString("Path1"), "/first");
    // Path3 is overwritten with an empty value.
    EXPECT_EQ(prefs.getString("Path3"), "");

    // Without an accessor nothing is written, accepted or not.
    auto dialog = make(nullptr);
    add(*dialog, folders[4]);
    dialog->accepted = true;
    dialog.reset();
    // With no Preferences the dialog still edits the list but writes no keys.
    EXPECT_EQ(prefs.getString("Path2"), "");
}

}  // namespace
