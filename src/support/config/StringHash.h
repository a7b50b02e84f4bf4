// A hash table from owned string keys to values, used for the variables
// (StringHash<char*>) and templates (StringHash<ConfigTemplate>) of the
// configuration language. Keys sharing their first four bytes share a
// bucket; inside a bucket the nodes stay in ascending strcmp order. The
// table doubles when it averages more than 4 entries per bucket and never
// shrinks. One thread at a time.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

template <typename T>
class StringHash {
public:
    struct Node {
        Node* next;
        char* key;  // owned
        T value;
    };
    // A position: (node, table); the end is (null, null).
    struct Iterator {
        Node* node = nullptr;
        const StringHash* table = nullptr;
        bool operator==(const Iterator&) const = default;
    };

    StringHash() = default;
    StringHash(const StringHash&) = delete;
    StringHash& operator=(const StringHash&) = delete;
    ~StringHash() { Destroy(); }

    // The node with an equal key, or End().
    Iterator Find(const char* key) const;
    // The value for `key` (the string for char*, the record's address
    // otherwise), or null.
    auto Lookup(const char* key) const;
    // Inserts (key, value) when the key is absent, taking ownership of the
    // key (and value); otherwise changes nothing and gives the existing
    // position with false. A table without buckets gets 8 first.
    std::pair<Iterator, bool> InsertUnique(char* key, T value);
    // Moves every node into `newCount` buckets (a power of two) keeping the
    // order inside buckets; on an empty table this is how a table is made.
    void Rehash(uint32_t newCount);
    // Unlinks and frees the node (for char*: neither key nor value; for a
    // record: its own resources, not the key); gives the following position.
    Iterator Erase(Iterator position);
    // Frees every key and value, all nodes and the buckets.
    void Destroy();
    // Frees all nodes and the buckets, leaving keys and values alone.
    void FreeBuckets();

    Iterator Begin() const;
    Iterator End() const { return {}; }
    Iterator Next(Iterator position) const;

    uint32_t BucketCount() const { return bucketCount_; }
    uint32_t EntryCount() const { return entryCount_; }
    // The bucket that `key` lands in (bucket count must be non-zero).
    uint32_t BucketOf(const char* key) const { return Hash(key) & (bucketCount_ - 1); }

    // char* only: stores a copy of `value` under `key`, freeing an old value;
    // gives the stored copy.
    const char* Set(const char* key, const char* value)
        requires std::is_same_v<T, char*>;
    // Records only: the record named `name`, made empty when absent; valid
    // until its node is erased.
    T* Get(const char* name)
        requires(!std::is_same_v<T, char*>);

    // W XOR S over the first four bytes (as signed 8-bit values).
    static uint32_t Hash(const char* key);

private:
    // Where a key sits or would sit in its bucket: the link that points at
    // the first node whose key is not below it.
    Node** LinkFor(Node** bucket, const char* key) const;

    Node** buckets_ = nullptr;
    uint32_t bucketCount_ = 0;
    uint32_t entryCount_ = 0;
};

template <typename T>
uint32_t StringHash<T>::Hash(const char* key) {
    uint32_t w = 0;
    uint32_t s = 0;
    for (int i = 0; i < 4 && key[i] != '\0'; ++i) {
        auto b = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(key[i])));
        w += b << (4 * i);
        s += b;
    }
    return w ^ s;
}

template <typename T>
typename StringHash<T>::Node** StringHash<T>::LinkFor(Node** link, const char* key) const {
    while (*link != nullptr && std::strcmp((*link)->key, key) < 0)
        link = &(*link)->next;
    return link;
}

template <typename T>
typename StringHash<T>::Iterator StringHash<T>::Find(const char* key) const {
    if (bucketCount_ == 0 || key == nullptr)
        return End();
    Node** link = LinkFor(&buckets_[BucketOf(key)], key);
    if (*link != nullptr && std::strcmp((*link)->key, key) == 0)
        return {*link, this};
    return End();
}

