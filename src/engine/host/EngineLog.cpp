/*
 * Both overloads write one wx error-level record naming the caller's function, and return before
 * any string is built when error logging is off for this component.
 */
#include "engine/host/EngineLog.h"

#include <wx/log.h>

void logEngineError(const char* function, const char* text) {
    if (!wxLog::IsLevelEnabled(wxLOG_Error, wxLOG_COMPONENT)) return;
    wxLogger(wxLOG_Error, __FILE__, __LINE__, function, wxLOG_COMPONENT).Log("%s", text);
}

void logEngineError(const char* function, const char* format, const char* argument) {
    if (!wxLog::IsLevelEnabled(wxLOG_Error, wxLOG_COMPONENT)) return;
    wxString text;
    // A null argument is formatted as an empty string.
    text.Printf(wxString::FromUTF8(format), wxString::FromUTF8(argument ? argument : ""));
    wxLogger(wxLOG_Error, __FILE__, __LINE__, function, wxLOG_COMPONENT).Log("%s", text);
}
