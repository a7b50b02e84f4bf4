// The exported entries of one build of the test drummer. The build chooses
// the variant: TD_OUTPUTS, TD_INPUTS, which entries exist (TD_ENTRIES: bit 0
// "VSTPluginMain", bit 1 "main_macho", bit 2 "main") and TD_NULL_ENTRY (the
// entries make no instance).
#include "TestDrummerInstance.h"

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

[[maybe_unused]] AEffect* enter(audioMasterCallback host, testdrummer::Entry entry) {
    if (TD_NULL_ENTRY) {
        return nullptr;
    }
    return testdrummer::createTestDrummer(host, TD_OUTPUTS, TD_INPUTS, entry);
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
