/*
 * Shows a Window on the desktop through SDL and turns mouse, wheel, keyboard and window events
 * into calls on it and on the Application. After open, attachToRunLoop starts a timer that calls
 * pump about 60 times a second; pump handles the waiting events and calls present when a new
 * picture may be needed. present lays out, renders the window into an Image and copies it to the
 * screen through a texture. The Window is held weakly, and an event may close the backend in the
 * middle of a pass, so the steps check their handles again.
 */
#include "platform/ui/SdlBackend.h"

#include <SDL.h>

#include <cmath>
#include <cstring>

#include "platform/ui/Controls.h"
#include "platform/ui/MoviePlayer.h"
#include "platform/ui/ScrollView.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/AppEnvironment.h"
#include "platform/core/Timer.h"

namespace vond::platform {

// Below everything else: the X11 headers it pulls in define macros (None,
// Bool, ...) that clash with our names.
int64_t nativeWindowOf(SDL_Window* w);

namespace {

// The handles are kept untyped; these give them their SDL types back at each call.
SDL_Window* win(void* p) { return static_cast<SDL_Window*>(p); }
SDL_Renderer* ren(void* p) { return static_cast<SDL_Renderer*>(p); }
SDL_Texture* tex(void* p) { return static_cast<SDL_Texture*>(p); }

// The four orientations form a ring, so four presses of F5 lead back to the start.
InterfaceOrientation nextOrientation(InterfaceOrientation o) {
  switch (o) {
    case InterfaceOrientation::Portrait: return InterfaceOrientation::LandscapeRight;
    case InterfaceOrientation::LandscapeRight: return InterfaceOrientation::PortraitUpsideDown;
    case InterfaceOrientation::PortraitUpsideDown: return InterfaceOrientation::LandscapeLeft;
    case InterfaceOrientation::LandscapeLeft: return InterfaceOrientation::Portrait;
  }
  return InterfaceOrientation::Portrait;
}

constexpr double kWheelStep = 40;     // points per wheel notch
constexpr uint32_t kIdleRedrawMs = 1000;  // an unchanged window is drawn this often
constexpr double kPinchPoints = 150;  // drag that doubles (or halves) the zoom

}  // namespace

// Options not named keep the value passed in, unknown arguments are skipped, and the last of two
// conflicting ones wins.
SdlBackendOptions sdlOptionsFromArguments(int argc, char** argv, SdlBackendOptions o) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--pad") == 0) o.idiom = DeviceIdiom::Pad;
    else if (std::strcmp(argv[i], "--phone") == 0) o.idiom = DeviceIdiom::Phone;
    else if (std::strcmp(argv[i], "--scale=2") == 0) o.scale = 2;
    else if (std::strcmp(argv[i], "--scale=1") == 0) o.scale = 1;
  }
  return o;
}

SdlBackend::SdlBackend() = default;

SdlBackend::~SdlBackend() { close(); }

bool SdlBackend::open(const std::shared_ptr<Window>& window, const SdlBackendOptions& options) {
  // Opening again first releases the earlier window, renderer and timer.
  close();
  if (!AppEnvironment::shared().hasDesktopSession()) return false;
  // The software renderer draws into the window's own X11 framebuffer: left
  // to itself SDL backs that framebuffer with an OpenGL texture, which loads
  // a GL driver (llvmpipe, some 60 MiB resident) for nothing we draw with.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // Video may still be up from an earlier open, since close leaves it running.
  if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    vlog("window: no display (%s); running headless", SDL_GetError());
    return false;
  }
  initedSdl_ = true;
  // Comes first, because the scale and the bounds below are read from the profile.
  Screen::main().setProfile(options.idiom, options.scale);
  scale_ = Screen::main().scale();
  window_ = window;
  Rect b = Screen::main().boundsFor(Application::shared().statusBarOrientation());
  // SDL is given pixels: a 320x480 phone at scale 2 opens at 640x960.
  SDL_Window* w = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                   static_cast<int>(b.width() * scale_), static_cast<int>(b.height() * scale_),
                                   SDL_WINDOW_SHOWN);
  if (!w) {
    vlog("window: cannot open (%s); running headless", SDL_GetError());
    close();
    return false;
  }
  sdlWindow_ = w;
  SDL_Renderer* r = SDL_CreateRenderer(w, -1, SDL_RENDERER_SOFTWARE);
  // Falls back to whatever renderer SDL offers.
  if (!r) r = SDL_CreateRenderer(w, -1, 0);
  sdlRenderer_ = r;
  setMovieNativeWindow(nativeWindowOf(w));
  // SDL can switch text input on together with video; syncTextInput turns it on when a text field
  // has focus.
  SDL_StopTextInput();
  window->setFrame(b);
  present();
  return true;
}

