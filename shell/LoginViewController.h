#pragma once
// The sign-in screen: the first and lowest screen, the window's root for
// the whole run, underneath whatever is presented over it. It offers the
// form (user name, password, the login button, the register button when
// registration is on), signs in automatically when a password is stored,
// turns the service client's sign-in result into toasts, analytics events
// and the loading of the transfer lists, and after a successful sign-in
// presents the main tabs (createRootView).
//
// Made by create(), which builds the screen; its view loads then, so the
// sign-in result receiver is registered and the version check started
// before the window shows. Everything runs on the main thread; the service
// client and the version check call back on it.
//
// Where this screen departs from the design, on purpose:
// - the session belongs to its user: a name typed at sign-in that differs
//   from the stored one clears the stored session id and status first;
// - the user name is a path component: a name that is not a safe one ("",
//   ".", "..", "/" or NUL in it, over 255 bytes) is refused with the
//   wrong-name toast, and nothing is stored or sent;
// - an optimistic re-sign-in that ends in anything but success or "no
//   reply" takes the tabs away again and shows its toast here;
// - after a forced update has taken the tabs away, no sign-in presents
//   them again in that run.
#include <memory>
#include <string>
#include <vector>

#include "client/VondAssetManager.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "shell/ToastAlertViewEx.h"
#include "shell/VondNewPhotoTips.h"

namespace vond {

// Posted (no object) when the main tabs are built after a sign-in.
inline constexpr const char* kNotificationVondLoginSuccess = "kNotificationVondLoginSuccess";

class LoginViewController : public platform::ViewController,
                            public platform::TextFieldDelegate,
                            public platform::TableViewDataSource,
                            public platform::TableViewDelegate,
                            public platform::AlertViewDelegate,
                            public VondAssetManagerDelegate {
 public:
  static std::shared_ptr<LoginViewController> create();
  ~LoginViewController() override;
  std::string className() const override { return "LoginViewController"; }

  // ---- Appearance and rotation ----
  void viewDidLoad() override;
  void viewDidUnload() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  // The view stays: the screen lives for the whole run and is built once.
  void didReceiveMemoryWarning() override {}
  bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) override;
  void willRotateToInterfaceOrientation(platform::InterfaceOrientation o, double duration) override;
  void willAnimateRotationToInterfaceOrientation(platform::InterfaceOrientation o,
                                                 double duration) override;
  void touchesEnded(const platform::Touch& t) override;

  // ---- Actions ----
  // The login button; `tapped` when a user tapped it (the Go key does not).
  void onclickLoginButton(bool tapped);
  void onclickRegButton();
  // The sign-in result: the reply's status, 20 for every failure (the code
  // is the service client's errCode).
  void loginResponse(int status);
  // The version check has ended.
  void callbackFun();
  void switchLoginUI();
  void switchProgressUI();
  // Builds the main tabs and presents them over this screen.
  void createRootView();
  // The new-photo scan of the tips bar.
  void checkNewPhotos();
  void notificationHandler(const platform::Notification& n);
  void keyboardWillShow(const platform::Notification& n);
  void keyboardWillHide(const platform::Notification& n);
  void onSelectSaveUser();
  void onSelectShowPass();

  // ---- Delegates ----
  bool textFieldShouldReturn(platform::TextField& field) override;
  void textFieldDidBeginEditing(platform::TextField& field) override;
  void textFieldDidEndEditing(platform::TextField& field) override;
  int numberOfRowsInSection(platform::TableView& table, int section) override;
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& table,
                                                                 platform::IndexPath path) override;
  void alertViewDidDismissWithButtonIndex(platform::AlertView& alert, int index) override;

  // ---- State ----
  // Sign in automatically when the screen appears; set at creation when a
  // password is stored, cleared by sign-out.
  bool isAutoLogin() const { return isAutoLogin_; }
  void setIsAutoLogin(bool b) { isAutoLogin_ = b; }
  bool isKeyboardShow() const { return isKeyboardShow_; }
  int retryLoginTime() const { return retryLoginTime_; }
  // The running sign-in was started as a re-sign-in with the stored session.
  bool isReLogin() const { return bUseReLogin_; }
  bool isForcedUpdate() const { return forcedUpdate_; }

  std::shared_ptr<platform::ImageView> imageViewLogo() const { return imageViewLogo_; }
  std::shared_ptr<platform::Label> lblCopyright() const { return lblCopyright_; }
  std::shared_ptr<platform::View> viewLoginUI() const { return viewLoginUI_; }
  std::shared_ptr<platform::TableView> viewLoginTableView() const { return viewLoginTableView_; }
  std::shared_ptr<platform::TextField> textUserField() const { return textUserField_; }
  std::shared_ptr<platform::TextField> textPassField() const { return textPassField_; }
  std::shared_ptr<platform::Button> btnLogin() const { return btnLogin_; }
  std::shared_ptr<platform::Button> btnRegButoon() const { return btnRegButoon_; }
  std::shared_ptr<platform::View> viewProcessUI() const { return viewProcessUI_; }
  std::shared_ptr<ToastAlertViewEx> waitingDialog() const { return waitingDialog_; }

 protected:
  LoginViewController();

 private:
  void init();
  void build();
  void addObservers();
  void removeObservers();
  void showMessage(const std::string& key);
  void destroyWaitingDialog();
  bool isPad() const;
  // Mend c: the tabs shown before the re-sign-in answered go away again.
  void takeBackOptimisticTabs();
  void presentTabsAfterReLogin();
  platform::Rect restingLogoFrame() const;

  std::shared_ptr<platform::ImageView> imageViewLogo_;
  std::shared_ptr<platform::Label> lblCopyright_;
  std::shared_ptr<platform::View> viewLoginUI_;
  std::shared_ptr<platform::TableView> viewLoginTableView_;
  std::shared_ptr<platform::TextField> textUserField_, textPassField_;
  std::shared_ptr<platform::Button> btnLogin_, btnRegButoon_;
  // Declared by the design but never made: their handlers do nothing.
  std::shared_ptr<platform::Button> btnSaveUser_, btnShowPass_;
  std::shared_ptr<platform::View> viewProcessUI_;
  std::shared_ptr<platform::ActivityIndicator> spinner_;
  std::shared_ptr<ToastAlertViewEx> waitingDialog_;
  std::shared_ptr<VondNewPhotoTips> newPhotoTips_;  // made on the first scan
  std::vector<std::string> tableViewData_;

  bool isAutoLogin_ = false;
  bool isKeyboardShow_ = false;
  bool isKeyboardKeepshow_ = false;
  int retryLoginTime_ = 0;  // only grows
  bool bUseReLogin_ = false;
  bool forcedUpdate_ = false;
  // An optimistic presentation is scheduled or on screen for the running re-sign-in.
  uint64_t reLoginGeneration_ = 0;
  bool optimisticPending_ = false;
  bool optimisticShown_ = false;

  std::vector<platform::NotificationCenter::Token> observers_;
};

}  // namespace vond
