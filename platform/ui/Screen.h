#pragma once
// The device profile: a phone of 320x480 points or a pad of 768x1024, at
// scale 1 or 2 (kept in platform/core's DisplayProfile, which code below the
// view layer reads). Bounds are portrait; the application frame follows the
// status bar's orientation and visibility (Application).
#include "platform/ui/Geometry.h"
#include "platform/core/Device.h"
#include "platform/core/DisplayProfile.h"

namespace vond::platform {

enum class InterfaceOrientation { Portrait = 1, PortraitUpsideDown = 2, LandscapeLeft = 3, LandscapeRight = 4 };
inline bool isLandscape(InterfaceOrientation o) {
  return o == InterfaceOrientation::LandscapeLeft || o == InterfaceOrientation::LandscapeRight;
}
inline bool isPortrait(InterfaceOrientation o) { return !isLandscape(o); }

constexpr double kStatusBarHeight = 20;

class Screen {
 public:
  static Screen& main();
  DeviceIdiom idiom() const { return DisplayProfile::main().idiom(); }
  bool isPad() const { return idiom() == DeviceIdiom::Pad; }
  double scale() const { return DisplayProfile::main().scale(); }
  // Portrait bounds of the profile.
  Rect bounds() const;
  // Bounds turned for an orientation (width and height swapped in landscape).
  Rect boundsFor(InterfaceOrientation o) const;
  // Bounds less the status bar while it shows, in the status bar's orientation.
  Rect applicationFrame() const;

  // Tests and the window backend pick the profile; it starts as Device::idiom() at scale 1.
  void setProfile(DeviceIdiom idiom, double scale);

 private:
  Screen() = default;
};

}  // namespace vond::platform
