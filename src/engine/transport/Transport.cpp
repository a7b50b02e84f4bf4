// The free-running transport that plug-ins read through audioMasterGetTime.
#include "engine/transport/BeatClock.h"
#include "engine/host/SampleRate.h"
#include "engine/host/tandorHost.h"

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

void tandorhost::advanceTransport(int frames) { advanceTransport(frames, getTempo()); }

void tandorhost::advanceTransport(int frames, double tempo) {
    CriticalRegionGuard hold(hostLock);
    // setPpqPos may store a new position from another thread.
    std::atomic_ref<double> ppqPos(timeInfo.ppqPos);
    const double position = ppqPos.load(std::memory_order_relaxed) +
                            ppqForFrames(frames, tempo, timeInfo.sampleRate);
    ppqPos.store(position, std::memory_order_relaxed);
    // At most one bar per block.
    const float bar = barLength.load(std::memory_order_relaxed);
    if (position > timeInfo.barStartPos + bar) timeInfo.barStartPos += bar;
}

void tandorhost::setPpqPos(double position) {
    std::atomic_ref<double>(timeInfo.ppqPos).store(position, std::memory_order_relaxed);
    setTimeInfoFlags(kVstTransportPlaying);
}
