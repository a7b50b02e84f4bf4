// Reads one block of a configuration file: built-in commands (LOG, IF/ELSE/
// FI, SET, TEMPLATE...END, USE) are carried out here, every other line goes
// to HandleKey. A block ends at a line starting with "}" or at the end of
// the input. Also home of ParseNumber, which the project readers use.
// Everything runs on the calling thread.
#pragma once

class RawConfigFile;

class ConfigFileReader {
public:
    virtual ~ConfigFileReader() = default;

    // One line of the block, without its leading blanks; true to go on.
    virtual bool HandleLine(RawConfigFile& file, char* line);
    // A line that is not a built-in command; its tokens are read through
    // `file`. True to go on. The default accepts every line.
    virtual bool HandleKey(RawConfigFile& file);
    // Called when the block ends; its result is the block's result.
    virtual bool EndBlock(RawConfigFile& file);
    // Reads lines until the block ends; false when a handler refused a line.
    // The file holds no tokens afterwards (they lived in the block's lines).
    virtual bool ReadBlock(RawConfigFile& file);

    // The number at the start of `text`: an optional "-", digits, an
    // optional fraction after ".", and an optional exponent after "e" or
    // "E". Never fails: anything else gives 0 (so "+1" gives 0), and the
    // first other character ends the number ("12abc" gives 12). Always
    // finite: a number too large for a double gives 0.
    static double ParseNumber(const char* text);
    // ParseNumber for readers that must tell a number too large for a
    // double from a written 0: false (value untouched) for such a number.
    static bool ParseFiniteNumber(const char* text, double& value);
};
