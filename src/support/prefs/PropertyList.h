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

// Parses a whole document; true with `root` set to the element inside
// <plist> (or the document element when it is not <plist>'s). False for
// anything that is not well-formed XML or that declares entities.
bool ParsePropertyList(const char* data, size_t size, PropertyListNode& root);

// Reads and parses the file at `path`; false when it is missing, unreadable
// or not a property list. Any thread, one file at a time.
bool ReadPropertyListFile(const std::string& path, PropertyListNode& root);

// The document text for `root`, with its XML declaration.
std::string SerializePropertyList(const PropertyListNode& root);

// Writes the document to a temporary file beside `path` with `mode`
// permissions, flushes it to disk and renames it over `path`. True only
// when every step worked; a failure leaves the old file untouched.
bool WritePropertyListFile(const std::string& path, const PropertyListNode& root, unsigned mode);

// Dictionary entry named `key`, or null. `dict` must be a dictionary.
const PropertyListNode* PropertyListFind(const PropertyListNode& dict, const std::string& key);

// Sets `key` to a string value, replacing any entry of that name.
void PropertyListSetString(PropertyListNode& dict, const std::string& key, const std::string& value);

// Removes `key`; true when it was there.
bool PropertyListRemove(PropertyListNode& dict, const std::string& key);

// True when `text` can stand in a property list unchanged: valid UTF-8 with
// no control characters other than tab, line feed and carriage return.
bool PropertyListTextIsStorable(const std::string& text);
