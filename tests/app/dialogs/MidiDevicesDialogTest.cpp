/*
 * Runs chooseMidiDevices against a MidiHost over FakeMidiBackend's scripted devices. Each test
 * adds devices, starts the host, and answers the modal dialogs with wxTEST_DIALOG expectations. It
 * then checks the host's opened inputs and the deviceNames list the function fills. Only input
 * devices are offered, errors appear in a "MIDI Error" message box, and deviceNames keeps whole
 * device names.
 */
#include "app/dialogs/MidiDevicesDialog.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/choicdlg.h>

#include "DialogTestSupport.h"
#include "engine/FakeMidiBackend.h"
#include "engine/host/tandorHost.h"
#include "engine/midi/MidiHost.h"

using namespace dialogtest;

namespace {

// Turns a wxArrayString into UTF-8 strings so gtest can compare and print it.
std::vector<std::string> names(const wxArrayString& list)
{
    std::vector<std::string> out;
    for (const auto& name : list)
        out.push_back(name.utf8_string());
    return out;
}

// A MIDI host over scripted devices, started as the main window starts it.
class MidiDevicesDialogTest : public ::testing::Test {
protected:
    void start()
    {
        host.setHost(&engine);
        // An ASSERT in a void helper only returns from start(); the calling test carries on after
        // a failure.
        ASSERT_TRUE(host.init());
    }

    // openedInputs holds positions in the inputs-only list: after openNewDevice({0}) it reads {0},
    // matching ticked row 0.
    std::vector<int> opened() const { return std::vector<int>(host.openedInputs.begin(), host.openedInputs.end()); }

    // The dialog answered by ticking `rows` and pressing `result`; checks
    // what it offered and ticked first.
    bool choose(const std::vector<std::string>& offered, const std::vector<int>& ticked, const std::vector<int>& rows,
                int result = wxID_OK)
    {
        bool confirmed = false;
        // The checks run inside the expectation, before any row is ticked, so offered and ticked
        // describe the state the dialog opened with.
        wxTEST_DIALOG(confirmed = chooseMidiDevices(nullptr, host, deviceNames),
                      ExpectDialog<wxMultiChoiceDialog>([&](wxMultiChoiceDialog* dialog) {
                          EXPECT_EQ(dialog->GetTitle(), "MIDI Devices");
                          EXPECT_EQ(ListRows(dialog), offered);
                          EXPECT_EQ(Ticked(dialog), ticked);
                          EXPECT_EQ(dialog->GetSize(), wxSize(300, 300));
                          SaveScreenshot(dialog, "midi-devices");
                          return result == wxID_OK ? TickAndConfirm(dialog, rows) : result;
                      }));
        return confirmed;
    }

    tandorhost engine;
    FakeMidiBackend midi;
    // Declared after midi, so the backend exists before the host is built on it.
    MidiHost host{midi};
    wxArrayString deviceNames;
};

TEST_F(MidiDevicesDialogTest, NoDeviceOrNoInputSaysSo)
{
    start();
    deviceNames.Add("kept");
    wxTEST_DIALOG(EXPECT_FALSE(chooseMidiDevices(nullptr, host, deviceNames)),
                  ExpectMessage("No MIDI device available.", "MIDI Error"));
    // An output alone counts as no input.
    midi.addDevice("Synth Out", false);
    wxTEST_DIALOG(EXPECT_FALSE(chooseMidiDevices(nullptr, host, deviceNames)),
                  ExpectMessage("No MIDI IN device available.", "MIDI Error"));
    // Both errors leave deviceNames as it was.
    EXPECT_EQ(names(deviceNames), (std::vector<std::string>{"kept"}));
}

TEST_F(MidiDevicesDialogTest, OpensTheChosenInputsAndKeepsTheirFullNames)
{
    const std::string longName(70, 'L');
    midi.addDevice("Drum Module A", true);
    midi.addDevice("Synth Out", false);
    // A name of over 70 characters checks that the list keeps it unshortened.
    midi.addDevice(longName + " Port 1", true);
    midi.addDevice("Pad Controller B", true);
    start();
    wxArrayInt first;
    first.Add(0);
    ASSERT_TRUE(host.openNewDevice(first));

    const std::vector<std::string> inputs = {"Drum Module A", longName + " Port 1", "Pad Controller B"};
    // Device 1 is an output, so the list has three rows. Ticking rows 2 and 1 replaces the input
    // opened at row 0.
    EXPECT_TRUE(choose(inputs, {0}, {2, 1}));
    // In the list's order.
    EXPECT_EQ(opened(), (std::vector<int>{1, 2}));
    // Whole names: the next start finds the device again by its exact name.
    EXPECT_EQ(names(deviceNames), (std::vector<std::string>{longName + " Port 1", "Pad Controller B"}));
    EXPECT_EQ(midi.openStreamCount(), 2);

    // Cancel changes nothing.
    EXPECT_FALSE(choose(inputs, {1, 2}, {}, wxID_CANCEL));
    EXPECT_EQ(deviceNames.size(), 2u);

    // Nothing ticked: the list empties, the inputs stay open.
    EXPECT_TRUE(choose(inputs, {1, 2}, {}));
    EXPECT_TRUE(deviceNames.empty());
    EXPECT_EQ(opened(), (std::vector<int>{1, 2}));
}

TEST_F(MidiDevicesDialogTest, AnInputThatFailsToOpenEmptiesTheList)
{
    midi.addDevice("Drum Module A", true);
    // The device added with a third true is the one the expected message below reports as failing
    // to open.
    midi.addDevice("Broken Interface", true, true);
    start();
    deviceNames.Add("Drum Module A");
    wxTEST_DIALOG(EXPECT_TRUE(chooseMidiDevices(nullptr, host, deviceNames)),
                  ExpectDialog<wxMultiChoiceDialog>(
                      [](wxMultiChoiceDialog* dialog) { return TickAndConfirm(dialog, {0, 1}); }),
                  ExpectMessage("Could not set all selected MIDI devices.", "MIDI Error"));
    // One failure drops every choice: no names and no open inputs, not even the one that opened.
    EXPECT_TRUE(deviceNames.empty());
    EXPECT_TRUE(host.openedInputs.empty());
}

}  // namespace
