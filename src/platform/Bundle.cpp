#include "platform/Bundle.h"

#include "platform/ElfNeeded.h"
#include "platform/FileNameCase.h"
#include "platform/SafePath.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The folder under "Contents" that holds the executable this process loads.
constexpr const char* kOwnArchitectureFolder = "x86_64-linux";
constexpr const char* kArchitectureFolderSuffix = "-linux";

std::string fileNameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "Vellmark Kitcraft.vst" -> "Vellmark Kitcraft"; a leading dot is no extension.
std::string stemOf(const std::string& fileName) {
    const std::size_t dot = fileName.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? fileName : fileName.substr(0, dot);
}

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// `folder`/`name`, the name as it is spelt on disk when only its case
// differs; nothing when there is no such entry.
std::optional<std::string> entryIgnoringCase(const std::string& folder, const std::string& name) {
    if (auto found = FindNameIgnoringCase(folder, name)) {
        return folder + "/" + *found;
    }
    return std::nullopt;
}

// dlopen replaces "$ORIGIN", "$LIB" and "$PLATFORM" in the path it is
// given: a path holding a '$' may load another file than the one read.
bool expandedByLoader(const std::string& path) { return path.find('$') != std::string::npos; }

std::function<void(const std::string&)>& loadSeam() {
    static std::function<void(const std::string&)> seam;
    return seam;
}

std::int32_t architectureCode(const ElfFileFacts& facts) {
    if (!facts.is64 && facts.machine == EM_386) {
        return kBundleArchitectureI386;
    }
    if (facts.is64 && facts.machine == EM_X86_64) {
        return kBundleArchitectureX86_64;
    }
    return static_cast<std::int32_t>((facts.is64 ? 0x01000000 : 0) | 0x00100000 | facts.machine);
}

}  // namespace

void SetBundleLoadSeam(std::function<void(const std::string& executable)> seam) { loadSeam() = std::move(seam); }

std::optional<std::int32_t> ReadElfArchitecture(const std::string& file) {
    // Read where it really is: the read itself opens no link.
    const std::optional<ResolvedPath> resolved = ResolvePath(file);
    if (!resolved) {
        return std::nullopt;
    }
    if (std::optional<ElfFileFacts> facts = ReadElfFile(resolved->path)) {
        return architectureCode(*facts);
    }
    return std::nullopt;
}

std::unique_ptr<Bundle> Bundle::open(const std::string& path, std::string* error) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    auto fail = [&](const std::string& text) -> std::unique_ptr<Bundle> {
        if (error) {
            *error = text;
        }
        return nullptr;
    };
    if (trimmed.empty()) {
        return fail("No plug-in bundle path given");
    }
    // Resolved once: every later step works on the resolved path, so that
    // what is read, checked and loaded is one file, whatever links change.
    const std::optional<ResolvedPath> resolved = ResolvePath(trimmed);
    struct stat info {};
    if (!resolved || ::stat(resolved->path.c_str(), &info) != 0) {
        return fail("No plug-in bundle at \"" + trimmed + "\"");
    }
    std::unique_ptr<Bundle> bundle(new Bundle);
    bundle->path_ = trimmed;
    bundle->resolvedPath_ = resolved->path;
    bundle->othersCanChangeWay_ = resolved->othersCanChange;
    if (S_ISDIR(info.st_mode)) {
        bundle->isFolder_ = true;
        const std::string executableName = stemOf(fileNameOf(trimmed)) + ".so";
        const std::string ownFolder = resolved->path + "/Contents/" + kOwnArchitectureFolder;
        std::optional<std::string> found = entryIgnoringCase(ownFolder, executableName);
        if (!found) {
            // Debian's layout: "Name.vst/Name.so".
            found = entryIgnoringCase(resolved->path, executableName);
            bundle->isFlat_ = found.has_value();
        }
        bundle->executablePath_ = found ? *found : ownFolder + "/" + executableName;
        if (found) {
            if (const std::optional<ResolvedPath> executable = ResolvePath(*found)) {
                bundle->executablePath_ = executable->path;
                bundle->othersCanChangeWay_ = bundle->othersCanChangeWay_ || executable->othersCanChange;
                if (!expandedByLoader(executable->path)) {
                    bundle->executable_ = ReadElfFile(executable->path);
                }
            }
        }
    } else if (S_ISREG(info.st_mode)) {
        if (expandedByLoader(resolved->path)) {
            return fail("\"" + trimmed + "\" holds a '$', which the dynamic loader would replace");
        }
        bundle->executablePath_ = resolved->path;
        bundle->executable_ = ReadElfFile(resolved->path);
        if (!bundle->executable_) {
            return fail("\"" + trimmed + "\" is neither a plug-in bundle folder nor an ELF shared object");
        }
    } else {
        return fail("\"" + trimmed + "\" is neither a plug-in bundle folder nor an ELF shared object");
    }
    // The executable's own path, apart from the way there: it is what is loaded.
    const std::optional<ResolvedPath> own = ResolvePath(bundle->executablePath_);
    bundle->othersCanChangeExecutable_ = !own || own->othersCanChange;
    bundle->othersCanChangeWay_ = bundle->othersCanChangeWay_ || bundle->othersCanChangeExecutable_;
    if (error) {
        error->clear();
    }
    return bundle;
}

