#include "platform/DesktopOpen.h"

#include <cerrno>
#include <chrono>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace platform {
namespace {

// A handler of xdg-open may run in the foreground until the document is
// closed; the GUI thread must not wait for that.
constexpr int kOpenWaitMs = 5000;

std::string& OpenerProgram() {
  static std::string program = "xdg-open";
  return program;
}

int StatusOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 127;
}

}  // namespace

int RunProgram(const char* const argv[], int waitMs) {
  pid_t pid = 0;
  // The program started (a viewer, a browser) may outlive us: it gets none
  // of our descriptors beyond the standard three, so it never holds a log,
  // a device or an audio or MIDI connection open in our name.
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return 127;
  int err = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // posix_spawnp takes char* const[]; it does not modify the strings.
  if (err == 0)
    err = posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) return 127;

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return StatusOf(status);
    if (r < 0 && errno != EINTR) return 127;
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Still running: let it go on and reap it when it ends, so no zombie stays.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return 0;
}

int DesktopOpen(const std::string& target) {
  const std::string program = OpenerProgram();
  const char* argv[] = {program.c_str(), target.c_str(), nullptr};
  return RunProgram(argv, kOpenWaitMs);
}

void SetDesktopOpenerForTests(const char* program) {
  OpenerProgram() = program ? program : "xdg-open";
}

}  // namespace platform
