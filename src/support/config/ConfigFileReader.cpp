/*
 * Carries out one block of the configuration language. ReadBlock takes each line from the
 * innermost template being played (the back of file.playing), or else from the file, strips
 * leading blanks, skips blank and # lines, and routes the rest: into the template being recorded,
 * through the IF stack, or to HandleLine. HandleLine splits the line into the file's tokens,
 * expanding $variables and splitting off a trailing '{', and carries out LOG, IF, SET, TEMPLATE
 * and USE itself; any other line goes to HandleKey. TEMPLATE and USE only set file.recording and
 * file.playing, which the following ReadBlock iterations then serve.
 */
#include "support/config/ConfigFileReader.h"

#include "support/config/ConfigToken.h"
#include "support/config/RawConfigFile.h"

#include <cstdlib>
#include <cstring>

namespace {

// The IF state of a part skipped as a whole (an IF inside a false branch).
constexpr int kSkippedIf = 123456;
// File lines are read 1,023 bytes at a time; template lines may grow by
// their arguments up to 1,024 characters.
constexpr int kFileLineBytes = 1023;
// The line buffer is one byte larger, so a played line of 1,024 characters still fits with its
// NUL.
constexpr size_t kTemplateLineBytes = 1024;

// Compares only the length of `word`, so "ENDING" also counts as END and "IFX" as IF.
bool StartsWith(const char* line, const char* word) { return std::strncmp(line, word, std::strlen(word)) == 0; }

}  // namespace

bool ConfigFileReader::HandleKey(RawConfigFile&) { return true; }

bool ConfigFileReader::EndBlock(RawConfigFile&) { return true; }

bool ConfigFileReader::ReadBlock(RawConfigFile& file) {
    char buffer[kTemplateLineBytes + 1];
    for (;;) {
        // A template being played comes before the file; when it runs out it is marked free and
        // popped, and reading goes on with the template below it or with the file.
        if (!file.playing.empty()) {
            ConfigTemplate* current = file.playing.back();
            if (!current->NextLine(buffer, sizeof buffer)) {
                current->inUse = 0;
                file.playing.pop_back();
                continue;
            }
        } else if (file.ReadLine(buffer, kFileLineBytes) == 0) {
            break;
        }
        char* line = buffer;
        while (*line == ' ' || *line == '\t')
            ++line;
        if (*line == '\0' || *line == '\n' || *line == '\r' || *line == '#')
            continue;
        // While recording, every line but END is stored as it stands, IF, FI and "}" lines
        // included; AddLine pushes at the front, so END reverses the list back into reading order.
        if (file.recording != nullptr) {
            if (StartsWith(line, "END")) {
                file.recording->lines.Reverse();
                file.recording->inUse = 0;
                file.recording = nullptr;
            } else {
                file.recording->AddLine(line);
            }
            continue;
        }
        // A nonzero state takes the lines, 0 skips them, and kSkippedIf skips a whole nested IF.
        // FI and ELSE are checked first so they act in every state, but ELSE does not flip
        // kSkippedIf. E.g. "IF 0", "IF 1", "FI", "ELSE": the inner IF pushes kSkippedIf, its FI
        // pops it, and ELSE turns 0 into 1.
        if (!file.ifStack.empty()) {
            int& state = file.ifStack.back();
            if (StartsWith(line, "FI")) {
                file.ifStack.pop_back();
                continue;
            }
            if (StartsWith(line, "ELSE") && state != kSkippedIf) {
                state = state == 0 ? 1 : 0;
                continue;
            }
            if (state == 0 || state == kSkippedIf) {
                if (StartsWith(line, "IF"))
                    file.ifStack.push_back(kSkippedIf);
                continue;
            }
        }
        // Checked only after the IF handling, so a "}" inside a false branch does not end the
        // block.
        if (*line == '}')
            break;
        if (!HandleLine(file, line)) {
            file.ClearTokens();
            return false;
        }
    }
    bool result = EndBlock(file);
    // The tokens point into this call's line buffer: a handler that read a
    // nested block must not reach them once the buffer is gone.
    file.ClearTokens();
    return result;
}

