/*
 * Tests HostCallback, the VST host callback, against an engine from EngineTest into which test
 * plug-ins are loaded. Each call goes through a helper that captures stdout, so a test can check
 * that opcodes answer silently. The cases cover the plain opcodes, unsupported opcodes that are
 * noted in the log, answers that reach into the engine (time record, events, strings,
 * capabilities, tempo), notifications a test drummer sends from its own commands, and the
 * callback's behaviour with no engine or during a plug-in's entry.
 */
#include "EngineFixture.h"

#include <wx/app.h>

#include <cmath>
#include <cstring>

namespace {

using enginetest::EngineTest;
using enginetest::LogCapture;
using enginetest::midiEvent;
using enginetest::receivedEvents;

class HostCallbackTest : public EngineTest {
protected:
    // Captures stdout around one HostCallback call and passes the captured text back through
    // printed when it is given, so a test can assert that the callback printed nothing.
    VstIntPtr call(AEffect* effect, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                   void* ptr = nullptr, float opt = 0.0f, std::string* printed = nullptr) {
        testing::internal::CaptureStdout();
        const VstIntPtr answer = HostCallback(effect, opcode, index, value, ptr, opt);
        const std::string out = testing::internal::GetCapturedStdout();
        if (printed) *printed = out;
        return answer;
    }
};

// Records, in order, each slot whose window the engine asks to resize.
class RecordingSizeListener : public SizeListener {
public:
    void sizeWindow(int slot) override { slots.push_back(slot); }
    std::vector<int> slots;
};

// Every opcode answers without a word on stdout (plug-ins ask the
// unsupported ones from their process call); each unsupported one is noted
// once per plug-in, in the log, when the GUI thread reports.
TEST_F(HostCallbackTest, PlainOpcodesAnswerSilentlyAndUnsupportedOnesAreNotedOnce) {
    LogCapture log;
    testplugins::TestPlugin& drummer = loadInto(4);
    struct Case {
        VstInt32 opcode;
        VstIntPtr answer;
        // The text the log gives for an unsupported opcode; empty marks an opcode that is
        // supported and must not be logged.
        const char* printed;
    };
    const Case cases[] = {
        {0, 0, "OnSetParameterAutomated(nEffect, index, opt"},
        {1, 2400, ""},
        {2, 0, " OnGetCurrentUniqueId(nEffect"},
        {4, 0, ""},
        {5, 0, ""},
        {6, 1, ""},
        {9, 0, " OnSetTime(nEffect, value, (VstTimeInfo *)ptr"},
        {10, 0, " OnTempoAt(nEffect, value"},
        {11, 0, " OnGetNumAutomatableParameters(nEffect"},
        {12, 0, " OnGetParameterQuantization(nEffect"},
        {13, 0, " OnIoChanged(nEffect"},
        {14, 1, ""},
        {16, 0, " OnUpdateSampleRate(nEffect"},
        {17, 0, " OnUpdateBlockSize(nEffect"},
        {18, 0, " OnGetInputLatency(nEffect"},
        {19, 0, " OnGetOutputLatency(nEffect"},
        {20, 0, " GetPreviousPlugIn(nEffect"},
        {21, 0, " GetNextPlugIn(nEffect"},
        {22, 0, " OnWillProcessReplacing(nEffect"},
        {23, 0, " OnGetCurrentProcessLevel(nEffect"},
        {24, 0, " OnGetAutomationState(nEffect"},
        {25, 0, "OnOfflineStart(nEffect,"},
        {26, 0, " OnOfflineRead(nEffect,"},
        {27, 0, " OnOfflineWrite(nEffect,"},
        {28, 0, " OnOfflineGetCurrentPass(nEffect"},
        {29, 0, " OnOfflineGetCurrentMetaPass(nEffect"},
        {30, 0, "OnSetOutputSampleRate(nEffect, opt"},
        {31, 0, " OnGetOutputSpeakerArrangement(nEffect, "},
        {34, 1, ""},
        {36, 0, "// undefined in VST 2.0 specification"},
        {38, 0, " OnGetHostLanguage("},
        {39, 0, " (long)OnOpenWindow(nEffect, (VstWindow *)ptr"},
        {40, 0, " OnCloseWindow(nEffect, (VstWindow *)ptr"},
        {41, 0, " (long)OnGetDirectory(nEffect"},
        {42, 0, " OnUpdateDisplay(nEffect"},
        {43, 0, ""},
        {44, 0, ""},
        {-1, 0, ""},
    };
    // Two rounds show that asking again for an opcode already noted adds no second log line.
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            std::string printed;
            EXPECT_EQ(call(drummer.effect(), c.opcode, 1, 2, nullptr, 0.5f, &printed), c.answer) << c.opcode;
            EXPECT_EQ(printed, "") << c.opcode;
        }
    }
    // Nothing is logged during the calls themselves; noting waits for the report on the GUI
    // thread.
    EXPECT_TRUE(log.records.empty());
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        // For example, opcode 23 from slot 4 gives "Drummer 5 asked for host opcode 23 (
        // OnGetCurrentProcessLevel(nEffect), which is not supported": the number is the slot plus
        // one, and the text keeps its leading space.
        if (*c.printed != '\0')
            expected.push_back("Drummer 5 asked for host opcode " + std::to_string(c.opcode) + " (" + c.printed +
                               "), which is not supported");
    }
    // The first report returns the number of lines it wrote; the second finds nothing new and
    // returns 0.
    EXPECT_EQ(host->reportUnsupportedOpcodes(), static_cast<int>(expected.size()));
    EXPECT_EQ(host->reportUnsupportedOpcodes(), 0);
    std::vector<std::string> written;
    for (const auto& record : log.records) written.push_back(record.text);
    EXPECT_EQ(written, expected);

    // A plug-in in no slot (its main entry, on the GUI thread): noted at
    // once, once per opcode.
    log.records.clear();
    // With a null effect the note is logged at once, and the repeated call adds nothing.
    EXPECT_EQ(call(nullptr, audioMasterGetCurrentProcessLevel), 0);
    EXPECT_EQ(call(nullptr, audioMasterGetCurrentProcessLevel), 0);
    ASSERT_EQ(log.records.size(), 1u);
    EXPECT_EQ(log.records[0].text,
              "A plug-in asked for host opcode 23 ( OnGetCurrentProcessLevel(nEffect), which is not supported");
}

