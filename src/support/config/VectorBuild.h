// Gathers elements in a list (newest first) and turns them into an array in
// the order they were pushed. Owns its list nodes and array, not the
// elements. One thread at a time.
#pragma once

#include "support/config/Mslist.h"

template <typename T>
class VectorBuild : public Mslist<T> {
public:
    VectorBuild() = default;
    virtual ~VectorBuild() { VectorBuild::Clear(); }

    // Moves the list into the array, oldest pushed first; the list is left
    // empty. An existing array is unbuilt first, so building twice gives the
    // same array.
    void Build();
    // Moves the array back to the end of the list, last element first, so a
    // list that ran newest first does so again.
    void Unbuild();
    // Frees the array and every list node; the elements are not freed.
    virtual void Clear();

    T* Array() const { return array_; }
    size_t Size() const { return count_; }

protected:
    T* array_ = nullptr;
    size_t count_ = 0;
};

template <typename T>
void VectorBuild<T>::Build() {
    Unbuild();
    size_t count = this->Count();
    if (count == 0)
        return;
    array_ = new T[count];
    count_ = count;
    for (size_t i = count; i-- > 0;)
        this->PopFront(&array_[i]);
}

template <typename T>
void VectorBuild<T>::Unbuild() {
    if (array_ == nullptr)
        return;
    for (size_t i = count_; i-- > 0;)
        this->Append(array_[i]);
    delete[] array_;
    array_ = nullptr;
    count_ = 0;
}

template <typename T>
void VectorBuild<T>::Clear() {
    delete[] array_;
    array_ = nullptr;
    count_ = 0;
    this->RemoveAll();
}
