// What the user is told of a plug-in that a change of the audio rate left
// switched off (it failed when switched on at the new rate): it stays
// silent, and the text says what tries again; and of one that refused the
// rate and plays on at the old one. The engine's log line alone goes
// nowhere without -log.
#pragma once

#include <wx/string.h>

class wxWindow;

// "Drummer 1 (KitBox.vst) could not be switched on at the new rate and stays
// silent: ..." for a drummer named `name` as its window names it; the
// companion (`companion`) by its own name, without the reload, which the
// user cannot do for it.
wxString pluginSwitchedOffText(const wxString& name, bool companion, double rate);

// "Drummer 1 (KitBox.vst) did not take the rate of ..." for a plug-in that
// threw when told `rate`: it may play at the wrong pitch and tempo. Named
// as pluginSwitchedOffText names it, the companion without the reload.
wxString pluginRefusedRateText(const wxString& name, bool companion, double rate);

// One box over `parent` with `texts` (caption "Drummer Error", or "Plinker
// Error" when only the companion is named). GUI thread; not inside a wait
// on the audio server.
void reportPluginsSwitchedOff(wxWindow* parent, const wxString& texts, bool anyDrummer);
