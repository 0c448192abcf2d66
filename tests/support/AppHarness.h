#pragma once
// The whole application on the headless view layer, for tests that need it
// signed in or that check start-up and sign-in themselves.
//
//   vond::test::TestService svc;                       // settings pointed at it
//   svc.createAccount("alice", "pw-alice");
//   vond::test::AppHarness app({.user = "alice", .password = "pw-alice"});
//   app.launch();                                      // the program's start-up
//   ASSERT_TRUE(app.waitForTabs());                    // signed in, main tabs shown
//   auto tabs = app.shownTabs();                       // VondTabBarController
//   app.ui().tap(...);                                 // the UI driver, virtual clock
//
// Making one gives the application a fresh home of its own (VOND_HOME in a
// temporary folder, with an empty photo library folder as VOND_PHOTOS unless
// the test set one), forgets the client's singletons' state, and stores the
// options' user name, password and session before launch, as an earlier run
// would have. The stand-in (TestService) must be made first, on the test's
// thread. Destroying it puts everything back and removes the folder.
//
// Include as "tests/support/AppHarness.h" (target vond_test_app_harness).
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/LoginViewController.h"
#include "shell/VondTabBarController.h"
#include "shell/vondAppDelegate.h"
#include "tests/support/UiDriver.h"

namespace vond::test {

class AppHarness {
 public:
  struct Options {
    DeviceIdiom idiom = DeviceIdiom::Phone;
    double scale = 1;
    // Stored before launch (nullopt: not stored).
    std::optional<std::string> user, password, session;
    std::optional<int> loginStatus;
    // Run on the real clock instead of the virtual one.
    bool realClock = false;
    // A folder of an earlier harness to use again (a relaunch); kept when
    // this harness ends. Empty: a fresh one, removed at the end.
    std::filesystem::path folder;
  };

  AppHarness();
  explicit AppHarness(Options options);
  ~AppHarness();
  AppHarness(const AppHarness&) = delete;
  AppHarness& operator=(const AppHarness&) = delete;

  UiDriver& ui() { return *ui_; }
  // The harness's folder (the application's home is its "home" subfolder).
  const std::filesystem::path& folder() const { return home_; }

  // The program's start-up: a VondWindow in the driver's place, the app
  // delegate, launch. Returns the delegate.
  std::shared_ptr<vondAppDelegate> launch();
  std::shared_ptr<vondAppDelegate> delegate() const { return delegate_; }
  std::shared_ptr<LoginViewController> login() const;
  // The main tabs while they are presented over the sign-in screen.
  std::shared_ptr<VondTabBarController> shownTabs() const;

  // Runs the main loop until done() (true) or the timeout (false); waits in
  // real time for replies from the stand-in, in virtual time for timers.
  bool runUntil(const std::function<bool()>& done, double seconds = 15);
  bool waitForTabs(double seconds = 15) {
    return runUntil([this] { return shownTabs() != nullptr; }, seconds);
  }
  // Types the name and password into the form and taps the login button,
  // as a user does (the form must be shown).
  bool signInWithForm(const std::string& user, const std::string& password);
  // Signs out from the settings tab keeping the data, as a user does (the
  // tabs must be shown); true when the tabs are gone.
  bool signOutFromSettings();

  // Analytics written since the harness was made: "session_start",
  // "session_end", "name" or "name/label" for events.
  std::vector<std::string> analytics() const;

 private:
  Options options_;
  std::filesystem::path home_;
  std::unique_ptr<UiDriver> ui_;
  std::shared_ptr<vondAppDelegate> delegate_;
  std::string savedHome_, savedPhotos_;
  bool hadHome_ = false, hadPhotos_ = false, keepFolder_ = false;
  uintmax_t analyticsOffset_ = 0;
};

}  // namespace vond::test
