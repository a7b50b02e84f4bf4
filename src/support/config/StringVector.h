// A VectorBuild that owns copies of its strings.
#pragma once

#include "support/config/VectorBuild.h"

class StringVector : private VectorBuild<char*> {
public:
    StringVector() = default;
    StringVector(const StringVector&) = delete;
    StringVector& operator=(const StringVector&) = delete;
    ~StringVector() override;

    // Pushes a copy of `text` at the front of the list.
    void Add(const char* text);

    using VectorBuild<char*>::Build;
    using VectorBuild<char*>::Unbuild;
    using VectorBuild<char*>::Size;

    // Element `index` of the built array, or null beyond it.
    const char* At(size_t index) const { return index < count_ ? array_[index] : nullptr; }
};
