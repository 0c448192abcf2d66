/*
 * Shows an alert, hides its subviews and lays a panel from the ToastContent helpers on top. Byte
 * counts from the transfer feed a speed figure, which setProgress puts into the text of the
 * current progress label. A toast ends through the timer of showMessage, through stopToastDlg or
 * through the cancel button, and bIsCancel_ decides whether the delegate hears of the close.
 */
#include "shell/ToastAlertView.h"

#include "platform/core/Localized.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/ImageNamed.h"
#include "shell/ToastContent.h"

namespace vond {

using namespace platform;

namespace {
constexpr double kAutoStopSeconds = 1.2;
}

ToastAlertView::ToastAlertView() : AlertView("", "", {}, std::nullopt, {}) {
  timeInterval_ = RunLoop::main().now();
}

std::shared_ptr<ToastAlertView> ToastAlertView::init() {
  return std::make_shared<ToastAlertView>();
}

// Must run before addPanel: it hides every subview present at that moment, and would hide a new
// panel as well.
void ToastAlertView::showAndHideOwn() {
  AlertView::show();
  // The alert's own content gives way to the panel; a later show hides the
  // earlier panel as well.
  for (auto& v : subviews()) v->setHidden(true);
  setBackgroundColor(Color::clear());
}

std::shared_ptr<ImageView> ToastAlertView::addPanel(const std::string& image) {
  auto panel = std::make_shared<ImageView>(imageNamed(image));
  // Touches have to pass through the image view to reach a cancel button placed on it.
  panel->setUserInteractionEnabled(true);
  addSubview(panel);
  setNeedsLayout();
  return panel;
}

void ToastAlertView::show(const std::string& message) {
  showAndHideOwn();
  isShow_ = true;
  auto panel = addPanel("images/tips_big_bg.png");
  textProgress_ = addToastLabel(*panel, {10, 40, 284, 50}, message, 1);
  addToastSpinner(*panel, {140, 100});
}

void ToastAlertView::showMessage(const std::string& message, bool autoStop) {
  // Shown unless a show() already did (isShow is left as it was).
  if (!isShow_) AlertView::show();
  for (auto& v : subviews()) v->setHidden(true);
  setBackgroundColor(Color::clear());
  auto panel = addPanel("images/tips_small_bg.png");
  addToastLabel(*panel, {0, 0, 284, 50}, message, 2);
  if (!autoStop) return;
  // The strong capture keeps the toast alive until the timer fires, so the delegate call and the
  // dismissal happen even if the caller has let it go.
  auto self = std::static_pointer_cast<ToastAlertView>(shared_from_this());
  RunLoop::main().postAfter(kAutoStopSeconds, [self] {
    if (!self->bIsCancel_)
      if (auto d = self->delegate_.lock()) d->toastAlertOnClose(self->isUploadFile_);
    self->isShow_ = false;
    self->dismissWithClickedButtonIndex(0, false);
  });
}

void ToastAlertView::showDownMsg(const std::string& message, const std::string& fileName) {
  showAndHideOwn();
  // Clears an earlier cancel, which would otherwise suppress the close message when the same toast
  // is used again.
  bIsCancel_ = false;
  auto panel = addPanel("images/tips_big_bg.png");
  addToastLabel(*panel, {0, 40, 280, 20}, fileName, 1);
  textProgress_ = addToastLabel(*panel, {0, 100, 280, 20}, message, 1);
  addToastSpinner(*panel, {140, 80});
  std::weak_ptr<ToastAlertView> weak = std::static_pointer_cast<ToastAlertView>(shared_from_this());
  addToastCancelButton(*panel, [weak] {
    if (auto s = weak.lock()) s->onclickCancelButton();
  });
}

void ToastAlertView::setProgress(float fraction) {
  // The text is composed on the calling thread, which is why speed_ is atomic; the label itself is
  // touched just on the main thread.
  std::string text = toastProgressText(processFormat_, fraction, speed_.load());
  std::weak_ptr<ToastAlertView> weak = std::static_pointer_cast<ToastAlertView>(shared_from_this());
  RunLoop::main().performOnMainThread(
      [weak, text] {
        if (auto s = weak.lock())
          if (s->textProgress_) s->textProgress_->setText(text);
      },
      true);
}

void ToastAlertView::stopToastDlg() {
  dismissWithClickedButtonIndex(0, false);
  if (!bIsCancel_)
    if (auto d = delegate_.lock()) d->toastAlertOnClose(isUploadFile_);
}

void ToastAlertView::onclickCancelButton() {
  // Set before stopToastDlg, which checks it: a cancelled transfer sends the delegate the cancel
  // call but no close call.
  bIsCancel_ = true;
  if (auto d = delegate_.lock()) d->toastAlertOnClickCancelBtn(isUploadFile_);
  stopToastDlg();
}

// The raw error goes to the log; the user sees a localized text chosen by transfer direction.
void ToastAlertView::callbackError(const std::string& requestError) {
  vlog("%s", requestError.c_str());
  showMessageAndStop(
      localized(isUploadFile_ ? "rz_vond_svr_cell_upload_err" : "rz_vond_svr_cell_down_err"));
}

void ToastAlertView::callbackSuccess() {
  showMessageAndStop(localized(isUploadFile_ ? "rz_vond_svr_cell_upload_success"
                                             : "rz_vond_svr_cell_down_success"));
}

// Bytes add up until more than a second has passed: 300000 bytes over 1.5 s give a speed of
// 200000. The window is checked only when bytes arrive, so during a stall the last speed stands.
// The first window starts at construction and includes any wait before the first byte.
void ToastAlertView::countBytes(int64_t bytes) {
  reciAndSendBytes_ += bytes;
  double now = RunLoop::main().now();
  double elapsed = now - timeInterval_;
  if (elapsed > 1.0) {
    speed_.store(int64_t(double(reciAndSendBytes_) / elapsed));
    timeInterval_ = now;
    reciAndSendBytes_ = 0;
  }
}

}  // namespace vond
