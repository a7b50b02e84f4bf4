// The desktop's answers to application events, over the D-Bus session bus:
// activating an application by its identifier (org.freedesktop.Application)
// and showing a file in the file manager (org.freedesktop.FileManager1).
// Each call waits for its reply at most a short time-out; no reply is false.
#pragma once

#include <string>

namespace platform {

// GUI thread: asks the application that owns the bus name appId to come to
// the front (Activate). True when it answered without error.
bool ActivateDesktopApplication(const std::string& appId);

// GUI thread: hands an existing file to the application appId (Open with the
// file's URI). True when it answered without error; false for a missing file.
bool OpenFileInDesktopApplication(const std::string& appId, const std::string& path);

// GUI thread: asks the file manager to show an existing file (ShowItems).
// True when it answered without error; false for a missing file.
bool ShowInFileManager(const std::string& path);

// Milliseconds every call waits for its reply.
constexpr int kDesktopBusTimeoutMs = 3000;

}  // namespace platform
