// Build-time helper: writes the executables of test bundles that no compiler
// here can make. "elf <file> <32|64> <le|be> <machine>" writes a bare ELF
// header of a shared object for that class, byte order and machine;
// "garbage <file>" writes a line of text; "short <file>" writes the first 8
// bytes of an ELF header and nothing more; "bytes <file> <n>" the first n
// (at most 8) of them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void put(std::vector<unsigned char>& out, std::size_t at, std::uint64_t value, int bytes, bool bigEndian) {
    for (int i = 0; i < bytes; ++i) {
        const int shift = 8 * (bigEndian ? bytes - 1 - i : i);
        out[at + i] = static_cast<unsigned char>(value >> shift);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "garbage") == 0) {
        const char text[] = "this is not an executable\n";
        std::FILE* f = std::fopen(argv[2], "wb");
        if (!f || std::fwrite(text, 1, sizeof text - 1, f) != sizeof text - 1 || std::fclose(f) != 0) {
            return 1;
        }
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "short") == 0) {
        const unsigned char bytes[] = {0x7f, 'E', 'L', 'F', 2, 1, 1, 0};
        std::FILE* f = std::fopen(argv[2], "wb");
        if (!f || std::fwrite(bytes, 1, sizeof bytes, f) != sizeof bytes || std::fclose(f) != 0) {
            return 1;
        }
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "bytes") == 0) {
        const unsigned char bytes[] = {0x7f, 'E', 'L', 'F', 2, 1, 1, 0};
        const std::size_t count = std::strtoul(argv[3], nullptr, 0);
        std::FILE* f = std::fopen(argv[2], "wb");
        if (count > sizeof bytes || !f || std::fwrite(bytes, 1, count, f) != count || std::fclose(f) != 0) {
            return 1;
        }
        return 0;
    }
    if (argc != 6 || std::strcmp(argv[1], "elf") != 0) {
        std::fprintf(stderr, "usage: %s elf <file> <32|64> <le|be> <machine> | short <file>\n", argv[0]);
        return 2;
    }
    const bool is64 = std::strcmp(argv[3], "64") == 0;
    const bool bigEndian = std::strcmp(argv[4], "be") == 0;
    const auto machine = static_cast<std::uint16_t>(std::strtoul(argv[5], nullptr, 0));
    const std::size_t headerSize = is64 ? 64 : 52;
    std::vector<unsigned char> header(headerSize, 0);
    header[0] = 0x7f;
    header[1] = 'E';
    header[2] = 'L';
    header[3] = 'F';
    header[4] = is64 ? 2 : 1;         // EI_CLASS
    header[5] = bigEndian ? 2 : 1;    // EI_DATA
    header[6] = 1;                    // EI_VERSION
    put(header, 16, 3, 2, bigEndian);        // e_type ET_DYN
    put(header, 18, machine, 2, bigEndian);  // e_machine
    put(header, 20, 1, 4, bigEndian);        // e_version
    // e_entry, e_phoff, e_shoff stay 0; then e_flags and the sizes.
    const std::size_t sizes = is64 ? 52 : 40;
    put(header, sizes, headerSize, 2, bigEndian);           // e_ehsize
    put(header, sizes + 2, is64 ? 56 : 32, 2, bigEndian);   // e_phentsize
    put(header, sizes + 6, is64 ? 64 : 40, 2, bigEndian);   // e_shentsize
    std::FILE* f = std::fopen(argv[2], "wb");
    if (!f || std::fwrite(header.data(), 1, header.size(), f) != header.size() || std::fclose(f) != 0) {
        return 1;
    }
    return 0;
}
