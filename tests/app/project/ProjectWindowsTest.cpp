// Saving and opening with the real windows: a set-up of test drummers (one
// of the large family with its output-channel mixer), the drummer mixer,
// the metronome, the Controller menu and the companion goes to a file and
// comes back whole, and saves back byte for byte; a file naming a plug-in
// that is not there loads the rest and is not made the current project.
#include "ProjectWindowsFixture.h"

#include "app/GuiTestSupport.h"
#include "app/mixer/ChannelPanel.h"
#include "app/mixer/MixerWindow.h"
#include "app/mixer/VellmarkMixer.h"
#include "app/plugins/DrumWindow.h"
#include "app/plugins/PlkWindow.h"
#include "app/shell/PluginFolders.h"
#include "common/TestPlugins.h"
#include "engine/audio/AudioHost.h"
#include "engine/mix/MixerListener.h"

#include <wx/menu.h>

#include <fstream>
#include <iterator>

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& bytes) {
    // Without app, an ofstream truncates, so an earlier file of the same name is replaced.
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

testdrummer::TestDrummerControl& controlOf(AEffect* effect) {
    // Throws when the effect is not a test drummer, so a wrong window fails the test loudly
    // instead of dereferencing null.
    testdrummer::TestDrummerControl* control = testdrummer::testDrummerControl(effect);
    if (!control)
        throw std::runtime_error("not a test drummer");
    return *control;
}

std::string chunkOf(AEffect* effect) {
    testdrummer::TestDrummerControl& control = controlOf(effect);
    // Built with the chunk's size, so zero bytes inside the state are kept.
    return std::string(reinterpret_cast<const char*>(control.chunk), static_cast<std::size_t>(control.chunkSize));
}

// The position of the first dispatcher call with `opcode`, -1 for none.
int firstCall(AEffect* effect, VstInt32 opcode) {
    testdrummer::TestDrummerControl& control = controlOf(effect);
    // The count can pass kMaxDispatchRecords, so the scan stops at the smaller one. A call made
    // after the record buffer is full reads as -1, the same as no call at all.
    int total = control.dispatchCount.load(std::memory_order_acquire);
    for (int i = 0; i < total && i < testdrummer::kMaxDispatchRecords; ++i)
        if (control.dispatches[i].opcode == opcode)
            return i;
    return -1;
}

// The bytes of a literal, zeros inside it included.
template <std::size_t N>
std::string bytes(const char (&text)[N]) {
    // N counts the literal's terminating zero, so N - 1 drops only that one; bytes("a\0b") has N =
    // 4 and gives 3 bytes.
    return std::string(text, N - 1);
}

// Chunks a line-oriented reader would stumble over.
const std::string kKitChunk = bytes("kit\nsize 5\n\0\0volume 3\n");
// Each chunk holds zeros or lines that match the file's own tokens ("size", "}", the companion
// marker), so a reader that parsed the chunk instead of skipping its counted bytes would misread
// the file.
const std::string kCraftChunk = bytes("craft\0\n}\nPLinker\nends in a line end\n");
const std::string kCompanionChunk = bytes("companion\0state\n");

wxArrayString names(std::initializer_list<const char*> list) {
    wxArrayString result;
    for (const char* name : list)
        result.Add(wxString::FromUTF8(name));
    return result;
}

}  // namespace

