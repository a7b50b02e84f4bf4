/*
 * Picks the resources folder from an environment variable, otherwise from beside the executable
 * found through /proc/self/exe; empty when neither gives a folder.
 */
#include "platform/ResourcesFolder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace platform {

std::string ResourcesFolder() {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (const char* env = std::getenv("TANDOR_RESOURCES"); env && *env) {
    // A set variable that names no folder gives an empty result; the executable's folders are not
    // tried then.
    if (!fs::is_directory(env, ec)) return {};
    std::string folder = fs::path(env).lexically_normal().string();
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
  }
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  const fs::path dir = exe.parent_path();
  for (const fs::path& candidate : {dir / "resources", dir / ".." / "share" / "tandor" / "resources"}) {
    if (fs::is_directory(candidate, ec)) return fs::weakly_canonical(candidate, ec).string();
  }
  return {};
}

}  // namespace platform
