/*
 * Plays a movie through a replaceable backend and announces its end with a notification. The
 * controller makes its backend on the first play, sets onFinish, and only then opens the address.
 * libmpv signals new events from its own side; a drain posted to the main run loop turns them into
 * finish reasons, which the controller posts as one notification per preparation. The player
 * screen observes that notification and dismisses itself. Callbacks that may outlive their target
 * hold weak pointers.
 */
#include "platform/ui/MoviePlayer.h"

#include <mpv/client.h>

#include <atomic>
#include <mutex>

#include "platform/core/AppEnvironment.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"

namespace vond::platform {

namespace {
// Guards gFactory; the window id is atomic and needs no lock.
std::mutex gFactoryMutex;
MovieBackendFactory gFactory;
std::atomic<int64_t> gNativeWindow{0};
}  // namespace

bool RecordingMovieBackend::open(const std::string& u, MovieSourceType type) {
  // The call is noted even when refuseOpen makes it fail; a File source is noted as "open
  // movie.mp4 1".
  calls.push_back("open " + u + " " + std::to_string(static_cast<int>(type)));
  url = u;
  return !refuseOpen;
}

void RecordingMovieBackend::finish(MovieFinishReason reason, const std::string& error) {
  if (onFinish) onFinish(reason, error);
}

void setMovieBackendFactory(MovieBackendFactory factory) {
  std::lock_guard lock(gFactoryMutex);
  gFactory = std::move(factory);
}

std::shared_ptr<MovieBackend> makeMovieBackend() {
  {
    std::lock_guard lock(gFactoryMutex);
    // The factory runs with the mutex held, so it must not call setMovieBackendFactory or
    // makeMovieBackend itself: std::mutex is not recursive.
    if (gFactory) return gFactory();
  }
  return std::make_shared<MpvMovieBackend>();
}

// Read when an mpv handle is created; a later change does not move a handle that already exists.
void setMovieNativeWindow(int64_t id) { gNativeWindow = id; }
int64_t movieNativeWindow() { return gNativeWindow; }

// ---- libmpv ----

struct MpvMovieBackend::State : std::enable_shared_from_this<MpvMovieBackend::State> {
  mpv_handle* mpv = nullptr;
  std::function<void(MovieFinishReason, const std::string&)>* onFinish = nullptr;
  // Raw back pointer, cleared by the backend's destructor, so a drain that still holds the state
  // cannot reach a dead backend.
  MpvMovieBackend* owner = nullptr;
  std::weak_ptr<State> self;

