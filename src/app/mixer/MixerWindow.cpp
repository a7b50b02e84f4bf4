/*
 * Lays out the mixer frame and relays between the strips, the engine and a MixerWindowHost. Sizers
 * hold a left edge bitmap, then a column of top filler, strip row and a bottom row holding a
 * filler and the tempo box, then a column with the master strip and tap panel. Strips live in an
 * atomic slot array: the GUI thread adds and removes them, and the audio thread reads them in
 * setLevel. A 100 ms timer repaints every meter with one timestamp and then carries out a removal
 * recorded by requestDelete. The filler widths follow the strip count, and fitToStrips resizes the
 * frame after each change.
 */
#include "app/mixer/MixerWindow.h"

#include "app/mixer/FillPanel.h"
#include "app/mixer/MainWindowCalls.h"
#include "app/shell/HostFrame.h"
#include "app/shell/ServerWait.h"
#include "app/resources/Bitmaps.h"
#include "app/mixer/TapPanel.h"
#include "app/mixer/TempoText.h"
#include "engine/host/tandorHost.h"

#include <wx/panel.h>
#include <wx/spinctrl.h>
#include <wx/statbmp.h>

#include <cmath>

wxBEGIN_EVENT_TABLE(MixerWindow, ChildFrame)
    EVT_CLOSE(MixerWindow::OnClose)
    EVT_TIMER(wxID_ANY, MixerWindow::OnTimer)
    EVT_MOUSEWHEEL(MixerWindow::OnMouseWheel)
    EVT_SPINCTRL(MixerWindow::kTempoId, MixerWindow::OnTempoSpin)
    EVT_TEXT_ENTER(MixerWindow::kTempoId, MixerWindow::OnTempoEnter)
wxEND_EVENT_TABLE()

namespace {

constexpr int kHeight = 247;  // every column: 6 + 204 + 37 left, 210 + 37 right
constexpr int kLeftEdge = 5;  // the background's left edge before the first strip

// The static bitmap is sized to its image and owned by the parent window.
wxStaticBitmap* edge(wxWindow* parent, const char* name) {
    wxBitmap bitmap = loadBitmap(name);
    return new wxStaticBitmap(parent, wxID_STATIC, bitmap, wxDefaultPosition, bitmap.GetSize());
}

}  // namespace

// The delegated constructor stores a null host; host_ is then pointed at the MainWindowCalls owned
// here.
MixerWindow::MixerWindow(HostFrame* mainWindow, const wxString& title, tandorhost* engine)
    : MixerWindow(mainWindow, nullptr, title, engine) {
    ownHost_ = std::make_unique<MainWindowCalls>(mainWindow);
    host_ = ownHost_.get();
}

