/*
 * Starts and stops the whole client inside a test process. The constructor saves the environment
 * variables it replaces, resets process-wide singletons and stores the options' settings; launch()
 * then builds the window and the delegate, and the helpers look up the screens afresh from that
 * delegate on each call. Sign-in and sign-out go through the UI driver's taps. The destructor
 * takes the screens down before the shared lists and services, and then restores the environment.
 */
#include "tests/support/AppHarness.h"

#include <stdlib.h>

#include <fstream>
#include <regex>
#include <stdexcept>
#include <system_error>

#include "client/DatasourceManager.h"
#include "client/ResourceManager.h"
#include "client/VondSvrManager.h"
#include "platform/core/AppEnvironment.h"
#include "platform/core/Localized.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UrlOpener.h"
#include "platform/core/UserDefaults.h"
#include "platform/media/Analytics.h"
#include "platform/ui/AudioSession.h"
#include "shell/UINavigationBar_CustomImage.h"

namespace vond::test {

namespace fs = std::filesystem;

namespace {
// `had` is needed because an unset variable and an empty one both give "": the destructor must
// unset the first but restore the second.
std::string getenvOr(const char* name, bool& had) {
  const char* v = std::getenv(name);
  had = v != nullptr;
  return v ? v : "";
}
}  // namespace

AppHarness::AppHarness() : AppHarness(Options{}) {}

AppHarness::AppHarness(Options options) : options_(std::move(options)) {
  if (!options_.folder.empty()) {
    home_ = options_.folder;
    keepFolder_ = true;
  } else {
    std::string tmpl = (fs::temp_directory_path() / "vond-app-XXXXXX").string();
    // mkdtemp writes the chosen name over the XXXXXX in place, so tmpl holds the real folder
    // afterwards.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    home_ = tmpl;
  }
  savedHome_ = getenvOr("VOND_HOME", hadHome_);
  savedPhotos_ = getenvOr("VOND_PHOTOS", hadPhotos_);
  setenv("VOND_HOME", (home_ / "home").c_str(), 1);
  if (!hadPhotos_) {
    fs::create_directories(home_ / "photos");
    setenv("VOND_PHOTOS", (home_ / "photos").c_str(), 1);
  }
  // Must follow the setenv calls, so that the reload happens with the new folders already in
  // place.
  platform::AppEnvironment::shared().reload();
  platform::UserDefaults::resetForTests();
  VondSvrManager::sharedManager().resetForTests();
  DatasourceManager::setSharedManager(nullptr);
  platform::AudioSession::sharedInstance().resetForTests();
  platform::setRecordingForTests(true);
  platform::clearRecordedURLs();
  gAllowLandscape = false;

  ui_ = std::make_unique<UiDriver>(options_.idiom, options_.scale);
  if (options_.realClock) platform::RunLoop::main().setVirtualClock(false);

  // Stored after the resets above, so that those cannot undo them, and before launch(), which
  // starts the program with them.
  auto& settings = ResourceManager::sharedManager();
  if (options_.user) settings.setUserName(*options_.user);
  if (options_.password) settings.setUserPassword(*options_.password);
  if (options_.session) settings.setVondSessionID(*options_.session);
  if (options_.loginStatus) settings.setLoginStatus(*options_.loginStatus);

  // A session left open by an earlier run of the process ends first.
  platform::Analytics::shared().endSession();
  std::error_code ec;
  auto file = platform::Analytics::shared().logFile();
  // analytics() starts reading at this offset. With 500 bytes already in the log it skips those
  // 500; with no log file yet the offset is 0. The session is ended first so that anything this
  // writes lies before the offset.
  analyticsOffset_ = fs::exists(file, ec) ? fs::file_size(file, ec) : 0;
}

AppHarness::~AppHarness() {
  // Screens first (with the loop's pending work), then the lists, which
  // wait for their loaders.
  ui_.reset();
  delegate_.reset();
  if (auto lists = DatasourceManager::sharedManager()) lists->waitForLoaders();
  DatasourceManager::setSharedManager(nullptr);
  VondSvrManager::sharedManager().resetForTests();
  removeNavigationBarCustomImageForTests();  // the launch installed it for the process
  // Done while VOND_HOME still names this harness's home, before the variables go back and the
  // defaults are reset.
  platform::UserDefaults::standard().synchronize();
  if (hadHome_)
    setenv("VOND_HOME", savedHome_.c_str(), 1);
  else
    unsetenv("VOND_HOME");
  if (hadPhotos_)
    setenv("VOND_PHOTOS", savedPhotos_.c_str(), 1);
  else
    unsetenv("VOND_PHOTOS");
  platform::AppEnvironment::shared().reload();
  platform::UserDefaults::resetForTests();
  std::error_code ec;
  if (!keepFolder_) fs::remove_all(home_, ec);
}

// Sets delegate_, without which login() and shownTabs() return null.
std::shared_ptr<vondAppDelegate> AppHarness::launch() {
  auto window = std::make_shared<VondWindow>(platform::Screen::main().bounds());
  ui_->useWindow(window);
  delegate_ = vondAppDelegate::launchWithWindow(window);
  return delegate_;
}

std::shared_ptr<LoginViewController> AppHarness::login() const {
  return delegate_ ? delegate_->loginViewController() : nullptr;
}

// Null before launch, when nothing is presented, and when the presented screen is of another type,
// since the cast then gives null.
std::shared_ptr<VondTabBarController> AppHarness::shownTabs() const {
  auto screen = login();
  if (!screen) return nullptr;
  return std::dynamic_pointer_cast<VondTabBarController>(screen->presentedViewController());
}

bool AppHarness::runUntil(const std::function<bool()>& done, double seconds) {
  return platform::RunLoop::main().runUntil(done, seconds);
}

// True means only that the login button took the tap; use waitForTabs() to learn whether the
// sign-in worked. Both fields are emptied before typing, so that a name or password stored earlier
// is not left in front of the new text.
bool AppHarness::signInWithForm(const std::string& user, const std::string& password) {
  auto screen = login();
  if (!screen || !screen->textUserField() || !screen->viewLoginUI() ||
      screen->viewLoginUI()->isHidden())
    return false;
  if (!ui_->tap(screen->textUserField())) return false;
  screen->textUserField()->setText("");
  ui_->typeText(user);
  ui_->tap(screen->textPassField());
  screen->textPassField()->setText("");
  ui_->typeText(password);
  return ui_->tap(screen->btnLogin());
}

bool AppHarness::signOutFromSettings() {
  auto tabs = shownTabs();
  if (!tabs) return false;
  tabs->setSelectedIndex(3);
  // Each settle() lets the last action finish on screen before the next text or button is looked
  // up.
  ui_->settle();
  if (!ui_->tapText(platform::localized("rz_setting_logout"))) return false;
  ui_->settle();
  if (!ui_->tapSheetButton(platform::localized("rz_setting_logout_only"))) return false;
  ui_->settle();
  return shownTabs() == nullptr;
}

std::vector<std::string> AppHarness::analytics() const {
  std::vector<std::string> out;
  std::ifstream in(platform::Analytics::shared().logFile(), std::ios::binary);
  if (!in) return out;
  in.seekg(std::streamoff(analyticsOffset_));
  static const std::regex type("\"type\":\"([a-z_]+)\"");
  // The group accepts a backslash with the character after it, so an escaped quote does not end
  // the value. The escapes stay in the returned text.
  static const std::regex name("\"name\":\"((?:[^\"\\\\]|\\\\.)*)\"");
  static const std::regex label("\"label\":\"((?:[^\"\\\\]|\\\\.)*)\"");
  std::string line;
  while (std::getline(in, line)) {
    std::smatch t, n, l;
    if (!std::regex_search(line, t, type)) continue;
    // A "session_start" line gives its type as it stands. An event named "open" with label "menu"
    // gives "open/menu", without a label just "open", and without a name nothing.
    if (t[1] != "event") {
      out.push_back(t[1]);
    } else if (std::regex_search(line, n, name)) {
      std::string e = n[1];
      if (std::regex_search(line, l, label)) e += "/" + l[1].str();
      out.push_back(e);
    }
  }
  return out;
}

}  // namespace vond::test
