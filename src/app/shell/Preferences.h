// The application's preference accessor over the support library's store:
// every value is UTF-8 text under the program's identifier (`prefsAppId`),
// read user store first, then the program's own file (mode 3); a removal
// deletes the key from both (mode 5). GUI thread only; nothing is reported
// to the caller.
#pragma once

#include "support/prefs/PreferenceStore.h"

#include <wx/string.h>

// The holder of the program's preferences identifier; made by the
// application object at start-up, released at exit.
extern PreferencesAppId* prefsAppId;

// From now on the store's reason for each write it could not make goes to
// the debug log (a line repeated at once, as the close's dozen writes to one
// file give it, is written once).
void LogPreferenceWriteFailures();

// The program's reverse-domain preferences identifier.
inline constexpr const char* kPreferencesIdentifier = "com.quillfen.tandor";

class Preferences {
public:
    // The stored text, empty when absent.
    wxString getString(const wxString& key);
    // 0 when absent; else the leading decimal number of the stored text,
    // whose first byte is first raised by 48 when it is 47 or less (as a
    // signed byte), so "256" reads 256, a first byte 1 reads 1 and "-64" 0.
    int getInt(const wxString& key);
    void setString(const wxString& key, const wxString& value);
    // Stores the decimal text of the value.
    void setInt(const wxString& key, int value);
    // Deletes the key from both stores.
    void remove(const wxString& key);
};
