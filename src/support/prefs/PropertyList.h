// The XML property-list form of a small settings file: a tree of typed
// elements whose root is normally a dictionary of string keys. Read with
// expat and written atomically, so a crash never leaves half a file.
#pragma once

#include <string>
#include <vector>

struct PropertyListNode {
    std::string type;   // element name: "dict", "array", "string", "integer", "true", ...
    std::string key;    // the key naming this node inside its dictionary
    std::string text;   // character data of a leaf element
    std::vector<PropertyListNode> children;  // entries of a "dict" or "array"

    bool IsDictionary() const { return type == "dict"; }
    bool IsString() const { return type == "string"; }
};

// Parses a whole document in the encoding it declares; true with `root` set
// to the element inside <plist> (or the document element when it is not
// <plist>'s). False for anything that is not well-formed XML or that
// declares entities. A key repeated in a dictionary keeps its last value.
bool ParsePropertyList(const char* data, size_t size, PropertyListNode& root);

enum class PropertyListFileRead {
    Ok,          // `root` holds the document
    Missing,     // no file there
    Unreadable,  // a file is there but could not be read or parsed, or is too large
};

// Reads and parses the file at `path`; a file over 1 MB is unreadable, and
// so is one reached through a link another user could have placed, another
// user's file, or anything but a regular file (never opened). `why` says
// what failed (when given). Any thread, one file at a time.
PropertyListFileRead ReadPropertyListFile(const std::string& path, PropertyListNode& root,
                                          std::string* why = nullptr);

// The document text for `root`, with its XML declaration.
std::string SerializePropertyList(const PropertyListNode& root);

// Writes the document to a temporary file beside `path`, the user's alone
// until complete, gives it `mode` permissions (never a set-id or sticky
// bit), flushes it to disk and renames it over `path`. The path is looked
// up as SaveTarget does: a link is followed only when no other user could
// have placed it (the user's own, a dotfiles link, leads to the file
// replaced, and the link stays); any other ends the write. True only when
// every step worked; a failure leaves the old file untouched, and `why`
// (when given) says what failed.
bool WritePropertyListFile(const std::string& path, const PropertyListNode& root, unsigned mode,
                           std::string* why = nullptr);

// Dictionary entry named `key`, or null. `dict` must be a dictionary.
const PropertyListNode* PropertyListFind(const PropertyListNode& dict, const std::string& key);

// Sets `key` to a string value, replacing any entry of that name.
void PropertyListSetString(PropertyListNode& dict, const std::string& key, const std::string& value);

// Removes `key`; true when it was there.
bool PropertyListRemove(PropertyListNode& dict, const std::string& key);

// True when `text` can stand in a property list unchanged: valid UTF-8 with
// no control characters other than tab, line feed and carriage return.
bool PropertyListTextIsStorable(const std::string& text);
