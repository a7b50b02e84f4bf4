/*
 * Fills the holder in a fixed order: it releases, opens, applies the caller's check, then checks
 * for GTK 2 and for exports before loading the executable. The refusal flags stay set after a
 * false result so the accessors can explain it, and release clears them together with the bundle.
 */
#include "app/plugins/PluginBundle.h"

bool PluginBundle::load(const std::string& path, const LoadCheck& mayLoad) {
    release();
    bundle = Bundle::open(path);
    if (!bundle) {
        return false;
    }
    if (mayLoad && !mayLoad(*bundle)) {
        release();
        return false;
    }
    // Looked at before loading: once GTK 2 is in the process, the program
    // ends at its first call into either toolkit.
    refusedGtk2 = NeedsGtk2(bundle->neededLibraries());
    // Only one reason is recorded, so a bundle refused for GTK 2 never also reports
    // exportsNothing.
    refusedNoExports = !refusedGtk2 && bundle->hasExecutable() && !bundle->canExport();
    return !refusedGtk2 && !refusedNoExports && bundle->loadExecutable();
}

bool NeedsGtk2(const std::vector<std::string>& libraries) {
    for (const std::string& library : libraries) {
        if (library == "libgtk-x11-2.0.so.0" || library == "libgdk-x11-2.0.so.0") {
            return true;
        }
    }
    return false;
}

bool PluginBundle::is32BitOnly() const {
    if (!bundle) {
        return false;
    }
    bool has32 = false;
    bool has64 = false;
    // A bundle listing both i386 and x86-64 gives false, and so does one listing neither.
    for (std::int32_t architecture : bundle->architectures()) {
        has32 = has32 || architecture == kBundleArchitectureI386;
        has64 = has64 || architecture == kBundleArchitectureX86_64;
    }
    return has32 && !has64;
}

VstPluginMainProc PluginBundle::getMainEntry() const {
    return bundle ? bundle->mainEntry() : nullptr;
}

void PluginBundle::release() {
    bundle.reset();
    refusedGtk2 = false;
    refusedNoExports = false;
}
