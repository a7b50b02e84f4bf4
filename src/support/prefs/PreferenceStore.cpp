#include "support/prefs/PreferenceStore.h"

#include "platform/UserFolders.h"
#include "support/files/FileLock.h"
#include "support/prefs/PropertyList.h"

#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>

PreferencesAppId defaultPrefsAppId;

namespace {

// Values come back through a 1,024-byte conversion buffer: at most 1,023
// bytes, and a longer value reads as absent.
constexpr size_t kMaxValueBytes = 1023;
constexpr size_t kMaxPathBytes = 1023;
// Both files hold settings of this user alone.
constexpr unsigned kFolderMode = 0700;
constexpr unsigned kFileMode = 0600;
// How long a write waits for a store's lock that another program holds. A
// write holds it for a moment; a program stopped or hung while holding it
// would otherwise hold the close, which writes every setting, for good.
constexpr std::chrono::milliseconds kLockWait{2000};

// Locks that were not had within the wait: each later write tries them once
// and does not wait again until one is taken, so the close's writes cost
// one wait in all, not one each. GUI thread, as every call here.
std::set<std::string> locksNotHad;
void (*writeReport)(const std::string& line) = nullptr;

enum class Store { User, Own };

struct StoreOrder {
    Store stores[2];
    int count;
    bool moveKey;  // modes 4 and 5: a successful write removes the key from the other store
};

bool OrderFor(PreferenceMode mode, StoreOrder& order) {
    switch (mode) {
    case PREFS_OWN_FILE: order = {{Store::Own, Store::User}, 1, false}; return true;
    case PREFS_USER_STORE: order = {{Store::User, Store::Own}, 1, false}; return true;
    case PREFS_OWN_FIRST: order = {{Store::Own, Store::User}, 2, false}; return true;
    case PREFS_USER_FIRST: order = {{Store::User, Store::Own}, 2, false}; return true;
    case PREFS_OWN_FIRST_MOVE: order = {{Store::Own, Store::User}, 2, true}; return true;
    case PREFS_USER_FIRST_MOVE: order = {{Store::User, Store::Own}, 2, true}; return true;
    default: return false;
    }
}

const PreferencesAppId* Holder(const PreferencesAppId* appId) {
    if (appId == nullptr)
        appId = &defaultPrefsAppId;
    return appId->identifier.empty() ? nullptr : appId;
}

bool KeyIsUsable(const char* key) {
    if (key == nullptr)
        return false;
    for (const char* p = key; *p != '\0'; ++p)
        if (static_cast<unsigned char>(*p) >= 0x80)
            return false;
    return PropertyListTextIsStorable(key);
}

// The identifier names a file: it must not be able to leave its folder.
bool IdentifierIsFileName(const std::string& identifier) {
    return !identifier.empty() && identifier[0] != '.' && identifier.find('/') == std::string::npos &&
           identifier.size() <= kMaxPathBytes && PropertyListTextIsStorable(identifier);
}

std::string PathFor(Store store, const std::string& identifier) {
    return store == Store::User ? UserPreferencesFilePath(identifier) : OwnPreferencesFilePath(identifier);
}

// Creates every folder above the file, user-only; folders already there are
// left as they are.
bool MakeFoldersFor(const std::string& path) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), kFolderMode) == 0) {
            // The creation mask may have narrowed the mode; make it exact.
            chmod(folder.c_str(), kFolderMode);
            continue;
        }
        if (errno != EEXIST)
            return false;
    }
    return true;
}

bool ReadDictionary(const std::string& path, PropertyListNode& dict) {
    return !path.empty() && ReadPropertyListFile(path, dict) == PropertyListFileRead::Ok && dict.IsDictionary();
}

std::optional<PropertyListNode> ReadStoreValue(Store store, const std::string& identifier, const char* key) {
    PropertyListNode dict;
    if (!ReadDictionary(PathFor(store, identifier), dict))
        return std::nullopt;
    const PropertyListNode* value = PropertyListFind(dict, key);
    if (value == nullptr)
        return std::nullopt;
    return *value;
}

// The own file's value; when the file lacks the key, the application's
// value from the user store (its standard search list).
std::optional<PropertyListNode> ReadOwnPreference(const char* key, const std::string& identifier) {
    std::optional<PropertyListNode> value = ReadStoreValue(Store::Own, identifier, key);
    if (value)
        return value;
    return ReadStoreValue(Store::User, identifier, key);
}

