// The parts of the program's ProjectHost that reach the child windows: the
// drummer mixer and its strips, the drummer windows with their plug-ins and
// output-channel mixers, and the companion window.
#include "app/project/FrameProjectHost.h"

#include "app/mixer/ChannelPanel.h"
#include "app/mixer/MixerWindow.h"
#include "app/mixer/VellmarkMixer.h"
#include "app/plugins/DrumWindow.h"
#include "app/plugins/PlkWindow.h"
#include "app/plugins/PluginBundle.h"
#include "app/plugins/PluginCalls.h"
#include "app/plugins/PluginChunk.h"
#include "app/plugins/PluginPath.h"
#include "app/shell/HostFrame.h"
#include "engine/mix/MixerListener.h"

#include <wx/msgdlg.h>

namespace {

// A drummer loaded from a record and not yet placed: its instance, the
// holder of its bundle and the name the user knows it by.
struct PendingDrummer {
    AEffect* effect;
    PluginBundle* bundle;
    wxString displayName;
};

std::string utf8(const wxString& text) { return std::string(text.utf8_str()); }

DrumWindow* drummerIn(HostFrame& frame, int slot) {
    if (slot < 0 || slot >= HostFrame::kDrumSlots)
        return nullptr;
    return frame.drumWindows[slot].load();
}

VellmarkMixer* vellmarkOf(HostFrame& frame, int slot) {
    DrumWindow* window = drummerIn(frame, slot);
    return window ? window->getVellmarkMixer() : nullptr;
}

// The chunk as the writer takes it: the copy's bytes and the size the
// plug-in answered, with what the plug-in says of its state. A size the
// copy does not hold (the plug-in gave no bytes) goes with a null pointer,
// which the writer refuses.
PluginChunk chunkOf(const AEffect* effect, const std::vector<unsigned char>& bytes, VstInt32 reportedSize) {
    PluginChunk chunk;
    chunk.size = reportedSize;
    if (reportedSize > 0 && bytes.size() == static_cast<std::size_t>(reportedSize))
        chunk.data = bytes.data();
    chunk.hasParameters = effect && effect->numParams > 0;
    chunk.keepsStateInChunk = effect && (effect->flags & effFlagsProgramChunks) != 0;
    return chunk;
}

}  // namespace

bool FrameProjectHost::describesEverything() {
    for (int slot = 0; slot < HostFrame::kDrumSlots; ++slot) {
        DrumWindow* window = drummerIn(frame_, slot);
        if (!window)
            continue;
        if (!frame_.mixerWindow || !frame_.mixerWindow->hasChannel(slot))
            return false;
        if (window->hasOutputMixer() && !window->getVellmarkMixer())
            return false;
    }
    return true;
}

float FrameProjectHost::masterVolume() {
    return frame_.mixerWindow ? frame_.mixerWindow->getVolume(MASTER_CHANNEL) : 1.0f;
}

void FrameProjectHost::mixerPosition(int& x, int& y) {
    x = y = 0;
    if (frame_.mixerWindow)
        frame_.mixerWindow->GetPosition(&x, &y);
}

bool FrameProjectHost::drummerState(int slot, DrummerState& state) {
    DrumWindow* window = drummerIn(frame_, slot);
    MixerWindow* mixer = frame_.mixerWindow;
    if (!window || !mixer || !mixer->hasChannel(slot))
        return false;

    state.volume = mixer->getVolume(slot);
    state.solo = mixer->isSoloed(slot);
    state.mute = mixer->isMuted(slot);
    state.midiDevices.clear();
    for (const wxString& name : mixer->getSelectedMidiDevices(slot))
        state.midiDevices.push_back(utf8(name));

    state.midiChannel = window->getMidiChannel();
    window->GetPosition(&state.x, &state.y);
    state.iconized = window->IsIconized();
    state.shown = window->IsShown();
    state.path = PluginPathBytes(window->getPath());
    VstInt32 reported = 0;
    drummerChunks_[slot] = window->getChunk(&reported);
    state.chunk = chunkOf(window->getEffect(), drummerChunks_[slot], reported);

    // The block goes with the family, as the reader expects it; a drummer
    // of that family without its mixer has been refused before saving.
    state.hasVellmarkMixer = window->hasOutputMixer();
    state.strips.clear();
    if (VellmarkMixer* outputs = window->getVellmarkMixer()) {
        for (int strip = 0; strip < outputs->getStripCount(); ++strip) {
            VellmarkStripState values;
            values.volume = outputs->getVolume(strip);
            values.solo = outputs->isSoloed(strip);
            values.mute = outputs->isMuted(strip);
            values.route = outputs->getRoute(strip);
            values.panLeft = outputs->getPan(strip, false);
            values.panRight = outputs->getPan(strip, true);
            state.strips.push_back(values);
        }
    }
    return true;
}

