// The ELF reader that looks at a plug-in before it is loaded: the libraries
// it names as needed (how a GTK 2 plug-in is kept out), its search path, and
// its header, read through one descriptor, only from a regular file. Every damaged image gives a list
// made only of the image's own bytes; this file also runs in the sanitizer
// build, which sees any read outside them.
#include "common/BlockingFiles.h"
#include "common/CraftedElf.h"
#include "common/TestPlugins.h"
#include "platform/Bundle.h"
#include "platform/ElfNeeded.h"

#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using testplugins::bundlePath;

namespace {

std::string executableOf(const std::string& bundleName) {
    const std::string stem = fs::path(bundleName).stem().string();
    return bundlePath(bundleName) + "/Contents/x86_64-linux/" + stem + ".so";
}

std::vector<unsigned char> bytesOf(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Where the parts the reader needs lie in an intact 64-bit little-endian
// image, found the plain way (the file is known good).
struct ImageLayout {
    std::vector<std::pair<std::size_t, std::size_t>> parts;  // [begin, end): headers, dynamic entries
    std::vector<std::pair<std::size_t, std::size_t>> names;  // [begin, end) of each needed name, no NUL
    std::size_t end = 0;                                     // past the last byte of any of them
};

template <typename T>
T at(const std::vector<unsigned char>& image, std::size_t offset) {
    T value;
    std::memcpy(&value, image.data() + offset, sizeof value);
    return value;
}

ImageLayout layoutOf(const std::vector<unsigned char>& image) {
    ImageLayout layout;
    const auto header = at<Elf64_Ehdr>(image, 0);
    layout.parts.push_back({0, sizeof header});
    layout.parts.push_back({header.e_phoff, header.e_phoff + std::size_t{header.e_phnum} * header.e_phentsize});
    std::vector<Elf64_Phdr> loads;
    Elf64_Phdr dynamic{};
    for (std::size_t i = 0; i < header.e_phnum; ++i) {
        const auto segment = at<Elf64_Phdr>(image, header.e_phoff + i * header.e_phentsize);
        if (segment.p_type == PT_LOAD)
            loads.push_back(segment);
        else if (segment.p_type == PT_DYNAMIC)
            dynamic = segment;
    }
    std::vector<Elf64_Xword> nameOffsets;
    Elf64_Addr strings = 0;
    std::size_t entry = dynamic.p_offset;
    for (;; entry += sizeof(Elf64_Dyn)) {
        const auto dyn = at<Elf64_Dyn>(image, entry);
        if (dyn.d_tag == DT_NEEDED)
            nameOffsets.push_back(dyn.d_un.d_val);
        else if (dyn.d_tag == DT_STRTAB)
            strings = dyn.d_un.d_ptr;
        if (dyn.d_tag == DT_NULL)
            break;
    }
    layout.parts.push_back({dynamic.p_offset, entry + sizeof(Elf64_Dyn)});
    std::size_t stringsAt = 0;
    for (const Elf64_Phdr& load : loads)
        if (strings >= load.p_vaddr && strings < load.p_vaddr + load.p_filesz)
            stringsAt = load.p_offset + (strings - load.p_vaddr);
    for (Elf64_Xword offset : nameOffsets) {
        const std::size_t begin = stringsAt + offset;
        layout.names.push_back({begin, begin + std::strlen(reinterpret_cast<const char*>(image.data() + begin))});
    }
    for (const auto& part : layout.parts)
        layout.end = std::max(layout.end, part.second);
    for (const auto& name : layout.names)
        layout.end = std::max(layout.end, name.second + 1);
    return layout;
}

bool isInOrderPartOf(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
    auto next = whole.begin();
    for (const std::string& item : part) {
        next = std::find(next, whole.end(), item);
        if (next == whole.end())
            return false;
        ++next;
    }
    return true;
}

// Whether `name` followed by its NUL lies somewhere in the image.
bool isInImage(const std::vector<unsigned char>& image, const std::string& name) {
    const std::string wanted(name.c_str(), name.size() + 1);
    return memmem(image.data(), image.size(), wanted.data(), wanted.size()) != nullptr;
}

}  // namespace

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

// The header and the list of one file come from the same read, and agree
// with the image parsed from memory.
TEST(ElfNeeded, FileFactsAreTheImagesOwn) {
    const std::string file = executableOf("TestDrummerGtk2.vst");
    const std::optional<ElfFileFacts> facts = ReadElfFile(file);
    ASSERT_TRUE(facts);
    EXPECT_TRUE(facts->is64);
    EXPECT_EQ(facts->machine, EM_X86_64);
    const std::vector<unsigned char> image = bytesOf(file);
    EXPECT_EQ(facts->needed, ParseElfNeededLibraries(image.data(), image.size()));
    EXPECT_EQ(ReadElfArchitecture(file), kBundleArchitectureX86_64);
    const std::optional<ElfFileFacts> old = ReadElfFile(bundlePath("TestDrummer32.vst") +
                                                        "/Contents/i386-linux/TestDrummer32.so");
    ASSERT_TRUE(old);
    EXPECT_FALSE(old->is64);
    EXPECT_EQ(old->machine, EM_386);
    EXPECT_FALSE(ReadElfFile(file + std::string("\0/x", 3)));
}

// The search path a plug-in carries for the dynamic loader, RUNPATH (new
// tags) or RPATH (old), each read as what it is, as built and as a test
// rewrites it in a copy.
TEST(ElfNeeded, SearchPathsAreReadAsRunpathOrRpath) {
    testplugins::TemporaryFolder folder;
    for (const char* source : {"TestDrummerRunpath.vst", "TestDrummerRpath.vst"}) {
        SCOPED_TRACE(source);
        const bool runPath = std::string(source) == "TestDrummerRunpath.vst";
        const std::optional<ElfFileFacts> built = ReadElfFile(executableOf(source));
        ASSERT_TRUE(built);
        const std::vector<std::string>& paths = runPath ? built->runPaths : built->rPaths;
        EXPECT_TRUE((runPath ? built->rPaths : built->runPaths).empty());
        ASSERT_EQ(paths.size(), 1u);
        EXPECT_EQ(paths[0].rfind("/tandor-test-search-path-", 0), 0u) << paths[0];
        EXPECT_TRUE(contains(built->needed, "libtdpayload.so"));
        const std::string copy = folder.path() + "/" + source + ".so";
        ASSERT_TRUE(testplugins::placeWithSearchPath(source, copy, "$ORIGIN/lib:/opt/x"));
        const std::optional<ElfFileFacts> rewritten = ReadElfFile(copy);
        ASSERT_TRUE(rewritten);
        EXPECT_EQ(AllSearchPaths(*rewritten), std::vector<std::string>{"$ORIGIN/lib:/opt/x"});
        EXPECT_EQ(rewritten->needed, built->needed);
    }
    const std::optional<ElfFileFacts> plain = ReadElfFile(executableOf("TestDrummer2.vst"));
    ASSERT_TRUE(plain);
    EXPECT_TRUE(AllSearchPaths(*plain).empty());
}

// A file whose dynamic section names no symbol, string or hash table
// exports nothing: the reader says so, so that it is never handed to the
// loader (which crashes on one). Each table missing alone counts.
TEST(ElfNeeded, AFileWithoutSymbolTablesIsSeen) {
    EXPECT_TRUE(ReadElfFile(executableOf("TestDrummer2.vst"))->hasSymbolTables);
    testplugins::TemporaryFolder folder;
    const std::string crafted = folder.path() + "/crafted.so";
    testplugins::CraftedElf elf;
    elf.needed = {"libc.so.6", "libm.so.6"};
    elf.runPaths = {"$ORIGIN"};
    ASSERT_TRUE(testplugins::writeCraftedElf(crafted, elf));
    const std::optional<ElfFileFacts> whole = ReadElfFile(crafted);
    ASSERT_TRUE(whole);
    EXPECT_TRUE(whole->hasSymbolTables);
    EXPECT_EQ(whole->needed, elf.needed);
    EXPECT_EQ(whole->runPaths, elf.runPaths);
    // The image with every dynamic entry tagged `from` tagged `to`, written
    // beside it; its facts.
    const std::vector<unsigned char> image = bytesOf(crafted);
    const auto retagged = [&](Elf64_Sxword from, Elf64_Sxword to) {
        std::vector<unsigned char> changed = image;
        for (std::size_t at = sizeof(Elf64_Ehdr) + 2 * sizeof(Elf64_Phdr); at + sizeof(Elf64_Dyn) <= changed.size();
             at += sizeof(Elf64_Dyn)) {
            Elf64_Dyn entry;
            std::memcpy(&entry, changed.data() + at, sizeof entry);
            if (entry.d_tag == DT_NULL)
                break;
            if (entry.d_tag == from) {
                entry.d_tag = to;
                std::memcpy(changed.data() + at, &entry, sizeof entry);
            }
        }
        EXPECT_NE(changed, image);
        const std::string file = folder.path() + "/retagged-" + std::to_string(from) + ".so";
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(changed.data()), static_cast<std::streamsize>(changed.size()));
        return ReadElfFile(file);
    };
    // Each table missing alone (its tag made DT_DEBUG, which the reader
    // ignores); a GNU hash table in place of the plain one does as well.
    for (const Elf64_Sxword tag : {Elf64_Sxword{DT_SYMTAB}, Elf64_Sxword{DT_STRTAB}, Elf64_Sxword{DT_HASH}}) {
        SCOPED_TRACE(tag);
        const std::optional<ElfFileFacts> facts = retagged(tag, DT_DEBUG);
        ASSERT_TRUE(facts);
        EXPECT_FALSE(facts->hasSymbolTables);
    }
    const std::optional<ElfFileFacts> gnu = retagged(DT_HASH, DT_GNU_HASH);
    ASSERT_TRUE(gnu);
    EXPECT_TRUE(gnu->hasSymbolTables);
}

