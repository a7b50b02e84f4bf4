// A real third-party VST 2.x plug-in with an X11 editor (Debian's
// dpf-plugins-vst), reached through a bundle named after a known drummer,
// as a user who has one installed would load it.
#include "PluginTestFixture.h"
#include "XWindowProbe.h"

#include "app/GuiTestSupport.h"
#include "app/plugins/DrumWindow.h"
#include "app/plugins/EditorHost.h"
#include "engine/host/EffectKey.h"
#include "app/shell/PluginFolders.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr const char* kThirdPartyPlugin = "/usr/lib/vst/Nekobi-vst.so";

}  // namespace

TEST_F(PluginWindowTest, ThirdPartyInstrumentShowsItsEditorInTheDrummerWindow) {
    namespace fs = std::filesystem;
    if (!fs::exists(kThirdPartyPlugin)) {
        GTEST_SKIP() << kThirdPartyPlugin << " is not installed (package dpf-plugins-vst)";
    }
    testplugins::TemporaryFolder folder;
    const fs::path executable = fs::path(folder.path()) / "Groovecell.vst/Contents/x86_64-linux/Groovecell.so";
    fs::create_directories(executable.parent_path());
    fs::create_symlink(kThirdPartyPlugin, executable);

    const int slot = loadAndAdd(wxString::FromUTF8(folder.path()) + "/Groovecell.vst");
    ASSERT_EQ(slot, 0);
    DrumWindow* window = frame->drumWindows[slot].load();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(engine->slots[slot].load(), nullptr);
    window->Move(40, 40);
    window->Show();
    const unsigned long hostId = window->getEditorHost()->nativeWindowId();
    // Its editor is a window of its own display connection inside ours.
    ASSERT_TRUE(PumpUntil([&] { return xChildCount(hostId) >= 1; }, 5s));
    const wxSize client = window->GetClientSize();
    EXPECT_GT(client.x, 100);
    EXPECT_GT(client.y, 100);

    // The engine renders it while its editor idles.
    std::vector<float*> outputs(tandorhost::kOutputChannels, nullptr);
    std::vector<std::vector<float>> buffers(tandorhost::kOutputChannels,
                                            std::vector<float>(tandorhost::kMaxFrames));
    for (int i = 0; i < tandorhost::kOutputChannels; ++i) {
        outputs[i] = buffers[i].data();
    }
    for (int block = 0; block < 20; ++block) {
        engine->renderBlock(outputs.data(), nullptr, 256, static_cast<std::uint64_t>(block) * 6);
        PumpEvents(10ms);
    }

    // Wheel turns and keys go to it without harm.
    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    wheel.m_wheelRotation = 120;
    window->GetEventHandler()->ProcessEvent(wheel);
    EffectKey space;
    space.keyCode = ' ';
    engine->sendKeyToEffect(slot, space);
    PumpEvents(100ms);

    window->closePlugin();
    EXPECT_EQ(engine->slots[slot].load(), nullptr);
    PumpEvents(50ms);
}

// A fresh machine with Debian's VST 2.x plug-ins: none has a known name, so
// the chooser comes up empty at once (the folders hold VST 2.x plug-ins:
// nothing asks for folders) and "Other Drummer..." picks the plug-in's file. Each loads into slot 0 with its
// editor; the synth plays a note.
TEST_F(PluginWindowTest, DebianPluginsLoadThroughOtherDrummer) {
    namespace fs = std::filesystem;
    struct Case {
        const char* pick;
        const char* loaded;
        bool hasEditor;
        bool playsNotes;
    };
    const Case cases[] = {
        // dpf-plugins-vst: a synth without an editor. Its ProM.vst is left out:
        // a visualiser whose editor renders without pause in software GL on
        // the GUI thread, so its time has no bound on a busy machine.
        {"/usr/lib/vst/Kars-vst.so", "/usr/lib/vst/Kars-vst.so", false, true},
        // lsp-plugins-vst: its samplers (silent without samples).
        {"/usr/lib/vst/lsp-plugins/multisampler-x12.so", "/usr/lib/vst/lsp-plugins/multisampler-x12.so", true, false},
        {"/usr/lib/vst/lsp-plugins/sampler-stereo.so", "/usr/lib/vst/lsp-plugins/sampler-stereo.so", true, false},
    };
    vstSearchPaths[0] = "/usr/lib/vst";
    int tried = 0;
    for (const Case& c : cases) {
        if (!fs::exists(c.pick)) {
            continue;
        }
        ++tried;
        SCOPED_TRACE(c.pick);
        PickOtherDrummer picker("/usr/lib/vst", c.pick);
        frame->startup(wxString());
        EXPECT_TRUE(picker.messages.empty());
        DrumWindow* window = frame->drumWindows[0].load();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->getPath(), c.loaded);
        EXPECT_TRUE(window->IsShown());
        const unsigned long hostId = window->getEditorHost()->nativeWindowId();
        if (c.hasEditor) {
            EXPECT_TRUE(PumpUntil([&] { return xChildCount(hostId) >= 1; }, 10s));
        } else {
            EXPECT_TRUE(window->getEditorHost()->isShownEmpty());
        }

        std::vector<std::vector<float>> buffers(tandorhost::kOutputChannels,
                                                std::vector<float>(tandorhost::kMaxFrames));
        std::vector<float*> outputs;
        for (auto& buffer : buffers) {
            outputs.push_back(buffer.data());
        }
        if (c.playsNotes) {
            engine->playNote(60, 110);
        }
        float loudest = 0.0f;
        for (int block = 0; block < 40; ++block) {
            engine->renderBlock(outputs.data(), nullptr, 256, static_cast<std::uint64_t>(block) * 6);
            for (const auto& buffer : buffers) {
                for (int i = 0; i < 256; ++i) {
                    loudest = std::max(loudest, std::abs(buffer[i]));
                }
            }
            PumpEvents(5ms);
        }
        if (c.playsNotes) {
            EXPECT_GT(loudest, 0.001f);
        }
        frame->closeAll();
        PumpEvents(50ms);
    }
    if (tried == 0) {
        GTEST_SKIP() << "none of Debian's VST 2.x plug-ins is installed (dpf-plugins-vst, lsp-plugins-vst)";
    }
}
