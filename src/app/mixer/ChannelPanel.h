// One drummer's strip in the drummer mixer window: fader, meter, mute and
// solo, the drummer's label and a context menu (show, hide, delete, MIDI
// device and MIDI channel).
#pragma once

#include "app/mixer/MixerStrip.h"

#include <wx/arrstr.h>
#include <wx/menu.h>

class MixerWindow;

class ChannelPanel : public MixerStrip {
public:
    static const StripLayout kLayout;

    // channel: the drummer slot 0..11; kind: the PluginKind, for the label.
    ChannelPanel(wxWindow* parent, MixerWindow* window, int channel, int kind);
    ~ChannelPanel() override;

    // Project reading (GUI thread): each reports the new state to the window.
    void setMute(bool mute);
    void setSolo(bool solo);
    bool isMuted() const { return mute_; }
    bool isSoloed() const { return solo_; }

    // Radio mark on "MIDI Channel" item channel + 1; channel 0 (omni) to 16,
    // others ignored.
    void checkMidiChannel(int channel);
    // The checked "MIDI Channel" item's channel (0 = omni).
    int getMidiChannel() const;
    // Rebuilds the "MIDI Device" submenu: one checked item per name.
    void setMidiDevices(const wxArrayString& names);
    // Project reading: every device off for this drummer, then the named
    // ones on (unknown names skipped).
    void selectMidiDevices(const wxArrayString& names);
    // Labels of the checked device items, in menu order.
    wxArrayString getSelectedMidiDevices() const;

    const wxString& getLabel() const { return label_; }
    wxMenu& contextMenu() { return *menu_; }

    void valueChanged() override;
    void draw(wxDC& dc) override;

    // Label for a plug-in kind and slot ("KBX 1", "VLM 2", ... "XXX n").
    static wxString labelFor(int kind, int channel);

private:
    void OnMouseDown(wxMouseEvent& event);
    void OnLeftDClick(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnShow(wxCommandEvent& event);
    void OnHide(wxCommandEvent& event);
    void OnDelete(wxCommandEvent& event);
    void OnMidiChannel(wxCommandEvent& event);
    void OnMidiDevice(wxCommandEvent& event);

    MixerWindow* window_;
    wxBitmap muteUp_, muteDown_, soloUp_, soloDown_;
    bool mute_ = false;
    bool solo_ = false;
    bool deleteRequested_ = false;
    wxString label_;
    wxMenu* menu_;            // owned; owns both submenus
    wxMenu* channelMenu_;     // "MIDI Channel"
    wxMenu* deviceMenu_;      // "MIDI Device"

    wxDECLARE_EVENT_TABLE();
};
