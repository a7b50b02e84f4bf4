// A singly linked list of values. It owns its nodes, never what the values
// point at. One thread at a time.
#pragma once

#include <cstddef>

template <typename T>
class Mslist {
public:
    struct Node {
        Node* next;
        T value;
    };

    Mslist() = default;
    Mslist(const Mslist&) = delete;
    Mslist& operator=(const Mslist&) = delete;
    ~Mslist() { RemoveAll(); }

    // Adds a node at the end.
    void Append(T value);
    // Adds a node at the front.
    void PushFront(T value) { head = new Node{head, value}; }
    // Takes the front node's value off; false when the list is empty.
    bool PopFront(T* value);
    // Replaces this list with a node-by-node copy of `other`, in the same order.
    void CopyFrom(const Mslist& other);
    // Turns the list around.
    void Reverse();
    // Frees every node (the values are left alone).
    void RemoveAll();
    // Number of nodes.
    size_t Count() const;
    bool IsEmpty() const { return head == nullptr; }

    Node* head = nullptr;
};

template <typename T>
void Mslist<T>::Append(T value) {
    Node** link = &head;
    while (*link != nullptr)
        link = &(*link)->next;
    *link = new Node{nullptr, value};
}

template <typename T>
bool Mslist<T>::PopFront(T* value) {
    if (head == nullptr)
        return false;
    Node* node = head;
    head = node->next;
    if (value != nullptr)
        *value = node->value;
    delete node;
    return true;
}

template <typename T>
void Mslist<T>::CopyFrom(const Mslist& other) {
    if (&other == this)
        return;
    RemoveAll();
    Node** link = &head;
    for (Node* node = other.head; node != nullptr; node = node->next) {
        *link = new Node{nullptr, node->value};
        link = &(*link)->next;
    }
}

template <typename T>
void Mslist<T>::Reverse() {
    Node* reversed = nullptr;
    while (head != nullptr) {
        Node* next = head->next;
        head->next = reversed;
        reversed = head;
        head = next;
    }
    head = reversed;
}

template <typename T>
void Mslist<T>::RemoveAll() {
    while (head != nullptr) {
        Node* next = head->next;
        delete head;
        head = next;
    }
}

template <typename T>
size_t Mslist<T>::Count() const {
    size_t count = 0;
    for (Node* node = head; node != nullptr; node = node->next)
        ++count;
    return count;
}
