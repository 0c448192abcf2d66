/*
 * Signs the user in, from the form or automatically with stored credentials. create() loads the
 * view, which registers for replies, the version check and notifications, and then builds the
 * form; viewDidAppear() chooses between an automatic sign-in and the form. With a stored session
 * the tabs are shown after a short delay without waiting, and loginResponse() takes them back when
 * the reply is a refusal. A generation number and two flags, pending and shown, tie that delayed
 * step to its attempt, so that a later sign-in from the form or a forced update cancels it.
 */
#include "shell/LoginViewController.h"

#include "client/DatasourceManager.h"
#include "client/ResourceManager.h"
#include "client/VondNotifications.h"
#include "client/VondSvrManager.h"
#include "client/VondVersionManager.h"
#include "platform/core/Localized.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/SafePath.h"
#include "platform/core/UserDefaults.h"
#include "platform/media/Analytics.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WeakSelf.h"
#include "shell/VondTabBarController.h"

namespace vond {

using namespace platform;

namespace {
constexpr int kErrWrongPassword = 3000;
constexpr int kErrRetry = 65535;
constexpr int kMaxRetries = 2;
constexpr double kOptimisticDelay = 0.2;
}  // namespace

LoginViewController::LoginViewController() = default;

LoginViewController::~LoginViewController() {
  removeObservers();
  auto& svr = VondSvrManager::sharedManager();
  // The manager is shared, so the registration is cleared only while it is still this screen's. If
  // another login screen has registered since, clearing it would cut that one off from its
  // replies.
  if (svr.finishedLoginTarget() == this) {
    svr.setFinishedLoginTarget(nullptr);
    svr.setFinishedLoginAction({});
  }
}

std::shared_ptr<LoginViewController> LoginViewController::create() {
  std::shared_ptr<LoginViewController> screen(new LoginViewController());
  // viewDidLoad() and build() call shared_from_this(), which works only once a shared_ptr owns the
  // screen; that rules out doing this in the constructor.
  screen->init();
  return screen;
}

bool LoginViewController::isPad() const { return Screen::main().isPad(); }

void LoginViewController::init() {
  view();  // viewDidLoad runs here: the receiver, the version check, the observers
  build();
  isKeyboardShow_ = false;
  isKeyboardKeepshow_ = false;
  // Any stored password turns the automatic sign-in on, an empty one included.
  // takeBackOptimisticTabs() and a forced update turn it off, and nothing in this file turns it on
  // again.
  isAutoLogin_ = ResourceManager::sharedManager().userPassword().has_value();
  retryLoginTime_ = 0;
}

// Makes the whole view tree with fixed frames. The pad's frames here are for portrait;
// viewWillAppear() runs the rotation layout to fit the real orientation.
void LoginViewController::build() {
  bool pad = isPad();
  auto root = view();
  // The order gives the rows their meaning: cellForRowAtIndexPath() makes row 0 the user name and
  // the other the password. The number of entries is also the number of rows.
  tableViewData_ = {"rz_loading_set_user_title", "rz_loading_set_pass_title"};
  bool portrait = isPortrait(Application::shared().statusBarOrientation());
  root->setBackgroundColor(
      Color::patternImage(imageNamed(!pad       ? "images/loginBG.png"
                                     : portrait ? "images/loginBG_pad.png"
                                                : "images/loginBG_pad_landscape.png")));

  imageViewLogo_ =
      std::make_shared<ImageView>(pad ? Rect(59, 28, 640, 464) : Rect(0, 22, 320, 232));
  imageViewLogo_->setImage(imageNamed(pad ? "images/loadlogo@2x.png" : "images/loadlogo.png"));
  imageViewLogo_->setUserInteractionEnabled(true);
  root->addSubview(imageViewLogo_);

  lblCopyright_ = std::make_shared<Label>(pad ? Rect(0, 950, 768, 20) : Rect(0, 435, 320, 20));
  lblCopyright_->setText(localized("rz_loading_set_right_title"));
  lblCopyright_->setTextAlignment(TextAlignment::Center);
  lblCopyright_->setTextColor(Color::lightGray());
  lblCopyright_->setFont(Font::systemFont(10));
  lblCopyright_->setBackgroundColor(Color::clear());
  root->addSubview(lblCopyright_);

  viewLoginUI_ = std::make_shared<View>(pad ? Rect(0, 480, 768, 300) : Rect(0, 235, 320, 300));
  viewLoginUI_->setBackgroundColor(Color::clear());
  // Stays hidden, with the spinner showing, until viewDidAppear() has decided between the form and
  // an automatic sign-in.
  viewLoginUI_->setHidden(true);
  root->addSubview(viewLoginUI_);

  viewLoginTableView_ = std::make_shared<TableView>(
      pad ? Rect(150, 0, 468, 200) : Rect(5, 0, 310, 100), TableViewStyle::Grouped);
  viewLoginTableView_->setAllowsSelection(false);
  viewLoginTableView_->setScrollEnabled(false);
  viewLoginTableView_->setBackgroundView(nullptr);
  viewLoginTableView_->setDataSource(weakAs<TableViewDataSource>(*this));
  viewLoginTableView_->setTableDelegate(weakAs<TableViewDelegate>(*this));
  viewLoginUI_->addSubview(viewLoginTableView_);

  // Shared by the button closures below. The screen holds the buttons, so a strong pointer in them
  // would keep the screen alive for ever.
  std::weak_ptr<LoginViewController> weak =
      std::static_pointer_cast<LoginViewController>(shared_from_this());
  btnLogin_ = Button::withType(ButtonType::Custom);
  // Relative to the form container: on the phone the button stands at 235 + 105 = 340 of the
  // screen, on the pad at 480 + 140 = 620.
  btnLogin_->setFrame(pad ? Rect(224, 140, 320, 51) : Rect(0, 105, 320, 51));
  btnLogin_->setBackgroundImage(
      imageNamed(pad ? "images/loginBtnBg@2x.png" : "images/loginBtnBg.png"));
  btnLogin_->titleLabel()->setFont(Font::boldSystemFont(18));
  btnLogin_->addTarget(
      [weak] {
        if (auto s = weak.lock()) s->onclickLoginButton(true);
      },
      TouchUpInside);
  // Added after the table on purpose: on the pad the table reaches down to 200 and the button
  // starts at 140, so the later subview must lie on top to get the touches.
  viewLoginUI_->addSubview(btnLogin_);

  btnRegButoon_ = Button::withType(ButtonType::Custom);
  btnRegButoon_->setFrame(pad ? Rect(224, 215, 320, 51) : Rect(0, 145, 320, 51));
  btnRegButoon_->setTitle(localized("rz_loading_set_reg_title"));
  btnRegButoon_->setTitleColor(Color::blue());
  btnRegButoon_->titleLabel()->setFont(Font::systemFont(14));
  btnRegButoon_->setHidden(!ResourceManager::sharedManager().regSwitch());
  btnRegButoon_->addTarget(
      [weak] {
        if (auto s = weak.lock()) s->onclickRegButton();
      },
      TouchUpInside);
  viewLoginUI_->addSubview(btnRegButoon_);

  viewProcessUI_ = std::make_shared<View>(Rect(0, 330, 320, 100));
  viewProcessUI_->setBackgroundColor(Color::clear());
  spinner_ = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::Gray);
  // Also relative to its container, which starts at 330: the phone's spinner is centred at 330 +
  // 60 = 390 and at x 160, the middle of 320.
  spinner_->setCenter(pad ? Point(384, 200) : Point(160, 60));
  viewProcessUI_->addSubview(spinner_);
  spinner_->startAnimating();
  root->addSubview(viewProcessUI_);

