// The vond program and the test host as processes: the command line, no
// display, and the headless application signing in against the stand-in.
#include <gtest/gtest.h>

#include "tests/app/ProcessSupport.h"
#include "tests/support/TestService.h"

namespace vond::test {
namespace {

namespace fs = std::filesystem;

// Runs the built binaries as child processes in a temporary folder and judges them from outside,
// by exit status, captured output and the files they leave. Two tests start VOND_PROGRAM for its
// command line; the last starts VOND_TEST_APP three times over one folder and one environment, so
// the second run meets what the first one stored. The folder is declared before the processes that
// use it, so it is destroyed after them.
struct Folder {
  fs::path path;
  Folder() {
    // mkdtemp writes the chosen name over the six X characters, so it needs this writable string
    // and not a constant.
    std::string tmpl = (fs::temp_directory_path() / "vond-program-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
    path = tmpl;
  }
  ~Folder() {
    // The error_code overload reports a failed removal without throwing, which a destructor must
    // not do.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

TEST(ProgramTest, HelpListsTheFlagsAndTheEnvironment) {
  Folder f;
  ChildProcess vond(VOND_PROGRAM, {"--help"}, f.path);
  EXPECT_EQ(vond.wait(20), 0);
  std::string help = vond.out();
  for (const char* word :
       {"--phone", "--pad", "--scale=1", "--scale=2", "DISPLAY", "VOND_HOME", "VOND_LOGIN_URL",
        "VOND_CA_FILE", "VOND_PHOTOS", "VOND_ANALYTICS_KEY", "xvfb-run"})
    EXPECT_NE(help.find(word), std::string::npos) << word;
}

TEST(ProgramTest, WithoutADisplayItSaysSoInOneLineAndStops) {
  Folder f;
  ChildProcess vond(VOND_PROGRAM, {}, f.path,
                    {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"VOND_HOME", f.path / "home"}});
  EXPECT_EQ(vond.wait(20), 2);
  std::string err = vond.err();
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("display"), std::string::npos);
  EXPECT_NE(err.find("xvfb-run"), std::string::npos);
  EXPECT_FALSE(fs::exists(f.path / "home"));  // nothing started

  ChildProcess bad(VOND_PROGRAM, {"--tablet"}, f.path);
  EXPECT_EQ(bad.wait(20), 2);
  EXPECT_NE(bad.err().find("--tablet"), std::string::npos);
}

TEST(TestHostTest, SignsInHeadlessAndReportsEachCommand) {
  TestService svc;  // points this process's environment at it; the child inherits it
  ASSERT_TRUE(svc.isRunning()) << svc.startError();
  ASSERT_TRUE(svc.createAccount("host", "pw-host"));
  Folder f;
  std::map<std::string, std::string> env{{"VOND_HOME", (f.path / "home").string()},
                                         {"VOND_PHOTOS", (f.path / "photos").string()}};
  fs::create_directories(f.path / "photos");
  {
    ChildProcess app(VOND_TEST_APP,
                     {"sign-in", "host", "pw-host", "wait-queues", "30", "run", "0.5"}, f.path,
                     env);
    ASSERT_EQ(app.wait(120), 0) << app.err();
    EXPECT_EQ(app.out(), "launched\nsigned-in\nqueues-empty\nran\n");
  }
  // The next run signs in by itself with what the first one stored.
  svc.clearLog();
  {
    // This password differs from the account's, so reaching "signed-in" shows that the stored
    // sign-in was used; the "/relogin" request below confirms it.
    ChildProcess app(VOND_TEST_APP, {"sign-in", "host", "ignored", "hold"}, f.path, env);
    ASSERT_TRUE(app.waitForText("signed-in", 120)) << app.err();
    bool renewed = false;
    for (auto& e : svc.requestLog()) renewed |= e.path == "/relogin";
    EXPECT_TRUE(renewed) << app.err();
    app.signal(SIGKILL);
    // A death by signal is reported as 128 plus its number, here 128 + 9 = 137.
    EXPECT_EQ(app.wait(20), 128 + SIGKILL);
  }
  ChildProcess wrong(VOND_TEST_APP, {"pick"}, f.path, env);
  EXPECT_EQ(wrong.wait(20), 2);
}

}  // namespace
}  // namespace vond::test