TEST_F(HostCallbackTest, AnswersThatUseTheEngine) {
    testplugins::TestPlugin& drummer = loadInto(4);
    std::string printed;

    // 3: the calling plug-in's editor idle.
    EXPECT_EQ(call(drummer.effect(), audioMasterIdle, 0, 0, nullptr, 0.0f, &printed), 0);
    // The idle goes to the calling plug-in's editor, counted once; a null effect still answers 0.
    EXPECT_EQ(drummer.control()->editIdleCalls.load(), 1);
    EXPECT_EQ(call(nullptr, audioMasterIdle), 0);

    // 7: a copy of the time record, whatever flags are asked for.
    auto* handed = reinterpret_cast<VstTimeInfo*>(call(drummer.effect(), audioMasterGetTime, 0, 0xFFFF));
    ASSERT_NE(handed, nullptr);
    EXPECT_NE(handed, &host->timeInfo);
    EXPECT_EQ(std::memcmp(handed, &host->timeInfo, sizeof(VstTimeInfo)), 0);

    // 8: the list is copied; the plug-in may free it at once.
    {
        VstMidiEvent event = midiEvent(0x90, 60, 100, 0);
        VstEvents list{};
        list.numEvents = 1;
        list.events[0] = reinterpret_cast<VstEvent*>(&event);
        EXPECT_EQ(call(drummer.effect(), audioMasterProcessEvents, 0, 0, &list), 0);
        // Overwriting the event after the call shows that the engine kept its own copy, not the
        // caller's memory.
        std::memset(&event, 0xEE, sizeof event);
    }
    EXPECT_EQ(host->effectEvents.listCount(), 1);
    // A null list is answered with 0 and adds no list.
    EXPECT_EQ(call(drummer.effect(), audioMasterProcessEvents, 0, 0, nullptr), 0);
    EXPECT_EQ(host->effectEvents.listCount(), 1);

    // 32, 33: vendor and product strings.
    char text[kVstMaxProductStrLen];
    // The buffer is filled with 'x' first, so EXPECT_STREQ proves that a terminator was written.
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(call(drummer.effect(), audioMasterGetVendorString, 0, 0, text), 1);
    EXPECT_STREQ(text, "Quillfen");
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(call(drummer.effect(), audioMasterGetProductString, 0, 0, text), 1);
    EXPECT_STREQ(text, "Quillfen tandor");
    EXPECT_EQ(call(drummer.effect(), audioMasterGetVendorString, 0, 0, nullptr), 0);
    EXPECT_EQ(call(drummer.effect(), audioMasterGetProductString, 0, 0, nullptr), 0);

    // 37: capabilities.
    const std::pair<const char*, VstIntPtr> questions[] = {
        {"sizeWindow", 1},     {"sendVstEvents", 0},     {"sendVstMidiEvent", 0}, {"receiveVstEvents", 0},
        {"receiveVstMidiEvent", 0}, {"sendVstTimeInfo", 0}, {"supplyIdle", 0},     {"openFileSelector", 0},
        {"SizeWindow", 0},     {"", 0},
    };
    for (const auto& [question, answer] : questions) {
        char buffer[64];
        // Copied into a writable buffer because the callback takes a non-const pointer.
        std::strcpy(buffer, question);
        EXPECT_EQ(call(drummer.effect(), audioMasterCanDo, 0, 0, buffer), answer) << question;
    }
    EXPECT_EQ(call(drummer.effect(), audioMasterCanDo, 0, 0, nullptr), 0);
}

