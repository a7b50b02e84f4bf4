/*
 * Drives MetronomeDialog against a metronome that only records calls, and then against the real
 * engine. Most tests fill the dialog through its set and select methods and check that those touch
 * nothing. They then fire control events through the DialogTestSupport helpers (Choose, Spin,
 * Slide, Tick) to see which setter calls each event makes and in what order. The last test reads
 * engine values into the dialog, pushes changed controls straight back, and reads the engine
 * again, using the engine's own click names as the sound rows.
 */
#include "app/dialogs/MetronomeDialog.h"

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/checkbox.h>

#include "DialogTestSupport.h"
#include "engine/host/tandorHost.h"
#include "engine/transport/MetronomeListener.h"

using namespace dialogtest;

namespace {

// Keeps the metronome's state and writes down every setter call.
class RecordingMetronome : public MetronomeListener {
public:
    // Each setter appends one entry. Numbers come from std::to_string, so a float 0.5 is logged as
    // "0.500000", and the tests compare against that exact text.
    std::vector<std::string> calls;
    // The start values mirror the dialog's own defaults: off, 4/4, quarter-note interval 1.0, and
    // gains of 1.0, which the sliders show as 0 dB.
    bool on = false;
    float interval = 1.0f;
    int numerator = 4;
    int denominator = 4;
    std::uint64_t accent = 0;
    std::uint64_t normal = 0;
    float accentGain = 1.0f;
    float normalGain = 1.0f;

    bool isMetronomeOn() override { return on; }
    void setMetronomeOn(bool value) override { on = value; calls.push_back(value ? "on" : "off"); }
    void setClickInterval(float value) override
    {
        interval = value;
        calls.push_back("interval " + std::to_string(value));
    }
    float getClickInterval() override { return interval; }
    void setTimeSigNumerator(int value) override
    {
        numerator = value;
        calls.push_back("numerator " + std::to_string(value));
    }
    void setTimeSigDenominator(int value) override
    {
        denominator = value;
        calls.push_back("denominator " + std::to_string(value));
    }
    int getTimeSigNumerator() override { return numerator; }
    int getTimeSigDenominator() override { return denominator; }
    void setAccentClick(std::uint64_t index) override
    {
        accent = index;
        calls.push_back("accent " + std::to_string(index));
    }
    void setClick(std::uint64_t index) override
    {
        normal = index;
        calls.push_back("click " + std::to_string(index));
    }
    // Names and counts are empty, so in the fixture tests the sound names come only from kSounds
    // through the dialog's own list.
    std::string getAccentClickName() override { return ""; }
    std::string getClickName() override { return ""; }
    void setAccentClickVolume(float gain) override { accentGain = gain; calls.push_back("accent gain"); }
    void setClickVolume(float gain) override { normalGain = gain; calls.push_back("click gain"); }
    float getAccentClickVolume() override { return accentGain; }
    float getClickVolume() override { return normalGain; }
    std::uint64_t getClickCount() override { return 0; }
    std::string getClickNameAt(std::uint64_t) override { return ""; }
};

// Three distinct names, so each selection index maps to exactly one name.
const std::vector<std::string> kSounds = {"Tick", "Tock", "Wood"};

class MetronomeDialogTest : public ::testing::Test {
protected:
    // The dialog has no parent, so nothing else frees it; Destroy ends it as a wx top-level
    // window.
    void TearDown() override { dialog->Destroy(); }

    wxChoice* choice(int id) { return Find<wxChoice>(dialog, id); }
    wxSlider* slider(int id) { return Find<wxSlider>(dialog, id); }