  // The rows (and with them the two fields) are made now, not at the first
  // drawing: the automatic sign-in fills the fields when the screen appears.
  viewLoginTableView_->layoutIfNeeded();
}

// ---- view loading, observers ----

void LoginViewController::viewDidLoad() {
  ViewController::viewDidLoad();
  std::weak_ptr<LoginViewController> weak =
      std::static_pointer_cast<LoginViewController>(shared_from_this());
  auto& svr = VondSvrManager::sharedManager();
  // The manager outlives the screen, so the action holds it weakly, and a reply that comes after
  // the screen has gone is ignored.
  svr.setFinishedLoginAction([weak](int status) {
    if (auto s = weak.lock()) s->loginResponse(status);
  });
  // Serves as an identity: the destructor compares it with this to see whether the registration is
  // still its own.
  svr.setFinishedLoginTarget(this);
  VondVersionManager::sharedManager().updateVersionInfoWithTarget([weak] {
    if (auto s = weak.lock()) s->callbackFun();
  });
  addObservers();
}

void LoginViewController::viewDidUnload() {
  removeObservers();
  ViewController::viewDidUnload();
}

void LoginViewController::addObservers() {
  // Makes a repeated call harmless. If the view loads a second time, the old observers go first;
  // otherwise each notification would be handled twice.
  removeObservers();
  std::weak_ptr<LoginViewController> weak =
      std::static_pointer_cast<LoginViewController>(shared_from_this());
  auto& center = NotificationCenter::defaultCenter();
  // Turns a member function into an observer closure that holds the screen weakly, so being
  // registered does not keep the screen alive.
  auto handler = [weak](void (LoginViewController::*fn)(const Notification&)) {
    return [weak, fn](const Notification& n) {
      if (auto s = weak.lock()) ((*s).*fn)(n);
    };
  };
  observers_.push_back(center.addObserver(kNotificationApplicationWillEnterBackground, nullptr,
                                          handler(&LoginViewController::notificationHandler)));
  observers_.push_back(center.addObserver(kNotificationApplicationWillEnterForward, nullptr,
                                          handler(&LoginViewController::notificationHandler)));
  observers_.push_back(center.addObserver(kKeyboardWillShowNotification, nullptr,
                                          handler(&LoginViewController::keyboardWillShow)));
  observers_.push_back(center.addObserver(kKeyboardWillHideNotification, nullptr,
                                          handler(&LoginViewController::keyboardWillHide)));
}

