/*
 * Locates the build's test bundles through TANDOR_TEST_PLUGINS, copies or places their
 * executables, and loads them through Bundle to create AEffect instances. Every path starts from
 * bundlePath. The place functions either copy a file as it is or go through copyRewritten, which
 * patches placeholder strings inside the file's bytes. TestPlugin joins instantiate, prepare and
 * close into one owned instance. instancesOf and mapped let tests inspect what was loaded, and
 * TemporaryFolder gives each test a scratch folder.
 */
#include "common/TestPlugins.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>
#include <vector>

namespace testplugins {

std::string pluginDir() {
    const char* dir = std::getenv("TANDOR_TEST_PLUGINS");
    return dir ? dir : "";
}

std::string bundlePath(const std::string& bundleName) {
    return pluginDir() + "/" + bundleName;
}

std::string copyBundle(const std::string& sourceBundle, const std::string& targetDir,
                       const std::string& targetName) {
    namespace fs = std::filesystem;
    // Executable names come from the stems: "TestDrummer2.vst" gives "TestDrummer2.so", and a
    // target of "Plinker.vst" gives "Plinker.so".
    const fs::path source = fs::path(bundlePath(sourceBundle)) / "Contents";
    const fs::path target = fs::path(targetDir) / targetName;
    const std::string sourceFile = fs::path(sourceBundle).stem().string() + ".so";
    const std::string targetFile = fs::path(targetName).stem().string() + ".so";
    std::error_code ec;
    // Clearing the target first stops files of an earlier bundle there from surviving. The error
    // is ignored because the target usually does not exist yet.
    fs::remove_all(target, ec);
    // After remove_all the folder should be new, so a false return from create_directories counts
    // as failure here.
    if (!fs::create_directories(target / "Contents", ec) || ec) {
        return "";
    }
    // Visits each architecture folder under the source's Contents and skips any folder without the
    // source executable. The error_code overloads stop the loop instead of throwing.
    for (fs::directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path executable = it->path() / sourceFile;
        if (!fs::is_regular_file(executable)) {
            continue;
        }
        const fs::path folder = target / "Contents" / it->path().filename();
        fs::create_directories(folder, ec);
        if (ec || !fs::copy_file(executable, folder / targetFile, fs::copy_options::overwrite_existing, ec)) {
            return "";
        }
    }
    // A failed iteration, such as a source bundle with no Contents folder, leaves ec set and
    // yields an empty path.
    return ec ? "" : target.string();
}

bool placeExecutable(const std::string& sourceBundle, const std::string& target) {
    namespace fs = std::filesystem;
    const std::string stem = fs::path(sourceBundle).stem().string();
    std::error_code ec;
    fs::create_directories(fs::path(target).parent_path(), ec);
    // Only the x86_64-linux executable is taken; other architecture folders of the bundle are
    // ignored.
    return fs::copy_file(bundlePath(sourceBundle) + "/Contents/x86_64-linux/" + stem + ".so", target,
                         fs::copy_options::overwrite_existing, ec) &&
           !ec;
}

bool placeWithSearchPath(const std::string& sourceBundle, const std::string& target, const std::string& searchPath) {
    const std::string stem = std::filesystem::path(sourceBundle).stem().string();
    return placeLibraryWithSearchPath(bundlePath(sourceBundle) + "/Contents/x86_64-linux/" + stem + ".so", target,
                                      searchPath);
}

namespace {

// Copies `source` to `target` with each placeholder of `texts` rewritten in
// place in the string table, ended early by a zero byte: nothing else in
// the file moves. False when a text is too long or a placeholder missing.
bool copyRewritten(const std::string& source, const std::string& target,
                   const std::vector<std::pair<std::string, std::string>>& texts) {
    namespace fs = std::filesystem;
    std::string bytes;
    {
        std::ifstream in(source, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    for (const auto& [placeholder, text] : texts) {
        // Only the first occurrence is rewritten. Later pairs are searched in the bytes already
        // changed by earlier ones.
        const std::size_t at = bytes.find(placeholder);
        if (text.size() > placeholder.size() || at == std::string::npos)
            return false;
        std::string replacement = text;
        // Zero padding keeps the length. For example, a 7-byte text for an 8-byte placeholder
        // writes 7 bytes and one zero, so no offset in the file changes.
        replacement.resize(placeholder.size(), '\0');
        bytes.replace(at, placeholder.size(), replacement);
    }
    std::error_code ec;
    fs::create_directories(fs::path(target).parent_path(), ec);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // An unreadable source gives empty bytes and fails the placeholder search above, so the result
    // reflects both reading and writing.
    return static_cast<bool>(out.flush());
}

}  // namespace

bool placeLibraryWithSearchPath(const std::string& source, const std::string& target, const std::string& searchPath) {
    return copyRewritten(source, target, {{TANDOR_TEST_SEARCH_PATH, searchPath}});
}

bool placeWithName(const std::string& sourceBundle, const std::string& target, const std::string& searchPath,
                   const std::string& name) {
    const std::string stem = std::filesystem::path(sourceBundle).stem().string();
    return copyRewritten(bundlePath(sourceBundle) + "/Contents/x86_64-linux/" + stem + ".so", target,
                         {{TANDOR_TEST_SEARCH_PATH, searchPath}, {TANDOR_TEST_NAME, name}});
}

std::string payloadLibrary() { return TANDOR_TEST_PAYLOAD; }

std::string testLibrary(const std::string& relative) { return std::string(TANDOR_TEST_PAYLOAD_DIR) + "/" + relative; }

Instances instancesOf(const std::string& path) {
    Instances instances;
    std::unique_ptr<Bundle> bundle = Bundle::open(path);
    if (!bundle || !bundle->loadExecutable()) {
        ADD_FAILURE() << "cannot load " << path;
        return instances;
    }
    // functionPointer gives null for an absent symbol; the check below turns either null into a
    // test failure.
    auto counts = reinterpret_cast<testdrummer::InstanceCountsProc>(
        bundle->functionPointer(testdrummer::kInstanceCountsSymbol));
    auto last = reinterpret_cast<testdrummer::LastControlProc>(bundle->functionPointer(testdrummer::kLastControlSymbol));
    if (!counts || !last) {
        ADD_FAILURE() << path << " does not tell of its instances";
        return instances;
    }
    // Both counts are read in one call, so they describe the same moment.
    counts(&instances.made, &instances.closed);
    instances.last = last();
    return instances;
}

bool mapped(const std::string& path) {
    std::ifstream maps("/proc/self/maps");
    const std::string text((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::canonical(path, ec);
    // canonical resolves links to the path the kernel lists. The trailing newline makes
    // "/a/lib.so" not match a mapping of "/a/lib.so.1".
    return !ec && text.find(real.string() + "\n") != std::string::npos;
}

TemporaryFolder::TemporaryFolder() {
    // mkdtemp replaces the XXXXXX in place, which needs a writable, terminated buffer. On failure
    // path_ stays empty and the destructor removes nothing.
    std::string pattern = ::testing::TempDir() + "tandor-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data())) {
        path_ = buffer.data();
    }
}

TemporaryFolder::~TemporaryFolder() {
    if (!path_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
}

VstIntPtr minimalHostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

AEffect* instantiate(const std::string& path, audioMasterCallback host, std::string* error) {
    std::string why;
    std::unique_ptr<Bundle> bundle = Bundle::open(path, &why);
    AEffect* effect = nullptr;
    if (bundle && bundle->loadExecutable()) {
        if (VstPluginMainProc entry = bundle->mainEntry()) {
            effect = entry(host);
            // A successful entry call clears any text left in why.
            why = effect ? "" : "the entry of \"" + path + "\" made no instance";
        } else {
            why = bundle->errorText();
        }
    } else if (bundle) {
        // When the bundle opened but would not load, its own error text explains why.
        why = bundle->errorText();
    }
    if (error) {
        *error = why;
    }
    return effect;
}

void prepare(AEffect* effect) {
    // Open comes first, then the rate and block size, and effMainsChanged 1 turns processing on
    // last, once both are set.
    effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, 44100.0f);
    effect->dispatcher(effect, effSetBlockSize, 0, 2048, nullptr, 0.0f);
    effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);
}

void close(AEffect* effect) {
    // The editor is closed before the instance, so no editor outlives its effect.
    effect->dispatcher(effect, effEditClose, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
}

TestPlugin::TestPlugin(const std::string& bundleName, audioMasterCallback host, bool prepareIt) {
    // Without the folder nothing is loaded: ok() is false and error() says why.
    if (pluginDir().empty()) {
        error_ = "TANDOR_TEST_PLUGINS is not set";
        return;
    }
    effect_ = instantiate(bundlePath(bundleName), host, &error_);
    if (effect_ && prepareIt) {
        prepare(effect_);
    }
}

TestPlugin::~TestPlugin() {
    if (effect_) {
        close(effect_);
    }
}

// Clearing effect_ makes the destructor skip close, leaving teardown to the new owner.
AEffect* TestPlugin::release() {
    AEffect* effect = effect_;
    effect_ = nullptr;
    return effect;
}

}  // namespace testplugins
