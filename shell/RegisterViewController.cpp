/*
 * Registers an account by mobile number and password, then shows a success page from which the
 * confirmation message can be requested again. The form is checked locally, posted on a later run
 * loop turn, and the code parsed from the reply leads either to the success page or to a toast. A
 * resend enters the same path at the request step, without the checks or the waiting dialog.
 * isResendSms_ ties the two together: it decides whether a failure brings the form back and
 * whether a success starts the countdown. The text fields exist once the table has made its cells,
 * so the code that reads them allows for null.
 */
#include "shell/RegisterViewController.h"

#include <cstdlib>

#include "client/ResourceManager.h"
#include "client/VondGlobalsCls.h"
#include "platform/core/AppEnvironment.h"
#include "platform/core/Localized.h"
#include "platform/media/Analytics.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/WeakSelf.h"
#include "shell/UIViewController_CustomTitle.h"
#include "shell/VondTabBarController.h"

namespace vond {

using namespace platform;

namespace {

constexpr const char* kRegisterPath = "/register/mobile?ajax=1&source=mvond";
constexpr double kAnimationDuration = 0.5;
constexpr int kRowLabelTag = 1;
constexpr int kRowFieldTag = 2;

// Characters, not bytes, of a UTF-8 text.
size_t characterCount(const std::string& s) {
  size_t n = 0;
  // Counts the bytes that do not have the form 10xxxxxx, which in UTF-8 continue a character. "é"
  // is C3 A9: C3 counts, A9 does not, so the result is 1. The bytes are read as unsigned char to
  // keep the mask free of sign extension.
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// Keeps empty pieces, so n separators give n + 1 parts: "a,,b" gives "a", "" and "b", and an empty
// text gives one empty part. resultCodeOfReply relies on these exact counts.
std::vector<std::string> splitAll(const std::string& s, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t pos = s.find(sep, start);
    parts.push_back(s.substr(start, pos == std::string::npos ? std::string::npos : pos - start));
    if (pos == std::string::npos) return parts;
    start = pos + 1;
  }
}

// The frames that differ between phone and pad. formLogoOrigin is read when formLogo is true, and
// then just for its origin; the size comes from the image.
struct Layout {
  Rect formTable, formLogoOrigin, successLogo, successPage, resendButton, rowLabel, rowField;
  bool formLogo;
};

// Both tables are built on first use and live for the run, so the returned reference stays valid.
const Layout& layout() {
  static const Layout phone{{5, 0, 310, 150},  {},
                            {0, 22, 320, 232}, {0, 240, 320, 300},
                            {0, 110, 320, 51}, {15, 0, 80, 40},
                            {90, 0, 210, 40},  false};
  static const Layout pad{
      {50, 160, 430, 400}, {100, -50, 0, 0}, {120, 22, 320, 232}, {120, 250, 768, 300},
      {0, 140, 320, 51},   {60, 0, 80, 40},  {130, 0, 570, 40},   true};
  return Screen::main().isPad() ? pad : phone;
}

const Rect kFormShown(0, 35, 320, 300);
const Rect kFormBuilt(0, 240, 320, 300);
// Below the bottom edge of a screen 480 high. The form starts here, and switchRegisterUI slides it
// up to kFormShown.
const Rect kFormOutOfSight(0, 480, 320, 300);
const Rect kLogoForm(0, 22, 320, 232);
const Rect kLogoEditing(0, -150, 320, 232);

}  // namespace

// init() needs shared_from_this(), which works once a shared_ptr owns the object, so it cannot be
// called from the constructor.
std::shared_ptr<RegisterViewController> RegisterViewController::create() {
  std::shared_ptr<RegisterViewController> c(new RegisterViewController());
  c->init();
  return c;
}

// The timer's block holds the screen weakly and so does not keep it alive; stopping here spares
// the last tick that would find it gone.
RegisterViewController::~RegisterViewController() { stopCountdown(); }

void RegisterViewController::init() {
  // The order is that of the rows table in cellForRowAtIndexPath: user, password, repeated
  // password. Both are indexed by the row number and have to change together.
  tableViewData_ = {"rz_reg_set_user_title", "rz_reg_set_pass_title", "rz_reg_set_repass_title"};
  const Layout& l = layout();
  auto root = view();
  root->setBackgroundColor(Color::patternImage(
      imageNamed(Screen::main().isPad() ? "images/registerBG_ipad" : "images/loginBG.png")));
  setCustomTitle(*this, localized("rz_reg_title"));

  viewLoginUI_ = std::make_shared<View>(kFormBuilt);
  viewLoginUI_->setBackgroundColor(Color::clear());
  viewLoginTableView_ = std::make_shared<TableView>(l.formTable, TableViewStyle::Grouped);
  viewLoginTableView_->setDataSource(weakAs<TableViewDataSource>(*this));
  viewLoginTableView_->setTableDelegate(weakAs<TableViewDelegate>(*this));
  viewLoginTableView_->setAllowsSelection(false);
  viewLoginTableView_->setScrollEnabled(false);
  viewLoginTableView_->setBackgroundView(nullptr);
  viewLoginUI_->addSubview(viewLoginTableView_);
  if (l.formLogo) {
    auto logo = std::make_shared<ImageView>(imageNamed("images/loadlogo.png"));
    logo->setFrame(Rect(l.formLogoOrigin.origin, logo->frame().size));
    viewLoginUI_->addSubview(logo);
  }
  root->addSubview(viewLoginUI_);
  viewLoginUI_->setFrame(kFormOutOfSight);

  imageViewLogo_ = std::make_shared<ImageView>(imageNamed("images/loadlogo.png"));
  imageViewLogo_->setFrame(l.successLogo);
  root->addSubview(imageViewLogo_);
  viewProcessUI_ = std::make_shared<View>(l.successPage);
  viewProcessUI_->setBackgroundColor(Color::clear());
  auto message = std::make_shared<Label>(Rect(0, 0, 320, 30));
  message->setText(localized("rz_reg_sucessful_msg"));
  message->setTextAlignment(TextAlignment::Center);
  message->setFont(Font::systemFont(16));
  message->setBackgroundColor(Color::clear());
  viewProcessUI_->addSubview(message);
  auto detail = std::make_shared<Label>(Rect(0, 30, 320, 40));
  detail->setText(localized("rz_reg_sucessful_msg_detail"));
  detail->setTextAlignment(TextAlignment::Center);
  detail->setTextColor(Color::black());  // the platform's dark text colour
  detail->setFont(Font::systemFont(14));
  detail->setBackgroundColor(Color::clear());
  viewProcessUI_->addSubview(detail);
  auto resend = Button::withType(ButtonType::Custom);
  resend->setFrame(l.resendButton);
  resend->setTitle(localized("rz_reg_re_send_sms"));
  resend->setTitleColor(Color::blue());
  resend->titleLabel()->setFont(Font::systemFont(14));
  // The button is kept in no member; resendButton() finds it again by this tag, which therefore
  // has to be unique inside viewProcessUI_.
  resend->setTag(kResendButtonTag);
  std::weak_ptr<RegisterViewController> weak =
      std::static_pointer_cast<RegisterViewController>(shared_from_this());
  // The button belongs to this screen's view, so a strong pointer in its action would form a cycle
  // and the screen would not be freed.
  resend->addTarget(
      [weak] {
        if (auto self = weak.lock()) self->onclickResendSms();
      },
      TouchUpInside);
  viewProcessUI_->addSubview(resend);
  root->addSubview(viewProcessUI_);

  switchRegisterUI();
  retryLoginTime_ = 0;
}

int RegisterViewController::numberOfRowsInSection(TableView& table, int) {
  table.setBackgroundColor(Color::clear());
  return static_cast<int>(tableViewData_.size());
}

// Subviews are made once per cell and found again by tag when the cell is reused. The text and
// keyboard settings are applied on each call, so a reused cell takes on the row it is asked for.
std::shared_ptr<TableViewCell> RegisterViewController::cellForRowAtIndexPath(TableView& table,
                                                                             IndexPath path) {
  const Layout& l = layout();
  auto cell = table.dequeueReusableCellWithIdentifier("cell_regster");
  if (!cell) {
    cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "cell_regster");
    auto label = std::make_shared<Label>(l.rowLabel);
    label->setTag(kRowLabelTag);
    label->setTextAlignment(TextAlignment::Left);
    label->setFont(Font::systemFont(16));
    label->setBackgroundColor(Color::clear());
    cell->contentView()->addSubview(label);
    auto field = std::make_shared<TextField>(l.rowField);
    field->setTag(kRowFieldTag);
    field->setBorderStyle(TextBorderStyle::None);
    field->setContentVerticalAlignment(ContentVerticalAlignment::Center);
    field->setContentHorizontalAlignment(ContentHorizontalAlignment::Center);
    field->setFont(Font::systemFont(14));
    field->setTextColor(Color::darkGray());
    field->setDelegate(weakAs<TextFieldDelegate>(*this));
    field->setClearButtonMode(TextFieldViewMode::WhileEditing);
    cell->contentView()->addSubview(field);
  }
  auto label = std::static_pointer_cast<Label>(cell->contentView()->viewWithTag(kRowLabelTag));
  auto field = std::static_pointer_cast<TextField>(cell->contentView()->viewWithTag(kRowFieldTag));
  struct Row {
    const char* placeholder;
    KeyboardType keyboard;
    ReturnKeyType returnKey;
    bool secure;
    // Names the member that receives the row's field, so one loop-free assignment serves the three
    // rows.
    std::shared_ptr<TextField> RegisterViewController::*field;
  };
  static const Row rows[] = {
      {"rz_reg_set_user_tip", KeyboardType::NumberPad, ReturnKeyType::Next, false,
       &RegisterViewController::textUserField_},
      {"rz_reg_set_pass_tip", KeyboardType::Default, ReturnKeyType::Next, true,
       &RegisterViewController::textPassField_},
      {"rz_reg_set_repass_tip", KeyboardType::Default, ReturnKeyType::Go, true,
       &RegisterViewController::textRePassField_},
  };
  // Keeps both row tables from being read out of range; such a row comes back without text.
  if (path.row < 0 || path.row >= 3) return cell;
  const Row& row = rows[path.row];
  label->setText(localized(tableViewData_[path.row]));
  field->setPlaceholder(localized(row.placeholder));
  field->setKeyboardType(row.keyboard);
  field->setReturnKeyType(row.returnKey);
  field->setSecureTextEntry(row.secure);
  // From here on the rest of the screen can reach the field. textFieldShouldReturn compares
  // addresses with these members to tell which row is meant.
  this->*row.field = field;
  return cell;
}

