// Test support shared by every test binary: finding the test plug-in
// bundles of the build, loading them through the bundle layer exactly as the
// program loads plug-ins, and taking instances down again.
#pragma once

#include "platform/Bundle.h"
#include "platform/VstInterface.h"
#include "plugins/TestDrummerControl.h"

#include <memory>
#include <string>
#include <utility>

namespace testplugins {

// The folder of the test bundles (env TANDOR_TEST_PLUGINS); empty when unset.
std::string pluginDir();

// Full path of the test bundle `bundleName` (e.g. "TestDrummer2.vst").
std::string bundlePath(const std::string& bundleName);

// Makes the bundle `targetDir`/`targetName` (e.g. "Plinker.vst") from the
// executables of the test bundle `sourceBundle`: each
// "Contents/<arch>-linux/<source name>.so" is copied, renamed after the new
// bundle. A bundle there before is replaced. Returns the new bundle's path,
// empty when nothing could be written. The copy names itself after its new
// file name (effGetProductString), like every test drummer.
std::string copyBundle(const std::string& sourceBundle, const std::string& targetDir,
                       const std::string& targetName);

// Copies the x86-64 executable of test bundle `sourceBundle` to the file
// `target`, making the folders on the way: bundles of any layout and
// spelling. False when nothing could be written.
bool placeExecutable(const std::string& sourceBundle, const std::string& target);

// As placeExecutable, for the test drummers built with a search path of
// their own ("TestDrummerRunpath.vst", "TestDrummerRpath.vst"): in the copy,
// that search path reads `searchPath` (at most 200 bytes; "$ORIGIN" and
// ':' mean what they mean to the dynamic loader). False when nothing could
// be written.
bool placeWithSearchPath(const std::string& sourceBundle, const std::string& target, const std::string& searchPath);

// As placeWithSearchPath, for a test library built with the same
// placeholder search path (see testLibrary): the file `source` is copied to
// `target` with its search path reading `searchPath`.
bool placeLibraryWithSearchPath(const std::string& source, const std::string& target, const std::string& searchPath);

// As placeWithSearchPath, for the test drummers that map one more library
// by a name of their own ("TestDrummerNeeded.vst", "TestDrummerAuxiliary.vst",
// "TestDrummerFilter.vst": that name as needed, auxiliary or filter): in
// the copy, that name reads `name` (at most 200 bytes; tokens such as
// "$ORIGIN" mean what they mean to the dynamic loader).
bool placeWithName(const std::string& sourceBundle, const std::string& target, const std::string& searchPath,
                   const std::string& name);

// The library those drummers need, "libtdpayload.so", as built.
std::string payloadLibrary();

// A test library of the chains a plug-in's library brings in, as built, by
// its path below the payload folder: "chain/libtdend.so" (needs nothing),
// "leaf-back/libtdleaf.so" (needs "libtdpayload.so"; no search path),
// "leaf-runpath/libtdleaf.so" (needs "libtdend.so"; a RUNPATH to rewrite),
// "chain-runpath/libtdpayload.so" (needs "libtdleaf.so"; a RUNPATH to
// rewrite), "chain-bare/libtdpayload.so" (needs "libtdleaf.so"; no search
// path).
std::string testLibrary(const std::string& relative);

// What the copy of the test drummer at `path` tells of its instances: how
// many it made and closed, and the control block of the last it made (null
// before the first). Counts of -1, and a test failure, when it cannot be
// loaded or does not tell.
struct Instances {
    int made = -1;
    int closed = -1;
    testdrummer::TestDrummerControl* last = nullptr;
    std::pair<int, int> counts() const { return {made, closed}; }
};
Instances instancesOf(const std::string& path);

// Whether this process has mapped the file at `path` (links followed): its
// code was loaded.
bool mapped(const std::string& path);

// A fresh folder of its own under the test's temporary folder, removed with
// everything in it when this object goes.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A host callback for tests that need no engine: answers audioMasterVersion
// with 2400 and everything else with 0.
VstIntPtr minimalHostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                              float opt);

// Opens the bundle at `path`, loads it and calls its main entry with `host`.
// Returns the instance, or null with `error` set. The bundle stays loaded
// for the rest of the process either way.
AEffect* instantiate(const std::string& path, audioMasterCallback host, std::string* error = nullptr);

// The load-time preparation: effOpen, effSetSampleRate 44100,
// effSetBlockSize 2048, effMainsChanged 1.
void prepare(AEffect* effect);

// The teardown: effEditClose, then effClose.
void close(AEffect* effect);

// One instance of a test bundle, loaded, prepared and (unless released)
// closed when it goes away.
class TestPlugin {
public:
    // Loads `bundleName` from pluginDir() with `host`; prepares it when
    // `prepareIt`. Check ok() (or effect()) before use; error() says why not.
    explicit TestPlugin(const std::string& bundleName, audioMasterCallback host = &minimalHostCallback,
                        bool prepareIt = true);
    ~TestPlugin();
    TestPlugin(const TestPlugin&) = delete;
    TestPlugin& operator=(const TestPlugin&) = delete;

    bool ok() const { return effect_ != nullptr; }
    AEffect* effect() const { return effect_; }
    // The test drummer's control block (null for no instance).
    testdrummer::TestDrummerControl* control() const { return testdrummer::testDrummerControl(effect_); }
    const std::string& error() const { return error_; }
    // Gives the instance to another owner, who closes it; this object then
    // closes nothing.
    AEffect* release();

private:
    AEffect* effect_ = nullptr;
    std::string error_;
};

}  // namespace testplugins
