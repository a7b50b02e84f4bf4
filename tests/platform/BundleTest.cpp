/*
 * Checks Bundle on test drummer plug-ins: opening resolves one executable and reads its ELF
 * architectures without loading it, loadExecutable then loads it, and mainEntry or functionPointer
 * find symbols only after a load that succeeded. A TestDrummerControl block in the plug-in records
 * its entry point, setup, process calls and dispatches, so tests read there what the host actually
 * did. The usual order is open, load, entry, prepare, process, close. SetBundleLoadSeam runs a
 * hook between the checks and the load, so tests can change files in that window.
 */
#include "common/TestPlugins.h"
#include "platform/Bundle.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using testplugins::bundlePath;
using testdrummer::TestDrummerControl;

namespace {

// A failed open gives the single value -1, which matches no expected list, the empty one included.
std::vector<std::int32_t> architecturesOf(const std::string& bundleName) {
    std::unique_ptr<Bundle> bundle = Bundle::open(bundlePath(bundleName));
    return bundle ? bundle->architectures() : std::vector<std::int32_t>(1, -1);
}

}  // namespace

TEST(Bundle, LoadsTestDrummerCallsEntryAndRendersABlock) {
    std::string error;
    std::unique_ptr<Bundle> bundle = Bundle::open(bundlePath("TestDrummer2.vst"), &error);
    ASSERT_TRUE(bundle) << error;
    // Opening only resolves and inspects; nothing is loaded until loadExecutable.
    EXPECT_FALSE(bundle->isLoaded());
    ASSERT_TRUE(bundle->loadExecutable()) << bundle->errorText();
    VstPluginMainProc entry = bundle->mainEntry();
    ASSERT_NE(entry, nullptr) << bundle->errorText();

    AEffect* effect = entry(&testplugins::minimalHostCallback);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->numOutputs, 2);
    EXPECT_EQ(effect->numInputs, 2);
    // The control checks below show that prepare leaves a sample rate of 44100, a block size of
    // 2048 and mains on.
    testplugins::prepare(effect);

    TestDrummerControl* control = testdrummer::testDrummerControl(effect);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->entry, testdrummer::kEntryVstPluginMain);
    EXPECT_EQ(control->hostVersionAtEntry, 2400);
    EXPECT_EQ(control->sampleRate, 44100.0f);
    EXPECT_EQ(control->blockSize, 2048);
    EXPECT_EQ(control->mainsOn, 1);

    // The buffers start at 9, so a frame the plug-in did not write would show; the first, last and
    // a middle frame must hold each channel's level.
    std::vector<float> left(2048, 9.0f), right(2048, 9.0f);
    float* outputs[] = {left.data(), right.data()};
    // Inputs are null here, and nullInputsCalls counts exactly that case.
    effect->processReplacing(effect, nullptr, outputs, 2048);
    EXPECT_EQ(left[0], control->level[0].load());
    EXPECT_EQ(left[2047], control->level[0].load());
    EXPECT_EQ(right[100], control->level[1].load());
    EXPECT_EQ(control->processCalls, 1);
    EXPECT_EQ(control->nullInputsCalls, 1);

    // Closing must end with effEditClose and then effClose; n is checked to be at least 2 before
    // the last two entries are read.
    testplugins::close(effect);
    EXPECT_EQ(control->closed, 1);
    const int n = control->dispatchCount;
    ASSERT_GE(n, 2);
    EXPECT_EQ(control->dispatches[n - 2].opcode, effEditClose);
    EXPECT_EQ(control->dispatches[n - 1].opcode, effClose);
}

// A path to a .so itself opens as a bundle whose executable is that same path.
TEST(Bundle, PlainSharedObjectIsABundleOfItself) {
    const std::string so = bundlePath("TestDrummer1.vst/Contents/x86_64-linux/TestDrummer1.so");
    std::unique_ptr<Bundle> bundle = Bundle::open(so);
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->executablePath(), so);
    EXPECT_EQ(bundle->architectures(), std::vector<std::int32_t>{kBundleArchitectureX86_64});
    ASSERT_TRUE(bundle->loadExecutable()) << bundle->errorText();
    EXPECT_NE(bundle->mainEntry(), nullptr);
}

