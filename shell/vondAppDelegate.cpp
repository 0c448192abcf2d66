/*
 * Starts the application and carries it through its lifecycle, recording each action by name in
 * trace_. launchWithWindow() installs the hooks and launches; the launch callback then builds the
 * root view, audio and analytics in a fixed order. Later callbacks stop or requeue transfers
 * through the transfer-list manager that createRootView() made, and signOut() takes the signed-in
 * state down again while keeping the sign-in screen.
 */
#include "shell/vondAppDelegate.h"

#include <chrono>
#include <thread>

#include "client/ResourceManager.h"
#include "client/VondNotifications.h"
#include "client/VondSvrManager.h"
#include "client/VondVersionManager.h"
#include "platform/core/AppEnvironment.h"
#include "platform/core/Device.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/WorkerThread.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/AudioSession.h"
#include "shell/LoginViewController.h"
#include "shell/UINavigationBar_CustomImage.h"
#include "client/VondUpdateAlert.h"

namespace vond {

using namespace platform;

namespace {
// The audio session and remote-control events exist from system 4.0 on.
bool hasAudioSession() { return Device::systemVersionNumber() >= 4.0; }
}  // namespace

std::shared_ptr<vondAppDelegate> vondAppDelegate::shared() {
  // Null when no delegate is set or when it is of another type.
  return std::dynamic_pointer_cast<vondAppDelegate>(Application::shared().delegate());
}

std::shared_ptr<vondAppDelegate> vondAppDelegate::launchWithWindow(
    std::shared_ptr<VondWindow> window) {
  // Installed before launch() so that a prompt raised during launch already has its presenter.
  VondVersionManager::sharedManager().setPromptPresenter(&VondUpdateAlert::show);
  installNavigationBarCustomImage();
  auto delegate = std::make_shared<vondAppDelegate>(std::move(window));
  // Must precede launch(), which needs a delegate to call.
  Application::shared().setDelegate(delegate);
  Application::shared().launch();
  return delegate;
}

vondAppDelegate::vondAppDelegate(std::shared_ptr<VondWindow> window) : window_(std::move(window)) {}

bool vondAppDelegate::didFinishLaunchingWithOptions(Application& app) {
  vlog("%s", AppEnvironment::shared().documents().c_str());
  step("documents-logged");
  app.beginGeneratingDeviceOrientationNotifications();
  step("orientation-notifications");
  app.setStatusBarStyle(StatusBarStyle::BlackOpaque, true);
  app.setStatusBarHidden(false);
  step("status-bar");
  createRootView();
  if (hasAudioSession()) {
    setUpAudio();
    step("audio-session");
  }
  // Comes after createRootView(), once the window is key and visible, so it can take the
  // remote-control events.
  if (window_) window_->becomeFirstResponder();
  step("first-responder");
  app.setIdleTimerDisabled(true);
  step("idle-timer-off");
  Analytics::shared().startWithDelegate(*this);
  step("analytics-session");
  auto& settings = ResourceManager::sharedManager();
  if (settings.firstUseApp()) {
    // Cleared at once, so the event below is sent on the first launch only. It follows the
    // analytics start so that it falls inside a session.
    settings.setFirstUseApp(false);
    Analytics::shared().event("user_first", "first_use_app");
    step("first-use-app");
  }
  return true;
}

void vondAppDelegate::createRootView() {
  datasrouceManager_ = DatasourceManager::create();
  DatasourceManager::setSharedManager(datasrouceManager_);
  step("transfer-lists");
  auto login = LoginViewController::create();
  step("sign-in-screen");
  if (window_) {
    // The window keeps this weakly: the delegate owns the window, and a strong reference back
    // would be a cycle.
    window_->setAvdelegate(weak_from_this());
    // As the window's root the sign-in screen gets its appearance callbacks
    // (its automatic sign-in runs when it has appeared).
    window_->setRootViewController(login);
    window_->makeKeyAndVisible();
  }
  step("window-shown");
  loginViewController_ = login;
}

void vondAppDelegate::signOut(const std::function<void()>& clearLocalData) {
  // Gathered before the stop calls, so the wait further down still has the threads whatever those
  // calls do to the lists. Only the head of each list is looked at, and a head without a thread
  // adds nothing.
  std::vector<std::shared_ptr<WorkerThread>> workers;
  if (datasrouceManager_) {
    for (const auto& list : {datasrouceManager_->downloadWaitingList(), datasrouceManager_->uploadWaitingList()})
      if (auto head = list->front())
        if (auto worker = (*head)->networkThread()) workers.push_back(worker);
    datasrouceManager_->endUpdateDownloadDatasource();
    datasrouceManager_->endUpdateUploadDatasource();
  }
  VondSvrManager::sharedManager().clearSession();
  // The move leaves tabBarController_ null from here on.
  auto shown = std::move(tabBarController_);
  if (loginViewController_) {
    // Turned off before the dismissal, since the sign-in screen appearing again would otherwise
    // start an automatic sign-in.
    loginViewController_->setIsAutoLogin(false);
    // Dismisses only what is really presented now; a stored controller that is no longer on screen
    // is just released.
    if (shown && loginViewController_->presentedViewController() == shown)
      loginViewController_->dismissModalViewController(true);
  }
  // The dismissal keeps the controller until its animation ends: its
  // screens, the transfer queues among them, go now.
  if (auto tabs = std::dynamic_pointer_cast<TabBarController>(shown)) tabs->setViewControllers({});
  shown.reset();
  // Nothing may be removed under a worker that still writes: a stopped one
  // ends at its next check, or when its blocking request returns.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // One five-second limit covers all workers together: if the first takes 3 s, the second has 2 s
  // left. The main thread is blocked meanwhile, checking every 10 ms.
  for (const auto& w : workers)
    while (!w->isFinished() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (clearLocalData) clearLocalData();
}

void vondAppDelegate::setUpAudio() {
  auto& session = AudioSession::sharedInstance();
  session.setCategory(AudioSessionCategory::Playback);
  session.setActive(true);
  Application::shared().beginReceivingRemoteControlEvents();
}

std::string vondAppDelegate::appKey() { return AppEnvironment::shared().analyticsAppKey(); }

void vondAppDelegate::willResignActive(Application&) {
  Analytics::shared().endSession();
  step("analytics-end");
}

void vondAppDelegate::didEnterBackground(Application&) {
  if (datasrouceManager_) {
    // Both transfers are told to stop before the notification goes out, so its observers run after
    // that. The manager is null until createRootView() has run.
    datasrouceManager_->endUpdateDownloadDatasource();
    step("downloads-stopped");
    datasrouceManager_->endUpdateUploadDatasource();
    step("uploads-stopped");
  }
  NotificationCenter::defaultCenter().post(kNotificationApplicationWillEnterBackground, this);
  step("background-posted");
}

void vondAppDelegate::willEnterForeground(Application&) {
  if (datasrouceManager_) {
    // Mirrors the background order: transfers are queued first, then observers are told.
    datasrouceManager_->beginUpdateDownloadDatasource();
    step("downloads-queued");
    datasrouceManager_->beginUpdateUploadDatasource();
    step("uploads-queued");
  }
  NotificationCenter::defaultCenter().post(kNotificationApplicationWillEnterForward, this);
  step("foreground-posted");
  Analytics::shared().startWithDelegate(*this);
  step("analytics-session");
}

void vondAppDelegate::didBecomeActive(Application&) {
  if (!hasAudioSession()) return;
  // Repeats the launch setup because an interruption can deactivate the session. "audio-session"
  // can therefore occur in the trace more than once.
  setUpAudio();
  step("audio-session");
}

void vondAppDelegate::willTerminate(Application&) {
  Analytics::shared().endSession();
  step("analytics-end");
}

}  // namespace vond
