// Helpers of the project-file tests: the golden files and the fixed set-up
// they were made for.
#pragma once

#include "app/project/FakeProjectHost.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace projecttest {

// Takes the folder of this header from __FILE__ by cutting at the last '/', so golden files are
// found beside it in the source tree whatever the working directory; for example
// ".../project/ProjectTestSupport.h" with "v5-saved.tdp" gives ".../project/golden/v5-saved.tdp".
inline std::string goldenPath(const std::string& name) {
    std::string here = __FILE__;
    return here.substr(0, here.rfind('/')) + "/golden/" + name;
}

// Binary mode keeps line ends and zero bytes as stored. A file that cannot be opened reads back as
// an empty string rather than failing.
inline std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::string& path, const std::string& bytes) {
    // Truncates any earlier content, so a rewritten file never keeps a longer old tail.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The expected bytes of a golden file, compared whole against what the writer produces.
inline std::string golden(const std::string& name) { return readBytes(goldenPath(name)); }

constexpr const char* kKitbox = "/opt/vst/Kitbox Drums.vst";
constexpr const char* kVellmark = "/opt/vst/Vellmark.vst";

// A fake that knows the two test plug-ins and fails the test on any value
// that must not reach the engine.
inline void knowTestPlugins(fakeproject::FakeProjectHost& host) {
    host.plugins[kKitbox] = {};
    host.plugins[kVellmark] = {2};
    // The failure is non-fatal, so the test runs on and reports every such value, not only the
    // first.
    host.onViolation = [](const std::string& what) { ADD_FAILURE() << "unchecked value reached the host: " << what; };
}

// The set-up saved in golden/v5-saved.tdp.
inline void buildSavedSetup(fakeproject::FakeProjectHost& host) {
    knowTestPlugins(host);
    // The writer truncates the tempo toward zero, so this is saved as 133.
    host.tempoValue = 133.9;
    host.master = 0.501187f;
    host.preset = 101;
    host.ccOffset = true;
    host.mixX = 40;
    host.mixY = 500;
    host.metro.numerator = 3;
    host.metro.denominator = 8;
    host.metro.interval = 0.5f;
    host.metro.accent = 0;
    host.metro.normal = 3;
    host.metro.accentVolume = 1.0f;
    host.metro.normalVolume = 0.7f;

    // Slots 0 and 3 leave 1 and 2 empty, so the golden file records a set-up with gaps between
    // drummers.
    fakeproject::FakeDrummer& kit = host.place(0, kKitbox);
    kit.volume = 1.0f;
    kit.mute = true;
    kit.devices = {"Pads", "Drum Kit"};
    kit.midiChannel = 10;
    kit.x = 100;
    kit.y = 50;
    // The explicit length keeps the zero byte and everything after it; without it the literal
    // would stop at the zero. The ten bytes start with a line that looks like a size line.
    kit.chunk = std::string("size 5\n\0x\n", 10);

    fakeproject::FakeDrummer& vlm = host.place(3, kVellmark);
    vlm.volume = 1e-05f;
    vlm.solo = true;
    vlm.shown = false;
    // Four bytes, two of them zeros, followed by a line end.
    vlm.chunk = std::string("\0\0\nA", 4);
    vlm.strips[0] = {0.25f, true, false, 2, 7, 38};
    vlm.strips[1] = {0.0f, false, true, 1, 21, 21};

    host.companion = std::make_unique<fakeproject::FakeCompanion>();
    host.companion->x = 300;
    host.companion->y = 200;
    host.companion->shown = false;
    // Twelve bytes, including a zero and a line that reads like a size line, to check that the
    // companion block is framed by its size and not by its lines.
    host.companion->chunk = std::string("PLK\n\0size 5\n", 12);
}

}  // namespace projecttest
