/*
 * A mixer frame of one VellmarkPanel strip per output pin, laid out left to right in a
 * horizontally scrolling area sized to the screen's work area. Strip values are forwarded to and
 * read from the panels by strip index, and out-of-range indices are ignored. The audio thread
 * stores peaks through setLevel after checking the atomic shown flag. A 100 ms timer repaints
 * every meter, and closing only hides the frame.
 */
#include "app/mixer/VellmarkMixer.h"

#include "engine/host/PluginCall.h"
#include "engine/host/tandorHost.h"

#include <wx/display.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include <gtk/gtk.h>

#include <algorithm>

wxBEGIN_EVENT_TABLE(VellmarkMixer, ChildFrame)
    EVT_MOUSEWHEEL(VellmarkMixer::OnMouseWheel)
    EVT_CLOSE(VellmarkMixer::OnClose)
    EVT_TIMER(wxID_ANY, VellmarkMixer::OnTimer)
wxEND_EVENT_TABLE()

namespace {

// A null plug-in counts as having no outputs, so the mixer gets no strips.
OutputPinMap askPins(AEffect* plugin) {
    int outputs = plugin ? plugin->numOutputs : 0;
    // The callback is asked about one output at a time; it returns true only when the plug-in
    // answers nonzero.
    return OutputPinMap(outputs, [plugin](int output, VstPinProperties& pin) {
        // A plug-in's failure here (a throw answers 0) costs that output its
        // strip, nothing more.
        return dispatchPlugin(plugin, effGetOutputProperties, output, 0, &pin) != 0;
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
    auto* frameSizer = new wxBoxSizer(wxHORIZONTAL);
    SetSizer(frameSizer);
    stripArea_ = new wxScrolledWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHSCROLL, "panel");
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    stripArea_->SetSizer(row);
    for (const OutputPinMap::Strip& pin : pins_.strips()) {
        auto* column = new wxBoxSizer(wxVERTICAL);
        // The panel is owned by the scrolled area but also keeps this mixer, through which it
        // reaches the engine and the slot.
        auto* strip = new VellmarkPanel(this, stripArea_, pin.firstOutput, pin.stereo, wxString::FromUTF8(pin.label));
        strips_.push_back(strip);
        column->Add(strip);
        row->Add(column);
    }
    frameSizer->Add(stripArea_);
    // This must come after the strips are added, because it measures their sizer.
    fitToWorkArea(parent);
    timer_.Start(100);
}

void VellmarkMixer::fitToWorkArea(wxWindow* parent) {
    const wxSize strips = stripArea_->GetSizer()->GetMinSize();
    int display = parent ? wxDisplay::GetFromWindow(parent) : wxNOT_FOUND;
    // With no parent, or a parent not on any display, the first display's work area is used.
    const wxRect workArea = wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
    // The window manager's frame takes a few pixels of the work area too.
    constexpr int kFrameAllowance = 16;
    // Example: a work area 1920 wide allows 1904 pixels. Forty strips at 53 pixels need 2120, so a
    // scroll bar appears. The result is never narrower than one strip.
    const int widest = std::max(VellmarkPanel::kLayout.size.x, workArea.width - kFrameAllowance);
    // One scroll unit is one strip width, so each scroll step moves the view by exactly one strip.
    stripArea_->SetScrollRate(VellmarkPanel::kLayout.size.x, 0);
    if (strips.x > widest) {
        stripArea_->ShowScrollbars(wxSHOW_SB_ALWAYS, wxSHOW_SB_NEVER);
        // GTK's overlay bar shows only while the pointer moves over it: a
        // musician would not know the strips go on.
        auto* widget = static_cast<GtkWidget*>(stripArea_->GetHandle());
        if (widget && GTK_IS_SCROLLED_WINDOW(widget))
            gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(widget), FALSE);
        const int bar = wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, stripArea_);
        // The height adds room for the bar below the strips; a negative metric (unknown) adds
        // nothing.
        stripArea_->SetMinSize(wxSize(widest, strips.y + std::max(bar, 0)));
    } else {
        stripArea_->ShowScrollbars(wxSHOW_SB_NEVER, wxSHOW_SB_NEVER);
        stripArea_->SetMinSize(strips);
    }
    // The virtual size is always the full strip row, so scrolling reaches the last strip even when
    // the window is narrower.
    stripArea_->SetVirtualSize(strips);
    GetSizer()->Fit(this);
}

bool VellmarkMixer::scrolls() const {
    // This is true only in the branch of fitToWorkArea that capped the width below the strips'
    // width.
    return stripArea_->GetClientSize().x < stripArea_->GetVirtualSize().x;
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
    // The flag is read back from IsShown rather than taken from show, so it matches the frame's
    // real state even when the base Show reports no change.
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

void VellmarkMixer::OnTimer(wxTimerEvent&) { refreshMeters(MeterLevels::steadySeconds()); }

void VellmarkMixer::refreshMeters(double nowSeconds) {
    for (VellmarkPanel* strip : strips_)
        strip->updateMeter(nowSeconds);
}

void VellmarkMixer::OnMouseWheel(wxMouseEvent& event) {
    const int x = stripArea_->CalcUnscrolledPosition(event.GetPosition()).x;
    // Integer division truncates toward zero, so x = -10 would give index 0. The x >= 0 test keeps
    // such a position from turning the first strip. Example: x = 120 gives index 2, the third
    // strip.
    int index = x / VellmarkPanel::kLayout.size.x;
    if (x >= 0 && index < getStripCount())
        strips_[static_cast<std::size_t>(index)]->OnMouseWheel(event);
}

void VellmarkMixer::OnClose(wxCloseEvent&) {
    // Neither Skip nor Destroy is called, so the frame is only hidden; the same Show also clears
    // the flag the audio thread checks.
    Show(false);
}
