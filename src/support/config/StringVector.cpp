/*
 * Add pushes a strdup copy to the front of the list; the destructor frees each copy, whether it
 * was moved into the array or left in the list.
 */
#include "support/config/StringVector.h"

#include <cstdlib>
#include <cstring>

StringVector::~StringVector() {
    for (size_t i = 0; i < count_; ++i)
        std::free(array_[i]);
    for (Node* node = head; node != nullptr; node = node->next)
        std::free(node->value);
}

void StringVector::Add(const char* text) { PushFront(strdup(text != nullptr ? text : "")); }
