#pragma once
// The older, alert-based toast: a shown alert whose own content is hidden
// and replaced by a toast panel (a message, a progress message with a
// spinner, or a transfer panel with a cancel button), measuring the
// transfer speed from the HTTP client's byte counts. No screen uses it; the
// one in use is ToastAlertViewEx.
//
// Shown and dismissed on the main thread; setProgress may be called from
// any thread (it waits until the main thread has set the text). The byte
// callbacks arrive on the main thread. While shown the alert keeps itself
// alive (AlertView::visibleAlerts); the delegate is not kept alive.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "client/RZHttpProgressDelegate.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Controls.h"
#include "shell/ToastAlertViewDelegate.h"

namespace vond {

class ToastAlertView : public platform::AlertView, public RZHttpProgressDelegate {
 public:
  static std::shared_ptr<ToastAlertView> init();
  std::string className() const override { return "ToastAlertView"; }
  bool isKindOf(const std::string& n) const override {
    return n == "ToastAlertView" || AlertView::isKindOf(n);
  }

  // A message over a spinner ("images/tips_big_bg.png").
  void show(const std::string& message);
  // A two-line message ("images/tips_small_bg.png"); with autoStop the toast
  // closes itself 1.2 s later.
  void showMessage(const std::string& message, bool autoStop);
  void showMessageAndStop(const std::string& message) { showMessage(message, true); }
  // The file name, a progress text, a spinner and a cancel button.
  void showDownMsg(const std::string& message, const std::string& fileName);

  // As ToastAlertViewEx::setProgress, shown in textProgress. Any thread.
  void setProgress(float fraction) override;
  // Dismisses (index 0, not animated); then, unless cancelled, tells the
  // delegate toastAlertOnClose.
  void stopToastDlg();
  void onclickCancelButton();
  void callbackError(const std::string& requestError);
  void callbackSuccess();

  // Speed measurement over windows of more than one second of run-loop time.
  void requestDidReceiveBytes(int64_t bytes) override { countBytes(bytes); }
  void requestDidSendBytes(int64_t bytes) override { countBytes(bytes); }

  // The view draws nothing of its own: only the panel shows.
  void drawRect(platform::DrawContext&, const platform::Rect&) override {}

  std::shared_ptr<platform::ActivityIndicator> activityIndicator() const {
    return activityIndicator_;
  }
  std::shared_ptr<platform::Label> textProgress() const { return textProgress_; }
  const std::string& processFormat() const { return processFormat_; }
  void setProcessFormat(const std::string& f) { processFormat_ = f; }
  bool isUploadFile() const { return isUploadFile_; }
  void setIsUploadFile(bool b) { isUploadFile_ = b; }
  void setToastAlertdelegate(std::weak_ptr<ToastAlertViewDelegate> d) { delegate_ = std::move(d); }
  int64_t speed() const { return speed_.load(); }
  void setSpeed(int64_t bytesPerSecond) { speed_.store(bytesPerSecond); }
  int64_t reciAndSendBytes() const { return reciAndSendBytes_; }
  bool isShowing() const { return isShow_; }
  bool isCancelled() const { return bIsCancel_; }

  // Public for make_shared; use init().
  ToastAlertView();

 private:
  void showAndHideOwn();
  std::shared_ptr<platform::ImageView> addPanel(const std::string& image);
  void countBytes(int64_t bytes);

  std::shared_ptr<platform::ActivityIndicator> activityIndicator_;  // never given one here
  std::shared_ptr<platform::Label> textProgress_;
  std::string processFormat_;
  bool isUploadFile_ = false;
  std::weak_ptr<ToastAlertViewDelegate> delegate_;
  std::atomic<int64_t> speed_{0};  // written on the main thread, read by setProgress on any
  int64_t reciAndSendBytes_ = 0;
  bool bIsCancel_ = false;
  bool isShow_ = false;
  double timeInterval_ = 0;  // start of the measuring window, run-loop seconds
};

}  // namespace vond
