// Reads arbitrary text as a configuration file: blocks, variables,
// conditions, templates and raw-text grabs must never read or write out of
// bounds, leak, or loop forever, and a number read from any text is finite.
#include "support/config/ConfigFileReader.h"
#include "support/config/RawConfigFile.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

namespace {

class FuzzReader : public ConfigFileReader {
public:
    bool HandleKey(RawConfigFile& file) override {
        const char* command = file.NextToken();
        std::string all;
        for (const char* token = command; *token != '\0'; token = file.NextToken())
            all += token;
        // Project readers rely on getting a finite number from any text.
        if (!std::isfinite(ConfigFileReader::ParseNumber(all.c_str())))
            __builtin_trap();
        if (all == "GRAB") {
            char* text = file.GrabTextCopy();
            std::free(text);
            return true;
        }
        if (file.EndsWithBrace() && depth_ < 32) {
            ++depth_;
            bool ok = ReadBlock(file);
            --depth_;
            return ok;
        }
        return true;
    }

private:
    int depth_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream input(text);
    RawConfigFile file;
    if (!file.OpenStream(&input, "fuzz.cfg"))
        return 0;
    FuzzReader reader;
    // Keep reading blocks until the input is used up or a line is refused.
    for (int blocks = 0; blocks < 64 && reader.ReadBlock(file) && input.good(); ++blocks) {
    }
    return 0;
}
