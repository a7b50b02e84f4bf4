// The preference accessor: the integer reading rule and the folder rule.
#include "ShellTestSupport.h"

#include "app/shell/HostFrame.h"
#include "app/shell/PluginFolders.h"
#include "app/shell/Preferences.h"

#include <gtest/gtest.h>

// Each case pairs the text stored under "Value" with the integer getInt must return. A trailing
// non-digit ends the number ("12abc" gives 12). A leading minus, a leading space, a letter or the
// escaped bytes give 0, and "\t5" gives 95.
TEST(Preferences, IntegersReadByTheFirstByteRule) {
    TempHome home;
    Preferences prefs;
    const std::pair<const char*, int> cases[] = {
        {"256", 256}, {"\t5", 95}, {"-64", 0}, {" 5", 0}, {"12abc", 12}, {"abc", 0}, {"\xc3\xa9", 0}};
    for (const auto& [text, expected] : cases) {
        // Tags any failing expectation with the case's text, so a failure shows which case broke.
        SCOPED_TRACE(text);
        prefs.setString("Value", wxString::FromUTF8(text));
        EXPECT_EQ(prefs.getInt("Value"), expected);
    }
    // A key that was never written reads as 0, the same as text that does not parse.
    EXPECT_EQ(prefs.getInt("Absent"), 0);
}

TEST(Preferences, TextIsUtf8AndRemovalDeletesTheKey) {
    TempHome home;
    Preferences prefs;
    // Non-ASCII text is stored through UTF-8 and must read back equal to what was written.
    const wxString name = wxString::FromUTF8("Sch\xc3\xb6ne Ger\xc3\xa4te");
    prefs.setString("MidiDevice", name);
    EXPECT_EQ(prefs.getString("MidiDevice"), name);
    prefs.setInt("BufferSize", 512);
    // setInt stores the number as text, so getString sees its decimal digits.
    EXPECT_EQ(prefs.getString("BufferSize"), "512");
    prefs.remove("MidiDevice");
    EXPECT_TRUE(prefs.getString("MidiDevice").empty());
}

TEST(Preferences, PluginFolderKeysShiftUnlessKeyZeroIsTheSystemFolder) {
    {
        TempHome home;
        Preferences prefs;
        // Path0 already holds the system folder, so every key keeps its own index, up to Path7.
        prefs.setString("Path0", kSystemPluginFolder);
        prefs.setString("Path1", "/opt/drums");
        prefs.setString("Path7", "/opt/last");
        RunningFrame running;
        EXPECT_EQ(vstSearchPaths[0], kSystemPluginFolder);
        EXPECT_EQ(vstSearchPaths[1], "/opt/drums");
        EXPECT_EQ(vstSearchPaths[7], "/opt/last");
    }
    {
        TempHome home;
        Preferences prefs;
        // Here Path0 is a user folder, so the system folder goes first and each key moves up one
        // index. The shifted Path7 is not among the folders at all.
        prefs.setString("Path0", "/home/me/vst");
        prefs.setString("Path1", "/opt/drums");
        prefs.setString("Path7", "/opt/never-read");
        RunningFrame running;
        EXPECT_EQ(vstSearchPaths[0], kSystemPluginFolder);
        EXPECT_EQ(vstSearchPaths[1], "/home/me/vst");
        EXPECT_EQ(vstSearchPaths[2], "/opt/drums");
        for (const wxString& folder : vstSearchPaths)
            EXPECT_NE(folder, "/opt/never-read");
    }
}

TEST(Preferences, MidiDeviceListWrittenWithItsEndRemoved) {
    TempHome home;
    Preferences prefs;
    // A "MidiDevice3" left from an earlier run must not survive a shorter list being written.
    prefs.setString("MidiDevice3", "stale");
    prefs.setString("MidiDevice", "earlier");
    {
        RunningFrame running;
        // Replaces whatever device list the frame found, so exactly these two names are saved.
        running.frame->midiDeviceNames = wxArrayString();
        running.frame->midiDeviceNames.Add("One");
        running.frame->midiDeviceNames.Add(wxString::FromUTF8("Tw\xc3\xb6"));
        // A forced close that succeeds runs the frame's saving, which the expectations below read
        // back.
        ASSERT_TRUE(running.close(true));
    }
    EXPECT_EQ(prefs.getString("MidiDevice"), "One");
    // The first name goes under the bare key and the second under "MidiDevice2". The stale third
    // key is then removed.
    EXPECT_EQ(prefs.getString("MidiDevice2"), wxString::FromUTF8("Tw\xc3\xb6"));
    EXPECT_TRUE(prefs.getString("MidiDevice3").empty());
    {
        // With no device in use the first name stays for the next start.
        RunningFrame running;
        running.frame->midiDeviceNames.Clear();
        ASSERT_TRUE(running.close(true));
    }
    EXPECT_EQ(prefs.getString("MidiDevice"), "One");
}