template <typename T>
auto StringHash<T>::Lookup(const char* key) const {
    Iterator it = Find(key);
    if constexpr (std::is_same_v<T, char*>)
        return it.node != nullptr ? it.node->value : static_cast<char*>(nullptr);
    else
        return it.node != nullptr ? &it.node->value : static_cast<T*>(nullptr);
}

template <typename T>
std::pair<typename StringHash<T>::Iterator, bool> StringHash<T>::InsertUnique(char* key, T value) {
    if (bucketCount_ == 0)
        Rehash(8);
    Node** link = LinkFor(&buckets_[BucketOf(key)], key);
    if (*link != nullptr && std::strcmp((*link)->key, key) == 0)
        return {{*link, this}, false};
    Node* node = new Node{*link, key, std::move(value)};
    *link = node;
    ++entryCount_;
    if (entryCount_ > 4 * bucketCount_)
        Rehash(bucketCount_ * 2);
    return {{node, this}, true};
}

template <typename T>
void StringHash<T>::Rehash(uint32_t newCount) {
    if (newCount == 0 || (newCount & (newCount - 1)) != 0)
        return;
    Node** fresh = new Node*[newCount]();
    Node** old = buckets_;
    uint32_t oldCount = bucketCount_;
    buckets_ = fresh;
    bucketCount_ = newCount;
    for (uint32_t b = 0; b < oldCount; ++b) {
        Node* node = old[b];
        while (node != nullptr) {
            Node* next = node->next;
            Node** link = LinkFor(&buckets_[BucketOf(node->key)], node->key);
            node->next = *link;
            *link = node;
            node = next;
        }
    }
    delete[] old;
}

template <typename T>
typename StringHash<T>::Iterator StringHash<T>::Begin() const {
    for (uint32_t b = 0; b < bucketCount_; ++b)
        if (buckets_[b] != nullptr)
            return {buckets_[b], this};
    return End();
}

template <typename T>
typename StringHash<T>::Iterator StringHash<T>::Next(Iterator position) const {
    if (position.node == nullptr)
        return End();
    if (position.node->next != nullptr)
        return {position.node->next, this};
    for (uint32_t b = BucketOf(position.node->key) + 1; b < bucketCount_; ++b)
        if (buckets_[b] != nullptr)
            return {buckets_[b], this};
    return End();
}

template <typename T>
typename StringHash<T>::Iterator StringHash<T>::Erase(Iterator position) {
    Node* node = position.node;
    if (node == nullptr)
        return End();
    Iterator following = Next(position);
    Node** link = &buckets_[BucketOf(node->key)];
    while (*link != node)
        link = &(*link)->next;
    *link = node->next;
    --entryCount_;
    delete node;
    return following;
}

template <typename T>
void StringHash<T>::Destroy() {
    Iterator it = Begin();
    while (it.node != nullptr) {
        char* key = it.node->key;
        if constexpr (std::is_same_v<T, char*>) {
            char* value = it.node->value;
            it = Erase(it);
            std::free(value);
        } else {
            it = Erase(it);
        }
        std::free(key);
    }
    FreeBuckets();
}

template <typename T>
void StringHash<T>::FreeBuckets() {
    for (uint32_t b = 0; b < bucketCount_; ++b) {
        Node* node = buckets_[b];
        while (node != nullptr) {
            Node* next = node->next;
            delete node;
            node = next;
        }
    }
    delete[] buckets_;
    buckets_ = nullptr;
    bucketCount_ = 0;
    entryCount_ = 0;
}

template <typename T>
const char* StringHash<T>::Set(const char* key, const char* value)
    requires std::is_same_v<T, char*>
{
    // Copy first: `value` may be the very string being replaced (SET X $X).
    char* copy = strdup(value != nullptr ? value : "");
    Iterator it = Find(key);
    if (it.node == nullptr)
        it = InsertUnique(strdup(key), nullptr).first;
    std::free(it.node->value);
    it.node->value = copy;
    return copy;
}

template <typename T>
T* StringHash<T>::Get(const char* name)
    requires(!std::is_same_v<T, char*>)
{
    Iterator it = Find(name);
    if (it.node == nullptr)
        it = InsertUnique(strdup(name), T()).first;
    return &it.node->value;
}
