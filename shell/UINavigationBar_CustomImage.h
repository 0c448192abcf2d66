#pragma once
// The navigation bar's background image, "images/navigationbar_bg.png".
// drawBackgroundInIOS5 gives one bar the image as its background (the main
// tabs, the tips-bar picker and the upload list call it on the bars they
// make); installNavigationBarCustomImage makes every navigation bar of the
// process draw the image stretched over its bounds in place of its own
// looks, as the program does once at start-up. Main thread.
#include "platform/ui/ViewController.h"

namespace vond {

constexpr const char* kNavigationBarBackgroundImage = "images/navigationbar_bg.png";

void drawBackgroundInIOS5(platform::NavigationBar& bar);
// Safe to call again (the painter is registered once).
void installNavigationBarCustomImage();
// The bars' own looks again, as in a process that never installed the image:
// a test that launched the program (or installed it) leaves no later test
// of the same process with the image.
void removeNavigationBarCustomImageForTests();

}  // namespace vond
