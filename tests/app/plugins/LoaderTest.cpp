// Loading drummers from bundle paths, the messages of every failure (a file
// that cannot be a plug-in refused before the loader sees it), the slot
// limit and the order in which a drummer is taken down.
#include "PluginTestFixture.h"

#include "app/plugins/DrumWindow.h"
#include "app/plugins/KnownPlugins.h"
#include "app/plugins/PluginBundle.h"
#include "app/shell/PluginFolders.h"
#include "common/CraftedElf.h"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

using testdrummer::TestDrummerControl;

namespace {

struct KindCase {
    const char* path;
    int kind;
    const char* displayName;
};

}  // namespace

TEST_F(PluginWindowTest, KindAndDisplayNameComeFromTheFileNameAlone) {
    const KindCase cases[] = {
        {"/usr/lib/vst/KitBox.vst", 10000, "Kitbox"},
        {"/x/Kitcraft.vst", 10001, "Vellmark Drummer"},
        {"/x/SHAKERLINE.VST", 10001, "Vellmark Shakerline"},
        {"C:\\Plug-ins\\brushset.vst", 10001, "Vellmark Brushset"},
        {"/a\\b/Vellmark Kitcraft.vst", 10002, "Vellmark Drummer 2"},
        {"Groovecell.vst", 10003, "Groovecell"},
        {"/x/Groovecell.vst/", 10001, "/x/Groovecell.vst/"},
        {"/x/Other.vst", 10001, "/x/Other.vst"},
        {"/x/KitBox.vst.bak", 10001, "/x/KitBox.vst.bak"},
        {"", 10001, ""},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(frame->getPluginKind(wxString::FromUTF8(c.path)), c.kind);
        EXPECT_EQ(frame->getPluginDisplayName(wxString::FromUTF8(c.path)).utf8_string(), c.displayName);
    }
}

