// Splitting a configuration line into tokens.
#pragma once

// The next token at `cursor` (an empty string when the line is used up),
// cut out in place; `cursor` moves past it. Blanks and tabs before a token
// are skipped. A token starting with a double quote runs to the next double
// quote, CR or LF (without the quotes; a byte 0x94 inside becomes a double
// quote); any other token runs to the next blank, tab, CR or LF. The ending
// character is replaced by NUL and skipped.
char* NextConfigToken(char*& cursor);