// Every kind of name the loader maps another file for: needed, auxiliary
// and filter, each read as what it is, as a test rewrites it in a copy.
TEST(ElfNeeded, NeededAuxiliaryAndFilterNamesAreRead) {
    testplugins::TemporaryFolder folder;
    struct Case {
        const char* source;
        std::vector<std::string> ElfFileFacts::*kind;
    };
    const Case cases[] = {{"TestDrummerNeeded.vst", &ElfFileFacts::needed},
                          {"TestDrummerAuxiliary.vst", &ElfFileFacts::auxiliary},
                          {"TestDrummerFilter.vst", &ElfFileFacts::filters}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const std::string copy = folder.path() + "/" + c.source + ".so";
        ASSERT_TRUE(testplugins::placeWithName(c.source, copy, "$ORIGIN/lib", "${ORIGIN}/libtdnamed.so"));
        const std::optional<ElfFileFacts> facts = ReadElfFile(copy);
        ASSERT_TRUE(facts);
        std::vector<std::string> all = facts->needed;
        all.insert(all.end(), facts->auxiliary.begin(), facts->auxiliary.end());
        all.insert(all.end(), facts->filters.begin(), facts->filters.end());
        EXPECT_EQ(std::count(all.begin(), all.end(), "${ORIGIN}/libtdnamed.so"), 1);
        EXPECT_TRUE(contains((*facts).*c.kind, "${ORIGIN}/libtdnamed.so"));
        EXPECT_TRUE(contains(facts->needed, "libtdpayload.so"));
        EXPECT_EQ(MappedNames(*facts), all);
        EXPECT_FALSE(facts->unreadableNames);
    }
}

