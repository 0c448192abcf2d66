#pragma once
// A screen that plays one movie file or stream full screen in the
// platform's embeddable player, shown modally. It closes itself when the
// user leaves the player or playback fails (after an "Error" alert); a movie
// that plays to its end stays on screen. It hides the status bar while it
// shows and puts the earlier style back when it goes. Main thread.
#include <memory>
#include <optional>
#include <string>

#include "platform/core/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/MoviePlayer.h"
#include "platform/ui/ViewController.h"

namespace vond {

class VondMoviePlayerController : public platform::ViewController {
 public:
  // init: a black view of the main screen's bounds.
  static std::shared_ptr<VondMoviePlayerController> create();
  // init, then the address is kept as playUrl and played as a file or a stream.
  static std::shared_ptr<VondMoviePlayerController> initWithMovieFile(const std::string& url);
  static std::shared_ptr<VondMoviePlayerController> initWithStreamUrl(const std::string& url);
  ~VondMoviePlayerController() override;
  std::string className() const override { return "VondMoviePlayerController"; }

  void playMovieFile(const std::string& url);
  void playMovieStream(const std::string& url);
  void createAndPlayMovieForURL(const std::string& url, platform::MovieSourceType sourceType);
  void createAndConfigurePlayerWithURL(const std::string& url, platform::MovieSourceType sourceType);
  void installMovieNotificationObservers();
  // By the finish reason: an error shows its alert and closes, a user exit
  // closes, the end of the movie (and any other reason) changes nothing.
  void moviePlayBackDidFinish(const platform::Notification& note);
  // A touch-up-inside sent to a new button that has no target.
  void simulateOnClick();
  // Dismisses the screen's modal presentation, not animated.
  void removeMovieViewFromViewHierarchy();
  // An "Error" alert with the description and one "OK" button; nothing
  // without an error.
  void displayError(const std::optional<std::string>& error);

  void loadView() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  void viewDidUnload() override;
  void willRotateToInterfaceOrientation(platform::InterfaceOrientation o, double duration) override;
  bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation) override { return true; }

  std::shared_ptr<platform::MoviePlayerController> moviePlayerController() const { return player_; }
  void setMoviePlayerController(std::shared_ptr<platform::MoviePlayerController> p) { player_ = std::move(p); }
  platform::StatusBarStyle statusBarStyle() const { return statusBarStyle_; }
  void setStatusBarStyle(platform::StatusBarStyle s) { statusBarStyle_ = s; }
  const std::string& playUrl() const { return playUrl_; }
  void setPlayUrl(const std::string& url) { playUrl_ = url; }

 protected:
  VondMoviePlayerController() = default;

 private:
  void removeMovieNotificationObservers();

  std::shared_ptr<platform::MoviePlayerController> player_;
  platform::StatusBarStyle statusBarStyle_ = platform::StatusBarStyle::Default;
  std::string playUrl_;
  platform::NotificationCenter::Token observer_ = 0;
};

}  // namespace vond
