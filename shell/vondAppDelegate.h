#pragma once
// The application delegate: owns the objects that live for the whole run
// (the window, the sign-in screen, the transfer-list manager) and, after
// sign-in, the controller presented over the sign-in screen; opens and
// closes the analytics session; stops the transfers when the application
// goes to the background and queues them again when it comes back, telling
// the rest of the application through notifications.
//
// Everything runs on the main thread. The transfer-list manager is made at
// launch and blocks the main thread while it runs its service requests.
//
// Start the application with launchWithWindow(window): the program opens
// the window on the display first (app/), a test puts the window in its UI
// driver (tests/support/AppHarness.h).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/DatasourceManager.h"
#include "platform/media/Analytics.h"
#include "platform/ui/Application.h"
#include "platform/ui/AudioPlayer.h"
#include "platform/ui/ViewController.h"
#include "shell/VondWindow.h"

namespace vond {

class LoginViewController;

class vondAppDelegate : public platform::ApplicationDelegate,
                        public platform::AnalyticsDelegate,
                        public std::enable_shared_from_this<vondAppDelegate> {
 public:
  // The application's delegate, when it is a vondAppDelegate.
  static std::shared_ptr<vondAppDelegate> shared();

  // Makes the delegate for the window, installs what the shell supplies to
  // the layers beneath (the update prompt, the navigation bars' image),
  // makes it the application's delegate and launches the application.
  static std::shared_ptr<vondAppDelegate> launchWithWindow(std::shared_ptr<VondWindow> window);

  explicit vondAppDelegate(std::shared_ptr<VondWindow> window);

  // ---- Application events ----
  bool didFinishLaunchingWithOptions(platform::Application&) override;
  void willResignActive(platform::Application&) override;
  void didEnterBackground(platform::Application&) override;
  void willEnterForeground(platform::Application&) override;
  void didBecomeActive(platform::Application&) override;
  void willTerminate(platform::Application&) override;

  // Launch step 4: the transfer-list manager, the sign-in screen in the
  // window, the window key and visible.
  void createRootView();

  // The local sign-out (nothing is sent), in this order: the running
  // download and upload stop and the in-memory session is forgotten;
  // automatic sign-in is turned off and the main tabs are dismissed with
  // their screens let go at once, so no queue of theirs ticks again; once
  // the stopped transfers' workers have ended (a few seconds at most),
  // `clearLocalData` runs (the settings screen's own part of the sign-out).
  void signOut(const std::function<void()>& clearLocalData);

  // ---- Analytics ----
  std::string appKey() override;  // the build's key (AppEnvironment::analyticsAppKey)
  std::string channelId() override { return "AppStore"; }

  // ---- Properties ----
  std::shared_ptr<VondWindow> window() const { return window_; }
  // What is presented over the sign-in screen: the main tabs after sign-in,
  // or the registration screen's navigation controller. Not cleared at
  // sign-out.
  std::shared_ptr<platform::ViewController> tabBarController() const { return tabBarController_; }
  void setTabBarController(std::shared_ptr<platform::ViewController> c) {
    tabBarController_ = std::move(c);
  }
  std::shared_ptr<LoginViewController> loginViewController() const { return loginViewController_; }
  // Toggled by the remote-control event; nothing in the application sets it.
  std::shared_ptr<platform::AudioPlayer> avPlayer() const { return avPlayer_; }
  void setAvPlayer(std::shared_ptr<platform::AudioPlayer> p) { avPlayer_ = std::move(p); }
  std::shared_ptr<DatasourceManager> datasrouceManager() const { return datasrouceManager_; }

  // The launch steps and lifecycle actions in the order they were taken
  // ("documents-logged", "orientation-notifications", ... see the .cpp),
  // for the tests of their order; each step's effect is checked on its own.
  const std::vector<std::string>& trace() const { return trace_; }

 private:
  void step(const char* name) { trace_.push_back(name); }
  void setUpAudio();

  std::shared_ptr<VondWindow> window_;
  std::shared_ptr<platform::ViewController> tabBarController_;
  std::shared_ptr<LoginViewController> loginViewController_;
  std::shared_ptr<platform::AudioPlayer> avPlayer_;
  std::shared_ptr<DatasourceManager> datasrouceManager_;
  std::vector<std::string> trace_;
};

}  // namespace vond
