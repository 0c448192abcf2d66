#pragma once
// The toast of every screen: a short message that removes itself (2.5 s, or
// 5 s with an icon), a spinner with a text while the user waits, and a
// file-progress panel with a cancel button. Making a toast shows it: each
// initializer builds the content, covers the parent's frame and adds the
// toast to the parent as its topmost subview, so the toast takes the
// touches meant for what lies under it. It ends with destroy(), by its own
// timer, by its cancel button or when a screen asks (through a kept
// reference or by finding it by its view tag in the parent).
//
//   ToastAlertViewEx::initMessageWithUI(view(), localized("rz_network_tips"));
//   waitingDialog_ = ToastAlertViewEx::initProgressWithUI(view(), localized("..."));
//   ...
//   waitingDialog_->destroy();
//
// The parent keeps the toast alive (and, for the timed forms, the pending
// destroy). Made, laid out and destroyed on the main thread;
// setProgressMessage and setProgress may be called from any thread (they
// hand the label update to the main thread and wait for it).
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/NotificationCenter.h"
#include "platform/ui/Controls.h"
#include "platform/ui/View.h"
#include "shell/ToastAlertViewDelegate.h"

namespace vond {

class ToastAlertViewEx : public platform::View {
 public:
  using ViewPtr = std::shared_ptr<platform::View>;

  // A two-line message on "images/tips_small_bg.png", centred on the
  // parent's centre; removed after 2.5 s. Follows device rotation.
  static std::shared_ptr<ToastAlertViewEx> initMessageWithUI(const ViewPtr& parent,
                                                             const std::string& message);
  // An icon over a two-line message on "images/tips_big_bg.png"; removed
  // after 5 s when autoRelease is set, else only by destroy().
  static std::shared_ptr<ToastAlertViewEx> initMessageImageWithUI(const ViewPtr& parent,
                                                                  const std::string& message,
                                                                  const std::string& imageName,
                                                                  bool autoRelease);
  // The file name, a progress text (labelProgress), a spinner and a cancel button.
  static std::shared_ptr<ToastAlertViewEx> initFileProgressWithUI(const ViewPtr& parent,
                                                                  const std::string& message,
                                                                  const std::string& fileName);
  // Only a spinner at the middle of the parent's frame (the message is not
  // shown); the toast carries the view tag.
  static std::shared_ptr<ToastAlertViewEx> initProgressClearColorWithUI(const ViewPtr& parent,
                                                                        const std::string& message,
                                                                        int tag);
  // A one-line message and a spinner on a transparent 284 x 130 panel.
  static std::shared_ptr<ToastAlertViewEx> initProgressClearColorWithUI(const ViewPtr& parent,
                                                                        const std::string& message);
  // A one-line message and a spinner on "images/tips_big_bg.png"; in a
  // landscape status bar the panel is centred with the parent's width and
  // height exchanged, and stays there.
  static std::shared_ptr<ToastAlertViewEx> initProgressWithUI(const ViewPtr& parent,
                                                              const std::string& message);

  ~ToastAlertViewEx() override;
  std::string className() const override { return "ToastAlertViewEx"; }
  bool isKindOf(const std::string& n) const override {
    return n == "ToastAlertViewEx" || View::isKindOf(n);
  }

  // Removes the toast from its parent; nothing else (again: nothing).
  void destroy();
  // The cancel button: marks the toast cancelled, tells the delegate, destroys.
  void onclickCancelButton();
  bool isCancelled() const { return bIsCancel_; }

  // Any thread; waits until the main thread has set the text.
  void setProgressMessage(const std::string& text);
  // Percent = fraction x 100 truncated toward zero and limited to 0..100,
  // shown through processFormat (percent, then the size text of speed), or
  // as "<percent>%" while no format is set. Any thread; waits.
  void setProgress(float fraction);
  // The message form re-centres its panel (the device turned).
  void orientationChanged();
  void callbackError(const std::string& requestError);
  void callbackSuccess() {}

  std::shared_ptr<platform::Label> labelMsg() const { return labelMsg_; }
  std::shared_ptr<platform::Label> labelProgress() const { return labelProgress_; }
  // The panel (background image view or transparent panel); nullptr for the spinner-only form.
  std::shared_ptr<platform::View> panel() const { return panel_; }
  // Set before progress is reported (setProgress reads it on its caller's thread).
  const std::string& processFormat() const { return processFormat_; }
  void setProcessFormat(const std::string& f) { processFormat_ = f; }
  bool isUploadFile() const { return isUploadFile_; }
  void setIsUploadFile(bool b) { isUploadFile_ = b; }
  std::weak_ptr<ToastAlertViewDelegate> toastAlertdelegate() const { return delegate_; }
  void setToastAlertdelegate(std::weak_ptr<ToastAlertViewDelegate> d) { delegate_ = std::move(d); }
  int64_t speed() const { return speed_.load(); }
  void setSpeed(int64_t bytesPerSecond) { speed_.store(bytesPerSecond); }
  int64_t reciAndSendBytes() const { return reciAndSendBytes_.load(); }
  void setReciAndSendBytes(int64_t n) { reciAndSendBytes_.store(n); }

  // Public for make_shared; use the initializers above.
  explicit ToastAlertViewEx(const platform::Rect& frame);

 private:
  static std::shared_ptr<ToastAlertViewEx> makeOver(const ViewPtr& parent);
  void show(const ViewPtr& parent);
  void destroyAfter(double seconds);
  // The panel centred in the toast, from the parent frame's size (swapped on request).
  void placeByFrameRule(bool swapInLandscape);
  void placeByMessageRule();

  std::shared_ptr<platform::Label> labelMsg_, labelProgress_;
  std::shared_ptr<platform::View> panel_;
  std::weak_ptr<platform::View> superView_;  // the message form's parent, for re-centring
  std::string processFormat_;
  bool isUploadFile_ = false;
  bool bIsCancel_ = false;
  std::weak_ptr<ToastAlertViewDelegate> delegate_;
  std::atomic<int64_t> speed_{0};
  std::atomic<int64_t> reciAndSendBytes_{0};
  platform::NotificationCenter::Token orientationToken_ = 0;
};

}  // namespace vond
