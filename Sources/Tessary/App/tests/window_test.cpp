// The program itself under a private X server: started in its scripted (isolated) mode on a
// board of one red rectangle, the window shows the rectangle where the board puts it, and a
// quit by signal leaves the unchanged board as it was and ends with code 0.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "app_fixtures.hpp"
#include "x11_shot.hpp"

extern char** environ;

namespace window_test {
namespace {

using app_test::TempDir;
namespace fs = std::filesystem;

std::optional<fs::path> onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    const size_t end = std::min(dirs.find(':', start), dirs.size());
    const fs::path candidate = fs::path(dirs.substr(start, end - start)) / program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return std::nullopt;
}

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            posix_spawn_file_actions_t* actions = nullptr) {
  std::vector<char*> a, e;
  for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  for (const auto& s : env) e.push_back(const_cast<char*>(s.c_str()));
  e.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, a[0], actions, nullptr, a.data(), e.data()) != 0) return -1;
  return pid;
}

// A private X server; the display it chose, read from its -displayfd pipe.
struct Server {
  pid_t pid = -1;
  std::string display;
  explicit Server(const fs::path& xvfb) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid = spawn({xvfb.string(), "-displayfd", std::to_string(fds[1]), "-screen", "0",
                 "1600x1000x24", "-nolisten", "tcp"},
                {}, &actions);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    char buf[32] = {};
    size_t got = 0;
    ssize_t n;
    while (got + 1 < sizeof buf && (n = ::read(fds[0], buf + got, sizeof buf - 1 - got)) > 0) {
      got += size_t(n);
      if (std::memchr(buf, '\n', got)) break;
    }
    ::close(fds[0]);
    if (got > 0) display = ":" + std::string(buf, std::strcspn(buf, "\n"));
  }
  ~Server() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  }
};

TEST(Window, ShowsTheBoardThroughTheRendererAndQuitsCleanly) {
  const auto xvfb = onPath("Xvfb");
  if (!xvfb) GTEST_SKIP() << "Xvfb is not installed";
  TempDir tmp;
  const fs::path board = app_test::redBoard(tmp.path / "Red.zefraboard");
  Server server(*xvfb);
  ASSERT_FALSE(server.display.empty()) << "Xvfb did not start";

  std::vector<std::string> env{"DISPLAY=" + server.display, "TMPDIR=" + tmp.path.string(),
                               "HOME=" + tmp.path.string(),
                               "ASAN_OPTIONS=detect_leaks=0"};
  if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);
  const pid_t app = spawn({TESSARY_PROGRAM, "--shots", (tmp.path / "shots").string(), "--board",
                           board.string()},
                          env);
  ASSERT_GT(app, 0);

  // Wait for the rectangle (bounded: a sanitizer build starts slowly).
  std::optional<app_test::Shot> shot;
  app_test::Box red;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (std::chrono::steady_clock::now() < deadline) {
    shot = app_test::grabScreen(server.display);
    if (shot) red = app_test::boxOf(*shot, 0xE01010, 24);
    if (red.x1 >= red.x0 && red.width() == 400 && red.height() == 300) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  ASSERT_TRUE(shot);
  EXPECT_EQ(red.width(), 400);
  EXPECT_EQ(red.height(), 300);
  if (red.x1 >= red.x0) {
    // The canvas (the theme's colour) starts 100 points above and left of the rectangle: the
    // board is drawn upright at zoom 1 from the camera's origin.
    const app_test::Box canvas = app_test::boxOf(*shot, 0xF7F7F6, 2);
    EXPECT_EQ(red.x0 - canvas.x0, 100);
    EXPECT_EQ(red.y0 - canvas.y0, 100);
    EXPECT_TRUE(app_test::near(shot->at((red.x0 + red.x1) / 2, (red.y0 + red.y1) / 2), 0xE01010, 24));
    EXPECT_TRUE(app_test::near(shot->at(red.x1 + 10, red.y0 + 10), 0xF7F7F6, 2));
  }

  const std::string before = app_test::slurp(board / "board.json");
  ::kill(app, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(app, &status, 0), app);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(app_test::slurp(board / "board.json"), before);
  // The scripted run kept to its sandbox: nothing in the person's data or settings folders.
  EXPECT_TRUE(fs::exists(tmp.path / "ZefraNativeScripted"));
  EXPECT_FALSE(fs::exists(tmp.path / ".local" / "share" / "Tessary"));
  EXPECT_FALSE(fs::exists(tmp.path / ".config" / "Tessary"));
}

}  // namespace
}  // namespace window_test
