/*
 * Builds a platform player for one address, puts its view inside the screen's own and starts it.
 * Each new player goes through the same path: it is configured, its view is added, the old finish
 * observer is dropped, and a new one is tied to this player before play() runs. The finish
 * notification is the only way back from the player, and its reason decides whether the screen is
 * dismissed. The frame is set once from the status bar's orientation and again on each rotation.
 */
#include "screens/VondMoviePlayerController.h"

#include <any>

#include "platform/core/RunLoop.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Screen.h"

namespace vond {

using platform::Application;
using platform::InterfaceOrientation;
using platform::MovieSourceType;
using platform::Rect;

namespace {

// The screen's bounds, width and height exchanged in landscape.
Rect boundsFor(bool landscape) {
  // A 320 by 480 screen gives Rect(0, 0, 480, 320) in landscape; in portrait the bounds come back
  // untouched, origin included.
  Rect b = platform::Screen::main().bounds();
  return landscape ? Rect(0, 0, b.height(), b.width()) : b;
}

}  // namespace

// The constructor is protected, so the object is made with new here, not with make_shared. view()
// is asked for at once, so that the player's view has a parent to go into.
std::shared_ptr<VondMoviePlayerController> VondMoviePlayerController::create() {
  std::shared_ptr<VondMoviePlayerController> vc(new VondMoviePlayerController());
  vc->view();
  return vc;
}

// Playback starts before the caller has presented the screen. playUrl_ is only a record: the
// player gets its address from the argument.
std::shared_ptr<VondMoviePlayerController> VondMoviePlayerController::initWithMovieFile(const std::string& url) {
  auto vc = create();
  vc->setPlayUrl(url);
  vc->playMovieFile(url);
  return vc;
}

std::shared_ptr<VondMoviePlayerController> VondMoviePlayerController::initWithStreamUrl(const std::string& url) {
  auto vc = create();
  vc->setPlayUrl(url);
  vc->playMovieStream(url);
  return vc;
}

VondMoviePlayerController::~VondMoviePlayerController() { removeMovieNotificationObservers(); }

void VondMoviePlayerController::loadView() {
  auto v = std::make_shared<platform::View>(platform::Screen::main().bounds());
  v->setBackgroundColor(platform::Color::black());
  setView(v);
}

void VondMoviePlayerController::playMovieFile(const std::string& url) {
  createAndPlayMovieForURL(url, MovieSourceType::File);
}

void VondMoviePlayerController::playMovieStream(const std::string& url) {
  createAndPlayMovieForURL(url, MovieSourceType::Streaming);
}

void VondMoviePlayerController::createAndPlayMovieForURL(const std::string& url, MovieSourceType sourceType) {
  createAndConfigurePlayerWithURL(url, sourceType);
  // The observer is in place by now, so a movie that fails straight away is still reported.
  if (player_) player_->play();
}

void VondMoviePlayerController::createAndConfigurePlayerWithURL(const std::string& url, MovieSourceType sourceType) {
  auto player = std::make_shared<platform::MoviePlayerController>(url);
  player->setContentURL(url);
  player->setControlStyle(platform::MovieControlStyle::Fullscreen);
  player->setMovieSourceType(sourceType);
  auto pv = player->view();
  pv->setFrame(boundsFor(platform::isLandscape(Application::shared().statusBarOrientation())));
  view()->addSubview(pv);
  pv->setBackgroundColor(platform::Color::clear());
  // The order matters: the old registration is tied to the old player, and installing returns
  // early while a token is held. Without this removal the new player's end would go unheard.
  removeMovieNotificationObservers();
  player_ = std::move(player);
  installMovieNotificationObservers();
}

void VondMoviePlayerController::installMovieNotificationObservers() {
  if (!player_ || observer_) return;
  std::weak_ptr<ViewController> weak = weak_from_this();
  // Passing the player as the sender keeps out the notifications of other players. The handler
  // holds the screen weakly, so the registration does not keep it alive.
  observer_ = platform::NotificationCenter::defaultCenter().addObserver(
      platform::kMoviePlayerPlaybackDidFinishNotification, player_.get(), [weak](const platform::Notification& n) {
        if (auto self = std::static_pointer_cast<VondMoviePlayerController>(weak.lock())) self->moviePlayBackDidFinish(n);
      });
}

void VondMoviePlayerController::removeMovieNotificationObservers() {
  if (!observer_) return;
  platform::NotificationCenter::defaultCenter().removeObserver(observer_);
  // Zero means no registration, which lets viewDidUnload and the destructor both call this.
  observer_ = 0;
}

void VondMoviePlayerController::moviePlayBackDidFinish(const platform::Notification& note) {
  // A missing key, or a value that is not an int, leaves 0; the pointer form of any_cast gives
  // null where the reference form would throw.
  int reason = 0;
  if (auto it = note.userInfo.find(platform::kMoviePlayerPlaybackDidFinishReasonUserInfoKey); it != note.userInfo.end())
    if (const int* r = std::any_cast<int>(&it->second)) reason = *r;
  switch (static_cast<platform::MovieFinishReason>(reason)) {
    case platform::MovieFinishReason::PlaybackError: {
      // Stays empty for a missing, non-string or empty description; displayError then shows
      // nothing, but the screen is dismissed all the same.
      std::optional<std::string> error;
      if (auto it = note.userInfo.find(platform::kMoviePlayerErrorUserInfoKey); it != note.userInfo.end())
        if (const auto* e = std::any_cast<std::string>(&it->second); e && !e->empty()) error = *e;
      std::weak_ptr<ViewController> weak = weak_from_this();
      platform::RunLoop::main().performOnMainThread(
          [weak, error] {
            if (auto self = std::static_pointer_cast<VondMoviePlayerController>(weak.lock())) self->displayError(error);
          },
          /*waitUntilDone=*/false);
      removeMovieViewFromViewHierarchy();
      break;
    }
    case platform::MovieFinishReason::UserExited:
      removeMovieViewFromViewHierarchy();
      break;
    case platform::MovieFinishReason::PlaybackEnded:
      simulateOnClick();
      break;
  }
}

void VondMoviePlayerController::simulateOnClick() {
  auto button = platform::Button::withType(platform::ButtonType::Custom);
  button->sendActionsForControlEvents(platform::TouchUpInside);
}

void VondMoviePlayerController::removeMovieViewFromViewHierarchy() {
  // Does nothing when the screen is not presented modally, so a second finish notification is
  // harmless.
  if (presentingViewController()) dismissModalViewController(false);
}

void VondMoviePlayerController::displayError(const std::optional<std::string>& error) {
  if (!error) return;
  auto alert = std::make_shared<platform::AlertView>("Error", *error, std::weak_ptr<platform::AlertViewDelegate>(),
                                                     std::string("OK"), std::vector<std::string>{});
  alert->show();
}

// ---- Status bar and rotation ----

void VondMoviePlayerController::viewWillAppear(bool) {
  auto& app = Application::shared();
  // The style must be read before the next line replaces it, since viewWillDisappear restores it
  // from here.
  statusBarStyle_ = app.statusBarStyle();
  app.setStatusBarStyle(platform::StatusBarStyle::BlackTranslucent);
  app.setStatusBarHidden(true);
}

void VondMoviePlayerController::viewWillDisappear(bool) {
  auto& app = Application::shared();
  app.setStatusBarStyle(statusBarStyle_);
  app.setStatusBarHidden(false);
}

// A rotation during the disappearance hides the bar again, so it is shown once more at the end.
void VondMoviePlayerController::viewDidDisappear(bool) { Application::shared().setStatusBarHidden(false); }

void VondMoviePlayerController::viewDidUnload() { removeMovieNotificationObservers(); }

void VondMoviePlayerController::willRotateToInterfaceOrientation(InterfaceOrientation o, double) {
  Application::shared().setStatusBarHidden(true);
  // Uses the orientation being turned to, because the status bar still reports the old one at this
  // point.
  if (player_) player_->view()->setFrame(boundsFor(platform::isLandscape(o)));
}

}  // namespace vond