// The dynamic section of crafted files, read as the loader reads it: the
// last PT_DYNAMIC, up to its DT_NULL whatever its size says, names past
// DT_STRSZ never taken as read. One that lies outside the load segment's
// file part or runs past it cannot be read: the file exports nothing.
TEST(ElfNeeded, TheDynamicSectionIsTheOneTheLoaderReads) {
    using Layout = testplugins::CraftedElf::Layout;
    testplugins::TemporaryFolder folder;
    struct Case {
        const char* name;
        Layout layout;
        bool namesRead;
        bool hasSymbolTables;
        bool unreadableNames;
    };
    const Case cases[] = {
        {"plain", Layout::Plain, true, true, false},
        {"a decoy first", Layout::DecoyFirst, true, false, false},
        {"a size that ends early", Layout::SizeEndsEarly, true, true, false},
        {"names past the string table's size", Layout::NamesPastStringsSize, false, true, true},
        {"outside the load segment", Layout::OutsideLoad, false, false, true},
        {"running past the load segment", Layout::RunsPastLoad, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testplugins::CraftedElf elf;
        elf.needed = {"libtdone.so", "/opt/two/libtdtwo.so"};
        elf.auxiliary = {"libtdaux.so"};
        elf.filters = {"libtdfilter.so"};
        elf.runPaths = {"$ORIGIN"};
        elf.layout = c.layout;
        const std::string file = folder.path() + "/" + c.name + ".so";
        ASSERT_TRUE(testplugins::writeCraftedElf(file, elf));
        const std::optional<ElfFileFacts> facts = ReadElfFile(file);
        ASSERT_TRUE(facts);
        EXPECT_EQ(facts->needed, c.namesRead ? elf.needed : std::vector<std::string>());
        EXPECT_EQ(facts->auxiliary, c.namesRead ? elf.auxiliary : std::vector<std::string>());
        EXPECT_EQ(facts->filters, c.namesRead ? elf.filters : std::vector<std::string>());
        EXPECT_EQ(facts->hasSymbolTables, c.hasSymbolTables);
        EXPECT_EQ(facts->unreadableNames, c.unreadableNames);
        const std::vector<unsigned char> image = bytesOf(file);
        EXPECT_EQ(ParseElfNeededLibraries(image.data(), image.size()), facts->needed);
    }
    // More names than the reader keeps: one it did not keep is unknown.
    testplugins::CraftedElf many;
    for (int i = 0; i < 1025; ++i)
        many.auxiliary.push_back("libtd" + std::to_string(i) + ".so");
    ASSERT_TRUE(testplugins::writeCraftedElf(folder.path() + "/many.so", many));
    const std::optional<ElfFileFacts> facts = ReadElfFile(folder.path() + "/many.so");
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->auxiliary.size(), 1024u);
    EXPECT_TRUE(facts->unreadableNames);
}

