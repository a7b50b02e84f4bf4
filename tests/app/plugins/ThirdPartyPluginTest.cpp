// A real third-party VST 2.x plug-in with an X11 editor (Debian's
// dpf-plugins-vst), reached through a bundle named after a known drummer,
// as a user who has one installed would load it.
#include "PluginTestFixture.h"
#include "XWindowProbe.h"

#include "app/GuiTestSupport.h"
#include "app/plugins/DrumWindow.h"
#include "app/plugins/EditorHost.h"
#include "engine/host/EffectKey.h"

#include <chrono>
#include <filesystem>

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
