/*
 * Shows one child controller's view at a time, with a row of item buttons along the bottom edge to
 * change between them. A tap travels from a button's target through the bar's onSelect to
 * userSelect, which asks the delegate before going on to setSelectedIndex; code that calls
 * setSelectedIndex directly reaches no delegate. The selected index is held both in the controller
 * and in the bar, so a change has to be written to the two together. Tabs can be set and selected
 * before the view exists: loadView later puts the chosen child in place.
 */
#include "platform/ui/TabBarController.h"

#include <algorithm>

#include "platform/ui/ControllerViews.h"
#include "platform/ui/NavigationController.h"

namespace vond::platform {

// ---- tab bar button ----

namespace {
constexpr double kTabImageSide = 30;  // the image's box: larger images shrink to it
constexpr double kTabImageTop = 4;
constexpr double kTabTitleHeight = 12;
constexpr double kTabBadgeHeight = 18;
constexpr double kTabMaxItemWidth = 120;
}  // namespace

TabBarButton::TabBarButton(std::shared_ptr<TabBarItem> item) : item_(std::move(item)) {
  setAccessibilityLabel(item_->title());
}

Rect TabBarButton::imageRect() const {
  double w = kTabImageSide, h = kTabImageSide;
  if (const Image& img = item_->image()) {
    auto s = img.size();
    // The cap of 1 keeps small images at their own size, and max(1, ...) avoids a division by zero
    // for an empty one. A 60x40 image gives min(1, 0.5, 0.75) = 0.5, so it is drawn 30x20 at y = 4
    // + 5 = 9.
    double k = std::min({1.0, kTabImageSide / std::max(1.0, s.width), kTabImageSide / std::max(1.0, s.height)});
    w = s.width * k;
    h = s.height * k;
  }
  return {(bounds().width() - w) / 2, kTabImageTop + (kTabImageSide - h) / 2, w, h};
}

Rect TabBarButton::titleRect() const {
  return {2, bounds().height() - kTabTitleHeight - 2, std::max(0.0, bounds().width() - 4), kTabTitleHeight};
}

Rect TabBarButton::badgeRect() const {
  const auto& badge = item_->badgeValue();
  if (!badge) return {};
  // An empty badge string still draws a badge, at the minimum width of 18; only nullopt means
  // none.
  double tw = badge->empty() ? 0 : measureText(*badge, badgeFont()).width;
  double w = std::max(kTabBadgeHeight, tw + 10);
  // Its left edge a little inside the image's right edge, kept in the place.
  double x = std::min(imageRect().maxX() - 9, bounds().width() - w - 1);
  // In a 64-point place with a 30-point image (right edge 47), an 18-wide badge starts at min(38,
  // 45) = 38, while a 40-wide one is pushed left to min(38, 23) = 23.
  return {std::max(0.0, x), 1, w, kTabBadgeHeight};
}

std::string TabBarButton::describe() const {
  return View::describe() + " title=\"" + item_->title() + "\"" + (isSelected() ? " selected" : "");
}

// ---- tab bar ----

TabBar::TabBar(const Rect& frame) : View(frame) {
  setBackgroundColor(Color::white(0.1));
  setAutoresizingMask(FlexibleWidth | FlexibleTopMargin);
}

// Replaces all the buttons but keeps the selected index, even one past the new end. The bar must
// already be owned by a shared_ptr, or the weak pointer for the taps stays empty and they do
// nothing.
void TabBar::setItems(std::vector<std::shared_ptr<TabBarItem>> items) {
  items_ = std::move(items);
  for (auto& b : buttons_) b->removeFromSuperview();
  buttons_.clear();
  std::weak_ptr<View> weak = weak_from_this();
  for (size_t i = 0; i < items_.size(); ++i) {
    auto b = std::make_shared<TabBarButton>(items_[i]);
    b->setTag(int(i));
    b->setSelected(int(i) == selected_);
    // The bar owns the button and the button owns this closure, so a strong pointer here would be
    // a cycle. The enabled flag is read at the tap, so changing it needs no new setItems call.
    b->addTarget(std::function<void()>([weak, i] {
                   auto s = std::static_pointer_cast<TabBar>(weak.lock());
                   if (s && s->onSelect && s->items_[i]->isEnabled()) s->onSelect(int(i));
                 }),
                 TouchUpInside);
    buttons_.push_back(b);
    addSubview(b);
  }
  layoutSubviews();
}

std::shared_ptr<View> TabBar::itemView(int i) const {
  return i >= 0 && i < int(buttons_.size()) ? buttons_[i] : nullptr;
}

// Changes the highlight only and does not call onSelect, so the controller can call it from its
// own selection code without a loop.
void TabBar::setSelectedIndex(int i) {
  selected_ = i;
  for (size_t k = 0; k < buttons_.size(); ++k) buttons_[k]->setSelected(int(k) == i);
}

void TabBar::layoutSubviews() {
  if (buttons_.empty()) return;
  // On a wide bar the items keep a phone-like width, centred together.
  double w = std::min(kTabMaxItemWidth, bounds().width() / buttons_.size());
  // Five items on a 320-point bar get 64 points each and x0 = 0; four on a 768-point bar stop at
  // 120 each and start at (768 - 480) / 2 = 144.
  double x0 = (bounds().width() - w * buttons_.size()) / 2;
  for (size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->setFrame({x0 + w * i, 1, w, bounds().height() - 2});
}

std::string TabBar::describe() const {
  std::string s = View::describe() + " selected=" + std::to_string(selected_);
  for (auto& i : items_)
    if (i->badgeValue()) s += " badge[" + i->title() + "]=\"" + *i->badgeValue() + "\"";
  return s;
}

// ---- tab bar controller ----

TabBarController::TabBarController() = default;

// Made on first use, because setViewControllers may need the bar before the view is loaded and
// weak_from_this gives nothing inside the constructor.
std::shared_ptr<TabBar> TabBarController::tabBar() {
  if (!bar_) {
    Rect f = Screen::main().applicationFrame();
    bar_ = std::make_shared<TabBar>(Rect(0, f.height() - kTabBarHeight, f.width(), kTabBarHeight));
    std::weak_ptr<ViewController> weak = weak_from_this();
    bar_->onSelect = [weak](int i) {
      if (auto s = std::static_pointer_cast<TabBarController>(weak.lock())) s->userSelect(i);
    };
  }
  return bar_;
}

void TabBarController::loadView() {
  auto v = makeContainerView(*this);
  setView(v);
  v->addSubview(tabBar());
  // Index 0 puts the child behind the bar.
  if (auto c = selectedViewController()) v->insertSubview(c->view(), 0);
  layoutContent();
}

// With a 460-point view the child gets 411 points above the bar, or all 460 when the bar is
// hidden. Before loading nothing is placed; loadView calls this again and applies the stored
// hidden flag.
void TabBarController::layoutContent() {
  if (!isViewLoaded()) return;
  auto v = view();
  double w = v->bounds().width(), h = v->bounds().height();
  bar_->setHidden(barHidden_);
  bar_->setFrame({0, h - kTabBarHeight, w, kTabBarHeight});
  if (auto c = selectedViewController(); c && c->isViewLoaded())
    c->view()->setFrame({0, 0, w, barHidden_ ? h : h - kTabBarHeight});
}

void TabBarController::setTabBarHidden(bool hidden) {
  barHidden_ = hidden;
  layoutContent();
}

void TabBarController::setViewControllers(std::vector<std::shared_ptr<ViewController>> vcs, bool) {
  auto old = selectedViewController();
  // Read before the children change, so the appearance calls below go by the state at entry.
  bool onScreen = isShown();
  for (auto& c : tabs_) removeChild(c.get());
  tabs_ = std::move(vcs);
  for (auto& c : tabs_) {
    addChild(c);
    if (auto nav = std::dynamic_pointer_cast<NavigationController>(c)) nav->ensureLinked();
  }
  std::vector<std::shared_ptr<TabBarItem>> items;
  for (auto& c : tabs_) items.push_back(c->tabBarItem());
  tabBar()->setItems(items);
  // The index is kept where it still fits: tab 3 of a longer list becomes 1 when two tabs remain.
  // The empty case is separate because std::clamp needs its upper bound not to be below the lower
  // one.
  selected_ = tabs_.empty() ? 0 : std::clamp(selected_, 0, int(tabs_.size()) - 1);
  bar_->setSelectedIndex(selected_);
  auto now = selectedViewController();
  // When the same controller is still selected its view stays where it is and gets no appearance
  // calls.
  if (!isViewLoaded() || old == now) return;
  if (now) now->view();
  if (onScreen && old) old->beginAppearanceTransition(false, false);
  if (onScreen && now) now->beginAppearanceTransition(true, false);
  if (old && old->isViewLoaded()) old->view()->removeFromSuperview();
  if (now) view()->insertSubview(now->view(), 0);
  layoutContent();
  if (onScreen && old) old->endAppearanceTransition();
  if (onScreen && now) now->endAppearanceTransition();
}

std::shared_ptr<ViewController> TabBarController::selectedViewController() const {
  return selected_ >= 0 && selected_ < int(tabs_.size()) ? tabs_[selected_] : nullptr;
}

void TabBarController::setSelectedViewController(const ViewController* vc) {
  for (size_t i = 0; i < tabs_.size(); ++i)
    if (tabs_[i].get() == vc) setSelectedIndex(int(i));
}

void TabBarController::setSelectedIndex(int i) {
  if (i < 0 || i >= int(tabs_.size())) return;
  // Choosing the current tab again is a no-op only when its view is in place; otherwise the code
  // below goes on to install it.
  if (i == selected_ && (!isViewLoaded() || selectedViewController()->isViewLoaded())) {
    if (isViewLoaded() && selectedViewController()->view()->superview()) return;
  }
  auto old = selectedViewController();
  selected_ = i;
  tabBar()->setSelectedIndex(i);
  auto now = selectedViewController();
  if (!isViewLoaded()) return;
  bool onScreen = isShown();
  if (old == now && now->isViewLoaded() && now->view()->superview()) return;
  // Loads the view before the transition begins, so the child has one when it is told it will
  // appear. The swap of views then happens between the begin and end calls.
  now->view();
  if (onScreen && old && old != now) old->beginAppearanceTransition(false, false);
  if (onScreen) now->beginAppearanceTransition(true, false);
  if (old && old != now && old->isViewLoaded()) old->view()->removeFromSuperview();
  view()->insertSubview(now->view(), 0);
  layoutContent();
  if (onScreen && old && old != now) old->endAppearanceTransition();
  if (onScreen) now->endAppearanceTransition();
}

// The delegate is asked, and told afterwards, even when the tapped tab is already selected. The
// local strong pointers keep the controller and the delegate alive through the callbacks.
void TabBarController::userSelect(int index) {
  if (index < 0 || index >= int(tabs_.size())) return;
  auto vc = tabs_[index];
  auto d = delegate();
  if (d && !d->shouldSelectViewController(*this, *vc)) return;
  if (index != selected_) {
    setSelectedIndex(index);
  } else if (auto nav = std::dynamic_pointer_cast<NavigationController>(vc)) {
    // A second tap on the shown tab goes back to its root.
    nav->popToRootViewController(true);
  }
  if (d) d->didSelectViewController(*this, *vc);
}

bool TabBarController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation o) {
  auto c = selectedViewController();
  return c ? c->allowsRotationTo(o) : ViewController::shouldAutorotateToInterfaceOrientation(o);
}

std::vector<std::shared_ptr<ViewController>> TabBarController::visibleChildren() const {
  auto c = selectedViewController();
  if (!c) return {};
  return {c};
}

}  // namespace vond::platform