bool RegisterViewController::textFieldShouldReturn(TextField& field) {
  if (&field == textUserField_.get()) {
    if (textPassField_) textPassField_->becomeFirstResponder();
  } else if (&field == textPassField_.get()) {
    if (textRePassField_) textRePassField_->becomeFirstResponder();
  } else if (&field == textRePassField_.get()) {
    onclickRegester();
  }
  return true;
}

void RegisterViewController::textFieldDidBeginEditing(TextField&) {
  // The logo's y serves as the editing flag, so moving between fields animates nothing more.
  // switchRegisterUI puts the logo back to 22 and thereby clears it.
  if (imageViewLogo_->frame().y() == kLogoEditing.y()) return;
  View::beginAnimations("Animation");
  View::setAnimationCurve(AnimationCurve::EaseInOut);
  View::setAnimationDuration(kAnimationDuration);
  imageViewLogo_->setFrame(kLogoEditing);
  viewLoginUI_->setFrame(kFormShown);
  View::commitAnimations();
}

void RegisterViewController::resignFields() {
  for (const auto& f : {textUserField_, textPassField_, textRePassField_})
    if (f) f->resignFirstResponder();
}

void RegisterViewController::showToast(const std::string& key) {
  ToastAlertViewEx::initMessageWithUI(view(), localized(key));
}

