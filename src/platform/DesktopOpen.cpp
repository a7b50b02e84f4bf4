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
// closed; a caller that asks for the status must not wait for that.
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

// Gives the child's id, or 0 when it could not be started.
pid_t Spawn(const char* const argv[]) {
  pid_t pid = 0;
  // The program started (a viewer, a browser) may outlive us: it gets none
  // of our descriptors beyond the standard three, so it never holds a log,
  // a device or an audio or MIDI connection open in our name.
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return 0;
  int err = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // posix_spawnp takes char* const[]; it does not modify the strings.
  if (err == 0)
    err = posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  return err == 0 ? pid : 0;
}

// Blocks until the child ends, so no zombie stays; 127 when it cannot be
// waited for.
int Reap(pid_t pid) {
  int status = 0;
  for (;;) {
    if (waitpid(pid, &status, 0) == pid) return StatusOf(status);
    if (errno != EINTR) return 127;
  }
}

void ReapLater(pid_t pid, ProgramEnded whenEnded) {
  std::thread([pid, whenEnded = std::move(whenEnded)] {
    const int status = Reap(pid);
    if (whenEnded) whenEnded(status);
  }).detach();
}

}  // namespace

int RunProgram(const char* const argv[], int waitMs) {
  const pid_t pid = Spawn(argv);
  if (pid == 0) return 127;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return StatusOf(status);
    if (r < 0 && errno != EINTR) return 127;
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Still running: let it go on and reap it when it ends.
  ReapLater(pid, nullptr);
  return 0;
}

int StartProgram(const char* const argv[], ProgramEnded whenEnded) {
  const pid_t pid = Spawn(argv);
  if (pid == 0) return 127;
  ReapLater(pid, std::move(whenEnded));
  return 0;
}

int DesktopOpen(const std::string& target) {
  const std::string program = OpenerProgram();
  const char* argv[] = {program.c_str(), target.c_str(), nullptr};
  return RunProgram(argv, kOpenWaitMs);
}

int StartDesktopOpen(const std::string& target, ProgramEnded whenEnded) {
  const std::string program = OpenerProgram();
  const char* argv[] = {program.c_str(), target.c_str(), nullptr};
  return StartProgram(argv, std::move(whenEnded));
}

void SetDesktopOpenerForTests(const char* program) {
  OpenerProgram() = program ? program : "xdg-open";
}

}  // namespace platform
