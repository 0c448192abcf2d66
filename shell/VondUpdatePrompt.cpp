/*
 * Shows an alert and reports the dismissed button's index to a callback, or -1 when it cannot be
 * shown. A PromptListener holds the alert and the callback; live() holds the listener until
 * forget() drops it, after a dismissal or a failed show.
 */
#include "shell/VondUpdatePrompt.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/core/Log.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"

namespace vond {

using namespace platform;

namespace {

// Hears one prompt's alert; kept alive while the alert shows.
class PromptListener : public AlertViewDelegate,
                       public std::enable_shared_from_this<PromptListener> {
 public:
  std::function<void(int)> dismissed;
  std::shared_ptr<AlertView> alert;

  static std::vector<std::shared_ptr<PromptListener>>& live() {
    static auto* v = new std::vector<std::shared_ptr<PromptListener>>();
    return *v;
  }
  void forget() {
    // Erasing from live() may drop the last other reference; self keeps the object alive until
    // alert is reset.
    auto self = shared_from_this();
    auto& all = live();
    all.erase(std::remove(all.begin(), all.end(), self), all.end());
    alert.reset();
  }
  void alertViewDidDismissWithButtonIndex(AlertView&, int index) override {
    auto self = shared_from_this();
    // The listener leaves live() before the callback runs, so a callback that shows another prompt
    // finds this one already gone.
    forget();
    if (auto fn = std::move(dismissed)) fn(index);
  }
};

}  // namespace

void showVondUpdatePrompt(const VondUpdatePrompt& prompt, std::function<void(int)> dismissed) {
  if (!Application::shared().keyWindow()) {
    vlog("update prompt cannot be shown");
    dismissed(-1);
    return;
  }
  auto listener = std::make_shared<PromptListener>();
  listener->dismissed = std::move(dismissed);
  listener->alert = std::make_shared<AlertView>(
      prompt.title, prompt.message.value_or(std::string()), listener, prompt.cancelButtonTitle,
      std::vector<std::string>{prompt.okButtonTitle});
  PromptListener::live().push_back(listener);
  listener->alert->show();
  if (!listener->alert->isVisible()) {
    vlog("update prompt cannot be shown");
    listener->forget();
    if (auto fn = std::move(listener->dismissed)) fn(-1);
  }
}

}  // namespace vond