void SdlBackend::close() {
  // The timer goes first, so that no pump runs on destroyed handles. Texture, renderer and window
  // follow in that order, as each depends on the next. Cleared handles make a second close
  // harmless.
  if (timer_) {
    timer_->invalidate();
    timer_.reset();
  }
  if (texture_) SDL_DestroyTexture(tex(texture_));
  if (sdlRenderer_) SDL_DestroyRenderer(ren(sdlRenderer_));
  if (sdlWindow_) {
    SDL_DestroyWindow(win(sdlWindow_));
    setMovieNativeWindow(0);
  }
  texture_ = sdlRenderer_ = sdlWindow_ = nullptr;
  texW_ = texH_ = 0;
  // SDL's video stays up for the rest of the process: shutting it down
  // unloads the X libraries it opened while they still hold memory.
  initedSdl_ = false;
}

uint32_t SdlBackend::windowId() const { return sdlWindow_ ? SDL_GetWindowID(win(sdlWindow_)) : 0; }

Point SdlBackend::toPoints(int x, int y) const { return {x / scale_, y / scale_}; }

void SdlBackend::resizeForOrientation() {
  auto w = window_.lock();
  if (!w || !sdlWindow_) return;
  Rect b = Screen::main().boundsFor(Application::shared().statusBarOrientation());
  // The texture is not touched here: present makes a new one when the picture's size differs.
  SDL_SetWindowSize(win(sdlWindow_), static_cast<int>(b.width() * scale_), static_cast<int>(b.height() * scale_));
  w->setFrame(b);
}

void SdlBackend::wheel(Point at, double dx, double dy) {
  auto w = window_.lock();
  if (!w) return;
  // The hit view may lie deep inside the content, so the walk goes up to the nearest scroll view.
  // If that one has scrolling disabled, the wheel does nothing; outer ones are not tried.
  std::shared_ptr<View> v = w->hitTest(at);
  while (v && !v->isKindOf("ScrollView")) v = v->superview();
  auto sv = std::dynamic_pointer_cast<ScrollView>(v);
  if (!sv || !sv->isScrollEnabled()) return;
  Point off = sv->contentOffset();
  Point lo = sv->minimumOffset(), hi = sv->maximumOffset();
  // One notch up (dy = 1) takes an offset of 100 to 60. Clamping means the wheel never bounces
  // past the ends.
  Point to{std::clamp(off.x - dx * kWheelStep, lo.x, std::max(lo.x, hi.x)),
           std::clamp(off.y - dy * kWheelStep, lo.y, std::max(lo.y, hi.y))};
  sv->setContentOffset(to, false);
}

void SdlBackend::syncTextInput() {
  auto w = window_.lock();
  bool wants = w && w->firstResponder() && dynamic_cast<TextInput*>(w->firstResponder()) != nullptr;
  // SDL is called only when the need changes, not after each event.
  if (wants == textInput_) return;
  textInput_ = wants;
  if (wants) SDL_StartTextInput();
  else SDL_StopTextInput();
}

void SdlBackend::handleEvent(const SDL_Event& e) {
  auto w = window_.lock();
  if (!w) return;
  auto& app = Application::shared();
  switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.button != SDL_BUTTON_LEFT) break;
      // Brings the frames up to date before the touch is matched to a view.
      app.layoutWindows();
      mouseDown_ = true;
      // Control and a drag stand in for a pinch. Moves in between are not passed on; the window
      // gets one pinch with the final scale at release.
      if (SDL_GetModState() & KMOD_CTRL) {
        pinching_ = true;
        pinchStart_ = toPoints(e.button.x, e.button.y);
        pinchStartY_ = e.button.y / scale_;
      } else {
        w->touchDown(toPoints(e.button.x, e.button.y));
      }
      break;
    case SDL_MOUSEMOTION:
      if (mouseDown_ && !pinching_) w->touchMove(toPoints(e.motion.x, e.motion.y));
      break;
    case SDL_MOUSEBUTTONUP:
      // A release without a press seen here is ignored.
      if (e.button.button != SDL_BUTTON_LEFT || !mouseDown_) break;
      mouseDown_ = false;
      if (pinching_) {
        pinching_ = false;
        // Up doubles per kPinchPoints, down halves.
        double dy = pinchStartY_ - e.button.y / scale_;
        // 75 points up gives about 1.41, 150 points down gives 0.5.
        w->pinch(pinchStart_, std::pow(2.0, dy / kPinchPoints));
      } else {
        w->touchUp(toPoints(e.button.x, e.button.y));
      }
      break;
    case SDL_MOUSEWHEEL: {
      int mx = 0, my = 0;
      // The wheel acts on what lies under the pointer now, so its position is asked for.
      SDL_GetMouseState(&mx, &my);
      double dy = e.wheel.y, dx = e.wheel.x;
      // SDL marks reversed scrolling this way; negating brings back the usual signs.
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
        dy = -dy;
        dx = -dx;
      }
      wheel(toPoints(mx, my), dx, dy);
      break;
    }
    case SDL_TEXTINPUT:
      // The cast gives null when there is no first responder or it takes no text, and the text is
      // dropped.
      if (auto* t = dynamic_cast<TextInput*>(w->firstResponder())) t->insertText(e.text.text);
      break;
    case SDL_KEYDOWN: {
      auto* t = dynamic_cast<TextInput*>(w->firstResponder());
      SDL_Keycode k = e.key.keysym.sym;
      if ((k == SDLK_RETURN || k == SDLK_KP_ENTER) && t) t->pressReturn();
      else if (k == SDLK_BACKSPACE && t) t->deleteBackward();
      else if (k == SDLK_F5) {
        app.setDeviceOrientation(nextOrientation(app.deviceOrientation()));
        resizeForOrientation();
      }
      break;
    }
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_MINIMIZED: app.enterBackground(); break;
        case SDL_WINDOWEVENT_RESTORED: app.enterForeground(); break;
        case SDL_WINDOWEVENT_CLOSE:
          app.terminate();
          // The handles are gone before onQuit runs. Returning skips the text input sync, which
          // has no SDL window left to serve.
          close();
          if (onQuit) onQuit();
          return;
        default: break;
      }
      break;
    case SDL_QUIT:
      app.terminate();
      close();
      if (onQuit) onQuit();
      return;
    default:
      break;
  }
  // A touch or key may have moved the focus, so this follows each handled event.
  syncTextInput();
}

