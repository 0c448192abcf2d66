/*
 * Turns bar items into views, lays them out in toolbars and navigation bars, and runs a stack of
 * view controllers beneath those bars. Pushes, pops and replacements change the stack first and
 * then go through transitionTo, which swaps the content views, refreshes the bars from the stack
 * and lays everything out. Taps travel the other way: a button triggers its item, and the back
 * item calls the bar's onBack, which pops the stack. Linking children and running transitions need
 * the controller to be owned by a shared pointer, so a stack filled earlier is linked later.
 */
#include "platform/ui/NavigationController.h"

#include <algorithm>

#include "platform/ui/ControllerViews.h"
#include "platform/core/Localized.h"
#include "platform/core/RunLoop.h"

namespace vond::platform {

// ---- bar button item ----

BarButtonItem::BarButtonItem(const std::string& title, BarButtonItemStyle style, Action action)
    : title_(title), style_(style), action_(std::move(action)) {}
BarButtonItem::BarButtonItem(const Image& image, BarButtonItemStyle style, Action action)
    : image_(image), style_(style), action_(std::move(action)) {}
// Done is the one system item that gets the stronger Done style; the others are Bordered.
BarButtonItem::BarButtonItem(BarButtonSystemItem system, Action action)
    : style_(system == BarButtonSystemItem::Done ? BarButtonItemStyle::Done : BarButtonItemStyle::Bordered),
      system_(system),
      action_(std::move(action)) {}
BarButtonItem::BarButtonItem(std::shared_ptr<View> customView) : customView_(std::move(customView)) {}

void BarButtonItem::setEnabled(bool b) {
  enabled_ = b;
  // Before a view is built, or with a custom view that is not a Control, only the flag changes;
  // makeBarItemView copies the flag to a new button.
  if (auto v = std::dynamic_pointer_cast<Control>(barView())) v->setEnabled(b);
}

void BarButtonItem::trigger() {
  if (!enabled_ || !action_) return;
  // The action may rebuild the bar and release this item, so the item and a copy of the action are
  // held until the call returns.
  auto keep = shared_from_this();
  auto a = action_;
  a(*this);
}

std::string BarButtonItem::displayTitle() const {
  // An explicit title wins over the system item's text. System items without a case below give an
  // empty title, which leaves room for an image or glyph.
  if (!title_.empty() || !system_) return title_;
  switch (*system_) {
    case BarButtonSystemItem::Done: return localized("ui_item_done");
    case BarButtonSystemItem::Cancel: return localized("ui_item_cancel");
    case BarButtonSystemItem::Edit: return localized("ui_item_edit");
    case BarButtonSystemItem::Save: return localized("ui_item_save");
    default: return "";
  }
}

namespace {

// The picture of a system item that shows no text: a trash can in the
// button's title colour (dimmed while the button is disabled), centred in
// a 20-point box.
class SystemItemGlyph : public View {
 public:
  SystemItemGlyph(BarButtonSystemItem item, const Rect& frame) : View(frame), item_(item) {
    setBackgroundColor(Color::clear());
    // Touches must pass through to the button that holds the glyph.
    setUserInteractionEnabled(false);
  }
  std::string className() const override { return "SystemItemGlyph"; }
  static bool hasGlyph(BarButtonSystemItem item) { return item == BarButtonSystemItem::Trash; }
  static constexpr double kSide = 20;
  bool hasCustomDrawing() const override { return true; }

