/*
 * Builds and runs the metronome settings dialog. The caller fills it through the set and select
 * methods before showing it; after that, each control's handler pushes its new value straight to
 * the MetronomeListener. The denominator drives the note-value choice: the list starts at the
 * denominator's own note, so a row plus the denominator's index gives the position in kNoteNames.
 * Slider positions are whole dB and become linear gain only when read or sent.
 */
#include "app/dialogs/MetronomeDialog.h"

#include <algorithm>
#include <cmath>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "engine/transport/MetronomeListener.h"

namespace {

// Ordered like kNoteNames: the denominator at each index has its own note at the same index, e.g.
// "8" with "Eighth Notes".
const char* const kDenominators[] = {"2", "4", "8", "16"};
constexpr int kDenominatorCount = 4;

}  // namespace

const char* const MetronomeDialog::kNoteNames[4] = {"Half Notes", "Quarter Notes", "Eighth Notes",
                                                    "Sixteenth Notes"};
const float MetronomeDialog::kNoteLengths[4] = {2.0f, 1.0f, 0.5f, 0.25f};

// The sliders use EVT_COMMAND_SCROLL, which catches every scroll event type, so the listener hears
// each step of a drag and not just the release.
wxBEGIN_EVENT_TABLE(MetronomeDialog, wxDialog)
    EVT_CHECKBOX(MetronomeDialog::ID_METRONOME_ON, MetronomeDialog::OnMetronomeOn)
    EVT_SPINCTRL(MetronomeDialog::ID_TIME_SIG_NUM, MetronomeDialog::OnNumerator)
    EVT_CHOICE(MetronomeDialog::ID_TIME_SIG_DENOM, MetronomeDialog::OnDenominator)
    EVT_CHOICE(MetronomeDialog::ID_CLICK_NOTE, MetronomeDialog::OnNoteValue)
    EVT_CHOICE(MetronomeDialog::ID_FIRST_BEAT_SOUND, MetronomeDialog::OnFirstBeatSound)
    EVT_CHOICE(MetronomeDialog::ID_OTHER_BEATS_SOUND, MetronomeDialog::OnOtherBeatsSound)
    EVT_COMMAND_SCROLL(MetronomeDialog::ID_FIRST_BEAT_DB, MetronomeDialog::OnFirstBeatVolume)
    EVT_COMMAND_SCROLL(MetronomeDialog::ID_OTHER_BEATS_DB, MetronomeDialog::OnOtherBeatsVolume)
wxEND_EVENT_TABLE()