TEST_F(ProjectWindowsTest, ASavedSetUpOpensWholeAndSavesBackByteForByte) {
    MixerWindow* mixer = frame->mixerWindow;
    ASSERT_NE(mixer, nullptr) << "the main window made no drummer mixer";
    frame->midiDeviceNames = names({"Pads", "Drum Kit", "Keys"});

    // Drummers in slots 0 and 3: the two between are loaded and unloaded.
    ASSERT_EQ(loadDrummer(bundle("KitBox.vst")), 0);
    // Slots 0 to 3 are filled, then 1 and 2 are closed, leaving a gap between the two drummers
    // that are kept.
    ASSERT_EQ(loadDrummer(bundle("KitBox.vst")), 1);
    ASSERT_EQ(loadDrummer(bundle("KitBox.vst")), 2);
    ASSERT_EQ(loadDrummer(bundle("Kitcraft.vst")), 3);
    drummer(1)->closePlugin();
    drummer(2)->closePlugin();
    PumpEvents(std::chrono::milliseconds(20));
    ASSERT_EQ(frame->drummerCount, 2);
    DrumWindow* kit = drummer(0);
    DrumWindow* craft = drummer(3);
    // Only the Kitcraft drummer has an output-channel mixer, which the later strip settings need.
    ASSERT_NE(craft->getVellmarkMixer(), nullptr);
    ASSERT_TRUE(mixer->hasChannel(0) && mixer->hasChannel(3));

    // The drummer strips and the master.
    mixer->setVolume(0, 0.501187f);
    // These values differ from the defaults, so after reopening they can have come only from the
    // file.
    mixer->setMute(0, true);
    mixer->setVolume(3, 2.0f);
    mixer->setSolo(3, true);
    mixer->selectMidiDevices(0, names({"Drum Kit"}));
    mixer->selectMidiDevices(3, names({"Pads", "Keys"}));
    mixer->setMidiChannel(0, 10);
    mixer->setVolume(MASTER_CHANNEL, 0.7f);
    mixer->Move(500, 600);

    // The output-channel mixer: mono and stereo strips, and a second output
    // pair to route to.
    ASSERT_NE(theAudioHost, nullptr);
    // Enabling outputs 2 and 3 gives a second output pair, so route 2 exists; the read-back below
    // confirms the route took before saving.
    theAudioHost->channelEnabled[2] = true;
    theAudioHost->channelEnabled[3] = true;
    frame->updateOutputPairs();
    VellmarkMixer* outputs = craft->getVellmarkMixer();
    const int stripCount = outputs->getStripCount();
    // At least three strips keep strips 0, 1 and the last stereo one distinct.
    ASSERT_GE(stripCount, 3);
    const int stereo = stripCount - 1;  // the room pair
    outputs->setVolume(0, 0.3f);
    outputs->setMute(1, true);
    outputs->setSolo(stereo, true);
    outputs->setVolume(stereo, 1.5f);
    // The stereo strip gets separate left and right positions, both checked after opening.
    outputs->setPan(stereo, 12, false);
    outputs->setPan(stereo, 30, true);
    outputs->setPan(0, 20, false);
    outputs->setRoute(stereo, 2);
    ASSERT_EQ(outputs->getRoute(stereo), 2);

    // The drummer windows and their plug-ins' states.
    kit->Move(30, 40);
    kit->Show();
    craft->Move(200, 220);
    craft->Hide();
    kit->setChunk(kKitChunk.data(), kKitChunk.size());
    craft->setChunk(kCraftChunk.data(), kCraftChunk.size());

    // Engine, metronome and Controller menu.
    engine->setTempo(133);
    engine->setTimeSigNumerator(7);
    engine->setTimeSigDenominator(8);
    engine->setClickInterval(0.5f);
    const std::uint64_t clicks = engine->getClickCount();
    // The click indices 2 and 3 are set only when that many clicks exist. The names are read back
    // either way, so the later check does not depend on which click sounds are installed.
    if (clicks > 3) {
        engine->setAccentClick(2);
        engine->setClick(3);
    }
    const std::string accentName = engine->getAccentClickName();
    const std::string clickName = engine->getClickName();
    engine->setAccentClickVolume(0.8f);
    engine->setClickVolume(0.25f);
    // Sets preset 101, which is later read from hiHatPreset. For the CC-offset item, the check
    // mark is set first and setController is then called with the item's id.
    frame->setController(101);
    ASSERT_NE(frame->controllerMenu, nullptr);
    frame->controllerMenu->Check(ID_CONTROLLER_CC_OFFSET, true);
    frame->setController(ID_CONTROLLER_CC_OFFSET);
    frame->controllerMenu->Check(ID_CONTROLLER_FLIP, true);

    // The companion.
    frame->startPLinker();
    ASSERT_NE(frame->plkWindow, nullptr);
    frame->plkWindow->setMidiChannel(5);
    frame->plkWindow->Move(300, 50);
    frame->plkWindow->setChunk(kCompanionChunk.data(), kCompanionChunk.size());
    // Lets the moves and state changes settle before the save reads them.
    PumpEvents(std::chrono::milliseconds(50));

    const std::string first = file("groove.tdp");
    ASSERT_TRUE(frame->saveProject(wxString::FromUTF8(first)));
    // A successful save makes the saved file the current project.
    EXPECT_EQ(frame->projectPath.utf8_string(), first);
    const std::string saved = readFile(first);
    ASSERT_FALSE(saved.empty());

    // Everything goes, and the values the file holds are changed.
    frame->closeAll();
    // After closeAll, every value the file holds is changed, so the checks after opening pass only
    // if open restored them.
    PumpEvents(std::chrono::milliseconds(20));
    ASSERT_EQ(frame->drummerCount, 0);
    ASSERT_EQ(frame->plkWindow, nullptr);
    engine->setTempo(90);
    engine->setTimeSigNumerator(4);
    engine->setTimeSigDenominator(4);
    engine->setClickInterval(1.0f);
    engine->setAccentClickVolume(1.0f);
    engine->setClickVolume(1.0f);
    mixer->setVolume(MASTER_CHANNEL, 1.0f);
    frame->setController(100);
    frame->controllerMenu->Check(ID_CONTROLLER_CC_OFFSET, false);
    frame->setController(ID_CONTROLLER_CC_OFFSET);
    frame->controllerMenu->Check(ID_CONTROLLER_FLIP, false);

    bool opened = false;
    {
        // Any dialog during the open fails the test and is cancelled.
        NoDialogExpectedHere none;
        opened = frame->open(wxString::FromUTF8(first));
    }
    ASSERT_TRUE(opened);
    PumpEvents(std::chrono::milliseconds(50));
    EXPECT_EQ(frame->projectPath.utf8_string(), first);

    // The drummers, in their file order from the lowest slot.
    ASSERT_EQ(frame->drummerCount, 2);
    // The file keeps no gaps: the drummer saved from slot 3 comes back in slot 1.
    kit = drummer(0);
    craft = drummer(1);
    ASSERT_NE(kit, nullptr);
    ASSERT_NE(craft, nullptr);
    EXPECT_EQ(kit->getPath().utf8_string(), bundle("KitBox.vst"));
    EXPECT_EQ(craft->getPath().utf8_string(), bundle("Kitcraft.vst"));
    EXPECT_EQ(chunkOf(kit->getEffect()), kKitChunk);
    EXPECT_EQ(chunkOf(craft->getEffect()), kCraftChunk);
    // A drummer has its state before the engine and its editor see it.
    for (DrumWindow* window : {kit, craft}) {
        // The editor must also have opened: a -1 for no effEditOpen call would fail the
        // comparison.
        int setChunk = firstCall(window->getEffect(), effSetChunk);
        EXPECT_GE(setChunk, 0);
        EXPECT_LT(setChunk, firstCall(window->getEffect(), effEditOpen));
    }
    EXPECT_EQ(kit->GetPosition(), wxPoint(30, 40));
    EXPECT_EQ(craft->GetPosition(), wxPoint(200, 220));
    EXPECT_TRUE(kit->IsShown());
    EXPECT_FALSE(craft->IsShown());
    EXPECT_EQ(kit->getMidiChannel(), 10);
    // Never set before saving, so 0 is the value that comes back.
    EXPECT_EQ(craft->getMidiChannel(), 0);
    ASSERT_TRUE(mixer->hasChannel(0) && mixer->hasChannel(1));
    EXPECT_EQ(mixer->getChannel(0)->getMidiChannel(), 10);
    EXPECT_EQ(mixer->getChannel(1)->getMidiChannel(), 0);
    // Volumes are compared within a tolerance, not exactly.
    EXPECT_NEAR(mixer->getVolume(0), 0.501187f, 1e-3f);
    EXPECT_NEAR(mixer->getVolume(1), 2.0f, 0.1f);
    EXPECT_TRUE(mixer->isMuted(0));
    EXPECT_FALSE(mixer->isSoloed(0));
    EXPECT_FALSE(mixer->isMuted(1));
    EXPECT_TRUE(mixer->isSoloed(1));
    EXPECT_EQ(mixer->getSelectedMidiDevices(0), names({"Drum Kit"}));
    EXPECT_EQ(mixer->getSelectedMidiDevices(1), names({"Pads", "Keys"}));
    EXPECT_NEAR(mixer->getVolume(MASTER_CHANNEL), 0.7f, 0.05f);

    outputs = craft->getVellmarkMixer();
    ASSERT_NE(outputs, nullptr);
    ASSERT_EQ(outputs->getStripCount(), stripCount);
    EXPECT_NEAR(outputs->getVolume(0), 0.3f, 0.03f);
    EXPECT_TRUE(outputs->isMuted(1));
    EXPECT_FALSE(outputs->isMuted(0));
    EXPECT_TRUE(outputs->isSoloed(stereo));
    EXPECT_NEAR(outputs->getVolume(stereo), 1.5f, 0.1f);
    EXPECT_EQ(outputs->getPan(stereo, false), 12);
    EXPECT_EQ(outputs->getPan(stereo, true), 30);
    EXPECT_EQ(outputs->getPan(0, false), 20);
    EXPECT_EQ(outputs->getRoute(stereo), 2);
    // The route of strip 0 was never set; it comes back as 1.
    EXPECT_EQ(outputs->getRoute(0), 1);

    // Engine, metronome and Controller menu.
    EXPECT_EQ(engine->getTempo(), 133.0);
    // The tempo was set to a whole 133, so it comes back exactly.
    EXPECT_EQ(engine->getTimeSigNumerator(), 7);
    EXPECT_EQ(engine->getTimeSigDenominator(), 8);
    EXPECT_FLOAT_EQ(engine->getClickInterval(), 0.5f);
    EXPECT_EQ(engine->getAccentClickName(), accentName);
    EXPECT_EQ(engine->getClickName(), clickName);
    EXPECT_FLOAT_EQ(engine->getAccentClickVolume(), 0.8f);
    EXPECT_FLOAT_EQ(engine->getClickVolume(), 0.25f);
    // The preset given by setController(101) before saving.
    EXPECT_EQ(engine->hiHatPreset.load(), 101);
    EXPECT_TRUE(frame->controllerMenu->IsChecked(ID_CONTROLLER_CC_OFFSET));
    EXPECT_TRUE(frame->controllerMenu->IsChecked(ID_CONTROLLER_FLIP));

    // The companion gets its state once it is in the engine.
    PlkWindow* companion = frame->plkWindow;
    ASSERT_NE(companion, nullptr);
    EXPECT_EQ(chunkOf(companion->getEffect()), kCompanionChunk);
    // This is the opposite order to the drummers: the companion's state is set after its editor
    // opens. A missing effSetChunk call (-1) fails here.
    EXPECT_GT(firstCall(companion->getEffect(), effSetChunk), firstCall(companion->getEffect(), effEditOpen));
    EXPECT_EQ(companion->getMidiChannel(), 5);
    EXPECT_EQ(companion->GetPosition(), wxPoint(300, 50));
    // Shown again after opening, even though it was never explicitly shown.
    EXPECT_TRUE(companion->IsShown());

    // Saved again, the file is the same.
    const std::string second = file("again.tdp");
    ASSERT_TRUE(frame->saveProject(wxString::FromUTF8(second)));
    // An identical second save shows that the round trip neither lost nor reformatted any value.
    EXPECT_EQ(readFile(second), saved);
}

