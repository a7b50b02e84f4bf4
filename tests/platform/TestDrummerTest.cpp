// The test drummer is the stand-in for real plug-ins in every later test:
// these tests pin down what those tests rely on it to do.
#include "common/TestPlugins.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using testdrummer::TestDrummerControl;
using testplugins::TestPlugin;

namespace {

// What the recording host saw of one call.
struct HostCall {
    // One record per call recordingHost gets with an effect; the fields hold its arguments as
    // passed.
    VstInt32 opcode;
    VstInt32 index;
    VstIntPtr value;
    float opt;
    std::string text;                 // ptr as a string, for audioMasterCanDo
    std::vector<VstMidiEvent> events; // copied list of audioMasterProcessEvents
    const VstEvents* list;            // the plug-in's own list pointer
};

// Shared by recordingHost and the tests; SetUp empties it, so each test sees only its own calls.
std::vector<HostCall> hostCalls;
// recordingHost hands out its address for audioMasterGetTime, so it must outlive the call; a test
// sets tempo before the plug-in asks.
VstTimeInfo hostTime{};

// Records the call, then answers. A call with no effect is answered without being recorded: 2400
// for audioMasterVersion, 0 for anything else.
VstIntPtr recordingHost(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    if (!effect) {
        return opcode == audioMasterVersion ? 2400 : 0;
    }
    HostCall call{opcode, index, value, opt, {}, {}, nullptr};
    if (opcode == audioMasterCanDo && ptr) {
        call.text = static_cast<const char*>(ptr);
    }
    if (opcode == audioMasterProcessEvents && ptr) {
        call.list = static_cast<const VstEvents*>(ptr);
        // Each event is copied as a VstMidiEvent whatever its type, so the record outlives the
        // plug-in's list.
        for (int i = 0; i < call.list->numEvents; ++i) {
            call.events.push_back(*reinterpret_cast<const VstMidiEvent*>(call.list->events[i]));
        }
    }
    hostCalls.push_back(call);
    // audioMasterGetTime gets the address of hostTime; audioMasterCanDo and audioMasterSizeWindow
    // get 1; all else 0.
    switch (opcode) {
        case audioMasterGetTime: return reinterpret_cast<VstIntPtr>(&hostTime);
        case audioMasterCanDo: return 1;
        case audioMasterSizeWindow: return 1;
        default: return 0;
    }
}

// Builds a MIDI event whose byteSize is the whole struct, with deltaFrames and three data bytes as
// given and every other field zero.
VstMidiEvent midiEvent(int delta, unsigned char status, unsigned char data1, unsigned char data2) {
    VstMidiEvent event{};
    event.type = kVstMidiType;
    event.byteSize = sizeof(VstMidiEvent);
    event.deltaFrames = delta;
    event.midiData[0] = static_cast<char>(status);
    event.midiData[1] = static_cast<char>(data1);
    event.midiData[2] = static_cast<char>(data2);
    return event;
}

class TestDrummer : public ::testing::Test {
protected:
    // hostCalls is global, so it is emptied before each test.
    void SetUp() override { hostCalls.clear(); }

    // Renders one block into fresh buffers of 2048 samples.
    std::vector<std::vector<float>> render(AEffect* effect, int frames) {
        // Every sample starts at 99, so a sample the plug-in did not write shows; frames must not
        // pass 2048.
        std::vector<std::vector<float>> buffers(effect->numOutputs, std::vector<float>(2048, 99.0f));
        std::vector<float*> outputs;
        for (auto& b : buffers) {
            outputs.push_back(b.data());
        }
        // No input buffers: processReplacing is given null for inputs, which the drummer counts in
        // nullInputsCalls.
        effect->processReplacing(effect, nullptr, outputs.data(), frames);
        return buffers;
    }
};

}  // namespace