  void drain() {
    // A zero timeout never blocks the main loop, and 64 events per run bound the work. mpv is
    // tested each time because an onFinish handler may destroy the backend, which nulls it.
    for (int i = 0; i < 64 && mpv; ++i) {
      mpv_event* e = mpv_wait_event(mpv, 0);
      if (e->event_id == MPV_EVENT_NONE) break;
      if (e->event_id == MPV_EVENT_END_FILE) {
        auto* end = static_cast<mpv_event_end_file*>(e->data);
        // Reasons other than error, quit and stop, such as end of file, count as a normal end.
        MovieFinishReason reason = MovieFinishReason::PlaybackEnded;
        std::string error;
        if (end->reason == MPV_END_FILE_REASON_ERROR) {
          reason = MovieFinishReason::PlaybackError;
          error = mpv_error_string(end->error);
        } else if (end->reason == MPV_END_FILE_REASON_QUIT) {
          reason = MovieFinishReason::UserExited;
        } else if (end->reason == MPV_END_FILE_REASON_STOP) {
          continue;  // our own stop()
        }
        if (owner && owner->onFinish) owner->onFinish(reason, error);
      } else if (e->event_id == MPV_EVENT_SHUTDOWN) {
        // Quitting can give both an end-file event and a shutdown; the controller's ended_ test
        // drops the second report.
        if (owner && owner->onFinish) owner->onFinish(MovieFinishReason::UserExited, "");
      }
    }
  }
};

MpvMovieBackend::MpvMovieBackend() : state_(std::make_shared<State>()) { state_->owner = this; }

MpvMovieBackend::~MpvMovieBackend() {
  state_->owner = nullptr;
  if (state_->mpv) {
    // The callback's argument points into the state, so it is unhooked before the handle is
    // destroyed.
    mpv_set_wakeup_callback(state_->mpv, nullptr, nullptr);
    mpv_terminate_destroy(state_->mpv);
    state_->mpv = nullptr;
  }
}

bool MpvMovieBackend::open(const std::string& url, MovieSourceType) {
  // The handle is made on the first open and reused later. True means only that the address was
  // handed to mpv; media that fails to load shows up later as an end-file error.
  if (!state_->mpv) {
    state_->mpv = mpv_create();
    if (!state_->mpv) return false;
    bool display = AppEnvironment::shared().hasDesktopSession();
    int64_t wid = movieNativeWindow();
    // Options go in before mpv_initialize, which already acts on settings such as config and
    // load-scripts.
    if (wid != 0) mpv_set_option(state_->mpv, "wid", MPV_FORMAT_INT64, &wid);
    // mpv tries the listed outputs in order, gpu before x11; the null output lets a movie run to
    // its end without a display.
    mpv_set_option_string(state_->mpv, "vo", display ? "gpu,x11" : "null");
    // Headless runs (no desktop session) make no sound either.
    if (!display) mpv_set_option_string(state_->mpv, "ao", "null");
    mpv_set_option_string(state_->mpv, "input-default-bindings", "yes");
    mpv_set_option_string(state_->mpv, "osc", "yes");
    // Nothing but the one address is loaded: no scripts, no configuration.
    mpv_set_option_string(state_->mpv, "config", "no");
    mpv_set_option_string(state_->mpv, "load-scripts", "no");
    mpv_set_option_string(state_->mpv, "ytdl", "no");
    if (mpv_initialize(state_->mpv) < 0) {
      mpv_terminate_destroy(state_->mpv);
      // Back to null, so play, pause and stop do nothing and another open starts afresh.
      state_->mpv = nullptr;
      return false;
    }
    // The callback's weak holder lives in the state and outlives the handle:
    // the callback is cleared and the handle destroyed before it goes.
    state_->self = state_;
    // mpv may call this from any thread and forbids calls into its API from here, so the callback
    // only posts a drain to the main loop.
    mpv_set_wakeup_callback(
        state_->mpv,
        [](void* p) {
          auto w = *static_cast<std::weak_ptr<State>*>(p);
          RunLoop::main().post([w] {
            if (auto s = w.lock()) s->drain();
          });
        },
        &state_->self);
  }
  const char* cmd[] = {"loadfile", url.c_str(), nullptr};
  mpv_command(state_->mpv, cmd);
  // mpv starts a loaded file by itself; it is held paused until play() clears the flag.
  int pause = 1;
  mpv_set_property(state_->mpv, "pause", MPV_FORMAT_FLAG, &pause);
  return true;
}

void MpvMovieBackend::play() {
  if (!state_->mpv) return;
  int pause = 0;
  mpv_set_property(state_->mpv, "pause", MPV_FORMAT_FLAG, &pause);
}

void MpvMovieBackend::pause() {
  if (!state_->mpv) return;
  int pause = 1;
  mpv_set_property(state_->mpv, "pause", MPV_FORMAT_FLAG, &pause);
}

void MpvMovieBackend::stop() {
  if (!state_->mpv) return;
  const char* cmd[] = {"stop", nullptr};
  mpv_command(state_->mpv, cmd);
}

// ---- the embeddable player ----

MoviePlayerController::MoviePlayerController(const std::string& contentURL) : url_(contentURL) {}

MoviePlayerController::~MoviePlayerController() {
  if (backend_) {
    // Others may still hold the backend through backend(), so its link to this player is cut.
    backend_->onFinish = nullptr;
    if (state_ != MoviePlaybackState::Stopped) backend_->stop();
  }
}

std::shared_ptr<View> MoviePlayerController::view() {
  if (!view_) {
    view_ = std::make_shared<View>(Rect(0, 0, 320, 480));
    view_->setBackgroundColor(Color::black());
    view_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    // A style chosen before the view existed was only stored; this call now adds its button.
    setControlStyle(controlStyle_);
  }
  return view_;
}

void MoviePlayerController::setControlStyle(MovieControlStyle s) {
  controlStyle_ = s;
  if (!view_) return;
  // The button exists only while there is a view and the style is Fullscreen; setting the same
  // style again changes nothing.
  if (s == MovieControlStyle::Fullscreen && !done_) {
    done_ = std::make_shared<Button>(Rect(6, 26, 60, 30));
    done_->setTitle("Done");
    done_->setTitleColor(Color::whiteColor());
    done_->setBackgroundColor(Color::white(0.2, 0.8));
    done_->setCornerRadius(5);
    done_->setAccessibilityLabel("Done");
    std::weak_ptr<MoviePlayerController> weak = weak_from_this();
    done_->addTarget(
        [weak] {
          if (auto p = weak.lock()) {
            if (p->backend_) p->backend_->stop();
            // Reported here because drain ignores the end that stop() causes.
            p->finished(MovieFinishReason::UserExited, "");
          }
        },
        TouchUpInside);
    view_->addSubview(done_);
  } else if (s != MovieControlStyle::Fullscreen && done_) {
    done_->removeFromSuperview();
    done_.reset();
  }
}

void MoviePlayerController::prepareToPlay() {
  // Repeated calls do nothing until finished() clears prepared_; the next one then makes a new
  // backend with the current address and source type.
  if (prepared_) return;
  prepared_ = true;
  ended_ = false;
  backend_ = makeMovieBackend();
  std::weak_ptr<MoviePlayerController> weak = weak_from_this();
  // Set before open, so that an end reported during the opening is not lost.
  backend_->onFinish = [weak](MovieFinishReason r, const std::string& e) {
    if (auto p = weak.lock()) p->finished(r, e);
  };
  if (!backend_->open(url_, sourceType_)) {
    vlog("movie player: cannot play %s", url_.c_str());
    // Reported as the platform does: an error end on a later turn.
    RunLoop::main().post([weak] {
      if (auto p = weak.lock()) p->finished(MovieFinishReason::PlaybackError, "The movie cannot be played.");
    });
  }
}

void MoviePlayerController::play() {
  prepareToPlay();
  // Preparation clears ended_, so it is true here only if the backend reported an end while
  // opening.
  if (ended_) return;
  backend_->play();
  state_ = MoviePlaybackState::Playing;
}

void MoviePlayerController::pause() {
  if (!backend_ || state_ != MoviePlaybackState::Playing) return;
  backend_->pause();
  state_ = MoviePlaybackState::Paused;
}

void MoviePlayerController::stop() {
  if (!backend_ || state_ == MoviePlaybackState::Stopped) return;
  backend_->stop();
  // A plain stop posts no notification, so the player screen stays up.
  state_ = MoviePlaybackState::Stopped;
}

void MoviePlayerController::finished(MovieFinishReason reason, const std::string& error) {
  if (ended_) return;
  // State is settled before posting: an observer may call play() at once and get a fresh
  // preparation.
  ended_ = true;
  prepared_ = false;
  state_ = MoviePlaybackState::Stopped;
  std::map<std::string, std::any> info;
  info[kMoviePlayerPlaybackDidFinishReasonUserInfoKey] = static_cast<int>(reason);
  if (reason == MovieFinishReason::PlaybackError) info[kMoviePlayerErrorUserInfoKey] = error;
  // Keeps the player alive if an observer drops the last other reference to it.
  auto keep = shared_from_this();
  NotificationCenter::defaultCenter().post(kMoviePlayerPlaybackDidFinishNotification, this, std::move(info));
}

// ---- the player screen ----

MoviePlayerViewController::MoviePlayerViewController(const std::string& contentURL)
    : player_(std::make_shared<MoviePlayerController>(contentURL)) {
  player_->setControlStyle(MovieControlStyle::Fullscreen);
  // A prefix test: addresses starting with "http", "https" included, are Streaming; "movie.mp4" is
  // File.
  player_->setMovieSourceType(contentURL.rfind("http", 0) == 0 ? MovieSourceType::Streaming : MovieSourceType::File);
}

MoviePlayerViewController::~MoviePlayerViewController() {
  if (observer_) NotificationCenter::defaultCenter().removeObserver(observer_);
}

void MoviePlayerViewController::loadView() {
  auto v = player_->view();
  v->setFrame(Screen::main().bounds());
  setView(v);
  // Registered here, not in the constructor, where weak_from_this() is still empty; 0 means not
  // registered yet.
  if (!observer_) {
    std::weak_ptr<ViewController> weak = weak_from_this();
    observer_ = NotificationCenter::defaultCenter().addObserver(
        kMoviePlayerPlaybackDidFinishNotification, player_.get(), [weak](const Notification&) {
          // Dismissed on a later turn, out of the notification's delivery.
          RunLoop::main().post([weak] {
            // Skipped when the screen is no longer presented, for instance because it was
            // dismissed by other means.
            if (auto self = weak.lock())
              if (self->presentingViewController()) self->dismissModalViewController(true);
          });
        });
  }
}

// Runs at each appearance: a paused movie resumes, and one that has ended is prepared anew.
void MoviePlayerViewController::viewDidAppear(bool) { player_->play(); }

void presentMoviePlayerViewController(ViewController& presenter, std::shared_ptr<MoviePlayerViewController> player) {
  presenter.presentModalViewController(std::move(player), true);
}

}  // namespace vond::platform