TEST_F(ProjectWindowsTest, AMissingPlugInIsReportedAndTheFileIsNotMadeCurrent) {
    const std::string kit = bundle("KitBox.vst");
    const std::string craft = bundle("Kitcraft.vst");
    const std::string missing = "/nowhere/Missing Drums.vst";
    // Builds one version-5 drummer record: the mixer-channel lines, the window lines, a size equal
    // to the chunk's byte count, the path line, then the raw chunk with no line end after it. With
    // chunk "first" it ends in "size 5\n<path>\nfirst".
    auto record = [](const std::string& path, int channel, const std::string& chunk) {
        return "volume 1\nsolo 0\nmute 0\nMIDIdevices 0 \nmidiChannel " + std::to_string(channel) +
               "\nxpos 10\nypos 20\niconized 0\nshown 1\nsize " + std::to_string(chunk.size()) + "\n" + path +
               "\n" + chunk;
    };
    std::string text = "SaveFileVersion 5\ntempo 100\nDrummers\n";
    text += record(kit, 1, "first");
    // The missing plug-in's chunk contains its own "size 99" line. The reader must skip exactly
    // the declared 14 bytes to find the third record.
    text += record(missing, 2, "lost\nsize 99\n");
    text += record(craft, 3, "third");
    // The channel block follows the third record and belongs to its output mixer; the muted strip
    // 0 is checked below.
    text += "nrChannels 1\n{\nvolume 0.5\nsolo 0\nmute 1\nroute 1\npanL 7\npanR 38\n}\n\n";
    const std::string path = file("missing.tdp");
    writeFile(path, text);
    // A current path set beforehand shows that the open clears it, not merely leaves it alone.
    frame->projectPath = "/somewhere/else.tdp";

    bool opened = false;
    // The open must raise exactly this message box, which is answered with OK.
    wxTEST_DIALOG(opened = frame->open(wxString::FromUTF8(path)),
                  ExpectMessage("Drummer Error", "Failed to load drummer " + missing + "."));
    EXPECT_TRUE(opened);
    EXPECT_TRUE(frame->projectPath.empty());
    // The missing record is skipped, so the third record's drummer takes slot 1.
    ASSERT_EQ(frame->drummerCount, 2);
    EXPECT_EQ(chunkOf(drummer(0)->getEffect()), "first");
    EXPECT_EQ(drummer(0)->getMidiChannel(), 1);
    EXPECT_EQ(chunkOf(drummer(1)->getEffect()), "third");
    EXPECT_EQ(drummer(1)->getMidiChannel(), 3);
    ASSERT_NE(drummer(1)->getVellmarkMixer(), nullptr);
    EXPECT_TRUE(drummer(1)->getVellmarkMixer()->isMuted(0));
    EXPECT_EQ(engine->getTempo(), 100.0);
}