// A universal executable lists both architectures, i386 first; files without a usable ELF header
// list none rather than failing to open.
TEST(Bundle, ReadsArchitecturesFromElfHeaders) {
    struct Case {
        const char* bundle;
        std::vector<std::int32_t> codes;
    };
    const Case cases[] = {
        {"TestDrummer2.vst", {kBundleArchitectureX86_64}},
        {"TestDrummer32.vst", {kBundleArchitectureI386}},
        {"TestDrummerUniversal.vst", {kBundleArchitectureI386, kBundleArchitectureX86_64}},
        {"TestDrummerPPC.vst", {0x00100000 | 20}},
        {"TestGarbage.vst", {}},
        {"TestShortElf.vst", {}},
        {"TestEmpty.vst", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(architecturesOf(c.bundle), c.codes) << c.bundle;
    }
}

// Each of these opens but cannot load; after the failed load a reason is set and both symbol
// lookups give null.
TEST(Bundle, ExecutablesThatCannotLoadFailWithAReason) {
    for (const char* name : {"TestDrummer32.vst", "TestDrummerPPC.vst", "TestGarbage.vst", "TestShortElf.vst",
                             "TestEmpty.vst"}) {
        std::unique_ptr<Bundle> bundle = Bundle::open(bundlePath(name));
        ASSERT_TRUE(bundle) << name;
        EXPECT_FALSE(bundle->loadExecutable()) << name;
        EXPECT_FALSE(bundle->errorText().empty()) << name;
        EXPECT_EQ(bundle->mainEntry(), nullptr) << name;
        EXPECT_EQ(bundle->functionPointer("VSTPluginMain"), nullptr) << name;
    }
}

// Unlike TestGarbage.vst as a bundle, which opens and fails only at load, its executable named
// directly fails at open, as do an empty path and a missing bundle.
TEST(Bundle, OpeningNothingOrAForeignFileFails) {
    const std::string garbage = bundlePath("TestGarbage.vst/Contents/x86_64-linux/TestGarbage.so");
    for (const std::string& path : {std::string(), bundlePath("NoSuchBundle.vst"), garbage}) {
        std::string error;
        EXPECT_FALSE(Bundle::open(path, &error)) << path;
        EXPECT_FALSE(error.empty()) << path;
    }
}

// Each drummer exports only some of the entry names, and control->entry records the one the loader
// called.
TEST(Bundle, EntryLookupPrefersVstPluginMainThenMainMachoThenMain) {
    struct Case {
        const char* bundle;
        testdrummer::Entry entry;
    };
    const Case cases[] = {
        {"TestDrummer2.vst", testdrummer::kEntryVstPluginMain},
        {"TestDrummerMachoOnly.vst", testdrummer::kEntryMainMacho},
        {"TestDrummerMainOnly.vst", testdrummer::kEntryMain},
    };
    for (const Case& c : cases) {
        testplugins::TestPlugin plugin(c.bundle);
        ASSERT_TRUE(plugin.ok()) << c.bundle << ": " << plugin.error();
        EXPECT_EQ(plugin.control()->entry, c.entry) << c.bundle;
    }
}

TEST(Bundle, BundleWithoutEntryOrInstanceGivesNone) {
    std::unique_ptr<Bundle> bundle = Bundle::open(bundlePath("TestDrummerNoEntry.vst"));
    ASSERT_TRUE(bundle);
    ASSERT_TRUE(bundle->loadExecutable()) << bundle->errorText();
    // The test binary has a "main" of its own: it must not be taken for the plug-in's.
    EXPECT_EQ(bundle->mainEntry(), nullptr);
    EXPECT_FALSE(bundle->errorText().empty());

    // instantiate must give null and fill in an error for this bundle too.
    std::string error;
    EXPECT_EQ(testplugins::instantiate(bundlePath("TestDrummerNullEntry.vst"), &testplugins::minimalHostCallback,
                                       &error),
              nullptr);
    EXPECT_FALSE(error.empty());
}

TEST(Bundle, KnownBundleNamesAndCompanionLoad) {
    struct Case {
        const char* bundle;
        const char* product;
        int outputs;
    };
    const Case cases[] = {
        {"KitBox.vst", "KitBox", 2},           {"Kitcraft.vst", "Kitcraft", 16},
        {"Shakerline.vst", "Shakerline", 16},  {"Brushset.vst", "Brushset", 16},
        {"Vellmark Kitcraft.vst", "Vellmark Kitcraft", 16},
        {"Groovecell.vst", "Groovecell", 2},   {"Plinker.vst", "Plinker", 2},
    };
    for (const Case& c : cases) {
        testplugins::TestPlugin plugin(c.bundle);
        ASSERT_TRUE(plugin.ok()) << c.bundle << ": " << plugin.error();
        // A zeroed 256-byte buffer keeps the product text terminated however much the plug-in
        // writes short of that.
        char product[256] = {};
        plugin.effect()->dispatcher(plugin.effect(), effGetProductString, 0, 0, product, 0.0f);
        EXPECT_STREQ(product, c.product);
        EXPECT_EQ(plugin.effect()->numOutputs, c.outputs) << c.bundle;
    }
}

// Six contents are each too short or not ELF: 0, 1, 4 and 7 bytes, 20 zero bytes, and plain text.
TEST(ElfArchitecture, ShortAndForeignFilesHaveNone) {
    const std::string dir = ::testing::TempDir();
    const std::vector<std::string> contents = {"", "\x7f", "\x7f" "ELF", std::string("\x7f" "ELF\x03\x01\x01", 7),
                                               std::string(20, '\0'), "MZ this is something else entirely"};
    for (std::size_t i = 0; i < contents.size(); ++i) {
        const std::string file = dir + "/elf-case-" + std::to_string(i);
        // The temporary stream is flushed and closed at the end of this statement, before the file
        // is read back.
        std::ofstream(file, std::ios::binary) << contents[i];
        EXPECT_FALSE(ReadElfArchitecture(file)) << i;
        std::remove(file.c_str());
    }
    // A missing file gives no architecture either.
    EXPECT_FALSE(ReadElfArchitecture(dir + "/no-such-file"));
}

// A copy keeps its executable's architectures, and a copy that loads reports its new folder name
// as its product, e.g. "Brushset" for Brushset.vst.
TEST(Bundle, CopiesUnderOtherNamesKeepTheirExecutablesAndNameThemselves) {
    testplugins::TemporaryFolder folder;
    ASSERT_FALSE(folder.path().empty());
    struct Case {
        const char* source;
        const char* target;
        std::vector<std::int32_t> codes;
        bool hasEntry;
    };
    const Case cases[] = {
        {"TestDrummer2.vst", "Brushset.vst", {kBundleArchitectureX86_64}, true},
        {"TestDrummerUniversal.vst", "Vellmark Kitcraft.vst", {kBundleArchitectureI386, kBundleArchitectureX86_64}, true},
        {"TestDrummer32.vst", "Plinker.vst", {kBundleArchitectureI386}, false},
        {"TestDrummerNoEntry.vst", "KitBox.vst", {kBundleArchitectureX86_64}, false},
    };
    for (const Case& c : cases) {
        const std::string path = testplugins::copyBundle(c.source, folder.path(), c.target);
        ASSERT_EQ(path, folder.path() + "/" + c.target);
        std::unique_ptr<Bundle> bundle = Bundle::open(path);
        ASSERT_TRUE(bundle) << c.target;
        EXPECT_EQ(bundle->architectures(), c.codes) << c.target;
        if (!c.hasEntry) {
            // && stops after a failed load, so mainEntry is asked only of a loaded executable;
            // either failure passes.
            EXPECT_FALSE(bundle->loadExecutable() && bundle->mainEntry()) << c.target;
            continue;
        }
        AEffect* effect = testplugins::instantiate(path, &testplugins::minimalHostCallback);
        ASSERT_NE(effect, nullptr) << c.target;
        char product[256] = {};
        effect->dispatcher(effect, effGetProductString, 0, 0, product, 0.0f);
        EXPECT_EQ(std::string(product) + ".vst", c.target);
        testplugins::close(effect);
    }
}

// The executable is resolved once, when the bundle is opened: a link changed
// afterwards does not change what loads, and a file replaced at the resolved
// path is refused rather than loaded unchecked.
TEST(Bundle, LoadsTheExecutableResolvedWhenOpened) {
    testplugins::TemporaryFolder folder;
    const std::string two = folder.path() + "/two.so";
    const std::string sixteen = folder.path() + "/sixteen.so";
    ASSERT_TRUE(testplugins::placeExecutable("TestDrummer2.vst", two));
    ASSERT_TRUE(testplugins::placeExecutable("TestDrummer16.vst", sixteen));
    const std::string link = folder.path() + "/link.so";
    // link.so points at the two-output drummer when the bundle is opened.
    ASSERT_EQ(symlink(two.c_str(), link.c_str()), 0);

    std::unique_ptr<Bundle> bundle = Bundle::open(link);
    ASSERT_TRUE(bundle);
    // Opening stores the canonical target, not the link.
    EXPECT_EQ(bundle->executablePath(), std::filesystem::canonical(two).string());
    // The hook runs inside loadExecutable and repoints the link at the sixteen-output drummer; two
    // outputs below show the stored path was used.
    SetBundleLoadSeam([&](const std::string&) {
        std::filesystem::remove(link);
        std::filesystem::create_symlink(sixteen, link);
    });
    ASSERT_TRUE(bundle->loadExecutable()) << bundle->errorText();
    // The seam is global, so it is cleared before anything else loads.
    SetBundleLoadSeam(nullptr);
    AEffect* effect = bundle->mainEntry()(&testplugins::minimalHostCallback);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->numOutputs, 2);
    testplugins::close(effect);

    // The resolved file itself replaced between the check and the load.
    const std::string replaced = folder.path() + "/replaced.so";
    ASSERT_TRUE(testplugins::placeExecutable("TestDrummer2.vst", replaced));
    bundle = Bundle::open(replaced);
    ASSERT_TRUE(bundle);
    // The hook gets the canonical path and swaps new content in with a rename, so the file at that
    // path changes between the check and the load.
    SetBundleLoadSeam([&](const std::string& executable) {
        EXPECT_EQ(executable, std::filesystem::canonical(replaced).string());
        std::filesystem::copy_file(sixteen, replaced + ".new");
        std::filesystem::rename(replaced + ".new", replaced);
    });
    // Loading must be refused, and the bundle must stay unloaded.
    EXPECT_FALSE(bundle->loadExecutable());
    SetBundleLoadSeam(nullptr);
    EXPECT_FALSE(bundle->isLoaded());
}

// A bare file name is the file in the current folder, for the check and for
// the load alike; the library path is never searched.
TEST(Bundle, ABareNameIsTheFileInTheCurrentFolder) {
    testplugins::TemporaryFolder folder;
    // Named like a library the process has loaded from the library path.
    ASSERT_TRUE(testplugins::placeExecutable("TestDrummer2.vst", folder.path() + "/libX11.so.6"));
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    std::unique_ptr<Bundle> bundle = Bundle::open("libX11.so.6");
    // The load is done before the folder is restored, and the folder is restored before any
    // assertion, so a failure cannot leave the process in the temporary folder.
    const bool loaded = bundle && bundle->loadExecutable();
    std::filesystem::current_path(before);
    ASSERT_TRUE(loaded);
    // The bare name resolves to the canonical current folder plus the name.
    EXPECT_EQ(bundle->executablePath(), std::filesystem::canonical(folder.path()).string() + "/libX11.so.6");
    VstPluginMainProc entry = bundle->mainEntry();
    ASSERT_NE(entry, nullptr) << bundle->errorText();
    AEffect* effect = entry(&testplugins::minimalHostCallback);
    ASSERT_NE(effect, nullptr);
    testplugins::close(effect);
}
