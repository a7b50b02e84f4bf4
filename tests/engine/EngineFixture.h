// A small fixture for the engine tests: one engine, test drummers loaded
// through the bundle layer with the real host callback, event lists built
// from MIDI messages, and a wx log target that keeps what the engine logs.
#pragma once

#include "common/TestPlugins.h"
#include "engine/host/HostCallback.h"
#include "engine/host/tandorHost.h"

#include <gtest/gtest.h>
#include <wx/log.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace enginetest {

// Every log record the engine makes while it is installed.
class LogCapture : public wxLog {
public:
    struct Record {
        wxLogLevel level;
        std::string text;
        std::string function;
    };

    LogCapture() { previous_ = wxLog::SetActiveTarget(this); }
    ~LogCapture() override { wxLog::SetActiveTarget(previous_); }

    std::vector<Record> records;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override {
        records.push_back({level, msg.utf8_string(), info.func ? info.func : ""});
    }

private:
    wxLog* previous_ = nullptr;
};

// A VstMidiEvent as the block lists carry it.
inline VstMidiEvent midiEvent(int status, int data1, int data2, int input) {
    VstMidiEvent event{};
    event.type = kVstMidiType;
    event.byteSize = sizeof(VstMidiEvent);
    event.flags = kVstMidiEventIsRealtime;
    event.midiData[0] = static_cast<char>(status);
    event.midiData[1] = static_cast<char>(data1);
    event.midiData[2] = static_cast<char>(data2);
    event.midiData[3] = static_cast<char>(input);
    return event;
}

// A VstEvents list over caller-owned events.
class EventList {
public:
    explicit EventList(std::vector<VstMidiEvent> events) : events_(std::move(events)), list_(events_.size()) {
        for (auto& event : events_) list_.add(reinterpret_cast<VstEvent*>(&event));
    }
    VstEvents* get() { return list_.get(); }
    VstMidiEvent& operator[](std::size_t k) { return events_[k]; }

private:
    std::vector<VstMidiEvent> events_;
    VstEventList list_;
};

class EngineTest : public testing::Test {
protected:
    EngineTest() : host(std::make_unique<tandorhost>()) {}

    // Loads a test bundle with the engine's callback; fails the test when it
    // cannot. The instance stays open until the fixture ends (after the
    // engine has let go of it).
    testplugins::TestPlugin& load(const std::string& bundle = "TestDrummer2") {
        plugins.push_back(std::make_unique<testplugins::TestPlugin>(bundle + ".vst", &HostCallback));
        testplugins::TestPlugin& plugin = *plugins.back();
        EXPECT_TRUE(plugin.ok()) << plugin.error();
        return plugin;
    }

    // Loads a test drummer into drummer slot `slot`.
    testplugins::TestPlugin& loadInto(int slot, const std::string& bundle = "TestDrummer2") {
        testplugins::TestPlugin& plugin = load(bundle);
        EXPECT_TRUE(host->setEffect(plugin.effect(), slot));
        return plugin;
    }

    EffectSlot* slot(int k) { return host->slots[k].load(); }

    // Declared before the engine so that the engine goes first.
    std::vector<std::unique_ptr<testplugins::TestPlugin>> plugins;
    std::unique_ptr<tandorhost> host;
};

// The MIDI bytes of every event a test drummer received, list by list.
struct ReceivedEvent {
    int list;
    int status, data1, data2, input;
    int deltaFrames;
};

inline std::vector<ReceivedEvent> receivedEvents(const testdrummer::TestDrummerControl& control,
                                                 int fromList = 0) {
    std::vector<ReceivedEvent> out;
    const int lists = control.eventListCount.load(std::memory_order_acquire);
    for (int l = fromList; l < lists && l < testdrummer::kMaxEventLists; ++l) {
        const auto& list = control.eventLists[l];
        for (int e = 0; e < list.storedEvents; ++e) {
            const auto& event = list.events[e];
            out.push_back({l, event.bytes[24], event.bytes[25], event.bytes[26], event.bytes[27],
                           event.deltaFrames});
        }
    }
    return out;
}

}  // namespace enginetest
