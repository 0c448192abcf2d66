/*
 * Builds toasts as plain views laid over a parent. Each init form makes a toast with the parent's
 * frame, fills it with the ToastContent helpers, attaches it with show() and, for the timed forms,
 * schedules its removal. Panels are centred by one of two rules: from the toast's own frame, or
 * from the parent's centre, which the plain message form reapplies when the device turns. The
 * transfer form also takes progress texts and a cancel button, whose handler tells the delegate
 * before removing the toast.
 */
#include "shell/ToastAlertViewEx.h"

#include <cmath>

#include "platform/core/Localized.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageNamed.h"
#include "shell/ToastContent.h"

namespace vond {

using namespace platform;

namespace {
constexpr double kMessageSeconds = 2.5;
constexpr double kMessageImageSeconds = 5.0;
// Needed because the clear panel has no background image to take its size from.
const Size kClearPanel{284, 130};
}  // namespace

ToastAlertViewEx::ToastAlertViewEx(const Rect& frame) : View(frame) {}

// Only the plain message form registers an observer, so the token may be empty. Without the
// removal the notification centre would keep a handler for a toast that is gone.
ToastAlertViewEx::~ToastAlertViewEx() {
  if (orientationToken_) NotificationCenter::defaultCenter().removeObserver(orientationToken_);
}

std::shared_ptr<ToastAlertViewEx> ToastAlertViewEx::makeOver(const ViewPtr& parent) {
  // The parent's frame as it stands (in the parent's superview's
  // coordinates); no parent gives a zero frame.
  return std::make_shared<ToastAlertViewEx>(parent ? parent->frame() : Rect());
}

// Without a parent the toast is never attached, and lives only as long as the caller's pointer or
// a pending destroy.
void ToastAlertViewEx::show(const ViewPtr& parent) {
  if (parent) parent->addSubview(shared_from_this());
}

void ToastAlertViewEx::destroy() { removeFromSuperview(); }

void ToastAlertViewEx::destroyAfter(double seconds) {
  // The pending destroy keeps the toast alive; one already removed stays removed.
  auto self = std::static_pointer_cast<ToastAlertViewEx>(shared_from_this());
  RunLoop::main().postAfter(seconds, [self] { self->destroy(); });
}

// Centres the panel inside the toast: 284 by 130 in a 320 by 480 frame lands at (18, 175). With
// the swap in landscape the same frame counts as 480 by 320, giving (98, 95). It reads the panel's
// size, so the panel must have its final size first.
void ToastAlertViewEx::placeByFrameRule(bool swapInLandscape) {
  if (!panel_) return;
  double W = frame().width(), H = frame().height();
  if (swapInLandscape && isLandscape(Application::shared().statusBarOrientation())) std::swap(W, H);
  Size s = panel_->frame().size;
  panel_->setFrame({(W - s.width) * 0.5, (H - s.height) * 0.5, s.width, s.height});
}

// Needs panel_ and superView_ set beforehand; if the parent is gone the panel stays where it is.
// For a 320 by 480 parent at the origin the centre is (160, 240), and (240, 160) once swapped.
void ToastAlertViewEx::placeByMessageRule() {
  auto parent = superView_.lock();
  if (!panel_ || !parent) return;
  Point c = parent->center();
  // Only a direct child of the main window turns its centre with a
  // landscape status bar; a nested parent is already turned with the window.
  auto holder = parent->superview();
  Window* window = Application::shared().keyWindow();
  if (isLandscape(Application::shared().statusBarOrientation()) && holder && holder.get() == window)
    std::swap(c.x, c.y);
  panel_->setCenter(c);
}

void ToastAlertViewEx::orientationChanged() { placeByMessageRule(); }

// ---- the forms ----

std::shared_ptr<ToastAlertViewEx> ToastAlertViewEx::initMessageWithUI(const ViewPtr& parent,
                                                                      const std::string& message) {
  auto t = makeOver(parent);
  auto bg = std::make_shared<ImageView>(imageNamed("images/tips_small_bg.png"));
  t->panel_ = bg;
  t->superView_ = parent;
  t->addSubview(bg);
  t->labelMsg_ = addToastLabel(*bg, {0, 0, 284, 50}, message, 2);
  t->placeByMessageRule();
  // The notification centre holds the handler until the destructor removes it, so a strong capture
  // would stop that destructor from ever running.
  std::weak_ptr<ToastAlertViewEx> weak = t;
  t->orientationToken_ = NotificationCenter::defaultCenter().addObserver(
      kDeviceOrientationDidChangeNotification, nullptr, [weak](const Notification&) {
        if (auto s = weak.lock()) s->orientationChanged();
      });
  t->show(parent);
  t->destroyAfter(kMessageSeconds);
  return t;
}

std::shared_ptr<ToastAlertViewEx> ToastAlertViewEx::initMessageImageWithUI(
    const ViewPtr& parent, const std::string& message, const std::string& imageName,
    bool autoRelease) {
  auto t = makeOver(parent);
  auto bg = std::make_shared<ImageView>(imageNamed("images/tips_big_bg.png"));
  bg->setUserInteractionEnabled(true);
  t->panel_ = bg;
  t->addSubview(bg);
  auto icon = std::make_shared<ImageView>(imageNamed(imageName));
  // The icon keeps its image's own size. From top 34 it may be 46 points high before it reaches
  // the label at 80.
  icon->setFrame({120, 34, icon->frame().width(), icon->frame().height()});
  bg->addSubview(icon);
  t->labelMsg_ = addToastLabel(*bg, {0, 80, 284, 50}, message, 2);
  // This form neither sets superView_ nor observes rotation, so the panel is placed once, without
  // a landscape swap.
  t->placeByFrameRule(false);
  t->show(parent);
  // Without autoRelease the toast stays until destroy() is called or its parent lets it go.
  if (autoRelease) t->destroyAfter(kMessageImageSeconds);
  return t;
}

std::shared_ptr<ToastAlertViewEx> ToastAlertViewEx::initFileProgressWithUI(
    const ViewPtr& parent, const std::string& message, const std::string& fileName) {
  auto t = makeOver(parent);
  auto bg = std::make_shared<ImageView>(imageNamed("images/tips_big_bg.png"));
  bg->setUserInteractionEnabled(true);
  t->panel_ = bg;
  t->addSubview(bg);
  // The name and the progress text share a row: the name ends at 20 + 150 = 170, where the
  // progress label begins.
  addToastLabel(*bg, {20, 50, 150, 20}, fileName, 1);
  // This is the only form that sets labelProgress_; on the others setProgressMessage changes
  // nothing.
  t->labelProgress_ = addToastLabel(*bg, {170, 50, 80, 20}, message, 1);
  addToastSpinner(*bg, {140, 95});
  // The button sits inside the toast, so a strong capture in its action would form a cycle and the
  // toast would never be freed.
  std::weak_ptr<ToastAlertViewEx> weak = t;
  addToastCancelButton(*bg, [weak] {
    if (auto s = weak.lock()) s->onclickCancelButton();
  });
  t->placeByFrameRule(false);
  t->show(parent);
  return t;
}

// Has no panel and ignores the message; the spinner lies directly on the toast, which carries the
// given tag.
std::shared_ptr<ToastAlertViewEx> ToastAlertViewEx::initProgressClearColorWithUI(
    const ViewPtr& parent, const std::string& /*message*/, int tag) {
  auto t = makeOver(parent);
  t->setTag(tag);
  Rect f = parent ? parent->frame() : Rect();
  // Half the size, not the parent's centre, because the point is in the toast's own coordinates:
  // (160, 240) for a 320 by 480 parent wherever it lies. No parent gives (0, 0).
  addToastSpinner(*t, {f.width() / 2, f.height() / 2});
  t->show(parent);
  return t;
}

std::shared_ptr<ToastAlertViewEx> ToastAlertViewEx::initProgressClearColorWithUI(
    const ViewPtr& parent, const std::string& message) {
  auto t = makeOver(parent);
  auto panel = std::make_shared<View>(Rect({0, 0}, kClearPanel));
  panel->setBackgroundColor(Color::clear());
  t->panel_ = panel;
  t->addSubview(panel);
  t->labelMsg_ = addToastLabel(*panel, {0, 40, 284, 50}, message, 1);
  addToastSpinner(*panel, {140, 100});
  t->placeByFrameRule(false);
  t->show(parent);
  return t;
}

std::shared_ptr<ToastAlertViewEx> ToastAlertViewEx::initProgressWithUI(const ViewPtr& parent,
                                                                       const std::string& message) {
  auto t = makeOver(parent);
  auto bg = std::make_shared<ImageView>(imageNamed("images/tips_big_bg.png"));
  bg->setUserInteractionEnabled(true);
  t->panel_ = bg;
  t->addSubview(bg);
  t->labelMsg_ = addToastLabel(*bg, {0, 40, 284, 50}, message, 1);
  addToastSpinner(*bg, {140, 100});
  // The one form that swaps width and height in landscape. It reads the status bar's orientation
  // once, so a later turn does not move the panel.
  t->placeByFrameRule(true);
  t->show(parent);
  return t;
}

// ---- operations ----

void ToastAlertViewEx::onclickCancelButton() {
  bIsCancel_ = true;
  if (auto d = delegate_.lock()) d->toastAlertOnClickCancelBtn(isUploadFile_);
  destroy();
}

// Captures the text by value and the toast weakly: an update that reaches the main thread after
// the toast has gone does nothing.
void ToastAlertViewEx::setProgressMessage(const std::string& text) {
  std::weak_ptr<ToastAlertViewEx> weak =
      std::static_pointer_cast<ToastAlertViewEx>(shared_from_this());
  RunLoop::main().performOnMainThread(
      [weak, text] {
        if (auto s = weak.lock())
          if (s->labelProgress_) s->labelProgress_->setText(text);
      },
      true);
}

// Format, fraction and speed are combined on the calling thread; setProgressMessage then moves the
// finished text to the main thread.
void ToastAlertViewEx::setProgress(float fraction) {
  setProgressMessage(toastProgressText(processFormat_, fraction, speed_.load()));
}

void ToastAlertViewEx::callbackError(const std::string& requestError) {
  // Logs the error and leaves the toast on screen. Passing the text as an argument to "%s" keeps
  // percent signs in it from being read as format codes.
  vlog("%s", requestError.c_str());
}

}  // namespace vond
