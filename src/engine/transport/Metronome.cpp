// The metronome: click sounds and their settings, driven by the GUI through
// MetronomeListener. Scheduling and playback run in the block render.
#include "engine/transport/BeatClock.h"
#include "engine/host/SampleRate.h"
#include "engine/host/tandorHost.h"
#include "platform/ResourcesFolder.h"
#include "support/wave/LoadWave.h"

#include <algorithm>
#include <atomic>
#include <memory>

namespace {

// The click files, in load order; each name + ".wav" in the resources folder.
constexpr const char* kClickNames[] = {
    "Click1_Hard",  "Click1_Soft",  "Click2_Hard",  "Click2_Soft",  "Click3_Hard",  "Click3_Soft",
    "Click4_Hard",  "Click4_Soft",  "Click5_Hard",  "Click5_Soft",  "Click6_Hard",  "Click6_Soft",
    "Click7_Hard",  "Click7_Soft",  "Click8_Hard",  "Click8_Soft",  "Click9_Hard",  "Click9_Soft",
    "Click10_Hard", "Click10_Soft", "Click11_Hard", "Click11_Soft",
};

std::string nameOf(const ClickSample* sample) { return sample != nullptr ? sample->name : std::string(); }

// The samples of a loaded array as floats, decoding a packed one.
std::vector<float> floatSamplesOf(const Farray& array) {
    if (array.length <= 0) return {};
    std::vector<float> samples(static_cast<std::size_t>(array.length));
    if (array.data != nullptr) {
        std::copy(array.data, array.data + array.length, samples.begin());
    } else if (array.HoldsPackedOnly()) {
        UnpackCursor cursor;
        array.packed.Unpack(samples.data(), 0, array.length, &cursor);
    } else {
        return {};
    }
    return samples;
}

}  // namespace

bool tandorhost::isMetronomeOn() { return metronomeOn.load() != 0; }

void tandorhost::setMetronomeOn(bool on) {
    metronomeOn.store(on ? 1 : 0);
    if (on) {
        setTimeInfoFlags(kVstTimeSigValid);
    } else {
        // The next start finds the grid again with a silent first click.
        lastClickPpq.store(0.0);
        clearTimeInfoFlags(kVstTimeSigValid);
    }
}

void tandorhost::setClickInterval(float quarterNotes) {
    // The interval divides the transport position: only positive values.
    if (quarterNotes > 0.0f) clickInterval.store(quarterNotes);
}

float tandorhost::getClickInterval() { return clickInterval.load(); }

void tandorhost::setTimeSigNumerator(int numerator) {
    if (numerator <= 0) return;
    std::atomic_ref<VstInt32>(timeInfo.timeSigNumerator).store(numerator);
    barLength.store(barLengthFor(numerator, getTimeSigDenominator()));
}

void tandorhost::setTimeSigDenominator(int denominator) {
    if (denominator <= 0) return;
    std::atomic_ref<VstInt32>(timeInfo.timeSigDenominator).store(denominator);
    barLength.store(barLengthFor(getTimeSigNumerator(), denominator));
}

int tandorhost::getTimeSigNumerator() {
    return std::atomic_ref<VstInt32>(timeInfo.timeSigNumerator).load();
}

int tandorhost::getTimeSigDenominator() {
    return std::atomic_ref<VstInt32>(timeInfo.timeSigDenominator).load();
}

// The render reads each click pointer once a block: no lock.
void tandorhost::setAccentClick(std::uint64_t index) {
    accentClick.store(index < clicks.size() ? clicks[index].get() : nullptr);
}

void tandorhost::setClick(std::uint64_t index) {
    click.store(index < clicks.size() ? clicks[index].get() : nullptr);
}

std::string tandorhost::getAccentClickName() { return nameOf(accentClick.load()); }

std::string tandorhost::getClickName() { return nameOf(click.load()); }

void tandorhost::setAccentClickVolume(float gain) { accentGain.store(gain); }

void tandorhost::setClickVolume(float gain) { clickGain.store(gain); }

float tandorhost::getAccentClickVolume() { return accentGain.load(); }

float tandorhost::getClickVolume() { return clickGain.load(); }

std::uint64_t tandorhost::getClickCount() { return clicks.size(); }

std::string tandorhost::getClickNameAt(std::uint64_t index) {
    return index < clicks.size() ? clicks[index]->name : std::string();
}

std::uint64_t tandorhost::getClickIndex(const std::string& name) {
    for (std::size_t k = 0; k < clicks.size(); ++k) {
        if (clicks[k]->name == name) return k;
    }
    return 0;
}

void tandorhost::loadClicks() {
    const std::string folder = platform::ResourcesFolder();
    if (folder.empty()) return;
    for (const char* name : kClickNames) loadClick(folder + "/", name);
}

bool tandorhost::loadClick(const std::string& folder, const std::string& name) {
    const std::string path = folder + name + ".wav";
    // The click keeps its first channel only.
    std::unique_ptr<Farray> array(LoadWaveFile(path.c_str(), nullptr, WAVE_NO_MONO_COPY, 0));
    if (!array) return false;
    std::vector<float> samples = floatSamplesOf(*array);
    if (samples.empty()) return false;
    auto sample = std::make_unique<ClickSample>(std::move(samples), name);
    sample->samples = clickAtRate(sample->original, getSampleRate());
    clicks.push_back(std::move(sample));
    return true;
}
