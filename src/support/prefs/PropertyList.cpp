/*
 * Reads and writes XML property lists as a tree of PropertyListNode values. Parsing runs expat
 * callbacks that keep a stack of open elements in ParseState; each closing element is attached to
 * its parent, or becomes the root, with a plist wrapper unwrapped to its first child.
 * ReadPropertyListFile opens the file through SaveTarget, reads up to a size limit and parses it.
 * WritePropertyListFile serialises the tree, writes it to a temporary file in the target's folder
 * and renames that file over the target. Small helpers find, set and remove dictionary entries by
 * key and check that text can be stored in XML.
 */
#include "support/prefs/PropertyList.h"

#include "platform/SaveTarget.h"

#include <expat.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace {

// Our files are a handful of flat keys; this only keeps a hostile file from
// exhausting the stack of the recursive writer.
constexpr size_t kMaxDepth = 64;
// A settings file is a few kilobytes; a larger one is not ours to parse
// (and every read of a store parses it whole).
constexpr size_t kMaxFileBytes = 1 << 20;

// The stack holds the open elements; pendingKeys and entryIndex run parallel to it, one entry per
// open element, pushed in OnStart and popped in OnEnd together.
struct ParseState {
    XML_Parser parser = nullptr;
    std::vector<PropertyListNode> stack;
    std::vector<std::string> pendingKeys;  // per open dictionary: the key read last
    // Per open dictionary: where each key's entry is among its children, so
    // that a repeated key replaces its entry without a search.
    std::vector<std::unordered_map<std::string, size_t>> entryIndex;
    PropertyListNode root;
    bool haveRoot = false;
    bool failed = false;
};

// ParsePropertyList checks `failed` after parsing as well as expat's status, so a handler's
// refusal always rejects the document.
void Fail(ParseState* state) {
    state->failed = true;
    XML_StopParser(state->parser, XML_FALSE);
}

void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char**) {
    auto* state = static_cast<ParseState*>(data);
    // Rejects nesting beyond 64 open elements and any element that starts after the root has
    // closed.
    if (state->stack.size() >= kMaxDepth || state->haveRoot) {
        Fail(state);
        return;
    }
    PropertyListNode node;
    // Only the element name is kept; attributes are ignored.
    node.type = name;
    state->stack.push_back(std::move(node));
    state->pendingKeys.emplace_back();
    state->entryIndex.emplace_back();
}

void XMLCALL OnEnd(void* data, const XML_Char*) {
    auto* state = static_cast<ParseState*>(data);
    PropertyListNode node = std::move(state->stack.back());
    state->stack.pop_back();
    state->pendingKeys.pop_back();
    state->entryIndex.pop_back();
    // The text of a container is only the whitespace between its children.
    if (!node.children.empty() || node.IsDictionary() || node.type == "array")
        node.text.clear();  // indentation between entries
    if (state->stack.empty()) {
        // A plist wrapper is replaced by its first child, and any further children are dropped; an
        // empty plist fails. A document without the wrapper uses its outer element as the root.
        if (node.type == "plist") {
            if (node.children.empty()) {
                Fail(state);
                return;
            }
            state->root = std::move(node.children.front());
        } else {
            state->root = std::move(node);
        }
        state->haveRoot = true;
        return;
    }
    PropertyListNode& parent = state->stack.back();
    if (parent.IsDictionary()) {
        // A key element becomes no child: its text waits for the next value in this dictionary.
        if (node.type == "key") {
            state->pendingKeys.back() = std::move(node.text);
            return;
        }
        // The pending key is cleared, so a value with no key before it gets an empty key. Example:
        // key a, string 1, key a, string 2 leaves one child a at index 0 with text 2.
        node.key = std::move(state->pendingKeys.back());
        state->pendingKeys.back().clear();
        // The last of repeated keys wins.
        auto [entry, added] = state->entryIndex.back().try_emplace(node.key, parent.children.size());
        if (!added) {
            parent.children[entry->second] = std::move(node);
            return;
        }
    }
    parent.children.push_back(std::move(node));
}

// Expat may split one text run over several calls, so the pieces are appended.
void XMLCALL OnText(void* data, const XML_Char* text, int length) {
    auto* state = static_cast<ParseState*>(data);
    if (!state->stack.empty())
        state->stack.back().text.append(text, static_cast<size_t>(length));
}

