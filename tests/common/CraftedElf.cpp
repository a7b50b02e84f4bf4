#include "common/CraftedElf.h"

#include <elf.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

namespace testplugins {

namespace {

template <typename T>
void append(std::vector<unsigned char>& bytes, const T& value) {
    const auto* raw = reinterpret_cast<const unsigned char*>(&value);
    bytes.insert(bytes.end(), raw, raw + sizeof value);
}

}  // namespace

CraftedElf walkBomb() {
    CraftedElf elf;
    for (int i = 0; i < 1024; ++i)
        elf.needed.push_back("l" + std::to_string(i));
    std::string everything = "/";
    for (int i = 1; i < 1024; ++i)
        everything += ":/";
    elf.runPaths.assign(1024, everything);
    return elf;
}

bool writeCraftedElf(const std::string& file, const CraftedElf& elf) {
    // Layout: header, two program headers (one load segment over the whole
    // file, the dynamic segment), the dynamic entries, an empty symbol, a
    // hash table of one bucket, the strings. Addresses equal file offsets.
    std::string strings(1, '\0');
    std::map<std::string, Elf64_Xword> offsets;
    const auto stringOffset = [&](const std::string& text) {
        const auto [it, isNew] = offsets.try_emplace(text, strings.size());
        if (isNew)
            strings += text + '\0';
        return it->second;
    };
    std::vector<Elf64_Dyn> dynamic;
    for (const std::string& name : elf.needed)
        dynamic.push_back({DT_NEEDED, {stringOffset(name)}});
    for (const std::string& path : elf.runPaths)
        dynamic.push_back({DT_RUNPATH, {stringOffset(path)}});
    const std::size_t tableEntries = elf.symbolTables ? 5 : 0;
    const Elf64_Off dynamicAt = sizeof(Elf64_Ehdr) + 2 * sizeof(Elf64_Phdr);
    const Elf64_Off symbolsAt = dynamicAt + (dynamic.size() + tableEntries + 1) * sizeof(Elf64_Dyn);
    const Elf64_Off hashAt = symbolsAt + sizeof(Elf64_Sym);
    const Elf64_Off stringsAt = hashAt + 4 * sizeof(Elf64_Word);
    if (elf.symbolTables) {
        dynamic.push_back({DT_STRTAB, {stringsAt}});
        dynamic.push_back({DT_STRSZ, {strings.size()}});
        dynamic.push_back({DT_SYMTAB, {symbolsAt}});
        dynamic.push_back({DT_SYMENT, {sizeof(Elf64_Sym)}});
        dynamic.push_back({DT_HASH, {hashAt}});
    }
    dynamic.push_back({DT_NULL, {0}});
    const Elf64_Off size = stringsAt + strings.size();

    Elf64_Ehdr header{};
    std::memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = ELFCLASS64;
    header.e_ident[EI_DATA] = ELFDATA2LSB;
    header.e_ident[EI_VERSION] = EV_CURRENT;
    header.e_type = ET_DYN;
    header.e_machine = EM_X86_64;
    header.e_version = EV_CURRENT;
    header.e_phoff = sizeof(Elf64_Ehdr);
    header.e_ehsize = sizeof(Elf64_Ehdr);
    header.e_phentsize = sizeof(Elf64_Phdr);
    header.e_phnum = 2;
    header.e_shentsize = sizeof(Elf64_Shdr);
    Elf64_Phdr load{};
    load.p_type = PT_LOAD;
    load.p_flags = PF_R;
    load.p_filesz = load.p_memsz = size;
    load.p_align = 0x1000;
    Elf64_Phdr dynamicSegment{};
    dynamicSegment.p_type = PT_DYNAMIC;
    dynamicSegment.p_flags = PF_R;
    dynamicSegment.p_offset = dynamicSegment.p_vaddr = dynamicSegment.p_paddr = dynamicAt;
    dynamicSegment.p_filesz = dynamicSegment.p_memsz = dynamic.size() * sizeof(Elf64_Dyn);
    dynamicSegment.p_align = 8;

    std::vector<unsigned char> bytes;
    append(bytes, header);
    append(bytes, load);
    append(bytes, dynamicSegment);
    for (const Elf64_Dyn& entry : dynamic)
        append(bytes, entry);
    bytes.resize(symbolsAt, 0);
    append(bytes, Elf64_Sym{});
    for (Elf64_Word word : {Elf64_Word{1}, Elf64_Word{1}, Elf64_Word{0}, Elf64_Word{0}})  // nbucket, nchain, ...
        append(bytes, word);
    bytes.insert(bytes.end(), strings.begin(), strings.end());

    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

}  // namespace testplugins
