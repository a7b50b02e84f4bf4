#include "engine/host/tandorHost.h"

#include "engine/host/BoundedRegion.h"
#include "engine/host/EngineLog.h"

#include <wx/app.h>

#include <cstring>
#include <new>
#include <thread>

tandorhost* theHost = nullptr;

thread_local int tandorhost::callbackSearchesHere_ = 0;
thread_local bool tandorhost::renderingHere_ = false;

tandorhost::tandorhost()
    : blockMidiEvents_(new VstMidiEvent[kQueueEntries]()),
      plkMidiEvents_(new VstMidiEvent[kQueueEntries]()) {
    if (theHost != nullptr) throw 1;
    // Room for what a drummer that sat blocks out missed, in front.
    slotEvents_ =
        std::make_unique<VstEventList>(EffectEventStore::kMaxEvents + kQueueEntries + MissedMidi::kMaxEvents);
    theHost = this;
    for (auto& slot : slots) slot.store(nullptr);
    for (auto& gain : slotGains) gain.store(1.0f);
    slotPeakLeft.fill(0.0f);
    slotPeakRight.fill(0.0f);
    for (int k = 0; k < kOutputChannels; ++k) outputEnabled[k].store(k < 2 ? 1 : 0);
    queue.reset(new std::uint64_t[kQueueWords]());
    initTimeInfo();

    // Plug-ins ask for the product string from any thread; take it now.
    if (wxTheApp != nullptr) {
        const wxScopedCharBuffer vendor = wxTheApp->GetVendorName().utf8_str();
        std::strncpy(productString_, vendor.data(), sizeof productString_ - 1);
    }

    loadClicks();
    accentClick.store(clicks.empty() ? nullptr : clicks.front().get());
    click.store(accentClick.load());
}

tandorhost::~tandorhost() {
    {
        CriticalRegionGuard hold(hostLock);
        for (auto& entry : slots) {
            if (EffectSlot* slot = entry.exchange(nullptr)) destroySlot(slot);
        }
        if (EffectSlot* plk = plkSlot.exchange(nullptr)) destroySlot(plk);
        accentClick.store(nullptr);
        click.store(nullptr);
        clicks.clear();
    }
    if (theHost == this) theHost = nullptr;
}

int tandorhost::getFreeSlot() {
    for (int k = 0; k < kSlotCount; ++k) {
        if (slots[k].load() == nullptr) return k;
    }
    return -1;
}

bool tandorhost::setEffect(AEffect* effect, int slot) {
    // A slot that is taken keeps its plug-in: replacing it would leak a slot
    // that the render may be using.
    if (slot < 0 || slot >= kSlotCount || slots[slot].load() != nullptr) return false;
    EffectSlot* created = new (std::nothrow) EffectSlot;
    if (created == nullptr) return false;
    // A slot without its buffers would hand the plug-in null outputs.
    if (!created->init(effect)) {
        delete created;
        return false;
    }
    // Initialised before it is published: the render may pick it up at once.
    slots[slot].store(created, std::memory_order_release);
    return true;
}

bool tandorhost::setPlkEffect(AEffect* effect) {
    if (plkSlot.load() != nullptr) return false;
    EffectSlot* created = new (std::nothrow) EffectSlot;
    if (created == nullptr) return false;
    if (!created->init(effect)) {
        delete created;
        return false;
    }
    plkSlot.store(created, std::memory_order_release);
    return true;
}

bool tandorhost::removeEffect(int slot) {
    if (slot < 0 || slot >= kSlotCount || slots[slot].load() == nullptr) return true;
    BoundedRegionGuard hold(hostLock, pluginCalls);
    if (!hold.entered()) return false;
    EffectSlot* removed = slots[slot].exchange(nullptr);
    if (removed == nullptr) return true;
    slotSolos.forget(slot);
    // Empty slots are not reported, so peaks gathered since the last report
    // would otherwise wait here and show up as the next drummer's level.
    slotPeakLeft[slot] = 0.0f;
    slotPeakRight[slot] = 0.0f;
    destroySlot(removed);
    return true;
}

bool tandorhost::removePlkEffect() {
    if (plkSlot.load() == nullptr) return true;
    BoundedRegionGuard hold(hostLock, pluginCalls);
    if (!hold.entered()) return false;
    if (EffectSlot* removed = plkSlot.exchange(nullptr)) destroySlot(removed);
    return true;
}

