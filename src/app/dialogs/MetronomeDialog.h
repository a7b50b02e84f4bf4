// The modal "Metronome Settings" dialog: metronome on/off, time signature,
// the clicked note value, the two click sounds and their levels in dB.
// Every change reaches the engine at once through its MetronomeListener;
// there is no cancel. GUI thread only.
#pragma once

#include <string>
#include <vector>

#include <wx/dialog.h>

class MetronomeListener;
class wxCheckBox;
class wxChoice;
class wxCommandEvent;
class wxScrollEvent;
class wxSlider;
class wxSpinCtrl;
class wxSpinEvent;

class MetronomeDialog : public wxDialog {
public:
    enum {
        ID_METRONOME_ON = 100,
        ID_TIME_SIG_NUM = 101,
        ID_TIME_SIG_DENOM = 102,
        ID_CLICK_NOTE = 103,
        ID_FIRST_BEAT_SOUND = 104,
        ID_OTHER_BEATS_SOUND = 105,
        ID_FIRST_BEAT_DB = 106,
        ID_OTHER_BEATS_DB = 107,
    };
    static constexpr int kMinDb = -12;
    static constexpr int kMaxDb = 12;

    // Builds the controls, both sound choices listing `clickNames` in order.
    // Calls nothing on `listener` (not owned).
    MetronomeDialog(wxWindow* parent, const std::vector<std::string>& clickNames,
                    MetronomeListener* listener);

    // Filling before the dialog is shown; only setMetronomeOn reaches the listener.
    // Slider = 20·log10(gain) toward zero, within -12..12; a gain that is not
    // a positive finite number shows -12.
    void setFirstBeatVolume(float gain);
    void setOtherBeatsVolume(float gain);
    // Selects "2", "8" or "16", else "4"; lists the note values from it on.
    void setDenominator(int denominator);
    void setNumerator(int numerator);
    // Selects the listed note value closest to `quarterNotes` by the table.
    void selectClickLength(float quarterNotes);
    // Ticks or clears the box and applies it as a click would.
    void setMetronomeOn(bool on);
    // Selects the first sound named exactly `name`; no change when none is.
    void selectFirstBeatSound(const std::string& name);
    void selectOtherBeatsSound(const std::string& name);

    // What the dialog shows now.
    int getNumerator() const;
    // The selected denominator; 4 for anything outside 2..16.
    int getDenominator() const;
    // Quarter notes between clicks for the selected note value.
    float getClickLength() const;
    std::string getFirstBeatSoundName() const;
    int getFirstBeatSoundIndex() const;
    // Linear gains of the two sliders.
    float getFirstBeatVolume() const;
    float getOtherBeatsVolume() const;

    // Note-value names, index 0..3, and their lengths in quarter notes.
    static const char* const kNoteNames[4];
    static const float kNoteLengths[4];
    // dB value shown for a gain, and the gain sent for a dB value.
    static int gainToDb(float gain);
    static float dbToGain(int db);

private:
    void OnMetronomeOn(wxCommandEvent& event);
    void OnNumerator(wxSpinEvent& event);
    void OnDenominator(wxCommandEvent& event);
    void OnNoteValue(wxCommandEvent& event);
    void OnFirstBeatSound(wxCommandEvent& event);
    void OnOtherBeatsSound(wxCommandEvent& event);
    void OnFirstBeatVolume(wxScrollEvent& event);
    void OnOtherBeatsVolume(wxScrollEvent& event);

    // Index 0..3 of the selected denominator ("2", "4", "8", "16").
    int denominatorIndex() const;
    // Lists the note values from the denominator's index on, first selected.
    void fillNoteValues();
    static void selectByName(wxChoice* choice, const std::string& name);

    wxCheckBox* metronomeOn = nullptr;
    wxSpinCtrl* numerator = nullptr;
    wxChoice* denominator = nullptr;
    wxChoice* noteValue = nullptr;
    wxChoice* firstBeatSound = nullptr;
    wxChoice* otherBeatsSound = nullptr;
    wxSlider* firstBeatDb = nullptr;
    wxSlider* otherBeatsDb = nullptr;
    MetronomeListener* listener;

    wxDECLARE_EVENT_TABLE();
};