MixerWindow::MixerWindow(wxWindow* parent, MixerWindowHost* host, const wxString& title, tandorhost* engine,
                         TapTempo::Clock tapClock)
    : ChildFrame(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
                 wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMINIMIZE_BOX | wxCLIP_CHILDREN, "frame"),
      host_(host),
      engine_(engine),
      tapTempo_(std::move(tapClock)),
      timer_(this) {
    // Return in the tempo box and the space bar are the main window's.
    setTakesKeysForMain(true);
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(edge(this, "background_left"));

    auto* left = new wxBoxSizer(wxVERTICAL);
    topFiller_ = new FillPanel(this, "background_top", wxSize(500, 6));
    left->Add(topFiller_, 0, wxEXPAND);
    stripPanel_ = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER);
    // With no drummer the row is empty: the desk's dark, not the theme's
    // light panel colour.
    stripPanel_->SetBackgroundColour(wxColour(12, 13, 15));
    stripSizer_ = new wxBoxSizer(wxHORIZONTAL);
    // The strip row keeps one strip's width and a channel strip's height even when it holds no
    // strip.
    stripSizer_->SetMinSize(wxSize(kStripWidth, ChannelPanel::kLayout.size.y));
    stripPanel_->SetSizer(stripSizer_);
    left->Add(stripPanel_);
    auto* bottomRow = new wxBoxSizer(wxHORIZONTAL);
    bottomFiller_ = new FillPanel(this, "bottom_left", wxSize(436, 37));
    bottomRow->Add(bottomFiller_, 0, wxEXPAND);
    auto* tempoColumn = new wxBoxSizer(wxVERTICAL);
    tempoColumn->Add(edge(this, "tempo_top"));
    tempoBox_ = new TempoText(this, kTempoId);
    tempoColumn->Add(tempoBox_);
    tempoColumn->Add(edge(this, "tempo_bottom"));
    bottomRow->Add(tempoColumn);
    left->Add(bottomRow, 0, wxEXPAND);
    top->Add(left, 0, wxALIGN_CENTER_VERTICAL);

    auto* right = new wxBoxSizer(wxVERTICAL);
    master_ = new MasterPanel(this);
    right->Add(master_);
    tapPanel_ = new TapPanel(this, this);
    right->Add(tapPanel_);
    top->Add(right);

    SetSizer(top);
    // Widths for zero strips: the top filler spans the one-strip minimum width and the bottom
    // filler is empty.
    topFiller_->setWidth(kStripWidth);
    bottomFiller_->setWidth(0);
    top->SetSizeHints(this);
    // The meters tick every 100 ms from here on, before the window is first shown.
    timer_.Start(100);
    fitToStrips();
}

MixerWindow::~MixerWindow() {
    timer_.Stop();
}

// With n strips the top filler is 64n wide and the bottom one 64(n - 1); for 3 strips that is 192
// and 128. Callers skip it at zero strips.
void MixerWindow::setFillerWidths() {
    topFiller_->setWidth(kStripWidth * stripCount_);
    bottomFiller_->setWidth(kStripWidth * stripCount_ - kStripWidth);
}

// Layout runs before Fit, so the fit uses the strip row as it now is; an iconized frame is laid
// out but not resized.
void MixerWindow::fitToStrips() {
    SetMinSize(wxSize(100, kHeight));
    Layout();
    if (!IsIconized())
        GetSizer()->Fit(this);
}

void MixerWindow::addChannel(int slot, int kind) {
    // An out-of-range slot or an occupied one is ignored, so a duplicate add creates no second
    // strip.
    if (slot < 0 || slot >= kSlots || strips_[slot].load())
        return;
    auto* strip = new ChannelPanel(stripPanel_, this, slot, kind);
    // Every lower slot holds a strip (drummers take the lowest free slot),
    // but count them anyway so a gap cannot put a strip out of order.
    int position = 0;
    // Example: slots 0 and 2 hold strips and slot 1 is added; one lower strip is counted, so it
    // goes in at sizer position 1, between them.
    for (int s = 0; s < slot; ++s)
        position += strips_[s].load() ? 1 : 0;
    stripSizer_->Insert(position, strip);
    stripSizer_->Layout();
    // The pointer is stored only after the strip sits in the sizer, so the timer and the audio
    // thread find a complete strip.
    strips_[slot].store(strip);
    ++stripCount_;
    setFillerWidths();
    // The strip starts at 0 dB.
    engine_->setSlotVolume(slot, 1.0f);
    fitToStrips();
}

void MixerWindow::removeChannel(int slot) {
    ChannelPanel* strip = getChannel(slot);
    if (!strip)
        return;
    --stripCount_;
    // The slot is cleared before the strip is destroyed, so neither the timer nor setLevel can
    // reach a destroyed window.
    strips_[slot].store(nullptr);
    stripSizer_->Detach(strip);
    strip->Destroy();
    // At zero strips the filler widths are left as they were.
    if (stripCount_ > 0)
        setFillerWidths();
    fitToStrips();
}

bool MixerWindow::hasChannel(int slot) const {
    return getChannel(slot) != nullptr;
}

