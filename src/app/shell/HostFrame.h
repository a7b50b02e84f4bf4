// The main window: the frame that holds the menu bar over a tiled
// background and owns everything the user works with (preferences, the
// audio host and its render relay, MIDI input, the drum-kit search, the
// drummer mixer, the toolbar window and one editor window per loaded
// plug-in). It is also the hub through which the engine reaches the windows
// (SizeListener, VellmarkMixerListener) and the windows reach each other.
//
// On GTK the family of windows are free top-level frames (ChildFrame) rather
// than MDI children, so the frame tracks the active child itself.
//
// Threads: everything runs on the GUI thread except sizeWindow (any thread;
// it only posts) and setLevel (audio thread; lookups and stores only).
//
// The members are defined in several files, by concept: the shell
// (lifecycle, menus, keys), app/plugins/HostFramePlugins.cpp (loading),
// app/plugins/HostFramePluginTrust.cpp (which plug-ins a project may load),
// app/project/HostFrameProject.cpp (project files) and
// app/commands/HostFrameCommands.cpp (menu command handlers).
#pragma once

#include "app/plugins/PluginTrust.h"
#include "app/shell/CommandIds.h"
#include "app/shell/OpenerReports.h"
#include "engine/host/SizeListener.h"
#include "engine/midi/MidiHost.h"
#include "engine/mix/VellmarkMixerListener.h"
#include "support/config/ConfigFileReader.h"

#include <wx/arrstr.h>
#include <wx/frame.h>
#include <wx/string.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct AEffect;
class DrumWindow;
class EditorCovers;
class ModalKeeper;
class DrummerChoiceDialog;
class MixerWindow;
class PlkWindow;
class PluginBundle;
struct ProjectPlugins;
class Preferences;
class PS3DrumKit;
class RateFollower;
class TandorWorkThread;
class ToolbarWindow;
class VellmarkMixer;
class tandorhost;
class wxInputStream;
class wxMenu;
class wxMenuItem;
class wxToolBarBase;

