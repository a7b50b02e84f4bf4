/*
 * Builds the user-facing texts for a plug-in stuck in its process call and shows them together in
 * one box.
 */
#include "app/plugins/PluginNotAnswering.h"

#include "engine/host/PluginCallWatch.h"

#include <wx/msgdlg.h>

wxString pluginNotAnsweringText(int plugin)
{
    if (plugin < 0)
        return "A plug-in did not answer in time: it was still in its process call. Try again.";
    // Drummer slots count from 0 in code and from 1 on screen, so slot 1 shows as "Drummer 2".
    const wxString name =
        plugin == PluginCallWatch::kCompanion ? wxString("Plinker") : wxString::Format("Drummer %i", plugin + 1);
    return name + " does not answer: it is still in its process call.";
}

wxString pluginsRemovedText(const wxArrayString& removed)
{
    if (removed.empty())
        return {};
    wxString names = removed[0];
    // Names are joined by commas, with "and" before the last: A, B and C give "A, B and C".
    for (size_t k = 1; k < removed.size(); ++k)
        names += (k + 1 == removed.size() ? " and " : ", ") + removed[k];
    return names + (removed.size() == 1 ? " was" : " were") + " removed before it; the rest stays loaded.";
}

void reportPluginNotAnswering(wxWindow* parent, int plugin, const wxArrayString& removed)
{
    wxString text = pluginNotAnsweringText(plugin);
    if (!removed.empty())
        text += " " + pluginsRemovedText(removed);
    // Every value other than the companion, a negative one included, gets the drummer caption.
    const wxString caption = plugin == PluginCallWatch::kCompanion ? "Plinker Error" : "Drummer Error";
    wxMessageBox(text, caption, wxOK | wxCENTRE, parent);
}
