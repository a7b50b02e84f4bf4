// An open configuration-language file: its input (a FILE or a borrowed
// input stream), the tokens of the current line, the SET variables, the
// TEMPLATE records and the IF and playing stacks. Read block by block with
// ConfigFileReader. One thread at a time.
#pragma once

#include "support/config/ConfigTemplate.h"
#include "support/log/Log.h"
#include "support/config/StringHash.h"

#include <cstdio>
#include <deque>
#include <istream>
#include <string>
#include <vector>

class RawConfigFile {
public:
    RawConfigFile();
    RawConfigFile(const RawConfigFile&) = delete;
    RawConfigFile& operator=(const RawConfigFile&) = delete;

    // Closes an open file first and keeps a copy of the name. Without an
    // input stream the name is opened for reading; a failure is logged
    // ("Could not open %s %s\n") and gives false.
    virtual bool Open(const char* name);
    // Closes an open file, then reads lines from `input` (borrowed; it must
    // outlive the reading) under the given name.
    virtual bool OpenStream(std::istream* input, const char* name);
    virtual ~RawConfigFile();

    // Frees the name, closes the FILE or forgets the stream, drops the
    // variables and templates and empties the IF and playing stacks.
    virtual void Close();
    bool IsOpen() const { return name != nullptr; }

    // Reads one line into `buffer` (NUL-terminated, at most size - 1 bytes;
    // a FILE line keeps its line end, a stream line loses it). Gives the
    // bytes taken from the input, or 0 at the end (or at the byte limit).
    int ReadLine(char* buffer, int size);
    // Writes "Error in configfile '<name>' line <n> :<message>\n" to the
    // error log; the message is formatted from `format` alone, never from
    // the file's name or text.
    void Error(const char* format, ...) TANDOR_PRINTF_LIKE(2, 3);
    // Reads raw lines up to the "}" that closes the current block (not kept)
    // or the end of the input, each followed by a line end. False inside a
    // playing template.
    bool GrabText(std::string* text);
    // GrabText into a new string (free()), or null.
    char* GrabTextCopy();
    // Stores copies of both; an old value is replaced.
    void SetVariable(const char* variableName, const char* value);
    // The variable's value, or null.
    const char* Variable(const char* variableName) const;
    // True when the last token of the current line is exactly "{".
    bool EndsWithBrace() const;

    // Tokens of the current line: the next one ("" when used up), and back
    // to the first (the command).
    const char* NextToken();
    // True while NextToken has tokens left (some may be empty).
    bool HasMoreTokens() const { return tokenCursor < tokens.size(); }
    void RewindTokens() { tokenCursor = 0; }

    const char* FileName() const { return name; }
    int LineNumber() const { return lineNumber; }

protected:
    friend class ConfigFileReader;

    // Keeps a copy of `text` for as long as the current line's tokens live.
    char* KeepForLine(const char* text);
    void ClearTokens();
    void SetByteLimit(int limit) { byteLimit = limit; }
    void ResetCounters() { lineNumber = bytesRead = byteLimit = 0; }
    // Without an input stream, opens `name` for reading; on failure logs
    // "Could not open %s %s\n" (the requested name, then `name`), frees
    // `name` and gives false.
    bool OpenNamedFile(const char* requested);

    int lineNumber = 0;
    int bytesRead = 0;
    int byteLimit = 0;   // 0: none
    char* name = nullptr;
    FILE* file = nullptr;
    std::istream* input = nullptr;
    std::vector<char*> tokens;
    size_t tokenCursor = 0;
    std::deque<std::string> lineCopies;  // variable values used by the current line
    StringHash<char*> variables;
    StringHash<ConfigTemplate> templates;
    std::vector<ConfigTemplate*> playing;  // innermost last
    ConfigTemplate* recording = nullptr;
    std::vector<int> ifStack;              // innermost last

private:
    void CloseRaw();
};