TEST_F(ProjectWindowsTest, ARecordWithoutAFreeSlotClosesItsInstance) {
    const std::string kit = bundle("KitBox.vst");
    std::string text = "SaveFileVersion 5\nDrummers\n";
    // Thirteen records of three-byte chunks. Only twelve drummers are placed, so the thirteenth
    // finds every slot taken.
    for (int i = 0; i < 13; ++i)
        text += "volume 1\nsolo 0\nmute 0\nMIDIdevices 0 \nmidiChannel 0\nxpos 0\nypos 0\niconized 0\nshown 0\n"
                "size 3\n" +
                kit + "\nrec";
    const std::string path = file("thirteen.tdp");
    writeFile(path, text);

    // The counts are taken before the open, since earlier tests in the same process may already
    // have made instances.
    const auto [madeBefore, closedBefore] = testplugins::instancesOf(kit).counts();
    ASSERT_GE(madeBefore, 0);

    EXPECT_TRUE(frame->open(wxString::FromUTF8(path)));
    EXPECT_EQ(frame->drummerCount, 12);
    // A file that did not fully load is not made the current project.
    EXPECT_TRUE(frame->projectPath.empty());
    const auto [made, closed] = testplugins::instancesOf(kit).counts();
    // All thirteen instances are made, and only the one left without a slot is closed.
    EXPECT_EQ(made - madeBefore, 13);
    EXPECT_EQ(closed - closedBefore, 1);
}

