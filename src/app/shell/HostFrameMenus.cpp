// The main window's menu bar, its event table, the Controller items, the
// metronome tool and the keys of the drummer windows and the mixer.
#include "app/shell/HostFrame.h"

#include "app/plugins/PluginNotAnswering.h"
#include "app/shell/ChildFrame.h"
#include "app/shell/NativeGlue.h"
#include "app/shell/ToolbarWindow.h"
#include "engine/drumkit/PS3DrumKit.h"
#include "engine/host/EffectKey.h"
#include "engine/host/tandorHost.h"

#include <gtk/gtk.h>
#include <wx/menu.h>
#include <wx/textentry.h>

// clang-format off
wxBEGIN_EVENT_TABLE(HostFrame, wxFrame)
    EVT_MENU(wxID_EXIT, HostFrame::OnExit)
    EVT_MENU(wxID_OPEN, HostFrame::OnOpen)
    EVT_MENU(wxID_NEW, HostFrame::OnNew)
    EVT_MENU(wxID_SAVE, HostFrame::OnSave)
    EVT_MENU(wxID_SAVEAS, HostFrame::OnSaveAs)
    EVT_MENU(wxID_ABOUT, HostFrame::OnAbout)
    EVT_MENU(wxID_HELP, HostFrame::OnManual)
    EVT_MENU(ID_MODES_HELP, HostFrame::OnModesHelp)
    EVT_MENU(ID_NEW_DRUMMER, HostFrame::OnNewDrummer)
    EVT_MENU(ID_AUDIO_DEVICE, HostFrame::OnAudioDevice)
    EVT_MENU(ID_OUTPUT_CHANNELS, HostFrame::OnOutputChannels)
    EVT_MENU(ID_UNUSED_14, HostFrame::OnNothing)
    EVT_MENU(ID_LATENCY, HostFrame::OnLatency)
    EVT_MENU(ID_RESET_DEVICE, HostFrame::OnResetDevice)
    EVT_MENU(ID_SET_PATHS, HostFrame::OnSetPaths)
    EVT_MENU(ID_MIDI_DEVICES, HostFrame::OnMidiDevices)
    EVT_MENU(ID_PLINKER_CHANNEL, HostFrame::OnPlinkerChannel)
    EVT_MENU(ID_SHOW_PLINKER, HostFrame::OnShowPlinker)
    EVT_MENU(ID_SHOW_MIXER, HostFrame::OnShowMixer)
    EVT_MENU(ID_METRONOME, HostFrame::OnMetronome)
    EVT_MENU(ID_UNUSED_29, HostFrame::OnNothing)
    EVT_MENU(ID_TOGGLE_METRONOME, HostFrame::OnToggleMetronome)
    EVT_MENU_RANGE(ID_CONTROLLER_DEFAULT, ID_CONTROLLER_FLIP, HostFrame::OnController)
    EVT_MENU(wxID_CUT, HostFrame::OnEditCommand)
    EVT_MENU(wxID_COPY, HostFrame::OnEditCommand)
    EVT_MENU(wxID_PASTE, HostFrame::OnEditCommand)
    EVT_MENU(wxID_DELETE, HostFrame::OnEditCommand)
    EVT_MENU(wxID_SELECTALL, HostFrame::OnEditCommand)
    EVT_ACTIVATE(HostFrame::OnActivate)
    EVT_CLOSE(HostFrame::OnClose)
    EVT_KEY_DOWN(HostFrame::OnKeyDown)
    EVT_KEY_UP(HostFrame::OnKeyUp)
wxEND_EVENT_TABLE()
// clang-format on

