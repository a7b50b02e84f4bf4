/*
 * Writes hand-built 64-bit little-endian x86 ELF shared objects, and fills in two prepared
 * contents for them. writeCraftedElf gathers every name into one string table and orders the
 * dynamic entries. It computes each region's offset from the counts before writing anything, then
 * appends header, program headers, dynamic entries, symbol, hash table and strings in that same
 * order, so the offsets stored in the entries match where the bytes land. walkBomb and
 * manySearchFolders only fill in a CraftedElf; each layout choice bends one size or offset.
 */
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
    // Copies the object's in-memory bytes, so the <elf.h> structs land in the file exactly as
    // their fields lie in memory.
    const auto* raw = reinterpret_cast<const unsigned char*>(&value);
    bytes.insert(bytes.end(), raw, raw + sizeof value);
}

Elf64_Phdr segment(Elf64_Word type, Elf64_Off at, Elf64_Xword size) {
    Elf64_Phdr header{};
    header.p_type = type;
    header.p_flags = PF_R;
    // Offset and addresses are equal, so an address named in a dynamic entry is also the file
    // offset of what it names.
    header.p_offset = header.p_vaddr = header.p_paddr = at;
    header.p_filesz = header.p_memsz = size;
    // Load segments take page alignment; the dynamic segments only need 8, the alignment of their
    // entries.
    header.p_align = type == PT_LOAD ? 0x1000 : 8;
    return header;
}

}  // namespace

CraftedElf walkBomb() {
    CraftedElf elf;
    for (int i = 0; i < 1024; ++i)
        elf.needed.push_back("l" + std::to_string(i));
    // "/" followed by 1023 ":/" makes 1024 folders in 2047 characters; all 1024 RUNPATH entries
    // are this one text, so the string table holds it once.
    std::string everything = "/";
    for (int i = 1; i < 1024; ++i)
        everything += ":/";
    elf.runPaths.assign(1024, everything);
    return elf;
}

CraftedElf manySearchFolders() {
    CraftedElf elf;
    for (int i = 0; i < 16; ++i)
        elf.needed.push_back("libtdmany" + std::to_string(i) + ".so");
    std::string longWay = "/usr";
    // 4 + 580 × 7 = 4064 characters, each "/../usr" stepping up and back into /usr.
    for (int i = 0; i < 580; ++i)
        longWay += "/../usr";
    // Each entry its own text: the number spelt in "/." and "//", which
    // change nothing of the way.
    const auto entry = [&](int number) {
        std::string text = longWay;
        // Eleven bits give 2048 distinct endings, so the RUNPATH texts (0–1023) and RPATH texts
        // (1024–2047) never coincide and none is merged. Example: 5 (binary 101) ends in "/.///."
        // and then eight "//".
        for (int bit = 0; bit < 11; ++bit)
            text += (number >> bit) & 1 ? "/." : "//";
        return text;
    };
    for (int i = 0; i < 1024; ++i) {
        elf.runPaths.push_back(entry(i));
        elf.rPaths.push_back(entry(1024 + i));
    }
    return elf;
}

