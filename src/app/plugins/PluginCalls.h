// The few dispatcher calls every plug-in window and loader makes, each
// guarded against a missing instance or dispatcher, against a plug-in that
// throws (engine/host/PluginCall.h) and against answers that do not keep to
// the interface. GUI thread.
#pragma once

#include "engine/host/PluginCall.h"
#include "platform/VstInterface.h"

#include <wx/gdicmn.h>
#include <wx/string.h>

// The set-up of a new instance before the engine sees it: effOpen,
// effSetSampleRate (the program's sample rate), effSetBlockSize 2048,
// effMainsChanged 1. False when the plug-in threw (logged as `who`): no
// further call went to it, and none may, effClose included.
bool prepareInstance(AEffect* effect, const char* who);

// A text the plug-in writes into a zeroed buffer of 256 bytes (effGetProductString,
// effGetEffectName, effGetVendorString): read up to the first zero byte or
// the buffer's end, whichever comes first; UTF-8, else taken as Latin-1.
wxString readPluginText(AEffect* effect, VstInt32 opcode);

// The editor's size from effEditGetRect; false when the plug-in gives no
// rectangle or one without area.
bool getEditorSize(AEffect* effect, wxSize& size);

// Closes the editor and the instance: effEditClose, then effClose, also
// when the first throws. The instance must not be used afterwards. Callers
// take it out of the engine first, so `who` names it in the log.
void closePluginEditor(AEffect* effect, const char* who);
