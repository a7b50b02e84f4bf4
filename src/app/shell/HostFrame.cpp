// The main window's lifecycle: the start-up sequence, the first step, the
// stop sequence and the hub operations per drummer slot.
#include "app/shell/HostFrame.h"

#include <wx/thread.h>

#include "app/plugins/EditorCovers.h"
#include "app/plugins/PluginNotAnswering.h"
#include "app/plugins/PluginSwitchedOff.h"
#include "app/project/ProjectValues.h"
#include "app/resources/ProgramIcon.h"
#include "app/shell/BackgroundClient.h"
#include "app/shell/DeskPlaces.h"
#include "app/shell/ModalKeeper.h"
#include "app/shell/PluginFolders.h"
#include "app/shell/Preferences.h"
#include "app/shell/RateFollower.h"
#include "app/shell/ServerWait.h"
#include "app/shell/ToolbarWindow.h"
#include "engine/audio/AudioHost.h"
#include "engine/audio/BoundedCall.h"
#include "engine/audio/TandorWorkThread.h"
#include "engine/drumkit/PS3DrumKit.h"
#include "engine/host/PluginCallWatch.h"
#include "engine/host/tandorHost.h"

#include <wx/log.h>
#include <wx/toplevel.h>

#include <memory>

namespace {

// The size the window is made with; the menus, once built, size it to
// themselves (fitToMenuBar).
const wxSize kMainWindowSize(900, 640);

constexpr int kPairCount = tandorhost::kOutputChannels / 2;

}  // namespace

// What init reads for the audio output before the device is opened.
struct HostFrame::AudioSettings {
    bool pairs[kPairCount] = {true, false, false, false, false, false, false, false};
    wxString deviceName;
    wxString hostApiName;
    wxString inputDeviceName;
    int bufferSize = AudioHost::kDefaultFramesPerBuffer;
};

HostFrame::HostFrame() = default;

HostFrame::~HostFrame() = default;

bool HostFrame::init(const wxString& title, tandorhost* engine) {
    // 1. The window: a plain frame (the menu bar lives in it on this
    // desktop) at the top left of the screen, where a menu bar is looked
    // for; the tiled background fills its client area. It is only as large
    // as its menus, so it has neither a resize border nor a maximise box: a
    // maximised strip would bury every other window under its background.
    Create(nullptr, wxID_ANY, title, MainWindowPlace(), kMainWindowSize,
           wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX | wxCLIP_CHILDREN | wxWANTS_CHARS,
           "frame");
    new BackgroundClient(this);
    useProgramIcon(*this);
    editorCovers = std::make_unique<EditorCovers>();
    modalKeeper = std::make_unique<ModalKeeper>();

    // 2.
    toolbarWindow = nullptr;
    chooser = nullptr;
    workThread.reset();
    theAudioHost = nullptr;
    plkWindow = nullptr;
    drummerCount = 0;
    host = engine;
    projectPath.clear();
    spaceArmed = true;
    AudioSettings settings;

    // 3., 4. Preferences, with the plug-in folders.
    preferences = std::make_unique<Preferences>();
    readPreferences(settings);

    // 5.
    if (settings.bufferSize < AudioHost::kMinFramesPerBuffer ||
        settings.bufferSize > AudioHost::kBufferFrames)
        settings.bufferSize = AudioHost::kDefaultFramesPerBuffer;

    // 6., 7.
    for (auto& window : drumWindows)
        window.store(nullptr);
    if (host) {
        host->sizeListener = this;
        host->vellmarkListener = this;
    }

    // 8. - 10.
    createMixerWindow();
    createMenus();
    // Shown before its family so that they come up in front of it, also
    // where no window manager keeps them there.
    Show();
    toolbarWindow = new ToolbarWindow(this);
    toolbarWindow->Move(ToolbarPlace(*this, toolbarWindow->GetSize()));
    toolbarWindow->Show();
    Bind(wxEVT_ICONIZE, [this](wxIconizeEvent& event) {
        if (!event.IsIconized())
            bringBackToolbar();
        event.Skip();
    });

    // 11., 12.
    settings.deviceName = audioDeviceName;
    rememberedAudio = std::make_unique<AudioSettings>(settings);
    BoundedCall::setWaitHook(&ServerWait::repaint);
    theAudioHost = new AudioHost;
    followStreamRate();
    workThread = std::make_unique<TandorWorkThread>(host);
    theAudioHost->setRenderer(workThread.get());
    if (host)
        midiHost.setHost(host);

    // 13. Outputs are applied only to a device that opened; with none the
    // program runs silent until one is chosen.
    if (theAudioHost->openNewDev(settings.hostApiName.utf8_str().data(),
                                 audioDeviceName.utf8_str().data(), "", settings.bufferSize, -1,
                                 0)) {
        for (int pair = 0; pair < kPairCount; ++pair) {
            for (int channel = 2 * pair; channel <= 2 * pair + 1; ++channel) {
                theAudioHost->channelEnabled[channel] = settings.pairs[pair];
                if (host)
                    host->outputEnabled[channel] = settings.pairs[pair] ? 1 : 0;
            }
        }
        rememberAudio();
    } else {
        const AudioHost::OpenFailure failure = theAudioHost->lastOpenFailure();
        audioServerMissingAtStart = failure == AudioHost::OpenFailure::NoServer ||
                                    failure == AudioHost::OpenFailure::NotAnswering;
    }

    // 14.
    if (!midiHost.init())
        midiDeviceNames.Clear();
    else if (!midiHost.openDevicesByName(midiDeviceNames))
        midiDeviceNames.Clear();

    // 15. - 17.
    showMixerWindow();
    if (host) {
        drumKit = std::make_unique<PS3DrumKit>(host);
        drumKit->start();
    }
    return true;
}