MetronomeDialog::MetronomeDialog(wxWindow* parent, const std::vector<std::string>& clickNames,
                                 MetronomeListener* listener_)
    : wxDialog(parent, wxID_ANY, "Metronome Settings"), listener(listener_)
{
    wxArrayString sounds;
    for (const auto& name : clickNames)
        sounds.Add(wxString::FromUTF8(name));
    wxArrayString denominators;
    for (const char* text : kDenominators)
        denominators.Add(text);

    auto* grid = new wxFlexGridSizer(1);
    grid->AddGrowableCol(0);
    const int centred = wxALL | wxALIGN_CENTER_VERTICAL;

    // Row 1: on/off and the clicked note value.
    auto* onRow = new wxBoxSizer(wxHORIZONTAL);
    onRow->SetMinSize(-1, 50);
    onRow->Add(new wxStaticText(this, wxID_ANY, "Metronome ON:"), 0, centred, 5);
    metronomeOn = new wxCheckBox(this, ID_METRONOME_ON, wxEmptyString);
    onRow->Add(metronomeOn, 0, centred, 5);
    onRow->AddStretchSpacer(1);
    onRow->AddSpacer(40);
    onRow->Add(new wxStaticText(this, wxID_ANY, "Play:"), 0, centred, 5);
    noteValue = new wxChoice(this, ID_CLICK_NOTE);
    onRow->Add(noteValue, 0, centred, 5);
    grid->Add(onRow, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 20);

    // Row 2: the time signature.
    auto* timeBox = new wxStaticBoxSizer(wxHORIZONTAL, this, "Time Signature");
    wxWindow* timeParent = timeBox->GetStaticBox();
    timeBox->AddSpacer(20);
    // GTK's spin control needs its own best width for the digits and arrows.
    numerator = new wxSpinCtrl(timeParent, ID_TIME_SIG_NUM, "4", wxDefaultPosition, wxDefaultSize,
                               wxSP_ARROW_KEYS, 2, 31, 4, "wxSpinCtrl");
    timeBox->Add(numerator, 0, centred, 5);
    timeBox->Add(new wxStaticText(timeParent, wxID_ANY, "/"), 0, centred, 5);
    denominator = new wxChoice(timeParent, ID_TIME_SIG_DENOM, wxDefaultPosition, wxDefaultSize,
                               denominators);
    // Row 1 is "4", which also decides the first note-value list that fillNoteValues builds below.
    denominator->SetSelection(1);
    timeBox->Add(denominator, 0, centred, 5);
    grid->Add(timeBox, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 20);

    // Row 3: the two click sounds and their levels.
    auto* soundBox = new wxStaticBoxSizer(wxVERTICAL, this, "Click Sounds");
    wxWindow* soundParent = soundBox->GetStaticBox();
    // The choice and slider are taken by reference, so each call sets the member pointers for its
    // own row.
    auto addSoundRow = [&](const char* label, int choiceId, int sliderId, wxChoice*& choice,
                           wxSlider*& slider) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(new wxStaticText(soundParent, wxID_ANY, label, wxDefaultPosition, wxSize(82, -1)), 0,
                 centred, 5);
        choice = new wxChoice(soundParent, choiceId, wxDefaultPosition, wxSize(125, -1), sounds);
        // A sound is selected only when click names were given; with none, the choice stays empty
        // and the sound handlers send nothing.
        if (!sounds.empty())
            choice->SetSelection(0);
        row->Add(choice, 0, centred, 5);
        row->Add(new wxStaticText(soundParent, wxID_ANY, "    dB:"), 0, centred, 5);
        // Starts at 0 dB, a gain of 1.
        slider = new wxSlider(soundParent, sliderId, 0, kMinDb, kMaxDb, wxDefaultPosition, wxSize(160, -1),
                              wxSL_HORIZONTAL | wxSL_VALUE_LABEL | wxSL_MIN_MAX_LABELS);
        row->Add(slider, 1, centred, 5);
        soundBox->Add(row, 0, wxEXPAND);
    };
    addSoundRow("First Beat:", ID_FIRST_BEAT_SOUND, ID_FIRST_BEAT_DB, firstBeatSound, firstBeatDb);
    addSoundRow("Other Beats:", ID_OTHER_BEATS_SOUND, ID_OTHER_BEATS_DB, otherBeatsSound, otherBeatsDb);
    grid->Add(soundBox, 1, wxEXPAND | wxALL, 20);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->SetMinSize(200, -1);
    top->AddSpacer(10);
    top->Add(grid, 1, wxEXPAND);
    top->Add(CreateStdDialogButtonSizer(wxOK), 0, wxALIGN_RIGHT | wxALL, 10);

    // Runs before the sizer is set, so fillNoteValues skips its Layout call here.
    fillNoteValues();
    noteValue->SetSelection(0);
    // Unticked at first: the controls that only matter while it clicks are off.
    for (wxWindow* control : {static_cast<wxWindow*>(noteValue), static_cast<wxWindow*>(firstBeatSound),
                              static_cast<wxWindow*>(otherBeatsSound), static_cast<wxWindow*>(firstBeatDb),
                              static_cast<wxWindow*>(otherBeatsDb)})
        control->Enable(false);

    SetSizerAndFit(top);
    CentreOnParent();
}