void LoginViewController::removeObservers() {
  auto& center = NotificationCenter::defaultCenter();
  for (auto token : observers_) center.removeObserver(token);
  // Emptied so that a second call, such as the destructor's after viewDidUnload(), has no old
  // tokens to remove.
  observers_.clear();
}

// ---- appearance ----

void LoginViewController::viewWillAppear(bool animated) {
  ViewController::viewWillAppear(animated);
  // Read again at each appearance, since the switch may have changed since build().
  btnRegButoon_->setHidden(!ResourceManager::sharedManager().regSwitch());
  if (isPad())
    willAnimateRotationToInterfaceOrientation(Application::shared().statusBarOrientation(), 0);
}

void LoginViewController::viewDidAppear(bool animated) {
  ViewController::viewDidAppear(animated);
  auto& settings = ResourceManager::sharedManager();
  auto name = settings.userName();
  auto password = settings.userPassword();
  // Both fields are refilled from the settings at each appearance, so text typed but not submitted
  // is replaced.
  textUserField_->setText(name.value_or(""));
  textPassField_->setText(password.value_or(""));
  auto session = settings.vondSessionID();
  // Decides which request is sent below, and later tells loginResponse() whether the tabs are
  // shown by the delayed task or by the reply.
  bUseReLogin_ = session && !session->empty();
  // A stored name that is no path component is never signed in with
  // automatically: the form shows, and the form refuses it.
  bool usableName = name && isSafeName(*name);
  // All four must hold. With a stored name and password but no session, the full sign-in runs and
  // the tabs wait for its reply; with a session as well, the re-sign-in runs and the tabs come
  // after 0.2 s.
  if (isAutoLogin_ && password && usableName && !forcedUpdate_) {
    switchProgressUI();
    if (bUseReLogin_) {
      VondSvrManager::sharedManager().reloginSvrProc();
      presentTabsAfterReLogin();
    } else {
      VondSvrManager::sharedManager().loginSvrProc();
    }
  } else {
    switchLoginUI();
  }
}

void LoginViewController::viewWillDisappear(bool animated) {
  ViewController::viewWillDisappear(animated);
  // A waiting dialog must not stay behind when the tabs or another screen cover the form.
  destroyWaitingDialog();
}