// The checks run in order, and the first to fail shows its toast and ends the call with nothing
// sent. Lengths are in characters: an 11-character number passes, a 10-character one is refused.
void RegisterViewController::onclickRegester() {
  retryLoginTime_ = 0;
  // Has to be false before the request, so that doResponseRetCode brings the form back on failure
  // and switchProgressUI starts the countdown on success.
  isResendSms_ = false;
  resignFields();
  std::string user = textUserField_ ? textUserField_->text() : std::string();
  std::string pass = textPassField_ ? textPassField_->text() : std::string();
  std::string repeat = textRePassField_ ? textRePassField_->text() : std::string();
  if (characterCount(user) != 11) return showToast("rz_reg_error_usernumber_format");
  if (characterCount(pass) < 6) return showToast("rz_reg_error_pass_format");
  if (pass != repeat) return showToast("rz_reg_error_pass_no_same");
  waitingDialog_ = ToastAlertViewEx::initProgressWithUI(view(), localized("rz_reg_progress_title"));
  // On a later turn, so the toast is drawn before the request blocks.
  std::weak_ptr<RegisterViewController> weak =
      std::static_pointer_cast<RegisterViewController>(shared_from_this());
  RunLoop::main().post([weak] {
    if (auto self = weak.lock()) self->doRegisterUserProc();
  });
}

