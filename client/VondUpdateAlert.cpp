/*
 * Turns an update prompt into a platform alert and reports the closing button through a callback.
 * Each alert gets a delegate of its own, which a static list owns from just before the alert shows
 * until it is dismissed or found not to be visible. Both endings take the delegate off the list
 * before the callback runs.
 */
#include "client/VondUpdateAlert.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "platform/core/Log.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"

namespace vond {

namespace {

// Hears the alert's dismissal for the version check; kept alive while its alert shows.
struct PromptAlertDelegate : platform::AlertViewDelegate, std::enable_shared_from_this<PromptAlertDelegate> {
  std::function<void(int)> dismissed;
  std::shared_ptr<platform::AlertView> alert;

  static std::vector<std::shared_ptr<PromptAlertDelegate>>& live() {
    static std::vector<std::shared_ptr<PromptAlertDelegate>> prompts;
    return prompts;
  }
  void alertViewDidDismissWithButtonIndex(platform::AlertView&, int buttonIndex) override {
    // The list may hold the last reference to this delegate, so self keeps it alive through the
    // erase and the callback.
    auto self = shared_from_this();
    auto& all = live();
    all.erase(std::remove(all.begin(), all.end(), self), all.end());
    alert.reset();
    if (auto fn = std::move(dismissed)) fn(buttonIndex);
  }
};

}  // namespace

void VondUpdateAlert::show(const VondUpdatePrompt& prompt, std::function<void(int)> dismissed) {
  if (!platform::Application::shared().keyWindow()) {
    // Nowhere to show it: the prompt counts as never answered.
    platform::vlog("update prompt cannot be shown");
    dismissed(-1);
    return;
  }
  auto delegate = std::make_shared<PromptAlertDelegate>();
  delegate->dismissed = std::move(dismissed);
  delegate->alert = std::make_shared<platform::AlertView>(prompt.title, prompt.message.value_or(std::string()),
                                                           delegate, prompt.cancelButtonTitle,
                                                           std::vector<std::string>{prompt.okButtonTitle});
  // The list must own the delegate before show(), since the local pointer ends with this function
  // while the alert stays up.
  PromptAlertDelegate::live().push_back(delegate);
  delegate->alert->show();
  if (!delegate->alert->isVisible()) {
    platform::vlog("update prompt cannot be shown");
    auto& all = PromptAlertDelegate::live();
    all.erase(std::remove(all.begin(), all.end(), delegate), all.end());
    if (auto fn = std::move(delegate->dismissed)) fn(-1);
  }
}

}  // namespace vond
