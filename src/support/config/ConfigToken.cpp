/*
 * Cuts the next token out of a configuration line in place and moves the caller's cursor past it.
 */
#include "support/config/ConfigToken.h"

char* NextConfigToken(char*& cursor) {
    while (*cursor == ' ' || *cursor == '\t')
        ++cursor;
    char* token = cursor;
    if (*cursor == '"') {
        token = ++cursor;
        while (*cursor != '\0' && *cursor != '"' && *cursor != '\r' && *cursor != '\n') {
            if (static_cast<unsigned char>(*cursor) == 0x94)
                *cursor = '"';
            ++cursor;
        }
    } else {
        while (*cursor != '\0' && *cursor != ' ' && *cursor != '\t' && *cursor != '\r' && *cursor != '\n')
            ++cursor;
    }
    // At the end of the string the cursor stays on the NUL, so every later call returns an empty
    // token.
    if (*cursor != '\0')
        *cursor++ = '\0';
    return token;
}