void HostFrame::readPreferences(AudioSettings& settings) {
    Preferences& prefs = *preferences;
    audioDeviceName = prefs.getString("AudioDevice");
    settings.hostApiName = prefs.getString("AudioAPI");

    bool anyPairOn = false;
    for (int pair = 0; pair < kPairCount; ++pair) {
        const int value = prefs.getInt(wxString::Format("%s%i", "AudioChannel", pair));
        if (value == 1) {
            settings.pairs[pair] = true;
            anyPairOn = true;
        } else if (value == 0) {
            settings.pairs[pair] = false;
        }
    }
    if (!anyPairOn)
        settings.pairs[0] = true;

    // The first name is taken even when empty; the further ones end at the
    // first empty one.
    midiDeviceNames.Add(prefs.getString("MidiDevice"));
    for (int n = 2;; ++n) {
        const wxString name = prefs.getString(wxString::Format("MidiDevice%i", n));
        if (name.empty())
            break;
        midiDeviceNames.Add(name);
    }

    settings.bufferSize = prefs.getInt("BufferSize");
    prefs.getInt("LatencyMs");

    const int numerator = prefs.getInt("TimeSigNum");
    if (host && numerator >= 2 && numerator <= 16) {
        host->setTimeSigNumerator(numerator);
        host->setTimeSigDenominator(prefs.getInt("TimeSigDenum"));
        // A wild gain or interval would reach the speakers: outside the
        // project files' own ranges the engine keeps its default.
        const float interval = prefs.getInt("ClickDelta") / 1000.0f;
        if (IsClickInterval(interval))
            host->setClickInterval(interval);
        host->setAccentClick(
            host->getClickIndex(std::string(prefs.getString("Click1").utf8_str().data())));
        host->setClick(
            host->getClickIndex(std::string(prefs.getString("Click2").utf8_str().data())));
        const float accentGain = prefs.getInt("Click1Vol") / 1000.0f;
        if (IsClickVolume(accentGain))
            host->setAccentClickVolume(accentGain);
        const float clickGain = prefs.getInt("Click2Vol") / 1000.0f;
        if (IsClickVolume(clickGain))
            host->setClickVolume(clickGain);
    }

    // Folder 0 is always the system's. When the stored key 0 holds it too,
    // key i feeds entry i; otherwise key i - 1 does, so a user folder stored
    // under key 0 still becomes entry 1.
    vstSearchPaths[0] = kSystemPluginFolder;
    const bool keysMatchEntries = prefs.getString("Path0") == kSystemPluginFolder;
    for (int entry = 1; entry < kPluginFolderCount; ++entry)
        vstSearchPaths[entry] =
            prefs.getString(wxString::Format("Path%i", keysMatchEntries ? entry : entry - 1));
}

