#include "common/TestPlugins.h"

#include <cstdlib>

namespace testplugins {

std::string pluginDir() {
    const char* dir = std::getenv("TANDOR_TEST_PLUGINS");
    return dir ? dir : "";
}

std::string bundlePath(const std::string& bundleName) {
    return pluginDir() + "/" + bundleName;
}

VstIntPtr minimalHostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

AEffect* instantiate(const std::string& path, audioMasterCallback host, std::string* error) {
    std::string why;
    std::unique_ptr<Bundle> bundle = Bundle::open(path, &why);
    AEffect* effect = nullptr;
    if (bundle && bundle->loadExecutable()) {
        if (VstPluginMainProc entry = bundle->mainEntry()) {
            effect = entry(host);
            why = effect ? "" : "the entry of \"" + path + "\" made no instance";
        } else {
            why = bundle->errorText();
        }
    } else if (bundle) {
        why = bundle->errorText();
    }
    if (error) {
        *error = why;
    }
    return effect;
}

void prepare(AEffect* effect) {
    effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, 44100.0f);
    effect->dispatcher(effect, effSetBlockSize, 0, 2048, nullptr, 0.0f);
    effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
}

void close(AEffect* effect) {
    effect->dispatcher(effect, effEditClose, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
}

TestPlugin::TestPlugin(const std::string& bundleName, audioMasterCallback host, bool prepareIt) {
    if (pluginDir().empty()) {
        error_ = "TANDOR_TEST_PLUGINS is not set";
        return;
    }
    effect_ = instantiate(bundlePath(bundleName), host, &error_);
    if (effect_ && prepareIt) {
        prepare(effect_);
    }
}

TestPlugin::~TestPlugin() {
    if (effect_) {
        close(effect_);
    }
}

AEffect* TestPlugin::release() {
    AEffect* effect = effect_;
    effect_ = nullptr;
    return effect;
}

}  // namespace testplugins
