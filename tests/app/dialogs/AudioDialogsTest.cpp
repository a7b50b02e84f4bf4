/*
 * Tests the audio device, buffer size, latency and audio input dialogs against a live AudioHost
 * and the lists PortAudio gives it. The device dialog tests compare its host API rows with the
 * host's own names, less the skeleton implementation. They also check that unknown names fall back
 * to the first row and that a null host leaves every control empty. The buffer size and latency
 * tests trace how a starting value becomes the row or slider value shown. The input tests define
 * an ALSA null device in the test home so that a device with four inputs exists, then compare the
 * channel list with the host's pair and single-channel names.
 */
#include "app/dialogs/AudioDialogs.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/slider.h>
#include <wx/testing.h>

#include "DialogTestSupport.h"
#include "app/GuiTestSupport.h"
#include "app/RunningFrame.h"
#include "engine/audio/AudioHost.h"

using namespace dialogtest;

namespace {

const char* const kJack = "JACK Audio Connection Kit";

// Copies a wxArrayInt into a std::vector so that gtest can compare it with a vector literal and
// print both sides on failure.
std::vector<int> ints(const wxArrayInt& values)
{
    return std::vector<int>(values.begin(), values.end());
}

// The host APIs PortAudio lists, by the audio host's own answers.
std::vector<std::string> hostApis(AudioHost& host)
{
    // The loop runs from 0 to the count minus one, so a name's position in this vector is the API
    // index the host's other calls take.
    std::vector<std::string> names;
    for (int i = 0; i < host.getHostApiCount(); ++i)
        names.push_back(host.getHostApiName(i));
    return names;
}

TEST(AudioDeviceDialogTest, ListsHostApisAndTheirOutputDevices)
{
    UseSoundServer sound;   // lists its JACK device
    AudioHost host;
    AudioDeviceDialog dialog(nullptr, &host, wxID_ANY, "Select Audio Device");

    // The dialog is expected to leave out PortAudio's skeleton implementation. The expected rows
    // are therefore the host's list without it, in the host's order, with the first remaining row
    // selected.
    std::vector<std::string> expected;
    for (const auto& name : hostApis(host))
        if (name != "skeleton implementation")
            expected.push_back(name);
    EXPECT_EQ(Rows(dialog.hostApiChoice()), expected);
    EXPECT_EQ(dialog.hostApiChoice()->GetSelection(), 0);
    EXPECT_EQ(dialog.GetTitle(), "Select Audio Device");

    dialog.selectHostApi(kJack);
    EXPECT_EQ(dialog.getHostApiName(), kJack);
    // The JACK API is expected to list the sound server's device under the name "system".
    EXPECT_NE(dialog.deviceList()->FindString("system", true), wxNOT_FOUND);
    EXPECT_EQ(dialog.deviceList()->GetSelection(), 0);
    dialog.selectDevice("system");
    EXPECT_EQ(dialog.getDeviceName(), "system");
    SaveScreenshot(&dialog, "audio-device");

    // Unknown names fall back to the first row, with that API's devices.
    dialog.selectDevice("no such device");
    EXPECT_EQ(dialog.deviceList()->GetSelection(), 0);
    dialog.selectHostApi("no such API");
    EXPECT_EQ(dialog.hostApiChoice()->GetSelection(), 0);
    wxArrayString firstApiDevices;
    // The first row's name is looked up in the host's full list to get its API index, since
    // leaving out the skeleton row can make dialog rows and host indexes differ.
    const int firstIndex = static_cast<int>(
        std::find(hostApis(host).begin(), hostApis(host).end(), Rows(dialog.hostApiChoice()).front()) -
        hostApis(host).begin());
    host.getOutputDeviceNames(firstIndex, firstApiDevices);
    EXPECT_EQ(dialog.deviceList()->GetCount(), firstApiDevices.size());

    // A user's choice of the API refills the list the same way.
    const int jackRow = dialog.hostApiChoice()->FindString(kJack, true);
    // Choose sends the choice event, so the dialog's own handler refills the device list rather
    // than the test.
    Choose(dialog.hostApiChoice(), jackRow);
    EXPECT_NE(dialog.deviceList()->FindString("system", true), wxNOT_FOUND);
}

TEST(AudioDeviceDialogTest, WithoutHostApisAndDevicesEverythingStaysEmpty)
{
    // With a null host there are no APIs. Selecting names and choosing wxNOT_FOUND must change
    // nothing, and both getters must return empty strings.
    AudioDeviceDialog dialog(nullptr, nullptr, wxID_ANY, "Select Audio Device");
    EXPECT_TRUE(dialog.hostApiChoice()->IsEmpty());
    dialog.selectHostApi(kJack);
    dialog.selectDevice("system");
    Choose(dialog.hostApiChoice(), wxNOT_FOUND);
    EXPECT_TRUE(dialog.deviceList()->IsEmpty());
    EXPECT_EQ(dialog.getHostApiName(), "");
    EXPECT_EQ(dialog.getDeviceName(), "");
}

TEST(AudioDeviceDialogTest, ModalResultAndChoicesReachTheCaller)
{
    UseSoundServer sound;   // lists its JACK device
    AudioHost host;
    AudioDeviceDialog dialog(nullptr, &host, wxID_ANY, "Select Audio Device");
    dialog.selectHostApi(kJack);
    dialog.selectDevice("system");
    // wxTEST_DIALOG answers the modal call with wxID_OK instead of showing the dialog. The API and
    // device chosen before ShowModal must still be read back afterwards.
    wxTEST_DIALOG(EXPECT_EQ(dialog.ShowModal(), wxID_OK), ExpectDialog<AudioDeviceDialog>([](AudioDeviceDialog*) { return wxID_OK; }));
    EXPECT_EQ(dialog.getHostApiName(), kJack);
    EXPECT_EQ(dialog.getDeviceName(), "system");
}

TEST(BufferSizeDialogTest, PreselectsTheClampedSize)
{
    struct Case {
        int current;
        const char* shown;
    };
    // Each case pairs a starting size with the row shown: 300 shows 256, 4096 shows 2048, and 16,
    // 0 and -5 show 64, while each offered size shows itself.
    const Case cases[] = {{300, "256"}, {16, "64"}, {4096, "2048"}, {64, "64"}, {128, "128"},
                          {256, "256"}, {512, "512"}, {1024, "1024"}, {2048, "2048"}, {0, "64"}, {-5, "64"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current);
        BufferSizeDialog dialog(nullptr, c.current);
        EXPECT_EQ(Rows(dialog.sizeChoice()),
                  (std::vector<std::string>{"64", "128", "256", "512", "1024", "2048"}));
        EXPECT_EQ(dialog.sizeChoice()->GetStringSelection(), c.shown);
        EXPECT_EQ(std::to_string(dialog.getBufferSize()), c.shown);
        EXPECT_EQ(dialog.GetTitle(), "Audio Buffer Size");
    }
}

TEST(BufferSizeDialogTest, ReadsEachRowAndNoSelectionAsTheSmallest)
{
    BufferSizeDialog dialog(nullptr, 256);
    SaveScreenshot(&dialog, "buffer-size");
    const int sizes[] = {64, 128, 256, 512, 1024, 2048};
    for (int row = 0; row < 6; ++row) {
        dialog.sizeChoice()->SetSelection(row);
        EXPECT_EQ(dialog.getBufferSize(), sizes[row]);
    }
    // With no row selected, getBufferSize falls back to the smallest size, 64.
    dialog.sizeChoice()->SetSelection(wxNOT_FOUND);
    EXPECT_EQ(dialog.getBufferSize(), 64);
}

TEST(LatencyDialogTest, ShowsTheClampedLatency)
{
    struct Case {
        int current;
        int shown;
    };
    // The slider runs from 30 to 100. A start of 10 is shown as 30, 250 as 100, and 55, already in
    // range, stays 55.
    for (const Case& c : {Case{10, 30}, Case{250, 100}, Case{30, 30}, Case{100, 100}, Case{55, 55}}) {
        SCOPED_TRACE(c.current);
        LatencyDialog dialog(nullptr, c.current);
        EXPECT_EQ(dialog.GetTitle(), "Audio Latency");
        EXPECT_EQ(dialog.latencySlider()->GetMin(), 30);
        EXPECT_EQ(dialog.latencySlider()->GetMax(), 100);
        EXPECT_EQ(dialog.getLatency(), c.shown);
        EXPECT_EQ(dialog.latencySlider()->GetToolTipText(), "Use the slider to set the audio latency.");
    }
    LatencyDialog dialog(nullptr, 60);
    SaveScreenshot(&dialog, "latency");
    dialog.latencySlider()->SetValue(80);
    EXPECT_EQ(dialog.getLatency(), 80);
}

// An input device to list: the first device PortAudio offers with at least
// four inputs, named into the audio host as its input device.
bool useInputDevice(AudioHost& host)
{
    // Walks PortAudio's devices in the order it lists them. The first one with four or more inputs
    // is used, and its API and device names are written straight into the host's fields.
    auto& system = portaudio::System::instance();
    for (auto it = system.devicesBegin(); it != system.devicesEnd(); ++it) {
        if (it->maxInputChannels() >= 4) {
            host.hostApiName = wxString::FromUTF8(it->hostApi().name());
            host.inputDeviceName = wxString::FromUTF8(it->name());
            return true;
        }
    }
    return false;
}

TEST(AudioInputDialogTest, ModeFollowsTheSettingsAndTheChoice)
{
    AudioHost host;
    // Two different channel numbers are expected to open in Stereo (row 0), and the same number
    // twice in Mono (row 1).
    AudioInputSettings stereo{0, 1};
    AudioInputSettings mono{3, 3};
    AudioInputDialog stereoDialog(nullptr, &host, &stereo, wxID_ANY, "Audio Input");
    AudioInputDialog monoDialog(nullptr, &host, &mono, wxID_ANY, "Audio Input");
    EXPECT_TRUE(stereoDialog.isStereo());
    EXPECT_EQ(stereoDialog.modeChoice()->GetSelection(), 0);
    EXPECT_FALSE(monoDialog.isStereo());
    EXPECT_EQ(monoDialog.modeChoice()->GetSelection(), 1);
    EXPECT_EQ(Rows(monoDialog.modeChoice()), (std::vector<std::string>{"Stereo", "Mono"}));

    // No input device open: nothing to list or select.
    EXPECT_TRUE(monoDialog.channelList()->IsEmpty());
    EXPECT_TRUE(monoDialog.getSelectedChannels().empty());
    Choose(monoDialog.modeChoice(), 0);
    EXPECT_TRUE(monoDialog.isStereo());
    EXPECT_TRUE(monoDialog.getSelectedChannels().empty());
}

TEST(AudioInputDialogTest, ChannelsOfTheInputDevice)
{
    // A null ALSA device of the test home's has inputs on any machine.
    TempHome home;
    // The .asoundrc defines an ALSA null PCM in the test home, which PortAudio's ALSA API can list
    // as a device with inputs.
    std::ofstream(home.path() + "/.asoundrc") << "pcm.drumnull16 { type null }\n";
    AudioHost host;
    ASSERT_TRUE(useInputDevice(host)) << "no audio device with four inputs";
    wxArrayString pairNames, channelNames;
    host.getInputChannelNames(pairNames, true);
    host.getInputChannelNames(channelNames, false);

    AudioInputSettings settings{0, 1};
    AudioInputDialog dialog(nullptr, &host, &settings, wxID_ANY, "Audio Input");
    EXPECT_EQ(dialog.channelList()->GetCount(), pairNames.size());
    SaveScreenshot(&dialog, "audio-input");
    // In stereo mode row 1 is the second pair, so the selected channels are 2 and 3.
    dialog.channelList()->SetSelection(1);
    EXPECT_EQ(ints(dialog.getSelectedChannels()), (std::vector<int>{2, 3}));

    // Switching to Mono refills the list with one row per channel and selects row 0, so row 3 then
    // means channel 3 alone.
    Choose(dialog.modeChoice(), 1);
    EXPECT_EQ(dialog.channelList()->GetCount(), channelNames.size());
    EXPECT_EQ(dialog.channelList()->GetSelection(), 0);
    dialog.channelList()->SetSelection(3);
    EXPECT_EQ(ints(dialog.getSelectedChannels()), (std::vector<int>{3}));
}

}  // namespace
