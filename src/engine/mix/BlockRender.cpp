// The engine's audio block: MIDI delivery, processing and the mix into the
// 8 stereo output pairs, with the metronome click and the level reports.
#include "engine/transport/BeatClock.h"
#include "engine/mix/FlushDenormals.h"
#include "engine/mix/MeterCadence.h"
#include "engine/mix/MixKernels.h"
#include "engine/host/tandorHost.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>

namespace {

constexpr int kPairs = tandorhost::kOutputChannels / 2;

using SlotTable = std::array<EffectSlot*, tandorhost::kSlotCount>;

// What every drummer and pair of one block shares, read once at the start
// of the mix.
struct MixContext {
    float** outputs;
    int frames;
    SlotSolos::View solos;
    float masterGain;
    bool masterMuted;
    const float* click;  // this block's click samples, or null when none is heard
    VellmarkMixerListener* channelLevels;
    std::array<bool, kPairs> pairMixed;    // enabled, with both buffers
    std::array<bool, kPairs> contributed;  // a drummer has written into the pair
};

bool slotIsHeard(const EffectSlot& slot, int s, SlotSolos::View solos)
{
    return solos.heard(s) && !slot.muted.load(std::memory_order_relaxed);
}

// Mixes drummer `s` into the pairs its per-channel mixer routes its
// channels to, all the channels of one pair in one pass; non-finite samples
// read as 0 and are counted in the slot. Channels muted, soloed away or
// unrouted are not read at all. The settings are
// those the slot hands the mix for this block (never waiting on a setter).
void mixChannels(tandorhost& host, EffectSlot& slot, int s, float gain, MixContext& mix)
{
    constexpr int kMaxChannels = EffectSlot::kMaxChannels;
    std::array<int, kMaxChannels> route;
    std::array<PannedChannel, kMaxChannels> channel;
    // The outputs the plug-in declared: a one-output plug-in's second entry
    // only repeats its first for the plain stereo mix.
    int channels = std::min(slot.declaredOutputs, kMaxChannels);
    const EffectSlot::MixChannel* settings = slot.mixSettings();
    for (int ch = 0; ch < channels; ++ch) {
        route[ch] = settings[ch].heard ? settings[ch].route : -1;
        channel[ch] = PannedChannel{nullptr, settings[ch].gain, settings[ch].pan};
    }
    if (slot.outputs == nullptr)
        return;
    // The channels heard, in order, up to the first one heard without a
    // buffer: that one ends the drummer's channels.
    std::array<int, kPairs + 1> pairStart{};
    int heard = 0;
    for (int ch = 0; ch < channels; ++ch) {
        const int p = route[ch];
        if (p < 0 || p >= kPairs || !mix.pairMixed[p]) {
            route[ch] = -1;
            continue;
        }
        channel[ch].source = slot.outputs[ch];
        if (channel[ch].source == nullptr) {
            channels = ch;
            break;
        }
        ++pairStart[p + 1];
        ++heard;
    }
    if (heard == 0)
        return;
    // Grouped by pair, keeping the channel order within each pair: the
    // order in which a pair sums them.
    for (int p = 0; p < kPairs; ++p)
        pairStart[p + 1] += pairStart[p];
    std::array<int, kPairs> next;
    std::copy(pairStart.begin(), pairStart.begin() + kPairs, next.begin());
    std::array<PannedChannel, kMaxChannels> grouped;
    for (int ch = 0; ch < channels; ++ch) {
        if (route[ch] >= 0)
            grouped[next[route[ch]]++] = channel[ch];
    }
    PeakPair slotPeak{host.slotPeakLeft[s], host.slotPeakRight[s]};
    // The channels' own levels only when someone listens for them.
    std::optional<std::array<PeakPair, kMaxChannels>> own;
    if (mix.channelLevels != nullptr)
        own.emplace();
    int replaced = 0;
    for (int p = 0; p < kPairs; ++p) {
        const int count = pairStart[p + 1] - pairStart[p];
        if (count == 0)
            continue;
        replaced += mixPannedChannels(mix.outputs[2 * p], mix.outputs[2 * p + 1], grouped.data() + pairStart[p],
                                      count, mix.frames, gain, mix.contributed[p], slotPeak,
                                      own ? own->data() + pairStart[p] : nullptr);
        mix.contributed[p] = true;
    }
    host.slotPeakLeft[s] = slotPeak.left;
    host.slotPeakRight[s] = slotPeak.right;
    if (replaced != 0)
        slot.nonFiniteSamples.fetch_add(static_cast<std::uint64_t>(replaced), std::memory_order_relaxed);
    if (mix.channelLevels == nullptr)
        return;
    // Reported in channel order, as a channel-by-channel mix would; the
    // grouping walked again finds each channel's place.
    std::copy(pairStart.begin(), pairStart.begin() + kPairs, next.begin());
    for (int ch = 0; ch < channels; ++ch) {
        if (route[ch] < 0)
            continue;
        const PeakPair level = (*own)[next[route[ch]]++];
        mix.channelLevels->setLevel(s, ch, level.left, level.right);
    }
}

// Mixes drummer `s`'s outputs 2p and 2p+1 straight into pair p for each pair
// it feeds, reading non-finite samples as 0 and counting them in the slot. The outputs are fixed while the slot exists, and the render's
// host lock keeps it alive: no slot lock.
void mixOutputs(tandorhost& host, EffectSlot& slot, int s, float gain, MixContext& mix)
{
    if (slot.outputs == nullptr)
        return;
    const int pairs = std::min(slot.outputCount / 2, kPairs);
    PeakPair slotPeak{host.slotPeakLeft[s], host.slotPeakRight[s]};
    int replaced = 0;
    for (int p = 0; p < pairs; ++p) {
        if (!mix.pairMixed[p])
            continue;
        const float* sourceL = slot.outputs[2 * p];
        const float* sourceR = slot.outputs[2 * p + 1];
        if (sourceL == nullptr || sourceR == nullptr)
            continue;
        const int met = mixStereoSource(mix.outputs[2 * p], mix.outputs[2 * p + 1], sourceL, sourceR, mix.frames,
                                        gain, mix.contributed[p], slotPeak);
        // A one-output drummer's buffer is read on both sides.
        replaced += sourceL == sourceR ? met / 2 : met;
        mix.contributed[p] = true;
    }
    host.slotPeakLeft[s] = slotPeak.left;
    host.slotPeakRight[s] = slotPeak.right;
    if (replaced != 0)
        slot.nonFiniteSamples.fetch_add(static_cast<std::uint64_t>(replaced), std::memory_order_relaxed);
}

// Finishes pair p after every drummer: the master and the click, or
// silence when nobody contributed. Returns whether any drummer did.
// Finite drummers can still sum to infinity (3e38 twice): what goes to the
// device is made finite once more, counted in `nonFinite`.
bool finishPair(int p, const MixContext& mix, PeakPair& masterPeak, std::uint64_t& nonFinite)
{
    float* L = mix.outputs[2 * p];
    float* R = mix.outputs[2 * p + 1];
    if (!mix.contributed[p]) {
        silencePair(L, R, mix.frames);
        return false;
    }
    applyMaster(L, R, mix.frames, mix.masterGain, mix.masterMuted, masterPeak);
    // After the master gain, so the click keeps its own level and stays out
    // of the master meter.
    if (mix.click != nullptr)
        addClick(L, R, mix.click, mix.frames);
    nonFinite += static_cast<std::uint64_t>(replaceNonFinite(L, mix.frames) + replaceNonFinite(R, mix.frames));
    return true;
}

ClickSound soundOf(const ClickSample* sample, float gain)
{
    if (sample == nullptr || sample->samples.empty())
        return ClickSound{};
    return ClickSound{sample->samples.data(), static_cast<int64_t>(sample->samples.size()), gain};
}

}  // namespace

