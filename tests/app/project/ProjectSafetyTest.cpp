// Opening and saving never lose work: a file that is no project file (a
// pipe, a folder, a device, one far larger than any project) is refused
// before the set-up is touched and never waited on; Save As asks before replacing the file it writes; a file
// the user may not write is never replaced (links and shared folders:
// SharedFolderSaveTest); a plug-in whose settings the saved state would not
// bring back is named before the old file is replaced, and the user may
// keep it; a plug-in path that is not UTF-8 keeps its bytes.
#include "common/OtherUser.h"
#include "ProjectWindowsFixture.h"

#include "app/GuiTestSupport.h"
#include "app/project/ProjectTestSupport.h"
#include "app/plugins/DrumWindow.h"
#include "app/plugins/PluginPath.h"
#include "app/shell/PluginFolders.h"

#include <wx/filedlg.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

using testplugins::ActingAs;
using testplugins::kOtherUser;
using projecttest::readBytes;
using projecttest::writeBytes;

namespace {

std::string record(const std::string& path, const std::string& chunk) {
    return "volume 1\nsolo 0\nmute 0\nMIDIdevices 0 \nmidiChannel 0\nxpos 10\nypos 20\niconized 0\nshown 1\nsize " +
           std::to_string(chunk.size()) + "\n" + path + "\n" + chunk;
}

// A message box with this caption whose text holds `part` (or ends with it
// when `atEnd`), answered `answer`.
class ExpectBox : public wxExpectModalBase<wxMessageDialog, ExpectBox> {
public:
    ExpectBox(std::string caption, std::string part, int answer, bool atEnd = false)
        : caption(std::move(caption)), part(std::move(part)), answer(answer), atEnd(atEnd) {}

protected:
    int OnInvoked(wxMessageDialog* dialog) const override {
        EXPECT_EQ(dialog->GetCaption().utf8_string(), caption);
        const std::string text = dialog->GetMessage().utf8_string();
        if (atEnd)
            EXPECT_TRUE(text.ends_with(part)) << text;
        else
            EXPECT_NE(text.find(part), std::string::npos) << text;
        if (answer == wxID_CANCEL) {
            EXPECT_TRUE(dialog->GetMessageDialogStyle() & wxCANCEL) << caption << " offers no Cancel";
        }
        return answer;
    }

private:
    std::string caption;
    std::string part;
    int answer;
    bool atEnd;
};

// The file selector answered with `path` typed in. GTK's chooser takes the
// folder in a while: its answer is waited for.
class TypeIntoFileSelector : public wxExpectModalBase<wxFileDialog, TypeIntoFileSelector> {
public:
    explicit TypeIntoFileSelector(std::string path) : path(std::move(path)) {}

protected:
    int OnInvoked(wxFileDialog* dialog) const override {
        dialog->SetPath(wxString::FromUTF8(path));
        EXPECT_TRUE(PumpUntil([&] { return dialog->GetPath().utf8_string() == path; }))
            << dialog->GetPath().utf8_string();
        return wxID_OK;
    }

private:
    std::string path;
};

void saveCommand(HostFrame& frame) {
    wxCommandEvent save(wxEVT_MENU, wxID_SAVE);
    frame.ProcessWindowEvent(save);
}

// Whether anything opened a file since the watch began (inotify's IN_OPEN,
// by whatever name it was reached).
class OpenWatch {
public:
    explicit OpenWatch(const std::string& file) : fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        EXPECT_GE(inotify_add_watch(fd, file.c_str(), IN_OPEN), 0);
    }
    ~OpenWatch() { close(fd); }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    // The events are queued by the time the opening call returns.
    bool opened() {
        alignas(inotify_event) char buffer[4096];
        return read(fd, buffer, sizeof buffer) > 0;
    }

private:
    int fd;
};

// A figure of this process's memory from /proc/self/status, in bytes.
std::size_t memoryFigure(const std::string& name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(name + ":", 0) == 0)
            return std::stoul(line.substr(name.size() + 1)) * 1024;
    ADD_FAILURE() << "no " << name << " in /proc/self/status";
    return 0;
}

// Starts the peak of resident memory (VmHWM) again from what is resident now.
void resetMemoryPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

}  // namespace