class HostFrame : public wxFrame,
                  private ConfigFileReader,
                  public VellmarkMixerListener,
                  public SizeListener {
public:
    static constexpr int kDrumSlots = 12;
    // Height in pixels of the background shown under the menu bar.
    static constexpr int kBackgroundStrip = 24;
    // Width in pixels the menu bar needs for all its titles. GUI thread.
    int menuBarWidth() const;

    // ---- Lifecycle (shell) ----

    // No native window yet; init creates it. GUI thread.
    HostFrame();
    // Releases what OnClose left: the names, the MIDI host, the path.
    ~HostFrame() override;
    HostFrame(const HostFrame&) = delete;
    HostFrame& operator=(const HostFrame&) = delete;

    // Builds the running system in its fixed order (window, preferences,
    // folders, listeners, mixer, menus, toolbar, audio, MIDI, drum kit).
    // Always true. GUI thread.
    virtual bool init(const wxString& title, tandorhost* engine);
    // The first user-visible step: the start-up chooser for an empty path,
    // else the project at the path. GUI thread.
    void startup(const wxString& path);
    // The stop sequence: metronome off, save prompt (vetoable closes with
    // drummers only), preferences written, MIDI off, plug-ins unloaded,
    // audio stopped, drum kit stopped, frame destroyed; the process ends
    // there instead when a plug-in does not return. GUI thread.
    virtual void OnClose(wxCloseEvent& event);
    // Fills a tool bar with the toolbar window's tools at 28x28; the result
    // of realising it. GUI thread.
    virtual bool setupToolBar(wxToolBarBase* toolBar);
    // Tells every drummer window which stereo output pairs are enabled.
    virtual void updateOutputPairs();

    // SizeListener: a plug-in asked for a new editor size. Any thread: only
    // posts the fitting to the GUI thread, never waits for it.
    void sizeWindow(int slot) override;
    // VellmarkMixerListener: one output channel's peaks of drummer `slot`.
    // Audio thread: lookups and stores only, no GUI call.
    void setLevel(int slot, int outputChannel, float peakLeft, float peakRight) override;

    // Per-slot operations (a slot below 0 or empty is ignored). GUI thread.
    // Shows, restores, focuses and raises the drummer window.
    virtual void showDrummer(int slot);
    virtual void hideDrummer(int slot);
    // Unloads the drummer and destroys its window; when the engine's render
    // does not answer, nothing changes and the user is told.
    virtual void closeDrummer(int slot);
    // 0 = all channels, 1..16 one channel.
    virtual void setDrummerMidiChannel(int slot, int channel);

    // ---- Menus, keys, active child (shell) ----

    // Builds the menu bar and sets it. GUI thread.
    void createMenus();
    // Drum-note mapping (100..102, one checked), controller offset (103) and
    // kit flip (104) from the Controller items; other ids do nothing.
    void setController(int id);
    // The toolbar's metronome check mark := the engine's metronome state.
    void syncMetronomeTool();
    // Keys of the drummer windows and the mixer: Return/Enter in the mixer
    // applies the tempo; in a drummer window the key goes to the plug-in
    // editor, then space toggles playback once per press.
    virtual void OnKeyDown(wxKeyEvent& event);
    // Re-arms the space bar; always skipped.
    virtual void OnKeyUp(wxKeyEvent& event);
    // The child frame last activated (null when the main window itself or
    // nothing is active). Kept from the children's activation events.
    wxWindow* getActiveChild() const { return activeChild; }
    // Called by ChildFrame when it is activated; the last one stays the
    // active child until the main window itself is activated.
    void childActivated(wxWindow* child);
    // Called by ChildFrame when it goes away: every pointer kept to it
    // (toolbar, mixer, companion, drummer windows, active child) is cleared.
    void childGone(wxWindow* child);
    // The drummer slot whose window is `window`, else -1.
    int findDrummerSlot(const wxWindow* window) const;
    // Ends the start-up chooser's modal loop with Cancel, if it is up (a
    // document was opened meanwhile).
    void cancelChooser();

    // ---- Plug-in loading (app/plugins/HostFramePlugins.cpp) ----

    // PluginKind of a bundle path from the known-plug-in table (10001 when
    // the file name is not in it).
    int getPluginKind(const wxString& path);
    // Display name from the table; the whole path when not in it.
    wxString getPluginDisplayName(const wxString& path);
    // Loads and prepares a drummer; `path` becomes the path that loaded.
    // Null on failure (the user has been told).
    AEffect* loadDrummer(wxString& path, PluginBundle* bundle);
    // The box for a drummer refused because it threw while being set up
    // (its main entry, its set-up calls, a project's state before it is
    // placed), by the display name of the path it was loaded from.
    void tellDrummerSetUpFailed(const wxString& displayName);
    // Puts a prepared drummer into the lowest free slot with its window and
    // mixer strip; the slot, or -1 when all 12 are taken or the engine
    // refused the slot's set-up (the user is told): nothing is left behind,
    // and the caller closes the instance and releases the holder.
    int addDrummer(AEffect* effect, const wxString& path, PluginBundle* bundle);
    // Forgets the drummer window of `slot` (after its engine slot went).
    virtual void removeDrummer(int slot);
    // Unloads every drummer and the companion, once the engine's render
    // answers (else nothing goes). False when one could not be taken out
    // of the engine (the user has been told, with those that went before
    // it): those before it are gone, with their windows and strips, the
    // rest stay, and the project is no longer the file's.
    virtual bool closeAll();
    // closeAll without the look first and without telling the user: false
    // when a plug-in could not be taken out, `calling` then the one the
    // render is still calling (-1 when it has just returned); the titles
    // of the windows closed before it go to `removed`.
    bool unloadAll(int& calling, wxArrayString* removed = nullptr);
    // Before an action that takes plug-ins out: whether the engine's render
    // answers within its bound (windows repainting meanwhile). When it does
    // not, the user is told which plug-in it is still calling, and the
    // action must change nothing. GUI thread.
    bool pluginsAnswer();
    // Shows the companion window, loading the companion first if needed.
    virtual void startPLinker();
    // A chosen drummer: makes a bundle holder, loads, adds and shows it;
    // on failure the holder goes again (the user has been told). It loads
    // as any plug-in outside a project does: trusted, or picked by the user.
    void loadChosenDrummer(wxString path);

    // ---- Which plug-ins a project may load (app/plugins/HostFramePluginTrust.cpp) ----

    // Remembers a plug-in bundle the user picked in this session ("Other
    // Drummer...", any file picker): it loads, and projects load it unasked.
    void rememberUserPickedPlugin(const wxString& path);
    // Whether a drummer, the companion or the chooser's probe may load the
    // opened bundle (as resolved when it was opened): when trusted or
    // picked; while a project is opened (between the calls below), when
    // trusted or approved in its question.
    bool mayLoadBundle(const Bundle& opened);
    // Before a project's plug-ins load: asks once whether to load those it
    // names outside the plug-in folders and the user's picks (the companion
    // too, when it has a companion section); until endProjectPlugins only
    // the trusted ones and, with a yes, those load.
    void beginProjectPlugins(const std::string& projectBytes);
    // The same for the plug-ins a reader will reach.
    void beginPluginLoads(const ProjectPlugins& plugins);
    void endProjectPlugins();

    // ---- Project files (app/project/HostFrameProject.cpp) ----

    // To projectPath when set, else saveAs; true when saved.
    bool save();
    // Asks for a file name and saves there; false when cancelled or failed.
    bool saveAs();
    // Writes the project (version 5); false only when the file cannot be made.
    virtual bool saveProject(const wxString& path);
    // Asks to save first when drummers are loaded, then open.
    void openProject(const wxString& path);
    // Reads a project; an empty path asks for one. True when read.
    bool open(const wxString& path);
    // The version-1 reader.
    virtual bool openVersion1(const wxString& path);
    // The top-part readers.
    bool readVersion2(wxInputStream& input);
    bool readProject(wxInputStream& input, int version);
    // The drummer records and the companion section.
    virtual bool readDrummers(wxInputStream& input, int version);
    // Yes/No/Cancel save question; false when the user cancels.
    bool askSaveFirst(const wxString& message, const wxString& caption);

    // ---- Command handlers (app/commands/HostFrameCommands.cpp) ----

    void OnNew(wxCommandEvent& event);
    void OnOpen(wxCommandEvent& event);
    void OnSave(wxCommandEvent& event);
    void OnSaveAs(wxCommandEvent& event);
    virtual void OnNewDrummer(wxCommandEvent& event);
    void OnShowPlinker(wxCommandEvent& event);
    void OnShowMixer(wxCommandEvent& event);
    void OnToggleMetronome(wxCommandEvent& event);
    void OnMetronome(wxCommandEvent& event);
    void OnAudioDevice(wxCommandEvent& event);
    void OnResetDevice(wxCommandEvent& event);
    void OnOutputChannels(wxCommandEvent& event);
    void OnLatency(wxCommandEvent& event);
    void OnMidiDevices(wxCommandEvent& event);
    void OnPlinkerChannel(wxCommandEvent& event);
    void OnSetPaths(wxCommandEvent& event);
    void OnManual(wxCommandEvent& event);
    void OnModesHelp(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    void OnExit(wxCommandEvent& event);
    // Passes to tandorhost::setMidiInputEnabled.
    void setDrummerMidiDevice(int slot, int input, bool on);

    // The window the user is working in, for prompts, boxes and file
    // selectors to belong to (the window manager keeps a window's own
    // dialogs above it): the program's active window, else the child frame
    // active last while it is shown, else this one. GUI thread.
    wxWindow* promptParent();

    // ---- Documents (shell) ----

    // Opens a web address (no folder, "http://" or "https://") or a file in
    // a folder with the desktop's default application, without waiting for
    // it; a failure goes to the support library's log only (an opener that
    // fails after starting: later, from the GUI thread's event loop).
    void openDocument(const wxString& file, const wxString& folder = wxString());
    // Opens "About 32-bit and 64-bit Modes.pdf" (nothing when it is missing);
    // an opener that fails is told, not logged.
    void openModesDocument();
    // The box that says the document at `path` could not be opened.
    void tellDocumentNotOpened(const std::string& path);

    // ---- Fields (GUI thread unless said otherwise) ----

    DrummerChoiceDialog* chooser = nullptr;     // while the start-up chooser is up
    ToolbarWindow* toolbarWindow = nullptr;     // child window
    std::unique_ptr<Preferences> preferences;   // from init until written at close
    std::unique_ptr<TandorWorkThread> workThread;
    tandorhost* host = nullptr;                 // not owned; cleared by OnClose
    wxString projectPath;                       // current project, empty when none
    MidiHost midiHost;
    wxArrayString midiDeviceNames;              // MIDI inputs in use, in order
    wxString audioDeviceName;                   // as read from the preferences
    int drummerCount = 0;
    // One drummer window per engine slot, null when empty. Written by the
    // GUI thread, read by the audio thread in setLevel; a window is entered
    // only when fully built and removed only after its engine slot went.
    std::array<std::atomic<DrumWindow*>, kDrumSlots> drumWindows{};
    MixerWindow* mixerWindow = nullptr;         // child window
    PlkWindow* plkWindow = nullptr;             // null while no companion
    wxMenuItem* plinkerChannelItem = nullptr;   // enabled while the companion is loaded
    wxMenu* controllerMenu = nullptr;
    bool spaceArmed = true;
    std::unique_ptr<PS3DrumKit> drumKit;
    // openDocument's failures, logged and told later.
    OpenerReports openerReports{this, [this](const std::string& path) { tellDocumentNotOpened(path); }};
    // Plug-in editors take no clicks while a modal dialog is up; from init
    // until the frame goes.
    std::unique_ptr<EditorCovers> editorCovers;
    // A modal dialog stays in front of whichever window of ours is clicked.
    std::unique_ptr<ModalKeeper> modalKeeper;

protected:
    // The Edit menu's standard commands, applied to the focused text entry,
    // else to the one that last had the focus in the child window the user
    // was in.
    void OnEditCommand(wxCommandEvent& event);
    void OnController(wxCommandEvent& event);
    // Ids 14 and 29: bound, no item carries them.
    void OnNothing(wxCommandEvent& event);
    // Lets the event go on; the main window itself active = no active child.
    void OnActivate(wxActivateEvent& event);

private:
    // init's steps that read the preferences; the pair flags and the audio
    // parameters they fill.
    struct AudioSettings;
    void readPreferences(AudioSettings& settings);
    void writePreferences();
    // Sizes the window to the menu bar's width with a strip of the
    // background (kBackgroundStrip pixels) under it.
    void fitToMenuBar();
    // The audio settings close writes: those read at start until a device
    // runs in this session, then those of the running device, kept when its
    // server goes away.
    std::unique_ptr<AudioSettings> rememberedAudio;
    // Takes the running device's settings into rememberedAudio; nothing
    // while no stream runs.
    void rememberAudio();
    // Makes theAudioHost tell the engine the rate of each new stream.
    void followStreamRate();
    // Makes the engine follow those rates, also once a held plug-in is back.
    std::unique_ptr<RateFollower> rateFollower;
    // The box naming the plug-ins (bits of tandorhost::switchedOffPlugins)
    // that a try at `rate` left switched off or that refused it, shown from
    // the event loop.
    void tellSwitchedOff(std::uint32_t switchedOff, std::uint32_t refused, double rate);
    // The "Audio Error" box for an open of theAudioHost that failed because
    // its JACK server did not answer; nothing for other failures.
    void reportAudioServerFailure();
    // Set by init when the remembered JACK server did not answer: startup
    // says so once.
    bool audioServerMissingAtStart = false;
    // The GUI-thread half of sizeWindow.
    void fitDrummer(int slot);
    // The drummer window of a valid, occupied slot, else null.
    DrumWindow* drummerAt(int slot) const;
    // The close's wait on the call of the render into a plug-in, the
    // windows repainting (app/shell/HostFrameStuckPlugin.cpp): the plug-in
    // still in it (as the render's marks number it) once the call has run
    // for the windows' bound (BoundedRegionGuard::limit), else -1.
    int waitOutPluginCall();
    // The name the log and the boxes give plug-in `caller` of the render's
    // marks (a drummer slot, or the companion).
    wxString pluginCallName(int caller) const;
    // Ends the process at once with status 0 (ProcessEnd), the log naming
    // `caller` and how long its call has run.
    void endWithPluginInCall(int caller);

    // Calls into the other areas' windows, gathered in one file
    // (app/shell/HostFrameWindows.cpp) so that the lifecycle reads on its own.
    void createMixerWindow();
    // The mixer window as a window; null while there is none.
    wxWindow* mixerFrame() const;
    void showMixerWindow();
    int mixerDrummerCount() const;
    void mixerStopForClose();
    void mixerApplyTempo();
    static wxWindow* windowOf(DrumWindow* window);
    static wxWindow* windowOf(PlkWindow* window);
    static wxWindow* windowOf(ToolbarWindow* window);
    // Shows the toolbar window again if it was minimised or hidden.
    void bringBackToolbar();
    void drumFit(DrumWindow* window);
    void drumSetMidiChannel(DrumWindow* window, int channel);
    void drumEnableRoutes(DrumWindow* window, const bool* pairs, int count);
    // False, and nothing changed, when the engine did not let it go.
    bool drumClose(DrumWindow* window);
    // Audio thread: stores into the drummer's output-channel mixer when it
    // is shown; no GUI call.
    static void drumForwardLevel(DrumWindow* window, int channel, float left, float right);
    // Shows the start-up chooser (with or without its Open Project button);
    // on OK gives the chosen path, else empty; `openRequested` reports the
    // Open Project button.
    bool runChooser(bool withOpenButton, wxString& chosenPath, bool& openRequested);

    wxWindow* activeChild = nullptr;
    PluginTrust pluginTrust;

    wxDECLARE_EVENT_TABLE();
};
