#include "app/plugins/PluginNotAnswering.h"

#include "engine/host/PluginCallWatch.h"

#include <wx/msgdlg.h>

wxString pluginNotAnsweringText(int plugin)
{
    const wxString name =
        plugin == PluginCallWatch::kCompanion ? wxString("Plinker") : wxString::Format("Drummer %i", plugin + 1);
    return name + " does not answer: it is still in its process call.";
}

void reportPluginNotAnswering(wxWindow* parent, int plugin)
{
    if (plugin < 0)
        return;
    const wxString caption = plugin == PluginCallWatch::kCompanion ? "Plinker Error" : "Drummer Error";
    wxMessageBox(pluginNotAnsweringText(plugin), caption, wxOK | wxCENTRE, parent);
}
