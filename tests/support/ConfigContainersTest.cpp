/*
 * Tests exercise the string-keyed hash table, the two vector builders and the plain list from the
 * config support code. StringHash tests check bucket placement and in-bucket order, the hash value
 * itself, growth once buckets fill, which side owns the strings on refused inserts and erases, and
 * value-type tables that make missing entries on demand. The VectorBuild tests check that building
 * keeps insertion order, that building twice is harmless, and that Unbuild returns the items
 * newest first. The Mslist test checks that a copy keeps order and points at the same values.
 */
#include "support/config/StringHash.h"
#include "support/config/StringVector.h"
#include "support/config/VectorBuild.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Walks the whole table through Begin/Next and keeps only keys whose BucketOf matches. The result
// therefore keeps the table's own iteration order, which lets a test check how keys are ordered
// inside one bucket.
std::vector<std::string> KeysOfBucket(const StringHash<char*>& table, uint32_t bucket) {
    std::vector<std::string> keys;
    for (auto it = table.Begin(); it.node != nullptr; it = table.Next(it))
        if (table.BucketOf(it.node->key) == bucket)
            keys.push_back(it.node->key);
    return keys;
}

// The keys go in out of order. The expectation is that one bucket holds them in strcmp order,
// "Click" < "Clicka" < "Clickz", whatever order they were inserted in.
TEST(StringHashTest, KeysSharingFourBytesShareABucketInStrcmpOrder) {
    StringHash<char*> table;
    // Fixes the bucket count so all three keys are known to land in one bucket.
    table.Rehash(8);
    table.Set("Clickz", "1");
    table.Set("Click", "2");
    table.Set("Clicka", "3");
    EXPECT_EQ(StringHash<char*>::Hash("Clickz"), StringHash<char*>::Hash("Click"));
    uint32_t bucket = table.BucketOf("Click");
    EXPECT_EQ(KeysOfBucket(table, bucket), (std::vector<std::string>{"Click", "Clicka", "Clickz"}));
}

TEST(StringHashTest, HashTakesBytesAsSignedValues) {
    // b0 = -1: W = S = 0xFFFFFFFF, so the hash is 0.
    EXPECT_EQ(StringHash<char*>::Hash("\xff"), 0u);
    // "ab": W = 97 + 16*98 = 1665, S = 195.
    EXPECT_EQ(StringHash<char*>::Hash("ab"), 1665u ^ 195u);
    // An empty key hashes to zero.
    EXPECT_EQ(StringHash<char*>::Hash(""), 0u);
}

// Thirty-two keys in eight buckets is four per bucket on average. The 33rd key pushes past that
// and doubles the bucket count from 8 to 16, and iteration and lookup still find every key.
TEST(StringHashTest, GrowsPastFourPerBucketAndFindsEveryKey) {
    StringHash<char*> table;
    table.Rehash(8);
    for (int i = 0; i < 32; ++i)
        table.Set(("key" + std::to_string(i)).c_str(), std::to_string(i).c_str());
    EXPECT_EQ(table.BucketCount(), 8u);
    table.Set("key32", "32");
    EXPECT_EQ(table.BucketCount(), 16u);
    EXPECT_EQ(table.EntryCount(), 33u);
    size_t walked = 0;
    for (auto it = table.Begin(); it.node != nullptr; it = table.Next(it))
        ++walked;
    EXPECT_EQ(walked, 33u);
    for (int i = 0; i <= 32; ++i)
        EXPECT_STREQ(table.Lookup(("key" + std::to_string(i)).c_str()), std::to_string(i).c_str());
    EXPECT_EQ(table.Lookup("key33"), nullptr);
}

