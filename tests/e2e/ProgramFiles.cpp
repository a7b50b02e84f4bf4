/*
 * Builds, as strings, the files the program reads when it starts: an XML property list of
 * preferences and a line-based project. It also writes and reads files byte for byte. Both project
 * builders begin with the shared header, which sets the tempo and a fixed 4/4 click set-up and
 * ends with the "Drummers" line that the drummer entry follows. Callers pass the returned text to
 * writeTextFile before they start the program.
 */
#include "ProgramFiles.h"

#include <algorithm>
#include <fstream>
#include <sstream>

std::string jackPreferences(const std::filesystem::path& plugins, const std::string& device,
                            const std::vector<int>& enabledPairs, int bufferSize)
{
    std::ostringstream p;
    p << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
    // Every value, numbers included, is written as a <string> element after its key.
    auto entry = [&](const std::string& key, const std::string& value) {
        p << "\t<key>" << key << "</key>\n\t<string>" << value << "</string>\n";
    };
    entry("AudioAPI", "JACK Audio Connection Kit");
    entry("AudioDevice", device);
    entry("BufferSize", std::to_string(bufferSize));
    // Exactly eight pair entries are written, 0 to 7; numbers outside that range in enabledPairs
    // are ignored, and a duplicate changes nothing. For example, {0} gives AudioChannel0 "1" and
    // AudioChannel1 to AudioChannel7 "0".
    for (int pair = 0; pair < 8; ++pair) {
        const bool on = std::find(enabledPairs.begin(), enabledPairs.end(), pair) != enabledPairs.end();
        entry("AudioChannel" + std::to_string(pair), on ? "1" : "0");
    }
    entry("Path1", plugins.string());
    p << "</dict>\n</plist>\n";
    return p.str();
}

namespace {

std::string header(int tempo)
{
    std::ostringstream p;
    p << "SaveFileVersion 5\n"
      << "tempo " << tempo << "\n"
      << "MasterVolume 1\nhihat-preset 100\ncc-offset 0\nLeftFlip 0\n"
      << "mixxpos 0\nmixypos 100\n"
      << "timeSigNum 4\ntimeSigDenum 4\nclickDelta 1\n"
      << "click1 Click1_Hard\nclick2 Click1_Soft\nclick1Vol 1\nclick2Vol 1\n"
      << "Drummers\n";
    return p.str();
}

}  // namespace

std::string oneDrummerProject(const std::filesystem::path& plugins, const std::string& bundle, int tempo)
{
    std::ostringstream p;
    p << header(tempo);
    // The size line gives the chunk's byte count, newline included: 12 for "e2e drummer\n". The
    // chunk itself comes after the bundle path.
    const std::string chunk = "e2e drummer\n";
    p << "volume 1\nsolo 0\nmute 0\nMIDIdevices 0 \n"
      << "midiChannel 0\nxpos 420\nypos 160\niconized 0\nshown 1\n"
      << "size " << chunk.size() << "\n"
      << (plugins / bundle).string() << "\n"
      << chunk << "\n";
    return p.str();
}

std::string kitcraftOnPair2Project(const std::filesystem::path& plugins, int tempo)
{
    std::ostringstream p;
    p << header(tempo);
    // Here the size is 13, for "e2e kitcraft\n".
    const std::string chunk = "e2e kitcraft\n";
    p << "volume 1\nsolo 0\nmute 0\nMIDIdevices 0 \n"
      << "midiChannel 0\nxpos 420\nypos 160\niconized 0\nshown 1\n"
      << "size " << chunk.size() << "\n"
      << (plugins / "Kitcraft.vst").string() << "\n"
      << chunk;
    // Strips: outputs 1..12 mono, then 13+14 and 15+16 stereo; pan 7 is
    // hard left, 38 hard right, 21 the centre.
    p << "nrChannels 14\n";
    // These two strips both use route 2, with panL 7 and 38 putting them hard left and hard right.
    p << "{\nvolume 1\nsolo 0\nmute 0\nroute 2\npanL 7\npanR 21\n}\n";
    p << "{\nvolume 1\nsolo 0\nmute 0\nroute 2\npanL 38\npanR 21\n}\n";
    // Strips 2 to 11 are the ten mono outputs 3 to 12, muted and centred. With the two above and
    // the two below, they make the 14 of nrChannels.
    for (int strip = 2; strip < 12; ++strip)
        p << "{\nvolume 1\nsolo 0\nmute 1\nroute 1\npanL 21\npanR 21\n}\n";
    // The last two strips are the stereo outputs 13+14 and 15+16, muted and spread hard left to
    // hard right.
    for (int strip = 12; strip < 14; ++strip)
        p << "{\nvolume 1\nsolo 0\nmute 1\nroute 1\npanL 7\npanR 38\n}\n";
    p << "\n";
    return p.str();
}

void writeTextFile(const std::filesystem::path& path, const std::string& bytes)
{
    // Binary mode writes the newlines unchanged, and trunc replaces any earlier content. A file
    // that cannot be opened is not reported.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string readTextFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    // If the file cannot be opened, the buffer yields no characters, so the result is empty.
    out << in.rdbuf();
    return out.str();
}