  void drawRect(DrawContext& cx, const Rect&) override {
    // Colour and enabled state are read at drawing time, so the glyph follows its button; under
    // any other parent it is white. A disabled button with alpha 1 gives 0.35.
    auto button = std::dynamic_pointer_cast<Button>(superview());
    Color ink = button ? button->titleColorForState(StateNormal) : Color::whiteColor();
    if (button && !button->isEnabled()) ink.a *= 0.35;
    if (item_ == BarButtonSystemItem::Trash) {
      // The coordinates are fixed for the 20-point box and symmetric about x = 10: the handle
      // spans 7.5 to 12.5, the lid 3 to 17. They do not scale with kSide.
      cx.fillRect({7.5, 1, 5, 1.5}, ink);         // handle
      cx.fillRect({3, 3, 14, 2}, ink);            // lid
      const double w = 1.5;                       // the can: a tapering outline with two ribs
      cx.drawLine({4.75, 6.5}, {5.75, 18.25}, ink, w);
      cx.drawLine({15.25, 6.5}, {14.25, 18.25}, ink, w);
      cx.drawLine({5, 18.25}, {15, 18.25}, ink, w);
      cx.drawLine({8.4, 8.5}, {8.7, 16}, ink, w);
      cx.drawLine({11.6, 8.5}, {11.3, 16}, ink, w);
    }
  }

 private:
  BarButtonSystemItem item_;
};

}  // namespace

std::shared_ptr<View> makeBarItemView(const std::shared_ptr<BarButtonItem>& item, double barHeight) {
  // Spaces have no view, so callers must expect null.
  if (!item || item->isSpace()) return nullptr;
  // A custom view is used as it is, with its own size and no tap handler from here.
  if (auto v = item->customView()) {
    item->setBarView(v);
    return v;
  }
  auto b = std::make_shared<Button>();
  std::string title = item->displayTitle();
  // The item's own width wins; otherwise the title, the image, the glyph and finally 30 points
  // decide, in that order. A title measuring 40 points gives a 60-point button.
  double w = item->width();
  if (!title.empty()) {
    b->setTitle(title);
    b->titleLabel()->setFont(Font::boldSystemFont(12));
    if (w <= 0) w = measureText(title, Font::boldSystemFont(12)).width + 20;
  }
  if (item->image()) {
    b->setImage(item->image());
    if (w <= 0) w = item->image().size().width + 10;
  }
  // The glyph appears only when there is neither title nor image; its default button width is 20 +
  // 14 = 34.
  bool glyph = title.empty() && !item->image() && item->systemItem() && SystemItemGlyph::hasGlyph(*item->systemItem());
  if (glyph && w <= 0) w = SystemItemGlyph::kSide + 14;
  if (w <= 0) w = 30;
  // Bordered: a faint fill in a dark rim; done: filled blue, the stronger one.
  if (item->style() != BarButtonItemStyle::Plain) {
    bool done = item->style() == BarButtonItemStyle::Done;
    b->setBackgroundColor(done ? Color::rgba(0.15, 0.40, 0.86) : Color::white(1, 0.12));
    b->setBorderWidth(1);
    b->setCornerRadius(5);
    b->setBorderColor(done ? Color::rgba(0.0, 0.1, 0.3, 0.6) : Color::white(0.2, 0.5));
  }
  // Never narrower than 30 points, even if the item asks for less, and centred vertically: a
  // 44-point bar gives y = 7.
  b->setFrame({0, (barHeight - 30) / 2, std::max(w, 30.0), 30});
  if (glyph) {
    const double side = SystemItemGlyph::kSide;
    auto g = std::make_shared<SystemItemGlyph>(
        *item->systemItem(), Rect((b->frame().width() - side) / 2, (30 - side) / 2, side, side));
    // Flexible side margins keep the glyph centred if the button is resized; in a 34-point button
    // it starts at x = 7, y = 5.
    g->setAutoresizingMask(FlexibleLeftMargin | FlexibleRightMargin);
    b->addSubview(g);
  }
  b->setEnabled(item->isEnabled());
  // The button does not keep its item alive; whoever shows the button must hold the item, or taps
  // do nothing.
  std::weak_ptr<BarButtonItem> weak = item;
  b->addTarget(std::function<void()>([weak] {
                 if (auto i = weak.lock()) i->trigger();
               }),
               TouchUpInside);
  b->setAccessibilityLabel(title);
  item->setBarView(b);
  return b;
}

// ---- toolbar ----

Toolbar::Toolbar(const Rect& frame) : Bar(frame) { setBackgroundColor(Color::white(0.35)); }

void Toolbar::setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool) {
  items_ = std::move(items);
  // Old views leave before new ones are added; otherwise a custom view found in both lists would
  // be removed again.
  for (auto& v : itemViews_)
    if (v) v->removeFromSuperview();
  itemViews_.clear();
  for (auto& i : items_) {
    auto v = makeBarItemView(i, kToolbarHeight);
    // Nulls are stored too, so that itemViews_ and items_ share the same indexes, which
    // layoutSubviews relies on.
    itemViews_.push_back(v);
    if (v) addSubview(v);
  }
  setNeedsLayout();
  layoutSubviews();
}

