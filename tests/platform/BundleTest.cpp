#include "common/TestPlugins.h"
#include "platform/Bundle.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using testplugins::bundlePath;
using testdrummer::TestDrummerControl;

namespace {

std::vector<std::int32_t> architecturesOf(const std::string& bundleName) {
    std::unique_ptr<Bundle> bundle = Bundle::open(bundlePath(bundleName));
    return bundle ? bundle->architectures() : std::vector<std::int32_t>{{-1}};
}

}  // namespace

TEST(Bundle, LoadsTestDrummerCallsEntryAndRendersABlock) {
    std::string error;
    std::unique_ptr<Bundle> bundle = Bundle::open(bundlePath("TestDrummer2.vst"), &error);
    ASSERT_TRUE(bundle) << error;
    EXPECT_FALSE(bundle->isLoaded());
    ASSERT_TRUE(bundle->loadExecutable()) << bundle->errorText();
    VstPluginMainProc entry = bundle->mainEntry();
    ASSERT_NE(entry, nullptr) << bundle->errorText();

    AEffect* effect = entry(&testplugins::minimalHostCallback);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->numOutputs, 2);
    EXPECT_EQ(effect->numInputs, 2);
    testplugins::prepare(effect);

    TestDrummerControl* control = testdrummer::testDrummerControl(effect);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->entry, testdrummer::kEntryVstPluginMain);
    EXPECT_EQ(control->hostVersionAtEntry, 2400);
    EXPECT_EQ(control->sampleRate, 44100.0f);
    EXPECT_EQ(control->blockSize, 2048);
    EXPECT_EQ(control->mainsOn, 1);

    std::vector<float> left(2048, 9.0f), right(2048, 9.0f);
    float* outputs[] = {left.data(), right.data()};
    effect->processReplacing(effect, nullptr, outputs, 2048);
    EXPECT_EQ(left[0], control->level[0]);
    EXPECT_EQ(left[2047], control->level[0]);
    EXPECT_EQ(right[100], control->level[1]);
    EXPECT_EQ(control->processCalls, 1);
    EXPECT_EQ(control->nullInputsCalls, 1);

    testplugins::close(effect);
    EXPECT_EQ(control->closed, 1);
    const int n = control->dispatchCount;
    ASSERT_GE(n, 2);
    EXPECT_EQ(control->dispatches[n - 2].opcode, effEditClose);
    EXPECT_EQ(control->dispatches[n - 1].opcode, effClose);
}

TEST(Bundle, PlainSharedObjectIsABundleOfItself) {
    const std::string so = bundlePath("TestDrummer1.vst/Contents/x86_64-linux/TestDrummer1.so");
    std::unique_ptr<Bundle> bundle = Bundle::open(so);
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->executablePath(), so);
    EXPECT_EQ(bundle->architectures(), std::vector<std::int32_t>{kBundleArchitectureX86_64});
    ASSERT_TRUE(bundle->loadExecutable()) << bundle->errorText();
    EXPECT_NE(bundle->mainEntry(), nullptr);
}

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

TEST(Bundle, OpeningNothingOrAForeignFileFails) {
    const std::string garbage = bundlePath("TestGarbage.vst/Contents/x86_64-linux/TestGarbage.so");
    for (const std::string& path : {std::string(), bundlePath("NoSuchBundle.vst"), garbage}) {
        std::string error;
        EXPECT_FALSE(Bundle::open(path, &error)) << path;
        EXPECT_FALSE(error.empty()) << path;
    }
}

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
        char product[256] = {};
        plugin.effect()->dispatcher(plugin.effect(), effGetProductString, 0, 0, product, 0.0f);
        EXPECT_STREQ(product, c.product);
        EXPECT_EQ(plugin.effect()->numOutputs, c.outputs) << c.bundle;
    }
}

TEST(ElfArchitecture, ShortAndForeignFilesHaveNone) {
    const std::string dir = ::testing::TempDir();
    const std::vector<std::string> contents = {"", "\x7f", "\x7f" "ELF", std::string("\x7f" "ELF\x03\x01\x01", 7),
                                               std::string(20, '\0'), "MZ this is something else entirely"};
    for (std::size_t i = 0; i < contents.size(); ++i) {
        const std::string file = dir + "/elf-case-" + std::to_string(i);
        std::ofstream(file, std::ios::binary) << contents[i];
        EXPECT_FALSE(ReadElfArchitecture(file)) << i;
        std::remove(file.c_str());
    }
    EXPECT_FALSE(ReadElfArchitecture(dir + "/no-such-file"));
}