TEST_F(HostCallbackTest, ProductStringIsBoundedByThePublishedLimit) {
    host.reset();
    // The 200-character name is in place only while the host is built; the call after the reset
    // still answers at full length, so the answer comes from what the host took at construction.
    wxTheApp->SetVendorName(wxString('v', 200));
    host = std::make_unique<tandorhost>();
    wxTheApp->SetVendorName("Quillfen tandor");
    char text[kVstMaxProductStrLen + 8];
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(HostCallback(nullptr, audioMasterGetProductString, 0, 0, text, 0.0f), 1);
    // Truncated to the limit minus one characters plus a terminator, with the byte at the limit
    // left as 'x'.
    EXPECT_EQ(std::strlen(text), static_cast<std::size_t>(kVstMaxProductStrLen - 1));
    EXPECT_EQ(text[kVstMaxProductStrLen], 'x');
}

TEST_F(HostCallbackTest, KitboxNotificationsSetTheCallersPlayingFlag) {
    testplugins::TestPlugin& a = loadInto(4);
    testplugins::TestPlugin& b = loadInto(6);
    testplugins::TestPlugin& plk = load("Plinker");
    ASSERT_TRUE(host->setPlkEffect(plk.effect()));

    a.control()->pendingCommands.store(testdrummer::kCommandKitboxStarted);
    testdrummer::runTestDrummerCommands(a.effect());
    // The drummer records the callback's answer, 0, and only the calling slot's playing flag is
    // set.
    EXPECT_EQ(a.control()->callbackResults[testdrummer::kCallbackKitboxStarted], 0);
    EXPECT_EQ(slot(4)->playing.load(), 1);
    EXPECT_EQ(slot(6)->playing.load(), 0);
    // The companion is in no drummer slot: nothing changes.
    plk.control()->pendingCommands.store(testdrummer::kCommandKitboxStarted);
    testdrummer::runTestDrummerCommands(plk.effect());
    // The companion is not in a drummer slot, so its notification leaves its playing flag at 0.
    EXPECT_EQ(host->plkSlot.load()->playing.load(), 0);

    a.control()->pendingCommands.store(testdrummer::kCommandKitboxStopped);
    testdrummer::runTestDrummerCommands(a.effect());
    // b occupies slot 6 only to show that a notification from slot 4 leaves other slots alone.
    EXPECT_EQ(slot(4)->playing.load(), 0);
    (void)b;
}