void LoginViewController::presentTabsAfterReLogin() {
  // Shown without waiting for the re-sign-in's reply.
  uint64_t generation = ++reLoginGeneration_;
  optimisticPending_ = true;
  optimisticShown_ = false;
  std::weak_ptr<LoginViewController> weak =
      std::static_pointer_cast<LoginViewController>(shared_from_this());
  RunLoop::main().postAfter(kOptimisticDelay, [weak, generation] {
    auto s = weak.lock();
    // Checked when the delay is over, not when it starts: in those 0.2 s the screen may have gone,
    // another attempt may have begun or the reply may have been a refusal.
    if (!s || s->reLoginGeneration_ != generation || !s->optimisticPending_) return;
    s->optimisticPending_ = false;
    s->optimisticShown_ = true;
    // The flags change before the tabs are made, so whatever runs inside that call already sees
    // them as shown.
    s->createRootView();
  });
}

void LoginViewController::takeBackOptimisticTabs() {
  // Stops a delayed task that has not run yet, while the dismissal below deals with one that has.
  ++reLoginGeneration_;
  optimisticPending_ = false;
  // The form comes back when the screen appears again, and no automatic
  // sign-in repeats the failure.
  isAutoLogin_ = false;
  // Only tabs that the delayed task put up are closed here. isAutoLogin_ is already false by now,
  // so the viewDidAppear() that follows the dismissal shows the form and does not sign in again.
  if (optimisticShown_ && presentedViewController()) dismissModalViewController(true);
  optimisticShown_ = false;
}

bool LoginViewController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation o) {
  gAllowLandscape = false;
  // The pad turns freely; the phone stays upright, as its frames exist for portrait only.
  return isPad() || o == InterfaceOrientation::Portrait;
}

void LoginViewController::touchesEnded(const Touch& t) {
  // The form container always exists, so a touch on the background leaves
  // the keyboard up.
  if (!viewLoginUI_) {
    textUserField_->resignFirstResponder();
    textPassField_->resignFirstResponder();
  }
  ViewController::touchesEnded(t);
}

// ---- the form ----

void LoginViewController::showMessage(const std::string& key) {
  ToastAlertViewEx::initMessageWithUI(view(), localized(key));
}

void LoginViewController::destroyWaitingDialog() {
  // Callers need not know whether a dialog is up; a second call does nothing.
  if (!waitingDialog_) return;
  waitingDialog_->destroy();
  waitingDialog_.reset();
}

// Checks the form, stores the credentials and starts a full sign-in. The argument is true for a
// tap on the button and false when the password field's return key leads here.
void LoginViewController::onclickLoginButton(bool tapped) {
  // A tap while the keyboard is up runs the hide handler directly, before the fields give up the
  // focus.
  if (tapped && isKeyboardShow_) keyboardWillHide(Notification{});
  std::string name = textUserField_->text();
  std::string password = textPassField_->text();
  if (!isSafeName(name)) {
    // The name becomes a folder of the device: refused before anything is
    // stored or sent.
    showMessage("rz_loading_set_login_user_pass_err");
    return;
  }
  destroyWaitingDialog();
  waitingDialog_ =
      ToastAlertViewEx::initProgressWithUI(view(), localized("rz_loading_set_progress_title"));
  textUserField_->resignFirstResponder();
  textPassField_->resignFirstResponder();
  auto& settings = ResourceManager::sharedManager();
  // Must be read before setUserName() below, or the comparison would find the new name. Stored
  // "user1" and typed "user2" clears the session; the same name again, or a corrected password,
  // keeps it.
  auto stored = settings.userName();
  if (!stored || *stored != name) {
    // Another user's session must not outlive a failed sign-in as this one.
    settings.setVondSessionID(std::nullopt);
    UserDefaults::standard().remove(kKeyLoginStatus);
    VondSvrManager::sharedManager().setSessionID(std::string());
  }
  settings.setRemindPassword(true);
  settings.setUserName(name);
  // Stored before the request and not after its success: loginSvrProc() is given no name or
  // password here.
  settings.setUserPassword(password);
  // A sign-in from the form is a full one, whatever the last appearance began.
  bUseReLogin_ = false;
  // Cancels tabs that an automatic attempt may still have waiting, so only this sign-in's reply
  // can open them.
  ++reLoginGeneration_;
  optimisticPending_ = false;
  VondSvrManager::sharedManager().loginSvrProc();
}