// A project is read whole on the GUI thread: one larger than any real
// project is refused from the size its open gives, before a byte is read,
// so neither the wait nor the memory grows with the file.
TEST_F(ProjectWindowsTest, AProjectLargerThanTheBoundIsRefusedUnread) {
    const std::string huge = file("Huge Song.tdp");
    {
        const int fd = open(huge.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        // Sparse: no disk is used.
        ASSERT_EQ(ftruncate(fd, (off_t{256} << 20) + 1), 0);
        close(fd);
    }
    ASSERT_EQ(loadDrummer(bundle("KitBox.vst")), 0);
    frame->projectPath = "/somewhere/current.tdp";
    const std::string text = "\"" + huge + "\" is too large to be a project (more than 256 MiB).";
    struct Entry {
        const char* what;
        std::function<bool(HostFrame&, const wxString&)> open;
    };
    const Entry entries[] = {
        {"open", [](HostFrame& frame, const wxString& path) { return frame.open(path); }},
        {"the version-1 reader", [](HostFrame& frame, const wxString& path) { return frame.openVersion1(path); }},
    };
    for (const Entry& entry : entries) {
        SCOPED_TRACE(entry.what);
        resetMemoryPeak();
        const std::size_t before = memoryFigure("VmRSS");
        bool opened = true;
        wxTEST_DIALOG(opened = entry.open(*frame, wxString::FromUTF8(huge)), ExpectMessage("File Error", text));
        EXPECT_FALSE(opened);
        // Far below the file's size: what the box and the events take.
        EXPECT_LT(memoryFigure("VmHWM"), before + (std::size_t{32} << 20));
        EXPECT_EQ(frame->drummerCount, 1);
        EXPECT_EQ(frame->projectPath, "/somewhere/current.tdp");
    }
}

TEST_F(ProjectWindowsTest, AFileThatIsNoProjectLeavesTheSetUpAsItWas) {
    const std::string pipe = file("pipe.tdp");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string folderPath = file("folder.tdp");
    ASSERT_EQ(mkdir(folderPath.c_str(), 0700), 0);
    ASSERT_EQ(loadDrummer(bundle("KitBox.vst")), 0);
    frame->projectPath = "/somewhere/current.tdp";

    for (const std::string& path : {pipe, folderPath, std::string("/dev/zero"), file("missing.tdp")}) {
        SCOPED_TRACE(path);
        bool opened = true;
        wxTEST_DIALOG(opened = frame->open(wxString::FromUTF8(path)),
                      ExpectMessage("File Error", "Failed to open file."));
        EXPECT_FALSE(opened);
        EXPECT_EQ(frame->drummerCount, 1);
        EXPECT_NE(drummer(0), nullptr);
        EXPECT_EQ(frame->projectPath, "/somewhere/current.tdp");
    }
}

// Opening a FIFO tells its writer and opening a device acts (/dev/ptmx makes
// a pseudo-terminal): a project path that is neither a file nor a link to
// one is refused before it is opened, by both readers.
TEST_F(ProjectWindowsTest, AProjectPathThatIsAFifoIsNeverOpened) {
    const std::string pipe = file("pipe.tdp");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string link = file("link.tdp");
    ASSERT_EQ(symlink("pipe.tdp", link.c_str()), 0);
    struct Entry {
        const char* what;
        std::function<bool(HostFrame&, const wxString&)> open;
        const char* text;
    };
    const Entry entries[] = {
        {"open", [](HostFrame& frame, const wxString& path) { return frame.open(path); }, "Failed to open file."},
        {"the version-1 reader", [](HostFrame& frame, const wxString& path) { return frame.openVersion1(path); },
         "Could not open project."},
    };
    for (const Entry& entry : entries) {
        for (const std::string& path : {pipe, link}) {
            SCOPED_TRACE(std::string(entry.what) + " " + path);
            OpenWatch watch(pipe);
            bool opened = true;
            wxTEST_DIALOG(opened = entry.open(*frame, wxString::FromUTF8(path)),
                          ExpectMessage("File Error", entry.text));
            EXPECT_FALSE(opened);
            EXPECT_FALSE(watch.opened());
        }
    }
}

TEST_F(ProjectWindowsTest, SavingOverAPipeOrAFolderFailsAtOnce) {
    const std::string pipe = file("pipe.tdp");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string folderPath = file("folder.tdp");
    ASSERT_EQ(mkdir(folderPath.c_str(), 0700), 0);
    for (const std::string& path : {pipe, folderPath}) {
        SCOPED_TRACE(path);
        bool saved = true;
        wxTEST_DIALOG(saved = frame->saveProject(wxString::FromUTF8(path)),
                      ExpectMessage("File Error", "Could not create file."));
        EXPECT_FALSE(saved);
        EXPECT_TRUE(frame->projectPath.empty());
    }
}

TEST_F(ProjectWindowsTest, SaveAsAsksBeforeReplacingTheFileWithTheSuffix) {
    const std::string groove = file("Groove.tdp");
    writeBytes(groove, "kept");
    const std::string typed = file("Groove");

    // Cancel goes back to the file selector, which is then cancelled.
    bool saved = true;
    wxTEST_DIALOG(saved = frame->saveAs(), TypeIntoFileSelector(typed),
                  ExpectBox("Save Project", "\"Groove.tdp\" already exists", wxID_NO),
                  wxExpectModal<wxFileDialog>(wxString(), wxID_CANCEL));
    EXPECT_FALSE(saved);
    EXPECT_EQ(readBytes(groove), "kept");
    EXPECT_TRUE(frame->projectPath.empty());

    wxTEST_DIALOG(saved = frame->saveAs(), TypeIntoFileSelector(typed),
                  ExpectBox("Save Project", "\"Groove.tdp\" already exists", wxID_YES));
    EXPECT_TRUE(saved);
    EXPECT_TRUE(readBytes(groove).starts_with("SaveFileVersion 5\n"));
    EXPECT_EQ(frame->projectPath.utf8_string(), groove);

    // A new name asks nothing more than the selector did.
    wxTEST_DIALOG(saved = frame->saveAs(), TypeIntoFileSelector(file("Fresh")));
    EXPECT_TRUE(saved);
    EXPECT_TRUE(readBytes(file("Fresh.tdp")).starts_with("SaveFileVersion 5\n"));
}

TEST_F(ProjectWindowsTest, SaveLeavesAProjectTheUserMayNotWrite) {
    ASSERT_EQ(loadDrummer(bundle("KitBox.vst")), 0);
    // The user's own folder holding a read-only project: the folder would
    // let a new file be renamed over it, the file itself refuses writing.
    const std::string own = file("own");
    ASSERT_EQ(mkdir(own.c_str(), 0755), 0);
    ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);
    const std::string path = own + "/Song.tdp";
    writeBytes(path, "SaveFileVersion 5\nthe old project");
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(own.c_str(), kOtherUser, kOtherUser), 0);
        ASSERT_EQ(chown(path.c_str(), kOtherUser, kOtherUser), 0);
    }
    frame->projectPath = wxString::FromUTF8(path);
    {
        ActingAs user(kOtherUser);
        wxTEST_DIALOG(saveCommand(*frame), ExpectMessage("File Error", "Could not create file."));
    }
    EXPECT_EQ(readBytes(path), "SaveFileVersion 5\nthe old project");
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0444u);
    EXPECT_EQ(frame->projectPath.utf8_string(), path);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(own), {}), 1) << "a temporary file was left";
}