// The reader opens a resolved path: a link there is not followed (the
// architecture reader resolves it first).
TEST(ElfNeeded, ALinkIsNotReadThrough) {
    testplugins::TemporaryFolder folder;
    const std::string link = folder.path() + "/link.so";
    fs::create_symlink(executableOf("TestDrummer2.vst"), link);
    EXPECT_FALSE(ReadElfFile(link));
    EXPECT_TRUE(ReadElfNeededLibraries(link).empty());
    EXPECT_EQ(ReadElfArchitecture(link), kBundleArchitectureX86_64);
}

// A FIFO nobody writes to and a terminal nobody types into, as the file to
// read, a link to them, and /dev/tty: no facts, no wait, and the FIFO and
// the terminal never opened at all.
TEST(ElfNeeded, FifosAndTerminalsAreNeverWaitedOn) {
    testplugins::TemporaryFolder folder;
    testplugins::BlockingFiles blocking(folder.path());
    ASSERT_TRUE(blocking.ok());
    const std::string link = folder.path() + "/link.so";
    fs::create_symlink(blocking.fifo(), link);
    for (const std::string& file : {blocking.fifo(), blocking.terminal(), link, std::string("/dev/tty")}) {
        SCOPED_TRACE(file);
        bool hasFacts = true, hasArchitecture = true, hasNeeded = true;
        EXPECT_TRUE(blocking.finishesWithin(std::chrono::seconds(30), [&] {
            hasFacts = ReadElfFile(file).has_value();
            hasArchitecture = ReadElfArchitecture(file).has_value();
            hasNeeded = !ReadElfNeededLibraries(file).empty();
        }));
        EXPECT_FALSE(hasFacts);
        EXPECT_FALSE(hasArchitecture);
        EXPECT_FALSE(hasNeeded);
    }
    EXPECT_FALSE(blocking.opened());
}

