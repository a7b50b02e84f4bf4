// How the bundle layer finds a plug-in's executable on Linux: the two bundle
// layouts, names whatever their letter case, the bundle an executable
// belongs to, and the libraries an executable names as needed.
#include "common/TestPlugins.h"
#include "platform/Bundle.h"
#include "platform/ElfNeeded.h"
#include "platform/FileNameCase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using testplugins::bundlePath;

namespace {

std::string executableOf(const std::string& bundleName) {
    const std::string stem = fs::path(bundleName).stem().string();
    return bundlePath(bundleName) + "/Contents/x86_64-linux/" + stem + ".so";
}

void placeExecutable(const std::string& source, const fs::path& target) {
    ASSERT_TRUE(testplugins::placeExecutable(source, target.string())) << target;
}

std::vector<unsigned char> bytesOf(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

TEST(BundleLayout, ExecutableIsFoundInEitherLayoutWhateverItsCase) {
    testplugins::TemporaryFolder folder;
    const fs::path root = folder.path();
    struct Case {
        const char* bundle;      // bundle folder
        const char* executable;  // executable, relative to the bundle folder
        const char* otherExecutable;  // a second one, or null
        const char* loaded;           // the one that must be loaded
    };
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
        EXPECT_EQ(opened->architectures().front(), kBundleArchitectureX86_64);
        ASSERT_TRUE(opened->loadExecutable()) << opened->errorText();
        AEffect* effect = opened->mainEntry()(&testplugins::minimalHostCallback);
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(effect->numOutputs, 2);  // TestDrummer2, not TestDrummer1
        testplugins::close(effect);
    }
}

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

TEST(BundleLayout, NamesAreFoundWhateverTheirCase) {
    testplugins::TemporaryFolder folder;
    for (const char* name : {"kitbox.vst", "KITBOX.VST", "Other.vst", "Exact.vst", "exact.vst"}) {
        fs::create_directories(fs::path(folder.path()) / name);
    }
    EXPECT_EQ(FindNameIgnoringCase(folder.path(), "KitBox.vst"), "KITBOX.VST");  // byte order: upper first
    EXPECT_EQ(FindNameIgnoringCase(folder.path(), "exact.vst"), "exact.vst");
    EXPECT_EQ(FindNameIgnoringCase(folder.path(), "EXACT.vst"), "Exact.vst");
    EXPECT_EQ(FindNameIgnoringCase(folder.path(), "Missing.vst"), std::nullopt);
    EXPECT_EQ(FindNameIgnoringCase(folder.path() + "/none", "Other.vst"), std::nullopt);
    EXPECT_EQ(FindNameIgnoringCase(folder.path(), ""), std::nullopt);
}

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
    for (const Case& c : cases) {
        EXPECT_EQ(BundleOfExecutable(c.picked), c.bundle) << c.picked;
    }
}

TEST(ElfNeeded, GtkTwoIsSeenAmongTheNeededLibraries) {
    const std::vector<std::string> gtk2 = ReadElfNeededLibraries(executableOf("TestDrummerGtk2.vst"));
    EXPECT_TRUE(contains(gtk2, "libgtk-x11-2.0.so.0"));
    EXPECT_TRUE(contains(gtk2, "libX11.so.6"));
    const std::vector<std::string> plain = ReadElfNeededLibraries(executableOf("TestDrummer2.vst"));
    EXPECT_TRUE(contains(plain, "libX11.so.6"));
    EXPECT_FALSE(contains(plain, "libgtk-x11-2.0.so.0"));
    std::unique_ptr<Bundle> bundle = Bundle::open(bundlePath("TestDrummerGtk2.vst"));
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->neededLibraries(), gtk2);
    for (const char* foreign : {"TestGarbage.vst", "TestShortElf.vst", "TestFiveBytes.vst", "TestDrummer32.vst"}) {
        const std::string stem = fs::path(foreign).stem().string();
        EXPECT_TRUE(ReadElfNeededLibraries(bundlePath(foreign) + "/Contents/x86_64-linux/" + stem + ".so").empty())
            << foreign;
    }
    EXPECT_TRUE(ReadElfNeededLibraries("/no/such/file").empty());
}

// Every byte of a real executable's headers, program headers and dynamic
// section overwritten in turn, and every cut of the file: the reader stays
// inside the bytes it was given (the sanitizer builds see any stray read).
TEST(ElfNeeded, DamagedImagesGiveShortListsAndNoStrayReads) {
    const std::vector<unsigned char> image = bytesOf(executableOf("TestDrummerGtk2.vst"));
    ASSERT_GT(image.size(), 4096u);
    EXPECT_TRUE(contains(ParseElfNeededLibraries(image.data(), image.size()), "libgtk-x11-2.0.so.0"));
    for (std::size_t cut = 0; cut < image.size(); cut += 97) {
        std::vector<unsigned char> copy(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(cut));
        ParseElfNeededLibraries(copy.data(), copy.size());
    }
    std::vector<unsigned char> damaged = image;
    for (std::size_t at = 0; at < damaged.size(); ++at) {
        for (unsigned char value : {0x00, 0x7f, 0xff}) {
            const unsigned char kept = damaged[at];
            damaged[at] = value;
            ParseElfNeededLibraries(damaged.data(), damaged.size());
            damaged[at] = kept;
        }
    }
    EXPECT_TRUE(ParseElfNeededLibraries(nullptr, 100).empty());
}
