// How the bundle layer finds a plug-in's executable on Linux: the two bundle
// layouts, names whatever their letter case, the bundle an executable
// belongs to.
#include "common/TestPlugins.h"
#include "platform/Bundle.h"
#include "platform/FileNameCase.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using testplugins::bundlePath;

namespace {

// A failed copy marks the test failed and prints the target path, but ASSERT_TRUE returns from
// this helper only, so the caller goes on.
void placeExecutable(const std::string& source, const fs::path& target) {
    ASSERT_TRUE(testplugins::placeExecutable(source, target.string())) << target;
}

}  // namespace

// TestDrummer2 always goes at the path that must win and TestDrummer1 at the rival, so a loaded
// effect with two outputs proves which file was picked.
TEST(BundleLayout, ExecutableIsFoundInEitherLayoutWhateverItsCase) {
    testplugins::TemporaryFolder folder;
    const fs::path root = folder.path();
    struct Case {
        const char* bundle;      // bundle folder
        const char* executable;  // executable, relative to the bundle folder
        const char* otherExecutable;  // a second one, or null
        const char* loaded;           // the one that must be loaded
    };
    // Each case has its own bundle folder under one temporary root, so earlier cases leave nothing
    // in a later one's way.
    const Case cases[] = {
        // Debian's layout.
        {"Flat.vst", "Flat.so", nullptr, "Flat.so"},
        // Contents wins over the executable beside it.
        {"Both.vst", "Contents/x86_64-linux/Both.so", "Both.so", "Contents/x86_64-linux/Both.so"},
        // Letter case: an exact name wins, else the first in name order.
        {"Cased.vst", "Contents/x86_64-linux/CASED.so", "Contents/x86_64-linux/cased.so",
         "Contents/x86_64-linux/CASED.so"},
        {"Exact.vst", "Contents/x86_64-linux/Exact.so", "Contents/x86_64-linux/EXACT.so",
         "Contents/x86_64-linux/Exact.so"},
        {"FlatCase.vst", "flatcase.so", nullptr, "flatcase.so"},
    };
    // SCOPED_TRACE adds the bundle name to every failure inside the loop body.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bundle);
        const fs::path bundle = root / c.bundle;
        placeExecutable("TestDrummer2.vst", bundle / c.executable);
        if (c.otherExecutable) {
            placeExecutable("TestDrummer1.vst", bundle / c.otherExecutable);
        }
        std::unique_ptr<Bundle> opened = Bundle::open(bundle.string());
        ASSERT_TRUE(opened);
        EXPECT_EQ(opened->executablePath(), (bundle / c.loaded).string());
        // Only the first architecture is checked; the placed file is the x86_64 test drummer in
        // every case.
        EXPECT_EQ(opened->architectures().front(), kBundleArchitectureX86_64);
        ASSERT_TRUE(opened->loadExecutable()) << opened->errorText();
        AEffect* effect = opened->mainEntry()(&testplugins::minimalHostCallback);
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(effect->numOutputs, 2);  // TestDrummer2, not TestDrummer1
        // Each instance is closed before the next case opens its own bundle.
        testplugins::close(effect);
    }
}

// A 32-bit executable copied flat into the bundle folder is still found and read as i386 only, and
// loading it is refused.
TEST(BundleLayout, ThirtyTwoBitOnlyIsSeenInDebiansLayoutToo) {
    testplugins::TemporaryFolder folder;
    const fs::path bundle = fs::path(folder.path()) / "Old.vst";
    fs::create_directories(bundle);
    fs::copy_file(bundlePath("TestDrummer32.vst") + "/Contents/i386-linux/TestDrummer32.so", bundle / "Old.so");
    std::unique_ptr<Bundle> opened = Bundle::open(bundle.string());
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->architectures(), std::vector<std::int32_t>{kBundleArchitectureI386});
    EXPECT_FALSE(opened->loadExecutable());
}

