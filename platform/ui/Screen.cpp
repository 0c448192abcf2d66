/*
 * Answers size questions from the shared display profile at each call and keeps no size of its
 * own, so a new profile shows at once.
 */
#include "platform/ui/Screen.h"

#include "platform/ui/Application.h"

namespace vond::platform {

Screen& Screen::main() {
  static Screen s;
  return s;
}

void Screen::setProfile(DeviceIdiom idiom, double scale) { DisplayProfile::main().set(idiom, scale); }

Rect Screen::bounds() const {
  const DisplayProfile& profile = DisplayProfile::main();
  return Rect(0, 0, profile.width(), profile.height());
}

Rect Screen::boundsFor(InterfaceOrientation o) const {
  Rect b = bounds();
  if (isLandscape(o)) std::swap(b.size.width, b.size.height);
  return b;
}

Rect Screen::applicationFrame() const {
  auto& app = Application::shared();
  Rect b = boundsFor(app.statusBarOrientation());
  if (!app.isStatusBarHidden()) {
    // A 320x480 phone gives 320x460 at (0, 20) upright and 480x300 in landscape.
    b.origin.y += kStatusBarHeight;
    b.size.height -= kStatusBarHeight;
  }
  return b;
}

}  // namespace vond::platform