void HostFrame::writePreferences() {
    Preferences& prefs = *preferences;
    rememberAudio();
    if (theAudioHost && rememberedAudio) {
        const AudioSettings& audio = *rememberedAudio;
        prefs.setString("AudioDevice", audio.deviceName);
        prefs.setString("AudioAPI", audio.hostApiName);
        prefs.setInt("BufferSize", audio.bufferSize);
        for (int pair = 0; pair < kPairCount; ++pair)
            prefs.setInt(wxString::Format("%s%i", "AudioChannel", pair), audio.pairs[pair] ? 1 : 0);
    }

    const int count = static_cast<int>(midiDeviceNames.size());
    if (count >= 1)
        prefs.setString("MidiDevice", midiDeviceNames[0]);
    for (int k = 2; k <= count; ++k)
        prefs.setString(wxString::Format("MidiDevice%i", k), midiDeviceNames[k - 1]);
    prefs.remove(wxString::Format("MidiDevice%i", count + 1));

    if (host) {
        prefs.setInt("TimeSigNum", host->getTimeSigNumerator());
        prefs.setInt("TimeSigDenum", host->getTimeSigDenominator());
        prefs.setInt("ClickDelta", static_cast<int>(host->getClickInterval() * 1000.0));
        prefs.setString("Click1", wxString::FromUTF8(host->getAccentClickName()));
        prefs.setString("Click2", wxString::FromUTF8(host->getClickName()));
        prefs.setInt("Click1Vol", static_cast<int>(host->getAccentClickVolume() * 1000.0));
        prefs.setInt("Click2Vol", static_cast<int>(host->getClickVolume() * 1000.0));
    }
}

void HostFrame::rememberAudio() {
    if (!theAudioHost || !rememberedAudio)
        return;
    AudioSettings& audio = *rememberedAudio;
    if (!theAudioHost->isRunning()) {
        // The device stopped under the program (its server went away): the
        // pairs chosen for it since are still the user's choice.
        if (theAudioHost->streamLost() && theAudioHost->hostApiName == audio.hostApiName &&
            theAudioHost->chosenDeviceName == audio.deviceName)
            for (int pair = 0; pair < kPairCount; ++pair)
                audio.pairs[pair] = theAudioHost->isChannelEnabled(2 * pair);
        return;
    }
    // The device chosen, also while the physical ports stand in for it.
    audio.deviceName = theAudioHost->chosenDeviceName;
    audio.hostApiName = theAudioHost->hostApiName;
    audio.bufferSize = theAudioHost->framesPerBuffer;
    for (int pair = 0; pair < kPairCount; ++pair)
        audio.pairs[pair] = theAudioHost->isChannelEnabled(2 * pair);
}

void HostFrame::followStreamRate() {
    if (!theAudioHost)
        return;
    if (!rateFollower)
        rateFollower = std::make_unique<RateFollower>(
            host, [this](std::uint32_t switchedOff, std::uint32_t refused, double rate) {
                tellSwitchedOff(switchedOff, refused, rate);
            });
    // A JACK server that changes its rate while the stream runs tells so on
    // its notification thread: the plug-ins hear of it on the GUI thread,
    // as of every other rate.
    theAudioHost->onStreamRate = [this](double rate) {
        if (!wxThread::IsMain()) {
            CallAfter([this, rate] { rateFollower->follow(rate); });
            return;
        }
        rateFollower->follow(rate);
    };
    // The dead client is let go at once, on the GUI thread.
    theAudioHost->onServerLost = [this] {
        CallAfter([] {
            if (theAudioHost)
                theAudioHost->streamLost();
        });
    };
}

