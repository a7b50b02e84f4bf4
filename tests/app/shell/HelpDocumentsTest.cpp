// The Help menu's documents open without the GUI waiting for the desktop's
// opener, which on some desktops runs until the viewer is closed.
#include "ShellTestSupport.h"

#include "app/GuiTestSupport.h"
#include "app/shell/CommandIds.h"
#include "app/shell/HostFrame.h"
#include "platform/DesktopOpen.h"
#include "support/log/Log.h"

#include <gtest/gtest.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A stand-in for xdg-open that writes its argument, then runs until the test
// lets it end, with status 4 (nothing could open the document).
class HeldOpener {
public:
    explicit HeldOpener(const fs::path& folder) : dir(folder) {
        fs::create_directories(dir);
        const fs::path script = dir / "xdg-open";
        std::ofstream(script) << "#!/bin/sh\n"
                                 "printf '%s\\n' \"$1\" > '" << (dir / "args.tmp").string() << "'\n"
                                 "mv '" << (dir / "args.tmp").string() << "' '" << (dir / "args").string() << "'\n"
                                 "while [ ! -e '" << (dir / "release").string() << "' ]; do sleep 0.05; done\n"
                                 "exit 4\n";
        fs::permissions(script, fs::perms::owner_all);
        platform::SetDesktopOpenerForTests(script.c_str());
    }
    ~HeldOpener() {
        release();
        platform::SetDesktopOpenerForTests(nullptr);
    }
    bool started() const { return fs::exists(dir / "args"); }
    std::string argument() const { return readFile(dir / "args"); }
    void release() const { std::ofstream(dir / "release") << "go\n"; }

private:
    fs::path dir;
};

// The support library's trace log in a folder of its own while it lives.
class TraceLog {
public:
    explicit TraceLog(const fs::path& folder) : dir(folder) {
        SetLogFolder(dir.c_str());
        OpenLogFile();
    }
    ~TraceLog() {
        CloseLogFile();
        SetLogFolder(nullptr);
    }
    std::string text() const { return readFile(dir / "logfile.doc"); }

private:
    fs::path dir;
};

// Message boxes shown while it lives: their texts are kept, each is answered
// OK without showing.
class BoxesSeen : public wxModalDialogHook {
public:
    BoxesSeen() { Register(); }
    ~BoxesSeen() override { Unregister(); }
    std::vector<std::string> texts;

protected:
    int Enter(wxDialog* dialog) override {
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog))
            texts.push_back(box->GetMessage().utf8_string());
        else
            ADD_FAILURE() << "unexpected dialog";
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
};

}  // namespace

TEST(HelpDocuments, OpenerRunsOnWhileTheGuiGoesOnAndItsFailureIsToldWhenItEnds) {
    struct Case {
        int command;
        const char* file;
        bool logged;  // the 32-bit note ignores the opener's result
    };
    const Case cases[] = {
        {wxID_HELP, "Quillfen tandor Manual.pdf", true},
        {ID_MODES_HELP, "About 32-bit and 64-bit Modes.pdf", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TempHome home;
        const fs::path docs = fs::path(home.path()) / "docs";
        fs::create_directories(docs);
        std::ofstream(docs / c.file) << "%PDF-1.4\n";
        wxSetEnv("TANDOR_DOCS", docs.string());
        TraceLog log(fs::path(home.path()) / "log");
        HeldOpener opener(fs::path(home.path()) / "opener");
        RunningFrame running;
        BoxesSeen boxes;

        wxCommandEvent pick(wxEVT_MENU, c.command);
        running.frame->GetEventHandler()->ProcessEvent(pick);
        // The command is back while the opener still runs: it cannot end
        // before the release below.
        ASSERT_TRUE(PumpUntil([&] { return opener.started(); }, std::chrono::seconds(20)));
        EXPECT_EQ(opener.argument(), (docs / c.file).string() + "\n");
        EXPECT_EQ(log.text().find("LSOpen"), std::string::npos);
        EXPECT_TRUE(boxes.texts.empty());

        // The failure is told in a box naming the document; the log line,
        // where there is one, is written by the same step before it.
        opener.release();
        ASSERT_TRUE(PumpUntil([&] { return !boxes.texts.empty(); }, std::chrono::seconds(20)));
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_NE(boxes.texts[0].find((docs / c.file).string()), std::string::npos) << boxes.texts[0];
        const std::string line = "LSOpen 4 '" + std::string(c.file) + "' '" + docs.string() + "'\n";
        if (c.logged)
            EXPECT_NE(log.text().find(line), std::string::npos) << log.text();
        else
            EXPECT_EQ(log.text().find("LSOpen"), std::string::npos) << log.text();
        wxUnsetEnv("TANDOR_DOCS");
    }
}