// Two passes: the first sums fixed widths and counts flexible spaces, the second places the views
// from left to right. At width 320 with a 60-point button, a flexible space and a 40-point button,
// fixed is 100 + 20 for gaps, the space gets 320 - 12 - 120 = 188, and the last button runs from
// 274 to 314, leaving the 6-point margin.
void Toolbar::layoutSubviews() {
  double w = bounds().width(), h = bounds().height();
  const double margin = 6, gap = 10;
  double fixed = 0;
  int flex = 0;
  for (size_t i = 0; i < items_.size(); ++i) {
    auto& it = items_[i];
    if (it->systemItem() == BarButtonSystemItem::FlexibleSpace) ++flex;
    else if (it->systemItem() == BarButtonSystemItem::FixedSpace) fixed += it->width();
    else if (itemViews_[i]) fixed += itemViews_[i]->frame().width();
  }
  fixed += gap * (items_.empty() ? 0 : double(items_.size() - 1));
  // Flexible spaces share what is left equally. If nothing is left they shrink to 0 and the items
  // run on past the right margin.
  double flexWidth = flex ? std::max(0.0, (w - 2 * margin - fixed) / flex) : 0;
  double x = margin;
  for (size_t i = 0; i < items_.size(); ++i) {
    auto& it = items_[i];
    if (it->systemItem() == BarButtonSystemItem::FlexibleSpace) x += flexWidth;
    else if (it->systemItem() == BarButtonSystemItem::FixedSpace) x += it->width();
    else if (auto& v = itemViews_[i]) {
      Rect f = v->frame();
      v->setFrame({x, (h - f.height()) / 2, f.width(), f.height()});
      x += f.width();
    }
    x += gap;
  }
}

std::string Toolbar::describe() const { return View::describe() + " items=" + std::to_string(items_.size()); }

// ---- navigation bar ----

NavigationBar::NavigationBar(const Rect& frame) : Bar(frame) {
  setBackgroundColor(Color::rgba(0.43, 0.52, 0.64));
  setAutoresizingMask(FlexibleWidth);
}

void NavigationBar::setItems(std::vector<std::shared_ptr<NavigationItem>> items) {
  items_ = std::move(items);
  // The bar must already be owned by a shared pointer, or the change callbacks would hold an empty
  // weak pointer and never rebuild it.
  std::weak_ptr<View> weak = weak_from_this();
  for (auto& i : items_)
    i->onChange = [weak] {
      if (auto s = std::static_pointer_cast<NavigationBar>(weak.lock())) s->rebuild();
    };
  rebuild();
}

