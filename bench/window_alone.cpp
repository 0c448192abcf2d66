// vond_window_alone: the reference of vond_bench_shell's start-up
// measure: opens the same window as vond (the phone profile through the SDL
// backend), draws one frame of an empty white window, says so on standard
// error ("window drawn") and waits to be ended.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <memory>

#include "platform/ui/Application.h"
#include "platform/ui/SdlBackend.h"

int main() {
  using namespace vond::platform;
  SdlBackendOptions options;
  Screen::main().setProfile(options.idiom, options.scale);
  auto window = std::make_shared<Window>(Screen::main().bounds());
  window->setBackgroundColor(Color::whiteColor());
  window->makeKeyAndVisible();
  SdlBackend backend;
  if (!backend.open(window, options)) {
    std::fprintf(stderr, "no display\n");
    return 2;
  }
  backend.present();
  // SDL turns SIGTERM into a quit event nobody reads here: let it end us.
  std::signal(SIGTERM, SIG_DFL);
  std::fprintf(stderr, "window drawn\n");
  std::fflush(stderr);
  for (;;) ::pause();
}
