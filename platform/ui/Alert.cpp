/*
 * Shows alerts and action sheets as panels inside a dimming or clear overlay on the key window,
 * and reports their life to a weakly held delegate. The show methods register the panel in a list
 * that keeps it alive, then showOver builds the overlay and buttons and runs the subclass's
 * layoutSubviews, which sizes the panel through layoutPanel. A tap goes through clickButtonAtIndex
 * to dismissWithClickedButtonIndex, which hides the panel and takes it off the list. Panels must
 * be owned by a shared_ptr, since showing and dismissing both call shared_from_this.
 */
#include "platform/ui/Alert.h"

#include <algorithm>

#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "platform/core/RunLoop.h"

namespace vond::platform {

namespace {

// Seconds before the delegate hears that a panel has appeared or, when animated, gone. The panel
// itself is added and removed at once.
constexpr double kPanelAnimationDuration = 0.3;

// Strong references keep an alert alive while it shows, even if the caller let go of it. The
// vector is deliberately left on the heap, so no views are destroyed during static destruction.
std::vector<std::shared_ptr<AlertView>>& shownAlerts() {
  static auto* v = new std::vector<std::shared_ptr<AlertView>>();
  return *v;
}
std::vector<std::shared_ptr<ActionSheet>>& shownSheets() {
  static auto* v = new std::vector<std::shared_ptr<ActionSheet>>();
  return *v;
}

// Covers the window while a panel shows, so taps outside it go nowhere.
class PanelOverlay : public View {
 public:
  using View::View;
  // Window::didAddSubview compares against this exact name to keep overlays above other subviews,
  // so the two must change together.
  std::string className() const override { return "PanelOverlay"; }
  void touchesBegan(const Touch&) override {}
  void touchesMoved(const Touch&) override {}
  void touchesEnded(const Touch&) override {}
  void touchesCancelled(const Touch&) override {}
};

// Erasing may release the last reference to the panel, so a caller working inside that panel must
// hold its own, as the dismiss methods do with self.
template <class T>
void drop(std::vector<std::shared_ptr<T>>& v, const T* p) {
  v.erase(std::remove_if(v.begin(), v.end(), [&](auto& x) { return x.get() == p; }), v.end());
}

const Color kAlertColor = Color::rgba(0.09, 0.14, 0.32);
const Color kSheetColor = Color::rgba(0.33, 0.37, 0.45);
const Color kBlackSheetColor = Color::rgba(0.12, 0.12, 0.13);
constexpr double kButtonHeight = 43, kButtonGap = 8, kCancelGap = 10, kSide = 12;
constexpr double kSheetPopoverWidth = 300;

// Alert buttons are light on the dark panel, the default one lighter and
// rimmed brighter; sheet buttons are light with dark titles, the
// destructive one red, cancel dark.
void styleButton(Button& b, bool sheet, bool black, ModalPanel::ButtonRole role) {
  using Role = ModalPanel::ButtonRole;
  // These starting values are the look of an alert's Normal and Cancel buttons; the branches below
  // replace them for the other cases.
  Color fill = Color::white(1, 0.12), rim = Color::white(1, 0.45), title = Color::whiteColor();
  if (!sheet) {
    if (role == Role::Default) {
      fill = Color::rgba(0.36, 0.46, 0.72);
      rim = Color::white(1, 0.85);
    }
  } else if (role == Role::Destructive) {
    fill = Color::rgba(0.86, 0.13, 0.12);
    rim = Color::rgba(0.45, 0.0, 0.0, 0.8);
  } else if (role == Role::Cancel) {
    fill = black ? Color::white(0.30) : Color::rgba(0.13, 0.15, 0.20);
    rim = Color::rgba(0, 0, 0, 0.6);
  } else {
    fill = Color::white(0.96);
    rim = Color::rgba(0, 0, 0, 0.45);
    title = Color::white(0.1);
  }
  b.setBackgroundColor(fill);
  b.setBorderWidth(role == Role::Default ? 1.5 : 1);
  b.setBorderColor(rim);
  b.setCornerRadius(7);
  b.setTitleColor(title);
  // Parsed as (sheet || Default) ? 17 : 16, so sheet buttons have size 17 whatever their role.
  b.titleLabel()->setFont(Font::boldSystemFont(sheet || role == Role::Default ? 17 : 16));
}

}  // namespace

// ---- panel ----

ModalPanel::ModalPanel() {
  // Opaque: nothing behind shows through the message or the buttons.
  setBackgroundColor(kAlertColor);
  setCornerRadius(10);
}

// Returns the new button's index. Views are made from this list in showOver, so titles should be
// added before the panel is shown.
int ModalPanel::addButtonWithTitle(const std::string& title) {
  buttonTitles_.push_back(title);
  int i = int(buttonTitles_.size()) - 1;
  if (firstOtherIndex_ < 0 && i != cancelIndex_) firstOtherIndex_ = i;
  return i;
}

std::string ModalPanel::buttonTitleAtIndex(int i) const {
  // Out-of-range indexes give an empty string, so the -1 of an absent cancel button can be passed
  // in unchecked.
  return i >= 0 && i < int(buttonTitles_.size()) ? buttonTitles_[i] : "";
}

std::vector<std::string> ModalPanel::searchableTexts() const {
  std::vector<std::string> out{title_};
  return out;
}

void ModalPanel::showOver(std::shared_ptr<View> host) {
  if (!host) return;
  overlay_ = std::make_shared<PanelOverlay>(host->bounds());
  overlay_->setBackgroundColor(Color::white(0, 0.4));
  // Lets the overlay follow the window's size when it rotates; the panels place themselves by the
  // overlay's bounds.
  overlay_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
  if (!titleLabel_) {
    titleLabel_ = std::make_shared<Label>();
    titleLabel_->setBackgroundColor(Color::clear());
    titleLabel_->setTextColor(Color::whiteColor());
    titleLabel_->setFont(Font::boldSystemFont(18));
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setNumberOfLines(0);
    insertSubview(titleLabel_, 0);
  }
  // A panel can be shown again after it was hidden, and its titles, roles or style may have
  // changed meanwhile, so the buttons are rebuilt while the title label is reused.
  for (auto& b : buttons_) b->removeFromSuperview();
  buttons_.clear();
  // The panel owns its buttons and they own their actions, so a strong pointer here would form a
  // cycle and the panel would not be freed.
  std::weak_ptr<View> weak = weak_from_this();
  for (int i = 0; i < int(buttonTitles_.size()); ++i) {
    auto b = std::make_shared<Button>();
    b->setTitle(buttonTitles_[i]);
    b->setTag(i);
    auto* sheet = dynamic_cast<ActionSheet*>(this);
    bool black = sheet && (sheet->actionSheetStyle() == ActionSheetStyle::BlackOpaque ||
                           sheet->actionSheetStyle() == ActionSheetStyle::BlackTranslucent);
    styleButton(*b, sheet != nullptr, black, roleOfButton(i));
    b->setAccessibilityLabel(buttonTitles_[i]);
    b->addTarget(std::function<void()>([weak, i] {
                   if (auto s = std::static_pointer_cast<ModalPanel>(weak.lock())) s->clickButtonAtIndex(i);
                 }),
                 TouchUpInside);
    buttons_.push_back(b);
    addSubview(b);
  }
  overlay_->addSubview(shared_from_this());
  host->addSubview(overlay_);
  visible_ = true;
  setNeedsLayout();
  // Laid out directly so that the frames are right when this returns, not after some later layout
  // pass.
  layoutSubviews();
}

void ModalPanel::hide() {
  visible_ = false;
  // The overlay may hold the last reference to the panel, so this one keeps the object valid until
  // the method ends.
  auto keep = shared_from_this();
  removeFromSuperview();
  if (overlay_) overlay_->removeFromSuperview();
  overlay_.reset();
}

// y runs down the panel as parts are placed. A title 24 high sits at 15 and moves y to 15 + 24 + 8
// = 47 for the message; an empty title or message takes no room.
double ModalPanel::layoutPanel(double width, bool sheet) {
  double y = 15;
  if (titleLabel_) {
    titleLabel_->setText(title_);
    titleLabel_->setHidden(title_.empty());
    if (!title_.empty()) {
      Size s = measureText(title_, titleLabel_->font(), width - 24, 0, LineBreakMode::WordWrap);
      titleLabel_->setFrame({12, y, width - 24, s.height});
      y += s.height + 8;
    }
  }
  if (messageLabel_ && !messageLabel_->text().empty()) {
    Size s = measureText(messageLabel_->text(), messageLabel_->font(), width - 24, 0, LineBreakMode::WordWrap);
    messageLabel_->setFrame({12, y, width - 24, s.height});
    y += s.height + 8;
  }
  // Subviews a caller added lie where the caller put them.
  for (auto& v : subviews())
    if (v != titleLabel_ && v != messageLabel_ &&
        std::find(buttons_.begin(), buttons_.end(), v) == buttons_.end())
      y = std::max(y, v->frame().maxY() + 8);
  // The wider margin is for sheets broader than the popover width; a popover, at exactly 300,
  // keeps 12 like an alert.
  double side = sheet && width > kSheetPopoverWidth ? 20 : kSide;
  // Two alert buttons share a row. At width 284 each is (284 - 24 - 8) / 2 = 126 wide, at x = 12
  // and x = 146. With one, or three and more, they are stacked.
  if (!sheet && buttons_.size() == 2) {
    double bw = (width - 2 * side - kButtonGap) / 2;
    buttons_[0]->setFrame({side, y, bw, kButtonHeight});
    buttons_[1]->setFrame({side + bw + kButtonGap, y, bw, kButtonHeight});
    y += kButtonHeight + kButtonGap;
  } else {
    for (int i = 0; i < int(buttons_.size()); ++i) {
      // The i > 0 test spares a cancel button in first place the extra gap, as there is nothing
      // above to set it apart from.
      if (sheet && i == cancelIndex_ && i > 0) y += kCancelGap;  // cancel stands apart
      buttons_[i]->setFrame({side, y, width - 2 * side, kButtonHeight});
      y += kButtonHeight + kButtonGap;
    }
  }
  // With the gap of 8 already added after the last button, this makes a bottom margin of 15, equal
  // to the top one.
  return y + 7;
}

// ---- alert ----

AlertView::AlertView(const std::string& title, const std::string& message, std::weak_ptr<AlertViewDelegate> delegate,
                     std::optional<std::string> cancelButtonTitle, std::vector<std::string> otherButtonTitles)
    : message_(message), delegate_(std::move(delegate)) {
  title_ = title;
  // Added by hand because cancelIndex_ is still -1 here, so addButtonWithTitle would record the
  // cancel button as the first other one.
  if (cancelButtonTitle) {
    buttonTitles_.push_back(*cancelButtonTitle);
    cancelIndex_ = 0;
  }
  for (auto& t : otherButtonTitles) addButtonWithTitle(t);
}

std::vector<std::shared_ptr<AlertView>> AlertView::visibleAlerts() { return shownAlerts(); }

void AlertView::show() {
  if (visible_) return;
  Window* w = Application::shared().keyWindow();
  // Without a key window nothing is shown and the delegate is told nothing.
  if (!w) return;
  auto self = std::static_pointer_cast<AlertView>(shared_from_this());
  if (!messageLabel_) {
    messageLabel_ = std::make_shared<Label>();
    messageLabel_->setBackgroundColor(Color::clear());
    messageLabel_->setTextColor(Color::whiteColor());
    messageLabel_->setFont(Font::systemFont(16));
    messageLabel_->setTextAlignment(TextAlignment::Center);
    messageLabel_->setNumberOfLines(0);
    insertSubview(messageLabel_, 0);
  }
  messageLabel_->setText(message_);
  // Called before the buttons are built, so the delegate can still change the title, the message
  // or the buttons.
  if (auto d = delegate()) d->willPresentAlertView(*this);
  shownAlerts().push_back(self);
  showOver(w->shared_from_this());
  std::weak_ptr<AlertView> weak = self;
  RunLoop::main().postAfter(kPanelAnimationDuration, [weak] {
    auto s = weak.lock();
    // An alert dismissed before the delay ran out gets no didPresentAlertView.
    if (!s || !s->visible_) return;
    if (auto d = s->delegate()) d->didPresentAlertView(*s);
  });
}

void AlertView::layoutSubviews() {
  // Read again here so that setMessage on a visible alert takes effect at the next layout.
  if (messageLabel_) messageLabel_->setText(message_);
  constexpr double width = 284;
  double h = layoutPanel(width, false);
  Rect host = overlay_ ? overlay_->bounds() : Rect(0, 0, width, h);
  // Centred in the overlay: in 320 by 480, a panel 180 high goes to x = 18, y = 150. One taller
  // than the overlay starts at the top edge.
  setFrame({(host.width() - width) / 2, std::max(0.0, (host.height() - h) / 2), width, h});
}

// The last position is tested first, so a cancel button that is the alert's sole button is drawn
// as Default.
ModalPanel::ButtonRole AlertView::roleOfButton(int i) const {
  return i == numberOfButtons() - 1 ? ButtonRole::Default : i == cancelIndex_ ? ButtonRole::Cancel : ButtonRole::Normal;
}

// The click is reported before the dismissal. If the delegate dismisses the alert in that
// callback, the call below finds it no longer visible and does nothing.
void AlertView::clickButtonAtIndex(int i) {
  auto self = std::static_pointer_cast<AlertView>(shared_from_this());
  if (auto d = delegate()) d->alertViewClickedButtonAtIndex(*this, i);
  dismissWithClickedButtonIndex(i, true);
}

void AlertView::dismissWithClickedButtonIndex(int i, bool animated) {
  if (!visible_) return;
  auto self = std::static_pointer_cast<AlertView>(shared_from_this());
  if (auto d = delegate()) d->alertViewWillDismissWithButtonIndex(*this, i);
  hide();
  drop(shownAlerts(), this);
  // Holds the alert strongly, since it has just left the list and may have no other owner until
  // the delayed call. The delegate is looked up when the call runs, so one destroyed by then is
  // skipped.
  auto done = [self, i] {
    if (auto d = self->delegate()) d->alertViewDidDismissWithButtonIndex(*self, i);
  };
  if (animated)
    RunLoop::main().postAfter(kPanelAnimationDuration, done);
  else
    done();
}

std::string AlertView::describe() const {
  std::string s = View::describe() + " title=\"" + title_ + "\" message=\"" + message_ + "\" buttons=[";
  for (size_t i = 0; i < buttonTitles_.size(); ++i) s += (i ? ", \"" : "\"") + buttonTitles_[i] + "\"";
  return s + "]";
}

std::vector<std::string> AlertView::searchableTexts() const { return {title_, message_}; }

// ---- action sheet ----

ActionSheet::ActionSheet(const std::string& title, std::weak_ptr<ActionSheetDelegate> delegate,
                         std::optional<std::string> cancelButtonTitle,
                         std::optional<std::string> destructiveButtonTitle, std::vector<std::string> otherButtonTitles)
    : delegate_(std::move(delegate)) {
  title_ = title;
  // With a destructive button, two others and cancel, the indexes are 0, 1, 2 and 3, and
  // firstOtherIndex_ is 1. Without the destructive one they move down by one.
  if (destructiveButtonTitle) {
    buttonTitles_.push_back(*destructiveButtonTitle);
    destructiveIndex_ = 0;
  }
  for (auto& t : otherButtonTitles) {
    buttonTitles_.push_back(t);
    if (firstOtherIndex_ < 0) firstOtherIndex_ = int(buttonTitles_.size()) - 1;
  }
  if (cancelButtonTitle) {
    buttonTitles_.push_back(*cancelButtonTitle);
    cancelIndex_ = int(buttonTitles_.size()) - 1;
  }
}

std::vector<std::shared_ptr<ActionSheet>> ActionSheet::visibleSheets() { return shownSheets(); }

void ActionSheet::show(Origin o, const Rect& anchor) {
  if (visible_) return;
  Window* w = Application::shared().keyWindow();
  if (!w) return;
  // Both must be set before isShownAsPopover is asked below, because it decides from them.
  origin_ = o;
  anchor_ = anchor;
  bool black = style_ == ActionSheetStyle::BlackOpaque || style_ == ActionSheetStyle::BlackTranslucent;
  setBackgroundColor(black ? kBlackSheetColor : kSheetColor);
  // Full width at the bottom: square corners; as a popover: rounded, rimmed.
  setCornerRadius(isShownAsPopover() ? 8 : 0);
  setBorderWidth(isShownAsPopover() ? 1.5 : 0);
  setBorderColor(Color::white(1, 0.8));
  auto self = std::static_pointer_cast<ActionSheet>(shared_from_this());
  if (auto d = delegate()) d->willPresentActionSheet(*this);
  shownSheets().push_back(self);
  showOver(w->shared_from_this());
  // A popover leaves what is around it as it is.
  if (isShownAsPopover()) overlay_->setBackgroundColor(Color::clear());
  // showOver styles a new title label for an alert, so the sheet's font and colour have to be set
  // after it. The second layout is needed because the title's height depends on the font.
  titleLabel_->setFont(Font::systemFont(14));
  titleLabel_->setTextColor(Color::white(1, 0.85));
  setNeedsLayout();
  layoutSubviews();
  std::weak_ptr<ActionSheet> weak = self;
  RunLoop::main().postAfter(kPanelAnimationDuration, [weak] {
    auto s = weak.lock();
    if (!s || !s->visible_) return;
    if (auto d = s->delegate()) d->didPresentActionSheet(*s);
  });
}

namespace {
// Without a view the rectangle is taken to be in window coordinates already.
Rect inWindow(const View* v, const Rect& r) { return v ? v->convertRectToView(r, nullptr) : r; }
}  // namespace

// A null view gives an empty anchor, which isShownAsPopover rejects, so the sheet falls back to
// the bottom of the window.
void ActionSheet::showInView(View* view) { show(Origin::View, view ? inWindow(view, view->bounds()) : Rect()); }
void ActionSheet::showFromTabBar(TabBar* bar) { show(Origin::TabBar, bar ? inWindow(bar, bar->bounds()) : Rect()); }
void ActionSheet::showFromToolbar(Toolbar* bar) { show(Origin::Toolbar, bar ? inWindow(bar, bar->bounds()) : Rect()); }
void ActionSheet::showFromBarButtonItem(const std::shared_ptr<BarButtonItem>& item, bool) {
  auto v = item ? item->barView() : nullptr;
  show(Origin::BarButtonItem, v ? inWindow(v.get(), v->bounds()) : Rect());
}
void ActionSheet::showFromRect(const Rect& r, View* inView, bool) { show(Origin::Rect, inWindow(inView, r)); }

bool ActionSheet::isShownAsPopover() const {
  return Screen::main().isPad() && origin_ != Origin::TabBar && origin_ != Origin::Toolbar && !anchor_.isEmpty();
}

void ActionSheet::layoutSubviews() {
  Rect host = overlay_ ? overlay_->bounds() : Rect(0, 0, 320, 480);
  if (!isShownAsPopover()) {
    // On the pad the bottom sheet is at most 320 wide and centred: in a host 768 wide it starts at
    // x = 224.
    double width = Screen::main().isPad() ? std::min(host.width(), 320.0) : host.width();
    double h = layoutPanel(width, true);
    setFrame({(host.width() - width) / 2, host.height() - h, width, h});
    return;
  }
  double width = kSheetPopoverWidth;
  double h = layoutPanel(width, true);
  Rect a = anchor_;
  // Centred on the anchor but kept 10 from the sides. With a host 768 wide and an anchor centred
  // at 750, 600 is cut to 768 - 300 - 10 = 458. The inner max keeps the upper bound from falling
  // below the lower one, which std::clamp requires.
  double x = std::clamp(a.midX() - width / 2, 10.0, std::max(10.0, host.width() - width - 10));
  double y;
  if (origin_ == Origin::View) {
    y = a.midY() - h / 2;  // in the middle of the view
  } else if (a.maxY() + 8 + h <= host.height()) {
    y = a.maxY() + 8;  // below what it was shown from
  } else {
    y = a.minY() - 8 - h;
  }
  // Applied last, so staying inside the window wins over staying clear of the anchor.
  setFrame({x, std::clamp(y, 0.0, std::max(0.0, host.height() - h)), width, h});
}

// If both indexes name the same button, the destructive look wins.
ModalPanel::ButtonRole ActionSheet::roleOfButton(int i) const {
  return i == destructiveIndex_ ? ButtonRole::Destructive : i == cancelIndex_ ? ButtonRole::Cancel : ButtonRole::Normal;
}

void ActionSheet::clickButtonAtIndex(int i) {
  auto self = std::static_pointer_cast<ActionSheet>(shared_from_this());
  if (auto d = delegate()) d->actionSheetClickedButtonAtIndex(*this, i);
  dismissWithClickedButtonIndex(i, true);
}

void ActionSheet::dismissWithClickedButtonIndex(int i, bool animated) {
  if (!visible_) return;
  // Hiding and dropping the sheet can release its other owners, so this reference must be taken
  // before them.
  auto self = std::static_pointer_cast<ActionSheet>(shared_from_this());
  if (auto d = delegate()) d->actionSheetWillDismissWithButtonIndex(*this, i);
  hide();
  drop(shownSheets(), this);
  auto done = [self, i] {
    if (auto d = self->delegate()) d->actionSheetDidDismissWithButtonIndex(*self, i);
  };
  if (animated)
    RunLoop::main().postAfter(kPanelAnimationDuration, done);
  else
    done();
}

std::string ActionSheet::describe() const {
  std::string s = View::describe() + " title=\"" + title_ + "\" buttons=[";
  for (size_t i = 0; i < buttonTitles_.size(); ++i) s += (i ? ", \"" : "\"") + buttonTitles_[i] + "\"";
  return s + "]";
}

}  // namespace vond::platform