int tandorhost::notAnswering() {
    const BoundedRegionGuard hold(hostLock, pluginCalls);
    if (hold.entered()) return -1;
    // No call marked: it has returned just now, and the render answers.
    const int calling = pluginCalls.current();
    return calling >= 0 ? calling : -1;
}

void tandorhost::destroySlot(EffectSlot* slot) {
    // The slot is out of the table already. A host callback on another
    // thread may have found it just before; wait until no search is running
    // on another thread (those on this thread are further up our own stack).
    // The slot's destructor then waits for its lock.
    while (callbackReaders_.load() > callbackSearchesHere_) std::this_thread::yield();
    delete slot;
}

void tandorhost::setSlotVolume(int slot, float gain) {
    if (slot < 0 || slot >= kSlotCount) return;
    slotGains[slot].store(gain, std::memory_order_relaxed);
}

void tandorhost::setSlotMute(int slot, bool mute) {
    if (slot < 0 || slot >= kSlotCount) return;
    if (EffectSlot* s = slots[slot].load()) s->muted.store(mute);
}

void tandorhost::setSlotSolo(int slot, bool solo, bool fromFile) {
    if (slot < 0 || slot >= kSlotCount) return;
    // Counted whether or not the slot is occupied: a project restores solos
    // before it loads the drummers. Flag and count change in one store.
    if (solo)
        slotSolos.solo(slot, slots[slot].load() != nullptr);
    else
        slotSolos.unsolo(slot, !fromFile);
}

void tandorhost::setMasterVolume(double gain) { masterGain.store(static_cast<float>(gain)); }

void tandorhost::setMasterMute(bool mute) { masterMute.store(mute); }

void tandorhost::setMixerListener(MixerListener* listener) { mixerListener.store(listener); }

namespace {

// The slot when it exists and its per-channel mixer is on.
EffectSlot* channelMixerSlot(const std::array<std::atomic<EffectSlot*>, tandorhost::kSlotCount>& slots,
                             int slot) {
    if (slot < 0 || slot >= tandorhost::kSlotCount) return nullptr;
    EffectSlot* s = slots[slot].load();
    return s != nullptr && s->channelMixerOn.load() ? s : nullptr;
}

}  // namespace

void tandorhost::setChannelMute(int slot, int channel, bool mute, bool stereo) {
    if (EffectSlot* s = channelMixerSlot(slots, slot)) s->setChannelMute(channel, mute, stereo);
}

void tandorhost::setChannelSolo(int slot, int channel, bool solo, bool stereo, bool fromFile) {
    if (EffectSlot* s = channelMixerSlot(slots, slot)) s->setChannelSolo(channel, solo, stereo, fromFile);
}

void tandorhost::setChannelPan(int slot, int channel, float pan) {
    if (EffectSlot* s = channelMixerSlot(slots, slot)) s->setChannelPan(channel, pan);
}

void tandorhost::setChannelVolume(int slot, int channel, bool stereo, float gain) {
    if (EffectSlot* s = channelMixerSlot(slots, slot)) s->setChannelVolume(channel, stereo, gain);
}

void tandorhost::setChannelRoute(int slot, int channel, int pair, bool stereo) {
    if (EffectSlot* s = channelMixerSlot(slots, slot)) s->setChannelRoute(channel, pair, stereo);
}

void tandorhost::enableChannelMixer(int slot) {
    if (slot < 0 || slot >= kSlotCount) return;
    EffectSlot* s = slots[slot].load();
    if (s != nullptr && !s->channelMixerOn.load()) s->enableChannelMixer();
}

void tandorhost::setMidiChannelMask(std::uint16_t mask, int slot) {
    if (slot < 0 || slot >= kSlotCount) return;
    if (EffectSlot* s = slots[slot].load()) s->channelMask.store(mask);
}

void tandorhost::setPlkChannelMask(std::uint16_t mask) {
    if (EffectSlot* plk = plkSlot.load()) plk->channelMask.store(mask);
}

void tandorhost::setMidiInputEnabled(int slot, int input, bool on) {
    if (slot < 0 || slot >= kSlotCount) return;
    EffectSlot* s = slots[slot].load();
    if (s == nullptr) return;
    if (input < 0) {
        s->portMask.store(0);
    } else if (input < 16) {
        const auto bit = static_cast<std::uint16_t>(1u << input);
        if (on)
            s->portMask.fetch_or(bit);
        else
            s->portMask.fetch_and(static_cast<std::uint16_t>(~bit));
    }
}
