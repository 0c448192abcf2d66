/*
 * Decides rotation for the tabs: a pad may always turn, while a phone follows what a screen last
 * wrote to gAllowLandscape.
 */
#include "shell/VondTabBarController.h"

#include "platform/ui/Screen.h"

namespace vond {

using platform::InterfaceOrientation;

bool gAllowLandscape = false;

bool VondTabBarController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation o) {
  if (platform::Screen::main().isPad()) return true;
  if (gAllowLandscape) return o != InterfaceOrientation::PortraitUpsideDown;
  return o == InterfaceOrientation::Portrait;
}

}  // namespace vond
