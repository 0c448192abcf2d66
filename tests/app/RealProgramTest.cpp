// The real program on a virtual display: vond under Xvfb signs in to the
// stand-in with the demo account typed on a synthetic keyboard (xdotool),
// shows the main tabs, and ends with status 0 when its window is closed.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/app/ProcessSupport.h"
#include "tests/support/TestService.h"
#include "tests/support/XvfbDisplay.h"

namespace vond::test {
namespace {

namespace fs = std::filesystem;

std::string capture(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
  }
  return out;
}

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

TEST(RealProgramTest, SignsInWithTypedKeysShowsTheTabsAndClosesCleanly) {
  if (!run("command -v xdotool >/dev/null 2>&1"))
    GTEST_SKIP() << "xdotool is not installed (scripts/install-deps)";
  XvfbDisplay x;
  if (!x.isRunning()) GTEST_SKIP() << x.error();
  TestService svc;
  ASSERT_TRUE(svc.isRunning()) << svc.startError();
  ASSERT_TRUE(svc.createAccount("demo", "demo1234"));

  std::string tmpl = (fs::temp_directory_path() / "vond-real-XXXXXX").string();
  ASSERT_TRUE(mkdtemp(tmpl.data()));
  fs::path folder = tmpl;
  fs::create_directories(folder / "photos");
  ::setenv("DISPLAY", x.name().c_str(), 1);  // for xdotool below
  ChildProcess vond(VOND_PROGRAM, {"--phone"}, folder,
                    {{"DISPLAY", x.name()},
                     {"WAYLAND_DISPLAY", ""},
                     {"SDL_VIDEODRIVER", "x11"},
                     {"VOND_HOME", (folder / "home").string()},
                     {"VOND_PHOTOS", (folder / "photos").string()}});
  ASSERT_TRUE(vond.waitForText("sign-in screen drawn", 60)) << vond.err();
  std::string id = capture("xdotool search --name '^vond$' 2>/dev/null | head -n 1");
  ASSERT_FALSE(id.empty()) << vond.err();
  unsigned long window = std::stoul(id);

  // The user field lies in the form's first row (phone: the form at y 235
  // below the 20-point status bar); Return moves to the password field, and
  // Return there signs in. Keys carry text only once the program has handled
  // the click (or the Return) that moved the focus, so each step leaves it
  // time for that even on a loaded machine.
  std::string w = std::to_string(window);
  // SDL gives a click the pointer's last known place: a move inside the
  // window first tells it, whatever the pointer did before.
  ASSERT_TRUE(run("xdotool mousemove --window " + w + " 150 282 sleep 0.2 mousemove --window " + w +
                  " 160 282 sleep 0.1 click 1"));
  ::usleep(1000 * 1000);
  ASSERT_TRUE(run("xdotool type --delay 40 demo && xdotool key Return"));
  ::usleep(800 * 1000);
  ASSERT_TRUE(run("xdotool type --delay 40 demo1234 && xdotool key Return"));
  ASSERT_TRUE(vond.waitForText("presenting the main tabs", 60)) << vond.err();
  bool signedIn = false;
  for (auto& e : svc.requestLog())
    if (e.path == "/login" && e.fields.find("demo") != std::string::npos) signedIn = e.code == 0;
  EXPECT_TRUE(signedIn);

  ASSERT_TRUE(XvfbDisplay::requestClose(x.name(), window));
  EXPECT_EQ(vond.wait(30), 0) << vond.err();
  EXPECT_EQ(vond.err().find("X Error"), std::string::npos) << vond.err();
  ::unsetenv("DISPLAY");
  std::error_code ec;
  fs::remove_all(folder, ec);
}

}  // namespace
}  // namespace vond::test
