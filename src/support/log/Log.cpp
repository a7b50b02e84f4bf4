#include "support/log/Log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// All of this is unsynchronised by design: the channels serve one thread.
char* logFolder = nullptr;
FILE* logFile = nullptr;
int openCount = 0;
int consoleFlag = 0;

constexpr const char* kTraceName = "logfile.doc";
constexpr const char* kErrorName = "errlog.doc";

// Builds "<folder>/<name>" into a buffer of 1,024 bytes; false when it does
// not fit (a longer path would name another file).
bool MakeLogPath(char (&path)[1024], const char* name) {
  int n = std::snprintf(path, sizeof path, "%s/%s", logFolder, name);
  return n > 0 && n < static_cast<int>(sizeof path);
}

}  // namespace

void LogPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  if (logFile) {
    std::vfprintf(logFile, format, args);
    std::fflush(logFile);
  } else if (consoleFlag) {
    std::vprintf(format, args);
  }
  va_end(args);
}

void ErrLog(const char* format, ...) {
  va_list args;
  va_start(args, format);
  if (consoleFlag) {
    std::vprintf(format, args);
  } else if (logFolder) {
    char path[1024];
    if (MakeLogPath(path, kErrorName)) {
      if (FILE* f = std::fopen(path, "a")) {
        std::vfprintf(f, format, args);
        std::fflush(f);
        fsync(fileno(f));
        std::fclose(f);
      }
    }
  }
  va_end(args);
}

void OpenLogFile() {
  if (openCount == 0 && logFolder) mkdir(logFolder, 0775);  // an existing folder is fine
  ++openCount;
  if (!logFile && logFolder) {
    char path[1024];
    if (MakeLogPath(path, kTraceName)) logFile = std::fopen(path, "w");
  }
}

void CloseLogFile() {
  --openCount;
  if (openCount == 0 && logFile) {
    std::fclose(logFile);
    logFile = nullptr;
  }
}

int LogOpenCount() { return openCount; }

void EnableConsoleLog() { consoleFlag = 1; }

void SetLogFolder(const char* folder) {
  std::free(logFolder);
  logFolder = folder ? strdup(folder) : nullptr;
}

const char* GetLogFolder() { return logFolder; }
