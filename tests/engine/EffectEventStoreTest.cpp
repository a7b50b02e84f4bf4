#include "EngineFixture.h"

#include "engine/midi/EffectEventStore.h"

namespace {

using enginetest::EventList;
using enginetest::midiEvent;

TEST(EffectEventStoreTest, KeepsCopiesOfMidiEventsListByList) {
    EffectEventStore store;
    VstMidiEvent sysex{};
    sysex.type = kVstSysExType;
    {
        EventList first({midiEvent(0x90, 1, 1, 0), sysex, midiEvent(0x93, 2, 1, 0)});
        store.append(first.get());
        first[0].midiData[1] = 99;  // the sender reuses its list: our copy stays
    }
    EventList second({midiEvent(0x91, 3, 1, 0)});
    store.append(second.get());
    EventList onlySysex({sysex});
    store.append(onlySysex.get());  // nothing worth keeping: no list
    store.append(nullptr);
    EXPECT_EQ(store.listCount(), 2);
    EXPECT_EQ(store.eventCount(), 3);

    VstEventList into(EffectEventStore::kMaxEvents);
    ASSERT_TRUE(store.gather(0, 0xFFFF, into));
    ASSERT_EQ(into.size(), 2);
    EXPECT_EQ(reinterpret_cast<VstMidiEvent*>(into.get()->events[0])->midiData[1], 1);
    ASSERT_TRUE(store.gather(0, 0x0008, into));  // channel 4 only
    ASSERT_EQ(into.size(), 1);
    EXPECT_EQ(reinterpret_cast<VstMidiEvent*>(into.get()->events[0])->midiData[1], 2);
    ASSERT_TRUE(store.gather(1, 0x0001, into));
    EXPECT_TRUE(into.empty());
    EXPECT_FALSE(store.gather(2, 0xFFFF, into));

    store.clear();
    EXPECT_TRUE(store.empty());
    EXPECT_FALSE(store.gather(0, 0xFFFF, into));
}

TEST(EffectEventStoreTest, HeldListsWaitForReleaseAndOutliveAClear) {
    EffectEventStore store;
    EventList live({midiEvent(0x90, 1, 1, 0)});
    EventList held({midiEvent(0x90, 2, 1, 0), midiEvent(0x90, 3, 1, 0)});
    EventList later({midiEvent(0x90, 4, 1, 0)});
    store.append(live.get());
    store.append(held.get(), true);
    store.append(later.get(), true);

    VstEventList into(EffectEventStore::kMaxEvents);
    ASSERT_TRUE(store.gather(1, 0xFFFF, into));
    EXPECT_TRUE(into.empty());  // not before its release

    // A clear drops what was deliverable and keeps the held lists in order.
    store.clear();
    EXPECT_EQ(store.listCount(), 2);
    EXPECT_EQ(store.eventCount(), 3);
    store.releaseHeld();
    ASSERT_TRUE(store.gather(0, 0xFFFF, into));
    ASSERT_EQ(into.size(), 2);
    EXPECT_EQ(reinterpret_cast<VstMidiEvent*>(into.get()->events[0])->midiData[1], 2);
    EXPECT_EQ(reinterpret_cast<VstMidiEvent*>(into.get()->events[1])->midiData[1], 3);
    ASSERT_TRUE(store.gather(1, 0xFFFF, into));
    ASSERT_EQ(into.size(), 1);
    EXPECT_EQ(reinterpret_cast<VstMidiEvent*>(into.get()->events[0])->midiData[1], 4);
    store.clear();
    EXPECT_TRUE(store.empty());
}

TEST(EffectEventStoreTest, DropsWhatExceedsItsCapacity) {
    // Every sender fills its share; together they fill the store.
    EffectEventStore store;
    int senders[6];
    std::vector<VstMidiEvent> many(1500, midiEvent(0x90, 1, 1, 0));
    EventList big(many);
    for (int k = 0; k < 4; ++k) store.append(big.get(), false, &senders[k]);
    EXPECT_EQ(store.eventCount(), EffectEventStore::kMaxEvents);
    EXPECT_EQ(store.listCount(), 4);
    store.append(big.get(), false, &senders[4]);  // no room: no list
    EXPECT_EQ(store.listCount(), 4);

    store.clear();
    EventList one({midiEvent(0x90, 1, 1, 0)});
    for (int sender = 0; sender < 6; ++sender)
        for (int k = 0; k < EffectEventStore::kMaxLists; ++k) store.append(one.get(), false, &senders[sender]);
    EXPECT_EQ(store.listCount(), EffectEventStore::kMaxLists);
}

TEST(EffectEventStoreTest, OneFloodingSenderLeavesRoomForTheOthers) {
    EffectEventStore store;
    int flooder = 0;
    int bigSender = 0;
    int drummer = 0;
    EventList one({midiEvent(0x90, 1, 1, 0)});
    std::vector<VstMidiEvent> many(1500, midiEvent(0x90, 2, 1, 0));
    EventList big(many);
    // Held or not, from its own thread or the render's: one share at most,
    // in lists and in events.
    for (int k = 0; k < 10 * EffectEventStore::kMaxLists; ++k) store.append(one.get(), k % 2 == 0, &flooder);
    EXPECT_EQ(store.listCount(), EffectEventStore::kMaxListsPerSender);
    const int flooded = store.eventCount();
    EXPECT_LE(flooded, EffectEventStore::kMaxEventsPerSender);
    store.append(big.get(), false, &bigSender);
    store.append(big.get(), true, &bigSender);
    EXPECT_EQ(store.listCount(), EffectEventStore::kMaxListsPerSender + 1);
    EXPECT_EQ(store.eventCount(), flooded + EffectEventStore::kMaxEventsPerSender);

    store.append(one.get(), false, &drummer);
    store.append(big.get(), false, &drummer);
    EXPECT_EQ(store.listCount(), EffectEventStore::kMaxListsPerSender + 3);
    EXPECT_EQ(store.eventCount(), flooded + 2 * EffectEventStore::kMaxEventsPerSender);

    // Its held lists outlive the block; the flood gets no more room then.
    store.clear();
    for (int k = 0; k < EffectEventStore::kMaxLists; ++k) store.append(one.get(), true, &flooder);
    EXPECT_LE(store.listCount(), EffectEventStore::kMaxListsPerSender);
    store.append(one.get(), false, &drummer);
    VstEventList into(EffectEventStore::kMaxEvents);
    EXPECT_TRUE(store.gather(store.listCount() - 1, 0xFFFF, into));
    EXPECT_EQ(into.size(), 1);
}

TEST(EffectEventStoreTest, ASendersListsJoinOnceItHasItsShareOfLists) {
    EffectEventStore store;
    int sender = 0;
    int other = 0;
    EventList one({midiEvent(0x90, 1, 1, 0)});
    // 40 one-note lists: 16 lists, the last holding the 25 that came after
    // the first 15; nothing dropped.
    for (int k = 0; k < 40; ++k) EXPECT_EQ(store.append(one.get(), false, &sender), 0);
    EXPECT_EQ(store.listCount(), EffectEventStore::kMaxListsPerSender);
    EXPECT_EQ(store.eventCount(), 40);
    VstEventList into(EffectEventStore::kMaxEvents);
    ASSERT_TRUE(store.gather(EffectEventStore::kMaxListsPerSender - 1, 0xFFFF, into));
    EXPECT_EQ(into.size(), 25);
    // A list of someone else in between: the sender's next list has no list
    // of its own to join without moving stored events, so it is dropped and
    // counted; a held list never joins a deliverable one.
    store.append(one.get(), false, &other);
    EXPECT_EQ(store.append(one.get(), false, &sender), 1);
    EXPECT_EQ(store.append(one.get(), true, &other), 0);
    EXPECT_EQ(store.append(one.get(), true, &sender), 1);
    // Beyond the sender's events the rest of a list is dropped and counted.
    std::vector<VstMidiEvent> many(1000, midiEvent(0x90, 2, 1, 0));
    EventList big(many);
    int third = 0;
    EXPECT_EQ(store.append(big.get(), false, &third), 1000 - EffectEventStore::kMaxEventsPerSender);
}

}  // namespace

