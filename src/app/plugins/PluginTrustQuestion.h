// The question asked before a project loads plug-ins from outside the
// plug-in folders, or from inside them when other users could change them
// or when the libraries they load could not all be checked in time (each
// listed apart, under its reason). It names each file by its resolved
// path; one the project names by a link in a plug-in folder by that name
// first, and where it leads after it. Paths are written so that they read as
// what they are: control and text-direction characters and bytes that are
// not UTF-8 are shown escaped, and a long path is shortened in the middle. The lists scroll, and the box is made to fit
// the screen it shows on, buttons included, however many and however long
// the paths. GUI thread.
#pragma once

#include <wx/dialog.h>
#include <wx/string.h>

#include <string>
#include <utility>
#include <vector>

class wxTextCtrl;

// Paths longer than this many characters (once escaped) are shortened.
constexpr std::size_t kQuestionPathChars = 120;

// The path of these bytes as the question shows it: '\' as "\\", control
// characters as "\xHH", text-direction and other invisible formatting
// characters as "\u{HHHH}", bytes that are not UTF-8 as "\xHH"; when it is
// longer than `maxChars`, its start and end with "…" between them.
wxString PathForQuestion(const std::string& bytes, std::size_t maxChars = kQuestionPathChars);

// A plug-in of the plug-in folders as the question lists it (bytes).
struct QuestionedPlugin {
    QuestionedPlugin(std::string path, std::string named = {}) : path(std::move(path)), named(std::move(named)) {}
    std::string path;   // resolved
    std::string named;  // the link in a plug-in folder the project names; empty when none
};

// The line the question shows for `plugin`: its path, or the name it is
// known by, " → " and its path.
wxString QuestionLine(const QuestionedPlugin& plugin);

class PluginTrustQuestion : public wxDialog {
public:
    // `outside`: files from outside the plug-in folders, as bytes;
    // `othersCanChange`: files that other users could change; `notJudged`:
    // files whose libraries could not all be checked in time. Answer with
    // ShowModal: wxID_YES loads them all.
    PluginTrustQuestion(wxWindow* parent, const std::vector<std::string>& outside,
                        const std::vector<QuestionedPlugin>& othersCanChange = {},
                        const std::vector<QuestionedPlugin>& notJudged = {});

    // The lines listed, one per plug-in, as shown, in the order of the
    // lists: from outside, others could change, not checked in time.
    const wxArrayString& shownPaths() const { return shown; }
    // Those of them listed under the reason that others could change them.
    const wxArrayString& shownOthersCanChange() const { return shownChangeable; }
    // Those of them listed under the reason that their libraries could not
    // all be checked in time.
    const wxArrayString& shownNotJudged() const { return shownUnjudged; }

private:
    wxArrayString shown;
    wxArrayString shownOutside;
    wxArrayString shownChangeable;
    wxArrayString shownUnjudged;
};