    // Declared before dialog, so the metronome exists when its address is handed over during
    // member initialisation. TearDown destroys the dialog before the metronome goes away.
    RecordingMetronome metronome;
    MetronomeDialog* dialog = new MetronomeDialog(nullptr, kSounds, &metronome);
};

TEST_F(MetronomeDialogTest, StartsWithItsDefaultsAndCallsNothing)
{
    EXPECT_EQ(dialog->GetTitle(), "Metronome Settings");
    EXPECT_TRUE(metronome.calls.empty());
    EXPECT_FALSE(Find<wxCheckBox>(dialog, MetronomeDialog::ID_METRONOME_ON)->GetValue());
    auto* numerator = Find<wxSpinCtrl>(dialog, MetronomeDialog::ID_TIME_SIG_NUM);
    EXPECT_EQ(numerator->GetValue(), 4);
    // 1 and 32 cannot be entered.
    EXPECT_EQ(numerator->GetMin(), 2);
    EXPECT_EQ(numerator->GetMax(), 31);
    EXPECT_EQ(Rows(choice(MetronomeDialog::ID_TIME_SIG_DENOM)), (std::vector<std::string>{"2", "4", "8", "16"}));
    // Selection 1 is "4", matching the 4/4 default.
    EXPECT_EQ(choice(MetronomeDialog::ID_TIME_SIG_DENOM)->GetSelection(), 1);
    // With denominator 4 the note rows start at quarter notes; other denominators give other
    // lists, as the next test shows.
    EXPECT_EQ(Rows(choice(MetronomeDialog::ID_CLICK_NOTE)),
              (std::vector<std::string>{"Quarter Notes", "Eighth Notes", "Sixteenth Notes"}));
    for (int id : {MetronomeDialog::ID_FIRST_BEAT_SOUND, MetronomeDialog::ID_OTHER_BEATS_SOUND}) {
        EXPECT_EQ(Rows(choice(id)), kSounds);
        EXPECT_EQ(choice(id)->GetSelection(), 0);
    }
    for (int id : {MetronomeDialog::ID_FIRST_BEAT_DB, MetronomeDialog::ID_OTHER_BEATS_DB}) {
        // Both gain sliders run in whole decibels from -12 to 12, and 0 dB stands for gain 1.0.
        EXPECT_EQ(slider(id)->GetMin(), -12);
        EXPECT_EQ(slider(id)->GetMax(), 12);
        EXPECT_EQ(slider(id)->GetValue(), 0);
    }
}

TEST_F(MetronomeDialogTest, ShowsTheTimeSignatureAndNoteValue)
{
    struct Case {
        int denominator;
        // The click length in quarter notes, as the selected rows bear out: 2.0 is a half, 1.0 a
        // quarter, 0.5 an eighth and 0.25 a sixteenth.
        float interval;
        const char* shownDenominator;
        std::vector<std::string> notes;
        int selected;
    };
    // The note list starts at the denominator's own note value, so shorter notes than the beat can
    // be picked but longer ones cannot.
    const std::vector<std::string> fromEighth = {"Eighth Notes", "Sixteenth Notes"};
    const std::vector<std::string> fromHalf = {"Half Notes", "Quarter Notes", "Eighth Notes", "Sixteenth Notes"};
    const Case cases[] = {
        {8, 0.5f, "8", fromEighth, 0},
        {8, 0.25f, "8", fromEighth, 1},
        // A quarter note lies before the eighth: the first is shown.
        {8, 1.0f, "8", fromEighth, 0},
        {2, 2.0f, "2", fromHalf, 0},
        {2, 0.25f, "2", fromHalf, 3},
        {16, 0.25f, "16", {"Sixteenth Notes"}, 0},
        // Unlisted denominators and lengths count as 4 and a half note.
        {3, 0.7f, "4", {"Quarter Notes", "Eighth Notes", "Sixteenth Notes"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.shownDenominator) + " " + std::to_string(c.interval));
        // setDenominator comes first because it rebuilds the note rows that selectClickLength then
        // searches. setNumerator in between must disturb neither.
        dialog->setDenominator(c.denominator);
        dialog->setNumerator(6);
        dialog->selectClickLength(c.interval);
        EXPECT_EQ(choice(MetronomeDialog::ID_TIME_SIG_DENOM)->GetStringSelection(), c.shownDenominator);
        EXPECT_EQ(Rows(choice(MetronomeDialog::ID_CLICK_NOTE)), c.notes);
        EXPECT_EQ(choice(MetronomeDialog::ID_CLICK_NOTE)->GetSelection(), c.selected);
        EXPECT_EQ(dialog->getNumerator(), 6);
    }
    // None of the set and select methods reach the metronome; only events from the controls do.
    EXPECT_TRUE(metronome.calls.empty());
}

TEST_F(MetronomeDialogTest, DenominatorChangeSetsTheClickInterval)
{
    // Row 2 is "8". The dialog sends the denominator, then the matching eighth-note interval of
    // 0.5, and rebuilds the note list from eighths.
    Choose(choice(MetronomeDialog::ID_TIME_SIG_DENOM), 2);
    EXPECT_EQ(metronome.calls, (std::vector<std::string>{"denominator 8", "interval 0.500000"}));
    EXPECT_EQ(Rows(choice(MetronomeDialog::ID_CLICK_NOTE)), (std::vector<std::string>{"Eighth Notes", "Sixteenth Notes"}));

    metronome.calls.clear();
    Choose(choice(MetronomeDialog::ID_TIME_SIG_DENOM), 1);
    EXPECT_EQ(metronome.calls, (std::vector<std::string>{"denominator 4", "interval 1.000000"}));

    // The same denominator again calls nothing.
    metronome.calls.clear();
    // Choosing the row that is already selected is filtered out, so no duplicate denominator or
    // interval is sent.
    Choose(choice(MetronomeDialog::ID_TIME_SIG_DENOM), 1);
    EXPECT_TRUE(metronome.calls.empty());

    // With denominator 4 the rows are quarter, eighth and sixteenth, so row 2 sends interval 0.25
    // on its own.
    Choose(choice(MetronomeDialog::ID_CLICK_NOTE), 2);
    EXPECT_EQ(metronome.calls, (std::vector<std::string>{"interval 0.250000"}));
    // Spinning the numerator sends only the new numerator.
    Spin(Find<wxSpinCtrl>(dialog, MetronomeDialog::ID_TIME_SIG_NUM), 7);
    EXPECT_EQ(metronome.calls.back(), "numerator 7");
}

TEST_F(MetronomeDialogTest, GainsInDecibels)
{
    struct Case {
        float gain;
        int shown;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // The shown value is 20·log10(gain), rounded and clamped to -12..12. For example, 0.5 gives
    // -6.02 → -6, 0.9 gives -0.92 → 0, 0.1 gives -20 → -12, and 100 gives 40 → 12. Zero, negative,
    // infinite and NaN gains all land on -12, not on the clamp of 12.
    const Case cases[] = {
        {1.0f, 0}, {0.5f, -6}, {2.0f, 6}, {0.9f, 0}, {0.1f, -12}, {0.01f, -12}, {100.0f, 12},
        // Nothing to take a logarithm of: the quietest.
        {0.0f, -12}, {-1.0f, -12}, {inf, -12}, {std::nanf(""), -12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gain);
        dialog->setFirstBeatVolume(c.gain);
        dialog->setOtherBeatsVolume(c.gain);
        EXPECT_EQ(slider(MetronomeDialog::ID_FIRST_BEAT_DB)->GetValue(), c.shown);
        EXPECT_EQ(slider(MetronomeDialog::ID_OTHER_BEATS_DB)->GetValue(), c.shown);
    }
    EXPECT_TRUE(metronome.calls.empty());

    // Every kind of scroll event sends the gain.
    Slide(slider(MetronomeDialog::ID_FIRST_BEAT_DB), -6, wxEVT_SCROLL_THUMBTRACK);
    // The gain sent is 10^(dB/20). So -6 dB gives 0.501, 12 dB gives 3.981, and 0 dB gives exactly
    // 1.0, whatever the scroll event type.
    EXPECT_NEAR(metronome.accentGain, 0.501f, 0.001f);
    Slide(slider(MetronomeDialog::ID_OTHER_BEATS_DB), 12, wxEVT_SCROLL_CHANGED);
    EXPECT_NEAR(metronome.normalGain, 3.981f, 0.001f);
    Slide(slider(MetronomeDialog::ID_FIRST_BEAT_DB), 0, wxEVT_SCROLL_PAGEDOWN);
    EXPECT_FLOAT_EQ(metronome.accentGain, 1.0f);
    // The getter converts the slider position the same way, so it agrees with what was sent.
    EXPECT_NEAR(dialog->getOtherBeatsVolume(), 3.981f, 0.001f);
}

TEST_F(MetronomeDialogTest, OnOffEnablesTheClickControls)
{
    const int clickControls[] = {MetronomeDialog::ID_CLICK_NOTE, MetronomeDialog::ID_FIRST_BEAT_SOUND,
                                 MetronomeDialog::ID_OTHER_BEATS_SOUND, MetronomeDialog::ID_FIRST_BEAT_DB,
                                 MetronomeDialog::ID_OTHER_BEATS_DB};
    // Looks windows up by id on the dialog itself, so any control kind can be checked.
    auto enabled = [&](int id) { return dialog->FindWindow(id)->IsEnabled(); };

    // Unlike the other setters, setMetronomeOn reaches the metronome, so loading state into the
    // dialog also writes it back.
    dialog->setMetronomeOn(true);
    EXPECT_EQ(metronome.calls, (std::vector<std::string>{"on"}));
    for (int id : clickControls)
        EXPECT_TRUE(enabled(id)) << id;

    // Unticking sends "off" and disables the five click controls; the two time-signature controls
    // stay enabled.
    Tick(dialog, MetronomeDialog::ID_METRONOME_ON, false);
    EXPECT_EQ(metronome.calls.back(), "off");
    for (int id : clickControls)
        EXPECT_FALSE(enabled(id)) << id;
    EXPECT_TRUE(enabled(MetronomeDialog::ID_TIME_SIG_NUM));
    EXPECT_TRUE(enabled(MetronomeDialog::ID_TIME_SIG_DENOM));
}

TEST_F(MetronomeDialogTest, SoundsBySelectionAndName)
{
    // Selecting by name only looks the name up in the dialog's list and calls nothing.
    dialog->selectFirstBeatSound("Wood");
    dialog->selectOtherBeatsSound("Tock");
    EXPECT_EQ(dialog->getFirstBeatSoundName(), "Wood");
    EXPECT_EQ(dialog->getFirstBeatSoundIndex(), 2);
    // A name not listed changes nothing.
    dialog->selectFirstBeatSound("Cowbell");
    EXPECT_EQ(dialog->getFirstBeatSoundIndex(), 2);
    EXPECT_TRUE(metronome.calls.empty());

    // A user's choice sends the row index, not the name: accent for the first beat and click for
    // the others.
    Choose(choice(MetronomeDialog::ID_FIRST_BEAT_SOUND), 1);
    Choose(choice(MetronomeDialog::ID_OTHER_BEATS_SOUND), 2);
    EXPECT_EQ(metronome.calls, (std::vector<std::string>{"accent 1", "click 2"}));
}

TEST(MetronomeDialogEngineTest, FieldsGoInAndOutOfTheEngineWithItsClickNames)
{
    // A real engine with 22 clicks. Its names fill the sound choices, so row indices in the dialog
    // and the engine line up.
    tandorhost engine;
    ASSERT_EQ(engine.getClickCount(), 22u);
    std::vector<std::string> names;
    for (std::uint64_t i = 0; i < engine.getClickCount(); ++i)
        names.push_back(engine.getClickNameAt(i));
    EXPECT_EQ(names.front(), "Click1_Hard");
    EXPECT_EQ(names.back(), "Click11_Soft");

    engine.setTimeSigNumerator(6);
    engine.setTimeSigDenominator(8);
    engine.setClickInterval(0.25f);
    // Indices 4 and 7 are read back below as "Click3_Hard" and "Click4_Soft", so the dialog is
    // matched to them by name.
    engine.setAccentClick(4);
    engine.setClick(7);
    engine.setAccentClickVolume(0.5f);
    engine.setClickVolume(2.0f);
    engine.setMetronomeOn(true);

    // The denominator goes in before the numerator and click length because it rebuilds the note
    // rows. setMetronomeOn writes the engine's own value back to it.
    auto* dialog = new MetronomeDialog(nullptr, names, &engine);
    dialog->setFirstBeatVolume(engine.getAccentClickVolume());
    dialog->setOtherBeatsVolume(engine.getClickVolume());
    dialog->setDenominator(engine.getTimeSigDenominator());
    dialog->setNumerator(engine.getTimeSigNumerator());
    dialog->selectClickLength(engine.getClickInterval());
    dialog->setMetronomeOn(engine.isMetronomeOn());
    dialog->selectFirstBeatSound(engine.getAccentClickName());
    dialog->selectOtherBeatsSound(engine.getClickName());
    SaveScreenshot(dialog, "metronome");

    EXPECT_EQ(Rows(Find<wxChoice>(dialog, MetronomeDialog::ID_FIRST_BEAT_SOUND)), names);
    EXPECT_EQ(dialog->getFirstBeatSoundName(), "Click3_Hard");
    EXPECT_EQ(Find<wxChoice>(dialog, MetronomeDialog::ID_OTHER_BEATS_SOUND)->GetStringSelection(), "Click4_Soft");
    EXPECT_EQ(dialog->getNumerator(), 6);
    EXPECT_EQ(dialog->getDenominator(), 8);
    EXPECT_FLOAT_EQ(dialog->getClickLength(), 0.25f);
    // -6 and 6 are the rounded decibels of gains 0.5 and 2.0.
    EXPECT_EQ(Find<wxSlider>(dialog, MetronomeDialog::ID_FIRST_BEAT_DB)->GetValue(), -6);
    EXPECT_EQ(Find<wxSlider>(dialog, MetronomeDialog::ID_OTHER_BEATS_DB)->GetValue(), 6);
    EXPECT_TRUE(engine.isMetronomeOn());

    // And out again, straight into the engine.
    Choose(Find<wxChoice>(dialog, MetronomeDialog::ID_FIRST_BEAT_SOUND), 21);
    Choose(Find<wxChoice>(dialog, MetronomeDialog::ID_OTHER_BEATS_SOUND), 0);
    Choose(Find<wxChoice>(dialog, MetronomeDialog::ID_TIME_SIG_DENOM), 1);
    Spin(Find<wxSpinCtrl>(dialog, MetronomeDialog::ID_TIME_SIG_NUM), 3);
    Slide(Find<wxSlider>(dialog, MetronomeDialog::ID_OTHER_BEATS_DB), -12, wxEVT_SCROLL_BOTTOM);
    Tick(dialog, MetronomeDialog::ID_METRONOME_ON, false);
    // Row 21 is names.back() and row 0 is names.front(). Denominator row 1 is 4 and brings
    // interval 1.0 with it, and -12 dB is 10^(-12/20) ≈ 0.251.
    EXPECT_EQ(engine.getAccentClickName(), "Click11_Soft");
    EXPECT_EQ(engine.getClickName(), "Click1_Hard");
    EXPECT_EQ(engine.getTimeSigDenominator(), 4);
    EXPECT_FLOAT_EQ(engine.getClickInterval(), 1.0f);
    EXPECT_EQ(engine.getTimeSigNumerator(), 3);
    EXPECT_NEAR(engine.getClickVolume(), 0.251f, 0.001f);
    EXPECT_FALSE(engine.isMetronomeOn());
    // Destroyed before the engine leaves scope, since the dialog holds the engine's address.
    dialog->Destroy();
}

}  // namespace
