/*
 * Opens a named FILE or a borrowed stream and reads it line by line, under an optional byte limit
 * and with a line count that Error reports. It also grabs raw block text by brace depth and keeps
 * the SET variables and the current line's token copies. Open and OpenStream first drop any open
 * input through Close, whose CloseRaw also frees the variables and templates and empties the
 * playing and IF stacks. A successful Open then zeroes the line, byte and limit counters.
 */
#include "support/config/RawConfigFile.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

// Messages are formatted into buffers of this size and cut to fit.
constexpr size_t kMessageBytes = 2048;
// ReadLine is passed this as its size, so one line yields at most 1022 bytes; from a FILE, the
// rest of a longer line is read as the next line.
constexpr int kLineBytes = 1023;

}  // namespace

RawConfigFile::RawConfigFile() = default;

// The non-virtual CloseRaw is called so that no override of Close runs during destruction.
RawConfigFile::~RawConfigFile() { CloseRaw(); }

bool RawConfigFile::Open(const char* newName) {
    if (IsOpen())
        Close();
    if (newName == nullptr)
        newName = "";
    // The copy is kept before opening because OpenNamedFile opens this copy, not its argument, and
    // frees it on failure.
    name = strdup(newName);
    if (!OpenNamedFile(newName))
        return false;
    ResetCounters();
    return true;
}

bool RawConfigFile::OpenNamedFile(const char* requested) {
    if (input != nullptr)
        return true;
    file = std::fopen(name, "r");
    if (file != nullptr)
        return true;
    LogPrintf("Could not open %s %s\n", requested, name);
    std::free(name);
    name = nullptr;
    return false;
}

bool RawConfigFile::OpenStream(std::istream* stream, const char* newName) {
    Close();
    // Set before Open so that OpenNamedFile sees the stream and skips fopen.
    input = stream;
    bool ok = Open(newName);
    if (!ok)
        input = nullptr;
    return ok;
}

void RawConfigFile::Close() { CloseRaw(); }

void RawConfigFile::CloseRaw() {
    std::free(name);
    name = nullptr;
    if (file != nullptr)
        std::fclose(file);
    file = nullptr;
    input = nullptr;
    ClearTokens();
    variables.Destroy();
    templates.Destroy();
    playing.clear();
    ifStack.clear();
    recording = nullptr;
}

int RawConfigFile::ReadLine(char* buffer, int size) {
    if (buffer == nullptr || size < 2)
        return 0;
    buffer[0] = '\0';
    // With a limit of 100 and 95 bytes already read, size shrinks to 6, so at most 5 more bytes
    // are taken.
    if (byteLimit > 0) {
        int left = byteLimit - bytesRead;
        if (left <= 0)
            return 0;
        if (size > left + 1)
            size = left + 1;
    }
    ++lineNumber;
    int taken = 0;
    if (file != nullptr) {
        // fgets, counting what it takes so a line starting with NUL is not
        // mistaken for the end.
        int c;
        while (taken < size - 1 && (c = std::fgetc(file)) != EOF) {
            buffer[taken++] = static_cast<char>(c);
            if (c == '\n')
                break;
        }
        buffer[taken] = '\0';
    } else if (input != nullptr && input->good()) {
        input->getline(buffer, size);
        // gcount includes the line end that getline consumes but does not store, so bytesRead
        // counts every byte taken.
        taken = static_cast<int>(input->gcount());
        buffer[size - 1] = '\0';
    }
    bytesRead += taken;
    return taken;
}

void RawConfigFile::Error(const char* format, ...) {
    char message[kMessageBytes];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    std::string text = "Error in configfile '";
    text += name != nullptr ? name : "";
    text += "' line " + std::to_string(lineNumber) + " :" + message + "\n";
    if (text.size() >= kMessageBytes)
        text.resize(kMessageBytes - 1);
    ErrLog("%s", text.c_str());
}

bool RawConfigFile::GrabText(std::string* text) {
    if (!playing.empty()) {
        Error("Tried to GrabText inside a template\n");
        return false;
    }
    char line[kLineBytes + 1];
    int depth = 0;
    // For the lines "a { b }" and "}", the first nets depth 0 and is kept; the second drops depth
    // to -1 and ends the grab without being kept.
    while (ReadLine(line, kLineBytes) > 0) {
        for (const char* p = line; *p != '\0'; ++p) {
            if (*p == '{')
                ++depth;
            else if (*p == '}' && --depth < 0)
                return true;
        }
        if (text != nullptr) {
            text->append(line);
            text->append("\n");
        }
    }
    return true;
}

char* RawConfigFile::GrabTextCopy() {
    std::string text;
    if (!GrabText(&text))
        return nullptr;
    return strdup(text.c_str());
}

void RawConfigFile::SetVariable(const char* variableName, const char* value) {
    if (variableName == nullptr)
        return;
    // The first SET makes the table, with 8 buckets.
    if (variables.BucketCount() == 0)
        variables.Rehash(8);
    variables.Set(variableName, value != nullptr ? value : "");
}

const char* RawConfigFile::Variable(const char* variableName) const { return variables.Lookup(variableName); }

bool RawConfigFile::EndsWithBrace() const { return !tokens.empty() && std::strcmp(tokens.back(), "{") == 0; }

const char* RawConfigFile::NextToken() {
    if (tokenCursor >= tokens.size())
        return "";
    return tokens[tokenCursor++];
}

char* RawConfigFile::KeepForLine(const char* text) {
    // A deque keeps earlier strings in place as more are added, so every pointer handed out stays
    // valid until ClearTokens.
    lineCopies.emplace_back(text);
    return lineCopies.back().data();
}

void RawConfigFile::ClearTokens() {
    tokens.clear();
    tokenCursor = 0;
    // Pointers from KeepForLine become invalid here, together with the tokens that may point at
    // them.
    lineCopies.clear();
}
