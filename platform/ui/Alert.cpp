#include "platform/ui/Alert.h"

#include <algorithm>

#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "platform/core/RunLoop.h"

namespace vond::platform {

namespace {

constexpr double kPanelAnimationDuration = 0.3;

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
  std::string className() const override { return "PanelOverlay"; }
  void touchesBegan(const Touch&) override {}
  void touchesMoved(const Touch&) override {}
  void touchesEnded(const Touch&) override {}
  void touchesCancelled(const Touch&) override {}
};

template <class T>
void drop(std::vector<std::shared_ptr<T>>& v, const T* p) {
  v.erase(std::remove_if(v.begin(), v.end(), [&](auto& x) { return x.get() == p; }), v.end());
}

}  // namespace

// ---- panel ----

ModalPanel::ModalPanel() {
  setBackgroundColor(Color::rgba(0.1, 0.15, 0.3, 0.92));
  setCornerRadius(10);
}

int ModalPanel::addButtonWithTitle(const std::string& title) {
  buttonTitles_.push_back(title);
  int i = int(buttonTitles_.size()) - 1;
  if (firstOtherIndex_ < 0 && i != cancelIndex_) firstOtherIndex_ = i;
  return i;
}

std::string ModalPanel::buttonTitleAtIndex(int i) const {
  return i >= 0 && i < int(buttonTitles_.size()) ? buttonTitles_[i] : "";
}

std::vector<std::string> ModalPanel::searchableTexts() const {
  std::vector<std::string> out{title_};
  return out;
}

void ModalPanel::showOver(std::shared_ptr<View> host) {
  if (!host) return;
  overlay_ = std::make_shared<PanelOverlay>(host->bounds());
  overlay_->setBackgroundColor(Color::white(0, 0.35));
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
  for (auto& b : buttons_) b->removeFromSuperview();
  buttons_.clear();
  std::weak_ptr<View> weak = weak_from_this();
  for (int i = 0; i < int(buttonTitles_.size()); ++i) {
    auto b = std::make_shared<Button>();
    b->setTitle(buttonTitles_[i]);
    b->setTag(i);
    b->setBorderWidth(1);
    b->setCornerRadius(6);
    b->setBorderColor(Color::white(1, 0.4));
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
  layoutSubviews();
}

void ModalPanel::hide() {
  visible_ = false;
  auto keep = shared_from_this();
  removeFromSuperview();
  if (overlay_) overlay_->removeFromSuperview();
  overlay_.reset();
}

void ModalPanel::layoutPanel(double width, bool sheet) {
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
  const double bh = 43, gap = 8;
  if (!sheet && buttons_.size() == 2) {
    double bw = (width - 24 - gap) / 2;
    buttons_[0]->setFrame({12, y, bw, bh});
    buttons_[1]->setFrame({12 + bw + gap, y, bw, bh});
    y += bh + gap;
  } else {
    for (auto& b : buttons_) {
      b->setFrame({12, y, width - 24, bh});
      y += bh + gap;
    }
  }
  y += 7;
  auto host = overlay_ ? overlay_->bounds() : Rect(0, 0, width, y);
  if (sheet)
    setFrame({(host.width() - width) / 2, host.height() - y, width, y});
  else
    setFrame({(host.width() - width) / 2, std::max(0.0, (host.height() - y) / 2), width, y});
}

// ---- alert ----

AlertView::AlertView(const std::string& title, const std::string& message, std::weak_ptr<AlertViewDelegate> delegate,
                     std::optional<std::string> cancelButtonTitle, std::vector<std::string> otherButtonTitles)
    : message_(message), delegate_(std::move(delegate)) {
  title_ = title;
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
  if (auto d = delegate()) d->willPresentAlertView(*this);
  shownAlerts().push_back(self);
  showOver(w->shared_from_this());
  std::weak_ptr<AlertView> weak = self;
  RunLoop::main().postAfter(kPanelAnimationDuration, [weak] {
    auto s = weak.lock();
    if (!s || !s->visible_) return;
    if (auto d = s->delegate()) d->didPresentAlertView(*s);
  });
}

void AlertView::layoutSubviews() {
  if (messageLabel_) messageLabel_->setText(message_);
  layoutPanel(284, false);
}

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

void ActionSheet::show(Origin o, View*) {
  if (visible_) return;
  Window* w = Application::shared().keyWindow();
  if (!w) return;
  origin_ = o;
  auto self = std::static_pointer_cast<ActionSheet>(shared_from_this());
  if (auto d = delegate()) d->willPresentActionSheet(*this);
  shownSheets().push_back(self);
  showOver(w->shared_from_this());
  std::weak_ptr<ActionSheet> weak = self;
  RunLoop::main().postAfter(kPanelAnimationDuration, [weak] {
    auto s = weak.lock();
    if (!s || !s->visible_) return;
    if (auto d = s->delegate()) d->didPresentActionSheet(*s);
  });
}

void ActionSheet::showInView(View* view) { show(Origin::View, view); }
void ActionSheet::showFromTabBar(TabBar* bar) { show(Origin::TabBar, reinterpret_cast<View*>(bar)); }
void ActionSheet::showFromToolbar(Toolbar* bar) { show(Origin::Toolbar, reinterpret_cast<View*>(bar)); }
void ActionSheet::showFromBarButtonItem(const std::shared_ptr<BarButtonItem>&, bool) {
  show(Origin::BarButtonItem, nullptr);
}
void ActionSheet::showFromRect(const Rect&, View* inView, bool) { show(Origin::Rect, inView); }

void ActionSheet::layoutSubviews() {
  double width = overlay_ ? std::min(overlay_->bounds().width(), Screen::main().isPad() ? 320.0 : 1e9) : 320;
  layoutPanel(width, true);
}

void ActionSheet::clickButtonAtIndex(int i) {
  auto self = std::static_pointer_cast<ActionSheet>(shared_from_this());
  if (auto d = delegate()) d->actionSheetClickedButtonAtIndex(*this, i);
  dismissWithClickedButtonIndex(i, true);
}

void ActionSheet::dismissWithClickedButtonIndex(int i, bool animated) {
  if (!visible_) return;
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
