/*
 * Maps each accessor onto the store's get and set calls under prefsAppId, passing keys and values
 * as UTF-8. The store hands reads back as a buffer it allocated, which is copied and then freed
 * here.
 */
#include "app/shell/Preferences.h"

#include <wx/log.h>

#include <cstdlib>
#include <string>

PreferencesAppId* prefsAppId = nullptr;

namespace {

std::string keyText(const wxString& key) { return std::string(key.utf8_str().data()); }

// Only the line just before is remembered, so the failures A, A, B, A are logged as A, B, A.
void logWriteFailure(const std::string& line) {
    static std::string last;
    if (line == last)
        return;
    last = line;
    wxLogMessage("%s", wxString::FromUTF8(line));
}

}  // namespace

void LogPreferenceWriteFailures() { SetPreferenceWriteReport(&logWriteFailure); }

wxString Preferences::getString(const wxString& key) {
    char* value = GetPreference(PREFS_USER_FIRST, keyText(key).c_str(), prefsAppId);
    // A missing key gives empty text, and there is no buffer to free.
    if (!value)
        return wxString();
    wxString text = wxString::FromUTF8(value);
    std::free(value);
    return text;
}

int Preferences::getInt(const wxString& key) {
    char* value = GetPreference(PREFS_USER_FIRST, keyText(key).c_str(), prefsAppId);
    if (!value)
        return 0;
    // A first byte below '0' (or, as a signed byte, any of 128 and up) is
    // moved up by '0'; values written by very old versions began with a raw
    // digit value.
    signed char first = static_cast<signed char>(value[0]);
    // For example, a stored first byte 2 followed by "5" becomes "25" and reads 25.
    if (first <= 47)
        value[0] = static_cast<char>(first + 48);
    int number = std::atoi(value);
    std::free(value);
    return number;
}

void Preferences::setString(const wxString& key, const wxString& value) {
    // setInt stores to_string's text, which getInt's atoi reads back unchanged for values of zero
    // and up.
    SetPreference(PREFS_USER_FIRST, keyText(key).c_str(), value.utf8_str().data(), prefsAppId);
}

void Preferences::setInt(const wxString& key, int value) {
    SetPreference(PREFS_USER_FIRST, keyText(key).c_str(), std::to_string(value).c_str(),
                  prefsAppId);
}

void Preferences::remove(const wxString& key) {
    SetPreference(PREFS_USER_FIRST_MOVE, keyText(key).c_str(), "", prefsAppId);
}