// Range-checked, so any int is a valid argument and an out-of-range slot gives null.
ChannelPanel* MixerWindow::getChannel(int slot) const {
    if (slot < 0 || slot >= kSlots)
        return nullptr;
    return strips_[slot].load();
}

float MixerWindow::getVolume(int channel) {
    if (channel == MASTER_CHANNEL)
        return master_->getVolume();
    ChannelPanel* strip = getChannel(channel);
    return strip ? strip->getVolume() : 0.0f;
}

void MixerWindow::setVolume(int channel, float gain) {
    if (channel == MASTER_CHANNEL) {
        master_->setGain(gain);
    } else if (ChannelPanel* strip = getChannel(channel)) {
        strip->setGain(gain);
    }
}

void MixerWindow::setFaderPosition(int channel, int row) {
    if (channel == MASTER_CHANNEL) {
        // The master row gets 12 added and a slot row 3, before the strip clamps it at the top.
        master_->setPosition(row + 12);
    } else if (ChannelPanel* strip = getChannel(channel)) {
        strip->setPosition(row + 3);
    }
}

bool MixerWindow::isMuted(int channel) const {
    if (channel == MASTER_CHANNEL)
        return master_->isMuted();
    ChannelPanel* strip = getChannel(channel);
    return strip && strip->isMuted();
}

bool MixerWindow::isSoloed(int slot) const {
    ChannelPanel* strip = getChannel(slot);
    return strip && strip->isSoloed();
}

void MixerWindow::setMute(int channel, bool mute) {
    if (channel == MASTER_CHANNEL) {
        master_->setMute(mute);
    } else if (ChannelPanel* strip = getChannel(channel)) {
        strip->setMute(mute);
    }
}

void MixerWindow::setSolo(int slot, bool solo) {
    if (ChannelPanel* strip = getChannel(slot))
        strip->setSolo(solo);
}

wxArrayString MixerWindow::getSelectedMidiDevices(int slot) const {
    ChannelPanel* strip = getChannel(slot);
    return strip ? strip->getSelectedMidiDevices() : wxArrayString();
}

void MixerWindow::setMidiDevices(int slot, const wxArrayString& names) {
    // A negative slot matches every slot; otherwise only that slot is touched.
    for (int s = 0; s < kSlots; ++s) {
        if (slot >= 0 && s != slot)
            continue;
        ChannelPanel* strip = getChannel(s);
        if (!strip)
            continue;
        strip->setMidiDevices(names);
        // The call with -1 comes first, then each listed index is enabled, so entry i of names is
        // engine input i.
        engine_->setMidiInputEnabled(s, -1, false);
        for (size_t i = 0; i < names.size(); ++i)
            engine_->setMidiInputEnabled(s, static_cast<int>(i), true);
    }
}

void MixerWindow::selectMidiDevices(int slot, const wxArrayString& names) {
    if (ChannelPanel* strip = getChannel(slot))
        strip->selectMidiDevices(names);
}

void MixerWindow::showTempo() {
    // Truncated toward zero: a tempo of 120.7 shows as 120.
    tempoBox_->setValue(static_cast<int>(std::trunc(engine_->getTempo())));
}

void MixerWindow::volumeChanged(int channel, float gain) {
    if (channel == MASTER_CHANNEL)
        engine_->setMasterVolume(gain);
    else
        engine_->setSlotVolume(channel, gain);
}

void MixerWindow::muteChanged(int channel, bool mute) {
    if (channel == MASTER_CHANNEL)
        engine_->setMasterMute(mute);
    else
        engine_->setSlotMute(channel, mute);
}

void MixerWindow::soloChanged(int slot, bool solo, bool fromFile) {
    engine_->setSlotSolo(slot, solo, fromFile);
}

void MixerWindow::showDrummer(int slot) {
    host_->showDrummer(slot);
}

void MixerWindow::hideDrummer(int slot) {
    host_->hideDrummer(slot);
}

