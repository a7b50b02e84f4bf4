// The embedded bitmaps: every name of the index decodes at the size the
// windows' fixed pixel rectangles are drawn for, and lookups that cannot
// succeed fail quietly.
#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/filesys.h>
#include <wx/log.h>
#include <wx/wx.h>
#include <wx/xrc/xmlres.h>

#include <memory>
#include <string>
#include <vector>

#include "app/resources/Bitmaps.h"

namespace {

// A bitmap's index name with the width and height in pixels it must decode to.
struct NamedSize {
    const char* name;
    int width;
    int height;
};

// The bitmaps the windows load.
const NamedSize kLoaded[] = {
    {"background", 334, 334},    {"background_left", 5, 247}, {"background_top", 832, 6},
    {"bottom_left", 768, 37},    {"tempo_top", 64, 8},        {"tempo_bottom", 64, 7},
    {"bottom_right", 64, 37},    {"tap_up", 55, 32},          {"tap_down", 55, 27},
    {"tempo_up", 18, 11},        {"tempo_down", 17, 10},      {"kanalstrip", 64, 204},
    {"master_back", 64, 210},    {"regel_stor", 19, 31},      {"clip_lampa", 10, 9},
    {"mute_up", 16, 15},         {"mute_down", 16, 15},       {"solo_up", 16, 14},
    {"solo_down", 16, 14},       {"led", 16, 132},            {"led_vellmark", 16, 100},
    {"vlmback_mono", 53, 213},   {"vlmback_stereo", 53, 213}, {"pan_regel", 11, 13},
    {"greystrip", 808, 35},      {"mixerknappUp", 88, 19},    {"mixerknappDown", 88, 19},
    {"new", 32, 32},             {"open", 32, 32},            {"save", 32, 32},
    {"mixer", 32, 32},           {"metronome", 32, 32},       {"drummer", 32, 32},
    {"plinker", 32, 32},
};

// Named by the index and embedded, but painted by no window.
const NamedSize kUnused[] = {
    {"tempodisplay", 64, 22},
    {"record", 80, 30},
    {"stop", 80, 30},
    {"led_master", 16, 140},
    {"transparent", 1, 200},
    {"transparent2", 100, 200},
    {"srBackground", 525, 299},
    {"srButtonNormalize", 75, 50},
    {"srButtonNormalizeInactive", 75, 25},
    {"srButtonErase", 51, 50},
    {"srButtonEraseInactive", 51, 25},
    {"srButtonPlay", 29, 87},
    {"srButtonPlayInactive", 29, 29},
    {"srButtonRecord", 29, 87},
    {"srButtonRecordInactive", 29, 29},
    {"srButtonStop", 29, 58},
    {"srButtonStopInactive", 29, 29},
    {"srButtonLoop", 29, 116},
    {"srButtonLoopInactive", 29, 29},
    {"srButtonZoomIn", 20, 40},
    {"srButtonZoomInInactive", 20, 20},
    {"srButtonZoomOut", 20, 40},
    {"srButtonZoomOutInactive", 20, 20},
    {"srCropMarkerLeft", 12, 12},
    {"srCropMarkerRight", 12, 12},
    {"srTrigIndicator", 24, 48},
    {"srTrigMarker", 9, 33},
    {"srLedsOff", 120, 19},
    {"srLedsOn", 118, 17},
    {"srLoopStart", 6, 6},
    {"srLoopEnd", 6, 6},
    {"srFadeStart", 6, 6},
    {"srFadeEnd", 6, 6},
    {"exWhiteKey", 60, 40},
    {"exBlackKey", 60, 40},
    {"exLabelBass", 20, 150},
    {"exLabelLead", 20, 150},
    {"exLabelDrums", 20, 150},
    {"exYellowTransparent", 100, 100},
};

// Collects what wx logs while it is installed.
class CapturingLog : public wxLog {
public:
    // Every message logged while installed, in arrival order, as UTF-8.
    std::vector<std::string> messages;

protected:
    // The level is ignored, so a message of any level is recorded.
    void DoLogTextAtLevel(wxLogLevel, const wxString& msg) override {
        messages.push_back(msg.utf8_string());
    }
};

// Installs its own log on construction and puts the previous target back on destruction. log_ is
// declared before previous_, so it is already constructed when its address is handed to wxLog.
class CaptureScope {
public:
    CaptureScope() : previous_(wxLog::SetActiveTarget(&log_)) {}
    ~CaptureScope() { wxLog::SetActiveTarget(previous_); }
    const std::vector<std::string>& messages() {
        // wx may hold messages back; flushing first makes everything logged so far reach log_
        // before it is read.
        wxLog::FlushActive();
        return log_.messages;
    }

private:
    CapturingLog log_;
    wxLog* previous_;
};

class Bitmaps : public ::testing::Test {
protected:
    // Registers the embedded bitmaps once, before any test of the suite runs.
    static void SetUpTestSuite() { initBitmapResources(); }
};

// An invalid bitmap ends this helper at the ASSERT, so its sizes are not compared and the caller's
// loop goes on with the next name.
void ExpectSize(const wxBitmap& bmp, const NamedSize& want) {
    ASSERT_TRUE(bmp.IsOk()) << want.name;
    EXPECT_EQ(bmp.GetWidth(), want.width) << want.name;
    EXPECT_EQ(bmp.GetHeight(), want.height) << want.name;
}

wxColour PixelAfterDrawing(const wxBitmap& bmp, wxPoint at, const wxColour& under) {
    // The canvas is 24-bit with no alpha and cleared to `under`, so a fully transparent pixel of
    // `bmp` reads back as exactly `under`.
    wxBitmap canvas(bmp.GetWidth(), bmp.GetHeight(), 24);
    wxMemoryDC dc(canvas);
    dc.SetBackground(wxBrush(under));
    dc.Clear();
    dc.DrawBitmap(bmp, 0, 0);
    wxColour c;
    dc.GetPixel(at, &c);
    return c;
}

}  // namespace

