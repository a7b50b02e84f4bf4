// The questions asked before a project is dropped or a file replaced. GUI
// thread.
#pragma once

#include <wx/string.h>

#include <functional>

class wxWindow;

// Yes/No/Cancel over `parent`: Cancel gives false, No ("Don't Save") true,
// Yes ("Save", or "Save..." while `hasProjectPath` says there is no file
// yet) runs `save` and gives true when it saved; a failed save asks again,
// so a set-up is never dropped on a save that did not happen.
bool AskSaveFirst(wxWindow* parent, const wxString& message, const wxString& caption,
                  const std::function<bool()>& hasProjectPath, const std::function<bool()>& save);

// "A file named ... already exists. Do you want to replace it?" over
// `parent`, for a file other than the one the file selector asked about;
// true when the user chose Replace.
bool AskReplaceFile(wxWindow* parent, const wxString& path);
