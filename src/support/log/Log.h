#pragma once
// The support library's own two text channels: a trace log ("logfile.doc")
// and an error log ("errlog.doc"), both in one log folder. With no folder set
// and console logging off both channels are silent.
//
// Process-wide state without locks: one thread at a time (the GUI thread).
// Messages carry their own line ends; neither channel adds one.

#if defined(__GNUC__)
#define TANDOR_PRINTF_LIKE(f, a) __attribute__((format(printf, f, a)))
#else
#define TANDOR_PRINTF_LIKE(f, a)
#endif

// Writes one formatted message to the open trace log (flushed at once), else
// to standard output when console logging is on, else nowhere.
void LogPrintf(const char* format, ...) TANDOR_PRINTF_LIKE(1, 2);

// Appends one formatted message to "errlog.doc" in the log folder and syncs it
// to disk before returning; with console logging on it goes to standard output
// instead. A file that cannot be opened drops the message.
void ErrLog(const char* format, ...) TANDOR_PRINTF_LIKE(1, 2);

// Reference-counted open of the trace log: the first open creates the log
// folder (mode 0775) and truncates "logfile.doc" in it.
void OpenLogFile();

// Matches one OpenLogFile; the close that brings the count to 0 closes the file.
void CloseLogFile();

// Number of OpenLogFile calls not yet matched by CloseLogFile.
int LogOpenCount();

// Sends both channels to standard output from now on (LogPrintf still prefers
// an open trace log). Never switched off again.
void EnableConsoleLog();

// Sets (copies) or clears (null) the folder of both log files. The program as
// shipped never sets it; tests and tools may.
void SetLogFolder(const char* folder);

// The current log folder, or null when none is set.
const char* GetLogFolder();