// Handles the replies of both the full sign-in and the re-sign-in. The manager's error code is
// looked at first; the status counts only when that code is 0.
void LoginViewController::loginResponse(int status) {
  viewProcessUI_->setHidden(true);
  auto& svr = VondSvrManager::sharedManager();
  auto& settings = ResourceManager::sharedManager();
  int code = svr.errCode();
  if (code == kErrRetry) {
    // Counts the retry replies. From 0, the first and second send the request again and return
    // with the dialog still up; the third finds before = 2, goes on and ends as a network error.
    int before = retryLoginTime_++;
    if (before < kMaxRetries) {
      svr.loginSvrProc();
      return;
    }
  }
  auto session = settings.vondSessionID();
  bool hasSession = session && !session->empty();
  // Can be null, hence the checks before each use.
  auto lists = DatasourceManager::sharedManager();
  // With no reply but a session from earlier, the download list is still set up.
  if (hasSession && code == kErrCodeNoReply && lists) lists->initDownloadDatasource();
  destroyWaitingDialog();

  // Code 0 alone is not enough. Code 0 with status 0 is a refusal: it takes optimistic tabs back
  // and ends in the version message below.
  bool success = code == 0 && (status == 20 || status == 21);
  // Must come before the branches below, so that the tabs are on their way out when a message is
  // shown. A missing reply is excepted: it refuses nothing, so the tabs stay open.
  if (bUseReLogin_ && (optimisticPending_ || optimisticShown_) && !success &&
      code != kErrCodeNoReply)
    takeBackOptimisticTabs();

  if (code == kErrWrongPassword) {
    switchLoginUI();
    showMessage("rz_loading_set_login_user_pass_err");
  } else if (code == kErrCodeNoReply) {
    switchLoginUI();
    showMessage("rz_loading_set_login_user_svr_busy");
  } else if (code != 0) {
    switchLoginUI();
    showMessage("rz_loading_set_login_network_err");
    textPassField_->setText(settings.userPassword().value_or(""));
  } else if (success) {
    auto& analytics = Analytics::shared();
    analytics.event("login_Sucess");
    // The flag is cleared at once, so the first sign-in is counted a single time. The second event
    // is added when no registration was recorded before it.
    if (settings.firstLogin()) {
      settings.setFirstLogin(false);
      analytics.event("user_first", "first_login");
      if (!settings.firstRegister()) analytics.event("user_first", "first_register_and_login");
    }
    // The password does not stay in the field behind the tabs; viewDidAppear() fills it from the
    // settings when the screen comes back.
    textPassField_->setText("");
    if (lists) {
      lists->initBaseData();
      lists->initUploadDatasource();
      lists->initDownloadDatasource();
    }
    // After a re-sign-in the delayed task shows the tabs, or has done so already; making them here
    // too would present them twice.
    if (!bUseReLogin_) createRootView();
  } else if (status == -1) {
    showMessage("rz_loading_set_login_user_lock_err");
  } else if (status == 0 || status == 1) {
    showMessage("rz_loading_set_login_vond_ver_1_err");
  }
}

// The answer of the version check started in viewDidLoad(); it can come before, during or after a
// sign-in.
void LoginViewController::callbackFun() {
  if (VondVersionManager::sharedManager().isForceUpdate()) {
    // The update is forced for the rest of the run: the tabs go, and no
    // sign-in brings them back.
    forcedUpdate_ = true;
    isAutoLogin_ = false;
    // Makes a delayed showing of the tabs stale, so they cannot come up after the dismissal below.
    ++reLoginGeneration_;
    optimisticPending_ = false;
    optimisticShown_ = false;
    if (presentedViewController()) dismissModalViewController(false);
  }
  btnRegButoon_->setHidden(!ResourceManager::sharedManager().regSwitch());
}

void LoginViewController::onSelectSaveUser() {
  if (btnSaveUser_) btnSaveUser_->setSelected(!btnSaveUser_->isSelected());
}

