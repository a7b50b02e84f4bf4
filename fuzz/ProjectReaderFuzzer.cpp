// Feeds arbitrary bytes to the project reader (every version) through the
// fake host, which aborts when a value reaches it that the reader should
// have stopped: a non-finite or over-range gain, a row above a fader's top,
// a tempo outside 1..300, a route that is no output pair. The set-up read
// is then saved, so the writer sees whatever the reader built.
#include "app/project/FakeProjectHost.h"
#include "app/project/ProjectReader.h"
#include "app/project/ProjectWriter.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fakeproject::FakeProjectHost host;
    host.plugins["/opt/vst/Kitbox Drums.vst"] = {};
    host.plugins["/opt/vst/Vellmark.vst"] = {2};
    host.plugins["A"] = {1};
    host.plugins[""] = {};
    host.onViolation = [](const std::string& what) {
        std::fprintf(stderr, "project reader let through: %s\n", what.c_str());
        std::abort();
    };
    ReadProject(std::string_view(reinterpret_cast<const char*>(data), size), host);
    std::string saved;
    WriteProject(host, saved);
    return 0;
}