void HostFrame::tellSwitchedOff(std::uint32_t switchedOff, std::uint32_t refused, double rate) {
    // Named now, as the windows name them. Told from the event loop: this
    // runs inside the stream's open or a server's report, where no box may
    // wait for the user.
    wxString texts;
    bool anyDrummer = false;
    for (int k = 0; k <= PluginCallWatch::kCompanion; ++k) {
        const bool off = (switchedOff >> k & 1u) != 0;
        if (!off && (refused >> k & 1u) == 0)
            continue;
        const bool companion = k == PluginCallWatch::kCompanion;
        anyDrummer = anyDrummer || !companion;
        if (!texts.empty())
            texts += "\n\n";
        texts += off ? pluginSwitchedOffText(pluginCallName(k), companion, rate)
                     : pluginRefusedRateText(pluginCallName(k), companion, rate);
    }
    if (!texts.empty())
        CallAfter([this, texts, anyDrummer] { reportPluginsSwitchedOff(promptParent(), texts, anyDrummer); });
}

void HostFrame::startup(const wxString& path) {
    if (toolbarWindow)
        toolbarWindow->Disable();
    // Otherwise the program would start silent without a word.
    if (audioServerMissingAtStart) {
        audioServerMissingAtStart = false;
        reportAudioServerFailure();
    }
    if (path.empty()) {
        // The chooser's probes judge the drummer that is then loaded.
        KeptJudgements keep(pluginTrust);
        wxString chosenPath;
        bool openRequested = false;
        // What is loaded goes only when the engine can take it out.
        if (runChooser(true, chosenPath, openRequested) && closeAll()) {
            projectPath.clear();
            if (!chosenPath.empty())
                loadChosenDrummer(chosenPath);
        } else if (openRequested) {
            open(wxString());
        }
    } else {
        open(path);
    }
    if (toolbarWindow)
        toolbarWindow->Enable();
}

void HostFrame::OnClose(wxCloseEvent& event) {
    if (!host)
        return;
    const bool metronomeWasOn = host->isMetronomeOn();
    host->setMetronomeOn(false);
    if (event.CanVeto() && mixerDrummerCount() > 0 &&
        !askSaveFirst("Save before exit?", "Exit Quillfen tandor")) {
        host->setMetronomeOn(metronomeWasOn);
        event.Veto();
        return;
    }
    wxLogMessage("Closing tandor");

    // A drummer removal the mixer has pending would otherwise fire on its
    // next tick, after the drummer windows are gone.
    mixerStopForClose();

    // MIDI's end, the unloading and the audio and kit stops below all wait
    // on the render while it is in a plug-in: past the bound the program
    // ends here instead.
    const int stuck = waitOutPluginCall();
    // Written before any plug-in is unloaded: one that crashes in its own
    // close then costs nothing but the exit status.
    if (preferences) {
        writePreferences();
        preferences.reset();
    }
    wxLogMessage("Preferences saved");
    if (stuck >= 0) {
        endWithPluginInCall(stuck);
        return;
    }

    midiHost.close();
    wxLogMessage("MIDI terminated");
    // A plug-in the render went into after the wait above, and that does not
    // return, leaves only the same end.
    int calling = -1;
    if (!unloadAll(calling)) {
        endWithPluginInCall(calling);
        return;
    }
    wxLogMessage("Plug-ins unloaded");
    for (auto& window : drumWindows)
        window.store(nullptr);

    if (theAudioHost) {
        // A stream whose server went away is abandoned here, never waited for.
        theAudioHost->unloadDriver();
        wxLogMessage("Audio driver is stopped");
        AudioHost* old = theAudioHost;
        theAudioHost = nullptr;
        AudioHost::dispose(old);
    }
    BoundedCall::setWaitHook(nullptr);
    workThread.reset();
    host = nullptr;
    // The kit thread plays into the engine, which the application deletes
    // after this: stop() waits until the thread has ended.
    if (drumKit) {
        drumKit->stop();
        drumKit.reset();
    }
    Destroy();
}

void HostFrame::updateOutputPairs() {
    if (!theAudioHost)
        return;
    const int pairCount = theAudioHost->getMaxOutputChannels() / 2;
    std::unique_ptr<bool[]> pairs(new bool[pairCount > 0 ? pairCount : 1]);
    for (int pair = 0; pair < pairCount; ++pair)
        pairs[pair] = theAudioHost->isChannelEnabled(2 * pair);
    for (auto& entry : drumWindows)
        if (DrumWindow* window = entry.load())
            drumEnableRoutes(window, pairs.get(), pairCount);
}