void LoginViewController::onSelectShowPass() {
  // The button may not exist, in which case the password stays hidden.
  if (!btnShowPass_) return;
  btnShowPass_->setSelected(!btnShowPass_->isSelected());
  // Reads the state after the toggle: selected means the password is shown in plain text.
  textPassField_->setSecureTextEntry(!btnShowPass_->isSelected());
}

void LoginViewController::alertViewDidDismissWithButtonIndex(AlertView&, int) {
  // The design's review prompt (updateDialog) is never shown: nothing to do.
}

// ---- text fields and the table ----

bool LoginViewController::textFieldShouldReturn(TextField& field) {
  if (&field == textUserField_.get()) {
    // The flag is up only while the focus moves from name to password, so code that runs inside
    // that call can tell the move from a real end of editing.
    isKeyboardKeepshow_ = true;
    textPassField_->becomeFirstResponder();
    isKeyboardKeepshow_ = false;
  } else if (&field == textPassField_.get()) {
    // The return key in the password field submits the form just as the button does.
    onclickLoginButton(false);
  }
  return true;
}

void LoginViewController::textFieldDidEndEditing(TextField& field) {
  if (&field == textUserField_.get()) field.resignFirstResponder();
}

int LoginViewController::numberOfRowsInSection(TableView& table, int) {
  table.setBackgroundColor(Color::clear());
  return int(tableViewData_.size());
}

std::shared_ptr<TableViewCell> LoginViewController::cellForRowAtIndexPath(TableView& table,
                                                                          IndexPath path) {
  auto cell = table.dequeueReusableCellWithIdentifier("cell");
  if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "cell");
  // Empties a reused cell, which would otherwise gather a second label and field. The loop runs
  // over a copy, because removing a view changes the list it is taken from.
  for (auto& v : std::vector<std::shared_ptr<View>>(cell->contentView()->subviews()))
    v->removeFromSuperview();
  bool pad = isPad();
  auto label = std::make_shared<Label>(pad ? Rect(65, 0, 60, 40) : Rect(15, 0, 60, 40));
  label->setTextAlignment(TextAlignment::Left);
  label->setFont(Font::systemFont(16));
  label->setBackgroundColor(Color::clear());
  label->setText(localized(tableViewData_[path.row]));
  cell->contentView()->addSubview(label);

  auto field = std::make_shared<TextField>(pad ? Rect(110, 0, 320, 40) : Rect(70, 0, 230, 40));
  field->setBorderStyle(TextBorderStyle::None);
  field->setContentVerticalAlignment(ContentVerticalAlignment::Center);
  field->setFont(Font::systemFont(14));
  field->setTextColor(Color::darkGray());
  field->setClearButtonMode(TextFieldViewMode::WhileEditing);
  // The delegate methods tell the fields apart by address, so they depend on textUserField_ and
  // textPassField_ pointing at the newest ones.
  field->setDelegate(weakAs<TextFieldDelegate>(*this));
  if (path.row == 0) {
    field->setPlaceholder(localized("rz_loading_set_user_tip"));
    field->setText(ResourceManager::sharedManager().userName().value_or(""));
    field->setAutocapitalizationType(AutocapitalizationType::None);
    field->setAutocorrectionType(AutocorrectionType::No);
    field->setKeyboardType(KeyboardType::EmailAddress);
    field->setReturnKeyType(ReturnKeyType::Next);
    field->setSecureTextEntry(false);
    field->setAccessibilityLabel("user");
    // When the row is made again, the text typed so far wins over the stored name set above. It
    // has to be taken from the old field before the pointer is replaced.
    if (textUserField_) field->setText(textUserField_->text());
    textUserField_ = field;
  } else {
    field->setPlaceholder(localized("rz_loading_set_pass_tip"));
    field->setReturnKeyType(ReturnKeyType::Go);
    field->setSecureTextEntry(true);
    field->setAccessibilityLabel("password");
    // Carries a typed password over to the new field. The first time there is no old field, and it
    // starts empty until viewDidAppear() fills it.
    if (textPassField_) field->setText(textPassField_->text());
    textPassField_ = field;
  }
  cell->contentView()->addSubview(field);
  return cell;
}

}  // namespace vond