TEST_F(ProjectWindowsTest, AFirstVersionFilePlacesTheWindows) {
    const std::string kit = bundle("KitBox.vst");
    const std::string craft = bundle("Kitcraft.vst");
    // A version-1 file: its records have no iconized or MIDIdevices lines. The volumes 30 and 27
    // come back at the checked value 3.981.
    std::string text = "SaveFileVersion 1\ntempo 301\nMasterVolume 27\nhihat-preset 102\nmixxpos 400\nmixypos 300\n"
                       "volume 30\nsolo 1\nmute 0\nmidiChannel 4\nxpos 120\nypos 90\nshown 1\nsize 5\n" +
                       kit + "\nfirst";
    // The second record's chunk is followed directly by its output-channel block, with no line end
    // between.
    text += "\nvolume 30\nsolo 0\nmute 1\nmidiChannel 0\nxpos -1\nypos 10\nshown 0\nsize 6\n" + craft +
            "\nsecond\nnrChannels 1\n{\nvolume 20\nsolo 0\nmute 1\nroute 1\npanL 7\npanR 38\n}";
    const std::string path = file("first.tdp");
    writeFile(path, text);
    engine->setTempo(90);
    // Recorded so the check below can show that the first drummer's position does not move the
    // main window.
    const wxPoint mainBefore = frame->GetPosition();

    {
        NoDialogExpectedHere none;
        EXPECT_TRUE(frame->open(wxString::FromUTF8(path)));
    }
    PumpEvents(std::chrono::milliseconds(50));
    EXPECT_EQ(frame->projectPath.utf8_string(), path);
    EXPECT_EQ(engine->getTempo(), 120.0);  // 301 is no tempo
    EXPECT_EQ(engine->hiHatPreset.load(), 102);
    ASSERT_EQ(frame->drummerCount, 2);
    // The first drummer's window goes to its position; the main window
    // keeps its place with the menus.
    EXPECT_EQ(drummer(0)->GetPosition(), wxPoint(120, 90));
    EXPECT_EQ(frame->GetPosition(), mainBefore);
    EXPECT_EQ(frame->mixerWindow->GetPosition(), wxPoint(400, 300));
    EXPECT_TRUE(drummer(0)->IsShown());
    EXPECT_FALSE(drummer(1)->IsShown());
    EXPECT_EQ(drummer(0)->getMidiChannel(), 4);
    EXPECT_EQ(chunkOf(drummer(0)->getEffect()), "first");
    EXPECT_EQ(chunkOf(drummer(1)->getEffect()), "second");
    // Stored rows at the faders' tops.
    EXPECT_NEAR(frame->mixerWindow->getVolume(0), 3.981f, 0.01f);
    // The master volume comes from MasterVolume 27 and the drummer's volume from 30; both read as
    // 3.981.
    EXPECT_NEAR(frame->mixerWindow->getVolume(MASTER_CHANNEL), 3.981f, 0.01f);
    EXPECT_TRUE(frame->mixerWindow->isSoloed(0));
    EXPECT_TRUE(frame->mixerWindow->isMuted(1));
    ASSERT_NE(drummer(1)->getVellmarkMixer(), nullptr);
    EXPECT_TRUE(drummer(1)->getVellmarkMixer()->isMuted(0));
    // A mono strip: its knob at 7 was set by hand, which its right position
    // now says (the 38 read there has no knob to move).
    EXPECT_EQ(drummer(1)->getVellmarkMixer()->getPan(0, false), 7);
    EXPECT_EQ(drummer(1)->getVellmarkMixer()->getPan(0, true), 0);
}