// Expects exactly one comma in the reply and one colon before it. {"a":-3,"b":"x"} splits into
// {"a":-3 and "b":"x"}; the text after the first colon is -3, which is the result. A second comma
// anywhere gives three pieces and counts as no reply.
int RegisterViewController::resultCodeOfReply(const std::string& reply) {
  std::vector<std::string> pieces = splitAll(reply, ',');
  if (pieces.size() != 2) return kResultNoReply;
  std::vector<std::string> head = splitAll(pieces[0], ':');
  if (head.size() != 2) return kResultNoReply;
  return std::atoi(head[1].c_str());
}

// Makes one blocking attempt and reads the fields afresh, for a first request, a retry and a
// resend alike. The password is sent twice because onclickRegester has already compared it with
// the repeated one.
void RegisterViewController::doRegisterUserProc() {
  std::string user = textUserField_ ? textUserField_->text() : std::string();
  std::string pass = textPassField_ ? textPassField_->text() : std::string();
  auto reply = VondGlobalsCls::sharedManager().httpPostForm(
      AppEnvironment::shared().registerUrl() + kRegisterPath,
      {{"mobile", user}, {"password", pass}, {"repassword", pass}});
  int code = kResultNoReply;
  // An empty body with a status other than 200 is no reply. With 200 it reaches the parser, where
  // it splits into one piece and ends as kResultNoReply too.
  if (reply && (!reply->second.empty() || reply->first == 200))
    code = resultCodeOfReply(reply->second);
  // Allows two retries, at counts 0 and 1; at 2 the code goes on to doResponseRetCode, so one run
  // from onclickRegester sends at most three requests. Each retry is posted, which lets the run
  // loop turn in between.
  if (code == kResultRetry && retryLoginTime_ <= 1) {
    ++retryLoginTime_;
    std::weak_ptr<RegisterViewController> weak =
        std::static_pointer_cast<RegisterViewController>(shared_from_this());
    RunLoop::main().post([weak] {
      if (auto self = weak.lock()) self->doRegisterUserProc();
    });
    return;
  }
  doResponseRetCode(code);
}

void RegisterViewController::doResponseRetCode(int code) {
  // A failed first request returns to the form. A failed resend stays on the success page, since
  // the account has already been registered.
  if (code != 0 && !isResendSms_) switchRegisterUI();
  // A resend shows no waiting dialog, so there may be none to take down.
  if (waitingDialog_) {
    waitingDialog_->destroy();
    waitingDialog_.reset();
  }
  switch (code) {
    case 0: {
      showToast("rz_reg_re_send_sms_result");
      auto& settings = ResourceManager::sharedManager();
      // The name and password are stored on success alone, so a refused registration leaves the
      // stored ones as they were.
      settings.setUserName(textUserField_ ? textUserField_->text() : std::string());
      settings.setUserPassword(textPassField_ ? textPassField_->text() : std::string());
      // Clearing the flag before the event is sent keeps a later registration or resend from
      // reporting it again.
      if (settings.firstRegister()) {
        settings.setFirstRegister(false);
        Analytics::shared().event("user_first", "first_register");
      }
      switchProgressUI();
      break;
    }
    case -3:
    case -4:
    case -5:
      showToast("rz_reg_error_user_exist");
      break;
    case -6:
      showToast("rz_reg_error_account_format");
      break;
    case -10:
      showToast("rz_reg_error_sms_send_more");
      break;
    case -13:
      showToast("rz_reg_error_sms_send_fast");
      break;
    case kResultNoReply:
      showToast("rz_loading_set_login_network_err");
      break;
    default:
      showToast("rz_reg_error_server_err");
      break;
  }
}

// Null when no view carries the tag or it is not a button; the callers check for it.
std::shared_ptr<Button> RegisterViewController::resendButton() const {
  return std::dynamic_pointer_cast<Button>(viewProcessUI_->viewWithTag(kResendButtonTag));
}

void RegisterViewController::switchProgressUI() {
  resignFields();
  // With the left button gone, the Done button is the bar's way out, and the form cannot be
  // submitted again from here.
  navigationItem()->setLeftBarButtonItem(nullptr);
  std::weak_ptr<RegisterViewController> weak =
      std::static_pointer_cast<RegisterViewController>(shared_from_this());
  navigationItem()->setRightBarButtonItem(std::make_shared<BarButtonItem>(
      localized("rz_reg_finish_title"), BarButtonItemStyle::Done, [weak](BarButtonItem&) {
        if (auto self = weak.lock()) self->onclickReturn();
      }));
  imageViewLogo_->setFrame(layout().successLogo);
  if (auto b = resendButton()) b->setEnabled(false);
  // True after a resend, whose countdown onclickResendSms has already started. Just the first
  // success starts one here, and setting the flag makes later results count as resends.
  if (!isResendSms_) {
    isResendSms_ = true;
    startCountdown();
  }
  imageViewLogo_->setHidden(false);
  viewProcessUI_->setHidden(false);
  viewLoginUI_->setHidden(true);
}

