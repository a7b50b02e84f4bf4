/*
 * Builds the confirmation box shown before plug-ins load, and the escaped, shortened path lines it
 * lists. PathForQuestion turns path bytes into one piece per character, escaping the ones that
 * would hide or change how the text reads, and cuts the middle only between whole pieces.
 * QuestionLine joins a named link and its resolved path. The constructor adds a heading and a
 * scrolling read-only list for each reason, records every line it shows, and sizes the box to its
 * paths within nine tenths of the screen's work area.
 */
#include "app/plugins/PluginTrustQuestion.h"

#include "app/plugins/PluginPath.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/display.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

namespace {

// wx keeps a byte that is not UTF-8 as U+100000 + the byte.
constexpr wxUniChar::value_type kKeptByteFirst = 0x100000;
// Every byte that is not UTF-8 falls in this range of 256 values, so value minus kKeptByteFirst
// gives back the byte itself.
constexpr wxUniChar::value_type kKeptByteLast = 0x1000FF;

// Characters that change how the text around them reads without showing
// themselves: line and paragraph breaks, marks and embeddings of text
// direction, joiners and other invisible format characters.
bool isInvisibleFormatting(wxUniChar::value_type c) {
    // Soft hyphen, Arabic letter mark, Mongolian vowel separator, zero-width and direction marks,
    // line and paragraph separators, embeddings and overrides, word joiner and the isolates, byte
    // order mark, and the interlinear annotation characters.
    return c == 0x00AD || c == 0x061C || c == 0x180E || (c >= 0x200B && c <= 0x200F) ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF ||
           (c >= 0xFFF9 && c <= 0xFFFB);
}

// The most of the screen's work area the box may take.
constexpr double kScreenShare = 0.9;
// Room the box needs around a list: text above and below, buttons, borders.
constexpr int kRoomAroundList = 180;

// Also serves as the width below which no heading is wrapped.
const char* const kOutsideHeading = "This project loads plug-ins from outside your plug-in folders:";

}  // namespace

wxString PathForQuestion(const std::string& bytes, std::size_t maxChars) {
    // Each piece is one source character after escaping. Keeping them apart lets the cut below
    // fall only between whole escapes.
    std::vector<wxString> pieces;  // one per character of the path, escaped
    for (wxUniChar c : PluginPathFromBytes(bytes)) {
        const wxUniChar::value_type value = c.GetValue();
        // The kept-byte check comes first, so a byte that is not UTF-8 is shown as its own value,
        // for example a lone 0xFF byte as "\xFF".
        if (value >= kKeptByteFirst && value <= kKeptByteLast)
            pieces.push_back(wxString::Format("\\x%02X", static_cast<unsigned>(value - kKeptByteFirst)));
        else if (value < 0x20 || value == 0x7F || (value >= 0x80 && value < 0xA0))
            pieces.push_back(wxString::Format("\\x%02X", static_cast<unsigned>(value)));
        else if (isInvisibleFormatting(value))
            pieces.push_back(wxString::Format("\\u{%04X}", static_cast<unsigned>(value)));
        else if (value == '\\')
            pieces.push_back("\\\\");
        else
            pieces.push_back(wxString(c));
    }
    std::size_t length = 0;
    // Counted in characters of the escaped text, not of the raw path.
    for (const wxString& piece : pieces)
        length += piece.length();
    wxString text;
    // A limit below 3 is not applied; the whole path comes back.
    if (length <= maxChars || maxChars < 3) {
        for (const wxString& piece : pieces)
            text += piece;
        return text;
    }
    // Whole escapes on either side of the cut, so that none is split.
    const std::size_t keep = (maxChars - 1) / 2;
    std::size_t front = 0, used = 0;
    while (front < pieces.size() && used + pieces[front].length() <= keep)
        used += pieces[front++].length();
    std::size_t back = pieces.size(), usedBack = 0;
    // back > front keeps the two sides from sharing a piece. The back's budget is what the mark
    // and the front's budget leave.
    while (back > front && usedBack + pieces[back - 1].length() <= maxChars - 1 - keep)
        usedBack += pieces[--back].length();
    for (std::size_t i = 0; i < front; ++i)
        text += pieces[i];
    text += wxString::FromUTF8("\xE2\x80\xA6");
    for (std::size_t i = back; i < pieces.size(); ++i)
        text += pieces[i];
    return text;
}

wxString QuestionLine(const QuestionedPlugin& plugin) {
    // An empty name, or one the same as the path, gives just the path. Otherwise each part is
    // escaped and shortened on its own, so the line can run to about twice maxChars.
    if (plugin.named.empty() || plugin.named == plugin.path)
        return PathForQuestion(plugin.path);
    return PathForQuestion(plugin.named) + wxString::FromUTF8(" \xE2\x86\x92 ") + PathForQuestion(plugin.path);
}