int MetronomeDialog::gainToDb(float gain)
{
    // Zero, a negative or a non-finite gain has no usable logarithm, so each of these shows the
    // quietest position.
    if (!std::isfinite(gain) || gain <= 0.0f)
        return kMinDb;
    // trunc rounds toward zero: a gain of 0.5 gives -6.02 and shows -6, a gain of 2 shows 6, and a
    // gain of 10 (20 dB) is clamped to 12.
    const double db = std::trunc(20.0 * std::log10(static_cast<double>(gain)));
    return static_cast<int>(std::clamp(db, static_cast<double>(kMinDb), static_cast<double>(kMaxDb)));
}

float MetronomeDialog::dbToGain(int db)
{
    // The inverse of gainToDb without its rounding: -6 dB gives about 0.501 and 0 dB gives 1, so a
    // gain read back can differ slightly from the one set.
    return static_cast<float>(std::pow(10.0, static_cast<double>(static_cast<float>(db) / 20.0f)));
}

void MetronomeDialog::setFirstBeatVolume(float gain) { firstBeatDb->SetValue(gainToDb(gain)); }

void MetronomeDialog::setOtherBeatsVolume(float gain) { otherBeatsDb->SetValue(gainToDb(gain)); }

void MetronomeDialog::setDenominator(int value)
{
    // Every value other than 2, 8 and 16 falls back to row 1, "4".
    int index = 1;
    if (value == 2)
        index = 0;
    else if (value == 8)
        index = 2;
    else if (value == 16)
        index = 3;
    denominator->SetSelection(index);
    // Refilling selects the first note value, so selectClickLength must be called after this to
    // keep a chosen note.
    fillNoteValues();
}

void MetronomeDialog::setNumerator(int value) { numerator->SetValue(value); }

void MetronomeDialog::selectClickLength(float quarterNotes)
{
    // Sixteenths count the length; anything unlisted counts as a half note.
    const double sixteenths = std::floor(static_cast<double>(quarterNotes) * 4.0 + 0.5);
    // noteIndex is a kNoteNames position: 2 sixteenths (0.5 quarter notes) is index 2, 4 is index
    // 1, and 1 is index 3.
    int noteIndex = 0;
    if (sixteenths == 2.0)
        noteIndex = 2;
    else if (sixteenths == 4.0)
        noteIndex = 1;
    else if (sixteenths == 1.0)
        noteIndex = 3;
    // The list starts at the denominator's index, so the row is the difference, and a note longer
    // than the first listed one falls to row 0. With "8" (index 2) and 0.25 quarter notes, index 3
    // selects row 1, Sixteenth Notes.
    noteValue->SetSelection(std::max(0, noteIndex - denominatorIndex()));
}

void MetronomeDialog::setMetronomeOn(bool on)
{
    metronomeOn->SetValue(on);
    // SetValue raises no checkbox event, so a built event is passed to the handler directly; the
    // handler reads the box itself, so the box must be set first.
    wxCommandEvent click(wxEVT_CHECKBOX, ID_METRONOME_ON);
    click.SetInt(on ? 1 : 0);
    OnMetronomeOn(click);
}

void MetronomeDialog::selectFirstBeatSound(const std::string& name) { selectByName(firstBeatSound, name); }

void MetronomeDialog::selectOtherBeatsSound(const std::string& name) { selectByName(otherBeatsSound, name); }

int MetronomeDialog::getNumerator() const { return numerator->GetValue(); }

int MetronomeDialog::getDenominator() const
{
    long value = 0;
    if (!denominator->GetStringSelection().ToLong(&value) || value < 2 || value > 16)
        return 4;
    return static_cast<int>(value);
}

float MetronomeDialog::getClickLength() const
{
    const int selection = noteValue->GetSelection();
    if (selection == wxNOT_FOUND)
        return 1.0f;
    // The row plus the denominator's index gives the kNoteNames position: for "16" (index 3), row
    // 0 is position 3, a sixteenth, so 0.25 quarter notes. Position 1 and any other value give a
    // quarter note.
    switch (denominatorIndex() + selection) {
    case 0: return 2.0f;
    case 2: return 0.5f;
    case 3: return 0.25f;
    default: return 1.0f;
    }
}