void NavigationBar::rebuild() {
  // The old views are removed first, so a title view or custom view that is used again is added
  // afresh.
  for (auto* v : {&left_, &title_, &right_})
    if (*v) {
      (*v)->removeFromSuperview();
      v->reset();
    }
  auto top = topItem();
  if (!top) return;
  // An item's own left button replaces the back button.
  if (auto l = top->leftBarButtonItem()) {
    left_ = makeBarItemView(l, kNavigationBarHeight);
  } else if (auto back = backItem(); back && !top->hidesBackButton()) {
    // The back text comes from the lower item's back button if it has one, else from its title,
    // else from the localized default. Only the title of that back button is used; the tap goes to
    // onBack.
    std::string t = back->backBarButtonItem() ? back->backBarButtonItem()->title() : back->title();
    if (t.empty()) t = localized("ui_item_back");
    std::weak_ptr<View> weak = weak_from_this();
    // Kept in a member because the button holds it only weakly; as a local it would be gone before
    // the first tap.
    backItem_ = std::make_shared<BarButtonItem>(t, BarButtonItemStyle::Bordered, [weak](BarButtonItem&) {
      if (auto s = std::static_pointer_cast<NavigationBar>(weak.lock()); s && s->onBack) s->onBack();
    });
    left_ = makeBarItemView(backItem_, kNavigationBarHeight);
  }
  if (auto tv = top->titleView()) {
    title_ = tv;
  } else if (!top->title().empty()) {
    auto label = std::make_shared<Label>();
    label->setText(top->title());
    label->setFont(Font::boldSystemFont(20));
    label->setTextColor(Color::whiteColor());
    label->setBackgroundColor(Color::clear());
    label->setTextAlignment(TextAlignment::Center);
    label->sizeToFit();
    title_ = label;
  }
  if (auto r = top->rightBarButtonItem()) right_ = makeBarItemView(r, kNavigationBarHeight);
  for (auto* v : {&left_, &title_, &right_})
    if (*v) addSubview(*v);
  layoutSubviews();
}

// Buttons sit 5 points from the edges, and the title gets the space between them. At width 320
// with a 60-point left button and none on the right, that space runs from 70 to 315. A 100-point
// title is centred at x = 110, while a 200-point one would start at 60 and is moved to 70.
void NavigationBar::layoutSubviews() {
  double w = bounds().width(), h = bounds().height();
  double l = 5, r = w - 5;
  if (left_) {
    Rect f = left_->frame();
    left_->setFrame({5, (h - f.height()) / 2, f.width(), f.height()});
    l = left_->frame().maxX() + 5;
  }
  if (right_) {
    Rect f = right_->frame();
    right_->setFrame({w - 5 - f.width(), (h - f.height()) / 2, f.width(), f.height()});
    r = right_->frame().x() - 5;
  }
  if (title_) {
    Rect f = title_->frame();
    double tw = std::min(f.width(), std::max(0.0, r - l));
    // The upper bound is raised to l when the buttons leave no room, since std::clamp needs its
    // bounds in order.
    double x = std::clamp((w - tw) / 2, l, std::max(l, r - tw));
    title_->setFrame({x, (h - f.height()) / 2, tw, f.height()});
  }
}

std::string NavigationBar::describe() const {
  auto top = topItem();
  return View::describe() + (top ? " title=\"" + top->title() + "\"" : "");
}

// ---- navigation controller ----

NavigationController::NavigationController() = default;

NavigationController::NavigationController(std::shared_ptr<ViewController> root) {
  // The root cannot be linked in a constructor, where no shared pointer owns the object yet;
  // withRoot, loadView or a push does it.
  if (root) stack_.push_back(root);
}

std::shared_ptr<NavigationController> NavigationController::withRoot(std::shared_ptr<ViewController> root) {
  auto nav = std::make_shared<NavigationController>(std::move(root));
  nav->ensureLinked();
  return nav;
}

void NavigationController::ensureLinked() {
  // May be called repeatedly: it does nothing before shared ownership and skips children that are
  // already linked.
  if (weak_from_this().expired()) return;
  for (auto& c : stack_)
    if (c->parentViewController().get() != this) addChild(c);
}

std::shared_ptr<NavigationBar> NavigationController::navigationBar() {
  if (!bar_) {
    bar_ = std::make_shared<NavigationBar>(Rect(0, 0, Screen::main().applicationFrame().width(), kNavigationBarHeight));
    // The controller owns the bar, so the bar's callback holds it weakly to avoid a cycle.
    std::weak_ptr<ViewController> weak = weak_from_this();
    bar_->onBack = [weak] {
      if (auto s = std::static_pointer_cast<NavigationController>(weak.lock())) s->popViewController(true);
    };
  }
  return bar_;
}

std::shared_ptr<Toolbar> NavigationController::toolbar() {
  if (!toolbar_) {
    toolbar_ = std::make_shared<Toolbar>(Rect(0, 0, Screen::main().applicationFrame().width(), kToolbarHeight));
    toolbar_->setAutoresizingMask(FlexibleWidth | FlexibleTopMargin);
    // setToolbarHidden may have been called before the toolbar existed.
    toolbar_->setHidden(toolbarHidden_);
  }
  return toolbar_;
}