TEST(StringHashTest, InsertUniqueAndSetKeepASingleEntry) {
    StringHash<char*> table;
    table.Set("X", "5");
    char* key = strdup("X");
    char* value = strdup("6");
    // The key exists already, so nothing is inserted and the returned position is the existing
    // entry with its old value.
    auto [position, inserted] = table.InsertUnique(key, value);
    EXPECT_FALSE(inserted);
    EXPECT_STREQ(position.node->value, "5");
    // The refused key and value stay the caller's.
    free(key);
    free(value);
    // Set replaces the value of an existing key instead of adding a second entry.
    table.Set("X", "7");
    EXPECT_EQ(table.EntryCount(), 1u);
    EXPECT_STREQ(table.Lookup("X"), "7");
    // Setting a variable to its own value must not read freed memory.
    table.Set("X", table.Lookup("X"));
    EXPECT_STREQ(table.Lookup("X"), "7");
}

TEST(StringHashTest, EraseGivesTheFollowingPosition) {
    StringHash<char*> table;
    for (const char* key : {"a", "b", "c", "d"})
        table.Set(key, key);
    std::vector<std::string> seen;
    auto it = table.Begin();
    while (it.node != nullptr) {
        seen.push_back(it.node->key);
        // The key and value are read before Erase, since afterwards `it` names the following node.
        // The test then frees them, so the erased entry's strings are no longer held by the table.
        char* key = it.node->key;
        char* value = it.node->value;
        it = table.Erase(it);
        free(key);
        free(value);
    }
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_EQ(table.EntryCount(), 0u);
    EXPECT_EQ(table.Lookup("a"), nullptr);
}

struct Record {
    int value = 0;
};

// For a value-type table, Get creates a zero-initialised record for a missing key and gives the
// same pointer on later calls. Lookup only finds and never creates.
TEST(StringHashTest, RecordTableMakesMissingRecordsEmpty) {
    StringHash<Record> table;
    Record* first = table.Get("drums");
    first->value = 3;
    EXPECT_EQ(table.Get("drums"), first);
    EXPECT_EQ(table.Lookup("drums")->value, 3);
    EXPECT_EQ(table.Lookup("bass"), nullptr);
    EXPECT_EQ(table.Get("bass")->value, 0);
}

TEST(VectorBuildTest, BuildsInInsertionOrderAndUnbuildsNewestFirst) {
    StringVector strings;
    strings.Add("one");
    strings.Add("two");
    strings.Add("three");
    strings.Build();
    ASSERT_EQ(strings.Size(), 3u);
    EXPECT_STREQ(strings.At(0), "one");
    EXPECT_STREQ(strings.At(1), "two");
    EXPECT_STREQ(strings.At(2), "three");
    EXPECT_EQ(strings.At(3), nullptr);
    // Building a second time leaves the same three strings in order, not six.
    strings.Build();
    ASSERT_EQ(strings.Size(), 3u);
    EXPECT_STREQ(strings.At(0), "one");
    EXPECT_STREQ(strings.At(2), "three");

    char a[] = "a", b[] = "b";
    VectorBuild<char*> vector;
    vector.PushFront(a);
    vector.PushFront(b);
    // After Build the pushed list reports empty. Unbuild then gives the items back with the newest
    // push first.
    vector.Build();
    EXPECT_TRUE(vector.IsEmpty());
    vector.Unbuild();
    ASSERT_EQ(vector.Count(), 2u);
    EXPECT_EQ(vector.head->value, b);
    EXPECT_EQ(vector.head->next->value, a);
}

// The copy holds the same value pointers in the same order. Reversing the copy is checked on the
// copy alone.
TEST(MslistTest, CopyFromKeepsOrderAndSharesValues) {
    char x[] = "x", y[] = "y";
    Mslist<char*> list;
    list.Append(x);
    list.Append(y);
    Mslist<char*> copy;
    copy.CopyFrom(list);
    ASSERT_EQ(copy.Count(), 2u);
    EXPECT_EQ(copy.head->value, x);
    EXPECT_EQ(copy.head->next->value, y);
    copy.Reverse();
    EXPECT_EQ(copy.head->value, y);
}

}  // namespace
