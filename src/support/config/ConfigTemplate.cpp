/*
 * Stores and replays one template's lines. Each line is a strdup copy freed by the destructor, and
 * the arguments are owned and replaced by Start. NextLine walks the list from `cursor`, putting
 * arguments into each line it copies.
 */
#include "support/config/ConfigTemplate.h"

#include <cstdlib>
#include <cstring>

ConfigTemplate::ConfigTemplate(ConfigTemplate&& other) noexcept
    : inUse(other.inUse), cursor(other.cursor), arguments(other.arguments) {
    // The moved-from template gives up its lines, cursor and arguments, so its destructor frees
    // nothing.
    lines.head = other.lines.head;
    other.lines.head = nullptr;
    other.cursor = nullptr;
    other.arguments = nullptr;
    other.inUse = 0;
}

ConfigTemplate::~ConfigTemplate() {
    for (auto* node = lines.head; node != nullptr; node = node->next)
        std::free(node->value);
    delete arguments;
}

void ConfigTemplate::AddLine(const char* line) { lines.PushFront(strdup(line != nullptr ? line : "")); }

void ConfigTemplate::Start(StringVector* newArguments) {
    inUse = 1;
    cursor = lines.head;
    if (newArguments != nullptr) {
        delete arguments;
        arguments = newArguments;
    }
}

bool ConfigTemplate::NextLine(char* buffer, size_t size) {
    if (cursor == nullptr || size == 0)
        return false;
    const char* line = cursor->value;
    cursor = cursor->next;
    size_t count = arguments != nullptr ? arguments->Size() : 0;
    size_t out = 0;
    auto put = [&](const char* text, size_t length) {
        // Copying stops one byte short of `size` so the NUL always fits; a longer result is cut
        // off.
        while (length-- > 0 && out + 1 < size)
            buffer[out++] = *text++;
    };
    for (const char* p = line; *p != '\0' && out + 1 < size; ++p) {
        // $n is replaced only when n is at most the argument count, else it is copied as written:
        // with arguments "a" and "b", "x$2$3" gives "xb$3".
        if (p[0] == '$' && p[1] >= '1' && p[1] <= '9' && static_cast<size_t>(p[1] - '0') <= count) {
            const char* argument = arguments->At(static_cast<size_t>(p[1] - '1'));
            put(argument, std::strlen(argument));
            ++p;
        } else {
            put(p, 1);
        }
    }
    buffer[out] = '\0';
    return true;
}
