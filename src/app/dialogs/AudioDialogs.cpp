/*
 * Builds four modal dialogs over an AudioHost: device choice, buffer size, input channels and
 * latency. Each constructor lays out its controls and then hands the top sizer to finishDialog,
 * which adds OK/Cancel, fits the dialog, widens it for its title and centres it. Callers read the
 * result through the getters once ShowModal returns. The device dialog fills its device list again
 * from the host each time the API choice changes, finding the API by name. The buffer-size and
 * latency dialogs clamp their starting value into fixed ranges.
 */
#include "app/dialogs/AudioDialogs.h"

#include <algorithm>

#include <wx/choice.h>
#include <wx/intl.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "engine/audio/AudioHost.h"

namespace {

// PortAudio's placeholder API; it never has a device.
const char* const kSkeletonApi = "skeleton implementation";

// The buffer rows are 64 << row for rows 0..5, that is 64, 128, 256, 512, 1024 and 2048;
// kMaxBufferSize matches the last row.
constexpr int kMinBufferSize = 64;
constexpr int kMaxBufferSize = 2048;
constexpr int kBufferSizeRows = 6;
constexpr int kDefaultBufferRow = 2;   // 256
// The bounds of the latency slider, in milliseconds.
constexpr int kMinLatencyMs = 30;
constexpr int kMaxLatencyMs = 100;

// The button row under a dialog's content; fits the dialog and centres it.
void finishDialog(wxDialog* dialog, wxSizer* top)
{
    // The buttons are added last so that they sit under the content. Fit runs after Layout so that
    // the dialog takes its contents' size.
    top->Add(dialog->CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALIGN_RIGHT | wxALL, 5);
    dialog->SetSizer(top);
    dialog->Layout();
    top->Fit(dialog);
    // A title wider than the dialog is cut short by the window manager (its
    // buttons and icon take some 110 pixels of the title bar): widen it.
    wxFont bold = dialog->GetFont();
    bold.SetWeight(wxFONTWEIGHT_BOLD);
    int titleWidth = 0, titleHeight = 0;
    dialog->GetTextExtent(dialog->GetTitle(), &titleWidth, &titleHeight, nullptr, nullptr, &bold);
    // For example, a title 200 px wide wants 200 + 50 + 110 = 360, so a dialog narrower than 360
    // px is widened and laid out again.
    const int wanted = titleWidth + titleWidth / 4 + 110;
    if (dialog->GetSize().x < wanted) {
        dialog->SetSize(wanted, dialog->GetSize().y);
        dialog->Layout();
    }
    dialog->Centre(wxBOTH);
}

// A one-column grid as the device and input dialogs use it.
wxFlexGridSizer* columnSizer()
{
    // One column with no gaps; each Add makes a new row.
    auto* grid = new wxFlexGridSizer(1, 0, 0);
    grid->SetFlexibleDirection(wxBOTH);
    return grid;
}

// The panel the buffer-size and latency dialogs put their one control in:
// the panel's sizer holds an inner column that gets a label row and then
// the control.
wxSizer* labelledColumn(wxPanel* panel, const wxString& label)
{
    auto* outer = new wxBoxSizer(wxVERTICAL);
    auto* inner = new wxBoxSizer(wxVERTICAL);
    // Only the inner column is returned: the caller adds its control under the label row, inside a
    // 5 px border.
    outer->Add(inner, 1, wxEXPAND | wxALL, 5);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(panel, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, 0, "staticText"), 0,
             wxALIGN_CENTER_VERTICAL | wxALL, 5);
    inner->Add(row, 0, wxEXPAND);
    panel->SetSizer(outer);
    return inner;
}

}  // namespace

// ---- AudioDeviceDialog ----

wxBEGIN_EVENT_TABLE(AudioDeviceDialog, wxDialog)
    EVT_CHOICE(0, AudioDeviceDialog::OnHostApiChoice)
wxEND_EVENT_TABLE()

