/*
 * Drives one drummer's strip: presses on the knob, the mute and solo buttons, the clip-lamp row
 * and the label corner, plus a context menu built once in the constructor. Every change is
 * reported to the MixerWindow with the strip's channel, whether it was clicked or set while
 * reading a project. Menu ids carry meaning by range: the MIDI channel is the id minus
 * kMidiChannelFirst, and the device index is the id minus kMidiDeviceFirst. The range handlers and
 * getters all rely on this. Deleting is deferred: the menu handler only sets a flag, and the press
 * handler turns it into a request after the popup returns.
 */
#include "app/mixer/ChannelPanel.h"

#include "app/resources/Bitmaps.h"
#include "app/mixer/MixerWindow.h"

namespace {

// Ids are split into ranges so that EVT_MENU_RANGE can route whole groups. The channel and device
// ranges must not overlap each other or the three command ids.
enum MenuId {
    kMidiChannelFirst = 1,   // "Omni"; 2..17 channels 1..16
    kMidiChannelLast = 17,
    kMidiDeviceFirst = 20,   // one per device, in list order
    kMidiDeviceLast = 52,
    kShowId = 100,
    kHideId = 101,
    kDeleteId = 102,
};

}  // namespace

const StripLayout ChannelPanel::kLayout = {
    "kanalstrip", "led", wxSize(64, 204), FaderRange{33, 137, 59}, 25, wxRect(23, 164, 20, 15),
    22, 12, 41, 29, 9, 38,
};

wxBEGIN_EVENT_TABLE(ChannelPanel, MixerStrip)
    EVT_MENU(kShowId, ChannelPanel::OnShow)
    EVT_MENU(kHideId, ChannelPanel::OnHide)
    EVT_MENU(kDeleteId, ChannelPanel::OnDelete)
    EVT_MENU_RANGE(kMidiChannelFirst, kMidiChannelLast, ChannelPanel::OnMidiChannel)
    EVT_MENU_RANGE(kMidiDeviceFirst, kMidiDeviceLast, ChannelPanel::OnMidiDevice)
    EVT_LEFT_DOWN(ChannelPanel::OnMouseDown)
    EVT_RIGHT_DOWN(ChannelPanel::OnMouseDown)
    EVT_LEFT_DCLICK(ChannelPanel::OnLeftDClick)
    EVT_MOTION(ChannelPanel::OnMotion)
wxEND_EVENT_TABLE()

wxString ChannelPanel::labelFor(int kind, int channel) {
    // A kind outside the four listed values keeps the XXX prefix. Slots are shown one-based, so
    // kind 10001 with channel 1 gives "VLM 2".
    const char* format = "XXX %i";
    switch (kind) {
        case 10000: format = "KBX %i"; break;
        case 10001: format = "VLM %i"; break;
        case 10002: format = "VLM2 %i"; break;
        case 10003: format = "GRC %i"; break;
        default: break;
    }
    return wxString::Format(format, channel + 1);
}

ChannelPanel::ChannelPanel(wxWindow* parent, MixerWindow* window, int channel, int kind)
    : MixerStrip(parent, channel, kLayout), window_(window), label_(labelFor(kind, channel)) {
    muteUp_ = loadBitmap("mute_up");
    muteDown_ = loadBitmap("mute_down");
    soloUp_ = loadBitmap("solo_up");
    soloDown_ = loadBitmap("solo_down");

    // The menu is only ever popped up and never attached to a frame, so this panel owns it.
    menu_ = new wxMenu;
    menu_->Append(kShowId, "Show");
    menu_->Append(kHideId, "Hide");
    menu_->AppendSeparator();
    menu_->Append(kDeleteId, "Delete");
    menu_->AppendSeparator();
    deviceMenu_ = new wxMenu;
    menu_->AppendSubMenu(deviceMenu_, "MIDI Device");
    channelMenu_ = new wxMenu;
    // Id 1 is Omni and ids 2..17 are labelled Channel 1..16, so each label is the id minus one.
    channelMenu_->AppendRadioItem(kMidiChannelFirst, "Omni");
    for (int id = kMidiChannelFirst + 1; id <= kMidiChannelLast; ++id)
        channelMenu_->AppendRadioItem(id, wxString::Format("Channel %i", id - 1));
    // Starts on Omni, so getMidiChannel reports 0 until a project or the user picks another
    // channel.
    channelMenu_->Check(kMidiChannelFirst, true);
    menu_->AppendSubMenu(channelMenu_, "MIDI Channel");
}

// This also frees both submenus, since AppendSubMenu hands them to menu_.
ChannelPanel::~ChannelPanel() {
    delete menu_;
}

void ChannelPanel::valueChanged() {
    window_->volumeChanged(getChannel(), getGain());
}

// A click toggles mute_ and notifies the window directly, without going through this method.
void ChannelPanel::setMute(bool mute) {
    mute_ = mute;
    window_->muteChanged(getChannel(), mute_);
    RefreshRect(wxRect(38, 9, 16, 16));
}

void ChannelPanel::setSolo(bool solo) {
    solo_ = solo;
    // Passes true here, where a click passes false.
    window_->soloChanged(getChannel(), solo_, true);
    RefreshRect(wxRect(10, 9, 16, 16));
}

void ChannelPanel::checkMidiChannel(int channel) {
    // Outside 0..16 the id would name a device or command item.
    if (channel < 0 || channel > kMidiChannelLast - kMidiChannelFirst)
        return;
    // Channel 0 marks Omni (id 1); channel 5 marks id 6, "Channel 5". Checking a radio item clears
    // the others in its group.
    channelMenu_->Check(kMidiChannelFirst + channel, true);
}

