// The main window's menu command handlers: project commands, loading
// drummers, the metronome, the audio and MIDI devices, the companion's
// channel, the plug-in folders, help and exit.
#include "app/shell/HostFrame.h"

#include <memory>
#include <string>
#include <vector>

#include <wx/aboutdlg.h>
#include <wx/choicdlg.h>
#include <wx/msgdlg.h>
#include <wx/weakref.h>

#include "app/commands/NewDrummer.h"
#include "app/dialogs/AudioDialogs.h"
#include "app/dialogs/ChoiceLists.h"
#include "app/dialogs/MetronomeDialog.h"
#include "app/dialogs/MidiDevicesDialog.h"
#include "app/dialogs/PathDialog.h"
#include "app/mixer/MixerWindow.h"
#include "app/plugins/PlkWindow.h"
#include "app/shell/NativeGlue.h"
#include "app/shell/Preferences.h"
#include "app/shell/ToolbarWindow.h"
#include "engine/audio/AudioHost.h"
#include "engine/host/tandorHost.h"

namespace {

constexpr int kChannels = AudioHost::kChannels;

const char* const kNoJackServer =
    "No JACK audio server answers. Start one, then choose Options > Audio > Reset Device.";
const char* const kJackNotAnswering =
    "The JACK audio server does not answer (it may be stopped or frozen). "
    "Start it again, then choose Options > Audio > Reset Device.";
// Also for ALSA users: reading the devices again takes libjack, which waits
// with the call that JACK did not answer.
const char* const kJackStuck =
    "JACK does not answer: a call to a JACK audio server is still waiting (the server may be "
    "stopped or frozen). The audio device was not reset and stays as it was. Once the server "
    "goes on or has ended, choose Options > Audio > Reset Device again.";

// Switches the metronome off for the life of a modal step and back to what
// it was after, unless the step asks to keep it off.
class MetronomePause {
public:
    explicit MetronomePause(tandorhost* host_) : host(host_), wasOn(host_ && host_->isMetronomeOn())
    {
        if (host)
            host->setMetronomeOn(false);
    }
    ~MetronomePause()
    {
        if (host)
            host->setMetronomeOn(wasOn);
    }
    MetronomePause(const MetronomePause&) = delete;
    MetronomePause& operator=(const MetronomePause&) = delete;

    // The step went through and leaves the metronome off.
    void keepOff() { wasOn = false; }

private:
    tandorhost* host;
    bool wasOn;
};

// The toolbar window disabled for the life of a modal step. Held weakly:
// the window may go while the step runs.
class ToolbarPause {
public:
    explicit ToolbarPause(ToolbarWindow* toolbar_) : toolbar(toolbar_)
    {
        if (toolbar)
            toolbar->Disable();
    }
    ~ToolbarPause()
    {
        if (toolbar)
            toolbar->Enable();
    }
    ToolbarPause(const ToolbarPause&) = delete;
    ToolbarPause& operator=(const ToolbarPause&) = delete;

private:
    wxWeakRef<ToolbarWindow> toolbar;
};

void audioError(wxWindow* parent, const char* message)
{
    wxMessageBox(message, "Audio Error", wxOK | wxCENTRE, parent);
}

// The box for an open that failed: the JACK server's own words where it did
// not answer, else the command's.
void openError(wxWindow* parent, const AudioHost& audio, const char* otherwise)
{
    switch (audio.lastOpenFailure()) {
    case AudioHost::OpenFailure::NoServer:
        audioError(parent, kNoJackServer);
        return;
    case AudioHost::OpenFailure::NotAnswering:
        audioError(parent, kJackNotAnswering);
        return;
    default:
        if (otherwise)
            audioError(parent, otherwise);
    }
}

// Output channel `channel` on or off in the audio host and the engine alike.
void enableOutput(AudioHost& audio, tandorhost* host, int channel, bool on)
{
    audio.channelEnabled[channel] = on;
    if (host)
        host->outputEnabled[channel] = on ? 1 : 0;
}

}  // namespace