void HostFrame::createMenus() {
    // Kept in a field so that setController can check and uncheck these items later; the first
    // three hold the drum-note mapping and the last two are independent toggles.
    controllerMenu = new wxMenu;
    controllerMenu->AppendCheckItem(ID_CONTROLLER_DEFAULT, "Default");
    controllerMenu->AppendCheckItem(ID_CONTROLLER_EDRUMS, "E-Drums");
    controllerMenu->AppendCheckItem(ID_CONTROLLER_MODWHEEL, "Modwheel");
    controllerMenu->AppendSeparator();
    controllerMenu->AppendCheckItem(ID_CONTROLLER_CC_OFFSET, "CC Offset");
    controllerMenu->AppendCheckItem(ID_CONTROLLER_FLIP, "Flip Setup");
    // The mapping group starts with exactly one item checked.
    controllerMenu->Check(ID_CONTROLLER_DEFAULT, true);

    auto* fileMenu = new wxMenu;
    fileMenu->Append(wxID_NEW, "&New...\tCtrl+N", "Create new project");
    fileMenu->Append(wxID_OPEN, "&Open...\tCtrl+O", "Open saved project");
    fileMenu->AppendSeparator();
    fileMenu->Append(wxID_SAVE, "&Save\tCtrl+S", "Save all open drummers");
    fileMenu->Append(wxID_SAVEAS, "Save &As...\tCtrl+Shift+S", "Save all open drummers as project");
    fileMenu->AppendSeparator();
    fileMenu->Append(ID_NEW_DRUMMER, "New &Drummer...\tCtrl+Shift+N", "Open a new drummer window");
    fileMenu->AppendSeparator();
    fileMenu->Append(wxID_EXIT, "E&xit", "Quit this program");

    auto* viewMenu = new wxMenu;
    viewMenu->Append(ID_SHOW_PLINKER, "&Plinker", "Show Plinker");
    viewMenu->Append(ID_SHOW_MIXER, "&Mixer", "Show the Audio Mixer");

    auto* audioMenu = new wxMenu;
    audioMenu->Append(ID_AUDIO_DEVICE, "Audio &Device...", "Select Audio Device");
    audioMenu->Append(ID_OUTPUT_CHANNELS, "Audio &Output Channels...", "Select Audio Output Channel");
    audioMenu->Append(ID_LATENCY, "&Latency Settings...", "Set latency for audio");
    audioMenu->AppendSeparator();
    audioMenu->Append(ID_RESET_DEVICE, "&Reset Device", "Reset The Current Device");

    auto* optionsMenu = new wxMenu;
    optionsMenu->AppendSubMenu(audioMenu, "&Audio", wxEmptyString);
    optionsMenu->AppendSeparator();
    optionsMenu->Append(ID_MIDI_DEVICES, "&MIDI Devices...", "Select MIDI IN devices");
    // The item is kept so that it can be enabled once the companion is loaded.
    plinkerChannelItem = optionsMenu->Append(ID_PLINKER_CHANNEL, "Plinker C&hannel...",
                                             "Set MIDI IN channel for Plinker");
    optionsMenu->AppendSubMenu(controllerMenu, "&Controller", wxEmptyString);
    optionsMenu->AppendSeparator();
    optionsMenu->Append(ID_METRONOME, "Metr&onome...", wxEmptyString);
    optionsMenu->Append(ID_TOGGLE_METRONOME, "Toggle Me&tronome\tCtrl+T", wxEmptyString);
    optionsMenu->AppendSeparator();
    optionsMenu->Append(ID_SET_PATHS, "Set &Paths...", "Set Global Preferences");

    auto* helpMenu = new wxMenu;
    helpMenu->Append(wxID_HELP, "&Operation Manual", "Show PDF Manual");
    helpMenu->Append(wxID_ABOUT, "&About Quillfen tandor", "Show About dialog");
    helpMenu->Append(ID_MODES_HELP, "About 32-bit and 64-bit Modes", wxEmptyString);

    auto* menuBar = new wxMenuBar;
    menuBar->Append(fileMenu, "&File");
    menuBar->Append(createEditMenu(), "&Edit");
    menuBar->Append(viewMenu, "&View");
    menuBar->Append(optionsMenu, "&Options");
    menuBar->Append(helpMenu, "&Help");
    // The menu bar is set before the loop below, so that each child frame takes its shortcuts from
    // the menus that now exist.
    SetMenuBar(menuBar);
    // Children made before the menus learn their shortcuts now.
    for (wxWindow* child : GetChildren())
        if (auto* frame = dynamic_cast<ChildFrame*>(child))
            frame->takeAccelerators();
    // Enabled while the companion is loaded; only possible once attached.
    plinkerChannelItem->Enable(false);
    // Sizing needs the menu bar set and its GTK widget made, so it comes last.
    fitToMenuBar();
}

void HostFrame::fitToMenuBar() {
    // The windows the user works in stay in view: this one is the menu bar
    // and a strip of the background, never a large frame that every use of
    // the menus raises over them.
    const wxMenuBar* menuBar = GetMenuBar();
    // Called before createMenus has run, the frame keeps its size.
    if (!menuBar)
        return;
    const int width = menuBarWidth();
    // A width of 0 means no GTK menu bar could be measured; the current size is kept rather than
    // shrinking the frame to nothing.
    if (width <= 0)
        return;
    // In wxGTK the client area lies below the menu bar, so a natural width of 420 gives a 420 x 24
    // strip of background under a bar 420 pixels wide.
    SetClientSize(width, kBackgroundStrip);
}

int HostFrame::menuBarWidth() const {
    // What GTK needs to show every menu title; the toolkit's best size of a
    // menu bar is only known before the frame is shown.
    const wxMenuBar* menuBar = GetMenuBar();
    // The native handle is cast only after GTK_IS_MENU_BAR confirms its type; any other widget
    // gives 0.
    auto* widget = menuBar ? static_cast<GtkWidget*>(menuBar->GetHandle()) : nullptr;
    if (!widget || !GTK_IS_MENU_BAR(widget))
        return 0;
    gint minimum = 0, natural = 0;
    // The natural width is used rather than the minimum, because the minimum may leave some titles
    // cut off.
    gtk_widget_get_preferred_width(widget, &minimum, &natural);
    return natural;
}

