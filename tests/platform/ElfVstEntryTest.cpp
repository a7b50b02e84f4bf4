// Telling a VST 2.x plug-in from its file, without loading it: the test
// drummers as built, small images made here symbol by symbol, and damaged
// copies that must give false without a read outside them.
#include "common/BlockingFiles.h"
#include "common/TestPlugins.h"
#include "platform/ElfVstEntry.h"

#include <gtest/gtest.h>

#include <elf.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Joins the bundle's path with Contents/x86_64-linux/ and the bundle name's stem plus ".so":
// "TestDrummer0.vst" gives ".../TestDrummer0.vst/Contents/x86_64-linux/TestDrummer0.so".
std::string executableOf(const std::string& bundle) {
    const fs::path name = fs::path(bundle).stem();
    return testplugins::bundlePath(bundle) + "/Contents/x86_64-linux/" + name.string() + ".so";
}

// One symbol for imageWith: a defined one is given section index 1, an undefined one SHN_UNDEF,
// and `binding` is an STB_ value that goes into the high four bits of st_info.
struct SymbolSpec {
    const char* name;
    bool defined;
    unsigned char binding;
};

// A 64-bit shared object with one dynamic symbol table holding `symbols`.
std::vector<unsigned char> imageWith(const std::vector<SymbolSpec>& symbols) {
    // The name table starts with one NUL so that offset 0 is the empty name the null symbol uses;
    // each symbol's st_name is the table's size just before its name is appended.
    std::string names(1, '\0');
    std::vector<Elf64_Sym> table(1);  // entry 0 is the null symbol
    for (const SymbolSpec& s : symbols) {
        Elf64_Sym symbol{};
        symbol.st_name = static_cast<Elf64_Word>(names.size());
        // Binding in the high nibble, type in the low one: STB_WEAK (2) with STT_FUNC (2) gives
        // 0x22.
        symbol.st_info = static_cast<unsigned char>((s.binding << 4) | STT_FUNC);
        symbol.st_shndx = s.defined ? 1 : SHN_UNDEF;
        names += s.name;
        names += '\0';
        table.push_back(symbol);
    }
    // The header, then the symbol table, then the names, then three section headers with index 0
    // left null. With the single symbol "VSTPluginMain" this gives 64 for the symbols, 64 + 2 * 24
    // = 112 for the names, 112 + 15 = 127 for the section headers, and 127 + 3 * 64 = 319 bytes in
    // all.
    const size_t symbolsAt = sizeof(Elf64_Ehdr);
    const size_t namesAt = symbolsAt + table.size() * sizeof(Elf64_Sym);
    const size_t sectionsAt = namesAt + names.size();
    // The vector is zero-filled, so section 0 and every field not set below stay zero; there are
    // no program headers at all.
    std::vector<unsigned char> image(sectionsAt + 3 * sizeof(Elf64_Shdr));

    Elf64_Ehdr header{};
    std::memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = ELFCLASS64;
    header.e_ident[EI_DATA] = ELFDATA2LSB;
    header.e_ident[EI_VERSION] = EV_CURRENT;
    header.e_type = ET_DYN;
    header.e_machine = EM_X86_64;
    header.e_shoff = sectionsAt;
    header.e_shentsize = sizeof(Elf64_Shdr);
    header.e_shnum = 3;
    std::memcpy(image.data(), &header, sizeof header);
    std::memcpy(image.data() + symbolsAt, table.data(), table.size() * sizeof(Elf64_Sym));
    std::memcpy(image.data() + namesAt, names.data(), names.size());

    Elf64_Shdr sections[3]{};
    sections[1].sh_type = SHT_DYNSYM;
    sections[1].sh_offset = symbolsAt;
    sections[1].sh_size = table.size() * sizeof(Elf64_Sym);
    sections[1].sh_entsize = sizeof(Elf64_Sym);
    // The symbol table's sh_link names section 2 as the table its st_name offsets point into.
    sections[1].sh_link = 2;
    sections[2].sh_type = SHT_STRTAB;
    sections[2].sh_offset = namesAt;
    sections[2].sh_size = names.size();
    std::memcpy(image.data() + sectionsAt, sections, sizeof sections);
    return image;
}

}  // namespace

// Each bundle's file is read from disk by path; the entry's return value never matters, only
// whether the symbol is there.
TEST(ElfVstEntry, TheTestDrummersAsBuilt) {
    struct Case {
        const char* bundle;
        bool plugin;
    };
    const Case cases[] = {
        {"TestDrummer0.vst", true},           // all three entries
        {"TestDrummerMainOnly.vst", true},    // "main" alone
        {"TestDrummerMachoOnly.vst", true},   // "main_macho" alone
        {"TestDrummerNullEntry.vst", true},   // an entry, whatever it returns
        {"TestDrummerNoEntry.vst", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bundle);
        EXPECT_EQ(HasVstEntry(executableOf(c.bundle)), c.plugin);
    }
}

