// The plug-in folders dialog as the loaders use it when nothing was found.
#pragma once

class Preferences;
class wxWindow;

// Shows the plug-in folders dialog ("Set Paths to VST Plug-Ins") modally
// with `parent` as parent. True when the user closed it with OK: the edited
// folders are then in effect at once and written to `preferences`. GUI
// thread.
bool askForPluginFolders(wxWindow* parent, Preferences* preferences);
