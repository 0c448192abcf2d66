/*
 * Runs an Xvfb server as a child process for as long as the object lives, on a display number it
 * finds free. The constructor returns once the server's socket exists or leaves a message in
 * error_; the destructor ends the child and reaps it. requestClose() is separate and works on any
 * display it can open.
 */
#include "tests/support/XvfbDisplay.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace vond::test {

namespace fs = std::filesystem;

XvfbDisplay::XvfbDisplay(const std::string& screen) {
  std::string xvfb;
  for (const char* p : {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb", "/bin/Xvfb"})
    if (::access(p, X_OK) == 0) {
      xvfb = p;
      break;
    }
  if (xvfb.empty()) {
    error_ = "Xvfb is not installed";
    return;
  }
  // A number whose lock file and socket are both absent; Xvfb refuses a
  // taken one, and then the next is tried.
  for (int n = 200 + (::getpid() % 500), tries = 0; tries < 20 && pid_ < 0; ++n, ++tries) {
    // Starting from the process id keeps parallel tests apart: pid 1234 begins at 434 and tries up
    // to 453.
    std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
    std::string sock = "/tmp/.X11-unix/X" + std::to_string(n);
    if (fs::exists(lock) || fs::exists(sock)) continue;
    pid_t pid = ::fork();
    if (pid == 0) {
      std::string d = ":" + std::to_string(n);
      ::execl(xvfb.c_str(), "Xvfb", d.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Waits up to 10 s (200 times 50 ms) for the socket. A child that exits early is reaped here,
    // and pid becomes -1 so that it is not signalled below.
    for (int i = 0; i < 200; ++i) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        break;
      }
      if (fs::exists(sock)) break;
      ::usleep(50 * 1000);
    }
    if (pid > 0 && fs::exists(sock)) {
      pid_ = pid;
      name_ = ":" + std::to_string(n);
    } else if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  }
  if (pid_ < 0) error_ = "Xvfb could not be started";
}

XvfbDisplay::~XvfbDisplay() {
  // Without a started server there is nothing to signal.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
}

}  // namespace vond::test

// Below everything else: the X11 headers define macros (None, Bool, ...)
// that clash with other names.
#include <X11/Xlib.h>

// True means the message was sent, not that the window has closed.
bool vond::test::XvfbDisplay::requestClose(const std::string& display, unsigned long window) {
  ::Display* d = XOpenDisplay(display.c_str());
  if (!d) return false;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  // Format 32 means the data is read as the longs in `l`.
  e.xclient.format = 32;
  e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  Status ok = XSendEvent(d, window, False, NoEventMask, &e);
  XFlush(d);
  XCloseDisplay(d);
  return ok != 0;
}
