#include "EngineFixture.h"

#include "engine/midi/EffectEventStore.h"
#include "engine/midi/VstEventList.h"

#include <vector>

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
    ASSERT_TRUE(store.gatherList(0, 0xFFFF, into));
    ASSERT_EQ(into.size(), 2);
    EXPECT_EQ(reinterpret_cast<VstMidiEvent*>(into.get()->events[0])->midiData[1], 1);
    ASSERT_TRUE(store.gatherList(0, 0x0008, into));  // channel 4 only
    ASSERT_EQ(into.size(), 1);
    EXPECT_EQ(reinterpret_cast<VstMidiEvent*>(into.get()->events[0])->midiData[1], 2);
    ASSERT_TRUE(store.gatherList(1, 0x0001, into));
    EXPECT_TRUE(into.empty());
    EXPECT_FALSE(store.gatherList(2, 0xFFFF, into));

    store.clear();
    EXPECT_TRUE(store.empty());
    EXPECT_FALSE(store.gatherList(0, 0xFFFF, into));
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
    ASSERT_TRUE(store.gatherList(1, 0xFFFF, into));
    EXPECT_TRUE(into.empty());  // not before its release

    // A clear drops what was deliverable and keeps the held lists in order.
    store.clear();
    EXPECT_EQ(store.listCount(), 2);
    EXPECT_EQ(store.eventCount(), 3);
    store.releaseHeld();
    ASSERT_TRUE(store.gatherList(0, 0xFFFF, into));
    ASSERT_EQ(into.size(), 2);
    EXPECT_EQ(reinterpret_cast<VstMidiEvent*>(into.get()->events[0])->midiData[1], 2);
    EXPECT_EQ(reinterpret_cast<VstMidiEvent*>(into.get()->events[1])->midiData[1], 3);
    ASSERT_TRUE(store.gatherList(1, 0xFFFF, into));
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
    EXPECT_TRUE(store.gatherList(store.listCount() - 1, 0xFFFF, into));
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
    ASSERT_TRUE(store.gatherList(EffectEventStore::kMaxListsPerSender - 1, 0xFFFF, into));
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

// The events a drummer would get from the deliverable lists: status, note,
// deltaFrames.
struct Delivered {
    int status, data1, deltaFrames;
    bool operator==(const Delivered&) const = default;
};

std::vector<Delivered> deliverable(EffectEventStore& store) {
    VstEventList into(EffectEventStore::kMaxEvents);
    store.gather(store.listCount(), 0xFFFF, tandorhost::kMaxFrames, into);
    std::vector<Delivered> out;
    for (int k = 0; k < into.size(); ++k) {
        const auto* event = reinterpret_cast<const VstMidiEvent*>(into.get()->events[k]);
        out.push_back({static_cast<unsigned char>(event->midiData[0]), event->midiData[1], event->deltaFrames});
    }
    return out;
}

VstMidiEvent at(VstMidiEvent event, int deltaFrames) {
    event.deltaFrames = deltaFrames;
    return event;
}

TEST(EffectEventStoreTest, EndsPastTheSendersRoomReachTheNextBlockAtItsStart) {
    // 16 note-ons, a list of another plug-in, 16 note-offs: the sender has
    // used its lists and someone else's is last, so the note-offs wait for
    // the next block, where they come first. None is dropped.
    int sender = 0;
    int other = 0;
    EffectEventStore store;
    for (int note = 0; note < 16; ++note) {
        EventList on({at(midiEvent(0x90, 36 + note, 100, 0), 1000)});
        EXPECT_EQ(store.append(on.get(), false, &sender), 0);
    }
    EventList another({midiEvent(0x99, 60, 100, 0)});
    store.append(another.get(), false, &other);
    for (int note = 0; note < 16; ++note) {
        EventList off({midiEvent(0x80, 36 + note, 0, 0)});
        EXPECT_EQ(store.append(off.get(), false, &sender), 0);
    }
    EXPECT_EQ(store.waitingEnds(), 16);
    EventList laterOn({midiEvent(0x90, 36, 100, 0)});
    EXPECT_EQ(store.append(laterOn.get(), false, &sender), 1);  // its end still waits
    EXPECT_EQ(deliverable(store).size(), 17u);

    store.clear();
    EXPECT_EQ(store.waitingEnds(), 0);
    EXPECT_TRUE(deliverable(store).empty());  // held until the next block starts
    store.releaseHeld();
    std::vector<Delivered> expected;
    for (int note = 0; note < 16; ++note) expected.push_back({0x80, 36 + note, 0});
    EXPECT_EQ(deliverable(store), expected);
    store.clear();
    EXPECT_TRUE(store.empty());
}