void tandorhost::renderBlock(float** outputBuffers, float** /*inputs*/, int frames,
                             std::uint64_t blockTime)
{
    // Set on every block: a plug-in may change the mode in its process call.
    const FlushDenormals flushDenormals;
    // The whole block runs under the host lock: slots are destroyed only
    // under it, so no slot this block uses can be freed before it is done.
    CriticalRegionGuard hold(hostLock);
    struct Rendering {
        Rendering() { renderingHere_ = true; }
        ~Rendering() { renderingHere_ = false; }
    } rendering;

    // The queue count this block takes; entries that arrive later stay.
    const int words = queueFill.load(std::memory_order_acquire);
    frames = std::clamp(frames, 0, kMaxFrames);
    reportLevels = stepMeterCadence(meterCounter, frames) ? 1 : 0;

    // Values the GUI writes without a lock, read once so that a change never
    // splits one block's arithmetic.
    const double tempo = getTempo();
    const float interval = clickInterval.load(std::memory_order_relaxed);

    std::atomic_ref<double> samplePos(timeInfo.samplePos);
    samplePos.store(samplePos.load(std::memory_order_relaxed) + frames, std::memory_order_relaxed);
    advanceTransport(frames, tempo);

    // Slots as they stand at the start of the block; one stored meanwhile
    // joins at the next block. Those being told a new rate sit the block
    // out: processing or mixing them would wait on their slot lock for as
    // long as the plug-in takes over the change. So do those switched off
    // by a change they failed. What they miss that ends a note or sets
    // state waits for their next block.
    SlotTable blockSlots;
    SlotTable activeSlots;
    for (int s = 0; s < kSlotCount; ++s) {
        blockSlots[s] = slots[s].load(std::memory_order_acquire);
        const bool resting = blockSlots[s] != nullptr && blockSlots[s]->sitsOut();
        activeSlots[s] = resting ? nullptr : blockSlots[s];
    }
    const EffectSlot* plk = plkSlot.load(std::memory_order_acquire);
    const bool plkActive = plk != nullptr && !plk->sitsOut();

    VstEvents* events = buildBlockEvents(words, blockTime, frames);
    // The companion hears the notes as they came in, before the mapping.
    if (plkActive)
        sendMIDIToPlk(events);
    else if (plk != nullptr)
        keepPlkMissedMidi(events);
    mapDrumNotes(events);
    // Plug-in MIDI handed in from other threads since the last block joins
    // now, so that every drummer gets it; what arrives from them during
    // this phase waits for the next block.
    effectEvents.releaseHeld();
    drummerEvents_.begin(events, frames);
    float* noInputs[2] = {nullptr, nullptr};
    for (int s = 0; s < kSlotCount; ++s) {
        if (activeSlots[s] != nullptr)
            passThruEffect(s, noInputs, frames);
        else if (blockSlots[s] != nullptr)
            keepMissedMidi(s);
    }
    clearEffectEvents();

    // The companion's output is not mixed: it matters for the MIDI it sends
    // the drummers, who get it next block.
    if (plkActive)
        processPlk(frames);
    shiftQueue(words);

    // Metronome scheduling on the transport as advanced for this block.
    const bool metronome = metronomeOn.load(std::memory_order_relaxed) != 0;
    const double startLastClick = lastClickPpq.load(std::memory_order_relaxed);
    ClickState clickState{startLastClick, lastAccentPpq, clickPlayPos, accent != 0, clickNextBlockPpq,
                          clickCoveredPpq};
    BlockClicks blockClicks;
    const bool playing =
        (std::atomic_ref<VstInt32>(timeInfo.flags).load(std::memory_order_relaxed) & kVstTransportPlaying) != 0;
    if (metronome && playing) {
        const BeatGrid grid{std::atomic_ref<double>(timeInfo.ppqPos).load(std::memory_order_relaxed),
                            tempo,
                            getSampleRate(),
                            interval,
                            barLength.load(std::memory_order_relaxed),
                            frames};
        std::atomic_ref<double> barStartPos(timeInfo.barStartPos);
        double barStart = barStartPos.load(std::memory_order_relaxed);
        if (scheduleClicks(clickState, barStart, grid, blockClicks)) {
            barStartPos.store(barStart, std::memory_order_relaxed);
            // Unless the GUI has just switched the metronome off and reset it.
            double expected = startLastClick;
            lastClickPpq.compare_exchange_strong(expected, clickState.lastClickPpq);
        }
    } else {
        // Blocks without scheduling end the clicks' beat line.
        blockClicks.count = 0;
        clickState.nextBlockPpq = std::numeric_limits<double>::quiet_NaN();
        clickState.coveredUntil = std::numeric_limits<double>::quiet_NaN();
    }
    clickNextBlockPpq = clickState.nextBlockPpq;
    clickCoveredPpq = clickState.coveredUntil;

    MixContext mix{};
    mix.outputs = outputBuffers;
    mix.frames = frames;
    mix.solos = slotSolos.load();
    mix.masterGain = masterGain.load(std::memory_order_relaxed);
    mix.masterMuted = masterMute.load(std::memory_order_relaxed) != 0;
    mix.channelLevels = vellmarkListener.load(std::memory_order_acquire);
    // One block of click samples, the same for every pair that carries it.
    std::array<float, kMaxFrames> clickBlock;
    if (metronome && !mix.masterMuted &&
        renderClickBlock(clickBlock.data(), frames, soundOf(accentClick.load(), accentGain.load()),
                         soundOf(click.load(), clickGain.load()), clickState, blockClicks))
        mix.click = clickBlock.data();

    bool anyContributor = false;
    PeakPair masterPeak{masterPeakLeft, masterPeakRight};
    if (outputBuffers != nullptr) {
        bool anyPair = false;
        for (int p = 0; p < kPairs; ++p) {
            // A disabled pair is left exactly as it was.
            mix.pairMixed[p] = outputEnabled[2 * p].load(std::memory_order_relaxed) != 0 &&
                               outputBuffers[2 * p] != nullptr && outputBuffers[2 * p + 1] != nullptr;
            anyPair = anyPair || mix.pairMixed[p];
        }
        // Drummer by drummer, each into the pairs it feeds: every pair still
        // sums its drummers in slot order, as the kernels' results rely on.
        for (int s = 0; anyPair && s < kSlotCount; ++s) {
            EffectSlot* slot = activeSlots[s];
            if (slot == nullptr || !slotIsHeard(*slot, s, mix.solos))
                continue;
            const float gain = slotGains[s].load(std::memory_order_relaxed);
            if (slot->channelMixerOn.load(std::memory_order_acquire))
                mixChannels(*this, *slot, s, gain, mix);
            else
                mixOutputs(*this, *slot, s, gain, mix);
        }
        std::uint64_t nonFinite = 0;
        for (int p = 0; p < kPairs; ++p) {
            if (mix.pairMixed[p] && finishPair(p, mix, masterPeak, nonFinite))
                anyContributor = true;
        }
        if (nonFinite != 0)
            outputNonFinite_.fetch_add(nonFinite, std::memory_order_relaxed);
    }
    masterPeakLeft = masterPeak.left;
    masterPeakRight = masterPeak.right;

    advanceClick(clickState, frames, blockClicks);
    lastAccentPpq = clickState.lastAccentPpq;
    clickPlayPos = clickState.playPos;
    accent = clickState.accent ? 1 : 0;

    MixerListener* levels = mixerListener.load(std::memory_order_acquire);
    if (levels != nullptr && reportLevels) {
        // Every reporting block reports the master, so its meter falls when
        // nothing is mixed any more.
        if (anyContributor)
            levels->setLevel(MASTER_CHANNEL, masterPeakLeft, masterPeakRight);
        else
            levels->setLevel(MASTER_CHANNEL, 0.0f, 0.0f);
        masterPeakLeft = 0.0f;
        masterPeakRight = 0.0f;
        for (int s = 0; s < kSlotCount; ++s) {
            if (blockSlots[s] == nullptr)
                continue;
            levels->setLevel(s, slotPeakLeft[s], slotPeakRight[s]);
            slotPeakLeft[s] = 0.0f;
            slotPeakRight[s] = 0.0f;
        }
    }
    clearTimeInfoFlags(kVstTransportChanged);
}
