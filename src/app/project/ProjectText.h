// The lexical layer of project files: a cursor over the file's bytes that
// reads white-space separated tokens, single characters, lines and raw byte
// runs, and the conversions of tokens into values. Independent of the
// program's locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class ProjectStream {
public:
    explicit ProjectStream(std::string_view bytes) : bytes_(bytes) {}

    // Still good: no read has run out of bytes yet.
    bool good() const { return good_; }
    // Bytes not read yet.
    std::size_t left() const { return bytes_.size() - pos_; }
    std::size_t position() const { return pos_; }

    // Skips white space and reads the next token. At the end of the bytes it
    // returns false and the stream is no longer good; a token that runs up to
    // the end is returned and leaves the stream good for one more call.
    bool token(std::string& out);
    // The next token, or "" when there is none.
    std::string token();
    // Takes one byte; false (and not good) at the end.
    bool get(char& c);
    // The rest of the line without its line end, which is taken too. At the
    // end of the bytes: what is there (possibly nothing).
    std::string line();
    // Exactly n bytes into `out`; false (and not good, at the end) when fewer
    // are left.
    bool read(std::size_t n, std::string& out);
    // Moves to the end; the stream is no longer good.
    void skipToEnd();

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
    bool good_ = true;
};

// Standard C white space in the "C" locale.
inline bool IsProjectSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// An optional sign and the leading decimal digits of the token, 0 when there
// are none (atoi's reading), held at the ends of the int range.
int ParseProjectInt(std::string_view token);
// The same for a size (atol's reading), held at the ends of int64.
std::int64_t ParseProjectSize(std::string_view token);
// A flag: true exactly when the integer is 1.
inline bool ParseProjectFlag(std::string_view token) { return ParseProjectInt(token) == 1; }
// A number (ConfigFileReader::ParseNumber) narrowed to a float; empty when it
// is not finite or does not fit a float.
std::optional<float> ParseProjectNumber(const std::string& token);

// A number as the file holds it: the printf %g form with 6 significant
// digits and a point, whatever the global locale says.
std::string FormatProjectNumber(double value);
// An integer as the file holds it: decimal with a minus sign, no grouping.
std::string FormatProjectInt(std::int64_t value);