TEST_F(TestDrummer, WritesTheChosenSignalOnEveryOutput) {
    for (const char* name : {"TestDrummer0.vst", "TestDrummer1.vst", "TestDrummer2.vst", "TestDrummer16.vst"}) {
        TestPlugin plugin(name);
        ASSERT_TRUE(plugin.ok()) << plugin.error();
        TestDrummerControl& c = *plugin.control();
        for (int signal : {testdrummer::kSignalConstant, testdrummer::kSignalRamp, testdrummer::kSignalNegativeOnly}) {
            c.signal = signal;
            auto out = render(plugin.effect(), 64);
            for (int ch = 0; ch < plugin.effect()->numOutputs; ++ch) {
                // Channel ch sits at (ch + 1) / 32: channel 0 at 0.03125, channel 1 at 0.0625. The
                // ramp at sample 63 of channel 0 is 0.03125 * 63 / 2048; the negative-only signal
                // alternates -level and -level / 2.
                const float level = static_cast<float>(ch + 1) / 32.0f;
                for (int i : {0, 1, 63}) {
                    const float expected = signal == testdrummer::kSignalConstant ? level
                                           : signal == testdrummer::kSignalRamp  ? level * i / 2048.0f
                                           : i % 2 == 0                          ? -level
                                                                                 : -level / 2.0f;
                    EXPECT_FLOAT_EQ(out[ch][i], expected) << name << " signal " << signal << " ch " << ch;
                }
                // Sample 64 is the first past the 64-frame block and must still hold 99.
                EXPECT_EQ(out[ch][64], 99.0f) << "wrote past the block";
            }
        }
        // Three signals, three blocks per plug-in, each with null inputs and real outputs.
        EXPECT_EQ(c.processCalls, 3);
        EXPECT_EQ(c.nullInputsCalls, 3);
        EXPECT_EQ(c.nullOutputsCalls, 0);
    }
}

TEST_F(TestDrummer, RecordsEveryEventListWithBytesDeltasAndThread) {
    TestPlugin plugin("TestDrummer2.vst");
    ASSERT_TRUE(plugin.ok()) << plugin.error();
    VstMidiEvent a = midiEvent(0, 0x99, 36, 100), b = midiEvent(17, 0xFA, 0, 0);
    // Laid out as VstEvents is, but with room for two event pointers.
    struct {
        VstInt32 numEvents;
        VstIntPtr reserved;
        VstEvent* events[2];
    } list{2, 0, {reinterpret_cast<VstEvent*>(&a), reinterpret_cast<VstEvent*>(&b)}};
    std::thread audio([&] {
        plugin.effect()->dispatcher(plugin.effect(), effProcessEvents, 0, 0, &list, 0.0f);
    });
    // The handle is read before join, while the thread is still joinable; it is compared with the
    // tag the drummer recorded on that thread.
    const std::uint64_t audioThread = static_cast<std::uint64_t>(audio.native_handle());
    audio.join();

    const TestDrummerControl& c = *plugin.control();
    ASSERT_EQ(c.eventListCount.load(std::memory_order_acquire), 1);
    const auto& recorded = c.eventLists[0];
    EXPECT_EQ(recorded.opcode, effProcessEvents);
    EXPECT_EQ(recorded.numEvents, 2);
    EXPECT_EQ(recorded.thread, audioThread);
    EXPECT_NE(recorded.thread, testdrummer::currentThreadTag());
    EXPECT_EQ(recorded.events[1].deltaFrames, 17);
    EXPECT_EQ(std::memcmp(recorded.events[0].bytes, &a, 32), 0);
    // Byte 24 of a VstMidiEvent is midiData[0], so this is the status 0xFA of event b.
    EXPECT_EQ(recorded.events[1].bytes[24], 0xFA);
    EXPECT_EQ(testdrummer::countDispatches(c, effProcessEvents), 1);
}

