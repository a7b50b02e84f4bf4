/*
 * A frame showing the companion's editor inside an EditorHost. The constructor opens the editor
 * into the host's X window, sizes the frame to the editor, starts idle calls and hands the effect
 * to the engine. closePlugin does the ordered teardown, while the close box only hides the frame.
 */
#include "app/plugins/PlkWindow.h"

#include "app/plugins/EditorHost.h"
#include "app/plugins/MidiChannelChoice.h"
#include "app/plugins/PluginBundle.h"
#include "app/plugins/PluginCalls.h"
#include "app/plugins/PluginChunk.h"
#include "app/shell/HostFrame.h"
#include "engine/host/tandorHost.h"

#include <wx/sizer.h>

wxBEGIN_EVENT_TABLE(PlkWindow, ChildFrame)
    EVT_TIMER(wxID_ANY, PlkWindow::OnTimer)
    EVT_MENU(PlkWindow::ID_CHANNEL_MENU, PlkWindow::OnChannelMenu)
    EVT_CLOSE(PlkWindow::OnClose)
wxEND_EVENT_TABLE()

PlkWindow::PlkWindow(HostFrame* parent, AEffect* effect, tandorhost* host, PluginBundle* bundle,
                     const wxString& title)
    : ChildFrame(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
                 wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMINIMIZE_BOX | wxCLIP_CHILDREN, "frame"),
      effect(effect),
      host(host),
      frame(parent),
      bundle(bundle) {
    // Routes the timer's events to this frame, where EVT_TIMER reaches OnTimer.
    timer.SetOwner(this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    editorHost = new EditorHost(this);
    sizer->Add(editorHost, 1, wxEXPAND);
    SetSizer(sizer);

    // The X id is passed as the pointer argument. nativeWindowId realises the window even though
    // the frame is not shown yet.
    dispatchPlugin(effect, effEditOpen, 0, 0, reinterpret_cast<void*>(editorHost->nativeWindowId()));
    wxSize size;
    // If the editor reports no size, the frame keeps its default size.
    if (getEditorSize(effect, size)) {
        SetClientSize(size);
        Layout();
    }
    timer.Start(kIdleMilliseconds);
    if (host) {
        // Records whether the engine accepted the effect; the loader reads this through
        // isInEngine.
        inEngine = host->setPlkEffect(effect);
    }
}

PlkWindow::~PlkWindow() {
    timer.Stop();
    // Destroyed without closePlugin (the main window went first): the
    // editor's window must not outlive the window it lives in.
    if (effect) {
        dispatchPlugin(effect, effEditClose);
    }
}

void PlkWindow::setMidiChannel(int channel) {
    if (host) {
        // Channel 0 (Omni) gives 0xFFFF.
        host->setPlkChannelMask(midiChannelMask(channel));
    }
    midiChannel = channel;
}

bool PlkWindow::closePlugin() {
    // When the engine cannot take the effect out, nothing is torn down and false is returned for
    // the caller to report.
    if (host && inEngine && !host->removePlkEffect())
        return false;
    // Stopping the timer first means no idle call reaches the editor after it closes.
    timer.Stop();
    host = nullptr;
    frame = nullptr;
    inEngine = false;
    // Out of the engine now: the window's title names it in the log.
    closePluginEditor(effect, GetTitle().utf8_str());
    // A null effect keeps the destructor from sending effEditClose a second time.
    effect = nullptr;
    if (bundle) {
        // The bundle is owned here and is released before it is deleted.
        bundle->release();
        delete bundle;
        bundle = nullptr;
    }
    Hide();
    Destroy();
    return true;
}

std::vector<unsigned char> PlkWindow::getChunk(VstInt32* reportedSize) const {
    return getPluginChunk(effect, reportedSize);
}

VstIntPtr PlkWindow::setChunk(const void* data, std::size_t size) {
    return setPluginChunk(effect, data, size).value;
}

void PlkWindow::OnTimer(wxTimerEvent&) {
    dispatchPlugin(effect, effEditIdle);
}

void PlkWindow::OnChannelMenu(wxCommandEvent&) {
    int chosen = 0;
    if (askMidiChannel(this, "Plinker Channel", midiChannel, chosen)) {
        setMidiChannel(chosen);
    }
}

void PlkWindow::OnClose(wxCloseEvent&) {
    // The plug-in stays loaded and in the engine; the loader shows the frame again when asked.
    Hide();
}
