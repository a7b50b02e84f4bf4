// String preferences kept under an application identifier in two stores:
// the user's preference store (a property list in the user's configuration
// folder) and the program's own property-list file in the user's data
// folder. A mode picks the store and the order. Every call reads or writes
// the files anew; nothing is cached. One thread (the GUI thread) at a time;
// a write holds a lock on its store, so that programs sharing a store do not
// lose each other's changes; a lock another program holds is waited for a
// short while only. A store file that is there but cannot be read (another
// user's among them) is never replaced, and one that is a symbolic link of
// the user's own is written where the link leads.
//
// Keys are ASCII; values are UTF-8 byte strings, stored and given back
// unchanged. A null or empty value removes the key.
#pragma once

#include <memory>
#include <string>

// Which store a call uses (see PREFS_* below); any other value touches no
// store: a set gives false and a get gives null.
using PreferenceMode = int;

inline constexpr PreferenceMode PREFS_OWN_FILE = 0;        // own file only
inline constexpr PreferenceMode PREFS_USER_STORE = 1;      // user store only
inline constexpr PreferenceMode PREFS_OWN_FIRST = 2;       // own file, then the user store
inline constexpr PreferenceMode PREFS_USER_FIRST = 3;      // user store, then the own file
inline constexpr PreferenceMode PREFS_OWN_FIRST_MOVE = 4;  // as 2; a write removes the key from the other store
inline constexpr PreferenceMode PREFS_USER_FIRST_MOVE = 5; // as 3; a write removes the key from the other store

// Names the application whose preferences a call reads or writes.
struct PreferencesAppId {
    std::string identifier;  // reverse-domain, e.g. "com.quillfen.tandor"
};

// The holder that a null holder pointer stands for; empty until
// SetDefaultPreferencesAppId fills it (calls through it fail while empty).
extern PreferencesAppId defaultPrefsAppId;

// Stores `value` under `key` (removes the key when `value` is null or
// empty). True when some store took the change and a get in the same mode
// sees it: a set does not fall through to the second store while the first
// still holds a value for the key, and a removal is done only when no store
// of the mode still gives one. A value that is not valid UTF-8 text, or a
// key that is not ASCII, fails and changes nothing.
bool SetPreference(PreferenceMode mode, const char* key, const char* value, const PreferencesAppId* appId);

// The stored value as a new string the caller releases with free(), or null
// when no store of the mode has a non-empty value of at most 1,023 bytes.
char* GetPreference(PreferenceMode mode, const char* key, const PreferencesAppId* appId);

// SetPreference with mode 0, and GetPreference with mode 3.
bool SetOwnPreference(const PreferencesAppId* appId, const char* key, const char* value);
char* GetPreferenceAnyStore(const PreferencesAppId* appId, const char* key);

// The same through the default holder.
bool SetDefaultOwnPreference(const char* key, const char* value);
char* GetDefaultPreference(const char* key);

// Where a write that fails says why, one line per store file not written
// (a lock another program held past the wait, another user's file or lock,
// a folder that cannot be made, ...). Null, the default, says nothing.
void SetPreferenceWriteReport(void (*report)(const std::string& line));

// Sets the default holder's identifier (the program's own identifier).
void SetDefaultPreferencesAppId(const char* identifier);

// The default identifier as a new string (free()), or null while unset.
char* GetDefaultPreferencesAppId();

// Key names found by ListPreferenceKeys, newest first; owns its strings.
class PreferenceKeyList {
public:
    struct Node {
        Node* next;
        char* key;
    };
    PreferenceKeyList() = default;
    PreferenceKeyList(const PreferenceKeyList&) = delete;
    PreferenceKeyList& operator=(const PreferenceKeyList&) = delete;
    ~PreferenceKeyList();

    // The first node, or null.
    const Node* First() const { return first_; }
    // Pushes a copy of `key` at the front.
    void PushFront(const char* key);

private:
    Node* first_ = nullptr;
};

// The keys of the mode's stores (modes 0 to 3; modes 4 and 5 list nothing)
// that begin with `prefix` regardless of letter case (every key for a null
// prefix). A key held by both stores appears twice. Null when none matched.
std::unique_ptr<PreferenceKeyList> ListPreferenceKeys(PreferenceMode mode, const char* prefix,
                                                      const PreferencesAppId* appId);

// Paths of the two stores' files for an identifier; empty when the
// identifier is not usable as a file name or no home folder is known.
std::string UserPreferencesFilePath(const std::string& identifier);
std::string OwnPreferencesFilePath(const std::string& identifier);
