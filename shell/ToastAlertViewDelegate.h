#pragma once
// Who hears a toast's cancel button (ToastAlertViewEx and ToastAlertView)
// and the close of the older toast. Both are optional: the default bodies
// do nothing. Calls arrive on the main thread.

namespace vond {

class ToastAlertViewDelegate {
 public:
  virtual ~ToastAlertViewDelegate() = default;
  virtual void toastAlertOnClickCancelBtn(bool /*isUploadFile*/) {}
  // Sent only by the older toast (ToastAlertView).
  virtual void toastAlertOnClose(bool /*isUploadFile*/) {}
};

}  // namespace vond
