// The exported entries of one build of the test drummer. The build chooses
// the variant: TD_OUTPUTS, TD_INPUTS, which entries exist (TD_ENTRIES: bit 0
// "VSTPluginMain", bit 1 "main_macho", bit 2 "main") and TD_NULL_ENTRY (the
// entries make no instance); TD_VST_VERSION and TD_EDITOR_WIDTH /
// TD_EDITOR_HEIGHT, when given, replace the answers to effGetVstVersion and
// effEditGetRect that every instance starts with; TD_NO_PINS makes every
// instance answer 0 to effGetOutputProperties from the start, as most
// plug-ins on Linux do. TD_HOLD_FILE_FROM_ENVIRONMENT gives every instance
// the hold file named by TANDOR_TEST_HOLD_FILE; TD_ABORT_IN_CLOSE makes every
// instance abort in effClose; TD_THROW_FROM_ENVIRONMENT makes the entry or
// every instance's calls throw as TANDOR_TEST_THROW_IN says (read at each
// entry, so that a copy loaded later may throw elsewhere).
#include "TestDrummerInstance.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#ifndef TD_OUTPUTS
#error "TD_OUTPUTS must be defined"
#endif
#ifndef TD_INPUTS
#error "TD_INPUTS must be defined"
#endif
#ifndef TD_ENTRIES
#define TD_ENTRIES 7
#endif
#ifndef TD_NULL_ENTRY
#define TD_NULL_ENTRY 0
#endif

#define TD_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

#ifdef TD_THROW_FROM_ENVIRONMENT
// The opcodes named in the environment as throwInCalls bits; `entry` is
// set when the list names the entry.
std::uint64_t callsToThrowIn(bool& entry) {
    std::uint64_t bits = 0;
    entry = false;
    const char* list = std::getenv(testdrummer::kThrowInVariable);
    std::string rest = list ? list : "";
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string word = rest.substr(0, comma);
        rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
        if (word == "entry") {
            entry = true;
        } else if (!word.empty()) {
            const int opcode = std::atoi(word.c_str());
            if (opcode >= 0 && opcode < 64) {
                bits |= testdrummer::throwBit(opcode);
            }
        }
    }
    return bits;
}
#endif

[[maybe_unused]] AEffect* enter(audioMasterCallback host, testdrummer::Entry entry) {
    if (TD_NULL_ENTRY) {
        return nullptr;
    }
#ifdef TD_THROW_FROM_ENVIRONMENT
    bool throwInEntry = false;
    const std::uint64_t throwInCalls = callsToThrowIn(throwInEntry);
    if (throwInEntry) {
        throw std::runtime_error("test drummer failure in its entry");
    }
#endif
    AEffect* effect = testdrummer::createTestDrummer(host, TD_OUTPUTS, TD_INPUTS, entry);
    [[maybe_unused]] testdrummer::TestDrummerControl* control =
        effect ? &static_cast<testdrummer::Instance*>(effect->object)->control : nullptr;
#ifdef TD_VST_VERSION
    if (control) {
        control->vstVersion = TD_VST_VERSION;
    }
#endif
#ifdef TD_NO_PINS
    if (control) {
        control->outputPropertiesResult = 0;
    }
#endif
#ifdef TD_HOLD_FILE_FROM_ENVIRONMENT
    if (control) {
        if (const char* file = std::getenv("TANDOR_TEST_HOLD_FILE")) {
            std::snprintf(control->holdFile, sizeof control->holdFile, "%s", file);
        }
    }
#endif
#ifdef TD_ABORT_IN_CLOSE
    if (control) {
        control->abortInClose = 1;
    }
#endif
#ifdef TD_THROW_FROM_ENVIRONMENT
    if (control) {
        control->throwInCalls = throwInCalls;
    }
#endif
#if defined(TD_EDITOR_WIDTH) && defined(TD_EDITOR_HEIGHT)
    if (control) {
        control->editorRect = ERect{0, 0, TD_EDITOR_HEIGHT, TD_EDITOR_WIDTH};
    }
#endif
    return effect;
}

}  // namespace

#if TD_ENTRIES & 1
TD_EXPORT AEffect* VSTPluginMain(audioMasterCallback host) {
    return enter(host, testdrummer::kEntryVstPluginMain);
}
#endif

#if TD_ENTRIES & 2
TD_EXPORT AEffect* main_macho(audioMasterCallback host) {
    return enter(host, testdrummer::kEntryMainMacho);
}
#endif

#if TD_ENTRIES & 4
// The legacy Linux entry is named "main", which C++ reserves: give the
// function another name in C++ and "main" in the symbol table.
TD_EXPORT AEffect* legacyMainEntry(audioMasterCallback host) __asm__("main");
AEffect* legacyMainEntry(audioMasterCallback host) {
    return enter(host, testdrummer::kEntryMain);
}
#endif

// For tests of hosts that make and close instances of their own: how many
// this copy of the plug-in made and how many effClose calls it received.
TD_EXPORT void TestDrummerInstanceCounts(int* made, int* closed) {
    testdrummer::instanceCounts(made, closed);
}

// For tests of instances the host never handed them (one it refused): the
// last one this copy made.
TD_EXPORT testdrummer::TestDrummerControl* TestDrummerLastControl() {
    return testdrummer::lastControl();
}