// Sets or (for a null value) removes the key in one store's file, which is
// rewritten whole under the store's lock, so that another process's change
// made meanwhile is not lost. A missing file, or a property list whose root
// is not a dictionary, starts over as an empty dictionary; a file that is
// there but cannot be read is never replaced: it may hold every other
// setting. False, with `why` saying what failed, when the file could not be
// written: for the user store that is "cannot be synchronised".
bool WriteStoreFile(const std::string& path, const char* key, const char* value, std::string& why) {
    // Nothing to remove from a store that was never written: leave no
    // folder, lock or empty file behind.
    struct stat status {};
    if (value == nullptr && stat(path.c_str(), &status) != 0 && errno == ENOENT)
        return true;
    if (!MakeFoldersFor(path)) {
        why = std::string("Cannot make its folder: ") + std::strerror(errno);
        return false;
    }
    const std::string lockPath = path + ".lock";
    FileLock lock;
    const std::chrono::milliseconds wait = locksNotHad.count(lockPath) == 0 ? kLockWait : std::chrono::milliseconds(0);
    if (!lock.Lock(lockPath, kFileMode, wait, why)) {
        if (errno == EWOULDBLOCK && wait.count() == 0)
            why += " (not waited for again)";
        else if (errno == EWOULDBLOCK)
            locksNotHad.insert(lockPath);
        return false;
    }
    locksNotHad.erase(lockPath);
    PropertyListNode dict;
    switch (ReadPropertyListFile(path, dict, &why)) {
    case PropertyListFileRead::Ok:
        if (!dict.IsDictionary())
            dict = PropertyListNode{"dict", {}, {}, {}};
        break;
    case PropertyListFileRead::Missing:
        if (value == nullptr)
            return true;
        dict = PropertyListNode{"dict", {}, {}, {}};
        break;
    case PropertyListFileRead::Unreadable:
        return false;
    }
    if (value != nullptr)
        PropertyListSetString(dict, key, value);
    else if (!PropertyListRemove(dict, key))
        return true;
    return WritePropertyListFile(path, dict, kFileMode, &why);
}

// WriteStoreFile on the store's file; a failure is reported.
bool WriteStoreValue(Store store, const std::string& identifier, const char* key, const char* value) {
    std::string path = PathFor(store, identifier);
    if (path.empty())
        return false;
    std::string why;
    if (WriteStoreFile(path, key, value, why))
        return true;
    if (writeReport)
        writeReport("Preferences not written to \"" + path + "\": " + why);
    return false;
}

// True when a get would take this value (a non-empty string short enough
// to come back).
bool Answers(const std::optional<PropertyListNode>& value) {
    return value && value->IsString() && !value->text.empty() && value->text.size() <= kMaxValueBytes;
}

char* ConvertValue(const std::optional<PropertyListNode>& value) {
    return Answers(value) ? strdup(value->text.c_str()) : nullptr;
}

// The value a get in this order gives, or null.
char* LookUp(const StoreOrder& order, const std::string& identifier, const char* key) {
    for (int i = 0; i < order.count; ++i) {
        std::optional<PropertyListNode> value = order.stores[i] == Store::User
                                                    ? ReadStoreValue(Store::User, identifier, key)
                                                    : ReadOwnPreference(key, identifier);
        if (char* text = ConvertValue(value))
            return text;
    }
    return nullptr;
}

void ListStoreKeys(Store store, const std::string& identifier, const char* prefix,
                   std::unique_ptr<PreferenceKeyList>& result) {
    PropertyListNode dict;
    if (!ReadDictionary(PathFor(store, identifier), dict))
        return;
    size_t prefixLength = prefix != nullptr ? std::strlen(prefix) : 0;
    for (const PropertyListNode& entry : dict.children) {
        if (prefix != nullptr && strncasecmp(entry.key.c_str(), prefix, prefixLength) != 0)
            continue;
        if (!result)
            result = std::make_unique<PreferenceKeyList>();
        result->PushFront(entry.key.c_str());
    }
}

}  // namespace