bool Bundle::loadExecutable() {
    if (handle_) {
        return true;
    }
    if (!executable_) {
        error_ = expandedByLoader(executablePath_)
                     ? "The executable \"" + executablePath_ + "\" holds a '$', which the dynamic loader would replace"
                     : "The bundle \"" + path_ + "\" has no executable \"" + executablePath_ + "\"";
        return false;
    }
    if (!executable_->hasSymbolTables) {
        error_ = "The executable \"" + executablePath_ +
                 "\" exports nothing: it has no symbol, string or hash table";
        return false;
    }
    if (loadSeam()) {
        loadSeam()(executablePath_);
    }
    // The file at the resolved path must still be the one read at open: only
    // its owner can have replaced it, but dlopen would wait on a FIFO put
    // there and would run a file nobody looked at.
    struct stat info {};
    if (::stat(executablePath_.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::uint64_t>(info.st_dev) != executable_->device ||
        static_cast<std::uint64_t>(info.st_ino) != executable_->inode) {
        error_ = "The executable \"" + executablePath_ + "\" changed after it was checked";
        return false;
    }
    dlerror();
    // Never closed: plug-in code may still be referenced (threads, atexit
    // handlers) after its last instance is gone. The path is absolute, so
    // dlopen takes it as it is and searches no library path.
    void* handle = dlopen(executablePath_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        error_ = "Cannot load \"" + executablePath_ + "\": " + (why ? why : "unknown error");
        return false;
    }
    handle_ = handle;
    return true;
}

std::vector<std::int32_t> Bundle::architectures() const {
    std::vector<std::int32_t> codes;
    if (!isFolder_ || isFlat_) {
        if (executable_) {
            codes.push_back(architectureCode(*executable_));
        }
        if (!isFolder_) {
            return codes;
        }
    }
    const std::string contents = resolvedPath_ + "/Contents";
    const std::string executableName = stemOf(fileNameOf(path_)) + ".so";
    std::vector<std::string> folders;
    std::error_code ec;
    for (fs::directory_iterator it(contents, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        const std::string folder = it->path().filename().string();
        if (endsWith(folder, kArchitectureFolderSuffix) && it->is_directory(typeError)) {
            folders.push_back(folder);
        }
    }
    std::sort(folders.begin(), folders.end());
    for (const std::string& folder : folders) {
        const auto executable = entryIgnoringCase(contents + "/" + folder, executableName);
        if (auto code = executable ? ReadElfArchitecture(*executable) : std::nullopt) {
            codes.push_back(*code);
        }
    }
    return codes;
}

std::vector<std::string> Bundle::neededLibraries() const {
    return executable_ ? executable_->needed : std::vector<std::string>();
}

std::string BundleOfExecutable(const std::string& path) {
    const std::string name = fileNameOf(path);
    if (!endsWith(name, ".so")) {
        return path;
    }
    const std::string stem = stemOf(name);
    const std::string folder = folderOf(path);
    const auto isBundleFor = [&](const std::string& bundle) {
        const std::string bundleName = fileNameOf(bundle);
        return bundleName.size() > 4 && EqualIgnoringCase(bundleName.substr(bundleName.size() - 4), ".vst") &&
               EqualIgnoringCase(stemOf(bundleName), stem);
    };
    // "Name.vst/Name.so"
    if (isBundleFor(folder)) {
        return folder;
    }
    // "Name.vst/Contents/<arch>-linux/Name.so"
    const std::string architecture = fileNameOf(folder);
    const std::string contents = folderOf(folder);
    const std::string bundle = folderOf(contents);
    if (endsWith(architecture, kArchitectureFolderSuffix) && fileNameOf(contents) == "Contents" &&
        isBundleFor(bundle)) {
        return bundle;
    }
    return path;
}

void* Bundle::functionPointer(const char* name) const {
    if (!handle_ || !name) {
        return nullptr;
    }
    dlerror();
    return dlsym(handle_, name);
}

VstPluginMainProc Bundle::mainEntry() const {
    if (!handle_) {
        error_ = "The bundle \"" + path_ + "\" is not loaded";
        return nullptr;
    }
    link_map* ownMap = nullptr;
    if (dlinfo(handle_, RTLD_DI_LINKMAP, &ownMap) != 0) {
        ownMap = nullptr;
    }
    for (const char* name : {"VSTPluginMain", "main_macho", "main"}) {
        void* symbol = functionPointer(name);
        if (!symbol) {
            continue;
        }
        // dlsym also searches the executable's dependencies; an entry found
        // there (above all a "main") is not this plug-in's.
        Dl_info info{};
        link_map* symbolMap = nullptr;
        if (ownMap && (dladdr1(symbol, &info, reinterpret_cast<void**>(&symbolMap), RTLD_DL_LINKMAP) == 0 ||
                       symbolMap != ownMap)) {
            continue;
        }
        return reinterpret_cast<VstPluginMainProc>(symbol);
    }
    error_ = "The bundle \"" + path_ + "\" exports no plug-in entry";
    return nullptr;
}
