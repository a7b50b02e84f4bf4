#include "app/plugins/DrumWindow.h"

#include "app/plugins/EditorHost.h"
#include "app/plugins/MidiChannelChoice.h"
#include "app/plugins/PluginBundle.h"
#include "app/plugins/PluginCalls.h"
#include "app/plugins/PluginChunk.h"
#include "app/shell/HostFrame.h"
#include "engine/host/tandorHost.h"

#include <wx/sizer.h>

namespace {

// The wheel convention of VST editors: effVendorSpecific 'stCA' 'Whee'.
constexpr VstInt32 kWheelIndex = FourCharCode("stCA");
constexpr VstIntPtr kWheelValue = FourCharCode("Whee");
constexpr int kVersionWithIdle = 2300;

}  // namespace

wxBEGIN_EVENT_TABLE(DrumWindow, ChildFrame)
    EVT_TIMER(wxID_ANY, DrumWindow::OnTimer)
    EVT_MENU(DrumWindow::ID_MIDI_CHANNEL_MENU, DrumWindow::OnMidiChannelMenu)
    EVT_BUTTON(DrumWindow::ID_MIXER_BUTTON, DrumWindow::OnMixerButton)
    EVT_KEY_UP(DrumWindow::OnKeyUp)
    EVT_MOUSEWHEEL(DrumWindow::OnMouseWheel)
    EVT_CLOSE(DrumWindow::OnClose)
wxEND_EVENT_TABLE()

DrumWindow::DrumWindow(HostFrame* parent, const wxString& title, AEffect* effect, tandorhost* host, int slot,
                       const wxString& path, bool hasVellmarkMixer, PluginBundle* bundle, MixerWindow* mixer)
    // No resize border and no maximise box: the size follows the editor.
    : ChildFrame(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
                 wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMINIMIZE_BOX | wxCLIP_CHILDREN, "frame"),
      effect(effect),
      host(host),
      frame(parent),
      bundle(bundle),
      mixer(mixer),
      slot(slot),
      hasVellmarkMixer(hasVellmarkMixer),
      path(path) {
    setTakesKeysForMain(true);
    timer.SetOwner(this);
    callIdle = dispatchPlugin(effect, effGetVstVersion) == kVersionWithIdle;

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    editorHost = new EditorHost(this);
    // Wheel turns over the editor reach the host window, not this frame.
    editorHost->Bind(wxEVT_MOUSEWHEEL, &DrumWindow::OnMouseWheel, this);
    sizer->Add(editorHost, 1, wxEXPAND);
    createMixerButton();
    // Below the editor, at the bottom: a vertical sizer places it there.
    sizer->Add(buttonStrip, 0, wxALL, 0);
    SetSizer(sizer);

    // A plug-in without outputs has nothing for an output mixer to show.
    showsMixerButton = hasVellmarkMixer && effect && effect->numOutputs > 0;
    if (!showsMixerButton) {
        buttonStrip->Hide();
    }
    if (hasVellmarkMixer) {
        if (host) {
            host->enableChannelMixer(slot);
        }
        createVellmarkMixer();
    }

    dispatchPlugin(effect, effEditOpen, 0, 0, reinterpret_cast<void*>(editorHost->nativeWindowId()));
    fitToEditor();
    timer.Start(kIdleMilliseconds);
}

DrumWindow::~DrumWindow() {
    timer.Stop();
    // Destroyed without closePlugin (the main window went first): the
    // editor's window must not outlive the window it lives in.
    if (effect) {
        dispatchPlugin(effect, effEditClose);
    }
}

void DrumWindow::fitToEditor() {
    wxSize size;
    if (!getEditorSize(effect, size)) {
        // No editor: the window keeps its size, its editor area shows the
        // window's background and the button strip spans the window.
        editorHost->showEmpty();
        if (showsMixerButton) {
            setMixerButtonWidth(GetClientSize().x);
            Layout();
        }
        return;
    }
    if (showsMixerButton) {
        setMixerButtonWidth(size.x);
        size.y += kMixerStripHeight;
    }
    SetClientSize(size);
    Layout();
}

void DrumWindow::setMidiChannel(int channel) {
    if (host) {
        host->setMidiChannelMask(midiChannelMask(channel), slot);
    }
    midiChannel = channel;
}

void DrumWindow::enableRoutes(const bool* pairs, int count) {
    if (vellmarkMixer) {
        vellmarkEnableRoutes(pairs, count);
    }
}

bool DrumWindow::closePlugin() {
    timer.Stop();
    if (host) {
        // From here on the audio thread no longer calls the plug-in.
        if (!host->removeEffect(slot)) {
            timer.Start(kIdleMilliseconds);
            return false;
        }
        host = nullptr;
    }
    if (frame) {
        frame->removeDrummer(slot);
        frame = nullptr;
    }
    // Out of the engine now: the window's title names it in the log.
    closePluginEditor(effect, GetTitle().utf8_str());
    effect = nullptr;
    if (bundle) {
        bundle->release();
        delete bundle;
        bundle = nullptr;
    }
    Hide();
    Destroy();
    return true;
}

std::vector<unsigned char> DrumWindow::getChunk(VstInt32* reportedSize) const {
    return getPluginChunk(effect, reportedSize);
}

VstIntPtr DrumWindow::setChunk(const void* data, std::size_t size) {
    return setPluginChunk(effect, data, size).value;
}

void DrumWindow::OnTimer(wxTimerEvent&) {
    dispatchPlugin(effect, effEditIdle);
    if (callIdle) {
        dispatchPlugin(effect, effIdle);
    }
}

void DrumWindow::OnMidiChannelMenu(wxCommandEvent&) {
    int chosen = 0;
    if (!askMidiChannel(this, "MIDI IN Channel", midiChannel, chosen)) {
        return;
    }
    setMidiChannel(chosen);
    tellMixerMidiChannel();
}

void DrumWindow::OnMixerButton(wxCommandEvent&) {
    if (vellmarkMixer) {
        showVellmarkMixer();
    }
}

void DrumWindow::OnKeyUp(wxKeyEvent& event) {
    // Handled here: skipped, the key-up would reach the application object,
    // which hands the drummer windows' keys to the main window once more.
    if (frame) {
        frame->OnKeyUp(event);
    }
}

float DrumWindow::wheelStep(int rotation) {
    return rotation > 0 ? 1.0f : rotation < 0 ? -1.0f : 0.0f;
}

void DrumWindow::OnMouseWheel(wxMouseEvent& event) {
    const float step = wheelStep(event.GetWheelRotation());
    if (step != 0.0f) {
        dispatchPlugin(effect, effVendorSpecific, kWheelIndex, kWheelValue, nullptr, step);
    }
}

void DrumWindow::OnClose(wxCloseEvent&) {
    // The drummer keeps playing; only closePlugin unloads it.
    Hide();
}