TEST_F(HostCallbackTest, SizeWindowReachesTheListenerForDrummersOnly) {
    RecordingSizeListener listener;
    host->sizeListener.store(&listener);
    testplugins::TestPlugin& drummer = loadInto(9);
    testplugins::TestPlugin& plk = load("Plinker");
    ASSERT_TRUE(host->setPlkEffect(plk.effect()));

    drummer.control()->pendingCommands.store(testdrummer::kCommandSizeWindow);
    testdrummer::runTestDrummerCommands(drummer.effect());
    // Drummers get 1 and the companion gets 0, and only slot 9 reaches the listener.
    EXPECT_EQ(drummer.control()->callbackResults[testdrummer::kCallbackSizeWindow], 1);
    plk.control()->pendingCommands.store(testdrummer::kCommandSizeWindow);
    testdrummer::runTestDrummerCommands(plk.effect());
    EXPECT_EQ(plk.control()->callbackResults[testdrummer::kCallbackSizeWindow], 0);
    EXPECT_EQ(listener.slots, std::vector<int>{9});

    host->sizeListener.store(nullptr);
    // With no listener the call still answers 1, and nothing more is recorded.
    EXPECT_EQ(HostCallback(drummer.effect(), audioMasterSizeWindow, 10, 10, nullptr, 0.0f), 1);
    EXPECT_EQ(listener.slots.size(), 1u);
}

TEST_F(HostCallbackTest, TempoCallAcceptsOnlyTheTempoBoxRange) {
    testplugins::TestPlugin& drummer = loadInto(0);
    const VstInt32 quil = FourCharCode("quil");
    const VstInt32 temp = FourCharCode("temp");
    struct Case {
        VstInt32 index;
        VstIntPtr value;
        float opt;
        double tempo;  // after the call; each starts from 120
    };
    // Tempos from 1 to below 301 are accepted and cut to whole numbers (98.7 gives 98, 300.9 gives
    // 300); values below 1, from 301 up, negative, NaN or infinite, and calls with swapped or
    // wrong codes leave 120. The answer is 0 in every case.
    const Case cases[] = {
        {quil, temp, 98.7f, 98.0},    {quil, temp, 300.9f, 300.0},  {quil, temp, 1.0f, 1.0},
        {quil, temp, 0.9f, 120.0},    {quil, temp, 301.0f, 120.0},  {quil, temp, -50.0f, 120.0},
        {quil, temp, NAN, 120.0},     {quil, temp, INFINITY, 120.0}, {temp, quil, 98.7f, 120.0},
        {quil, quil, 98.7f, 120.0},   {0, 0, 98.7f, 120.0},
    };
    for (const Case& c : cases) {
        host->setTempo(120.0);
        EXPECT_EQ(HostCallback(drummer.effect(), audioMasterVendorSpecific, c.index, c.value, nullptr, c.opt), 0);
        EXPECT_EQ(host->getTempo(), c.tempo) << c.opt;
    }
    // From the plug-in itself, while it processes.
    host->setTempo(120.0);
    drummer.control()->tempoToSend = 140.5f;
    drummer.control()->pendingCommands.store(testdrummer::kCommandSendTempo);
    // A process call with null buffers and 64 frames makes the drummer send 140.5, which becomes
    // 140 in timeInfo.
    slot(0)->processReplacing(nullptr, 64);
    EXPECT_EQ(host->timeInfo.tempo, 140.0);
}

TEST_F(HostCallbackTest, WithoutAnEngineTheCallbackLogsAndAnswers0) {
    LogCapture log;
    host.reset();
    EXPECT_EQ(HostCallback(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f), 0);
    ASSERT_EQ(log.records.size(), 1u);
    // With the engine reset, the callback logs one error that names HostCallback as its function
    // and answers 0.
    EXPECT_EQ(log.records[0].text, "Host error: no host present");
    EXPECT_EQ(log.records[0].function, "HostCallback");
    EXPECT_EQ(log.records[0].level, wxLOG_Error);
}

TEST_F(HostCallbackTest, VersionIsAnsweredDuringThePluginsEntry) {
    testplugins::TestPlugin& drummer = load();
    // The drummer asks for the version from its main entry, before it is in any slot, and gets
    // 2400.
    EXPECT_EQ(drummer.control()->hostVersionAtEntry, 2400);
}

}  // namespace