// ---- Project commands ----

void HostFrame::OnNew(wxCommandEvent&)
{
    ToolbarPause toolbar(toolbarWindow);
    // Before the question: a refusal changes nothing.
    if (!pluginsAnswer())
        return;
    // Refused at the question or at the removal, the metronome plays on as
    // the toolbar shows it.
    MetronomePause pause(host);
    if ((drummerCount > 0 || plkWindow) &&
        !askSaveFirst("Save current project first?", "Quillfen tandor New Project"))
        return;
    if (!closeAll())
        return;
    // A new project starts with the metronome off.
    pause.keepOff();
    syncMetronomeTool();
    projectPath.clear();
    wxCommandEvent none;
    OnNewDrummer(none);
}

void HostFrame::OnOpen(wxCommandEvent&)
{
    ToolbarPause toolbar(toolbarWindow);
    openProject(wxString());
}

void HostFrame::OnSave(wxCommandEvent&)
{
    if (chooser)
        return;
    save();
}

void HostFrame::OnSaveAs(wxCommandEvent&)
{
    MetronomePause pause(host);
    saveAs();
}

// ---- Drummers, companion, mixer ----

void HostFrame::OnNewDrummer(wxCommandEvent&)
{
    MetronomePause pause(host);
    ToolbarPause toolbar(toolbarWindow);
    // The chooser's probes judge the drummer that is then loaded.
    KeptJudgements keep(pluginTrust);
    wxString path;
    bool openRequested = false;
    if (runChooser(false, path, openRequested) && !path.empty())
        loadNewDrummer(*this, path);
}

void HostFrame::OnShowPlinker(wxCommandEvent&)
{
    MetronomePause pause(host);
    startPLinker();
}

void HostFrame::OnShowMixer(wxCommandEvent&)
{
    wxWindow* mixer = mixerFrame();
    if (!mixer)
        return;
    if (auto* frame = dynamic_cast<wxTopLevelWindow*>(mixer))
        frame->Iconize(false);
    mixer->Show();
    mixer->SetFocus();
    mixer->Raise();
}

// ---- Metronome ----

void HostFrame::OnToggleMetronome(wxCommandEvent&)
{
    if (!host)
        return;
    host->setMetronomeOn(!host->isMetronomeOn());
    syncMetronomeTool();
}

void HostFrame::OnMetronome(wxCommandEvent&)
{
    if (!host)
        return;
    std::vector<std::string> clickNames;
    const std::uint64_t count = host->getClickCount();
    for (std::uint64_t i = 0; i < count; ++i)
        clickNames.push_back(host->getClickNameAt(i));

    MetronomeDialog dialog(promptParent(), clickNames, host);
    dialog.setFirstBeatVolume(host->getAccentClickVolume());
    dialog.setOtherBeatsVolume(host->getClickVolume());
    dialog.setDenominator(host->getTimeSigDenominator());
    dialog.setNumerator(host->getTimeSigNumerator());
    dialog.selectClickLength(host->getClickInterval());
    dialog.setMetronomeOn(host->isMetronomeOn());
    dialog.selectFirstBeatSound(host->getAccentClickName());
    dialog.selectOtherBeatsSound(host->getClickName());
    // The dialog changed the engine as the user went; there is nothing to apply.
    dialog.ShowModal();
    syncMetronomeTool();
}

// ---- Audio ----

