#include "support/shell/ShellHelpers.h"

#include "platform/DesktopBus.h"
#include "platform/DesktopOpen.h"
#include "platform/ResourcesFolder.h"

#include <cctype>
#include <cstring>
#include <filesystem>

namespace {

bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// An absolute URL as a URL parser would take it: a scheme, ':', and only the
// characters RFC 3986 allows, with every '%' starting an escape. The scheme
// also keeps the opener from ever seeing the text as an option.
bool IsAbsoluteURL(const char* url) {
  const char* p = url;
  if (!std::isalpha(static_cast<unsigned char>(*p))) return false;
  while (std::isalnum(static_cast<unsigned char>(*p)) || *p == '+' || *p == '-' || *p == '.') ++p;
  if (*p != ':') return false;
  static const char kAllowed[] = "-._~:/?#[]@!$&'()*+,;=";
  for (++p; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '%') {
      if (!IsHex(p[1]) || !IsHex(p[2])) return false;
      p += 2;
    } else if (!std::isalnum(c) && !std::strchr(kAllowed, c)) {
      return false;
    }
  }
  return true;
}

// The absolute, normalised path the opener gets, or empty when none can be
// made. Always absolute, so the opener takes it as a path, never an option.
std::string OpenerPath(const char* path, const char* baseFolder) {
  namespace fs = std::filesystem;
  if (!path || !*path) return {};
  fs::path p(path);
  if (p.is_relative()) {
    if (baseFolder) {
      if (!*baseFolder) return {};
      p = fs::path(baseFolder) / p;
    }
    std::error_code ec;
    p = fs::absolute(p, ec);
    if (ec) return {};
  }
  return p.lexically_normal().string();
}

}  // namespace

int OpenURLString(const char* url) {
  if (!url || !IsAbsoluteURL(url)) return -1;
  return platform::DesktopOpen(url);
}

int OpenFilePath(const char* path, const char* baseFolder) {
  const std::string target = OpenerPath(path, baseFolder);
  return target.empty() ? -1 : platform::DesktopOpen(target);
}

int StartOpenURL(const char* url, OpenerEnded whenEnded) {
  if (!url || !IsAbsoluteURL(url)) return -1;
  return platform::StartDesktopOpen(url, std::move(whenEnded));
}

int StartOpenFilePath(const char* path, const char* baseFolder, OpenerEnded whenEnded) {
  const std::string target = OpenerPath(path, baseFolder);
  return target.empty() ? -1 : platform::StartDesktopOpen(target, std::move(whenEnded));
}

bool ActivateApplication(const char* bundleId) {
  return bundleId && platform::ActivateDesktopApplication(bundleId);
}

bool SendFileAppleEvent(const char* bundleId, uint32_t eventClass, uint32_t eventId,
                        const char* path) {
  if (!bundleId || !path) return false;
  if (eventClass == FourCharCode("aevt") && eventId == FourCharCode("odoc"))
    return platform::OpenFileInDesktopApplication(bundleId, path);
  if (eventClass == FourCharCode("misc") && eventId == FourCharCode("mvis"))
    return platform::ShowInFileManager(path);
  return false;
}

bool RevealInFinder(const char* path) {
  // The file manager's ShowItems both brings it forward and shows the file, so
  // there is no separate activation step as with the Finder.
  return path && platform::ShowInFileManager(path);
}

std::string GetResourcesFolder() { return platform::ResourcesFolder(); }