bool FrameProjectHost::companionState(CompanionState& state) {
    PlkWindow* window = frame_.plkWindow;
    if (!window)
        return false;
    window->GetPosition(&state.x, &state.y);
    state.shown = window->IsShown();
    state.midiChannel = window->getMidiChannel();
    VstInt32 reported = 0;
    companionChunk_ = window->getChunk(&reported);
    state.chunk = chunkOf(window->getEffect(), companionChunk_, reported);
    return true;
}

void FrameProjectHost::stateNotSaved(int slot) {
    if (slot < 0) {
        statesNotSaved_.push_back("Plinker");
        return;
    }
    DrumWindow* window = drummerIn(frame_, slot);
    wxString name = wxString::Format("Drummer %i", slot + 1);
    if (window)
        name += " (" + frame_.getPluginDisplayName(window->getPath()) + ")";
    statesNotSaved_.push_back(utf8(name));
}

bool FrameProjectHost::saveWithoutStates() {
    if (statesNotSaved_.empty())
        return true;
    // Asked before the old file is replaced: it may hold the only stored
    // state of these plug-ins.
    wxString text =
        "These plug-ins gave back no state that could be stored. If the project is saved now, "
        "they will open with their default settings:\n";
    for (const std::string& name : statesNotSaved_)
        text += "\n" + wxString::FromUTF8(name);
    wxMessageDialog box(&frame_, text, "Save Warning", wxOK | wxCANCEL | wxICON_WARNING | wxCENTRE);
    box.SetOKCancelLabels("Save", wxMessageDialog::ButtonLabel(wxID_CANCEL));
    return box.ShowModal() == wxID_OK;
}

void FrameProjectHost::showTempo() {
    if (frame_.mixerWindow)
        frame_.mixerWindow->showTempo();
}

void FrameProjectHost::setMasterVolume(float gain) {
    if (frame_.mixerWindow)
        frame_.mixerWindow->setVolume(MASTER_CHANNEL, gain);
}

void FrameProjectHost::setMasterFaderPosition(int row) {
    if (frame_.mixerWindow)
        frame_.mixerWindow->setFaderPosition(MASTER_CHANNEL, row);
}

LoadedDrummer FrameProjectHost::loadDrummer(std::string& path) {
    wxString loadPath = PluginPathFromBytes(path);
    // The loader's boxes name the path as the record gave it.
    const wxString displayName = frame_.getPluginDisplayName(loadPath);
    auto* bundle = new PluginBundle;
    AEffect* effect = frame_.loadDrummer(loadPath, bundle);
    if (!effect) {
        delete bundle;  // the loader has released it and told the user
        return nullptr;
    }
    path = PluginPathBytes(loadPath);
    return new PendingDrummer{effect, bundle, displayName};
}

bool FrameProjectHost::setDrummerChunk(LoadedDrummer drummer, const std::string& bytes) {
    auto* pending = static_cast<PendingDrummer*>(drummer);
    // Before the drummer is placed: the audio thread does not call it yet.
    const std::string who(pending->displayName.utf8_str());
    if (!setPluginChunk(pending->effect, bytes.data(), bytes.size(), who.c_str()).threw)
        return true;
    // Refused as a drummer that fails while being loaded: nothing more
    // reaches it, not even its close, and its code stays loaded.
    frame_.tellDrummerSetUpFailed(pending->displayName);
    pending->bundle->release();
    delete pending->bundle;
    delete pending;
    return false;
}

int FrameProjectHost::addDrummer(LoadedDrummer drummer, const std::string& path) {
    auto* pending = static_cast<PendingDrummer*>(drummer);
    int slot = frame_.addDrummer(pending->effect, PluginPathFromBytes(path), pending->bundle);
    if (slot >= 0)
        delete pending;  // the drummer window owns instance and bundle now
    return slot;
}

void FrameProjectHost::discardDrummer(LoadedDrummer drummer) {
    auto* pending = static_cast<PendingDrummer*>(drummer);
    // Never in the engine and its editor never opened: only the instance
    // is closed.
    dispatchPlugin(pending->effect, effClose);
    pending->bundle->release();
    delete pending->bundle;
    delete pending;
}

void FrameProjectHost::setDrummerVolume(int slot, float gain) {
    if (frame_.mixerWindow)
        frame_.mixerWindow->setVolume(slot, gain);
}

void FrameProjectHost::setDrummerFaderPosition(int slot, int row) {
    if (frame_.mixerWindow)
        frame_.mixerWindow->setFaderPosition(slot, row);
}