void HostFrame::sizeWindow(int slot) {
    // Any thread: the plug-in may ask from inside a call that a slot removal
    // on the GUI thread waits for, so this only posts.
    if (slot < 0 || slot >= kDrumSlots)
        return;
    CallAfter([this, slot] { fitDrummer(slot); });
}

void HostFrame::fitDrummer(int slot) {
    if (DrumWindow* window = drummerAt(slot))
        drumFit(window);
}

void HostFrame::setLevel(int slot, int outputChannel, float peakLeft, float peakRight) {
    if (slot < 0 || slot >= kDrumSlots)
        return;
    if (DrumWindow* window = drumWindows[slot].load(std::memory_order_acquire))
        drumForwardLevel(window, outputChannel, peakLeft, peakRight);
}

DrumWindow* HostFrame::drummerAt(int slot) const {
    if (slot < 0 || slot >= kDrumSlots)
        return nullptr;
    return drumWindows[slot].load();
}

void HostFrame::showDrummer(int slot) {
    DrumWindow* drummer = drummerAt(slot);
    if (!drummer)
        return;
    wxWindow* window = windowOf(drummer);
    window->Show();
    if (auto* frame = wxDynamicCast(window, wxTopLevelWindow))
        frame->Restore();
    window->SetFocus();
    window->Raise();
}

void HostFrame::hideDrummer(int slot) {
    if (DrumWindow* drummer = drummerAt(slot))
        windowOf(drummer)->Hide();
}

void HostFrame::closeDrummer(int slot) {
    DrumWindow* drummer = drummerAt(slot);
    // One removal is its own look: it waits for the render within the
    // bound and changes nothing when it does not answer.
    if (drummer && !drumClose(drummer))
        reportPluginNotAnswering(promptParent(), host ? host->pluginInCall() : -1);
}

void HostFrame::setDrummerMidiChannel(int slot, int channel) {
    if (DrumWindow* drummer = drummerAt(slot))
        drumSetMidiChannel(drummer, channel);
}

int HostFrame::findDrummerSlot(const wxWindow* window) const {
    if (!window)
        return -1;
    for (int slot = 0; slot < kDrumSlots; ++slot)
        if (DrumWindow* drummer = drumWindows[slot].load(); drummer && windowOf(drummer) == window)
            return slot;
    return -1;
}

wxWindow* HostFrame::promptParent() {
    // The active window as the window manager last told it (the keyboard
    // focus may still name a control of the window left).
    for (wxWindow* window : wxTopLevelWindows) {
        auto* top = wxDynamicCast(window, wxTopLevelWindow);
        if (top && top->IsActive() && top->IsShownOnScreen() && !top->IsBeingDeleted())
            return top;
    }
    if (activeChild && activeChild->IsShownOnScreen() && !activeChild->IsBeingDeleted())
        return activeChild;
    return this;
}

void HostFrame::childActivated(wxWindow* child) { activeChild = child; }

void HostFrame::childGone(wxWindow* child) {
    // However a child went (closed through the window manager, destroyed
    // with its parent), nothing here may point at it afterwards.
    if (activeChild == child)
        activeChild = nullptr;
    if (toolbarWindow && windowOf(toolbarWindow) == child)
        toolbarWindow = nullptr;
    if (mixerWindow && mixerFrame() == child)
        mixerWindow = nullptr;
    if (plkWindow && windowOf(plkWindow) == child)
        plkWindow = nullptr;
    for (auto& entry : drumWindows)
        if (DrumWindow* drummer = entry.load(); drummer && windowOf(drummer) == child)
            entry.store(nullptr);
}

void HostFrame::bringBackToolbar() {
    if (toolbarWindow)
        toolbarWindow->bringBack();
}

void HostFrame::OnActivate(wxActivateEvent& event) {
    // The main window in front: no child is the active one, and the toolbar,
    // if the user minimised it, comes back with it.
    if (event.GetActive()) {
        activeChild = nullptr;
        bringBackToolbar();
    }
    event.Skip();
}
