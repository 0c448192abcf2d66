/*
 * Collects a feedback text and a contact and sends them with one blocking request. The Done item
 * in the navigation bar starts commitTheFeedback(), which checks the text, shows a progress toast
 * and calls commitData(); a reply leads through commitFeedCallback() to popView(), a failure only
 * to a message. The two text views share one delegate, this screen, and are told apart by tag. On
 * the phone the whole view moves up while the contact is edited, and restY_ remembers where to put
 * it back.
 */
#include "shell/FeedBackViewController.h"

#include "client/VondGlobalsCls.h"
#include "platform/core/AppEnvironment.h"
#include "platform/core/Device.h"
#include "platform/core/Localized.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/WeakSelf.h"
#include "shell/UIViewController_CustomTitle.h"

namespace vond {

using namespace platform;

namespace {

// Ends with the question mark, so the query is appended as it is.
constexpr const char* kFeedbackPath = "/audit/phoneFeedback.action?";
constexpr double kEditingShift = -140;

struct Frames {
  Rect feedbackLabel, content, contactLabel, contact;
};

// By device, and on the pad by the orientation.
Frames framesFor(InterfaceOrientation o) {
  if (!Screen::main().isPad())
    return {{20, 20, 280, 20}, {20, 45, 280, 140}, {20, 210, 280, 20}, {20, 235, 280, 55}};
  if (isPortrait(o))
    return {{20, 20, 688, 20}, {20, 45, 688, 280}, {20, 350, 688, 20}, {20, 375, 688, 62}};
  // Landscape is lower, so the content box shrinks from 280 to 180 and the contact box ends at 275
  // + 44 = 319 instead of 375 + 62 = 437.
  return {{20, 20, 688, 20}, {20, 45, 964, 180}, {20, 250, 964, 20}, {20, 275, 964, 44}};
}

}  // namespace

std::shared_ptr<FeedBackViewController> FeedBackViewController::createWithUserAccount(
    const std::string& account) {
  std::shared_ptr<FeedBackViewController> c(new FeedBackViewController(account));
  // Must follow the construction of the shared_ptr, since init() calls shared_from_this().
  c->init();
  return c;
}

void FeedBackViewController::init() {
  setCustomTitle(*this, localized("rz_question_feedback"));
  // Weak, because the screen holds the item and the item holds this closure: a strong pointer
  // would close a cycle and the screen would never be freed.
  std::weak_ptr<FeedBackViewController> weak =
      std::static_pointer_cast<FeedBackViewController>(shared_from_this());
  navigationItem()->setRightBarButtonItem(
      std::make_shared<BarButtonItem>(BarButtonSystemItem::Done, [weak](BarButtonItem&) {
        if (auto self = weak.lock()) self->commitTheFeedback();
      }));
}

void FeedBackViewController::loadView() {
  auto v = std::make_shared<View>(Screen::main().bounds());
  v->setBackgroundColor(Color::rgba(233 / 255.0, 233 / 255.0, 233 / 255.0, 1.0));
  setView(v);
}

std::shared_ptr<TextView> FeedBackViewController::makeTextView(int tag) {
  auto t = std::make_shared<TextView>();
  t->setTag(tag);
  t->setFont(Font::systemFont(18));
  t->setCornerRadius(6.0);
  t->setMasksToBounds(true);
  t->setBorderWidth(1.0);
  // The delegate methods read only the tag to tell the fields apart, so each text view needs its
  // own.
  t->setTextViewDelegate(weakAs<TextViewDelegate>(*this));
  return t;
}

void FeedBackViewController::viewDidLoad() {
  feedbackLabel_ = std::make_shared<Label>();
  feedbackLabel_->setText(localized("rz_feedback_content"));
  feedbackLabel_->setBackgroundColor(Color::clear());
  contactLabel_ = std::make_shared<Label>();
  contactLabel_->setText(localized("rz_feedback_contact"));
  contactLabel_->setBackgroundColor(Color::clear());
  theTextView_ = makeTextView(kContentTag);
  theTextView_->setReturnKeyType(ReturnKeyType::Next);
  contactText_ = makeTextView(kContactTag);
  contactText_->setTextAlignment(TextAlignment::Left);
  for (const auto& v : std::vector<std::shared_ptr<View>>{feedbackLabel_, theTextView_,
                                                          contactLabel_, contactText_})
    view()->addSubview(v);
  // Needs all four views, as layoutFor() uses them unchecked.
  layoutFor(Application::shared().statusBarOrientation());
  auto toolbar = createToolBarWithTextViewTag();
  theTextView_->setInputAccessoryView(toolbar);
  contactText_->setInputAccessoryView(toolbar);
}

void FeedBackViewController::layoutFor(InterfaceOrientation o) {
  Frames f = framesFor(o);
  feedbackLabel_->setFrame(f.feedbackLabel);
  theTextView_->setFrame(f.content);
  contactLabel_->setFrame(f.contactLabel);
  contactText_->setFrame(f.contact);
}

void FeedBackViewController::willAnimateRotationToInterfaceOrientation(InterfaceOrientation o,
                                                                       double) {
  // A rotation can come before viewDidLoad() has made the views; the label stands for all four of
  // them.
  if (Screen::main().isPad() && feedbackLabel_) layoutFor(o);
}

std::shared_ptr<Toolbar> FeedBackViewController::createToolBarWithTextViewTag() {
  auto bar = std::make_shared<Toolbar>(Rect(0, 0, 320, 30));
  bar->setBarStyle(BarStyle::Black);
  std::weak_ptr<FeedBackViewController> weak =
      std::static_pointer_cast<FeedBackViewController>(shared_from_this());
  bar->setItems(
      {std::make_shared<BarButtonItem>(BarButtonSystemItem::FlexibleSpace),
       std::make_shared<BarButtonItem>("Done", BarButtonItemStyle::Done, [weak](BarButtonItem&) {
         if (auto self = weak.lock()) self->dismissKeyBoard();
       })});
  return bar;
}

void FeedBackViewController::textViewDidBeginEditing(TextView& v) {
  if (!Screen::main().isPad()) {
    // Moves are taken from where the container put the view (under the
    // navigation bar), so "y 0" is that place.
    Rect f = view()->frame();
    // Taken only when no rest position is held. Reading the frame again while the view is shifted
    // would make the shifted place the new rest. With a rest of 44, editing the contact puts the
    // view at 44 - 140 = -96, and going to the content puts it back at 44.
    if (!restY_) restY_ = f.y();
    if (v.tag() == kContactTag)
      view()->setFrame(Rect(f.x(), *restY_ + kEditingShift, f.width(), f.height()));
    if (v.tag() == kContentTag) view()->setFrame(Rect(f.x(), *restY_, f.width(), f.height()));
  }
  // Remembered for dismissKeyBoard(), which has no text view passed to it; at the initial 0 that
  // method does nothing.
  textViewTag_ = v.tag();
  // An empty content view keeps the focus it has just taken, so the user
  // can type the text that the send requires.
}

void FeedBackViewController::textViewDidEndEditing(TextView&) {
  if (Screen::main().isPad() || !restY_) return;
  Rect f = view()->frame();
  view()->setFrame(Rect(0, *restY_, f.width(), f.height()));
  // Cleared so that the next edit measures the rest position afresh.
  restY_.reset();
}

bool FeedBackViewController::shouldChangeTextInRange(TextView& v, TextRange,
                                                     const std::string& replacement) {
  // Return in the content moves on to the contact instead of adding a line. Only a replacement
  // that is exactly one newline counts, so a pasted text with line breaks goes in unchanged.
  if (v.tag() == kContentTag && replacement == "\n") {
    contactText_->becomeFirstResponder();
    return false;
  }
  return true;
}

void FeedBackViewController::dismissKeyBoard() {
  if (textViewTag_ == kContentTag)
    theTextView_->resignFirstResponder();
  else if (textViewTag_ == kContactTag)
    contactText_->resignFirstResponder();
}

void FeedBackViewController::commitTheFeedback() {
  // Called for its side effect: it loads the view if need be, so the text views exist before they
  // are read.
  view();
  if (theTextView_->text().empty()) return;
  // Focus is given up before the toast and the request, because the request blocks the main thread
  // until it ends.
  theTextView_->resignFirstResponder();
  contactText_->resignFirstResponder();
  alert_ = ToastAlertViewEx::initProgressWithUI(view(), localized("rz_feedback_commiting"));
  commitData();
}

std::vector<std::pair<std::string, std::string>> FeedBackViewController::feedbackPairs() const {
  // strtof stops at the first character that does not fit a number: "2.1.3" gives 2.1, and a text
  // with no leading number gives 0.
  float version = std::strtof(Device::bundleVersion().c_str(), nullptr);
  return {{"fb.platform", "1"},
          {"fb.name", userAccount_},
          {"fb.email", userAccount_},
          {"fb.content", theTextView_->text()},
          {"fb.reserve1", formatText("%f", {static_cast<double>(version)})},
          {"fb.reserve2", contactText_->text()},
          {"fb.reserve3", formatText("%@  %@", {Device::machineName(), Device::systemVersion()})},
          {"fb.text", " "}};
}

void FeedBackViewController::commitData() {
  std::string query;
  // Only values are encoded; the keys are plain literals. The separator is left out while the
  // query is empty, so it begins "fb.platform=1&fb.name=".
  for (const auto& [key, value] : feedbackPairs())
    query += (query.empty() ? "" : "&") + key + "=" + VondGlobalsCls::getUrlEncode(value);
  std::string url = AppEnvironment::shared().feedbackUrl() + kFeedbackPath + query;
  receivedData_ = VondGlobalsCls::sharedManager().httpGetEncodedUrl(url);
  // The progress toast goes on both outcomes, before either message is shown. The check covers a
  // direct call, where no toast was made.
  if (alert_) alert_->destroy();
  alert_.reset();
  if (receivedData_) {
    std::weak_ptr<FeedBackViewController> weak =
        std::static_pointer_cast<FeedBackViewController>(shared_from_this());
    // The success step waits for a later pass of the run loop and is dropped if the screen has
    // gone by then.
    RunLoop::main().post([weak] {
      if (auto self = weak.lock()) self->commitFeedCallback();
    });
    return;
  }
  alert_ = ToastAlertViewEx::initMessageWithUI(view(), localized("rz_feedback_commit_failed"));
}

void FeedBackViewController::commitFeedCallback() {
  ToastAlertViewEx::initMessageWithUI(view(), localized("rz_feedback_commit_success"));
  std::weak_ptr<FeedBackViewController> weak =
      std::static_pointer_cast<FeedBackViewController>(shared_from_this());
  // The task holds the screen weakly, so the delay does not prolong its life.
  RunLoop::main().postAfter(kPopDelay, [weak] {
    if (auto self = weak.lock()) self->popView();
  });
}

void FeedBackViewController::popView() {
  // Only this screen goes: after the user has left it nothing is popped.
  auto* nav = navigationController();
  if (nav && nav->topViewController().get() == this) nav->popViewController(true);
}

}  // namespace vond
