#pragma once
// A virtual X display of its own for a test or a benchmark: Xvfb on a
// display number nobody holds, started at construction (up to 10 s for its
// socket) and stopped at destruction. Processes started afterwards reach it
// through name() (":N", for DISPLAY).
//
// Include as "tests/support/XvfbDisplay.h" (target vond_test_xvfb).
#include <sys/types.h>

#include <string>

namespace vond::test {

class XvfbDisplay {
 public:
  explicit XvfbDisplay(const std::string& screen = "1024x1280x24");
  ~XvfbDisplay();
  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;

  bool isRunning() const { return pid_ > 0; }
  // Why it is not running ("Xvfb is not installed", ...).
  const std::string& error() const { return error_; }
  const std::string& name() const { return name_; }

  // Asks a window to close, as a window manager's close button does (the
  // WM_DELETE_WINDOW message); false when the display cannot be reached.
  static bool requestClose(const std::string& display, unsigned long window);

 private:
  pid_t pid_ = -1;
  std::string name_, error_;
};

}  // namespace vond::test
