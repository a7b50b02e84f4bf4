#include "app/mixer/VellmarkMixer.h"

#include "engine/host/tandorHost.h"

#include <wx/sizer.h>

wxBEGIN_EVENT_TABLE(VellmarkMixer, ChildFrame)
    EVT_MOUSEWHEEL(VellmarkMixer::OnMouseWheel)
    EVT_CLOSE(VellmarkMixer::OnClose)
    EVT_TIMER(wxID_ANY, VellmarkMixer::OnTimer)
wxEND_EVENT_TABLE()

namespace {

OutputPinMap askPins(AEffect* plugin) {
    int outputs = plugin ? plugin->numOutputs : 0;
    return OutputPinMap(outputs, [plugin](int output, VstPinProperties& pin) {
        // A plug-in's failure here costs that output its strip, nothing more.
        try {
            return plugin->dispatcher(plugin, effGetOutputProperties, output, 0, &pin, 0.0f) != 0;
        } catch (...) {
            return false;
        }
    });
}

}  // namespace

VellmarkMixer::VellmarkMixer(wxWindow* parent, tandorhost* engine, AEffect* plugin, int slot)
    : ChildFrame(parent, wxID_ANY, "Vellmark Mixer", wxDefaultPosition, wxDefaultSize,
                 wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxFRAME_FLOAT_ON_PARENT, "frame"),
      engine_(engine),
      slot_(slot),
      pins_(askPins(plugin)),
      timer_(this) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    SetSizer(row);
    for (const OutputPinMap::Strip& pin : pins_.strips()) {
        auto* column = new wxBoxSizer(wxVERTICAL);
        auto* strip = new VellmarkPanel(this, pin.firstOutput, pin.stereo, wxString::FromUTF8(pin.label));
        strips_.push_back(strip);
        column->Add(strip);
        row->Add(column);
    }
    row->Fit(this);
    timer_.Start(100);
}

VellmarkMixer::~VellmarkMixer() {
    timer_.Stop();
}

void VellmarkMixer::setLevel(int output, float peakLeft, float peakRight) {
    int strip = pins_.stripOf(output);
    if (strip >= 0)
        strips_[static_cast<std::size_t>(strip)]->setLevels(output, peakLeft, peakRight);
}

bool VellmarkMixer::Show(bool show) {
    const bool changed = ChildFrame::Show(show);
    shown_.store(IsShown(), std::memory_order_relaxed);
    return changed;
}

VellmarkPanel* VellmarkMixer::getStrip(int strip) const {
    if (strip < 0 || strip >= getStripCount())
        return nullptr;
    return strips_[static_cast<std::size_t>(strip)];
}

void VellmarkMixer::enableRoutes(const bool* available, int count) {
    for (VellmarkPanel* strip : strips_)
        strip->enableRoutes(available, count);
}

void VellmarkMixer::setRoute(int strip, int route) {
    if (VellmarkPanel* panel = getStrip(strip); panel && route >= 1 && route <= VellmarkPanel::kRoutes)
        panel->setRoute(route);
}

int VellmarkMixer::getRoute(int strip) const {
    VellmarkPanel* panel = getStrip(strip);
    return panel ? panel->getRoute() : 1;
}

void VellmarkMixer::setPan(int strip, int x, bool right) {
    if (VellmarkPanel* panel = getStrip(strip))
        panel->setPan(x, right);
}

int VellmarkMixer::getPan(int strip, bool right) const {
    VellmarkPanel* panel = getStrip(strip);
    return panel ? panel->getPan(right) : 0;
}

void VellmarkMixer::setMute(int strip, bool mute) {
    if (VellmarkPanel* panel = getStrip(strip))
        panel->setMute(mute);
}

bool VellmarkMixer::isMuted(int strip) const {
    VellmarkPanel* panel = getStrip(strip);
    return panel && panel->isMuted();
}

void VellmarkMixer::setSolo(int strip, bool solo) {
    if (VellmarkPanel* panel = getStrip(strip))
        panel->setSolo(solo);
}

bool VellmarkMixer::isSoloed(int strip) const {
    VellmarkPanel* panel = getStrip(strip);
    return panel && panel->isSoloed();
}

void VellmarkMixer::setFaderPosition(int strip, int row) {
    if (VellmarkPanel* panel = getStrip(strip))
        panel->setPosition(row);
}

void VellmarkMixer::setVolume(int strip, float gain) {
    if (VellmarkPanel* panel = getStrip(strip))
        panel->setGain(gain);
}

float VellmarkMixer::getVolume(int strip) const {
    VellmarkPanel* panel = getStrip(strip);
    return panel ? panel->getVolume() : 0.0f;
}

void VellmarkMixer::OnTimer(wxTimerEvent&) {
    for (VellmarkPanel* strip : strips_)
        strip->updateMeter();
}

void VellmarkMixer::OnMouseWheel(wxMouseEvent& event) {
    int index = event.GetX() / VellmarkPanel::kLayout.size.x;
    if (event.GetX() >= 0 && index < getStripCount())
        strips_[static_cast<std::size_t>(index)]->OnMouseWheel(event);
}

void VellmarkMixer::OnClose(wxCloseEvent&) {
    Show(false);
}