TEST_F(ProjectWindowsTest, CancelAtAStateThatCannotBeSavedKeepsTheOldFileAndStays) {
    ASSERT_EQ(loadDrummer(bundle("KitBox.vst")), 0);
    ASSERT_EQ(loadDrummer(bundle("KitBox.vst")), 1);
    testdrummer::testDrummerControl(drummer(1)->getEffect())->chunkSize = -5;
    // The old file holds the second drummer's only stored state.
    const std::string current = file("current.tdp");
    const std::string old = "SaveFileVersion 5\nthe stored state";
    writeBytes(current, old);
    frame->projectPath = wxString::FromUTF8(current);
    const std::string other = file("other.tdp");
    auto nothingChanged = [&] {
        EXPECT_EQ(readBytes(current), old);
        EXPECT_FALSE(std::filesystem::exists(other));
        EXPECT_EQ(frame->projectPath.utf8_string(), current);
        EXPECT_EQ(frame->drummerCount, 2);
    };
    const char* const warning = "\n\nDrummer 2 (Kitbox)";

    {
        SCOPED_TRACE("Save");
        wxTEST_DIALOG(saveCommand(*frame), ExpectBox("Save Warning", warning, wxID_CANCEL));
        nothingChanged();
    }
    {
        SCOPED_TRACE("Save As");
        bool saved = true;
        wxTEST_DIALOG(saved = frame->saveAs(), TypeIntoFileSelector(other),
                      ExpectBox("Save Warning", warning, wxID_CANCEL));
        EXPECT_FALSE(saved);
        nothingChanged();
    }
    // The question before a close or New comes back after the cancelled
    // save; Cancel there keeps the program where it was.
    {
        SCOPED_TRACE("close");
        bool closed = true;
        wxTEST_DIALOG(closed = frame->Close(false),
                      ExpectBox("Exit Quillfen tandor", "Save before exit?", wxID_YES),
                      ExpectBox("Save Warning", warning, wxID_CANCEL),
                      ExpectBox("Exit Quillfen tandor", "Save before exit?", wxID_CANCEL));
        EXPECT_FALSE(closed);
        EXPECT_FALSE(wxPendingDelete.Member(frame));
        nothingChanged();
    }
    {
        SCOPED_TRACE("New");
        wxCommandEvent none;
        wxTEST_DIALOG(frame->OnNew(none),
                      ExpectBox("Quillfen tandor New Project", "Save current project first?", wxID_YES),
                      ExpectBox("Save Warning", warning, wxID_CANCEL),
                      ExpectBox("Quillfen tandor New Project", "Save current project first?", wxID_CANCEL));
        nothingChanged();
    }
    EXPECT_NE(drummer(1), nullptr);
}