AudioDeviceDialog::AudioDeviceDialog(wxWindow* parent, AudioHost* audioHost_, wxWindowID id,
                                     const wxString& title, const wxPoint& pos, const wxSize& size, long style)
    : wxDialog(parent, id, title, pos, size, style, "dialog"), audioHost(audioHost_)
{
    SetSizeHints(wxDefaultSize);
    auto* grid = columnSizer();

    auto* apiRow = new wxBoxSizer(wxHORIZONTAL);
    label = new wxStaticText(this, wxID_ANY, "Device Type:", wxDefaultPosition, wxDefaultSize,
                             wxST_NO_AUTORESIZE, "staticText");
    label->SetMinSize(wxSize(-1, 30));
    apiRow->Add(label, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    wxArrayString apiNames;
    // With no host the API choice stays empty, and OnHostApiChoice then leaves the device list
    // empty.
    const int apiCount = audioHost ? audioHost->getHostApiCount() : 0;
    for (int i = 0; i < apiCount; ++i) {
        const std::string name = audioHost->getHostApiName(i);
        if (name != kSkeletonApi)
            apiNames.Add(wxString::FromUTF8(name));
    }
    hostApis = new wxChoice(this, 0, wxDefaultPosition, wxDefaultSize, apiNames, 0, wxDefaultValidator, "choice");
    // The first API is selected so that the OnHostApiChoice call below has an API to list devices
    // for.
    if (!apiNames.empty())
        hostApis->SetSelection(0);
    apiRow->Add(hostApis, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    grid->Add(apiRow, 0, wxEXPAND);

    auto* driverBox = new wxStaticBoxSizer(wxVERTICAL, this, "Output Driver");
    devices = new wxListBox(driverBox->GetStaticBox(), 2, wxDefaultPosition, wxDefaultSize, 0, nullptr,
                            wxLB_SINGLE, wxDefaultValidator, "listBox");
    devices->SetMinSize(wxSize(250, 150));
    driverBox->Add(devices, 1, wxEXPAND | wxALL, 5);
    grid->Add(driverBox, 0, wxEXPAND | wxALL, 5);

    wxCommandEvent none;
    // The devices are filled before finishDialog so that the list is present when the dialog is
    // fitted.
    OnHostApiChoice(none);

    finishDialog(this, grid);
}

void AudioDeviceDialog::selectHostApi(const wxString& name)
{
    if (hostApis->IsEmpty())
        return;
    // An unknown name falls back to row 0, and the device list is filled again for that API. For
    // this reason selectDevice must follow selectHostApi, as OnAudioDevice calls them.
    const int row = hostApis->FindString(name, true);
    hostApis->SetSelection(row == wxNOT_FOUND ? 0 : row);
    wxCommandEvent none;
    OnHostApiChoice(none);
}

void AudioDeviceDialog::selectDevice(const wxString& name)
{
    if (devices->IsEmpty())
        return;
    const int row = devices->FindString(name, true);
    // A device that is not listed falls back to the first row.
    devices->SetSelection(row == wxNOT_FOUND ? 0 : row);
}

wxString AudioDeviceDialog::getHostApiName() const
{
    // Gives an empty string when nothing is selected, and hostApiIndex then answers -1.
    return hostApis->GetSelection() == wxNOT_FOUND ? wxString() : hostApis->GetStringSelection();
}

wxString AudioDeviceDialog::getDeviceName() const
{
    return devices->GetSelection() == wxNOT_FOUND ? wxString() : devices->GetStringSelection();
}

void AudioDeviceDialog::OnHostApiChoice(wxCommandEvent&)
{
    // The list is cleared first, so an API that is not found or has no devices leaves an empty
    // list, and getDeviceName then returns an empty string.
    devices->Clear();
    // Rows and PortAudio's indexes differ once an API is left out: look the
    // row's API up by name.
    const int index = hostApiIndex(getHostApiName());
    if (index < 0)
        return;
    wxArrayString names;
    // audioHost is non-null here, because hostApiIndex returns -1 without it.
    audioHost->getOutputDeviceNames(index, names);
    if (names.empty())
        return;
    devices->Append(names);
    devices->SetSelection(0);
}

int AudioDeviceDialog::hostApiIndex(const wxString& name) const
{
    if (!audioHost || name.empty())
        return -1;
    const std::string wanted = name.utf8_string();
    const int count = audioHost->getHostApiCount();
    // This searches every PortAudio API, including the skipped placeholder; with duplicate names
    // the first match wins.
    for (int i = 0; i < count; ++i)
        if (audioHost->getHostApiName(i) == wanted)
            return i;
    return -1;
}

// ---- BufferSizeDialog ----

wxBEGIN_EVENT_TABLE(BufferSizeDialog, wxDialog)
wxEND_EVENT_TABLE()

BufferSizeDialog::BufferSizeDialog(wxWindow* parent, int framesPerBuffer)
    : wxDialog(parent, wxID_ANY, _("Audio Buffer Size"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE, "dialog")
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    // For example, 4096 clamps to 2048, the last row. A value between rows, such as 100, matches
    // no row, so createPanel keeps the default row 2.
    top->Add(createPanel(this, std::clamp(framesPerBuffer, kMinBufferSize, kMaxBufferSize)), 0, wxALIGN_CENTER_HORIZONTAL);
    finishDialog(this, top);
}

wxPanel* BufferSizeDialog::createPanel(wxWindow* parent, int size)
{
    auto* panel = new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER,
                              "panel");
    wxSizer* column = labelledColumn(panel, "Select buffer size:");
    wxArrayString rows;
    int selected = kDefaultBufferRow;
    for (int i = 0; i < kBufferSizeRows; ++i) {
        const int value = kMinBufferSize << i;
        rows.Add(wxString::Format("%i", value));
        if (value == size)
            selected = i;
    }
    choice = new wxChoice(panel, 1, wxDefaultPosition, wxDefaultSize, rows, 0, wxDefaultValidator, "choice");
    choice->SetSelection(selected);
    column->Add(choice, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    return panel;
}

int BufferSizeDialog::getBufferSize() const
{
    const int row = choice->GetSelection();
    // With no selection the answer is 64.
    if (row < 0)
        return kMinBufferSize;
    // The min covers a row past the end, so the result always lies in 64..2048; row 3 gives 512.
    return std::clamp(kMinBufferSize << std::min(row, kBufferSizeRows - 1), kMinBufferSize, kMaxBufferSize);
}

// ---- AudioInputDialog ----

wxBEGIN_EVENT_TABLE(AudioInputDialog, wxDialog)
    EVT_CHOICE(AudioInputDialog::ID_INPUT_MODE, AudioInputDialog::OnModeChoice)
wxEND_EVENT_TABLE()

AudioInputDialog::AudioInputDialog(wxWindow* parent, AudioHost* audioHost_, AudioInputSettings* settings_,
                                   wxWindowID id, const wxString& title, const wxPoint& pos, const wxSize& size,
                                   long style)
    : wxDialog(parent, id, title, pos, size, style, "dialog"),
      audioHost(audioHost_),
      settings(settings_),
      stereo(settings_ && settings_->leftChannel != settings_->rightChannel)
{
    SetSizeHints(wxDefaultSize);
    auto* grid = columnSizer();

    auto* modeRow = new wxBoxSizer(wxHORIZONTAL);
    label = new wxStaticText(this, wxID_ANY, "Input Channels:", wxDefaultPosition, wxDefaultSize,
                             wxST_NO_AUTORESIZE, "staticText");
    label->SetMinSize(wxSize(-1, 30));
    modeRow->Add(label, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    const wxString modes[] = {"Stereo", "Mono"};
    mode = new wxChoice(this, ID_INPUT_MODE, wxDefaultPosition, wxDefaultSize, 2, modes, 0, wxDefaultValidator,
                        "choice");
    // stereo comes from the settings: it is on when the left and right channels differ, and off
    // when there are no settings.
    mode->SetSelection(stereo ? 0 : 1);
    modeRow->Add(mode, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    grid->Add(modeRow, 0, wxEXPAND);

    channels = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxLB_SINGLE,
                             wxDefaultValidator, "listBox");
    fillChannels();
    grid->Add(channels, 0, wxEXPAND | wxALL, 5);

    finishDialog(this, grid);
}

void AudioInputDialog::fillChannels()
{
    channelNames.clear();
    // In stereo each row stands for a channel pair, as getSelectedChannels maps it.
    if (audioHost)
        audioHost->getInputChannelNames(channelNames, stereo);
    channels->Clear();
    // No row is selected here. A dialog that never changes mode therefore returns an empty
    // selection unless the user picks a row.
    if (!channelNames.empty())
        channels->Append(channelNames);
}

void AudioInputDialog::OnModeChoice(wxCommandEvent&)
{
    // Row 0 is "Stereo" and row 1 is "Mono", in the order of `modes`.
    stereo = mode->GetSelection() == 0;
    fillChannels();
    if (!channels->IsEmpty())
        channels->SetSelection(0);
    selectedChannels.clear();
    // This resets to the first channel, or to the first pair in stereo, matching row 0 selected
    // above.
    selectedChannels.Add(0);
    if (stereo)
        selectedChannels.Add(1);
}

wxArrayInt AudioInputDialog::getSelectedChannels()
{
    // The result is rebuilt from the list row on each call. In stereo, row 1 gives channels 2 and
    // 3; in mono, row 1 gives channel 1; with no row the result is empty.
    selectedChannels.clear();
    const int row = channels->GetSelection();
    if (row != wxNOT_FOUND) {
        if (stereo) {
            selectedChannels.Add(2 * row);
            selectedChannels.Add(2 * row + 1);
        } else {
            selectedChannels.Add(row);
        }
    }
    return selectedChannels;
}

// ---- LatencyDialog ----

wxBEGIN_EVENT_TABLE(LatencyDialog, wxDialog)
wxEND_EVENT_TABLE()

LatencyDialog::LatencyDialog(wxWindow* parent, int latencyMs)
    : wxDialog(parent, wxID_ANY, _("Audio Latency"), wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
               "dialog")
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    // The start value is clamped, so that for example 10 ms opens at 30 and 250 opens at 100.
    top->Add(createPanel(this, std::clamp(latencyMs, kMinLatencyMs, kMaxLatencyMs)), 0, wxALIGN_CENTER_HORIZONTAL);
    finishDialog(this, top);
}

wxPanel* LatencyDialog::createPanel(wxWindow* parent, int latencyMs)
{
    auto* panel = new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER,
                              "panel");
    wxSizer* column = labelledColumn(panel, "Set Audio Latency:");
    slider = new wxSlider(panel, 2, latencyMs, kMinLatencyMs, kMaxLatencyMs, wxDefaultPosition, wxSize(155, -1),
                          wxSL_HORIZONTAL | wxSL_LABELS | wxSL_AUTOTICKS, wxDefaultValidator, "slider");
    // A tick every 20 ms across 30..100 gives ticks at 30, 50, 70 and 90.
    slider->SetTickFreq(20);
    slider->SetToolTip("Use the slider to set the audio latency.");
    column->Add(slider, 0, wxALL, 10);
    return panel;
}

// The value always lies within the slider's range of 30..100.
int LatencyDialog::getLatency() const { return slider->GetValue(); }