TEST_F(Bitmaps, EveryLoadedBitmapHasTheSizeItsWindowDrawsFor) {
    // These go through wxXmlResource::LoadBitmap, the same way the windows load them, while the
    // unused ones below use loadBitmap.
    for (const NamedSize& want : kLoaded)
        ExpectSize(wxXmlResource::Get()->LoadBitmap(want.name), want);
    // Adding or dropping a row of the table without updating this count fails here.
    EXPECT_EQ(std::size(kLoaded), 34u);
}

TEST_F(Bitmaps, EveryOtherIndexedBitmapIsEmbeddedAtItsSize) {
    for (const NamedSize& want : kUnused)
        ExpectSize(loadBitmap(want.name), want);
    // 34 loaded plus 39 unused gives 73, the number of names the index has.
    EXPECT_EQ(std::size(kLoaded) + std::size(kUnused), 73u);
}

TEST_F(Bitmaps, ImagesAreRegisteredUnderTheIndexPrefix) {
    wxFileSystem fs;
    // The index file and two images, opened by their paths in wx's memory filesystem.
    for (const char* path : {"memory:XRC_resource/resources$._resources.xrc",
                             "memory:XRC_resource/resources$master.png",
                             "memory:XRC_resource/resources$kanalstrip.png"}) {
        std::unique_ptr<wxFSFile> file(fs.OpenFile(path));
        EXPECT_TRUE(file) << path;
    }
}

// Loading master_back still yields the 64 x 210 background.
TEST_F(Bitmaps, DuplicateMasterEntryStillGivesTheMasterBackground) {
    ExpectSize(loadBitmap("master_back"), {"master_back", 64, 210});
}

TEST_F(Bitmaps, UnknownNameGivesAnInvalidBitmapWithoutAMessage) {
    CaptureScope capture;
    // "Kanalstrip" differs from an indexed name only in case, and "master.png" is a file name
    // rather than an index name. Each must fail like an unknown or empty name.
    for (const char* name : {"no_such_bitmap", "", "Kanalstrip", "master.png"})
        EXPECT_FALSE(loadBitmap(name).IsOk()) << name;
    // The streamed front() runs only when the expectation fails, that is when the vector is
    // non-empty.
    EXPECT_TRUE(capture.messages().empty()) << capture.messages().front();
}

TEST_F(Bitmaps, InitialisingAgainIsHarmless) {
    CaptureScope capture;
    // Both initialisations are repeated after the suite set-up has already run them; a later load
    // must still succeed without logging anything.
    InitXmlResource();
    initBitmapResources();
    ExpectSize(loadBitmap("kanalstrip"), {"kanalstrip", 64, 204});
    EXPECT_TRUE(capture.messages().empty()) << capture.messages().front();
}

// The lamps, knobs and button faces are drawn over the strip backgrounds:
// their transparent corners must leave the background visible, also for a
// part cut out of a bitmap (the meters draw only the lit part of the bar).
TEST_F(Bitmaps, TransparentPartsLeaveTheBackgroundVisible) {
    const wxColour under(10, 200, 30);
    EXPECT_EQ(PixelAfterDrawing(loadBitmap("clip_lampa"), {0, 0}, under), under);
    EXPECT_EQ(PixelAfterDrawing(loadBitmap("regel_stor"), {0, 0}, under), under);
    const wxBitmap led = loadBitmap("led");
    // Keeps rows 60 to 131 of the 132-row led, as a meter drawing only part of the bar does. Point
    // (0, 0) of `lower` is the led's (0, 60), and the next probe at (8, 4) is the led's (8, 64).
    const wxBitmap lower = led.GetSubBitmap(wxRect(0, 60, led.GetWidth(), led.GetHeight() - 60));
    EXPECT_EQ(PixelAfterDrawing(lower, {0, 0}, under), under);
    // A lit segment covers the background.
    EXPECT_NE(PixelAfterDrawing(lower, {8, 64 - 60}, under), under);
}