TEST_F(PluginWindowTest, LoadedDrummerIsPreparedInOrder) {
    wxString path = pick(testBundle("KitBox.vst"));
    PluginBundle bundle;
    AEffect* effect = frame->loadDrummer(path, &bundle);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(path, testBundle("KitBox.vst"));
    TestDrummerControl* c = testdrummer::testDrummerControl(effect);
    ASSERT_NE(c, nullptr);
    const VstInt32 expected[] = {effOpen, effSetSampleRate, effSetBlockSize, effMainsChanged};
    ASSERT_GE(c->dispatchCount.load(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(c->dispatches[i].opcode, expected[i]) << i;
        EXPECT_EQ(c->dispatches[i].index, 0);
    }
    EXPECT_EQ(c->dispatches[1].opt, 44100.0f);
    EXPECT_EQ(c->dispatches[2].value, 2048);
    EXPECT_EQ(c->dispatches[3].value, 1);
    testplugins::close(effect);
}

TEST_F(PluginWindowTest, MovedBundleIsFoundAgainInTheFolders) {
    testplugins::TemporaryFolder first, second;
    copyInto("KitBox.vst", second, "KitBox.vst");
    vstSearchPaths[0] = wxString::FromUTF8(first.path());
    vstSearchPaths[3] = wxString::FromUTF8(second.path()) + "/";
    // Any extension is searched as ".vst"; the "/" is inserted even after
    // a folder that ends in one.
    for (const char* given : {"/gone/away/KitBox.vst", "/gone/away/KitBox.component"}) {
        SCOPED_TRACE(given);
        wxString path = wxString::FromUTF8(given);
        PluginBundle bundle;
        AEffect* effect = frame->loadDrummer(path, &bundle);
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(path, vstSearchPaths[3] + "/KitBox.vst");
        testplugins::close(effect);
    }
}

TEST_F(PluginWindowTest, MovedBundleIsFoundWhateverTheCaseOfItsNameOnDisk) {
    testplugins::TemporaryFolder folder;
    copyInto("KitBox.vst", folder, "KITBOX.vst");
    copyInto("Groovecell.vst", folder, "groovecell.vst");
    copyInto("TestDrummer2.vst", folder, "Groovecell.vst");
    vstSearchPaths[1] = wxString::FromUTF8(folder.path());
    struct Case {
        const char* given;
        const char* found;  // as spelt on disk: what a project then stores
    };
    for (const Case& c : {Case{"/gone/KitBox.vst", "/KITBOX.vst"}, Case{"/gone/kitbox.vst", "/KITBOX.vst"},
                          Case{"/gone/Groovecell.vst", "/Groovecell.vst"},
                          Case{"/gone/GROOVECELL.vst", "/Groovecell.vst"}}) {
        SCOPED_TRACE(c.given);
        wxString path = wxString::FromUTF8(c.given);
        PluginBundle bundle;
        AEffect* effect = frame->loadDrummer(path, &bundle);
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(path, vstSearchPaths[1] + c.found);
        testplugins::close(effect);
    }
}

TEST_F(PluginWindowTest, EveryLoaderFailureTellsTheUser) {
    testplugins::TemporaryFolder folder;
    // A 64-bit copy in a folder does not help a 32-bit-only bundle.
    copyInto("TestDrummer2.vst", folder, "TestDrummer32.vst");
    vstSearchPaths[0] = wxString::FromUTF8(folder.path());
    // A file in the user's own folder with needed names and search paths but
    // no symbol, string or hash table: it exports nothing, and the dynamic
    // loader crashes on it.
    const std::string noExports = folder.path() + "/NoExports.vst/Contents/x86_64-linux/NoExports.so";
    testplugins::CraftedElf crafted;
    crafted.needed.assign(8, "libc.so.6");
    crafted.runPaths.assign(8, "$ORIGIN");
    crafted.symbolTables = false;
    ASSERT_TRUE(testplugins::writeCraftedElf(noExports, crafted));
    const wxString noExportsBundle = wxString::FromUTF8(folder.path() + "/NoExports.vst");
    // Files whose tables are named only where the loader does not look: in
    // a first, decoy dynamic section; or whose dynamic section the loader
    // would read beyond what its load segment holds of the file (outside
    // it, or running past it). The loader crashes on each.
    using Layout = testplugins::CraftedElf::Layout;
    std::vector<std::string> craftedFiles = {noExports};
    std::vector<wxString> craftedBundles;
    const std::pair<const char*, Layout> layouts[] = {
        {"Decoy", Layout::DecoyFirst}, {"Outside", Layout::OutsideLoad}, {"PastLoad", Layout::RunsPastLoad}};
    for (const auto& [name, layout] : layouts) {
        testplugins::CraftedElf elf;
        elf.needed = {"libc.so.6"};
        elf.layout = layout;
        craftedFiles.push_back(folder.path() + "/" + name + ".vst/Contents/x86_64-linux/" + name + ".so");
        ASSERT_TRUE(testplugins::writeCraftedElf(craftedFiles.back(), elf));
        craftedBundles.push_back(wxString::FromUTF8(folder.path() + "/" + name + ".vst"));
    }
    std::vector<std::string> handedToLoader;
    SetBundleLoadSeam([&](const std::string& executable) { handedToLoader.push_back(executable); });
    struct Case {
        wxString path;
        wxString text;
    };
    std::vector<Case> cases = {
        {testBundle("TestDrummer32.vst"),
         "Failed to load drummer " + testBundle("TestDrummer32.vst") +
             " because it's 32-bit only and you are currently running tandor in 64-bit mode. See the Help "
             "menu on how to switch modes."},
        {"/nowhere/Kitcraft.vst", "Failed to load drummer Vellmark Drummer."},
        {"Kitcraft", "Failed to load drummer Kitcraft."},
        {"/nowhere/Kitcraft", "Failed to load drummer /nowhere/Kitcraft."},
        {"", "Failed to load drummer ."},
        {testBundle("TestGarbage.vst"), "Failed to load drummer " + testBundle("TestGarbage.vst") + "."},
        {testBundle("TestFiveBytes.vst"), "Failed to load drummer " + testBundle("TestFiveBytes.vst") + "."},
        {testBundle("TestShortElf.vst"), "Failed to load drummer " + testBundle("TestShortElf.vst") + "."},
        {testBundle("TestDrummerNoEntry.vst"),
         "Drummer main entry not found in " + testBundle("TestDrummerNoEntry.vst") + "."},
        {testBundle("TestDrummerNullEntry.vst"),
         "Failed to create drummer instance of " + testBundle("TestDrummerNullEntry.vst") + "."},
        // Refused before it is loaded: GTK 2 would end the program.
        {testBundle("TestDrummerGtk2.vst"),
         "Failed to load drummer " + testBundle("TestDrummerGtk2.vst") +
             " because it uses GTK 2 and cannot run inside tandor."},
        {testBundle("TestDrummerGtk2.vst") + "/Contents/x86_64-linux/TestDrummerGtk2.so",
         "Failed to load drummer " + testBundle("TestDrummerGtk2.vst") +
             "/Contents/x86_64-linux/TestDrummerGtk2.so because it uses GTK 2 and cannot run inside tandor."},
        // Refused before it is loaded, and the program goes on.
        {noExportsBundle,
         "Failed to load drummer " + noExportsBundle + " because it exports nothing and cannot be a plug-in."},
    };
    for (const wxString& bundle : craftedBundles)
        cases.push_back(
            {bundle, "Failed to load drummer " + bundle + " because it exports nothing and cannot be a plug-in."});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.utf8_string());
        wxString path = pick(c.path);
        PluginBundle bundle;
        AEffect* effect = nullptr;
        wxTEST_DIALOG(effect = frame->loadDrummer(path, &bundle), ExpectBox("Drummer Error", c.text));
        EXPECT_EQ(effect, nullptr);
        EXPECT_FALSE(bundle.holdsBundle());
        EXPECT_EQ(path, c.path);
    }
    SetBundleLoadSeam(nullptr);
    // The GTK 2 drummer was never loaded: its library is not in the process.
    EXPECT_EQ(dlopen("libgtk-x11-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD), nullptr);
    // Nor was a file that exports nothing handed to the loader.
    for (const std::string& file : craftedFiles) {
        const std::string loaded = std::filesystem::canonical(file).string();
        EXPECT_EQ(std::count(handedToLoader.begin(), handedToLoader.end(), loaded), 0) << file;
        EXPECT_FALSE(testplugins::mapped(file)) << file;
    }
    // The program goes on: the next drummer loads.
    EXPECT_GE(loadAndAdd(testBundle("TestDrummer2.vst")), 0);
}

TEST_F(PluginWindowTest, LegacyMainEntryLoads) {
    wxString path = pick(testBundle("TestDrummerMainOnly.vst"));
    PluginBundle bundle;
    AEffect* effect = frame->loadDrummer(path, &bundle);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(testdrummer::testDrummerControl(effect)->entry.load(), testdrummer::kEntryMain);
    testplugins::close(effect);
}

TEST_F(PluginWindowTest, ThirteenthDrummerFindsNoSlot) {
    for (int i = 0; i < 12; ++i) {
        ASSERT_EQ(loadAndAdd(testBundle("Groovecell.vst")), i);
        DrumWindow* window = frame->drumWindows[i].load();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->GetTitle(), wxString::Format("Drummer %i", i + 1));
    }
    EXPECT_EQ(frame->drummerCount, 12);
    wxString path = testBundle("Groovecell.vst");
    auto* bundle = new PluginBundle;
    AEffect* effect = frame->loadDrummer(path, bundle);
    ASSERT_NE(effect, nullptr);
    const int before = testdrummer::testDrummerControl(effect)->dispatchCount.load();
    EXPECT_EQ(frame->addDrummer(effect, path, bundle), -1);
    EXPECT_EQ(frame->drummerCount, 12);
    // Nothing was done with the instance: the caller closes it.
    EXPECT_EQ(testdrummer::testDrummerControl(effect)->dispatchCount.load(), before);
    testplugins::close(effect);
    delete bundle;
}

