#pragma once
// The window and input backend on SDL2: a window of the device profile's
// size times its scale showing the key window's picture; SDL's events joined
// with the main run loop. A click is a tap, a drag a pan or a scroll, the
// wheel scrolls the scroll view under the pointer, Ctrl+drag pinches around
// the point where the drag began; typed text (input methods included),
// Return and Backspace go to the first responder; minimising and restoring
// send the background and foreground events, closing sends terminate; F5
// turns the device a quarter. Optional at run time: without a display
// open() answers false and the layer stays headless.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Application.h"
#include "platform/ui/Renderer.h"
#include "platform/core/Device.h"

union SDL_Event;

namespace vond::platform {

class Timer;

struct SdlBackendOptions {
  DeviceIdiom idiom = DeviceIdiom::Phone;
  double scale = 1;
  std::string title = "vond";
};

// "--pad" / "--phone" (and "--scale=2") from a command line; others are left alone.
SdlBackendOptions sdlOptionsFromArguments(int argc, char** argv, SdlBackendOptions defaults = {});

class SdlBackend {
 public:
  SdlBackend();
  ~SdlBackend();
  SdlBackend(const SdlBackend&) = delete;
  SdlBackend& operator=(const SdlBackend&) = delete;

  // Sets the screen profile, opens the window for `window`; false without a display.
  bool open(const std::shared_ptr<Window>& window, const SdlBackendOptions& options);
  void close();
  bool isOpen() const { return sdlWindow_ != nullptr; }

  // Handles the waiting SDL events, then draws the window when something
  // may have changed it: an event was handled, the run loop ran other work
  // than the pump's own tick since the last pass (views change only inside
  // such work), or the last picture caught a view animation in flight.
  // Otherwise it draws at most once a second (the status bar's clock).
  void pump();
  // One event, as pump() handles it (tests feed synthetic ones this way too).
  void handleEvent(const SDL_Event& e);
  void present();
  // Pumps from a run-loop timer (60 times a second) until closed.
  void attachToRunLoop();
  // Called after the window was closed by the user.
  std::function<void()> onQuit;

  // Window pixels -> window points.
  Point toPoints(int x, int y) const;
  uint32_t windowId() const;

 private:
  void resizeForOrientation();
  void wheel(Point at, double dx, double dy);
  void syncTextInput();
  void* sdlWindow_ = nullptr;   // SDL_Window*
  void* sdlRenderer_ = nullptr; // SDL_Renderer*
  void* texture_ = nullptr;     // SDL_Texture*
  int texW_ = 0, texH_ = 0;
  std::weak_ptr<Window> window_;
  double scale_ = 1;
  std::optional<Renderer> renderer_;
  bool mouseDown_ = false, pinching_ = false, textInput_ = false;
  Point pinchStart_;
  double pinchStartY_ = 0;
  std::shared_ptr<Timer> timer_;
  bool initedSdl_ = false;
  uint64_t seenWork_ = 0;     // the run loop's work count at the last pass
  bool animating_ = false;    // the last picture showed a view animation
  uint32_t drawnTicks_ = 0;   // SDL ticks of the last picture
};

}  // namespace vond::platform