void NavigationController::loadView() {
  auto v = makeContainerView(*this);
  // Set before the layout below, because layoutContent returns early while no view is loaded.
  setView(v);
  // Children are linked once this controller is owned by a shared pointer.
  ensureLinked();
  v->addSubview(navigationBar());
  v->addSubview(toolbar());
  // Index 0 puts the content beneath both bars.
  if (auto top = topViewController()) v->insertSubview(top->view(), 0);
  syncBars();
  layoutContent();
}

void NavigationController::layoutContent() {
  if (!isViewLoaded()) return;
  auto v = view();
  double w = v->bounds().width(), h = v->bounds().height();
  double top = 0, bottom = h;
  // The bars are used without a null test: loadView creates both before it lays out.
  bar_->setHidden(barHidden_);
  if (!barHidden_) {
    bar_->setFrame({0, 0, w, kNavigationBarHeight});
    top = kNavigationBarHeight;
  }
  toolbar_->setHidden(toolbarHidden_);
  if (!toolbarHidden_) {
    toolbar_->setFrame({0, h - kToolbarHeight, w, kToolbarHeight});
    bottom -= kToolbarHeight;
  }
  if (auto c = topViewController(); c && c->isViewLoaded()) {
    // Translucent bars lie over the content.
    bool over = !barHidden_ && bar_->isTranslucent();
    // In a 460-point view with two 44-point bars, content under an opaque navigation bar gets y =
    // 44 and height 372; under a translucent one, y = 0 and height 416. The toolbar takes its
    // height off in both cases.
    c->view()->setFrame({0, over ? 0 : top, w, bottom - (over ? 0 : top)});
  }
}

void NavigationController::syncBars() {
  std::vector<std::shared_ptr<NavigationItem>> items;
  // Every level contributes its item, in stack order, so that the bar can name its back button
  // after the level below.
  for (auto& c : stack_) items.push_back(c->navigationItem());
  navigationBar()->setItems(items);
  auto top = topViewController();
  toolbar()->setItems(top ? top->toolbarItems() : std::vector<std::shared_ptr<BarButtonItem>>{});
  if (auto* tab = tabBarController()) {
    bool hide = false;
    // Starts at 1 because the root was not pushed. A single flagged controller keeps the tab bar
    // hidden as long as it is on the stack, even when others cover it.
    for (size_t i = 1; i < stack_.size(); ++i) hide |= stack_[i]->hidesBottomBarWhenPushed();
    tab->setTabBarHidden(hide);
  }
}

std::shared_ptr<ViewController> NavigationController::visibleViewController() const {
  if (auto p = presentedViewController()) return p;
  return topViewController();
}

std::vector<std::shared_ptr<ViewController>> NavigationController::visibleChildren() const {
  auto top = topViewController();
  if (!top) return {};
  return {top};
}

void NavigationController::transitionTo(const std::shared_ptr<ViewController>& from,
                                        const std::shared_ptr<ViewController>& to, bool animated) {
  // Without a loaded view there is nothing to swap; loadView will show the top controller later.
  // If the top stays the same, only the bars may have changed.
  if (!isViewLoaded() || from == to) {
    if (isViewLoaded()) syncBars();
    return;
  }
  // Remembered for finish, so that each begun appearance change gets its matching end even if the
  // visibility changes in between.
  bool onScreen = isShown();
  if (to) to->view();  // loaded before the callbacks, as the platform does
  if (onScreen) {
    if (from) from->beginAppearanceTransition(false, animated);
    if (to) to->beginAppearanceTransition(true, animated);
  }
  // The views are swapped at once, animated or not; the animation flag only delays the closing
  // callbacks.
  if (from && from->isViewLoaded()) from->view()->removeFromSuperview();
  if (to) {
    auto v = to->view();
    v->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    view()->insertSubview(v, 0);
  }
  syncBars();
  layoutContent();
  auto d = delegate_.lock();
  // Sent after layout, so the delegate sees the new content in place. An emptied stack sends
  // neither delegate call.
  if (d && to) d->willShowViewController(*this, *to, animated);
  auto self = std::static_pointer_cast<NavigationController>(shared_from_this());
  // The strong captures keep this controller and a popped one alive until the delayed callbacks
  // have run.
  auto finish = [self, from, to, onScreen, animated] {
    if (onScreen) {
      if (from) from->endAppearanceTransition();
      if (to) to->endAppearanceTransition();
    }
    // Locked again, because the delegate may have gone during the delay.
    if (auto dd = self->delegate_.lock(); dd && to) dd->didShowViewController(*self, *to, animated);
  };
  if (animated && onScreen)
    RunLoop::main().postAfter(kNavigationTransitionDuration, finish);
  else
    finish();
}

