/*
 * Asks the two questions of a save with wx message dialogs. The first asks whether to save before
 * the set-up is dropped, and asks again until the user cancels, declines, or a save succeeds. The
 * second asks whether to replace an existing file.
 */
#include "app/project/SavePrompt.h"

#include <wx/filename.h>
#include <wx/msgdlg.h>

bool AskSaveFirst(wxWindow* parent, const wxString& message, const wxString& caption,
                  const std::function<bool()>& hasProjectPath, const std::function<bool()>& save) {
    // A fresh dialog is built on each pass, so hasProjectPath is asked again after each failed
    // save.
    for (;;) {
        wxMessageDialog dialog(parent, message, caption, wxYES_NO | wxCANCEL);
        dialog.SetYesNoCancelLabels(hasProjectPath() ? "Save" : "Save...", "Don't Save",
                                    wxMessageDialog::ButtonLabel(wxID_CANCEL));
        int answer = dialog.ShowModal();
        if (answer == wxID_CANCEL)
            return false;
        if (answer == wxID_NO)
            return true;
        if (save())
            return true;
    }
}

bool AskReplaceFile(wxWindow* parent, const wxString& path) {
    wxMessageDialog dialog(parent,
                           "A file named \"" + wxFileName(path).GetFullName() +
                               "\" already exists. Do you want to replace it?",
                           "Save Project", wxYES_NO | wxNO_DEFAULT | wxICON_WARNING | wxCENTRE);
    // No takes the stock Cancel label, and wxNO_DEFAULT makes it the default button, so replacing
    // needs a deliberate choice.
    dialog.SetYesNoLabels("Replace", wxMessageDialog::ButtonLabel(wxID_CANCEL));
    return dialog.ShowModal() == wxID_YES;
}