void HostFrame::OnAudioDevice(wxCommandEvent&)
{
    if (!theAudioHost)
        return;
    // A JACK server started since the last look is offered too.
    theAudioHost->refreshDevices();
    AudioDeviceDialog dialog(promptParent(), theAudioHost, wxID_ANY, "Select Audio Device", wxDefaultPosition,
                             wxDefaultSize, wxDEFAULT_DIALOG_STYLE);
    dialog.selectHostApi(theAudioHost->hostApiName);
    dialog.selectDevice(theAudioHost->outputDeviceName);
    if (dialog.ShowModal() != wxID_OK)
        return;

    const std::string api = dialog.getHostApiName().utf8_string();
    const std::string device = dialog.getDeviceName().utf8_string();
    if (!theAudioHost->openNewDev(api.c_str(), device.c_str(), "", theAudioHost->framesPerBuffer, -1, 0))
        openError(promptParent(), *theAudioHost, "Failed to Load Audio Device.");

    // A new device starts with its first pair only.
    for (int channel = 0; channel < kChannels; ++channel)
        enableOutput(*theAudioHost, host, channel, false);
    if (theAudioHost->getMaxOutputChannels() > 1) {
        enableOutput(*theAudioHost, host, 0, true);
        enableOutput(*theAudioHost, host, 1, true);
    }
    rememberAudio();
    updateOutputPairs();
}

void HostFrame::OnResetDevice(wxCommandEvent&)
{
    if (!theAudioHost)
        return;
    // A new audio host initialises PortAudio, whose JACK part waits for
    // libjack's lock as long as the call that holds it: the host stays.
    if (AudioHost::serverCallStuck()) {
        audioError(promptParent(), kJackStuck);
        return;
    }
    const std::string api = theAudioHost->hostApiName.utf8_string();
    const std::string output = theAudioHost->chosenDeviceName.utf8_string();
    const std::string input = theAudioHost->inputDeviceName.utf8_string();
    const int framesPerBuffer = theAudioHost->framesPerBuffer;
    const int channelsBefore = theAudioHost->getMaxOutputChannels();

    bool saved[kChannels];
    for (int channel = 0; channel < kChannels; ++channel) {
        saved[channel] = theAudioHost->isChannelEnabled(channel);
        enableOutput(*theAudioHost, host, channel, false);
    }

    // A new audio host reads PortAudio's device list afresh and opens a new
    // JACK client on whichever server runs now.
    theAudioHost->unloadDriver();
    if (!AudioHost::serverCallsEnded()) {
        // The close was not answered: the host stays, with its pairs.
        for (int channel = 0; channel < kChannels; ++channel)
            enableOutput(*theAudioHost, host, channel, saved[channel]);
        audioError(promptParent(), kJackStuck);
        rememberAudio();
        updateOutputPairs();
        return;
    }
    CWorkThread* renderer = theAudioHost->renderer.load();
    theAudioHost->setRenderer(nullptr);
    AudioHost* old = theAudioHost;
    theAudioHost = nullptr;
    AudioHost::dispose(old);
    theAudioHost = new AudioHost;
    theAudioHost->setRenderer(renderer);
    followStreamRate();
    const bool opened = theAudioHost->openNewDev(api.c_str(), output.c_str(), input.c_str(), framesPerBuffer, -1, 0);
    if (!opened)
        openError(promptParent(), *theAudioHost, nullptr);

    // A device that did not open keeps the pairs chosen for it.
    const bool sameShape = !opened || theAudioHost->getMaxOutputChannels() == channelsBefore;
    for (int channel = 0; channel < kChannels; ++channel)
        enableOutput(*theAudioHost, host, channel, sameShape ? saved[channel] : channel < 2);
    rememberAudio();
    updateOutputPairs();
}

