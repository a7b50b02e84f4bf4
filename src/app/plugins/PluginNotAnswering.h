// What the user is told when an action would have to take a plug-in out of
// the engine while its render is still inside a plug-in call past the
// engine's bound (a sampler loading a kit, or one that does not return):
// the action changes nothing and names the plug-in, as the windows name it.
// A removal of several that the render stopped part-way also names those
// that went before it.
#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

class wxWindow;

// "Drummer 2 does not answer: it is still in its process call." for drummer
// slot 1; the companion (PluginCallWatch::kCompanion) by its name. Below 0
// (the call has just returned, after the wait gave up): that a plug-in did
// not answer in time.
wxString pluginNotAnsweringText(int plugin);

// "Drummer 1 and Drummer 3 were removed before it; the rest stays loaded."
// for those windows' titles; empty for none.
wxString pluginsRemovedText(const wxArrayString& removed);

// The texts above in a box over `parent` (caption "Drummer Error", or
// "Plinker Error" for the companion). GUI thread.
void reportPluginNotAnswering(wxWindow* parent, int plugin, const wxArrayString& removed = wxArrayString());
