// vond_bench_shell: what starting and keeping the application costs, under a
// virtual display (Xvfb) of its own, against the local stand-in.
//
// start: the time from starting the vond process to its first drawn frame of
//   the sign-in screen, against a program that only opens the same window
//   through the same backend and draws one frame (vond_window_alone);
//   both timed by the wall clock from fork to their "drawn" line. Target: at
//   most 3x.
// memory: the resident memory of vond signed in (by itself, with a stored
//   account) and idle on the first tab for 3 s. Target: under 80 MiB. The
//   reference window's resident memory is printed beside it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "client/ResourceManager.h"
#include "platform/core/AppEnvironment.h"
#include "platform/core/UserDefaults.h"
#include "tests/support/TestService.h"
#include "tests/support/XvfbDisplay.h"

namespace {

using namespace vond;
namespace fs = std::filesystem;

// A child whose standard error the benchmark reads.
struct Child {
  pid_t pid = -1;
  int err = -1;
  std::string seen;

  Child(const std::string& program, const std::vector<std::string>& args) {
    int fds[2];
    if (::pipe(fds) != 0) bench::die("pipe");
    pid = ::fork();
    if (pid == 0) {
      ::dup2(fds[1], 2);
      int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::close(fds[0]);
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    err = fds[0];
  }
  ~Child() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      // Up to 10 s to end, then no more asking.
      int st;
      auto start = bench::Clock::now();
      while (::waitpid(pid, &st, WNOHANG) == 0) {
        if (bench::secondsSince(start) > 10) {
          ::kill(pid, SIGKILL);
          ::waitpid(pid, &st, 0);
          break;
        }
        ::usleep(10 * 1000);
      }
    }
    if (err >= 0) ::close(err);
  }
  // Reads standard error until the text shows (true) or `seconds` pass.
  bool waitFor(const std::string& text, double seconds) {
    auto start = bench::Clock::now();
    while (seen.find(text) == std::string::npos) {
      double left = seconds - bench::secondsSince(start);
      if (left <= 0) return false;
      pollfd p{err, POLLIN, 0};
      if (::poll(&p, 1, int(left * 1000) + 1) <= 0) continue;
      char buf[4096];
      ssize_t n = ::read(err, buf, sizeof buf);
      if (n <= 0) return false;
      seen.append(buf, size_t(n));
    }
    return true;
  }
  long residentKiB() const {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
      if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
  }
};

// A home whose settings hold the demo account, as after an earlier sign-in.
void storeAccount(const fs::path& home, const std::string& user, const std::string& password) {
  setenv("VOND_HOME", home.c_str(), 1);
  platform::AppEnvironment::shared().reload();
  platform::UserDefaults::resetForTests();
  ResourceManager::sharedManager().setUserName(user);
  ResourceManager::sharedManager().setUserPassword(password);
  platform::UserDefaults::standard().synchronize();
}

}  // namespace

int main() {
  bench::printHeader("vond_bench_shell");
  test::XvfbDisplay display("1024x1280x24");
  if (!display.isRunning()) {
    bench::fail("shell", display.error());
    return 2;
  }
  test::TestService svc;  // its addresses go to the environment the children inherit
  if (!svc.isRunning() || !svc.createAccount("bench", "pw-bench")) {
    bench::fail("shell", "the local service did not start: " + svc.startError());
    return 2;
  }
  const fs::path work = bench::makeTempFolder("vond-bench-shell");
  fs::create_directories(work / "photos");
  setenv("DISPLAY", display.name().c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  unsetenv("WAYLAND_DISPLAY");
  setenv("VOND_PHOTOS", (work / "photos").c_str(), 1);
  setenv("VOND_HOME", (work / "fresh").c_str(), 1);

  // ---- start ----
  bool drawn = true;
  auto timeTo = [&](const std::string& program, const std::vector<std::string>& args,
                    const char* line) {
    auto start = bench::Clock::now();
    Child c(program, args);
    bool ok = c.waitFor(line, 60);
    double t = bench::secondsSince(start);
    drawn = drawn && ok;
    return t;
  };
  std::vector<bench::Side> sides{
      [&] { return timeTo(VOND_PROGRAM, {"--phone"}, "sign-in screen drawn"); },
      [&] { return timeTo(VOND_WINDOW_PROGRAM, {}, "window drawn"); },
  };
  auto times = bench::rotate(5, sides, 2);
  bench::printRounds("start", {"vond", "window only"}, times);
  if (bench::check("start", "both drew their first frame", drawn))
    bench::verdict("start", "time to the first frame vs. the window alone",
                   bench::figureOf(bench::timeRatios(times, 0, 1)), bench::Goal::AtMost, 3.0);

  // ---- memory ----
  const fs::path home = work / "signed-in";
  storeAccount(home, "bench", "pw-bench");
  std::vector<double> mib;
  bool signedIn = true;
  for (int round = 0; round < 5; ++round) {
    Child vond(VOND_PROGRAM, {"--phone"});
    if (!vond.waitFor("presenting the main tabs", 60)) {
      signedIn = false;
      break;
    }
    ::sleep(3);
    mib.push_back(vond.residentKiB() / 1024.0);
    std::printf("memory round %d: %.1f MiB\n", round + 1, mib.back());
  }
  {
    Child window(VOND_WINDOW_PROGRAM, {});
    if (window.waitFor("window drawn", 60)) {
      ::sleep(1);
      std::printf("memory of the window alone: %.1f MiB\n", window.residentKiB() / 1024.0);
    }
  }
  if (bench::check("memory", "vond signed in and showed the tabs", signedIn && !mib.empty())) {
    auto f = bench::figureOf(mib);
    std::printf("memory: %s MiB\n", bench::describe(f).c_str());
    bench::verdictValue("memory", "MiB resident, signed in and idle on the first tab", f.median,
                        bench::Goal::AtMost, 80);
  }
  std::error_code ec;
  fs::remove_all(work, ec);
  return bench::exitCode();
}