PluginTrustQuestion::PluginTrustQuestion(wxWindow* parent, const std::vector<std::string>& outside,
                                         const std::vector<QuestionedPlugin>& othersCanChange,
                                         const std::vector<QuestionedPlugin>& notJudged)
    : wxDialog(parent, wxID_ANY, "Open Project", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    // As large as the paths need, as far as the screen allows.
    const int displayIndex = wxDisplay::GetFromWindow(parent ? parent : this);
    // If no display holds the window, display 0 is used.
    const wxRect area = wxDisplay(displayIndex == wxNOT_FOUND ? 0u : static_cast<unsigned>(displayIndex))
                            .GetClientArea();
    const int maxWidth = static_cast<int>(area.width * kScreenShare);
    const int maxHeight = static_cast<int>(area.height * kScreenShare);
    // Only non-empty inputs count. When all are empty the outside list still appears (see the
    // condition further on), and std::max(lists, 1) keeps the division below from using zero.
    const int lists = (outside.empty() ? 0 : 1) + (othersCanChange.empty() ? 0 : 1) + (notJudged.empty() ? 0 : 1);
    auto* text = new wxBoxSizer(wxVERTICAL);
    // One heading and its scrolling list; the lists share the height.
    auto addList = [&](const wxString& heading, const std::vector<QuestionedPlugin>& plugins, wxArrayString& lines) {
        wxString listed;
        for (const QuestionedPlugin& plugin : plugins) {
            lines.Add(QuestionLine(plugin));
            // shown collects lines across every list in the order addList is called, which gives
            // outside, then others could change, then not judged.
            shown.Add(lines.Last());
            listed += (listed.empty() ? "" : "\n") + lines.Last();
        }
        auto* list = new wxTextCtrl(this, wxID_ANY, listed, wxDefaultPosition, wxDefaultSize,
                                    wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP | wxHSCROLL);
        int widest = 0;
        for (const wxString& line : lines)
            widest = std::max(widest, list->GetTextExtent(line).GetWidth());
        const int lineHeight = list->GetCharHeight();
        // Widest line plus four line heights, but at least 20 line heights and at most the screen
        // share less 80, never under 100. Example: line height 16 and widest 500 give 564.
        const int listWidth = std::clamp(widest + 4 * lineHeight, 20 * lineHeight, std::max(maxWidth - 80, 100));
        // Example: maxHeight 972 with two lists gives (972 − 360) / 2 = 306 per list.
        const int room = (maxHeight - kRoomAroundList * lists) / std::max(lists, 1);
        // Lines plus three of room, between 3 and the lesser of the list's share and 20 lines.
        // Example: 5 lines at height 16 give 128.
        const int listHeight = std::clamp(static_cast<int>(lines.size() + 1) * lineHeight + 2 * lineHeight,
                                          3 * lineHeight, std::max(std::min(room, 20 * lineHeight), 3 * lineHeight));
        list->SetMinSize(wxSize(listWidth, listHeight));
        // A heading longer than the list, and than the short one, is
        // wrapped: the paths, not the words, set how wide the box is.
        auto* label = new wxStaticText(this, wxID_ANY, heading);
        // The wrap width is at least the outside heading's width, so that heading stays on one
        // line and the longer ones wrap no narrower than it.
        label->Wrap(std::max(listWidth, GetTextExtent(kOutsideHeading).GetWidth() + lineHeight));
        text->Add(label, 0, wxBOTTOM, 8);
        // Proportion 1, so height gained when the box is resized goes to the lists.
        text->Add(list, 1, wxEXPAND | wxBOTTOM, 8);
    };
    if (!outside.empty() || (othersCanChange.empty() && notJudged.empty()))
        addList(kOutsideHeading, std::vector<QuestionedPlugin>(outside.begin(), outside.end()), shownOutside);
    if (!othersCanChange.empty())
        addList("This project loads plug-ins from your plug-in folders, but other users of this computer could "
                "change these plug-ins or the libraries they load:",
                othersCanChange, shownChangeable);
    if (!notJudged.empty())
        addList("This project loads plug-ins from your plug-in folders, but the libraries they load could not all "
                "be checked in time:",
                notJudged, shownUnjudged);
    text->Add(new wxStaticText(this, wxID_ANY, "Load them?"), 0);

    auto* body = new wxBoxSizer(wxHORIZONTAL);
    body->Add(new wxStaticBitmap(this, wxID_ANY, wxArtProvider::GetBitmap(wxART_WARNING, wxART_MESSAGE_BOX)), 0,
              wxRIGHT, 12);
    body->Add(text, 1, wxEXPAND);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(body, 1, wxEXPAND | wxALL, 12);
    // No is the default, Escape maps to No, and focus goes to No, so only an explicit Yes loads.
    sizer->Add(CreateStdDialogButtonSizer(wxYES_NO | wxNO_DEFAULT), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    SetEscapeId(wxID_NO);
    SetAffirmativeId(wxID_YES);
    SetSizerAndFit(sizer);
    // Fitting first sizes the box to its lists; this caps it at the screen share. Because the
    // lists scroll, the buttons stay on screen.
    SetMaxSize(wxSize(maxWidth, maxHeight));
    SetSize(wxSize(std::min(GetSize().GetWidth(), maxWidth), std::min(GetSize().GetHeight(), maxHeight)));
    Layout();
    CentreOnScreen();
    if (wxWindow* no = FindWindow(wxID_NO))
        no->SetFocus();
}
