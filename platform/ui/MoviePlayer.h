#pragma once
// Movie playback: the embeddable player (content address, control style,
// source type, play, and the end-of-playback notification with its reason
// and error) and the full-screen player screen presented modally. The
// pictures come from a backend: libmpv (drawing into the window when there
// is a display), or in tests a recording backend that notes what was played
// and ends with a chosen reason.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/ViewController.h"

namespace vond::platform {

// Sent by the player (the sender) when playback ends; userInfo holds the
// reason (int, a MovieFinishReason value) and, after an error, "error" (a
// std::string with the error's description).
constexpr const char* kMoviePlayerPlaybackDidFinishNotification = "MoviePlayerPlaybackDidFinishNotification";
constexpr const char* kMoviePlayerPlaybackDidFinishReasonUserInfoKey = "MoviePlayerPlaybackDidFinishReasonUserInfoKey";
constexpr const char* kMoviePlayerErrorUserInfoKey = "error";

enum class MovieControlStyle { None = 0, Embedded = 1, Fullscreen = 2, Default = 1 };
enum class MovieSourceType { Unknown = 0, File = 1, Streaming = 2 };
enum class MovieFinishReason { PlaybackEnded = 0, PlaybackError = 1, UserExited = 2 };
enum class MoviePlaybackState { Stopped, Playing, Paused };

// What plays the pictures and sound.
class MovieBackend {
 public:
  virtual ~MovieBackend() = default;
  // Prepares the address; false when it cannot be played at all.
  virtual bool open(const std::string& url, MovieSourceType type) = 0;
  virtual void play() = 0;
  virtual void pause() = 0;
  virtual void stop() = 0;
  // Where the pictures go: the player's view in window coordinates.
  virtual void setViewport(const Rect& /*windowRect*/) {}
  // The backend reports the end of playback here, on the main run loop.
  std::function<void(MovieFinishReason, const std::string& error)> onFinish;
};

// The test backend: every call is noted; finish() ends playback as chosen.
class RecordingMovieBackend : public MovieBackend {
 public:
  bool open(const std::string& url, MovieSourceType type) override;
  void play() override { calls.push_back("play"); }
  void pause() override { calls.push_back("pause"); }
  void stop() override { calls.push_back("stop"); }
  void finish(MovieFinishReason reason, const std::string& error = "");

  std::vector<std::string> calls;  // "open <url> <type>", "play", "pause", "stop"
  std::string url;
  bool refuseOpen = false;  // open() answers false (no player can be made)
};

// libmpv: its own output inside the window when the window backend names
// one, a window of its own on a display, sound only without one.
class MpvMovieBackend : public MovieBackend {
 public:
  MpvMovieBackend();
  ~MpvMovieBackend() override;
  bool open(const std::string& url, MovieSourceType type) override;
  void play() override;
  void pause() override;
  void stop() override;
  struct State;

 private:
  std::shared_ptr<State> state_;
};

// Which backend new players get. The default makes an MpvMovieBackend;
// tests install one that hands out recording backends.
using MovieBackendFactory = std::function<std::shared_ptr<MovieBackend>()>;
void setMovieBackendFactory(MovieBackendFactory factory);
std::shared_ptr<MovieBackend> makeMovieBackend();
// The native window the backend may draw into (set by the window backend; 0: none).
void setMovieNativeWindow(int64_t windowId);
int64_t movieNativeWindow();

class MoviePlayerController : public std::enable_shared_from_this<MoviePlayerController> {
 public:
  explicit MoviePlayerController(const std::string& contentURL);
  ~MoviePlayerController();

  const std::string& contentURL() const { return url_; }
  void setContentURL(const std::string& url) { url_ = url; }
  MovieControlStyle controlStyle() const { return controlStyle_; }
  void setControlStyle(MovieControlStyle s);
  MovieSourceType movieSourceType() const { return sourceType_; }
  void setMovieSourceType(MovieSourceType t) { sourceType_ = t; }
  bool shouldAutoplay() const { return autoplay_; }
  void setShouldAutoplay(bool b) { autoplay_ = b; }
  MoviePlaybackState playbackState() const { return state_; }

  // The view the pictures fill (black); with full-screen controls it holds
  // a "Done" button whose tap ends playback as a user exit.
  std::shared_ptr<View> view();
  void prepareToPlay();
  void play();
  void pause();
  void stop();
  std::shared_ptr<MovieBackend> backend() const { return backend_; }

 private:
  void finished(MovieFinishReason reason, const std::string& error);
  std::string url_;
  MovieControlStyle controlStyle_ = MovieControlStyle::Default;
  MovieSourceType sourceType_ = MovieSourceType::Unknown;
  bool autoplay_ = true, prepared_ = false, ended_ = false;
  MoviePlaybackState state_ = MoviePlaybackState::Stopped;
  std::shared_ptr<View> view_;
  std::shared_ptr<Button> done_;
  std::shared_ptr<MovieBackend> backend_;
};

// The full-screen player screen: its view is the player's, it plays when it
// has appeared and dismisses itself when playback ends.
class MoviePlayerViewController : public ViewController {
 public:
  explicit MoviePlayerViewController(const std::string& contentURL);
  ~MoviePlayerViewController() override;
  std::string className() const override { return "MoviePlayerViewController"; }
  std::shared_ptr<MoviePlayerController> moviePlayer() const { return player_; }
  void loadView() override;
  void viewDidAppear(bool animated) override;
  bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation) override { return true; }

 private:
  std::shared_ptr<MoviePlayerController> player_;
  uint64_t observer_ = 0;
};

// Presents the player screen modally from `presenter` (not animated as
// the platform's movie presentation slides in on its own).
void presentMoviePlayerViewController(ViewController& presenter, std::shared_ptr<MoviePlayerViewController> player);

}  // namespace vond::platform