void SdlBackend::pump() {
  if (!sdlWindow_) return;
  // From the timer, this pass's own tick is one unit of the loop's work;
  // more means other work ran since the last pass. Work that runs during
  // this pass shows in the next one.
  const uint64_t work = RunLoop::main().workDone();
  // With seenWork_ at 10, a count of 11 is just this tick, while 13 means other work ran and the
  // window may look different.
  bool changed = work > seenWork_ + 1;
  seenWork_ = work;
  SDL_Event e;
  // Bounded per pass, so a flood of events cannot starve the run loop.
  for (int i = 0; i < 256 && sdlWindow_ && SDL_PollEvent(&e); ++i) {
    handleEvent(e);
    changed = true;
  }
  // An event may have closed the window.
  if (!sdlWindow_) return;
  // A running view animation needs a picture each pass, even when no other work is done.
  if (changed || animating_ || SDL_GetTicks() - drawnTicks_ >= kIdleRedrawMs) present();
}

void SdlBackend::present() {
  auto w = window_.lock();
  if (!w || !sdlRenderer_) return;
  drawnTicks_ = SDL_GetTicks();
  // Layout must precede rendering, or the picture would show old frames.
  Application::shared().layoutWindows();
  // One renderer for every frame, so each draws into the last one's pixels.
  if (!renderer_ || renderer_->scale() != scale_) renderer_.emplace(scale_);
  Image pic = renderer_->renderWindow(*w);
  animating_ = renderer_->stats().viewsAnimating > 0;
  if (pic.isNull()) return;
  int pw = pic.pixelWidth(), ph = pic.pixelHeight();
  // The texture is reused until the picture's pixel size changes, as after a rotation.
  if (!texture_ || pw != texW_ || ph != texH_) {
    if (texture_) SDL_DestroyTexture(tex(texture_));
    texture_ = SDL_CreateTexture(ren(sdlRenderer_), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, pw, ph);
    texW_ = pw;
    texH_ = ph;
  }
  if (!texture_) return;
  // The row length is passed along because rows may be longer than their visible pixels.
  SDL_UpdateTexture(tex(texture_), nullptr, pic.data(), pic.bytesPerRow());
  SDL_RenderClear(ren(sdlRenderer_));
  SDL_RenderCopy(ren(sdlRenderer_), tex(texture_), nullptr, nullptr);
  SDL_RenderPresent(ren(sdlRenderer_));
}

void SdlBackend::attachToRunLoop() {
  // A second call changes nothing, and without an open window no timer starts. The callback holds
  // a bare this; the destructor's close invalidates the timer before the object goes.
  if (timer_ || !sdlWindow_) return;
  timer_ = Timer::scheduled(1.0 / 60, true, [this](Timer&) { pump(); });
}

}  // namespace vond::platform

#include <SDL_syswm.h>

int64_t vond::platform::nativeWindowOf(SDL_Window* w) {
  SDL_SysWMinfo info;
  // SDL checks this version before filling the structure, so it must be set first. Outside X11 the
  // result is 0, the same value close passes on for no window.
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(w, &info) && info.subsystem == SDL_SYSWM_X11)
    return static_cast<int64_t>(info.info.x11.window);
  return 0;
}
