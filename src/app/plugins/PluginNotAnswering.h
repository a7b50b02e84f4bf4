// What the user is told when an action would have to take a plug-in out of
// the engine while its render is still inside a plug-in call past the
// engine's bound (a sampler loading a kit, or one that does not return):
// the action changes nothing and names the plug-in, as the windows name it.
#pragma once

#include <wx/string.h>

class wxWindow;

// "Drummer 2 does not answer: it is still in its process call." for drummer
// slot 1; the companion (PluginCallWatch::kCompanion) by its name.
wxString pluginNotAnsweringText(int plugin);

// The text above in a box over `parent` (caption "Drummer Error", or
// "Plinker Error" for the companion). Nothing for a plugin below 0 (the call
// has returned meanwhile). GUI thread.
void reportPluginNotAnswering(wxWindow* parent, int plugin);
