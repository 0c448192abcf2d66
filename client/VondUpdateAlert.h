#pragma once
// The version check's update prompt shown as the platform's alert over the
// key window: the one place where client/ uses the view layer, kept in a
// library of its own (vond_client_alert) so that the service client and the
// local data link without it. The shell installs it at launch:
//   VondVersionManager::sharedManager().setPromptPresenter(&VondUpdateAlert::show);
// Main thread.

#include <functional>

#include "client/VondVersionManager.h"

namespace vond {

class VondUpdateAlert {
 public:
  // A VondPromptPresenter: shows the prompt; `dismissed` hears the index of
  // the button that closed it, or -1 at once when there is no key window or
  // the alert could not be shown (the prompt then counts as never answered).
  static void show(const VondUpdatePrompt& prompt, std::function<void(int)> dismissed);

  VondUpdateAlert() = delete;
};

}  // namespace vond
