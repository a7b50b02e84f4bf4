// The files a test gives the program before it starts: preferences that
// name an audio device and its enabled output pairs, and a project with one
// test drummer at a tempo.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Preferences in the format the program writes: host API "JACK Audio
// Connection Kit", output device `device`, `bufferSize` frames, the pairs in
// `enabledPairs` (0-based) on and the other ones off, `plugins` as the
// first plug-in folder.
std::string jackPreferences(const std::filesystem::path& plugins, const std::string& device,
                            const std::vector<int>& enabledPairs, int bufferSize = 256);
// A version-5 project with the test drummer `bundle` (e.g. "KitBox.vst")
// alone in slot 0 at gain 1, plain mix, at `tempo` bpm in 4/4.
std::string oneDrummerProject(const std::filesystem::path& plugins, const std::string& bundle, int tempo);
// A version-5 project with the Kitcraft (16 outputs, with its output-channel
// mixer) alone in slot 0 at `tempo` bpm: its outputs 1 and 2 play hard left
// and hard right on pair 2 (outputs 3 and 4), its other strips are muted.
std::string kitcraftOnPair2Project(const std::filesystem::path& plugins, int tempo);
// Writes `bytes` to `path`, replacing it.
void writeTextFile(const std::filesystem::path& path, const std::string& bytes);
// The file's bytes; empty when it cannot be read.
std::string readTextFile(const std::filesystem::path& path);
