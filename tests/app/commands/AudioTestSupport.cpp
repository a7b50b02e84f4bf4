/*
 * Writes preferences that point the program at a JACK device or at a null ALSA output, reads a
 * JACK server's port list through jack_lsp, builds the expected set of sixteen output ports, and
 * waits for the audio host to notice a lost stream or for stuck server calls to clear. The
 * preference helpers write into the current HOME's store, and the tests call them before they
 * start the program. Both waits are bounded, at 20 s and 60 s, and return false when time runs out
 * rather than failing the test themselves.
 */
#include "AudioTestSupport.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "app/GuiTestSupport.h"
#include "app/shell/Preferences.h"
#include "engine/audio/AudioHost.h"

void storeJackPreferences(int bufferSize, const char* device)
{
    Preferences prefs;
    prefs.setString("AudioAPI", AudioHost::kJackHostApi);
    prefs.setString("AudioDevice", device);
    prefs.setInt("BufferSize", bufferSize);
    // Pairs 0 and 2 are switched on, which are outputs 1-2 and 5-6; the other pairs are left as
    // the store has them.
    prefs.setInt("AudioChannel0", 1);
    prefs.setInt("AudioChannel2", 1);
}

void storeNullAlsaDevice(const std::string& home)
{
    // The unnamed stream is flushed and closed at the end of this statement, so the file is
    // complete before PortAudio can read it. Any .asoundrc already in the home folder is replaced.
    std::ofstream(home + "/.asoundrc") << "pcm.drumnull16 { type null }\n";
    Preferences prefs;
    prefs.setString("AudioAPI", "ALSA");
    prefs.setString("AudioDevice", "drumnull16");
    prefs.setInt("AudioChannel0", 1);
}

std::set<std::string> portsOf(const std::string& server, const std::string& client)
{
    std::set<std::string> ports;
    // The server name is quoted for the shell, and errors are thrown away, so a server that is
    // gone just yields an empty set.
    const std::string command = "jack_lsp -s '" + server + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return ports;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string port(line);
        // The newline and trailing spaces are stripped so that the names compare equal to
        // sixteenPorts' entries.
        while (!port.empty() && (port.back() == '\n' || port.back() == ' '))
            port.pop_back();
        // rfind from position 0 is a prefix test: for client "tandor", "tandor:out_3" is kept but
        // "tandor2:out_3" is not.
        if (port.rfind(client + ":", 0) == 0)
            ports.insert(port);
    }
    pclose(pipe);
    return ports;
}

std::set<std::string> sixteenPorts(const std::string& client)
{
    std::set<std::string> ports;
    for (int k = 1; k <= 16; ++k)
        ports.insert(client + ":out_" + std::to_string(k));
    return ports;
}

bool waitForLostStream()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // This polls every 20 ms and gives up after 20 s; an absent audio host counts as not lost yet.
    while (std::chrono::steady_clock::now() < deadline) {
        if (theAudioHost && theAudioHost->streamLost())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

bool waitUntilServerAnswers()
{
    return PumpUntil([] { return !AudioHost::serverCallStuck(); }, std::chrono::seconds(60));
}

int waitsRunOut(const std::vector<std::string>& lines)
{
    int count = 0;
    const std::string abandoned = "abandoned";
    for (const std::string& line : lines) {
        // This is a suffix test, and a line that matches both tests is still counted only once.
        const bool ranOut = line.size() >= abandoned.size() &&
                            line.compare(line.size() - abandoned.size(), abandoned.size(), abandoned) == 0;
        if (ranOut || line.find("still in its process call") != std::string::npos)
            ++count;
    }
    return count;
}
