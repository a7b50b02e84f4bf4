#include "platform/Bundle.h"

#include "platform/ElfNeeded.h"
#include "platform/FileNameCase.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <algorithm>
#include <cstdio>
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

}  // namespace

std::optional<std::int32_t> ReadElfArchitecture(const std::string& file) {
    std::FILE* stream = std::fopen(file.c_str(), "rb");
    if (!stream) {
        return std::nullopt;
    }
    // e_ident (16 bytes), e_type (2), e_machine (2): the same in both classes.
    unsigned char header[EI_NIDENT + 4] = {};
    const std::size_t got = std::fread(header, 1, sizeof header, stream);
    std::fclose(stream);
    if (got < sizeof header || header[EI_MAG0] != ELFMAG0 || header[EI_MAG1] != ELFMAG1 ||
        header[EI_MAG2] != ELFMAG2 || header[EI_MAG3] != ELFMAG3) {
        return std::nullopt;
    }
    const unsigned char elfClass = header[EI_CLASS];
    const unsigned char encoding = header[EI_DATA];
    if ((elfClass != ELFCLASS32 && elfClass != ELFCLASS64) ||
        (encoding != ELFDATA2LSB && encoding != ELFDATA2MSB)) {
        return std::nullopt;
    }
    const unsigned char* machineBytes = header + EI_NIDENT + 2;
    const std::uint16_t machine = encoding == ELFDATA2LSB
                                      ? static_cast<std::uint16_t>(machineBytes[0] | (machineBytes[1] << 8))
                                      : static_cast<std::uint16_t>((machineBytes[0] << 8) | machineBytes[1]);
    const bool is64 = elfClass == ELFCLASS64;
    if (!is64 && machine == EM_386) {
        return kBundleArchitectureI386;
    }
    if (is64 && machine == EM_X86_64) {
        return kBundleArchitectureX86_64;
    }
    return static_cast<std::int32_t>((is64 ? 0x01000000 : 0) | 0x00100000 | machine);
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
    std::error_code ec;
    const fs::file_status status = fs::status(trimmed, ec);
    if (ec || !fs::exists(status)) {
        return fail("No plug-in bundle at \"" + trimmed + "\"");
    }
    std::unique_ptr<Bundle> bundle(new Bundle);
    bundle->path_ = trimmed;
    if (fs::is_directory(status)) {
        bundle->isFolder_ = true;
        const std::string executableName = stemOf(fileNameOf(trimmed)) + ".so";
        const std::string ownFolder = trimmed + "/Contents/" + kOwnArchitectureFolder;
        if (auto inContents = entryIgnoringCase(ownFolder, executableName)) {
            bundle->executablePath_ = *inContents;
        } else if (auto beside = entryIgnoringCase(trimmed, executableName)) {
            // Debian's layout: "Name.vst/Name.so".
            bundle->executablePath_ = *beside;
            bundle->isFlat_ = true;
        } else {
            bundle->executablePath_ = ownFolder + "/" + executableName;
        }
    } else if (fs::is_regular_file(status) && ReadElfArchitecture(trimmed)) {
        bundle->executablePath_ = trimmed;
    } else {
        return fail("\"" + trimmed + "\" is neither a plug-in bundle folder nor an ELF shared object");
    }
    if (error) {
        error->clear();
    }
    return bundle;
}

bool Bundle::loadExecutable() {
    if (handle_) {
        return true;
    }
    std::error_code ec;
    if (!fs::is_regular_file(executablePath_, ec)) {
        error_ = "The bundle \"" + path_ + "\" has no executable \"" + executablePath_ + "\"";
        return false;
    }
    dlerror();
    // Never closed: plug-in code may still be referenced (threads, atexit
    // handlers) after its last instance is gone.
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
    if (!isFolder_) {
        if (auto code = ReadElfArchitecture(executablePath_)) {
            codes.push_back(*code);
        }
        return codes;
    }
    if (isFlat_) {
        if (auto code = ReadElfArchitecture(executablePath_)) {
            codes.push_back(*code);
        }
    }
    const std::string contents = path_ + "/Contents";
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
    return ReadElfNeededLibraries(executablePath_);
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
