#pragma once
// The main tab interface's controller, and the one flag that decides
// whether the interface may turn to landscape on a phone. Main thread.
//
// gAllowLandscape is written by each screen when it is asked whether it may
// rotate (and by some just before they appear): true only in the photo
// viewer and the document web viewer, false in every other screen; so write
//   gAllowLandscape = false;
// first thing in your shouldAutorotateToInterfaceOrientation. Only this
// controller reads it.
#include <string>

#include "platform/ui/TabBarController.h"

namespace vond {

extern bool gAllowLandscape;  // false at process start

class VondTabBarController : public platform::TabBarController {
 public:
  std::string className() const override { return "VondTabBarController"; }
  // Pad: every orientation. Phone: portrait only, or with gAllowLandscape
  // every orientation but upside down.
  bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) override;
};

}  // namespace vond
