// A plug-in bundle on Linux: a folder "Name.vst" whose executable is the ELF
// shared object "Contents/x86_64-linux/Name.so" (other architectures sit
// beside it as "Contents/<arch>-linux/Name.so", e.g. "i386-linux"), else
// "Name.vst/Name.so" (Debian's layout), or a plain ELF shared object given
// by its own path, which is a bundle of itself. The executable's name is
// matched whatever its letter case (see FindNameIgnoringCase).
//
// This is the layer under the application's `PluginBundle`: it opens a
// bundle, loads its executable, lists the architectures it was built for and
// looks up exported functions. Loaded executables are never unloaded: their
// code stays in the process until it ends. GUI thread only; nothing is
// locked.
//
// A bundle's path is resolved once, when it is opened (see ResolvePath): the
// executable is then known by its resolved path, which is what a caller
// checks and what `loadExecutable` hands to dlopen. A resolved path holding
// a '$' has no executable: dlopen would expand it and load another file.
// Nothing but a regular file is ever opened, and never in a way that could
// wait: its header, needed libraries and search path are read through one
// non-blocking descriptor.
#pragma once

#include "platform/ElfNeeded.h"
#include "platform/VstInterface.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Architecture codes as bundles report them.
constexpr std::int32_t kBundleArchitectureI386 = 7;
constexpr std::int32_t kBundleArchitectureX86_64 = 0x01000007;

class Bundle {
public:
    // Opens the bundle at `path` (a bundle folder or a plain ELF shared
    // object; a trailing '/' is ignored). Loads nothing. Null when there is
    // no folder or ELF file at that path (a path holding a NUL byte has
    // none); `error`, when given, then says why.
    static std::unique_ptr<Bundle> open(const std::string& path, std::string* error = nullptr);

    Bundle(const Bundle&) = delete;
    Bundle& operator=(const Bundle&) = delete;

    // Loads the executable for this process (x86-64) with dlopen(RTLD_NOW |
    // RTLD_LOCAL) by its resolved path. True when it is loaded (also when it
    // was loaded before); false, with `errorText`, when it is missing, is no
    // regular ELF file, exports nothing (see canExport), is no longer the
    // file read when the bundle was opened, or does not load.
    bool loadExecutable();
    // True after a successful `loadExecutable`.
    bool isLoaded() const { return handle_ != nullptr; }

    // Architecture codes of every executable the bundle carries, read from
    // their ELF headers (see `ReadElfArchitecture`): the one beside the
    // bundle's Contents (Debian's layout) first, then those under Contents in
    // folder-name order; files that are not ELF are left out. Empty when
    // none can be read.
    std::vector<std::int32_t> architectures() const;
    // The libraries the executable names as needed in its own dynamic
    // section (not those they need in turn); read without loading it.
    std::vector<std::string> neededLibraries() const;

    // Address of the exported function `name` of the loaded executable, or
    // null (not loaded, not exported).
    void* functionPointer(const char* name) const;

    // The plug-in's main entry: "VSTPluginMain", else "main_macho", else
    // "main" (the legacy Linux name of the same entry); only functions of
    // the executable itself count. Null when there is none.
    VstPluginMainProc mainEntry() const;

    // The path the bundle was opened with (without a trailing '/').
    const std::string& path() const { return path_; }
    // The executable `loadExecutable` loads: resolved when it exists (an
    // absolute path with no link in it), else where it should be.
    const std::string& executablePath() const { return executablePath_; }
    // Whether the executable is there: a regular ELF file.
    bool hasExecutable() const { return executable_.has_value(); }
    // Whether another user than this one and root could change the
    // executable: the file itself or a folder on its resolved path.
    bool othersCanChangeExecutable() const { return othersCanChangeExecutable_; }
    // Whether another user could change where the path as given leads: a
    // folder looked in on the way, a link followed, the executable.
    bool othersCanChangeWay() const { return othersCanChangeWay_; }
    // What was read of the executable when the bundle was opened (its needed
    // libraries and search paths, which file it was); nothing when there is
    // no executable. Whether another user could choose a library it brings
    // in is judged from these on request (see JudgeLibraries), not here.
    const std::optional<ElfFileFacts>& executableFacts() const { return executable_; }
    // Whether the executable has the tables an export needs (see
    // ElfFileFacts::hasSymbolTables): without them it exports no entry, and
    // it is never handed to the dynamic loader.
    bool canExport() const { return executable_ && executable_->hasSymbolTables; }
    // What went wrong in the last failed operation; empty before any.
    const std::string& errorText() const { return error_; }

private:
    Bundle() = default;

    std::string path_;
    std::string resolvedPath_;
    std::string executablePath_;
    std::optional<ElfFileFacts> executable_;
    bool othersCanChangeExecutable_ = true;
    bool othersCanChangeWay_ = true;
    bool isFolder_ = false;
    bool isFlat_ = false;  // the executable sits in the bundle folder itself
    void* handle_ = nullptr;
    mutable std::string error_;
};

// For tests: `seam`, when set, is called with the executable's path in every
// `loadExecutable`, after the caller's checks and just before the load.
void SetBundleLoadSeam(std::function<void(const std::string& executable)> seam);

// Architecture code of one ELF file: ELFCLASS32 + EM_386 gives
// `kBundleArchitectureI386`, ELFCLASS64 + EM_X86_64 gives
// `kBundleArchitectureX86_64`; any other machine gives 0x00100000 + its
// e_machine, plus 0x01000000 for a 64-bit file (so that no other machine can
// pass for Intel code). Nothing when the file is missing, no regular file,
// short or not ELF.
std::optional<std::int32_t> ReadElfArchitecture(const std::string& file);

// The bundle folder an executable belongs to, when `path` is the executable
// of a bundle ("Name.vst/Contents/<arch>-linux/Name.so" or "Name.vst/Name.so",
// names compared letter case ignored); otherwise `path` itself.
std::string BundleOfExecutable(const std::string& path);
