#pragma once
// Thin helpers over the desktop: opening URLs and documents with the default
// application, application events (activate an application, hand it a file),
// revealing a file in the file manager, and the program's resources folder.
// GUI thread; the calls that reach another program block until it answers or
// a short time-out passes, except the two Start calls, which never wait.
// Nothing is logged here.

#include <cstdint>
#include <functional>
#include <string>

// A four-character event code, first character in the highest byte.
constexpr uint32_t FourCharCode(const char (&s)[5]) {
  return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
         (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
}

// Opens a UTF-8 URL with its default application. Gives 0 on success, the
// opener's error status otherwise, and -1 without starting anything when the
// text is not an absolute URL (scheme ':' followed by URL characters only).
int OpenURLString(const char* url);

// Opens a file with its default application; a relative path is taken inside
// baseFolder when one is given, else inside the current folder. Status as
// OpenURLString; -1 when no path could be made.
int OpenFilePath(const char* path, const char* baseFolder);

// Receives the opener's exit status on a thread of its own, once it ends.
using OpenerEnded = std::function<void(int status)>;

// As OpenURLString and OpenFilePath, but they never wait for the opener
// (some desktops' opener runs until the viewer is closed): 0 once it is
// started, 127 when it cannot be, -1 as above; whenEnded (if any) later
// gets its exit status, on the thread that waited for it.
int StartOpenURL(const char* url, OpenerEnded whenEnded);
int StartOpenFilePath(const char* path, const char* baseFolder, OpenerEnded whenEnded);

// Brings the application with this identifier to the front; true when the
// request was delivered and answered.
bool ActivateApplication(const char* bundleId);

// Sends an event with a file to the application bundleId. The desktop knows
// the events 'aevt'/'odoc' (open the document) and 'misc'/'mvis' (show the
// file; answered by the file manager). True when it was delivered and
// answered; false for a missing file or any other event.
bool SendFileAppleEvent(const char* bundleId, uint32_t eventClass, uint32_t eventId,
                        const char* path);

// Shows a file in the file manager; same result as SendFileAppleEvent, so a
// missing file gives false.
bool RevealInFinder(const char* path);

// The program's resources folder, without a trailing '/', or empty when none
// is found (see platform/ResourcesFolder.h). Any thread.
std::string GetResourcesFolder();
