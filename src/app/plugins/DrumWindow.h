// The window of one loaded drummer: the plug-in's editor inside, kept alive
// by a 10 ms idle timer, with the mouse wheel passed to the editor, the MIDI
// input channel of the drummer's engine slot, and, for the large
// multi-output family, a button strip at the bottom that opens the
// drummer's output-channel mixer. Closing it hides it; only closePlugin
// unloads the plug-in. GUI thread throughout.
#pragma once

#include "app/shell/ChildFrame.h"
#include "platform/VstInterface.h"

#include <wx/timer.h>

#include <cstdint>
#include <vector>

class EditorHost;
class HostFrame;
class MixerButton;
class MixerWindow;
class PluginBundle;
class VellmarkMixer;
class tandorhost;

class DrumWindow : public ChildFrame {
public:
    static constexpr int ID_MIXER_BUTTON = 27;
    static constexpr int ID_MIDI_CHANNEL_MENU = 100;
    // Height added for the button strip (the strip itself is 35 high).
    static constexpr int kMixerStripHeight = 34;
    static constexpr int kIdleMilliseconds = 10;

    // Takes the engine slot's instance (already in the engine) and the
    // bundle holder (owned from now on); opens the editor inside the
    // window, fits the window to it and starts the idle timer. The window is
    // not shown.
    DrumWindow(HostFrame* parent, const wxString& title, AEffect* effect, tandorhost* host, int slot,
               const wxString& path, bool hasVellmarkMixer, PluginBundle* bundle, MixerWindow* mixer);
    ~DrumWindow() override;

    // Sizes the window's client area to the editor's rectangle (plus the
    // button strip for the large family with outputs); without a rectangle
    // the size stays, the editor area is painted with the window's
    // background and the strip spans the window.
    void fitToEditor();
    // The engine slot's channel mask for `channel`, then stores it as given.
    void setMidiChannel(int channel);
    // The enabled output pairs, to the output-channel mixer (if any).
    void enableRoutes(const bool* pairs, int count);
    // Stops the timer, takes the slot out of the engine, tells the main
    // window, closes the editor and the instance, lets go of the bundle and
    // destroys the window. The window must not be used afterwards. False,
    // and nothing changed, when the engine could not take the slot out (its
    // render is held inside a plug-in past the bound).
    bool closePlugin();

    // ---- For the project files ----
    AEffect* getEffect() const { return effect; }
    int getSlot() const { return slot; }
    int getMidiChannel() const { return midiChannel; }
    const wxString& getPath() const { return path; }
    bool hasOutputMixer() const { return hasVellmarkMixer; }
    // The output-channel mixer, null unless hasOutputMixer().
    VellmarkMixer* getVellmarkMixer() const { return vellmarkMixer; }
    // The plug-in's saved state (effGetChunk, index 0); `reportedSize` gets
    // the size it answered, as a 32-bit signed value.
    std::vector<unsigned char> getChunk(VstInt32* reportedSize = nullptr) const;
    // Hands saved state to the plug-in (effSetChunk, index 0); its answer.
    VstIntPtr setChunk(const void* data, std::size_t size);
    // Window position and shown state are the frame's own (GetPosition,
    // Move, IsShown, Show, Iconize).

    // ---- Seen by tests ----
    EditorHost* getEditorHost() const { return editorHost; }
    wxWindow* getMixerButton() const { return buttonStrip; }
    bool callsIdle() const { return callIdle; }

    // Handlers (bound in the event table).
    void OnTimer(wxTimerEvent& event);
    void OnMidiChannelMenu(wxCommandEvent& event);
    void OnMixerButton(wxCommandEvent& event);
    void OnKeyUp(wxKeyEvent& event);
    void OnMouseWheel(wxMouseEvent& event);
    void OnClose(wxCloseEvent& event);

    // The effVendorSpecific option one wheel event sends: +1, -1, or 0 for
    // nothing to send.
    static float wheelStep(int rotation);

private:
    // Calls into the mixer area (DrumWindowMixers.cpp).
    void createMixerButton();
    void setMixerButtonWidth(int width);
    void createVellmarkMixer();
    void showVellmarkMixer();
    void vellmarkEnableRoutes(const bool* pairs, int count);
    void tellMixerMidiChannel();

    AEffect* effect;
    wxTimer timer;
    tandorhost* host;
    HostFrame* frame;
    PluginBundle* bundle;
    MixerWindow* mixer;
    int slot;
    int midiChannel = 0;
    bool callIdle = false;
    bool hasVellmarkMixer;
    bool showsMixerButton = false;  // the large family, with outputs to mix
    wxString path;
    MixerButton* mixerButton = nullptr;
    wxWindow* buttonStrip = nullptr;  // the mixer button as a window, for the layout
    VellmarkMixer* vellmarkMixer = nullptr;
    EditorHost* editorHost = nullptr;

    wxDECLARE_EVENT_TABLE();
};