// Entity declarations have no place in a property list; refusing them also
// shuts out entity-expansion bombs.
void XMLCALL OnEntityDecl(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                          const XML_Char*, const XML_Char*, const XML_Char*) {
    Fail(static_cast<ParseState*>(data));
}

// Quotes are left as they are: in element content they need no escaping.
void AppendEscaped(std::string& out, const std::string& text) {
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        // A raw CR would come back as LF after XML line-end normalisation.
        case '\r': out += "&#13;"; break;
        default: out += c; break;
        }
    }
}

// Indents with one tab per depth, and a dictionary's child writes its key element first. An empty
// container and an empty non-string leaf (such as true) are written self-closing; a string writes
// both tags even when empty.
void AppendNode(std::string& out, const PropertyListNode& node, int depth, bool inDictionary) {
    std::string indent(static_cast<size_t>(depth), '\t');
    if (inDictionary) {
        out += indent + "<key>";
        AppendEscaped(out, node.key);
        out += "</key>\n";
    }
    out += indent;
    bool container = node.IsDictionary() || node.type == "array";
    if (container) {
        if (node.children.empty()) {
            out += "<" + node.type + "/>\n";
            return;
        }
        out += "<" + node.type + ">\n";
        for (const PropertyListNode& child : node.children)
            AppendNode(out, child, depth + 1, node.IsDictionary());
        out += indent + "</" + node.type + ">\n";
    } else if (node.text.empty() && !node.IsString()) {
        out += "<" + node.type + "/>\n";
    } else {
        out += "<" + node.type + ">";
        AppendEscaped(out, node.text);
        out += "</" + node.type + ">\n";
    }
}

// Retries after EINTR and continues after a short write; any other error returns false with errno
// left from write.
bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

// `root` is assigned only on success and is left untouched on failure.
bool ParsePropertyList(const char* data, size_t size, PropertyListNode& root) {
    ParseState state;
    // No fixed encoding: expat honours the one the document declares (or its
    // byte-order mark) and hands us UTF-8.
    state.parser = XML_ParserCreate(nullptr);
    if (state.parser == nullptr)
        return false;
    XML_SetUserData(state.parser, &state);
    XML_SetElementHandler(state.parser, OnStart, OnEnd);
    XML_SetCharacterDataHandler(state.parser, OnText);
    XML_SetEntityDeclHandler(state.parser, OnEntityDecl);
    bool ok = true;
    // Fed in pieces so sizes above INT_MAX never reach expat's int length.
    constexpr size_t kPiece = 1 << 20;
    size_t offset = 0;
    do {
        // Example: 2.5 MiB is fed as 1 MiB, 1 MiB and a final 0.5 MiB piece. An empty input still
        // makes one final call with a zero-length piece, which then fails for lack of a root.
        size_t piece = size - offset < kPiece ? size - offset : kPiece;
        bool last = offset + piece == size;
        if (XML_Parse(state.parser, data + offset, static_cast<int>(piece), last ? 1 : 0) != XML_STATUS_OK) {
            ok = false;
            break;
        }
        offset += piece;
    } while (offset < size);
    XML_ParserFree(state.parser);
    // An expat error, a handler's Fail, or a document with no closed root all reject.
    if (!ok || state.failed || !state.haveRoot)
        return false;
    root = std::move(state.root);
    return true;
}

// Missing versus Unreadable is decided from the errno that the failed find or open leaves: only
// ENOENT and ENOTDIR count as missing.
PropertyListFileRead ReadPropertyListFile(const std::string& path, PropertyListNode& root, std::string* reason) {
    std::string unasked;
    std::string& why = reason ? *reason : unasked;
    SaveTarget target;
    const int fd = target.find(path, why) ? target.openRegular(O_RDONLY, 0, why) : -1;
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? PropertyListFileRead::Missing : PropertyListFileRead::Unreadable;
    std::string bytes;
    char buffer[8192];
    bool readError = false;
    // Reads until end of file, or until the bytes pass the limit by up to one buffer. A file of
    // exactly 1 MiB is read to its end and accepted; one byte more is refused below.
    while (bytes.size() <= kMaxFileBytes) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            readError = n < 0;
            if (readError)
                why = "Cannot read \"" + path + "\": " + std::strerror(errno);
            break;
        }
        bytes.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    if (readError)
        return PropertyListFileRead::Unreadable;
    if (bytes.size() > kMaxFileBytes) {
        why = "\"" + path + "\" is larger than a settings file";
        return PropertyListFileRead::Unreadable;
    }
    if (!ParsePropertyList(bytes.data(), bytes.size(), root)) {
        why = "\"" + path + "\" is no property list this program reads";
        return PropertyListFileRead::Unreadable;
    }
    return PropertyListFileRead::Ok;
}

