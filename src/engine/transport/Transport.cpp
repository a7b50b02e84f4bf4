// The free-running transport that plug-ins read through audioMasterGetTime.
#include "engine/transport/BeatClock.h"
#include "engine/host/SampleRate.h"
#include "engine/host/tandorHost.h"

#include <limits>
#include <type_traits>

void tandorhost::initTimeInfo() {
    timeInfo = VstTimeInfo{};
    timeInfo.samplePos = 0.0;
    timeInfo.sampleRate = defaultSampleRate;
    timeInfo.nanoSeconds = 0.0;
    timeInfo.ppqPos = 0.0;
    timeInfo.tempo = 120.0;
    timeInfo.barStartPos = 0.0;
    timeInfo.cycleStartPos = 0.0;
    timeInfo.cycleEndPos = 0.0;
    timeInfo.timeSigNumerator = 4;
    timeInfo.timeSigDenominator = 4;
    timeInfo.smpteOffset = 0;
    timeInfo.smpteFrameRate = 1;
    timeInfo.samplesToNextClock = 0;
    timeInfo.flags = kVstTransportChanged | kVstTransportPlaying | kVstPpqPosValid |
                     kVstTempoValid | kVstBarsValid;
}

VstTimeInfo tandorhost::timeInfoCopy() const {
    // Fields that change while plug-ins run are read as the single values
    // they are written as.
    auto load = [](const auto& field) {
        using Field = std::remove_cvref_t<decltype(field)>;
        return std::atomic_ref<Field>(const_cast<Field&>(field)).load(std::memory_order_relaxed);
    };
    // Fields set once at construction are copied plainly; a whole-record
    // copy would read the others without their atomic access.
    VstTimeInfo copy{};
    copy.sampleRate = load(timeInfo.sampleRate);
    copy.nanoSeconds = timeInfo.nanoSeconds;
    copy.cycleStartPos = timeInfo.cycleStartPos;
    copy.cycleEndPos = timeInfo.cycleEndPos;
    copy.smpteOffset = timeInfo.smpteOffset;
    copy.smpteFrameRate = timeInfo.smpteFrameRate;
    copy.samplesToNextClock = timeInfo.samplesToNextClock;
    copy.samplePos = load(timeInfo.samplePos);
    copy.ppqPos = load(timeInfo.ppqPos);
    copy.tempo = load(timeInfo.tempo);
    copy.barStartPos = load(timeInfo.barStartPos);
    copy.timeSigNumerator = load(timeInfo.timeSigNumerator);
    copy.timeSigDenominator = load(timeInfo.timeSigDenominator);
    copy.flags = load(timeInfo.flags);
    return copy;
}

void tandorhost::advanceTransport(int frames) { advanceTransport(frames, getTempo()); }

void tandorhost::advanceTransport(int frames, double tempo) {
    CriticalRegionGuard hold(hostLock);
    // setPpqPos may store a new position from another thread.
    std::atomic_ref<double> ppqPos(timeInfo.ppqPos);
    const double position = ppqPos.load(std::memory_order_relaxed) +
                            ppqForFrames(frames, tempo, getSampleRate());
    ppqPos.store(position, std::memory_order_relaxed);
    // At most one bar per block.
    const float bar = barLength.load(std::memory_order_relaxed);
    std::atomic_ref<double> barStart(timeInfo.barStartPos);
    const double start = barStart.load(std::memory_order_relaxed);
    if (position > start + bar) barStart.store(start + bar, std::memory_order_relaxed);
}

void tandorhost::setPpqPos(double position) {
    // Under the host lock: the render reads, adds and stores the position
    // within its block, so a set in between would be lost.
    CriticalRegionGuard hold(hostLock);
    std::atomic_ref<double> ppqPos(timeInfo.ppqPos);
    const double before = ppqPos.load(std::memory_order_relaxed);
    ppqPos.store(position, std::memory_order_relaxed);
    // Clicks already scheduled lie ahead of a position moved back: the grid
    // is found again, as when the metronome is switched on.
    if (position < before) lastClickPpq.store(0.0);
    // The jump plays none of the grid points it passes over: the clicks'
    // beat line starts again at the new position.
    clickNextBlockPpq = std::numeric_limits<double>::quiet_NaN();
    clickCoveredPpq = std::numeric_limits<double>::quiet_NaN();
    setTimeInfoFlags(kVstTransportPlaying);
}
