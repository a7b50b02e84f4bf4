// ELF shared objects a test writes byte by byte, for files no compiler
// makes: a 64-bit x86 object whose dynamic section holds exactly what the
// test asks for, laid out as the test asks. It is never meant to run:
// nothing of it is code.
#pragma once

#include <string>
#include <vector>

namespace testplugins {

struct CraftedElf {
    std::vector<std::string> needed;     // DT_NEEDED, in order
    std::vector<std::string> auxiliary;  // DT_AUXILIARY
    std::vector<std::string> filters;    // DT_FILTER
    std::vector<std::string> runPaths;   // DT_RUNPATH entries; equal texts share one string
    std::vector<std::string> rPaths;     // DT_RPATH entries
    // DT_SYMTAB, DT_STRTAB and DT_HASH (of one empty symbol), first in the
    // section. Without them the entries above point into a string table the
    // file does not name.
    bool symbolTables = true;
    // Where the dynamic section lies, and what says where it ends.
    enum class Layout {
        Plain,
        // A first PT_DYNAMIC that names the tables and nothing else; the
        // loader reads the last, which names the libraries and a string
        // table but no symbol or hash table.
        DecoyFirst,
        // The PT_DYNAMIC's size ends after the tables, before the entries
        // that name libraries; its DT_NULL comes after those.
        SizeEndsEarly,
        // DT_STRSZ ends before the names.
        NamesPastStringsSize,
        // The load segment's file part ends before the dynamic section.
        OutsideLoad,
        // The load segment's file part ends inside the dynamic section,
        // before its DT_NULL.
        RunsPastLoad,
    };
    Layout layout = Layout::Plain;
};

// A small file that would make a walk without bounds look at some 10^9
// paths: 1024 needed names and 1024 RUNPATH entries, each of 1024 folders
// "/" (about 40 KB).
CraftedElf walkBomb();

// A file of about 8 MB whose own search path alone takes long to judge:
// 1024 RUNPATH and 1024 RPATH entries, each one folder of the system's
// spelt so that following it takes some 600 steps ("/usr/../usr/..."), and
// needed names to look for in them.
CraftedElf manySearchFolders();

// Writes `elf` to `file` (folders on the way made); false when it could not.
bool writeCraftedElf(const std::string& file, const CraftedElf& elf);

}  // namespace testplugins
