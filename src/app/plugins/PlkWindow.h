// The window of the companion plug-in ("Plinker"): its editor inside, kept
// alive by a 10 ms idle timer, and the companion's MIDI input channel. It
// puts the companion into the engine's companion slot when it is made.
// Closing it hides it; only closePlugin unloads the companion. GUI thread.
#pragma once

#include "app/shell/ChildFrame.h"
#include "platform/VstInterface.h"

#include <wx/timer.h>

#include <vector>

class EditorHost;
class HostFrame;
class PluginBundle;
class tandorhost;

class PlkWindow : public ChildFrame {
public:
    static constexpr int ID_CHANNEL_MENU = 100;
    static constexpr int kIdleMilliseconds = 10;

    // Takes the prepared instance and the bundle holder (owned from now
    // on); opens the editor, fits the window to it, starts the idle timer
    // and hands the companion to the engine. The window is not shown.
    PlkWindow(HostFrame* parent, AEffect* effect, tandorhost* host, PluginBundle* bundle, const wxString& title);
    ~PlkWindow() override;

    // The engine's companion channel mask for `channel`, then stores it as
    // given (0 = every channel, 1..16 one channel).
    void setMidiChannel(int channel);
    // Takes the companion out of the engine, closes editor and instance,
    // lets go of the bundle and destroys the window. False, and nothing
    // changed, when the engine could not take it out (its render is held
    // inside a plug-in past the bound).
    bool closePlugin();

    // ---- For the project files ----
    AEffect* getEffect() const { return effect; }
    int getMidiChannel() const { return midiChannel; }
    // The companion's saved state (effGetChunk, index 0); `reportedSize`
    // gets its answer as a 32-bit signed size.
    std::vector<unsigned char> getChunk(VstInt32* reportedSize = nullptr) const;
    // Hands saved state to the companion (effSetChunk, index 0); its answer.
    VstIntPtr setChunk(const void* data, std::size_t size);
    // Position and shown state are the frame's own.

    // Whether the engine took the companion (its set-up can fail); a
    // window the engine refused is closed again by its maker.
    bool isInEngine() const { return inEngine; }

    // ---- Seen by tests ----
    EditorHost* getEditorHost() const { return editorHost; }

    void OnTimer(wxTimerEvent& event);
    void OnChannelMenu(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);

private:
    AEffect* effect;
    wxTimer timer;
    tandorhost* host;
    HostFrame* frame;
    PluginBundle* bundle;
    int midiChannel = 0;
    bool inEngine = false;
    EditorHost* editorHost = nullptr;

    wxDECLARE_EVENT_TABLE();
};