// Used at creation and after a failed first request. The bar buttons are set anew each time, since
// switchProgressUI replaces them with its own.
void RegisterViewController::switchRegisterUI() {
  std::weak_ptr<RegisterViewController> weak =
      std::static_pointer_cast<RegisterViewController>(shared_from_this());
  navigationItem()->setLeftBarButtonItem(std::make_shared<BarButtonItem>(
      localized("rz_reg_return_title"), BarButtonItemStyle::Bordered, [weak](BarButtonItem&) {
        if (auto self = weak.lock()) self->onclickReturn();
      }));
  navigationItem()->setRightBarButtonItem(std::make_shared<BarButtonItem>(
      localized("rz_reg_conmit_title"), BarButtonItemStyle::Done, [weak](BarButtonItem&) {
        if (auto self = weak.lock()) self->onclickRegester();
      }));
  View::beginAnimations("Animation");
  View::setAnimationCurve(AnimationCurve::EaseInOut);
  View::setAnimationDuration(kAnimationDuration);
  viewLoginUI_->setFrame(kFormShown);
  imageViewLogo_->setFrame(kLogoForm);
  imageViewLogo_->setHidden(true);
  viewLoginUI_->setHidden(false);
  viewProcessUI_->setHidden(true);
  View::commitAnimations();
}

// The request is posted, not called, so startCountdown below runs first and its wait title is set
// before the request blocks the main thread.
void RegisterViewController::onclickResendSms() {
  isResendSms_ = true;
  if (auto b = resendButton()) b->setEnabled(false);
  std::weak_ptr<RegisterViewController> weak =
      std::static_pointer_cast<RegisterViewController>(shared_from_this());
  RunLoop::main().post([weak] {
    if (auto self = weak.lock()) self->doRegisterUserProc();
  });
  startCountdown();
}

void RegisterViewController::startCountdown() {
  // One countdown per screen: a new one replaces a running one.
  stopCountdown();
  std::weak_ptr<RegisterViewController> weak =
      std::static_pointer_cast<RegisterViewController>(shared_from_this());
  countdownTimer_ = Timer::scheduled(1.0, true, [weak](Timer& t) {
    if (auto self = weak.lock())
      self->handleTimer(t);
    else
      t.invalidate();
  });
  // Without this the button would keep its old title for the first second.
  countdownTimer_->fire();
}

// Leaves countdown_ alone, so a countdown started after a stop goes on from the number reached.
// May be called with no timer.
void RegisterViewController::stopCountdown() {
  if (countdownTimer_) countdownTimer_->invalidate();
  countdownTimer_.reset();
}

// Shows the number, then lowers it. From 3 the titles show 3, 2 and 1, and the fourth call, three
// seconds after the immediate first one, finds 0 and enables the button.
void RegisterViewController::handleTimer(Timer&) {
  auto button = resendButton();
  if (!button) return;
  if (countdown_ != 0) {
    button->setTitleColor(Color::gray());
    button->setTitle(localizedFormat("rz_reg_re_send_sms_wait", {countdown_}));
    --countdown_;
    return;
  }
  button->setTitle(localized("rz_reg_re_send_sms"));
  button->setTitleColor(Color::blue());
  button->setEnabled(true);
  // The countdown is over: the flag goes down and the number is refilled for the next resend,
  // which sets the flag again.
  isResendSms_ = false;
  countdown_ = kCountdownSeconds;
  stopCountdown();
}

// Serves the form's return button as well as the success page's Done button, so it may run with or
// without a countdown.
void RegisterViewController::onclickReturn() {
  stopCountdown();
  dismissModalViewController(true);
}

void RegisterViewController::viewDidAppear(bool) {
  viewLoginTableView_->layoutIfNeeded();  // the rows, and with them the fields, are made
  if (textUserField_) textUserField_->becomeFirstResponder();
}

// Being asked has a side effect: landscape is switched off through the global flag on pads as
// well, although a pad accepts any orientation here.
bool RegisterViewController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation o) {
  gAllowLandscape = false;
  return Screen::main().isPad() || o == InterfaceOrientation::Portrait;
}

}  // namespace vond