// A name must match exactly ("VSTPluginMainX" and "mains" do not count), must be defined, and must
// be global or weak; an empty table gives false.
TEST(ElfVstEntry, OnlyADefinedExportedEntryCounts) {
    struct Case {
        const char* what;
        std::vector<SymbolSpec> symbols;
        bool plugin;
    };
    const Case cases[] = {
        {"VSTPluginMain", {{"other", true, STB_GLOBAL}, {"VSTPluginMain", true, STB_GLOBAL}}, true},
        {"weak main", {{"main", true, STB_WEAK}}, true},
        {"undefined entry (imported)", {{"VSTPluginMain", false, STB_GLOBAL}}, false},
        {"local entry", {{"VSTPluginMain", true, STB_LOCAL}}, false},
        {"longer name", {{"VSTPluginMainX", true, STB_GLOBAL}, {"mains", true, STB_GLOBAL}}, false},
        {"no symbols", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<unsigned char> image = imageWith(c.symbols);
        EXPECT_EQ(ImageHasVstEntry(image.data(), image.size()), c.plugin);
    }
}

// Each damage is applied to a fresh copy of the good image, and the helper lambdas find the
// headers anew inside that copy each time.
TEST(ElfVstEntry, DamagedImagesGiveFalse) {
    const std::vector<unsigned char> good = imageWith({{"VSTPluginMain", true, STB_GLOBAL}});
    ASSERT_TRUE(ImageHasVstEntry(good.data(), good.size()));
    auto header = [](std::vector<unsigned char>& image) { return reinterpret_cast<Elf64_Ehdr*>(image.data()); };
    auto section = [&](std::vector<unsigned char>& image, int n) {
        return reinterpret_cast<Elf64_Shdr*>(image.data() + header(image)->e_shoff) + n;
    };
    struct Case {
        const char* what;
        std::function<void(std::vector<unsigned char>&)> damage;
    };
    const Case cases[] = {
        {"cut in the section headers", [](std::vector<unsigned char>& i) { i.resize(i.size() - 10); }},
        {"cut in the ELF header", [](std::vector<unsigned char>& i) { i.resize(20); }},
        {"section headers past the end", [&](std::vector<unsigned char>& i) { header(i)->e_shoff = ~0ull - 8; }},
        {"no section headers", [&](std::vector<unsigned char>& i) { header(i)->e_shnum = 0; }},
        {"wrong section header size", [&](std::vector<unsigned char>& i) { header(i)->e_shentsize = 12; }},
        {"symbols past the end", [&](std::vector<unsigned char>& i) { section(i, 1)->sh_offset = i.size() - 4; }},
        {"symbol table too long", [&](std::vector<unsigned char>& i) { section(i, 1)->sh_size = ~0ull; }},
        {"names past the end", [&](std::vector<unsigned char>& i) { section(i, 2)->sh_size = 1ull << 40; }},
        {"names link to nowhere", [&](std::vector<unsigned char>& i) { section(i, 1)->sh_link = 1000; }},
        {"name outside its table", [&](std::vector<unsigned char>& i) {
             // Symbol 1 is the entry; its name offset of 2^30 lies far past the 15-byte name
             // table.
             reinterpret_cast<Elf64_Sym*>(i.data() + section(i, 1)->sh_offset)[1].st_name = 1u << 30;
         }},
        {"name cut by its table's end", [&](std::vector<unsigned char>& i) { section(i, 2)->sh_size -= 6; }},
        {"an executable, not a shared object", [&](std::vector<unsigned char>& i) { header(i)->e_type = ET_EXEC; }},
        {"big-endian", [](std::vector<unsigned char>& i) { i[EI_DATA] = ELFDATA2MSB; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> image = good;
        c.damage(image);
        // An exact-size copy, so that a read past the end is one past the
        // allocation (caught under the address sanitizer).
        std::vector<unsigned char> exact(image.begin(), image.end());
        exact.shrink_to_fit();
        EXPECT_FALSE(ImageHasVstEntry(exact.data(), exact.size()));
    }
    // A null image gives false even with a nonzero size.
    EXPECT_FALSE(ImageHasVstEntry(nullptr, 100));
}

// Plain text, an empty file, a directory, links to blocking files and a missing path, each with a
// plug-in's suffix, must all give false.
TEST(ElfVstEntry, FilesThatAreNoPluginGiveFalseWithoutWaiting) {
    testplugins::TemporaryFolder folder;
    const fs::path dir = folder.path();
    std::ofstream(dir / "text.so") << "plain text\n";
    std::ofstream(dir / "empty.so");
    fs::create_directory(dir / "folder.so");
    // A FIFO without a writer (a blocking open would wait for ever) and a
    // terminal, named like plug-ins: never even opened.
    testplugins::BlockingFiles blocking(folder.path());
    ASSERT_TRUE(blocking.ok());
    // Links named like plug-ins that point at the FIFO and the terminal: the target's kind is
    // judged before any open, so neither is opened through them.
    fs::create_symlink(blocking.fifo(), dir / "pipe.so");
    fs::create_symlink(blocking.terminal(), dir / "tty.so");
    for (const char* name : {"text.so", "empty.so", "folder.so", "pipe.so", "tty.so", "missing.so"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(HasVstEntry((dir / name).string()));
    }
    for (const std::string& file : {blocking.fifo(), blocking.terminal()})
        EXPECT_FALSE(HasVstEntry(file)) << file;
    // Neither the direct paths nor the links ever opened the FIFO or the terminal.
    EXPECT_FALSE(blocking.opened());
    // A symbolic link to a plug-in is read as the plug-in.
    fs::create_symlink(executableOf("TestDrummer0.vst"), dir / "link.so");
    EXPECT_TRUE(HasVstEntry((dir / "link.so").string()));
}
