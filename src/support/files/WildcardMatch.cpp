#include "support/files/WildcardMatch.h"

#include <cstring>

namespace {

// Whether `segment` (length `length`, '?' matching any character) matches
// at `at`; the name may not end inside it.
bool SegmentMatches(const char* segment, size_t length, const char* at) {
    for (size_t k = 0; k < length; ++k) {
        if (at[k] == '\0' || (segment[k] != '?' && segment[k] != at[k]))
            return false;
    }
    return true;
}

}  // namespace

const char* WildcardMatch(const char* pattern, const char* name) {
    if (pattern == nullptr || name == nullptr)
        return nullptr;
    // Literal phase, up to the first '*'.
    while (*pattern != '\0' && *pattern != '*') {
        if (*name == '\0' || (*pattern != '?' && *pattern != *name))
            return nullptr;
        ++pattern;
        ++name;
    }
    if (*pattern == '\0')
        return *name == '\0' ? name : nullptr;
    // Star phase: `pattern` stands at a '*'.
    for (;;) {
        if (pattern[1] == '\0')
            return name;
        const char* segment = pattern + 1;
        const char* segmentEnd = std::strchr(segment, '*');
        if (segmentEnd == nullptr) {
            // The last segment has to reach the name's end.
            size_t length = std::strlen(segment);
            size_t remaining = std::strlen(name);
            if (remaining < length)
                return nullptr;
            const char* at = name + remaining - length;
            return SegmentMatches(segment, length, at) ? at + length : nullptr;
        }
        size_t length = static_cast<size_t>(segmentEnd - segment);
        // Leftmost position first; a segment once placed is never moved.
        const char* at = name;
        for (;; ++at) {
            if (SegmentMatches(segment, length, at))
                break;
            if (std::strlen(at) <= length)
                return nullptr;
        }
        name = at + length;
        pattern = segmentEnd;
        if (*name == '\0')
            return pattern[1] == '\0' ? name : nullptr;
    }
}