// Two pairs of folders differ only in letter case, which puts both tie rules to the test.
TEST(BundleLayout, NamesAreFoundWhateverTheirCase) {
    testplugins::TemporaryFolder folder;
    for (const char* name : {"kitbox.vst", "KITBOX.VST", "Other.vst", "Exact.vst", "exact.vst"}) {
        fs::create_directories(fs::path(folder.path()) / name);
    }
    // No exact match, so the first candidate in byte order wins: 'K' sorts before 'k', so
    // "KITBOX.VST" comes before "kitbox.vst".
    EXPECT_EQ(FindNameIgnoringCase(folder.path(), "KitBox.vst"), "KITBOX.VST");  // byte order: upper first
    EXPECT_EQ(FindNameIgnoringCase(folder.path(), "exact.vst"), "exact.vst");
    // No exact match for "EXACT.vst", so of "Exact.vst" and "exact.vst" the one starting with 'E'
    // wins by byte order.
    EXPECT_EQ(FindNameIgnoringCase(folder.path(), "EXACT.vst"), "Exact.vst");
    // A missing name, a folder that does not exist and an empty name all give nullopt.
    EXPECT_EQ(FindNameIgnoringCase(folder.path(), "Missing.vst"), std::nullopt);
    EXPECT_EQ(FindNameIgnoringCase(folder.path() + "/none", "Other.vst"), std::nullopt);
    EXPECT_EQ(FindNameIgnoringCase(folder.path(), ""), std::nullopt);
    // Only names of the folder's own entries: never the folder itself, its
    // parent, another folder, or a name a NUL byte would cut short.
    for (const std::string& name : {std::string("."), std::string(".."), std::string("Other.vst/."),
                                     std::string("..\0.vst", 7), std::string("Other.vst\0", 10)}) {
        EXPECT_EQ(FindNameIgnoringCase(folder.path(), name), std::nullopt) << name;
    }
    // A folder path with a NUL byte in it finds nothing, not the part before the NUL.
    EXPECT_EQ(FindNameIgnoringCase(folder.path() + std::string("\0/x", 3), "Other.vst"), std::nullopt);
}

// An executable stands for its bundle only when its name matches the bundle's (ignoring case) and
// it sits flat in the bundle or in Contents/<arch>-linux; any other path, such as a mismatched
// name or another subfolder, stands for itself.
TEST(BundleLayout, ExecutableInsideABundleStandsForTheBundle) {
    struct Case {
        const char* picked;
        const char* bundle;
    };
    const Case cases[] = {
        {"/usr/lib/vst/ProM.vst/ProM.so", "/usr/lib/vst/ProM.vst"},
        {"/p/KitBox.vst/Contents/x86_64-linux/KitBox.so", "/p/KitBox.vst"},
        {"/p/kitbox.VST/Contents/i386-linux/KITBOX.so", "/p/kitbox.VST"},
        {"/usr/lib/vst/lsp-plugins/sampler-stereo.so", "/usr/lib/vst/lsp-plugins/sampler-stereo.so"},
        {"/usr/lib/vst/Nekobi-vst.so", "/usr/lib/vst/Nekobi-vst.so"},
        {"/p/Other.vst/Contents/x86_64-linux/KitBox.so", "/p/Other.vst/Contents/x86_64-linux/KitBox.so"},
        {"/p/KitBox.vst/Contents/KitBox.so", "/p/KitBox.vst/Contents/KitBox.so"},
        {"/p/KitBox.vst/Resources/x86_64-linux/KitBox.so", "/p/KitBox.vst/Resources/x86_64-linux/KitBox.so"},
        {"KitBox.vst/KitBox.so", "KitBox.vst"},
        {"KitBox.so", "KitBox.so"},
        {"/p/KitBox.vst", "/p/KitBox.vst"},
    };
    // The picked path is printed with each failure, since the cases share one loop.
    for (const Case& c : cases) {
        EXPECT_EQ(BundleOfExecutable(c.picked), c.bundle) << c.picked;
    }
}
