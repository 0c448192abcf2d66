/*
 * Turns the command line into options, then carries the client from its first window to its exit
 * status. runVond answers help and bad arguments before it touches the display, then installs the
 * screen factory, sets the screen profile, opens the SDL window and hands it to the application
 * delegate. Control stays in the main run loop until the backend reports a quit; settings are then
 * written and the loaders awaited. The profile has to be set before the window is made, because
 * the window takes its size from the screen's bounds.
 */
#include "app/VondProgram.h"

#include <csignal>
#include <cstdio>
#include <cstring>

#include "app/VondScreens.h"
#include "platform/core/AppEnvironment.h"
#include "platform/core/Device.h"
#include "client/DatasourceManager.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/Application.h"
#include "shell/vondAppDelegate.h"

namespace vond::app {

using namespace platform;

VondArguments parseArguments(int argc, char** argv) {
  VondArguments a;
  // The device's idiom goes in first, as the starting value that sdlOptionsFromArguments is given
  // to read the flags on top of.
  a.window.idiom = Device::idiom();
  a.window = sdlOptionsFromArguments(argc, argv, a.window);
  for (int i = 1; i < argc; ++i) {
    const char* s = argv[i];
    // strcmp returns 0 on a match, so the chain of non-zero results below means that no known flag
    // matched. The first such argument is kept: "--foo --bar" reports --foo. A new window flag has
    // to be named here too, or it is reported as unknown.
    if (std::strcmp(s, "--help") == 0 || std::strcmp(s, "-h") == 0)
      a.help = true;
    else if (std::strcmp(s, "--pad") && std::strcmp(s, "--phone") && std::strcmp(s, "--scale=1") &&
             std::strcmp(s, "--scale=2") && a.error.empty())
      a.error = s;
  }
  return a;
}

std::string helpText() {
  return "usage: vond [--phone | --pad] [--scale=1 | --scale=2]\n"
         "\n"
         "The cloud-disk client in a window of the chosen device's size.\n"
         "  --phone      a phone of 320 x 480 points (the default, unless VOND_DEVICE=pad)\n"
         "  --pad        a pad of 768 x 1024 points\n"
         "  --scale=2    two pixels a point (--scale=1: one, the default)\n"
         "  --help       this text\n"
         "\n"
         "Environment:\n"
         "  DISPLAY, WAYLAND_DISPLAY  the display the window opens on (xvfb-run gives a virtual "
         "one)\n"
         "  VOND_HOME            the application's home (settings, documents); default\n"
         "                       $XDG_DATA_HOME/vond or ~/.local/share/vond\n"
         "  VOND_LOGIN_URL       https base of the login server\n"
         "  VOND_FILE_URL        base of the file server (ends in /3)\n"
         "  VOND_NODE_URL        block-node address with one %d for the node number\n"
         "  VOND_VERSION_URL     base of the version file\n"
         "  VOND_REGISTER_URL    registration endpoint\n"
         "  VOND_FEEDBACK_URL    feedback endpoint\n"
         "  VOND_SHARE_URL, VOND_SHARE_URL_2  bases of the two share pages\n"
         "  VOND_STORE_URL, VOND_STORE_APP_ID  the store page and the application's number there\n"
         "  VOND_ANALYTICS_KEY   analytics application key (24 lowercase hex characters)\n"
         "  VOND_CA_FILE         CA certificates for the login server (default: the system's)\n"
         "  VOND_REACHABILITY_HOST, VOND_REACHABILITY  the network probe's host; \"up\" or "
         "\"down\" to force it\n"
         "  VOND_PHOTOS          the photo library's folder (default ~/Pictures)\n"
         "  VOND_DEVICE          \"pad\" or \"phone\": the device when no flag says\n"
         "  VOND_RESOURCES       the folder holding strings/ and images/\n"
         "  LANG, LC_ALL, LC_MESSAGES  the language of the texts (zh or en)\n";
}

namespace {

void needsDisplay() {
  std::fprintf(
      stderr, "vond: needs a display (DISPLAY or WAYLAND_DISPLAY); xvfb-run gives a virtual one\n");
}

}  // namespace

int runVond(int argc, char** argv) {
  VondArguments args = parseArguments(argc, argv);
  // Help is looked at before the error, so "vond --foo --help" prints the text and returns 0.
  if (args.help) {
    std::fputs(helpText().c_str(), stdout);
    return 0;
  }
  if (!args.error.empty()) {
    std::fprintf(stderr, "vond: unknown argument %s (vond --help lists them)\n",
                 args.error.c_str());
    return 2;
  }
  // Checked before a screen or window is made. A session that exists but gives no window is caught
  // at backend.open below, with the same message and status.
  if (!AppEnvironment::shared().hasDesktopSession()) {
    needsDisplay();
    return 2;
  }
  installScreens();
  Screen::main().setProfile(args.window.idiom, args.window.scale);
  auto window = std::make_shared<VondWindow>(Screen::main().bounds());
  // SIGINT and SIGTERM end the run as closing the window does: SDL turns
  // them into its quit event when it finds their default handlers as it
  // starts (a shell may have started us with SIGINT ignored). No timer has
  // to look for them, so an idle window wakes nothing but the event pump.
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  SdlBackend backend;
  if (!backend.open(window, args.window)) {
    needsDisplay();
    return 2;
  }
  vondAppDelegate::launchWithWindow(window);
  backend.present();
  vlog("vond: sign-in screen drawn");

  auto& loop = RunLoop::main();
  // Set before the backend joins the loop, so that a quit handled there finds its way to end
  // loop.run().
  backend.onQuit = [&loop] { loop.quit(); };
  backend.attachToRunLoop();
  loop.run();
  // The last settings reach the disk before the process ends.
  UserDefaults::standard().synchronize();
  // Waits while the process is still whole, before main returns and statics are destroyed; a null
  // manager is skipped.
  if (auto lists = DatasourceManager::sharedManager()) lists->waitForLoaders();
  return 0;
}

}  // namespace vond::app
