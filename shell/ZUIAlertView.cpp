/*
 * Builds an alert with a text field laid over its message and turns button indexes into named
 * delegate calls. The alert receives its own clicks first and passes them to newDelegate_, held
 * weakly, so a choice made after that object has gone is dropped.
 */
#include "shell/ZUIAlertView.h"

#include "platform/ui/WeakSelf.h"

namespace vond {

using namespace platform;

ZUIAlertView::ZUIAlertView(const std::string& title, const std::string& cancel,
                           const std::string& ok)
    : AlertView(title, "covered", {}, cancel, {ok}) {}

std::shared_ptr<ZUIAlertView> ZUIAlertView::initWithTitle(
    const std::string& title, const std::string& cancelButtonTitle,
    const std::string& okButtonTitle, std::weak_ptr<ZUIAlertViewDelegate> delegate) {
  auto alert = std::make_shared<ZUIAlertView>(title, cancelButtonTitle, okButtonTitle);
  // Done here and not in the constructor, because a weak reference to the alert needs its shared
  // owner to exist.
  alert->setDelegate(weakAs<AlertViewDelegate>(*alert));
  alert->newDelegate_ = std::move(delegate);
  alert->textField_ = std::make_shared<TextField>(Rect(12, 45, 260, 25));
  alert->textField_->setBackgroundColor(Color::whiteColor());
  alert->addSubview(alert->textField_);
  alert->textField_->becomeFirstResponder();  // takes effect once the alert is in the window
  return alert;
}

void ZUIAlertView::show() {
  AlertView::show();
  if (textField_) textField_->becomeFirstResponder();
}

void ZUIAlertView::alertViewClickedButtonAtIndex(AlertView&, int index) {
  // The locked pointer keeps the delegate alive for the length of the call.
  auto d = newDelegate_.lock();
  if (!d) return;
  if (index == 1)
    d->alertViewDidSelectedOkButton(*this);
  else if (index == 0)
    d->alertViewDidSelectedCancelButton(*this);
}

}  // namespace vond
