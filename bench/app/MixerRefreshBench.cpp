// The GUI cost of the mixers' meters: a drummer mixer of 12 strips and an
// output-channel mixer of 16 strips, every meter moving, refreshed as the
// 100 ms timers do (levels stored, meters invalidated, windows painted).
// Needs an X display. The "core_percent" counter is the share of one core
// that one refresh every 100 ms costs.
#include "app/mixer/MixerWindow.h"
#include "app/mixer/MixerWindowHost.h"
#include "app/mixer/VellmarkMixer.h"
#include "app/resources/Bitmaps.h"
#include "engine/host/tandorHost.h"

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int XInitThreads(void);

namespace {

class NoMainWindow : public MixerWindowHost {
public:
    void showDrummer(int) override {}
    void hideDrummer(int) override {}
    void closeDrummer(int) override {}
    void setDrummerMidiChannel(int, int) override {}
    void setDrummerMidiDevice(int, int, bool) override {}
};

// A plug-in of 16 mono outputs, as far as the output mixer asks.
VstIntPtr sixteenOutputs(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void* ptr, float) {
    if (opcode != effGetOutputProperties || !ptr)
        return 0;
    auto* pin = static_cast<VstPinProperties*>(ptr);
    std::snprintf(pin->label, sizeof pin->label, "Out %d", index + 1);
    pin->flags = kVstPinIsActive;
    return 1;
}

class BenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

void BM_MixerRefreshTick(benchmark::State& state) {
    auto engine = std::make_unique<tandorhost>();
    NoMainWindow host;
    auto* mixer = new MixerWindow(nullptr, &host, "Mixer", engine.get());
    for (int slot = 0; slot < 12; ++slot)
        mixer->addChannel(slot, 10000);
    mixer->Show();
    AEffect plugin{};
    plugin.magic = kEffectMagic;
    plugin.numOutputs = 16;
    plugin.dispatcher = &sixteenOutputs;
    auto* outputs = new VellmarkMixer(nullptr, engine.get(), &plugin, 0);
    outputs->SetPosition(wxPoint(0, 300));
    outputs->Show();
    wxTimer timer;
    wxTimerEvent tick(timer);
    for (int i = 0; i < 20; ++i)
        wxTheApp->Yield(true);

    long step = 0;
    for (auto _ : state) {
        ++step;
        // What the audio thread stores between two ticks (its calls are
        // cheap; they are here so the meters move every tick).
        for (int slot = 0; slot < 12; ++slot) {
            float phase = static_cast<float>((step + slot * 3) % 25) / 25.0f;
            mixer->setLevel(slot, 1.1f * phase, 0.6f * phase);
        }
        mixer->setLevel(MASTER_CHANNEL, 0.5f + 0.4f * std::sin(static_cast<float>(step)), 0.3f);
        for (int o = 0; o < 16; ++o)
            outputs->setLevel(o, static_cast<float>((step + o) % 17) / 17.0f, 0.2f);
        // The two timers' ticks, then the paints they asked for.
        mixer->OnTimer(tick);
        outputs->OnTimer(tick);
        mixer->Update();
        outputs->Update();
        wxTheApp->Yield(true);
    }
    // Seconds per tick / 0.1 s * 100: elapsed / (iterations / 1000).
    state.counters["core_percent"] = benchmark::Counter(
        static_cast<double>(state.iterations()) / 1000.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    outputs->Destroy();
    mixer->Destroy();
    wxTheApp->Yield(true);
}
// The CPU time of this process: the program's share, not the X server's.
BENCHMARK(BM_MixerRefreshTick)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv) {
    XInitThreads();
    setenv("GDK_BACKEND", "x11", 1);
    if (!std::getenv("TANDOR_RESOURCES"))
        setenv("TANDOR_RESOURCES", TANDOR_BENCH_RESOURCES, 0);
    wxApp::SetInstance(new BenchApp);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "could not start wx (no X display?)\n");
        return 1;
    }
    wxTheApp->CallOnInit();
    delete wxLog::SetActiveTarget(new wxLogStderr);
    initBitmapResources();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    wxEntryCleanup();
    return 0;
}