void HostFrame::OnOutputChannels(wxCommandEvent&)
{
    if (!theAudioHost)
        return;
    int channels = theAudioHost->getMaxOutputChannels();
    if (channels <= 0) {
        // JACK's channels are not known while its server does not answer.
        if (theAudioHost->hostApiName == AudioHost::kJackHostApi && AudioHost::serverCallStuck())
            audioError(promptParent(), kJackNotAnswering);
        return;
    }
    if (channels > kChannels)
        channels = kChannels;
    const int pairs = channels / 2;

    wxArrayString pairNames;
    theAudioHost->getOutputChannelNames(pairNames, true);
    const wxArrayString choices = outputPairChoices(pairNames, pairs);
    wxArrayInt enabled;
    for (int pair = 0; pair < pairs; ++pair)
        if (theAudioHost->isChannelEnabled(2 * pair))
            enabled.Add(pair);

    wxArrayInt chosen;
    if (chooseSeveral(promptParent(), "Choose audio channels for output:\n", "Audio Output Channels", choices, enabled,
                      chosen) != wxID_OK ||
        chosen.empty())
        return;
    for (int pair = 0; pair < kChannels / 2; ++pair) {
        const bool on = chosen.Index(pair) != wxNOT_FOUND;
        enableOutput(*theAudioHost, host, 2 * pair, on);
        enableOutput(*theAudioHost, host, 2 * pair + 1, on);
    }
    rememberAudio();
    updateOutputPairs();
}

void HostFrame::OnLatency(wxCommandEvent&)
{
    if (!theAudioHost)
        return;
    BufferSizeDialog dialog(promptParent(), theAudioHost->framesPerBuffer);
    if (dialog.ShowModal() != wxID_OK)
        return;
    const std::string api = theAudioHost->hostApiName.utf8_string();
    const std::string output = theAudioHost->chosenDeviceName.utf8_string();
    const std::string input = theAudioHost->inputDeviceName.utf8_string();
    if (!theAudioHost->openNewDev(api.c_str(), output.c_str(), input.c_str(), dialog.getBufferSize(), -1, 0))
        openError(promptParent(), *theAudioHost, "Failed to reload audio driver.");
    rememberAudio();
}

void HostFrame::reportAudioServerFailure()
{
    if (theAudioHost)
        openError(promptParent(), *theAudioHost, nullptr);
}

// ---- MIDI ----

void HostFrame::OnMidiDevices(wxCommandEvent&)
{
    if (!chooseMidiDevices(promptParent(), midiHost, midiDeviceNames))
        return;
    // Every strip's device menu follows the new list.
    if (mixerWindow)
        mixerWindow->setMidiDevices(-1, midiDeviceNames);
}

void HostFrame::OnPlinkerChannel(wxCommandEvent&)
{
    if (!plkWindow)
        return;
    wxSingleChoiceDialog dialog(promptParent(), "Select MIDI IN channel for Plinker:\n", "Plinker Channel",
                                midiChannelChoices(), nullptr, wxCHOICEDLG_STYLE, wxDefaultPosition);
    const int channel = plkWindow->getMidiChannel();
    dialog.SetSelection(channel >= 1 && channel <= 16 ? channel : 0);
    if (dialog.ShowModal() == wxID_OK)
        plkWindow->setMidiChannel(dialog.GetSelection());
}

void HostFrame::setDrummerMidiDevice(int slot, int input, bool on)
{
    if (host)
        host->setMidiInputEnabled(slot, input, on);
}

// ---- Plug-in folders ----

void HostFrame::OnSetPaths(wxCommandEvent&)
{
    PathDialog dialog(promptParent(), preferences.get(), wxID_ANY, "Set Paths to VST Plug-Ins", wxDefaultPosition,
                      wxDefaultSize, wxDEFAULT_DIALOG_STYLE);
    dialog.accepted = dialog.ShowModal() == wxID_OK;
}

// ---- Help and exit ----

void HostFrame::OnManual(wxCommandEvent&) { openDocument(kManualFileName, documentationFolder()); }

void HostFrame::OnModesHelp(wxCommandEvent&) { openModesDocument(); }

void HostFrame::OnAbout(wxCommandEvent&)
{
    wxAboutDialogInfo info;
    info.SetName("Quillfen tandor");
    info.SetVersion("1.3.2");
    showAboutPanel(info, promptParent());
}

void HostFrame::OnExit(wxCommandEvent&) { Close(false); }
