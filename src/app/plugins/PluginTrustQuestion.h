// The question asked before a project loads plug-ins from outside the
// plug-in folders, or from inside them when other users could change them
// (listed apart, under that reason). It names each file by its resolved
// path, written so that it reads as what it is: control and text-direction
// characters and bytes that are not UTF-8 are shown escaped, and a long path
// is shortened in the middle. The lists scroll, and the box is made to fit
// the screen it shows on, buttons included, however many and however long
// the paths. GUI thread.
#pragma once

#include <wx/dialog.h>
#include <wx/string.h>

#include <string>
#include <vector>

class wxTextCtrl;

// Paths longer than this many characters (once escaped) are shortened.
constexpr std::size_t kQuestionPathChars = 120;

// The path of these bytes as the question shows it: '\' as "\\", control
// characters as "\xHH", text-direction and other invisible formatting
// characters as "\u{HHHH}", bytes that are not UTF-8 as "\xHH"; when it is
// longer than `maxChars`, its start and end with "…" between them.
wxString PathForQuestion(const std::string& bytes, std::size_t maxChars = kQuestionPathChars);

class PluginTrustQuestion : public wxDialog {
public:
    // `outside`: files from outside the plug-in folders; `othersCanChange`:
    // files that other users could change; both as bytes. Answer with
    // ShowModal: wxID_YES loads them all.
    PluginTrustQuestion(wxWindow* parent, const std::vector<std::string>& outside,
                        const std::vector<std::string>& othersCanChange = {});

    // The lines listed, one per path, as shown: those from outside first.
    const wxArrayString& shownPaths() const { return shown; }
    // Those of them listed under the reason that others could change them.
    const wxArrayString& shownOthersCanChange() const { return shownChangeable; }

private:
    wxArrayString shown;
    wxArrayString shownOutside;
    wxArrayString shownChangeable;
};