void HostFrame::setController(int id) {
    // Before createMenus there are no items to check, so the call does nothing.
    if (!controllerMenu)
        return;
    switch (id) {
        case ID_CONTROLLER_DEFAULT:
        case ID_CONTROLLER_MODWHEEL:
        case ID_CONTROLLER_EDRUMS:
            // Check items that behave as one radio group.
            for (int item = ID_CONTROLLER_DEFAULT; item <= ID_CONTROLLER_EDRUMS; ++item)
                controllerMenu->Check(item, false);
            if (host)
                host->setHiHatPreset(id);
            // wx toggles a check item before the event arrives, so clicking the already-checked
            // item would leave none checked; clearing the group and then checking the chosen id
            // keeps exactly one mark.
            controllerMenu->Check(id, true);
            break;
        case ID_CONTROLLER_CC_OFFSET:
            // The item has already been toggled when this runs, so IsChecked reads the new state:
            // checked gives an offset of 1, unchecked gives 0.
            if (host)
                host->ccOffset = controllerMenu->IsChecked(id) ? 1 : 0;
            break;
        case ID_CONTROLLER_FLIP:
            // With no drum kit the check mark still changes, but nothing is applied.
            if (drumKit)
                drumKit->setLeftFlip(controllerMenu->IsChecked(id));
            break;
        default:
            break;
    }
}

// The range binding sends every Controller item here, with its id selecting the case.
void HostFrame::OnController(wxCommandEvent& event) { setController(event.GetId()); }

// Bound so that these ids end here and do nothing.
void HostFrame::OnNothing(wxCommandEvent&) {}

void HostFrame::syncMetronomeTool() {
    if (toolbarWindow && host)
        toolbarWindow->setMetronomeTool(host->isMetronomeOn());
}

void HostFrame::OnEditCommand(wxCommandEvent& event) {
    // A shortcut comes from the window with the focus: its text entry. Picked
    // with the mouse from this window's menu bar, the focus is here, where
    // there is no text entry: the command is for the window the user was in.
    wxWindow* focus = wxWindow::FindFocus();
    // The focused window may be any kind of control, so only a text entry qualifies.
    wxTextEntry* entry = focus ? dynamic_cast<wxTextEntry*>(focus) : nullptr;
    // A hidden child frame is skipped, so commands never reach a text entry the user cannot see.
    if (!entry)
        if (ChildFrame* child = ChildFrame::lastActivated(); child && child->IsShown())
            entry = child->lastTextEntry();
    // With no text entry, Skip lets the event go on to other handlers.
    if (!entry) {
        event.Skip();
        return;
    }
    switch (event.GetId()) {
        case wxID_CUT: entry->Cut(); break;
        case wxID_COPY: entry->Copy(); break;
        case wxID_PASTE: entry->Paste(); break;
        case wxID_DELETE: {
            // With a selection, Delete removes the selection; otherwise it removes the character
            // after the caret. For example, in "abc" with the caret at 1 (from = to = 1) it
            // removes "b"; with the caret at 3, which equals GetLastPosition, nothing is removed.
            long from = 0, to = 0;
            entry->GetSelection(&from, &to);
            if (from != to)
                entry->Remove(from, to);
            else if (from < entry->GetLastPosition())
                entry->Remove(from, from + 1);
            break;
        }
        case wxID_SELECTALL: entry->SelectAll(); break;
        default: event.Skip(); break;
    }
}

void HostFrame::OnKeyDown(wxKeyEvent& event) {
    wxWindow* active = getActiveChild();
    // The mixer is checked first, so keys pressed in the mixer never reach a drummer lookup.
    if (active && active == mixerFrame()) {
        const int code = event.GetKeyCode();
        // Both Enter keys apply the tempo, and the key is still skipped so the mixer's own
        // controls receive it.
        if (code == WXK_RETURN || code == WXK_NUMPAD_ENTER)
            mixerApplyTempo();
        event.Skip();
        return;
    }
    // findDrummerSlot gives -1 for a null active child or any window that is not a drummer window,
    // so those keys pass on untouched.
    const int slot = findDrummerSlot(active);
    if (slot < 0 || !host) {
        event.Skip();
        return;
    }
    EffectKey key;
    key.keyCode = event.GetKeyCode();
    key.shift = event.ShiftDown();
    key.alt = event.AltDown();
    key.meta = event.MetaDown();
    // RawControlDown reads the physical Ctrl key, without any platform mapping of Ctrl to another
    // key.
    key.control = event.RawControlDown();
    // When the plug-in editor takes the key, the event is consumed here: it is not skipped and
    // playback does not toggle.
    if (host->sendKeyToEffect(slot, key))
        return;
    // spaceArmed is cleared after the first toggle, so auto-repeat while the space bar is held
    // does not toggle playback again until OnKeyUp re-arms it.
    if (key.keyCode == WXK_SPACE && spaceArmed) {
        // A drummer still in its process call past the engine's bound
        // is left out, and the user told.
        const int skipped = host->toggleStartStop(event.ShiftDown(), slot);
        // A result of -1 means every drummer answered; any other value names the slot to report.
        if (skipped >= 0)
            reportPluginNotAnswering(promptParent(), skipped);
        spaceArmed = false;
        return;
    }
    event.Skip();
}

void HostFrame::OnKeyUp(wxKeyEvent& event) {
    // Any key release re-arms the space bar, and the event is skipped so other handlers still see
    // it.
    spaceArmed = true;
    event.Skip();
}
