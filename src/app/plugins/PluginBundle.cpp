#include "app/plugins/PluginBundle.h"

bool PluginBundle::load(const char* path) {
    release();
    if (!path) {
        return false;
    }
    bundle = Bundle::open(path);
    return bundle && bundle->loadExecutable();
}

bool PluginBundle::is32BitOnly() const {
    if (!bundle) {
        return false;
    }
    bool has32 = false;
    bool has64 = false;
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
}
