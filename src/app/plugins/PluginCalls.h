// The few dispatcher calls every plug-in window and loader makes, each
// guarded against a missing instance or dispatcher and against answers that
// do not keep to the interface. GUI thread.
#pragma once

#include "platform/VstInterface.h"

#include <wx/gdicmn.h>
#include <wx/string.h>

// Shorthand for a dispatcher call; 0 without an instance or dispatcher.
VstIntPtr dispatchPlugin(AEffect* effect, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                         void* ptr = nullptr, float opt = 0.0f);

// The set-up of a new instance before the engine sees it: effOpen,
// effSetSampleRate (the program's sample rate), effSetBlockSize 2048,
// effMainsChanged 1.
void prepareInstance(AEffect* effect);

// A text the plug-in writes into a zeroed buffer of 256 bytes (effGetProductString,
// effGetEffectName, effGetVendorString): read up to the first zero byte or
// the buffer's end, whichever comes first; UTF-8, else taken as Latin-1.
wxString readPluginText(AEffect* effect, VstInt32 opcode);

// The editor's size from effEditGetRect; false when the plug-in gives no
// rectangle or one without area.
bool getEditorSize(AEffect* effect, wxSize& size);

// Closes the editor and the instance: effEditClose, then effClose. The
// instance must not be used afterwards. Callers take it out of the engine
// first.
void closePluginEditor(AEffect* effect);