std::string UserPreferencesFilePath(const std::string& identifier) {
    if (!IdentifierIsFileName(identifier))
        return {};
    std::string folder = UserConfigFolder();
    if (folder.empty())
        return {};
    std::string path = folder + "/" + identifier + ".plist";
    return path.size() <= kMaxPathBytes ? path : std::string();
}

std::string OwnPreferencesFilePath(const std::string& identifier) {
    if (!IdentifierIsFileName(identifier))
        return {};
    std::string folder = UserDataFolder();
    if (folder.empty())
        return {};
    char path[kMaxPathBytes + 1];
    int length = std::snprintf(path, sizeof path, "%s/Quillfen/Preferences/%s.plist", folder.c_str(),
                               identifier.c_str());
    if (length < 0 || static_cast<size_t>(length) > kMaxPathBytes)
        return {};
    return path;
}

bool SetPreference(PreferenceMode mode, const char* key, const char* value, const PreferencesAppId* appId) {
    StoreOrder order;
    appId = Holder(appId);
    if (appId == nullptr || !KeyIsUsable(key) || !OrderFor(mode, order))
        return false;
    if (value != nullptr && value[0] == '\0')
        value = nullptr;
    // A value the file cannot carry fails the call rather than removing
    // what is stored.
    if (value != nullptr && !PropertyListTextIsStorable(value))
        return false;
    const std::string& identifier = appId->identifier;
    bool written = false;
    for (int i = 0; i < order.count && !written; ++i) {
        // A value in the first store still answers every get of this mode:
        // writing the second one would change nothing that is read.
        if (i > 0 && value != nullptr && Answers(ReadStoreValue(order.stores[0], identifier, key)))
            return false;
        if (!WriteStoreValue(order.stores[i], identifier, key, value))
            continue;
        written = true;
        if (order.moveKey)
            WriteStoreValue(order.stores[1 - i], identifier, key, nullptr);
    }
    if (!written || value != nullptr)
        return written;
    // A removal is done only when a get of this mode finds nothing left.
    char* left = LookUp(order, identifier, key);
    bool nothingLeft = left == nullptr;
    std::free(left);
    return nothingLeft;
}

char* GetPreference(PreferenceMode mode, const char* key, const PreferencesAppId* appId) {
    StoreOrder order;
    appId = Holder(appId);
    if (appId == nullptr || !KeyIsUsable(key) || !OrderFor(mode, order))
        return nullptr;
    return LookUp(order, appId->identifier, key);
}

bool SetOwnPreference(const PreferencesAppId* appId, const char* key, const char* value) {
    return SetPreference(PREFS_OWN_FILE, key, value, appId);
}

char* GetPreferenceAnyStore(const PreferencesAppId* appId, const char* key) {
    return GetPreference(PREFS_USER_FIRST, key, appId);
}

bool SetDefaultOwnPreference(const char* key, const char* value) {
    return SetPreference(PREFS_OWN_FILE, key, value, nullptr);
}

char* GetDefaultPreference(const char* key) { return GetPreference(PREFS_USER_FIRST, key, nullptr); }

void SetPreferenceWriteReport(void (*report)(const std::string& line)) { writeReport = report; }

void SetDefaultPreferencesAppId(const char* identifier) {
    defaultPrefsAppId.identifier = identifier != nullptr ? identifier : "";
}

char* GetDefaultPreferencesAppId() {
    if (defaultPrefsAppId.identifier.empty())
        return nullptr;
    return strdup(defaultPrefsAppId.identifier.c_str());
}

PreferenceKeyList::~PreferenceKeyList() {
    while (first_ != nullptr) {
        Node* next = first_->next;
        std::free(first_->key);
        delete first_;
        first_ = next;
    }
}

void PreferenceKeyList::PushFront(const char* key) { first_ = new Node{first_, strdup(key)}; }

std::unique_ptr<PreferenceKeyList> ListPreferenceKeys(PreferenceMode mode, const char* prefix,
                                                      const PreferencesAppId* appId) {
    std::unique_ptr<PreferenceKeyList> result;
    appId = Holder(appId);
    StoreOrder order;
    if (appId == nullptr || mode == PREFS_OWN_FIRST_MOVE || mode == PREFS_USER_FIRST_MOVE || !OrderFor(mode, order))
        return result;
    for (int i = 0; i < order.count; ++i)
        ListStoreKeys(order.stores[i], appId->identifier, prefix, result);
    return result;
}
