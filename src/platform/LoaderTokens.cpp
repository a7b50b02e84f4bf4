#include "platform/LoaderTokens.h"

#include <algorithm>
#include <cctype>

namespace {

// Debian's glibc is built with its libraries in lib/x86_64-linux-gnu.
constexpr const char* kLib = "lib/x86_64-linux-gnu";

bool isNameCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The length of the token `name` at `at` (just after a '$') of `text`, "$"
// not counted: "NAME" or "{NAME}"; 0 when none stands there.
std::size_t tokenLength(const std::string& text, std::size_t at, const std::string& name) {
    const bool braced = at < text.size() && text[at] == '{';
    const std::size_t start = braced ? at + 1 : at;
    if (text.compare(start, name.size(), name) != 0)
        return 0;
    const std::size_t end = start + name.size();
    if (braced)
        return end < text.size() && text[end] == '}' ? name.size() + 2 : 0;
    return end < text.size() && isNameCharacter(text[end]) ? 0 : name.size();
}

// `text` with "$ORIGIN" read as `origin`, and "$LIB" and "$PLATFORM" as
// `lib` and `platform` unless they are null (then kept as written).
std::string expand(const std::string& text, const std::string& origin, const char* lib, const char* platform) {
    std::string expanded;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '$') {
            expanded += text[i++];
            continue;
        }
        std::size_t length = 0;
        if ((length = tokenLength(text, i + 1, "ORIGIN")) != 0) {
            expanded += origin;
        } else if (lib && (length = tokenLength(text, i + 1, "LIB")) != 0) {
            expanded += lib;
        } else if (platform && (length = tokenLength(text, i + 1, "PLATFORM")) != 0) {
            expanded += platform;
        } else {
            expanded += '$';
        }
        i += 1 + length;
    }
    return expanded;
}

}  // namespace

const std::vector<std::string>& LoaderPlatforms() {
    // "x86_64" from the kernel; glibc puts "haswell" or "xeon_phi" in its
    // place on Intel processors that have what those stand for.
    static const std::vector<std::string> platforms = {"x86_64", "haswell", "xeon_phi"};
    return platforms;
}

std::string ExpandOriginToken(const std::string& text, const std::string& origin) {
    return expand(text, origin, nullptr, nullptr);
}

std::optional<std::string> ExpandOrigin(const std::string& text, const std::string& origin) {
    // The '$' looked for is the text's own, not one in `origin`.
    if (ExpandOriginToken(text, std::string()).find('$') != std::string::npos)
        return std::nullopt;
    return ExpandOriginToken(text, origin);
}

std::vector<std::string> LoaderExpansions(const std::string& text, const std::string& origin) {
    if (text.find('$') == std::string::npos)
        return {text};
    std::vector<std::string> texts;
    for (const std::string& platform : LoaderPlatforms()) {
        std::string expanded = expand(text, origin, kLib, platform.c_str());
        if (std::find(texts.begin(), texts.end(), expanded) == texts.end())
            texts.push_back(std::move(expanded));
    }
    return texts;
}