int ChannelPanel::getMidiChannel() const {
    // Scans the radio group in id order and turns the first checked id back into a channel. If
    // nothing is checked, the result is 0.
    for (int id = kMidiChannelFirst; id <= kMidiChannelLast; ++id) {
        if (channelMenu_->IsChecked(id))
            return id - kMidiChannelFirst;
    }
    return 0;
}

void ChannelPanel::setMidiDevices(const wxArrayString& names) {
    // Every item of this submenu is a device item of an earlier list.
    while (deviceMenu_->GetMenuItemCount() > 0)
        deviceMenu_->Destroy(deviceMenu_->FindItemByPosition(0));
    // Device ids follow list position, so OnMidiDevice and selectMidiDevices can turn an id back
    // into the device's index. Every new device starts checked.
    for (size_t i = 0; i < names.size(); ++i) {
        int id = kMidiDeviceFirst + static_cast<int>(i);
        deviceMenu_->AppendCheckItem(id, names[i]);
        deviceMenu_->Check(id, true);
    }
}

void ChannelPanel::selectMidiDevices(const wxArrayString& names) {
    int count = static_cast<int>(deviceMenu_->GetMenuItemCount());
    for (int id = kMidiDeviceFirst; id < kMidiDeviceFirst + count; ++id) {
        if (deviceMenu_->FindItem(id))
            deviceMenu_->Check(id, false);
    }
    // After the menu marks are cleared, reports -1 with off for this channel, then turns the named
    // devices on one by one.
    window_->setMidiDevice(getChannel(), -1, false);
    for (const wxString& name : names) {
        // Names are matched by label. The first matching item wins, and a name with no item is
        // skipped.
        for (wxMenuItem* item : deviceMenu_->GetMenuItems()) {
            if (item->GetItemLabelText() == name) {
                item->Check(true);
                window_->setMidiDevice(getChannel(), item->GetId() - kMidiDeviceFirst, true);
                break;
            }
        }
    }
}

wxArrayString ChannelPanel::getSelectedMidiDevices() const {
    wxArrayString names;
    for (wxMenuItem* item : deviceMenu_->GetMenuItems()) {
        if (item->IsChecked())
            names.push_back(item->GetItemLabelText());
    }
    return names;
}

void ChannelPanel::OnMouseDown(wxMouseEvent& event) {
    // Skip lets the event continue to other handlers after this one returns.
    event.Skip();
    int x = event.GetX(), y = event.GetY();
    // A press that the knob takes ends here, before any button test.
    if (pressKnob(event))
        return;
    // The button row 10..24 matches the 16-pixel bitmaps drawn at y 9. Mute covers x 39..53 and
    // solo x 11..25; a press between them does nothing.
    if (9 < y && y < 25) {
        if (38 < x && x < 54) {
            mute_ = !mute_;
            window_->muteChanged(getChannel(), mute_);
            RefreshRect(wxRect(38, 9, 16, 16));
        } else if (10 < x && x < 26) {
            solo_ = !solo_;
            window_->soloChanged(getChannel(), solo_, false);
            RefreshRect(wxRect(10, 9, 16, 16));
        }
        return;
    }
    int lampRow = kLayout.lampRow;
    // With lampRow 25 this is rows 26..34. A right press clears every strip's lamps through the
    // window; a left press clears only this strip's.
    if (lampRow < y && y < lampRow + 10) {
        if (event.RightDown())
            window_->resetAllClips();
        else
            resetClip();
        return;
    }
    // The bottom-left corner (x up to 19, rows 181..205) opens the context menu. The delete flag
    // is read only after runMenu returns.
    if (181 <= y && y <= 205 && x <= 19) {
        runMenu(*menu_, wxPoint(2, 203));
        // The window removes the drummer on its next tick, never while this
        // strip's own handler runs.
        if (deleteRequested_) {
            // Cleared first, so a later menu run without Delete does not repeat the request.
            deleteRequested_ = false;
            window_->requestDelete(getChannel());
        }
    }
}

void ChannelPanel::OnLeftDClick(wxMouseEvent& event) {
    event.Skip();
    // Double-clicking the label area below row 180 shows the drummer, like the Show item.
    if (event.GetY() > 180 && event.GetX() > 10)
        window_->showDrummer(getChannel());
}

void ChannelPanel::OnMotion(wxMouseEvent& event) {
    event.Skip();
    dragKnob(event);
}

void ChannelPanel::OnShow(wxCommandEvent&) {
    window_->showDrummer(getChannel());
}

void ChannelPanel::OnHide(wxCommandEvent&) {
    window_->hideDrummer(getChannel());
}

void ChannelPanel::OnDelete(wxCommandEvent&) {
    // Only flags the request; OnMouseDown forwards it once runMenu returns.
    deleteRequested_ = true;
}

void ChannelPanel::OnMidiChannel(wxCommandEvent& event) {
    // Id 1 gives 0 (Omni) and id 17 gives 16.
    window_->setMidiChannel(getChannel(), event.GetId() - kMidiChannelFirst);
}

void ChannelPanel::OnMidiDevice(wxCommandEvent& event) {
    // The check item has already toggled when this runs, so its new state is sent as the on flag.
    window_->setMidiDevice(getChannel(), event.GetId() - kMidiDeviceFirst, deviceMenu_->IsChecked(event.GetId()));
}

void ChannelPanel::draw(wxDC& dc) {
    drawBackground(dc);
    drawKnob(dc);
    drawLamps(dc);
    // The button bitmaps are drawn at the same origins that the press handler tests and that
    // setMute and setSolo refresh.
    dc.DrawBitmap(mute_ ? muteDown_ : muteUp_, 38, 9, true);
    dc.DrawBitmap(solo_ ? soloDown_ : soloUp_, 10, 9, true);
    drawLabel(dc, label_, wxRect(10, 183, 54, 27));
    drawReadout(dc);
    drawBars(dc);
}