void MixerWindow::requestDelete(int slot) {
    // Only one removal is remembered; a second request before the next tick replaces the slot.
    pendingChannel_ = slot;
    pending_ = true;
}

void MixerWindow::setMidiChannel(int slot, int channel) {
    // The main window is told first, then the strip's menu check follows the same channel.
    host_->setDrummerMidiChannel(slot, channel);
    if (ChannelPanel* strip = getChannel(slot))
        strip->checkMidiChannel(channel);
}

void MixerWindow::setMidiDevice(int slot, int device, bool on) {
    host_->setDrummerMidiDevice(slot, device, on);
}

void MixerWindow::resetAllClips() {
    for (int s = 0; s < kSlots; ++s) {
        if (ChannelPanel* strip = getChannel(s))
            strip->resetClip();
    }
    master_->resetClip();
}

void MixerWindow::applyTempo() {
    // A tempo the box rejects leaves the engine alone, and showTempo then replaces the typed text
    // with the engine's tempo.
    if (std::optional<int> bpm = tempoBox_->getValue())
        engine_->setTempo(*bpm);
    showTempo();
}

void MixerWindow::applyTypedTempo() {
    if (tempoBox_->isEdited())
        applyTempo();
}

void MixerWindow::tap() {
    // Only a tap that yields a tempo changes anything, and the box and the engine get the same
    // value.
    if (std::optional<int> bpm = tapTempo_.tap()) {
        tempoBox_->setValue(*bpm);
        engine_->setTempo(*bpm);
    }
}

void MixerWindow::setLevel(int channel, float peakLeft, float peakRight) {
    // master_ exists from construction on, so it needs no null test.
    if (channel == MASTER_CHANNEL) {
        master_->setLevels(peakLeft, peakRight);
        return;
    }
    if (channel < 0 || channel >= kSlots)
        return;
    // The acquire load pairs with the GUI thread's store, and setLevels only stores the peaks.
    if (ChannelPanel* strip = strips_[channel].load(std::memory_order_acquire))
        strip->setLevels(peakLeft, peakRight);
}

void MixerWindow::OnTimer(wxTimerEvent&) {
    // One timestamp for every meter, so all of them advance on the same clock within a tick.
    const double now = MeterLevels::steadySeconds();
    master_->updateMeter(now);
    for (int s = 0; s < kSlots; ++s) {
        if (ChannelPanel* strip = getChannel(s))
            strip->updateMeter(now);
    }
    // Not inside a wait on the audio server (timers tick there): the
    // removal is a command, and comes on the first tick after it.
    if (pending_ && !ServerWait::inside()) {
        // closeDrummer unloads the drummer and, through the main window,
        // comes back here to remove the strip.
        pending_ = false;
        host_->closeDrummer(pendingChannel_);
    }
}

void MixerWindow::OnMouseWheel(wxMouseEvent& event) {
    // Horizontal wheels and points below y = 200, the tempo row, are ignored.
    if (event.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL || event.GetY() > 200)
        return;
    // Each column is 64 pixels after the 5-pixel edge: x = 140 gives (140 - 5) / 64 = 2, the third
    // strip.
    int column = (event.GetX() - kLeftEdge) / kStripWidth;
    if (column >= stripCount_) {
        master_->OnMouseWheel(event);
        return;
    }
    int seen = 0;
    // Occupied slots are counted in slot order, the order addChannel keeps in the sizer.
    for (int s = 0; s < kSlots; ++s) {
        ChannelPanel* strip = getChannel(s);
        if (strip && seen++ == column) {
            strip->OnMouseWheel(event);
            return;
        }
    }
}

void MixerWindow::OnClose(wxCloseEvent&) {
    // Closing only hides the frame; the strips and timer live on.
    Show(false);
}

void MixerWindow::OnTempoSpin(wxSpinEvent&) {
    applyTempo();
}

void MixerWindow::OnTempoEnter(wxCommandEvent&) {
    applyTempo();
}
