#pragma once
// Registration of a new account with a mobile number and a password, shown
// as the root of a navigation controller that the sign-in screen presents.
// The form checks its three fields, then one synchronous form POST goes to
// the registration address behind a progress toast; its reply "a:CODE,b"
// gives the result code, reported in a toast. On success the account's name
// and password are stored for the sign-in form and a success page offers to
// send the confirmation message again once its own 90-second countdown has
// run out (the countdown belongs to this screen; its timer stops when the
// screen goes). Main thread: the request blocks it while it runs.
#include <memory>
#include <string>
#include <vector>

#include "platform/core/RunLoop.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "shell/ToastAlertViewEx.h"

namespace vond {

class RegisterViewController : public platform::ViewController,
                               public platform::TextFieldDelegate,
                               public platform::TableViewDataSource,
                               public platform::TableViewDelegate {
 public:
  // Result codes besides the service's own.
  static constexpr int kResultNoReply = 999;
  static constexpr int kResultRetry = -9;
  static constexpr int kCountdownSeconds = 90;
  static constexpr int kResendButtonTag = 1000;

  static std::shared_ptr<RegisterViewController> create();
  ~RegisterViewController() override;
  std::string className() const override { return "RegisterViewController"; }

  // The register button and the return key of the repeat field.
  void onclickRegester();
  // The blocking request; retries itself on -9 (at most three attempts).
  void doRegisterUserProc();
  void doResponseRetCode(int code);
  void onclickResendSms();
  void onclickReturn();
  void switchRegisterUI();
  void switchProgressUI();

  // The result code of a reply ("a:CODE,b"); 999 for any other shape.
  static int resultCodeOfReply(const std::string& reply);

  bool isResendSms() const { return isResendSms_; }
  int countdown() const { return countdown_; }
  std::shared_ptr<platform::TextField> textUserField() const { return textUserField_; }
  std::shared_ptr<platform::TextField> textPassField() const { return textPassField_; }
  std::shared_ptr<platform::TextField> textRePassField() const { return textRePassField_; }
  std::shared_ptr<platform::View> viewLoginUI() const { return viewLoginUI_; }
  std::shared_ptr<platform::View> viewProcessUI() const { return viewProcessUI_; }
  std::shared_ptr<platform::ImageView> imageViewLogo() const { return imageViewLogo_; }
  std::shared_ptr<platform::TableView> viewLoginTableView() const { return viewLoginTableView_; }

  void viewDidAppear(bool animated) override;
  bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) override;

  int numberOfRowsInSection(platform::TableView& table, int section) override;
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& table,
                                                                 platform::IndexPath path) override;
  bool textFieldShouldReturn(platform::TextField& field) override;
  void textFieldDidBeginEditing(platform::TextField& field) override;

 protected:
  RegisterViewController() = default;

 private:
  void init();
  void resignFields();
  void handleTimer(platform::Timer& timer);
  void startCountdown();
  void stopCountdown();
  std::shared_ptr<platform::Button> resendButton() const;
  void showToast(const std::string& key);

  int retryLoginTime_ = 0;
  std::vector<std::string> tableViewData_;
  bool isResendSms_ = false;
  int countdown_ = kCountdownSeconds;
  std::shared_ptr<platform::Timer> countdownTimer_;
  std::shared_ptr<platform::TextField> textUserField_, textPassField_, textRePassField_;
  std::shared_ptr<platform::View> viewLoginUI_, viewProcessUI_;
  std::shared_ptr<ToastAlertViewEx> waitingDialog_;
  std::shared_ptr<platform::ImageView> imageViewLogo_;
  std::shared_ptr<platform::TableView> viewLoginTableView_;
};

}  // namespace vond