// The root is written at depth 0 inside the plist wrapper.
std::string SerializePropertyList(const PropertyListNode& root) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
    AppendNode(out, root, 0, false);
    out += "</plist>\n";
    return out;
}

// Readers of the path see either the old file or the complete new one, because the new text
// reaches the path only through a rename within the same folder.
bool WritePropertyListFile(const std::string& path, const PropertyListNode& root, unsigned mode, std::string* reason) {
    std::string unasked;
    std::string& why = reason ? *reason : unasked;
    SaveTarget target;
    if (!target.find(path, why))
        return false;
    std::string text = SerializePropertyList(root);
    std::string temporary;
    int fd = target.createTemporary(temporary, why);
    if (fd < 0)
        return false;
    // The final mode only once every byte is there.
    bool ok = WriteAll(fd, text) && fchmod(fd, static_cast<mode_t>(mode) & 0777) == 0 && fsync(fd) == 0;
    if (close(fd) != 0)
        ok = false;
    if (!ok)
        why = "Cannot write \"" + temporary + "\" beside \"" + path + "\": " + std::strerror(errno);
    if (ok && renameat(target.folder(), temporary.c_str(), target.folder(), target.name().c_str()) != 0) {
        why = "Cannot rename over \"" + path + "\": " + std::strerror(errno);
        ok = false;
    }
    // On any failure the temporary file is removed and the target is left as it was.
    if (!ok)
        unlinkat(target.folder(), temporary.c_str(), 0);
    return ok;
}

// A linear search that returns the first match; a parsed dictionary holds each key once because
// OnEnd replaces repeated keys.
const PropertyListNode* PropertyListFind(const PropertyListNode& dict, const std::string& key) {
    for (const PropertyListNode& child : dict.children)
        if (child.key == key)
            return &child;
    return nullptr;
}

// An existing entry is replaced by a string node in the same position, whatever its type was; a
// new key is appended at the end.
void PropertyListSetString(PropertyListNode& dict, const std::string& key, const std::string& value) {
    for (PropertyListNode& child : dict.children) {
        if (child.key == key) {
            child = PropertyListNode{"string", key, value, {}};
            return;
        }
    }
    dict.children.push_back(PropertyListNode{"string", key, value, {}});
}

// Removes the first match only; false when the key is absent, so a caller can skip rewriting the
// file.
bool PropertyListRemove(PropertyListNode& dict, const std::string& key) {
    for (auto it = dict.children.begin(); it != dict.children.end(); ++it) {
        if (it->key == key) {
            dict.children.erase(it);
            return true;
        }
    }
    return false;
}

// Refuses ASCII control characters other than tab, LF and CR, which XML 1.0 cannot carry, and any
// malformed UTF-8 sequence.
bool PropertyListTextIsStorable(const std::string& text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* end = p + text.size();
    while (p < end) {
        unsigned char c = *p;
        if (c < 0x80) {
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
                return false;
            ++p;
            continue;
        }
        int extra;
        unsigned minimum;
        unsigned codePoint;
        if ((c & 0xE0) == 0xC0) {
            extra = 1, minimum = 0x80, codePoint = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, minimum = 0x800, codePoint = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, minimum = 0x10000, codePoint = c & 0x07;
        } else {
            return false;
        }
        // `end - p` counts the lead byte too, so a lead byte needing 2 continuation bytes with
        // only 2 bytes left gives 2 <= 2 and is refused.
        if (end - p <= extra)
            return false;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (p[i] & 0x3F);
        }
        // Overlong forms, surrogates and the two non-characters XML refuses.
        if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF) ||
            codePoint == 0xFFFE || codePoint == 0xFFFF)
            return false;
        p += extra + 1;
    }
    return true;
}