TEST_F(PluginWindowTest, UnloadTakesTheSlotOutBeforeClosingEditorThenInstance) {
    const int slot = loadAndAdd(testBundle("KitBox.vst"));
    ASSERT_EQ(slot, 0);
    DrumWindow* window = frame->drumWindows[slot].load();
    AEffect* effect = window->getEffect();
    TestDrummerControl* c = testdrummer::testDrummerControl(effect);
    ASSERT_NE(engine->slots[slot].load(), nullptr);
    EXPECT_EQ(c->editorOpen.load(), 1);

    frame->removeDrummer(5);  // an empty slot changes nothing
    EXPECT_EQ(frame->drummerCount, 1);

    window->closePlugin();
    EXPECT_EQ(engine->slots[slot].load(), nullptr);
    EXPECT_EQ(frame->drumWindows[slot].load(), nullptr);
    EXPECT_EQ(frame->drummerCount, 0);
    const int n = c->dispatchCount.load();
    ASSERT_GE(n, 2);
    EXPECT_EQ(c->dispatches[n - 2].opcode, effEditClose);
    EXPECT_EQ(c->dispatches[n - 1].opcode, effClose);
    EXPECT_EQ(c->closed.load(), 1);
    EXPECT_EQ(c->editorOpen.load(), 0);

    frame->closeAll();  // nothing left: nothing happens
    EXPECT_EQ(c->dispatchCount.load(), n);
}
