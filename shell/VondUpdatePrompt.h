#pragma once
// The version check's update prompt as the shell shows it: an alert with
// the prompt's title, message and buttons over the key window. Installed as
// the version manager's presenter when the application starts. Main thread.
#include <functional>

#include "client/VondVersionManager.h"

namespace vond {

// `dismissed` gets the chosen button's index, or -1 when there is no
// window to show the prompt in.
void showVondUpdatePrompt(const VondUpdatePrompt& prompt, std::function<void(int)> dismissed);

}  // namespace vond
