#include "app/project/SavePrompt.h"

#include <wx/msgdlg.h>

bool AskSaveFirst(wxWindow* parent, const wxString& message, const wxString& caption,
                  const std::function<bool()>& hasProjectPath, const std::function<bool()>& save) {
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