TEST_F(ProjectWindowsTest, PlugInsThatCannotBeSavedWithTheirStateAreNamedBeforeTheSave) {
    ASSERT_EQ(loadDrummer(bundle("KitBox.vst")), 0);
    ASSERT_EQ(loadDrummer(bundle("KitBox.vst")), 1);
    ASSERT_EQ(loadDrummer(bundle("KitBox.vst")), 2);
    for (int slot : {1, 2})
        testdrummer::testDrummerControl(drummer(slot)->getEffect())->chunkSize = -5;
    const std::string path = file("saved.tdp");

    bool saved = false;
    wxTEST_DIALOG(saved = frame->saveProject(wxString::FromUTF8(path)),
                  ExpectBox("Save Warning", "\n\nDrummer 2 (Kitbox)\nDrummer 3 (Kitbox)", wxID_OK));
    EXPECT_TRUE(saved);
    EXPECT_EQ(frame->projectPath.utf8_string(), path);
    // The file holds the first drummer's state and the two others empty.
    const std::string text = readBytes(path);
    EXPECT_NE(text.find("test drummer state"), std::string::npos) << text;
    std::size_t empty = 0;
    for (std::size_t at = text.find("size 0\n"); at != std::string::npos; at = text.find("size 0\n", at + 1))
        ++empty;
    EXPECT_EQ(empty, 2u) << text;

    // With every state usable, nothing more is said.
    for (int slot : {1, 2})
        testdrummer::testDrummerControl(drummer(slot)->getEffect())->chunkSize = 3;
    NoDialogExpectedHere none;
    EXPECT_TRUE(frame->saveProject(wxString::FromUTF8(path)));
}

