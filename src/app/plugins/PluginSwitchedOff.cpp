/*
 * Formats the two messages about a rate change that left a plug-in silent or at its old rate, and
 * shows the collected texts in one box. The companion's wording leaves out reloading.
 */
#include "app/plugins/PluginSwitchedOff.h"

#include <wx/msgdlg.h>

#include <cmath>

wxString pluginSwitchedOffText(const wxString& name, bool companion, double rate)
{
    const wxString tries = companion ? wxString("Options > Audio > Reset Device tries once more")
                                     : wxString("Options > Audio > Reset Device or loading it again tries once more");
    // The rate is rounded to a whole number for %ld, so 44100.4 prints as 44100.
    return wxString::Format("%s could not be switched on at the new rate and stays silent: it failed when "
                            "switched on at %ld Hz. %s, and so does the next change of rate.",
                            name, std::lround(rate), tries);
}

wxString pluginRefusedRateText(const wxString& name, bool companion, double rate)
{
    const wxString until = companion ? wxString("the rate changes once more")
                                     : wxString("it is loaded again or the rate changes once more");
    return wxString::Format("%s did not take the rate of %ld Hz and may play at the wrong pitch and tempo until %s.",
                            name, std::lround(rate), until);
}

void reportPluginsSwitchedOff(wxWindow* parent, const wxString& texts, bool anyDrummer)
{
    // One drummer anywhere among the texts is enough to give the drummer caption.
    wxMessageBox(texts, anyDrummer ? "Drummer Error" : "Plinker Error", wxOK | wxCENTRE, parent);
}