bool ConfigFileReader::HandleLine(RawConfigFile& file, char* line) {
    file.ClearTokens();
    char* cursor = line;
    bool braceSeen = false;
    for (;;) {
        char* token = NextConfigToken(cursor);
        if (*token == '\0')
            break;
        size_t length = std::strlen(token);
        // Nothing at all after the token, not even a line end.
        bool lineEndsHere = cursor == token + length;
        // An unknown variable drops the token; a known one is copied by KeepForLine and counted as
        // not ending the line, so a value ending in '{' is not split.
        if (*token == '$') {
            const char* value = file.Variable(token + 1);
            if (value == nullptr)
                continue;
            token = file.KeepForLine(value);
            lineEndsHere = false;
        }
        // The loop stops at the first token after a '{', but the line is still carried out with
        // the tokens gathered so far.
        if (braceSeen) {
            file.Error("Extras found after '{' : %s\n", token);
            break;
        }
        if (*token == '{') {
            braceSeen = true;
        } else if (lineEndsHere && length > 1 && token[length - 1] == '{') {
            token[length - 1] = '\0';
            file.tokens.push_back(token);
            token = file.KeepForLine("{");
            braceSeen = true;
        }
        file.tokens.push_back(token);
    }

    file.RewindTokens();
    const char* command = file.NextToken();
    if (std::strcmp(command, "LOG") == 0) {
        const char* text = file.NextToken();
        LogPrintf("LOG configfile '%s' line %d: %s\n", file.FileName(), file.LineNumber(), text);
        return true;
    }
    if (std::strcmp(command, "IF") == 0) {
        // atoi gives 0 for a non-numeric argument, so such an IF skips its lines.
        file.ifStack.push_back(std::atoi(file.NextToken()));
        return true;
    }
    if (std::strcmp(command, "SET") == 0) {
        const char* variable = file.NextToken();
        // SET with no variable name drops out of the chain and goes to HandleKey like any other
        // line.
        if (*variable != '\0') {
            file.SetVariable(variable, file.NextToken());
            return true;
        }
    } else if (std::strcmp(command, "TEMPLATE") == 0) {
        const char* templateName = file.NextToken();
        if (*templateName == '\0' || *file.NextToken() != '\0') {
            file.Error("Illegal syntax for template: '%s'\n", templateName);
            return false;
        }
        // The table gets 8 buckets on first use; before any TEMPLATE, USE is not a command and
        // goes to HandleKey.
        if (file.templates.BucketCount() == 0)
            file.templates.Rehash(8);
        ConfigTemplate* record = file.templates.Get(templateName);
        if (record->inUse != 0) {
            file.Error("Attempted recursive definition of: '%s'\n", templateName);
            return false;
        }
        // Start(nullptr) keeps the arguments of an earlier USE and marks the record in use, so a
        // TEMPLATE or USE of the same name fails until END.
        record->Start(nullptr);
        // Newest first while recording, so what is recorded now follows
        // what the template already holds.
        record->lines.Reverse();
        file.recording = record;
        return true;
    } else if (std::strcmp(command, "USE") == 0 && file.templates.BucketCount() != 0) {
        const char* templateName = file.NextToken();
        ConfigTemplate* record = file.templates.Lookup(templateName);
        if (record == nullptr) {
            file.Error("No such template: '%s'\n", templateName);
            return false;
        }
        if (record->inUse != 0) {
            file.Error("Attempted recursive use of: '%s'\n", templateName);
            return false;
        }
        // Start takes this vector over; the template deletes it when replaced or destroyed.
        auto* arguments = new StringVector;
        // An empty token (a variable set to nothing) is no argument, but
        // those after it still are.
        while (file.HasMoreTokens()) {
            const char* argument = file.NextToken();
            if (*argument != '\0')
                arguments->Add(argument);
        }
        arguments->Build();
        record->Start(arguments);
        // Playback begins on ReadBlock's next iteration.
        file.playing.push_back(record);
        return true;
    }
    // Rewound so HandleKey sees the command as its first token.
    file.RewindTokens();
    return HandleKey(file);
}