TEST_F(TestDrummer, CallsTheHostBackInItsNextBlockOrAtOnce) {
    TestPlugin plugin("TestDrummer2.vst", &recordingHost);
    ASSERT_TRUE(plugin.ok()) << plugin.error();
    TestDrummerControl& c = *plugin.control();
    c.tempoToSend = 97.5f;
    c.sizeWidth = 640;
    c.sizeHeight = 480;
    c.timeFlagsToAsk = kVstTempoValid;
    hostTime.tempo = 133.0;
    c.eventsToSend[0] = midiEvent(5, 0x90, 38, 90);
    c.eventsToSendCount = 1;
    c.pendingCommands = testdrummer::kCommandKitboxStarted | testdrummer::kCommandKitboxStopped |
                        testdrummer::kCommandSendTempo | testdrummer::kCommandSendEvents |
                        testdrummer::kCommandSizeWindow | testdrummer::kCommandGetTime;
    // Setting pendingCommands calls no one; the commands run inside the next processReplacing.
    EXPECT_TRUE(hostCalls.empty()) << "commands wait for the next block";
    render(plugin.effect(), 256);

    // The six commands come back in a fixed order: KitboxStarted, KitboxStopped, tempo, events,
    // window size, then time.
    ASSERT_EQ(hostCalls.size(), 6u);
    EXPECT_EQ(hostCalls[0].opcode, audioMasterCanDo);
    EXPECT_EQ(hostCalls[0].text, "KitboxStarted");
    EXPECT_EQ(hostCalls[1].text, "KitboxStopped");
    EXPECT_EQ(hostCalls[2].opcode, audioMasterVendorSpecific);
    EXPECT_EQ(hostCalls[2].index, FourCharCode("quil"));
    EXPECT_EQ(hostCalls[2].value, FourCharCode("temp"));
    EXPECT_EQ(hostCalls[2].opt, 97.5f);
    EXPECT_EQ(hostCalls[3].opcode, audioMasterProcessEvents);
    ASSERT_EQ(hostCalls[3].events.size(), 1u);
    EXPECT_EQ(hostCalls[3].events[0].deltaFrames, 5);
    EXPECT_EQ(hostCalls[3].events[0].midiData[1], 38);
    EXPECT_EQ(hostCalls[4].opcode, audioMasterSizeWindow);
    EXPECT_EQ(hostCalls[4].index, 640);
    EXPECT_EQ(hostCalls[4].value, 480);
    EXPECT_EQ(hostCalls[5].opcode, audioMasterGetTime);
    EXPECT_EQ(hostCalls[5].value, kVstTempoValid);
    EXPECT_EQ(c.timeInfoValid, 1);
    EXPECT_EQ(c.timeInfo.tempo, 133.0);
    EXPECT_EQ(c.callbackResults[testdrummer::kCallbackKitboxStarted], 1);
    // The tempo callback ran on this test's own thread, since render calls processReplacing here.
    EXPECT_EQ(c.callbackThread[testdrummer::kCallbackTempo], testdrummer::currentThreadTag());

    c.pendingCommands = testdrummer::kCommandSendTempo;
    // runTestDrummerCommands runs pending commands at once and returns the ones it ran: one more
    // host call, the second tempo callback.
    EXPECT_EQ(testdrummer::runTestDrummerCommands(plugin.effect()), testdrummer::kCommandSendTempo);
    EXPECT_EQ(hostCalls.size(), 7u);
    EXPECT_EQ(c.callbacksMade[testdrummer::kCallbackTempo], 2);

    // everyBlockCommands repeats in each block while set: two blocks give callbacks three and
    // four, and the block after clearing gives none.
    c.everyBlockCommands = testdrummer::kCommandSendTempo;
    render(plugin.effect(), 256);
    render(plugin.effect(), 256);
    c.everyBlockCommands = 0;
    render(plugin.effect(), 256);
    EXPECT_EQ(c.callbacksMade[testdrummer::kCallbackTempo], 4);
}

TEST_F(TestDrummer, ThrowsWhenToldFromProcessOrEvents) {
    TestPlugin plugin("TestDrummer16.vst");
    ASSERT_TRUE(plugin.ok()) << plugin.error();
    TestDrummerControl& c = *plugin.control();
    std::strcpy(c.throwMessage, "kick drum on fire");
    // kCommandThrowStandard throws a std::runtime_error carrying throwMessage, from inside
    // processReplacing.
    c.pendingCommands = testdrummer::kCommandThrowStandard;
    try {
        render(plugin.effect(), 32);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "kick drum on fire");
    }
    c.pendingCommands = testdrummer::kCommandThrowOther;
    EXPECT_THROW(render(plugin.effect(), 32), int);
    // The third block throws nothing: each pending throw is gone after it fires.
    EXPECT_NO_THROW(render(plugin.effect(), 32));

    VstEvents empty{};
    c.throwInProcessEvents = 1;
    EXPECT_THROW(plugin.effect()->dispatcher(plugin.effect(), effProcessEvents, 0, 0, &empty, 0.0f),
                 std::runtime_error);
    c.throwInProcessEvents = 2;
    EXPECT_THROW(plugin.effect()->dispatcher(plugin.effect(), effProcessEvents, 0, 0, &empty, 0.0f), int);
    // Each throwInProcessEvents setting throws once (1 a std::runtime_error, 2 an int); the call
    // after them returns 1.
    EXPECT_EQ(plugin.effect()->dispatcher(plugin.effect(), effProcessEvents, 0, 0, &empty, 0.0f), 1);
}