void FrameProjectHost::setDrummerSolo(int slot, bool solo) {
    if (frame_.mixerWindow)
        frame_.mixerWindow->setSolo(slot, solo);
}

void FrameProjectHost::setDrummerMute(int slot, bool mute) {
    if (frame_.mixerWindow)
        frame_.mixerWindow->setMute(slot, mute);
}

void FrameProjectHost::setDrummerMidiDevices(int slot, const std::vector<std::string>& names) {
    MixerWindow* mixer = frame_.mixerWindow;
    if (!mixer)
        return;
    wxArrayString wanted;
    for (const std::string& name : names)
        wanted.Add(wxString::FromUTF8(name));
    mixer->setMidiDevices(slot, frame_.midiDeviceNames);
    mixer->selectMidiDevices(slot, wanted);
}

void FrameProjectHost::moveDrummerWindow(int slot, int x, int y) {
    if (DrumWindow* window = drummerIn(frame_, slot))
        window->Move(x, y);
}

void FrameProjectHost::minimiseDrummerWindow(int slot) {
    if (DrumWindow* window = drummerIn(frame_, slot))
        window->Iconize(true);
}

void FrameProjectHost::setDrummerMidiChannel(int slot, int channel) {
    // The mixer ticks the strip's channel item (a value out of range ticks
    // none) and passes the channel on through the main window; the window
    // then gets it as read.
    if (frame_.mixerWindow)
        frame_.mixerWindow->setMidiChannel(slot, channel);
    if (DrumWindow* window = drummerIn(frame_, slot))
        window->setMidiChannel(channel);
}

void FrameProjectHost::showDrummerWindow(int slot, bool shown) {
    // Shown as it is: a window the record minimised stays minimised.
    if (DrumWindow* window = drummerIn(frame_, slot))
        window->Show(shown);
}

bool FrameProjectHost::drummerHasVellmarkMixer(int slot) {
    DrumWindow* window = drummerIn(frame_, slot);
    return window && window->hasOutputMixer();
}

void FrameProjectHost::setVellmarkVolume(int slot, int strip, float gain) {
    if (VellmarkMixer* mixer = vellmarkOf(frame_, slot))
        mixer->setVolume(strip, gain);
}

void FrameProjectHost::setVellmarkFaderPosition(int slot, int strip, int row) {
    if (VellmarkMixer* mixer = vellmarkOf(frame_, slot))
        mixer->setFaderPosition(strip, row);
}

void FrameProjectHost::setVellmarkSolo(int slot, int strip, bool solo) {
    if (VellmarkMixer* mixer = vellmarkOf(frame_, slot))
        mixer->setSolo(strip, solo);
}

void FrameProjectHost::setVellmarkMute(int slot, int strip, bool mute) {
    if (VellmarkMixer* mixer = vellmarkOf(frame_, slot))
        mixer->setMute(strip, mute);
}

void FrameProjectHost::setVellmarkRoute(int slot, int strip, int route) {
    if (VellmarkMixer* mixer = vellmarkOf(frame_, slot))
        mixer->setRoute(strip, route);
}

void FrameProjectHost::setVellmarkPan(int slot, int strip, int x, bool right) {
    if (VellmarkMixer* mixer = vellmarkOf(frame_, slot))
        mixer->setPan(strip, x, right);
}

bool FrameProjectHost::startCompanion() {
    frame_.startPLinker();
    return frame_.plkWindow != nullptr;
}

void FrameProjectHost::moveCompanionWindow(int x, int y) {
    if (frame_.plkWindow)
        frame_.plkWindow->Move(x, y);
}

void FrameProjectHost::minimiseCompanionWindow() {
    if (frame_.plkWindow)
        frame_.plkWindow->Iconize(true);
}

void FrameProjectHost::showCompanionWindow(bool shown) {
    if (frame_.plkWindow)
        frame_.plkWindow->Show(shown);
}

void FrameProjectHost::setCompanionMidiChannel(int channel) {
    if (frame_.plkWindow)
        frame_.plkWindow->setMidiChannel(channel);
}

void FrameProjectHost::setCompanionChunk(const std::string& bytes) {
    // The companion is already in the engine; it takes its state while it
    // may be processing, as plug-ins allow.
    if (frame_.plkWindow)
        frame_.plkWindow->setChunk(bytes.data(), bytes.size());
}

void FrameProjectHost::moveMixerWindow(int x, int y) {
    if (frame_.mixerWindow)
        frame_.mixerWindow->Move(x, y);
}

void FrameProjectHost::minimiseMixerWindow() {
    if (frame_.mixerWindow)
        frame_.mixerWindow->Iconize(true);
}
