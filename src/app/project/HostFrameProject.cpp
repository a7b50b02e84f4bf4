// The main window's project saving and opening. The file format lives in
// the project files' own code (ProjectReader, ProjectWriter), which reaches
// this window through FrameProjectHost.
#include "app/shell/HostFrame.h"

#include "app/mixer/MixerWindow.h"
#include "app/project/FrameProjectHost.h"
#include "app/project/ProjectFile.h"
#include "app/project/ProjectPluginPaths.h"
#include "app/project/ProjectVersion1.h"
#include "app/project/SavePrompt.h"
#include "app/shell/DeskPlaces.h"

#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/stream.h>

namespace {

const char* const kProjectWildcard = "Quillfen tandor Project (*.tdp)|*.tdp";

std::string utf8(const wxString& text) { return std::string(text.utf8_str()); }

// What is left of a stream, as bytes.
std::string rest(wxInputStream& input) {
    std::string bytes;
    char buffer[4096];
    while (input.CanRead()) {
        input.Read(buffer, sizeof buffer);
        std::size_t got = input.LastRead();
        if (got == 0)
            break;
        bytes.append(buffer, got);
    }
    return bytes;
}

}  // namespace

bool HostFrame::saveProject(const wxString& path) {
    // A tempo typed into the mixer counts even when Save comes before the
    // box lost the focus (Ctrl+S in the mixer, or closing).
    if (mixerWindow)
        mixerWindow->applyTypedTempo();
    FrameProjectHost adapter(*this);
    if (!adapter.describesEverything()) {
        // Saving without the loaded plug-ins' states would replace a
        // project with a poorer one.
        adapter.logError("Could not save project \"" + utf8(path) + "\": the set-up cannot be described");
        adapter.showMessage("File Error", "Could not create file.");
        return false;
    }
    if (!SaveProjectFile(utf8(path), adapter))
        return false;
    projectPath = path;
    return true;
}

namespace {

// The file selector for projects, sized to fit the screen; empty when
// cancelled.
wxString askForProjectFile(wxWindow* parent, const wxString& message, long style) {
    wxFileDialog dialog(parent, message, wxEmptyString, wxEmptyString, kProjectWildcard, style);
    FitFileSelector(dialog);
    return dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
}

}  // namespace

bool HostFrame::saveAs() {
    for (;;) {
        wxString name = askForProjectFile(promptParent(), "Save Project", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
        if (name.empty())
            return false;
        // The selector asked about the name as typed; the file written is
        // the one with the suffix, which must not be replaced unasked.
        if (!name.EndsWith(".tdp")) {
            name += ".tdp";
            if (wxFileName::Exists(name) && !AskReplaceFile(promptParent(), name))
                continue;
        }
        // projectPath changes only with a complete save, so a failed Save As
        // leaves the current project where it was.
        return saveProject(name);
    }
}

bool HostFrame::save() { return projectPath.empty() ? saveAs() : saveProject(projectPath); }

bool HostFrame::askSaveFirst(const wxString& message, const wxString& caption) {
    return AskSaveFirst(
        promptParent(), message, caption, [this] { return !projectPath.empty(); }, [this] { return save(); });
}

void HostFrame::openProject(const wxString& path) {
    // Before the question: a refusal changes nothing.
    if (!pluginsAnswer())
        return;
    if (drummerCount > 0 && !askSaveFirst("Save current project first?", "Quillfen tandor Open Project"))
        return;
    if (open(path))
        updateOutputPairs();
}

bool HostFrame::open(const wxString& path) {
    wxString file = path;
    if (file.empty()) {
        file = askForProjectFile(promptParent(), "Open Project", wxFD_OPEN);
        if (file.empty())
            return false;
    }
    // Read whole before anything is unloaded: a file that cannot be read
    // (missing, a pipe, a folder, a device) leaves the set-up as it is.
    FrameProjectHost adapter(*this);
    std::string bytes;
    if (!ReadProjectFileBytes(utf8(file), bytes, adapter))
        return false;
    if (!pluginsAnswer())
        return false;
    beginProjectPlugins(bytes);
    if (!closeAll()) {
        endProjectPlugins();
        return false;
    }
    projectPath.clear();
    ProjectReadResult result;
    try {
        result = ReadProjectFromBytes(utf8(file), bytes, adapter);
    } catch (...) {
        endProjectPlugins();
        throw;
    }
    endProjectPlugins();
    // A file with records that could not be set up stays no current
    // project: saving to it would drop those drummers' saved states.
    if (result.read && result.complete)
        projectPath = file;
    return result.read;
}

// Until it goes, only the plug-ins trusted or approved in its question load.
class ProjectPluginsOpen {
public:
    ProjectPluginsOpen(HostFrame& frame, ProjectPlugins plugins) : frame_(frame) {
        // A companion already loaded is only shown again.
        if (frame_.plkWindow)
            plugins.companion = false;
        frame_.beginPluginLoads(plugins);
    }
    ~ProjectPluginsOpen() { frame_.endProjectPlugins(); }
    ProjectPluginsOpen(const ProjectPluginsOpen&) = delete;
    ProjectPluginsOpen& operator=(const ProjectPluginsOpen&) = delete;

private:
    HostFrame& frame_;
};

// The readers below are entries of their own: each asks about the plug-ins
// it will reach, as open does.
bool HostFrame::openVersion1(const wxString& path) {
    FrameProjectHost adapter(*this);
    std::string bytes;
    switch (ReadRegularFileBytes(utf8(path), bytes)) {
    case ProjectFileRead::Read:
        break;
    case ProjectFileRead::TooLarge:
        adapter.logError("Open failed: too large");
        adapter.showMessage("File Error", ProjectTooLargeText(utf8(path)));
        return false;
    case ProjectFileRead::CannotOpen:
        adapter.logError("Open failed");
        adapter.showMessage("File Error", "Could not open project.");
        return false;
    }
    ProjectPluginsOpen plugins(*this, Version1PluginPaths(bytes));
    return ReadProjectVersion1(bytes, adapter).read;
}

bool HostFrame::readVersion2(wxInputStream& input) {
    FrameProjectHost adapter(*this);
    const std::string bytes = rest(input);
    ProjectPluginsOpen plugins(*this, ProjectBodyPluginPaths(bytes, 2));
    return ReadProjectBody(bytes, 2, adapter).read;
}

bool HostFrame::readProject(wxInputStream& input, int version) {
    FrameProjectHost adapter(*this);
    const std::string bytes = rest(input);
    ProjectPluginsOpen plugins(*this, ProjectBodyPluginPaths(bytes, version));
    return ReadProjectBody(bytes, version, adapter).read;
}

bool HostFrame::readDrummers(wxInputStream& input, int version) {
    FrameProjectHost adapter(*this);
    const std::string bytes = rest(input);
    ProjectPluginsOpen plugins(*this, DrummerRecordPluginPaths(bytes, version));
    return ReadDrummerRecords(bytes, version, adapter).read;
}