TEST_F(ProjectWindowsTest, PlugInsWithParametersThatKeepNoStateAreNamedBeforeTheSave) {
    // What each test drummer says of itself; the named ones would open with
    // their defaults.
    struct Case {
        int parameters;
        bool programChunks;
        int chunkSize;
        bool named;
    };
    const Case cases[] = {
        {4, false, 0, true},   // DPF's Nekobi: parameters, no chunk of its own
        {4, false, 5, true},   // hands out bytes it does not say it keeps
        {4, true, 0, true},    // keeps its chunk but gave an empty one
        {4, true, 5, false},
        {0, false, 0, false},  // nothing to keep
        {0, true, 0, false},
    };
    std::string named;
    for (const Case& c : cases) {
        const int slot = loadDrummer(bundle("KitBox.vst"));
        ASSERT_GE(slot, 0);
        AEffect* effect = drummer(slot)->getEffect();
        effect->numParams = c.parameters;
        if (!c.programChunks)
            effect->flags &= ~effFlagsProgramChunks;
        testdrummer::testDrummerControl(effect)->chunkSize = c.chunkSize;
        if (c.named)
            named += "\nDrummer " + std::to_string(slot + 1) + " (Kitbox)";
    }
    const std::string current = file("current.tdp");
    const std::string old = "SaveFileVersion 5\nthe stored states";
    writeBytes(current, old);
    frame->projectPath = wxString::FromUTF8(current);

    // The box names exactly these; Cancel writes nothing.
    wxTEST_DIALOG(saveCommand(*frame), ExpectBox("Save Warning", ":\n" + named, wxID_CANCEL, true));
    EXPECT_EQ(readBytes(current), old);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1) << "a temporary file was left";

    wxTEST_DIALOG(saveCommand(*frame), ExpectBox("Save Warning", ":\n" + named, wxID_OK, true));
    // Saved as the plug-ins gave their states, the format unchanged.
    const std::string text = readBytes(current);
    EXPECT_NE(text.find("size 5\n" + bundle("KitBox.vst")), std::string::npos) << text;
    EXPECT_NE(text.find("size 0\n" + bundle("KitBox.vst")), std::string::npos) << text;
}

TEST_F(ProjectWindowsTest, NekobiIsNamedBeforeTheSave) {
    // DPF's synth keeps its settings in parameters only and no chunk.
    constexpr const char* kNekobi = "/usr/lib/vst/Nekobi-vst.so";
    if (!std::filesystem::exists(kNekobi))
        GTEST_SKIP() << kNekobi << " is not installed (package dpf-plugins-vst)";
    frame->rememberUserPickedPlugin(kNekobi);
    ASSERT_EQ(loadDrummer(kNekobi), 0);
    ASSERT_EQ(loadDrummer(bundle("KitBox.vst")), 1);
    const std::string current = file("current.tdp");
    const std::string old = "SaveFileVersion 5\nNekobi as it was set";
    writeBytes(current, old);
    frame->projectPath = wxString::FromUTF8(current);

    // Named alone: the test drummer beside it keeps its state.
    const std::string nekobi = frame->getPluginDisplayName(drummer(0)->getPath()).utf8_string();
    wxTEST_DIALOG(saveCommand(*frame),
                  ExpectBox("Save Warning", ":\n\nDrummer 1 (" + nekobi + ")", wxID_CANCEL, true));
    EXPECT_EQ(readBytes(current), old);
}

TEST_F(ProjectWindowsTest, APlugInPathThatIsNotUtf8KeepsItsBytes) {
    // A folder name in Latin-1, as an older system may have left it.
    const std::string odd = folder.path() + "/Dr\xf6mme";
    ASSERT_EQ(mkdir(odd.c_str(), 0700), 0);
    const std::string kit = odd + "/KitBox.vst";
    ASSERT_EQ(symlink(bundle("KitBox.vst").c_str(), kit.c_str()), 0);
    vstSearchPaths[1] = wxString::FromUTF8(folder.path());

    const std::string missing = "/nowhere/Dr\xf6mme/Lost.vst";
    const std::string path = file("odd.tdp");
    writeBytes(path, "SaveFileVersion 5\ntempo 100\nDrummers\n" + record(kit, "state") + record(missing, "gone"));
    bool opened = false;
    wxTEST_DIALOG(opened = frame->open(wxString::FromUTF8(path)),
                  ExpectMessage("Drummer Error", "Failed to load drummer /nowhere/Dr\xef\xbf\xbdmme/Lost.vst."));
    EXPECT_TRUE(opened);
    ASSERT_EQ(frame->drummerCount, 1);
    EXPECT_EQ(PluginPathBytes(drummer(0)->getPath()), kit);

    const std::string again = file("again.tdp");
    ASSERT_TRUE(frame->saveProject(wxString::FromUTF8(again)));
    EXPECT_NE(readBytes(again).find("size 5\n" + kit + "\nstate"), std::string::npos);
}
