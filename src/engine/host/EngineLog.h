// Log records of the engine: wx log records at error level, naming the
// function that saw the failure. Only for the failures the engine reports
// (a plug-in that throws, a callback without an engine); they cost nothing
// while logging is off.
#pragma once

// Logs `text` at error level as coming from `function`.
void logEngineError(const char* function, const char* text);
// Logs `format` with one string argument at error level.
void logEngineError(const char* function, const char* format, const char* argument);
