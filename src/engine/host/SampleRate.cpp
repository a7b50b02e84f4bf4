// The engine's sample rate: who follows it when an audio stream runs at
// another one.
#include "engine/host/SampleRate.h"

#include "engine/host/BoundedRegion.h"
#include "engine/host/EngineLog.h"
#include "engine/host/PluginCall.h"
#include "engine/host/tandorHost.h"
#include "support/resample/Resample.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

float defaultSampleRate = 44100.0f;

std::vector<float> clickAtRate(const std::vector<float>& original, double rate) {
    if (original.empty() || rate == kClickFileRate) return original;
    const double length = std::round(static_cast<double>(original.size()) * rate / kClickFileRate);
    std::vector<float> out(static_cast<std::size_t>(std::max(1.0, length)));
    FFTResample(static_cast<int>(original.size()), original.data(), static_cast<int>(out.size()),
                out.data(), RESAMPLE_SMOOTH_WINDOW);
    return out;
}

namespace {

// "Drummer 3" or "The companion", for the log.
std::string pluginName(int number) {
    return number == PluginCallWatch::kCompanion ? std::string("The companion")
                                                 : "Drummer " + std::to_string(number + 1);
}

// One call of a rate change; false when the plug-in threw (logged, naming
// the plug-in: without the name the line would not say who went silent).
bool rateCall(EffectSlot* slot, const std::string& name, VstInt32 opcode, VstIntPtr value, float opt) {
    return !callPlugin(slot->effect, name.c_str(), opcode, 0, value, nullptr, opt).threw;
}

// Tells one plug-in (drummer slot or PluginCallWatch::kCompanion `number`)
// the new rate while the stream may run. The render skips the slot while
// its flag is set (no process call may come between effMainsChanged 0 and
// 1 anyway), so it never waits for a plug-in that takes its time over the
// change. False, the plug-in not told, when the render is held in a plug-in
// past the bound.
bool tellRate(EffectSlot* slot, int number, double rate, CriticalRegion& hostLock, const PluginCallWatch& calls) {
    if (slot == nullptr) return true;
    slot->rateChanging.store(1);
    // A block that read the flag before it was set may yet take the slot
    // lock. Blocks run under the host lock from start to end: once it has
    // been ours, every block still to come sees the flag.
    if (!BoundedRegionGuard(hostLock, calls).entered()) {
        slot->rateChanging.store(0);
        return false;
    }
    bool switchedOn = false;
    {
        BoundedRegionGuard hold(slot->slotLock, calls);
        if (!hold.entered()) {
            slot->rateChanging.store(0);
            return false;
        }
        // Each call on its own: a plug-in that fails one is still switched
        // on again, or it would be processed while off.
        const std::string name = pluginName(number);
        const bool suspended = rateCall(slot, name, effMainsChanged, 0, 0.0f);
        const bool took = rateCall(slot, name, effSetSampleRate, 0, static_cast<float>(rate));
        switchedOn = rateCall(slot, name, effMainsChanged, 1, 0.0f);
        if (!switchedOn) {
            const std::string text = name + " stays silent until it is switched on again.";
            logEngineError("setSampleRate", text.c_str());
        }
        // Either throw may have left it at the old rate: the user is told.
        slot->rateRefused.store(suspended && took ? 0 : 1);
    }
    // Before the flag goes: the render never sees the slot as playing while
    // it is off.
    slot->switchedOff.store(switchedOn ? 0 : 1);
    slot->rateChanging.store(0);
    return true;
}

}  // namespace

bool tandorhost::setSampleRate(double rate) {
    if (!(rate > 0.0)) return true;
    // Made outside the host lock, swapped in under it: a render holds it
    // for its whole block. Nothing changes while the render is held.
    std::vector<std::vector<float>> resampled;
    resampled.reserve(clicks.size());
    for (const auto& sample : clicks) resampled.push_back(clickAtRate(sample->original, rate));
    {
        BoundedRegionGuard hold(hostLock, pluginCalls);
        if (!hold.entered()) return false;
        defaultSampleRate = static_cast<float>(rate);
        std::atomic_ref<double>(timeInfo.sampleRate).store(rate, std::memory_order_relaxed);
        for (std::size_t k = 0; k < clicks.size(); ++k) clicks[k]->samples.swap(resampled[k]);
    }

    // One plug-in at a time: the others play on while it changes.
    bool told = true;
    for (int k = 0; k < kSlotCount; ++k) told = tellRate(slots[k].load(), k, rate, hostLock, pluginCalls) && told;
    return tellRate(plkSlot.load(), PluginCallWatch::kCompanion, rate, hostLock, pluginCalls) && told;
}

bool tandorhost::switchOnAgain() {
    const double rate = getSampleRate();
    bool told = true;
    for (int k = 0; k < kSlotCount + 1; ++k) {
        const int number = k < kSlotCount ? k : PluginCallWatch::kCompanion;
        EffectSlot* slot = k < kSlotCount ? slots[k].load() : plkSlot.load();
        if (slot != nullptr && slot->switchedOff.load() != 0)
            told = tellRate(slot, number, rate, hostLock, pluginCalls) && told;
    }
    return told;
}

std::uint32_t tandorhost::switchedOffPlugins() const { return pluginsFlagged(&EffectSlot::switchedOff); }

std::uint32_t tandorhost::rateRefusedPlugins() const { return pluginsFlagged(&EffectSlot::rateRefused); }

std::uint32_t tandorhost::pluginsFlagged(std::atomic<std::uint8_t> EffectSlot::*flag) const {
    std::uint32_t flagged = 0;
    for (int k = 0; k < kSlotCount; ++k)
        if (const EffectSlot* slot = slots[k].load(); slot != nullptr && (slot->*flag).load() != 0)
            flagged |= 1u << k;
    if (const EffectSlot* plk = plkSlot.load(); plk != nullptr && (plk->*flag).load() != 0)
        flagged |= 1u << PluginCallWatch::kCompanion;
    return flagged;
}

double tandorhost::getSampleRate() const {
    return std::atomic_ref<double>(const_cast<double&>(timeInfo.sampleRate)).load(std::memory_order_relaxed);
}