void NavigationController::pushViewController(std::shared_ptr<ViewController> vc, bool animated) {
  // A controller can be on the stack only once; pushing it again is ignored.
  if (!vc || std::find(stack_.begin(), stack_.end(), vc) != stack_.end()) return;
  ensureLinked();
  auto from = topViewController();
  stack_.push_back(vc);
  // Before shared ownership the controller is only stacked; ensureLinked adopts it later.
  if (!weak_from_this().expired()) addChild(vc);
  transitionTo(from, vc, animated);
}

std::shared_ptr<ViewController> NavigationController::popViewController(bool animated) {
  // The root is never popped; null says that nothing happened.
  if (stack_.size() < 2) return nullptr;
  auto from = stack_.back();
  stack_.pop_back();
  removeChild(from.get());
  transitionTo(from, stack_.back(), animated);
  return from;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewController(bool animated) {
  if (stack_.size() < 2) return {};
  return popToViewController(stack_.front().get(), animated);
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(const ViewController* vc,
                                                                                        bool animated) {
  auto it = std::find_if(stack_.begin(), stack_.end(), [&](auto& c) { return c.get() == vc; });
  // Nothing is popped when the target is not on the stack or is already on top.
  if (it == stack_.end() || it + 1 == stack_.end()) return {};
  // Copied before the erase, so the popped controllers survive for the caller, lowest first. With
  // A, B, C, D and target B, the result is C, D, and only D, the old top, takes part in the
  // transition.
  std::vector<std::shared_ptr<ViewController>> popped(it + 1, stack_.end());
  auto from = stack_.back();
  stack_.erase(it + 1, stack_.end());
  for (auto& c : popped) removeChild(c.get());
  transitionTo(from, stack_.back(), animated);
  return popped;
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> vcs, bool animated) {
  // Taken before the stack is replaced, as the transition needs the old top. A controller in both
  // lists is unlinked and then linked again.
  auto from = topViewController();
  for (auto& c : stack_) removeChild(c.get());
  stack_ = std::move(vcs);
  if (!weak_from_this().expired())
    for (auto& c : stack_) addChild(c);
  transitionTo(from, topViewController(), animated);
}

void NavigationController::setNavigationBarHidden(bool hidden, bool) {
  // Takes effect at once, with no animation; before the view is loaded only the flag is kept, and
  // loadView applies it.
  barHidden_ = hidden;
  layoutContent();
}

void NavigationController::setToolbarHidden(bool hidden, bool) {
  toolbarHidden_ = hidden;
  // The toolbar may not exist yet; toolbar() applies the flag when it creates one.
  if (toolbar_) toolbar_->setHidden(hidden);
  layoutContent();
}

bool NavigationController::allowsRotationTo(InterfaceOrientation o) { return shouldAutorotateToInterfaceOrientation(o); }

bool NavigationController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation o) {
  auto top = topViewController();
  // The top controller decides through allowsRotationTo, so a navigation controller nested there
  // passes the question on to its own top. An empty stack uses the base class's answer.
  return top ? top->allowsRotationTo(o) : ViewController::shouldAutorotateToInterfaceOrientation(o);
}

void NavigationController::setTitle(const std::string& t) { ViewController::setTitle(t); }

}  // namespace vond::platform