TEST(EffectEventStoreTest, OverItsShareASenderLosesNewNotesButNotItsEnds) {
    int sender = 0;
    EffectEventStore store;
    std::vector<VstMidiEvent> flood(EffectEventStore::kMaxEventsPerSender, midiEvent(0x90, 40, 100, 0));
    EventList full(flood);
    EXPECT_EQ(store.append(full.get(), false, &sender), 0);
    // Every kind of end, twice for note 36 (one waits per note), among new
    // events that are dropped and counted.
    EventList mixed({midiEvent(0x91, 50, 100, 0), midiEvent(0x81, 36, 64, 0), midiEvent(0xC1, 3, 0, 0),
                     midiEvent(0x91, 37, 0, 0), midiEvent(0xB1, 64, 0, 0), midiEvent(0xB1, 64, 127, 0),
                     midiEvent(0xB1, 123, 0, 0), midiEvent(0x81, 36, 20, 0)});
    EXPECT_EQ(store.append(mixed.get(), false, &sender), 3);
    EXPECT_EQ(store.waitingEnds(), 4);
    store.clear();
    store.releaseHeld();
    EXPECT_EQ(deliverable(store), (std::vector<Delivered>{{0x81, 36, 0}, {0x91, 37, 0}, {0xB1, 123, 0}, {0xB1, 64, 0}}));
    VstEventList into(EffectEventStore::kMaxEvents);
    store.gather(store.listCount(), 0xFFFF, tandorhost::kMaxFrames, into);
    // The later note-off for 36 took the earlier one's place, velocity too.
    EXPECT_EQ(reinterpret_cast<const VstMidiEvent*>(into.get()->events[0])->midiData[2], 20);
}

TEST(EffectEventStoreTest, DeliveryIsInTimeOrderAndNoEndComesBeforeWhatItEnds) {
    int first = 0;
    int second = 0;
    EffectEventStore store;
    // A merged list whose note-off says frame 0 after its note-on at 1000,
    // and a second sender whose note falls between.
    EventList on({at(midiEvent(0x90, 36, 100, 0), 1000)});
    EventList early({at(midiEvent(0x91, 38, 100, 0), 100)});
    EventList off({at(midiEvent(0x80, 36, 0, 0), 0)});
    EventList inOneList({at(midiEvent(0x92, 40, 100, 0), 700), at(midiEvent(0x82, 40, 0, 0), 5),
                         at(midiEvent(0x92, 41, 100, 0), 20)});
    store.append(on.get(), false, &first);
    store.append(early.get(), false, &second);
    store.append(off.get(), false, &first);
    store.append(inOneList.get(), false, &second);
    // A sender's events never go back in time; the senders' events merge.
    EXPECT_EQ(deliverable(store), (std::vector<Delivered>{{0x91, 38, 100},
                                                          {0x92, 40, 700},
                                                          {0x82, 40, 700},
                                                          {0x92, 41, 700},
                                                          {0x90, 36, 1000},
                                                          {0x80, 36, 1000}}));
    // Only the list built for delivery was ordered: the store kept the order
    // the events came in, so lists already handed out stay as they were.
    VstEventList firstList(EffectEventStore::kMaxEvents);
    ASSERT_TRUE(store.gatherList(0, 0xFFFF, firstList));
    ASSERT_EQ(firstList.size(), 1);
    EXPECT_EQ(reinterpret_cast<const VstMidiEvent*>(firstList.get()->events[0])->midiData[1], 36);
}

TEST(EffectEventStoreTest, ManySendersMergeInTimeOrderEachInItsOwnOrder) {
    // 40 senders, lists of 1 to 30 events at scattered frames: the delivery
    // list is in time order, and every sender's events keep their order.
    EffectEventStore store;
    int senders[40];
    unsigned seed = 7;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) & 0xFFFF);
    };
    int stored = 0;
    for (int s = 0; s < 40; ++s) {
        std::vector<VstMidiEvent> events;
        const int count = 1 + next() % 30;
        for (int e = 0; e < count; ++e) events.push_back(at(midiEvent(0x90 | s % 16, s, e, 0), next() % 256));
        EventList list(events);
        ASSERT_EQ(store.append(list.get(), false, &senders[s]), 0);
        stored += count;
    }
    VstEventList into(EffectEventStore::kMaxEvents);
    store.gather(store.listCount(), 0xFFFF, tandorhost::kMaxFrames, into);
    ASSERT_EQ(into.size(), stored);
    std::vector<int> lastOfSender(40, -1);
    for (int k = 0; k < into.size(); ++k) {
        const auto* event = reinterpret_cast<const VstMidiEvent*>(into.get()->events[k]);
        if (k > 0) {
            ASSERT_LE(into.get()->events[k - 1]->deltaFrames, event->deltaFrames) << k;
        }
        const int sender = event->midiData[1];
        ASSERT_EQ(event->midiData[2], lastOfSender[sender] + 1) << "sender " << sender;
        lastOfSender[sender] = event->midiData[2];
    }
}

}  // namespace

