// A private X server for benchmarks that need a display: the one in DISPLAY when set, else an
// Xvfb started for the process and stopped at its end.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

extern char** environ;

namespace bench_display {

// A private X server when there is no display; its display name.
struct XServer {
  pid_t pid = -1;
  bool ok = false;
  XServer() {
    if (const char* d = std::getenv("DISPLAY"); d && *d) {
      ok = true;
      return;
    }
    int fds[2];
    if (::pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::string fd = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1000x24",
                          "-nolisten", "tcp", nullptr};
    const int spawned = posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    char buf[32] = {};
    ssize_t n = spawned == 0 ? ::read(fds[0], buf, sizeof buf - 1) : -1;
    ::close(fds[0]);
    if (n <= 0) return;
    std::string name(":");
    name.append(buf, std::strcspn(buf, "\n"));
    setenv("DISPLAY", name.c_str(), 1);
    ok = true;
  }
  ~XServer() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  }
};

inline XServer& display() {
  static XServer d;
  return d;
}

}  // namespace bench_display
