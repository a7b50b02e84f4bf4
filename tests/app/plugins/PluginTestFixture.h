// What the plug-in window tests share: an engine, a main window (made but
// not started: no audio, MIDI or preferences unless a test adds them), the
// plug-in folders emptied, and message boxes checked by caption and text.
#pragma once

#include "app/shell/HostFrame.h"
#include "common/TestPlugins.h"
#include "engine/host/tandorHost.h"

#include <gtest/gtest.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

#include <memory>
#include <string>
#include <vector>

class DrummerChoiceDialog;

class PluginWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Path of a test bundle as wxString.
    static wxString testBundle(const std::string& name);
    // Copies test bundle `source` into `folder` as `target` (e.g. "KitBox.vst").
    static wxString copyInto(const std::string& source, const testplugins::TemporaryFolder& folder,
                             const std::string& target);
    // The user picks the plug-in at `path` (as with "Other Drummer..."): it
    // may load outside the plug-in folders. Gives `path` back.
    wxString pick(const wxString& path);
    // loadDrummer of a pick, then addDrummer; the slot (or -1 with nothing
    // left open).
    int loadAndAdd(const wxString& path);

    std::unique_ptr<tandorhost> engine;
    HostFrame* frame = nullptr;
};

// A message box expected with this caption and text, answered with `answer`.
class ExpectBox : public wxExpectModalBase<wxMessageDialog, ExpectBox> {
public:
    ExpectBox(const wxString& caption, const wxString& text, int answer = wxID_OK)
        : caption(caption), text(text), answer(answer) {}

protected:
    int OnInvoked(wxMessageDialog* dialog) const override {
        EXPECT_EQ(dialog->GetCaption().utf8_string(), caption.utf8_string());
        EXPECT_EQ(dialog->GetMessage().utf8_string(), text.utf8_string());
        return answer;
    }

private:
    wxString caption;
    wxString text;
    int answer;
};

// While it exists, any modal dialog fails the test and is cancelled.
class NoDialogExpected : public wxModalDialogHook {
public:
    NoDialogExpected() { Register(); }
    ~NoDialogExpected() override { Unregister(); }

protected:
    int Enter(wxDialog* dialog) override {
        ADD_FAILURE() << "unexpected dialog: " << dialog->GetTitle().utf8_string();
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

// Presses the chooser's "Other Drummer..." button.
void pressOtherDrummer(DrummerChoiceDialog* dialog);

// The way in for a plug-in the chooser does not list. While it exists: a
// chooser that comes up has its "Other Drummer..." pressed and shows as it
// would; the plug-in file selector is answered with `pick` (Cancel when
// empty) after checking the folder it starts in; message boxes are answered
// OK and their texts kept; any other dialog is cancelled.
class PickOtherDrummer : public wxModalDialogHook {
public:
    PickOtherDrummer(const wxString& startFolder, const wxString& pick);
    ~PickOtherDrummer() override;

    int selectorsShown = 0;
    std::vector<std::string> messages;

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog*) override {}

private:
    wxString startFolder;
    wxString pick;
};
