// The small modal dialogs that gather the audio settings: the output device
// (host API and device), the frames per buffer, the input channels and a
// latency in milliseconds. Each ends with OK / Cancel and is centred on its
// parent. They read the audio host only while built and while the user
// changes the host API. GUI thread only.
#pragma once

#include <string>

#include <wx/arrstr.h>
#include <wx/dialog.h>
#include <wx/dynarray.h>

class AudioHost;
class wxChoice;
class wxListBox;
class wxPanel;
class wxSlider;
class wxStaticText;

// Host API and output device.
class AudioDeviceDialog : public wxDialog {
public:
    // Lists the audio host's host APIs (without the skeleton one), the first
    // selected, and its output devices, the first selected.
    AudioDeviceDialog(wxWindow* parent, AudioHost* audioHost, wxWindowID id, const wxString& title,
                      const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                      long style = wxDEFAULT_DIALOG_STYLE);

    // Selects the host API row named `name` (row 0 when none is) and lists its devices.
    void selectHostApi(const wxString& name);
    // Selects the device row named `name` (row 0 when none is).
    void selectDevice(const wxString& name);
    // Texts of the selected rows; empty when none is selected.
    wxString getHostApiName() const;
    wxString getDeviceName() const;

    // Refills the device list for the selected host API.
    void OnHostApiChoice(wxCommandEvent& event);

    wxChoice* hostApiChoice() const { return hostApis; }
    wxListBox* deviceList() const { return devices; }

private:
    // PortAudio's index of the host API named `name`; -1 when none is.
    int hostApiIndex(const wxString& name) const;

    wxStaticText* label = nullptr;
    wxChoice* hostApis = nullptr;
    wxListBox* devices = nullptr;
    AudioHost* audioHost;

    wxDECLARE_EVENT_TABLE();
};

// Frames per buffer: 64 to 2048 in powers of two.
class BufferSizeDialog : public wxDialog {
public:
    // Preselects `framesPerBuffer` clamped to 64..2048 (256 when not listed).
    BufferSizeDialog(wxWindow* parent, int framesPerBuffer);
    // The panel with the label and the choice, `size` preselected.
    wxPanel* createPanel(wxWindow* parent, int size);
    // The chosen frames per buffer, 64..2048; 64 when nothing is selected.
    int getBufferSize() const;

    wxChoice* sizeChoice() const { return choice; }

private:
    wxChoice* choice = nullptr;

    wxDECLARE_EVENT_TABLE();
};

// The caller's input settings: a left and a right input channel; the same
// channel twice means mono.
struct AudioInputSettings {
    int leftChannel = 0;
    int rightChannel = 1;
};

// Input channels of the current input device, stereo pairs or single channels.
class AudioInputDialog : public wxDialog {
public:
    enum { ID_INPUT_MODE = 666 };

    // Stereo when the record's two channels differ; lists the channel names
    // of the audio host's input device for that mode.
    AudioInputDialog(wxWindow* parent, AudioHost* audioHost, AudioInputSettings* settings, wxWindowID id,
                     const wxString& title, const wxPoint& pos = wxDefaultPosition,
                     const wxSize& size = wxDefaultSize, long style = wxDEFAULT_DIALOG_STYLE);

    // Switches the mode from the choice and lists that mode's channels.
    void OnModeChoice(wxCommandEvent& event);
    // Channel numbers of the selected row: r (mono) or 2r and 2r+1 (stereo);
    // empty when no row is selected.
    wxArrayInt getSelectedChannels();

    bool isStereo() const { return stereo; }
    wxChoice* modeChoice() const { return mode; }
    wxListBox* channelList() const { return channels; }

private:
    void fillChannels();

    wxStaticText* label = nullptr;
    wxChoice* mode = nullptr;
    wxListBox* channels = nullptr;
    wxArrayString channelNames;
    wxArrayInt selectedChannels;
    AudioHost* audioHost;
    AudioInputSettings* settings;
    bool stereo;

    wxDECLARE_EVENT_TABLE();
};

// A latency of 30 to 100 ms on a slider.
class LatencyDialog : public wxDialog {
public:
    // Shows `latencyMs` clamped to 30..100.
    LatencyDialog(wxWindow* parent, int latencyMs);
    // The panel with the label and the slider at `latencyMs`.
    wxPanel* createPanel(wxWindow* parent, int latencyMs);
    // The slider's value in ms.
    int getLatency() const;

    wxSlider* latencySlider() const { return slider; }

private:
    wxSlider* slider = nullptr;

    wxDECLARE_EVENT_TABLE();
};
