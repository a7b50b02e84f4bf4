// The "Mixer" window: one strip per loaded drummer in slot order, the master
// strip, the tempo box and the tap button. It relays what the user does on
// the strips to the engine (gains, mutes, solos) and to the main window
// (show, hide and remove drummers, MIDI channel and devices), takes the
// peak levels from the engine and repaints the meters every 100 ms. The
// project code reads and applies every value through the getters and
// setters below.
#pragma once

#include "app/mixer/ChannelPanel.h"
#include "app/mixer/MasterPanel.h"
#include "app/mixer/MixerWindowHost.h"
#include "app/mixer/TapTempo.h"
#include "app/shell/ChildFrame.h"
#include "engine/mix/MixerListener.h"

#include <wx/arrstr.h>
#include <wx/sizer.h>
#include <wx/timer.h>

#include <array>
#include <atomic>
#include <memory>

class FillPanel;
class HostFrame;
class MainWindowCalls;
class wxSpinEvent;
class TapPanel;
class TempoText;
class tandorhost;

class MixerWindow : public ChildFrame, public MixerListener {
public:
    static constexpr int kSlots = 12;
    static constexpr int kStripWidth = 64;
    static constexpr int kTempoId = 10;

    // The program's window: the main window is the parent and answers the
    // show/hide/close and MIDI calls; engine: where gains, mutes, solos and
    // the tempo go. Not shown.
    MixerWindow(HostFrame* mainWindow, const wxString& title, tandorhost* engine);
    // The same with another answerer of the main window's calls (tests).
    MixerWindow(wxWindow* parent, MixerWindowHost* host, const wxString& title, tandorhost* engine,
                TapTempo::Clock tapClock = &TapTempo::steadyMilliseconds);
    ~MixerWindow() override;

    // The meters stop (the main window is closing). GUI thread.
    void stopTimer() { timer_.Stop(); }

    // ---- Strips (GUI thread) ----

    // A strip for a drummer just loaded into slot 0..11 (its kind labels
    // it); the window grows by one strip; the engine's slot gain := 1.
    void addChannel(int slot, int kind);
    // The drummer has left the engine: its strip goes, the window shrinks.
    void removeChannel(int slot);
    bool hasChannel(int slot) const;
    int getChannelCount() const { return stripCount_; }
    // The strip of a slot, null for none; the master strip.
    ChannelPanel* getChannel(int slot) const;
    MasterPanel* getMaster() const { return master_; }

    // ---- Values the project code reads and applies (GUI thread) ----
    // Empty slots: getters give 0/false/empty, setters do nothing.
    // channel: a slot 0..11 or MASTER_CHANNEL.

    float getVolume(int channel);
    void setVolume(int channel, float gain);
    // Old project files: a slot's row + 3, the master's row + 12.
    void setFaderPosition(int channel, int row);
    bool isMuted(int channel) const;
    bool isSoloed(int slot) const;
    void setMute(int channel, bool mute);
    void setSolo(int slot, bool solo);
    // The labels of the checked "MIDI Device" items of a slot's strip.
    wxArrayString getSelectedMidiDevices(int slot) const;
    // Rebuilds the device items of one slot's strip (or of every strip
    // when slot < 0), all checked, and enables every listed input in the
    // engine.
    void setMidiDevices(int slot, const wxArrayString& names);
    // Only the named devices on for the slot (project reading).
    void selectMidiDevices(int slot, const wxArrayString& names);
    // The tempo box shows the engine's tempo truncated.
    void showTempo();

    // ---- What the strips call ----

    void volumeChanged(int channel, float gain);
    void muteChanged(int channel, bool mute);
    void soloChanged(int slot, bool solo, bool fromFile);
    void showDrummer(int slot);
    void hideDrummer(int slot);
    // Carried out by the next timer tick; a later request replaces it.
    void requestDelete(int slot);
    void setMidiChannel(int slot, int channel);
    void setMidiDevice(int slot, int device, bool on);
    void resetAllClips();

    // ---- Tempo ----

    // The typed tempo, when it is 1..300, becomes the engine's; the box
    // then shows the engine's tempo either way.
    void applyTempo();
    // applyTempo, when the box's text was edited since a tempo was shown:
    // what the user typed counts before anything reads the tempo.
    void applyTypedTempo();
    // One tap of the tap button.
    void tap();
    TempoText* getTempoBox() const { return tempoBox_; }
    TapPanel* getTapPanel() const { return tapPanel_; }

    // ---- Levels ----

    // Audio thread, engine locks held: only looks up the strip and stores.
    void setLevel(int channel, float peakLeft, float peakRight) override;
    // The 100 ms tick: meters, then a pending removal.
    void OnTimer(wxTimerEvent& event);
    // Wheel over the window itself: the strip under the pointer turns.
    virtual void OnMouseWheel(wxMouseEvent& event);

private:
    void OnClose(wxCloseEvent& event);
    void OnTempoSpin(wxSpinEvent& event);
    void OnTempoEnter(wxCommandEvent& event);
    void setFillerWidths();
    void fitToStrips();

    std::unique_ptr<MainWindowCalls> ownHost_;  // the main window's calls, when made here
    MixerWindowHost* host_;
    tandorhost* engine_;
    int stripCount_ = 0;
    int pendingChannel_ = 0;
    bool pending_ = false;
    // Written on the GUI thread only while the slot is out of the engine;
    // read by the audio thread.
    std::array<std::atomic<ChannelPanel*>, kSlots> strips_{};
    MasterPanel* master_ = nullptr;
    wxBoxSizer* stripSizer_ = nullptr;
    wxWindow* stripPanel_ = nullptr;
    FillPanel* topFiller_ = nullptr;
    FillPanel* bottomFiller_ = nullptr;
    TempoText* tempoBox_ = nullptr;
    TapPanel* tapPanel_ = nullptr;
    TapTempo tapTempo_;
    wxTimer timer_;

    wxDECLARE_EVENT_TABLE();
};
