// A TEMPLATE of the configuration language: lines recorded between
// TEMPLATE and END, played back by USE with $1 to $9 replaced by the USE
// line's arguments. Lives inside the file's template table.
#pragma once

#include "support/config/Mslist.h"
#include "support/config/StringVector.h"

#include <cstddef>

class ConfigTemplate {
public:
    ConfigTemplate() = default;
    ConfigTemplate(ConfigTemplate&& other) noexcept;
    ConfigTemplate(const ConfigTemplate&) = delete;
    ConfigTemplate& operator=(const ConfigTemplate&) = delete;
    ~ConfigTemplate();

    // Pushes a copy of `line` at the front (lines run newest first while
    // recording).
    void AddLine(const char* line);
    // Marks the template in use and puts the cursor at the first line; given
    // arguments (owned from now on) replace, and delete, the old ones.
    void Start(StringVector* arguments);
    // Copies the line at the cursor into `buffer` (at most size - 1 bytes and
    // a NUL) with "$1" to "$9" replaced by the arguments the template has,
    // and advances; false when no line is left.
    bool NextLine(char* buffer, size_t size);

    Mslist<char*> lines;                     // owned strings
    int inUse = 0;                           // being recorded or played
    Mslist<char*>::Node* cursor = nullptr;   // next line to play
    StringVector* arguments = nullptr;       // owned
};
