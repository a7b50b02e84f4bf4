// ELF shared objects a test writes byte by byte, for files no compiler
// makes: a 64-bit x86 object whose dynamic section holds exactly what the
// test asks for. It is never meant to run: nothing of it is code.
#pragma once

#include <string>
#include <vector>

namespace testplugins {

struct CraftedElf {
    std::vector<std::string> needed;    // DT_NEEDED, in order
    std::vector<std::string> runPaths;  // DT_RUNPATH entries; equal texts share one string
    // DT_SYMTAB, DT_STRTAB and DT_HASH (of one empty symbol). Without them
    // the entries above point into a string table the file does not name.
    bool symbolTables = true;
};

// A small file that would make a walk without bounds look at some 10^9
// paths: 1024 needed names and 1024 RUNPATH entries, each of 1024 folders
// "/" (about 40 KB).
CraftedElf walkBomb();

// Writes `elf` to `file` (folders on the way made); false when it could not.
bool writeCraftedElf(const std::string& file, const CraftedElf& elf);

}  // namespace testplugins
