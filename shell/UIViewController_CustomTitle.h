#pragma once
// The title of every screen, as the navigation bar shows it: a dark grey
// label of size 22 with a white shadow, installed once as the controller's
// navigation title view and sized to its text. Screens call it in place of
// ViewController::setTitle, so a controller's own title stays empty and
// tab titles come only from the tab bar items. Main thread.
#include <string>

#include "platform/ui/ViewController.h"

namespace vond {

void setCustomTitle(platform::ViewController& controller, const std::string& title);

}  // namespace vond