bool writeCraftedElf(const std::string& file, const CraftedElf& elf) {
    using Layout = CraftedElf::Layout;
    // Layout: header, the program headers (one load segment over the whole
    // file, the dynamic segments), the decoy's entries, the dynamic
    // entries, an empty symbol, a hash table of one bucket, the strings.
    // Addresses equal file offsets.
    std::string strings(1, '\0');
    // The table opens with a NUL, so offset 0 is the empty string; each text is added once, and
    // equal texts get the same offset.
    std::map<std::string, Elf64_Xword> offsets;
    const auto stringOffset = [&](const std::string& text) {
        const auto [it, isNew] = offsets.try_emplace(text, strings.size());
        if (isNew)
            strings += text + '\0';
        return it->second;
    };
    // Entry order: needed names, auxiliary, filters, RUNPATH, then RPATH, each list in its own
    // order.
    std::vector<Elf64_Dyn> named;
    for (const std::string& name : elf.needed)
        named.push_back({DT_NEEDED, {stringOffset(name)}});
    for (const std::string& name : elf.auxiliary)
        named.push_back({DT_AUXILIARY, {stringOffset(name)}});
    for (const std::string& name : elf.filters)
        named.push_back({DT_FILTER, {stringOffset(name)}});
    for (const std::string& path : elf.runPaths)
        named.push_back({DT_RUNPATH, {stringOffset(path)}});
    for (const std::string& path : elf.rPaths)
        named.push_back({DT_RPATH, {stringOffset(path)}});

    const bool decoy = elf.layout == Layout::DecoyFirst;
    const Elf64_Half segments = decoy ? 3 : 2;
    const std::size_t tableEntries = elf.symbolTables ? 5 : 0;
    // The decoy section holds all five tables plus its own DT_NULL; without symbol tables it is a
    // lone DT_NULL.
    const std::size_t decoyEntries = decoy ? tableEntries + 1 : 0;
    // The decoy takes the tables; the section the loader reads keeps the
    // string table only.
    const std::size_t ownTables = decoy ? (elf.symbolTables ? 2 : 0) : tableEntries;
    // Example, Plain with tables and 3 needed names: decoyAt = 64 + 2 × 56 = 176 = dynamicAt; 5 +
    // 3 + 1 entries of 16 bytes put the symbol at 320, the hash table at 344 and the strings at
    // 360.
    const Elf64_Off decoyAt = sizeof(Elf64_Ehdr) + segments * sizeof(Elf64_Phdr);
    const Elf64_Off dynamicAt = decoyAt + decoyEntries * sizeof(Elf64_Dyn);
    const std::size_t dynamicEntries = ownTables + named.size() + 1;
    const Elf64_Off symbolsAt = dynamicAt + dynamicEntries * sizeof(Elf64_Dyn);
    const Elf64_Off hashAt = symbolsAt + sizeof(Elf64_Sym);
    const Elf64_Off stringsAt = hashAt + 4 * sizeof(Elf64_Word);
    // With size 1 only the leading NUL lies inside DT_STRSZ, so every name's offset, at least 1,
    // falls past it.
    const Elf64_Xword stringsSize = elf.layout == Layout::NamesPastStringsSize ? 1 : strings.size();
    const std::vector<Elf64_Dyn> tables = {{DT_STRTAB, {stringsAt}},
                                           {DT_STRSZ, {stringsSize}},
                                           {DT_SYMTAB, {symbolsAt}},
                                           {DT_SYMENT, {sizeof(Elf64_Sym)}},
                                           {DT_HASH, {hashAt}}};
    // With a decoy only the first two tables (DT_STRTAB, DT_STRSZ) are kept here; otherwise all
    // five or none.
    std::vector<Elf64_Dyn> dynamic(tables.begin(), tables.begin() + static_cast<std::ptrdiff_t>(ownTables));
    dynamic.insert(dynamic.end(), named.begin(), named.end());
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
    header.e_phnum = segments;
    header.e_shentsize = sizeof(Elf64_Shdr);
    Elf64_Phdr load = segment(PT_LOAD, 0, size);
    // OutsideLoad ends the file part exactly where the dynamic section begins; RunsPastLoad lets
    // it cover just the first dynamic entry.
    if (elf.layout == Layout::OutsideLoad)
        load.p_filesz = dynamicAt;
    else if (elf.layout == Layout::RunsPastLoad)
        load.p_filesz = dynamicAt + sizeof(Elf64_Dyn);
    // SizeEndsEarly covers only the table entries; with no tables the size is 0, yet the remaining
    // entries and DT_NULL are still written after it.
    const Elf64_Xword dynamicSize =
        (elf.layout == Layout::SizeEndsEarly ? ownTables : dynamic.size()) * sizeof(Elf64_Dyn);

    std::vector<unsigned char> bytes;
    append(bytes, header);
    append(bytes, load);
    if (decoy)
        append(bytes, segment(PT_DYNAMIC, decoyAt, decoyEntries * sizeof(Elf64_Dyn)));
    append(bytes, segment(PT_DYNAMIC, dynamicAt, dynamicSize));
    if (decoy) {
        for (std::size_t i = 0; i < tableEntries; ++i)
            append(bytes, tables[i]);
        append(bytes, Elf64_Dyn{DT_NULL, {0}});
    }
    for (const Elf64_Dyn& entry : dynamic)
        append(bytes, entry);
    // The bytes written so far already end at symbolsAt (header, program headers and entries sum
    // to it), so the offsets computed above hold.
    bytes.resize(symbolsAt, 0);
    append(bytes, Elf64_Sym{});
    // One bucket and one chain, both 0: the only symbol is the empty one at index 0, so no lookup
    // finds a name.
    for (Elf64_Word word : {Elf64_Word{1}, Elf64_Word{1}, Elf64_Word{0}, Elf64_Word{0}})  // nbucket, nchain, ...
        append(bytes, word);
    bytes.insert(bytes.end(), strings.begin(), strings.end());

    std::error_code ec;
    // A failure here is ignored; the open below then fails and the function returns false.
    std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

}  // namespace testplugins