// Every cut of a real executable, and every byte overwritten in turn: the
// lists are the image's own. A cut gives part of the list in its order (all
// of it once the cut leaves every needed part); a byte the reader has no
// business with changes nothing; a byte of a name changes that name alone;
// anything else gives names that stand NUL-terminated in the damaged image.
TEST(ElfNeeded, DamagedImagesGiveShortListsAndNoStrayReads) {
    const std::vector<unsigned char> image = bytesOf(executableOf("TestDrummerGtk2.vst"));
    ASSERT_GT(image.size(), 4096u);
    ASSERT_EQ(image[EI_CLASS], ELFCLASS64);
    ASSERT_EQ(image[EI_DATA], ELFDATA2LSB);
    const std::vector<std::string> whole = ParseElfNeededLibraries(image.data(), image.size());
    ASSERT_TRUE(contains(whole, "libgtk-x11-2.0.so.0"));
    const ImageLayout layout = layoutOf(image);
    ASSERT_EQ(layout.names.size(), whole.size());
    ASSERT_LE(layout.end, image.size());

    for (std::size_t cut = 0; cut <= image.size(); ++cut) {
        // Past the needed parts nothing changes: a stride is enough there.
        if (cut > layout.end && cut % 251 != 0 && cut != image.size())
            continue;
        std::vector<unsigned char> copy(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(cut));
        const std::vector<std::string> got = ParseElfNeededLibraries(copy.data(), copy.size());
        if (cut >= layout.end)
            ASSERT_EQ(got, whole) << "cut at " << cut;
        else
            ASSERT_TRUE(isInOrderPartOf(got, whole)) << "cut at " << cut;
    }

    const auto inPart = [&](std::size_t offset) {
        for (const auto& part : layout.parts)
            if (offset >= part.first && offset < part.second)
                return true;
        return false;
    };
    const auto nameAt = [&](std::size_t offset) -> int {
        for (std::size_t i = 0; i < layout.names.size(); ++i)
            if (offset >= layout.names[i].first && offset <= layout.names[i].second)
                return static_cast<int>(i);
        return -1;
    };
    std::vector<unsigned char> damaged = image;
    for (std::size_t offset = 0; offset < damaged.size(); ++offset) {
        const int name = nameAt(offset);
        if (!inPart(offset) && name < 0 && offset % 7 != 0)
            continue;  // bytes the reader never reads: a sample suffices
        for (unsigned char value : {0x00, 0x7f, 0xff}) {
            const unsigned char kept = damaged[offset];
            if (value == kept)
                continue;
            damaged[offset] = value;
            const std::vector<std::string> got = ParseElfNeededLibraries(damaged.data(), damaged.size());
            const auto where = [&] { return "byte " + std::to_string(offset) + " = " + std::to_string(value); };
            if (inPart(offset)) {
                ASSERT_LE(got.size(), 1024u) << where();
                for (const std::string& library : got)
                    ASSERT_TRUE(library.size() < 4096 && isInImage(damaged, library)) << where();
            } else if (name >= 0 && offset < layout.names[name].second) {
                std::vector<std::string> expected = whole;
                std::string& changed = expected[name];
                const std::size_t index = offset - layout.names[name].first;
                if (value == 0)
                    changed.resize(index);
                else
                    changed[index] = static_cast<char>(value);
                ASSERT_EQ(got, expected) << where();
            } else if (name >= 0) {
                // The name's NUL: it runs on into the bytes after it (and
                // is dropped if that takes it past the string table).
                std::vector<std::string> others = got;
                if (got.size() == whole.size()) {
                    ASSERT_EQ(got[name].compare(0, whole[name].size() + 1, whole[name] + static_cast<char>(value)),
                              0)
                        << where();
                    others.erase(others.begin() + name);
                }
                std::vector<std::string> expected = whole;
                expected.erase(expected.begin() + name);
                ASSERT_EQ(others, expected) << where();
            } else {
                ASSERT_EQ(got, whole) << where();
            }
            damaged[offset] = kept;
        }
    }
    EXPECT_TRUE(ParseElfNeededLibraries(nullptr, 100).empty());
}
