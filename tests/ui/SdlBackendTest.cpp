// The SDL window backend on a real X server (Xvfb on a free display): a
// click on a button is a tap, typed text and Return reach a text field, the
// wheel scrolls, minimising and restoring send the lifecycle events, and
// what the run loop's work changes reaches the window although an idle
// window is not drawn again.
#include <SDL.h>

#include <cstdlib>
#include <memory>
#include <thread>

#include "platform/ui/Controls.h"
#include "tests/ui/RenderTestSupport.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SdlBackend.h"
#include "platform/core/AppEnvironment.h"
#include "tests/support/XvfbDisplay.h"

namespace vond::platform::testing {
namespace {

// One X server for the whole suite: SDL's video, once up, stays connected
// to the display it first opened for the rest of the process (the backend
// never shuts it down), so a server started per case would leave the next
// case talking to a dead one when the cases share a process.
class SdlBackendTest : public RenderFixture {
 protected:
  static void SetUpTestSuite() { xvfb_ = std::make_unique<test::XvfbDisplay>("1024x1024x24"); }
  static void TearDownTestSuite() { xvfb_.reset(); }
  void SetUp() override {
    RenderFixture::SetUp();
    if (!xvfb_->isRunning()) GTEST_SKIP() << xvfb_->error();
    ::setenv("DISPLAY", xvfb_->name().c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    AppEnvironment::shared().reload();
    window = std::make_shared<Window>(Screen::main().bounds());
    Application::shared().registerWindow(window);
    window->setBackgroundColor(Color::whiteColor());
    window->makeKeyAndVisible();
    backend = std::make_unique<SdlBackend>();
  }
  void TearDown() override {
    backend.reset();
    window.reset();
    ::unsetenv("DISPLAY");
    AppEnvironment::shared().reload();
    RenderFixture::TearDown();
  }
  // Sends an event through SDL's own queue and lets the backend pump it.
  void push(SDL_Event e) {
    e.common.timestamp = SDL_GetTicks();
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    backend->pump();
  }
  void click(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = backend->windowId();
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = SDL_PRESSED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    push(e);
    e.type = SDL_MOUSEBUTTONUP;
    e.button.state = SDL_RELEASED;
    push(e);
    RunLoop::main().runFor(0.5);
  }
  void key(SDL_Keycode k) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = backend->windowId();
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = k;
    push(e);
  }
  void text(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = backend->windowId();
    std::snprintf(e.text.text, sizeof e.text.text, "%s", utf8);
    push(e);
  }
  static inline std::unique_ptr<test::XvfbDisplay> xvfb_;
  std::shared_ptr<Window> window;
  std::unique_ptr<SdlBackend> backend;
};

class ReturnWatcher : public TextFieldDelegate {
 public:
  bool textFieldShouldReturn(TextField&) override {
    ++returns;
    return true;
  }
  int returns = 0;
};

TEST_F(SdlBackendTest, ClickIsATapAndKeysReachTheTextField) {
  auto button = std::make_shared<Button>(Rect(20, 60, 120, 44));
  button->setTitle("Go");
  int taps = 0;
  button->addTarget([&] { ++taps; }, TouchUpInside);
  auto field = std::make_shared<TextField>(Rect(20, 150, 280, 31));
  auto watcher = std::make_shared<ReturnWatcher>();
  field->setDelegate(watcher);
  window->addSubview(button);
  window->addSubview(field);
  ASSERT_TRUE(backend->open(window, {DeviceIdiom::Phone, 2, "test"}));
  int w = 0, h = 0;
  SDL_GetWindowSize(SDL_GetWindowFromID(backend->windowId()), &w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 960);

  click(160, 160);  // pixels at scale 2: the button's middle
  EXPECT_EQ(taps, 1);
  click(100, 330);  // the field
  ASSERT_TRUE(field->isFirstResponder());
  EXPECT_TRUE(SDL_IsTextInputActive());
  text("ab");
  text("中");
  key(SDLK_BACKSPACE);
  text("c");
  EXPECT_EQ(field->text(), "abc");
  key(SDLK_RETURN);
  EXPECT_EQ(watcher->returns, 1);
}

TEST_F(SdlBackendTest, WheelScrollsAndWindowEventsDriveTheLifecycle) {
  auto scroll = std::make_shared<ScrollView>(Rect(0, 0, 320, 480));
  scroll->setContentSize({320, 2000});
  window->addSubview(scroll);
  ASSERT_TRUE(backend->open(window, {DeviceIdiom::Phone, 1, "test"}));
  SDL_WarpMouseInWindow(SDL_GetWindowFromID(backend->windowId()), 100, 100);
  backend->pump();
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.windowID = backend->windowId();
  e.wheel.y = -3;  // towards the user: content moves up
  push(e);
  EXPECT_GT(scroll->contentOffset().y, 0);

  Application::shared().launch();
  SDL_Event w{};
  w.type = SDL_WINDOWEVENT;
  w.window.windowID = backend->windowId();
  w.window.event = SDL_WINDOWEVENT_MINIMIZED;
  push(w);
  EXPECT_EQ(Application::shared().applicationState(), ApplicationState::Background);
  w.window.event = SDL_WINDOWEVENT_RESTORED;
  push(w);
  EXPECT_NE(Application::shared().applicationState(), ApplicationState::Background);
  bool quit = false;
  backend->onQuit = [&] { quit = true; };
  w.window.event = SDL_WINDOWEVENT_CLOSE;
  push(w);
  EXPECT_TRUE(quit);
  EXPECT_FALSE(backend->isOpen());
}

// The colour of one window pixel as the window shows it now.
Color windowPixel(const SdlBackend& backend, int x, int y) {
  SDL_Renderer* r = SDL_GetRenderer(SDL_GetWindowFromID(backend.windowId()));
  uint32_t argb = 0;
  SDL_Rect at{x, y, 1, 1};
  if (!r || SDL_RenderReadPixels(r, &at, SDL_PIXELFORMAT_ARGB8888, &argb, 4) != 0) return Color::clear();
  return Color::rgba(((argb >> 16) & 0xff) / 255.0, ((argb >> 8) & 0xff) / 255.0, (argb & 0xff) / 255.0);
}

TEST_F(SdlBackendTest, ChangesMadeByTheLoopsWorkAndAnimationFramesReachTheWindow) {
  auto box = std::make_shared<View>(Rect(0, 100, 50, 50));
  box->setBackgroundColor(Color::black());
  window->addSubview(box);
  ASSERT_TRUE(backend->open(window, {DeviceIdiom::Phone, 1, "test"}));
  backend->attachToRunLoop();
  auto& loop = RunLoop::main();
  loop.runFor(0.2);
  ASSERT_EQ(windowPixel(*backend, 25, 125), Color::black());

  struct Case {
    const char* name;
    Color colour;
    std::function<void(const std::function<void()>&)> change;
  };
  const Case cases[] = {
      {"posted", Color::red(), [&](const std::function<void()>& f) { loop.post(f); }},
      {"timer", Color::blue(), [&](const std::function<void()>& f) { loop.postAfter(0.05, f); }},
      {"worker", Color::rgba(0, 1, 0),
       [&](const std::function<void()>& f) {
         std::thread([f] { RunLoop::main().performOnMainThread(f, false); }).join();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    loop.runFor(0.2);  // idle passes first
    c.change([&box, colour = c.colour] { box->setBackgroundColor(colour); });
    loop.runFor(0.2);
    EXPECT_EQ(windowPixel(*backend, 25, 125), c.colour);
  }

  // A view animation started by the loop's work is drawn in between, with
  // no further work meanwhile.
  loop.post([&] { View::animate(1.0, [&] { box->setFrame({200, 100, 50, 50}); }); });
  loop.runFor(0.5);
  EXPECT_EQ(windowPixel(*backend, 120, 125), Color::rgba(0, 1, 0));
  EXPECT_EQ(windowPixel(*backend, 25, 125), Color::whiteColor());
  EXPECT_EQ(windowPixel(*backend, 225, 125), Color::whiteColor());
  loop.runFor(0.6);
  EXPECT_EQ(windowPixel(*backend, 225, 125), Color::rgba(0, 1, 0));
  EXPECT_EQ(windowPixel(*backend, 120, 125), Color::whiteColor());
}

TEST(SdlOptionsTest, CommandLinePicksTheProfile) {
  const char* args[] = {"vond", "--pad", "--scale=2", "--other"};
  auto o = sdlOptionsFromArguments(4, const_cast<char**>(args));
  EXPECT_EQ(o.idiom, DeviceIdiom::Pad);
  EXPECT_EQ(o.scale, 2);
  const char* phone[] = {"vond", "--phone"};
  EXPECT_EQ(sdlOptionsFromArguments(2, const_cast<char**>(phone), {DeviceIdiom::Pad, 1, ""}).idiom, DeviceIdiom::Phone);
}

TEST(SdlHeadlessTest, WithoutADisplayTheLayerStaysHeadless) {
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  AppEnvironment::shared().reload();
  auto window = std::make_shared<Window>(Rect(0, 0, 320, 480));
  SdlBackend backend;
  EXPECT_FALSE(backend.open(window, {}));
  EXPECT_FALSE(backend.isOpen());
  backend.pump();  // harmless
}

}  // namespace
}  // namespace vond::platform::testing