std::string MetronomeDialog::getFirstBeatSoundName() const
{
    return firstBeatSound->GetStringSelection().utf8_string();
}

int MetronomeDialog::getFirstBeatSoundIndex() const { return firstBeatSound->GetSelection(); }

float MetronomeDialog::getFirstBeatVolume() const { return dbToGain(firstBeatDb->GetValue()); }

float MetronomeDialog::getOtherBeatsVolume() const { return dbToGain(otherBeatsDb->GetValue()); }

int MetronomeDialog::denominatorIndex() const
{
    const int selection = denominator->GetSelection();
    return selection == wxNOT_FOUND ? 1 : selection;
}

void MetronomeDialog::fillNoteValues()
{
    noteValue->Clear();
    for (int i = denominatorIndex(); i < kDenominatorCount; ++i)
        noteValue->Append(kNoteNames[i]);
    // Row 0 is the denominator's own note; callers that want another note select it afterwards.
    noteValue->SetSelection(0);
    // A shorter list needs a narrower choice; keep the row's layout fresh.
    if (GetSizer())
        Layout();
}

void MetronomeDialog::selectByName(wxChoice* choice, const std::string& name)
{
    const wxString wanted = wxString::FromUTF8(name);
    for (unsigned int i = 0; i < choice->GetCount(); ++i) {
        if (choice->GetString(i) == wanted) {
            choice->SetSelection(static_cast<int>(i));
            return;
        }
    }
}

void MetronomeDialog::OnMetronomeOn(wxCommandEvent&)
{
    // Reads the box rather than the event, so the event built by setMetronomeOn acts the same as a
    // click.
    const bool on = metronomeOn->GetValue();
    for (wxWindow* control : {static_cast<wxWindow*>(noteValue), static_cast<wxWindow*>(firstBeatSound),
                              static_cast<wxWindow*>(otherBeatsSound), static_cast<wxWindow*>(firstBeatDb),
                              static_cast<wxWindow*>(otherBeatsDb)})
        control->Enable(on);
    listener->setMetronomeOn(on);
}

void MetronomeDialog::OnNumerator(wxSpinEvent&) { listener->setTimeSigNumerator(numerator->GetValue()); }

void MetronomeDialog::OnDenominator(wxCommandEvent&)
{
    const int value = getDenominator();
    // Reselecting the denominator that the listener already has changes nothing, so the user's
    // note value is not reset.
    if (value == listener->getTimeSigDenominator())
        return;
    listener->setTimeSigDenominator(value);
    // Refills before sending the interval: the refilled list's first row is the denominator's own
    // note, and that is the interval the listener gets.
    fillNoteValues();
    listener->setClickInterval(getClickLength());
}

void MetronomeDialog::OnNoteValue(wxCommandEvent&) { listener->setClickInterval(getClickLength()); }

void MetronomeDialog::OnFirstBeatSound(wxCommandEvent&)
{
    const int index = firstBeatSound->GetSelection();
    // With no row selected, no click is sent; otherwise the row index is the click number, in the
    // order of the names given to the constructor.
    if (index != wxNOT_FOUND)
        listener->setAccentClick(static_cast<std::uint64_t>(index));
}

void MetronomeDialog::OnOtherBeatsSound(wxCommandEvent&)
{
    const int index = otherBeatsSound->GetSelection();
    if (index != wxNOT_FOUND)
        listener->setClick(static_cast<std::uint64_t>(index));
}

// Both volume handlers send the linear gain of the slider's dB, e.g. -6 dB as about 0.501.
void MetronomeDialog::OnFirstBeatVolume(wxScrollEvent&) { listener->setAccentClickVolume(getFirstBeatVolume()); }

void MetronomeDialog::OnOtherBeatsVolume(wxScrollEvent&) { listener->setClickVolume(getOtherBeatsVolume()); }
