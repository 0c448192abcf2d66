#include "platform/ui/Screen.h"

#include "platform/ui/Application.h"

namespace vond::platform {

Screen& Screen::main() {
  static Screen s;
  return s;
}

Screen::Screen() : idiom_(Device::idiom()) {}

void Screen::setProfile(DeviceIdiom idiom, double scale) {
  idiom_ = idiom;
  scale_ = scale >= 2 ? 2 : 1;
}

Rect Screen::bounds() const { return idiom_ == DeviceIdiom::Pad ? Rect(0, 0, 768, 1024) : Rect(0, 0, 320, 480); }

Rect Screen::boundsFor(InterfaceOrientation o) const {
  Rect b = bounds();
  if (isLandscape(o)) std::swap(b.size.width, b.size.height);
  return b;
}

Rect Screen::applicationFrame() const {
  auto& app = Application::shared();
  Rect b = boundsFor(app.statusBarOrientation());
  if (!app.isStatusBarHidden()) {
    b.origin.y += kStatusBarHeight;
    b.size.height -= kStatusBarHeight;
  }
  return b;
}

}  // namespace vond::platform
