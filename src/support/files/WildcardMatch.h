// Matching a name against a pattern where '*' matches any run of characters
// (also none) and '?' any single character; other characters match
// themselves, case-sensitively.
#pragma once

// Null when `name` does not match. Otherwise a pointer into `name`: to the
// part matched by a final '*' when the pattern ends with one, else to the
// name's terminating NUL. Any thread.
const char* WildcardMatch(const char* pattern, const char* name);