TEST_F(ProjectWindowsTest, ACompanionThatCannotLoadIsReadPast) {
    // Clearing every folder means the companion cannot be found anywhere.
    for (wxString& folder : vstSearchPaths)
        folder.clear();  // no Plinker anywhere
    const std::string kit = bundle("KitBox.vst");
    const std::string record = "volume 1\nsolo 0\nmute 0\nMIDIdevices 0 \nmidiChannel 2\nxpos 0\nypos 0\n"
                               "iconized 0\nshown 1\nsize 3\n" +
                               kit + "\nabc";
    // The companion's chunk holds what would read as a drummer record.
    const std::string companion = record;
    // The companion's chunk is a complete drummer record. Only skipping it by its Size keeps it
    // from being read as a second drummer, which the count of 1 below confirms.
    const std::string text = "SaveFileVersion 5\nDrummers\n" + record + "\nPLinker\nPosition 10 10\nShown 1\nSize " +
                             std::to_string(companion.size()) + "\nMidiChannel 0\nData\n" + companion;
    const std::string path = file("companion.tdp");
    writeFile(path, text);
    // With no plug-in folder, the drummer loads as one the user picked.
    frame->rememberUserPickedPlugin(wxString::FromUTF8(kit));

    bool opened = false;
    // Some message box must appear; it is cancelled, and its text is not checked.
    wxTEST_DIALOG(opened = frame->open(wxString::FromUTF8(path)), wxExpectModal<wxMessageDialog>(wxID_CANCEL));
    EXPECT_TRUE(opened);
    EXPECT_EQ(frame->plkWindow, nullptr);
    EXPECT_EQ(frame->drummerCount, 1);
    // The companion was not loaded, so the file is not made current.
    EXPECT_TRUE(frame->projectPath.empty());
}