TEST_F(TestDrummer, AnswersChunkKeyPinAndNameQueries) {
    TestPlugin plugin("TestDrummer16.vst");
    ASSERT_TRUE(plugin.ok()) << plugin.error();
    AEffect* e = plugin.effect();
    TestDrummerControl& c = *plugin.control();

    const char state[] = "\x01\x00\x02saved";
    // sizeof state counts the closing NUL; effGetChunk must hand back the same bytes and that
    // size, through the pointer it writes into data.
    ASSERT_EQ(e->dispatcher(e, effSetChunk, 0, sizeof state, const_cast<char*>(state), 0.0f), 1);
    void* data = nullptr;
    ASSERT_EQ(e->dispatcher(e, effGetChunk, 0, 0, &data, 0.0f), static_cast<VstIntPtr>(sizeof state));
    EXPECT_EQ(std::memcmp(data, state, sizeof state), 0);

    c.keyDownResult = 1;
    EXPECT_EQ(e->dispatcher(e, effEditKeyDown, 'a', 0, nullptr, 2.0f), 1);
    EXPECT_EQ(c.lastKeyIndex, 'a');
    EXPECT_EQ(c.lastKeyOpt, 2.0f);

    VstPinProperties pin{};
    // Of the 16 outputs, index 14 is the stereo "Room" and index 3 the mono "Out 4"; index 16 is
    // past the last, so the call returns 0.
    EXPECT_EQ(e->dispatcher(e, effGetOutputProperties, 14, 0, &pin, 0.0f), 1);
    EXPECT_STREQ(pin.label, "Room");
    EXPECT_TRUE(pin.flags & kVstPinIsStereo);
    EXPECT_EQ(e->dispatcher(e, effGetOutputProperties, 3, 0, &pin, 0.0f), 1);
    EXPECT_STREQ(pin.label, "Out 4");
    EXPECT_FALSE(pin.flags & kVstPinIsStereo);
    EXPECT_EQ(e->dispatcher(e, effGetOutputProperties, 16, 0, &pin, 0.0f), 0);

    char text[256];
    e->dispatcher(e, effGetProductString, 0, 0, text, 0.0f);
    EXPECT_STREQ(text, "TestDrummer16");
    e->dispatcher(e, effGetEffectName, 0, 0, text, 0.0f);
    EXPECT_STREQ(text, "TestDrummer16 Drums");
    e->dispatcher(e, effGetVendorString, 0, 0, text, 0.0f);
    EXPECT_STREQ(text, "Tandor Test Plug-ins");
    EXPECT_EQ(e->dispatcher(e, effGetVstVersion, 0, 0, nullptr, 0.0f), 2400);
}

TEST_F(TestDrummer, EditorIsAnX11ChildOfTheGivenWindow) {
    if (!std::getenv("DISPLAY")) {
        GTEST_SKIP() << "no X display";
    }
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    Window parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 500, 400, 0, 0, 0);
    // XSync makes the server create the parent before the plug-in puts its editor inside it.
    XSync(display, False);

    TestPlugin plugin("TestDrummer2.vst");
    ASSERT_TRUE(plugin.ok()) << plugin.error();
    AEffect* e = plugin.effect();
    TestDrummerControl& c = *plugin.control();
    // ERect is top, left, bottom, right: 123 is the height and 321 the width, as the attributes
    // checked below show.
    c.editorRect = ERect{0, 0, 123, 321};
    ERect* rect = nullptr;
    EXPECT_EQ(e->dispatcher(e, effEditGetRect, 0, 0, &rect, 0.0f), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right, 321);
    // The parent window's id goes in ptr; the editor's own window comes back in editorWindow.
    ASSERT_EQ(e->dispatcher(e, effEditOpen, 0, 0, reinterpret_cast<void*>(parent), 0.0f), 1);
    ASSERT_EQ(c.editorOpen, 1);

    Window root = 0, reportedParent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // XQueryTree gives the editor window's parent as the server sees it; the child list it
    // allocates is freed at once, unused.
    ASSERT_TRUE(XQueryTree(display, c.editorWindow, &root, &reportedParent, &children, &count));
    if (children) {
        XFree(children);
    }
    EXPECT_EQ(reportedParent, parent);
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display, c.editorWindow, &attributes));
    EXPECT_EQ(attributes.width, 321);
    EXPECT_EQ(attributes.height, 123);

    e->dispatcher(e, effEditClose, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(c.editorOpen, 0);
    XDestroyWindow(display, parent);
    XCloseDisplay(display);
}
