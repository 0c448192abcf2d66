#include "platform/ui/ViewController.h"

#include <algorithm>
#include <set>

#include "platform/ui/Application.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"

namespace vond::platform {

namespace {

std::set<ViewController*>& registry() {
  static auto* r = new std::set<ViewController*>();
  return *r;
}

// A view that hands its layout to its controller.
class ContainerView : public View {
 public:
  using View::View;
  std::function<void()> onLayout;
  void layoutSubviews() override {
    if (onLayout) onLayout();
  }
};

// Takes every touch over its area (dimming behind sheets and popovers).
class TapCatcherView : public View {
 public:
  using View::View;
  std::string className() const override { return "DimmingView"; }
  std::function<void()> onTap;
  void touchesBegan(const Touch&) override {}
  void touchesMoved(const Touch&) override {}
  void touchesCancelled(const Touch&) override {}
  void touchesEnded(const Touch&) override {
    if (onTap) onTap();
  }
};

bool isSheet(const ViewController& vc) {
  return Screen::main().isPad() && (vc.modalPresentationStyle() == ModalPresentationStyle::FormSheet ||
                                    vc.modalPresentationStyle() == ModalPresentationStyle::PageSheet);
}

void forEachShown(ViewController& c, const std::function<void(ViewController&)>& fn,
                  const std::function<std::vector<std::shared_ptr<ViewController>>(ViewController&)>& kids) {
  fn(c);
  for (auto& k : kids(c)) forEachShown(*k, fn, kids);
}

}  // namespace

// ---- bar button item ----

BarButtonItem::BarButtonItem(const std::string& title, BarButtonItemStyle style, Action action)
    : title_(title), style_(style), action_(std::move(action)) {}
BarButtonItem::BarButtonItem(const Image& image, BarButtonItemStyle style, Action action)
    : image_(image), style_(style), action_(std::move(action)) {}
BarButtonItem::BarButtonItem(BarButtonSystemItem system, Action action)
    : style_(system == BarButtonSystemItem::Done ? BarButtonItemStyle::Done : BarButtonItemStyle::Bordered),
      system_(system),
      action_(std::move(action)) {}
BarButtonItem::BarButtonItem(std::shared_ptr<View> customView) : customView_(std::move(customView)) {}

void BarButtonItem::setEnabled(bool b) {
  enabled_ = b;
  if (auto v = std::dynamic_pointer_cast<Control>(barView())) v->setEnabled(b);
}

void BarButtonItem::trigger() {
  if (!enabled_ || !action_) return;
  auto keep = shared_from_this();
  auto a = action_;
  a(*this);
}

std::string BarButtonItem::displayTitle() const {
  if (!title_.empty() || !system_) return title_;
  switch (*system_) {
    case BarButtonSystemItem::Done: return "Done";
    case BarButtonSystemItem::Cancel: return "Cancel";
    case BarButtonSystemItem::Edit: return "Edit";
    case BarButtonSystemItem::Save: return "Save";
    default: return "";
  }
}

std::shared_ptr<View> makeBarItemView(const std::shared_ptr<BarButtonItem>& item, double barHeight) {
  if (!item || item->isSpace()) return nullptr;
  if (auto v = item->customView()) {
    item->setBarView(v);
    return v;
  }
  auto b = std::make_shared<Button>();
  std::string title = item->displayTitle();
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
  if (w <= 0) w = 30;
  if (item->style() != BarButtonItemStyle::Plain) {
    b->setBorderWidth(1);
    b->setCornerRadius(5);
    b->setBorderColor(Color::white(0.2, 0.5));
  }
  b->setFrame({0, (barHeight - 30) / 2, std::max(w, 30.0), 30});
  b->setEnabled(item->isEnabled());
  std::weak_ptr<BarButtonItem> weak = item;
  b->addTarget(std::function<void()>([weak] {
                 if (auto i = weak.lock()) i->trigger();
               }),
               TouchUpInside);
  b->setAccessibilityLabel(title);
  item->setBarView(b);
  return b;
}

// ---- view controller ----

ViewController::ViewController() { registry().insert(this); }
ViewController::~ViewController() {
  registry().erase(this);
  if (view_) view_->setViewController({});
}

std::vector<std::shared_ptr<ViewController>> ViewController::liveControllers() {
  std::vector<std::shared_ptr<ViewController>> out;
  for (auto* c : registry())
    if (auto s = c->weak_from_this().lock()) out.push_back(s);
  return out;
}

std::shared_ptr<View> ViewController::view() {
  if (!view_) {
    loadView();
    if (!view_) setView(std::make_shared<View>(Screen::main().applicationFrame()));
    viewDidLoad();
  }
  return view_;
}

void ViewController::setView(std::shared_ptr<View> v) {
  if (view_) view_->setViewController({});
  view_ = std::move(v);
  if (view_) view_->setViewController(weak_from_this());
}

void ViewController::loadView() {
  auto v = std::make_shared<View>(Rect({0, 0}, Screen::main().applicationFrame().size));
  v->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
  v->setBackgroundColor(Color::whiteColor());
  setView(v);
}

void ViewController::didReceiveMemoryWarning() {
  if (!view_ || view_->superview()) return;
  view_->setViewController({});
  view_.reset();
  viewDidUnload();
}

bool ViewController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation o) {
  return o == InterfaceOrientation::Portrait;
}

bool ViewController::allowsRotationTo(InterfaceOrientation o) { return shouldAutorotateToInterfaceOrientation(o); }

void ViewController::rotate(InterfaceOrientation to, double d) {
  auto old = orientation_;
  auto kids = [](ViewController& c) { return c.visibleChildren(); };
  forEachShown(*this, [&](ViewController& c) { c.willRotateToInterfaceOrientation(to, d); }, kids);
  forEachShown(*this, [&](ViewController& c) { c.orientation_ = to; }, kids);
  if (view_ && dynamic_cast<Window*>(view_->superview().get())) view_->setFrame(presentedFrame(*this));
  forEachShown(*this, [&](ViewController& c) { c.willAnimateRotationToInterfaceOrientation(to, d); }, kids);
  forEachShown(*this, [&](ViewController& c) { c.didRotateFromInterfaceOrientation(old); }, kids);
}

void ViewController::setTitle(const std::string& t) {
  title_ = t;
  if (navigationItem_) navigationItem_->setTitle(t);
}

std::shared_ptr<NavigationItem> ViewController::navigationItem() {
  if (!navigationItem_) navigationItem_ = std::make_shared<NavigationItem>(title_);
  return navigationItem_;
}

std::shared_ptr<TabBarItem> ViewController::tabBarItem() {
  if (!tabBarItem_) tabBarItem_ = std::make_shared<TabBarItem>(title_);
  return tabBarItem_;
}

void ViewController::setTabBarItem(std::shared_ptr<TabBarItem> i) { tabBarItem_ = std::move(i); }

void ViewController::setToolbarItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool) {
  toolbarItems_ = std::move(items);
  if (auto* nav = navigationController(); nav && nav->topViewController().get() == this)
    nav->toolbar()->setItems(toolbarItems_);
}

NavigationController* ViewController::navigationController() const {
  for (auto p = parent_.lock(); p; p = p->parent_.lock())
    if (auto* n = dynamic_cast<NavigationController*>(p.get())) return n;
  return nullptr;
}

TabBarController* ViewController::tabBarController() const {
  for (auto p = parent_.lock(); p; p = p->parent_.lock())
    if (auto* t = dynamic_cast<TabBarController*>(p.get())) return t;
  return nullptr;
}

void ViewController::addChild(const std::shared_ptr<ViewController>& c) {
  if (!c) return;
  if (auto old = c->parent_.lock(); old && old.get() != this) old->removeChild(c.get());
  c->parent_ = weak_from_this();
  if (std::find(children_.begin(), children_.end(), c) == children_.end()) children_.push_back(c);
}

void ViewController::removeChild(const ViewController* c) {
  auto it = std::find_if(children_.begin(), children_.end(), [&](auto& x) { return x.get() == c; });
  if (it == children_.end()) return;
  (*it)->parent_.reset();
  children_.erase(it);
}

void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
  if (appearing) {
    if (appearState_ == Appear::Appearing || appearState_ == Appear::Shown) return;
    view();
    appearState_ = Appear::Appearing;
    appearAnimated_ = animated;
    viewWillAppear(animated);
  } else {
    if (appearState_ == Appear::Hidden || appearState_ == Appear::Disappearing) return;
    appearState_ = Appear::Disappearing;
    appearAnimated_ = animated;
    viewWillDisappear(animated);
  }
  for (auto& c : visibleChildren()) c->beginAppearanceTransition(appearing, animated);
}

void ViewController::endAppearanceTransition() {
  if (appearState_ == Appear::Appearing) {
    appearState_ = Appear::Shown;
    viewDidAppear(appearAnimated_);
  } else if (appearState_ == Appear::Disappearing) {
    appearState_ = Appear::Hidden;
    viewDidDisappear(appearAnimated_);
  } else {
    return;
  }
  for (auto& c : visibleChildren()) c->endAppearanceTransition();
}

void ViewController::touchesBegan(const Touch& t) {
  if (view_)
    if (auto s = view_->superview()) s->touchesBegan(t);
}
void ViewController::touchesMoved(const Touch& t) {
  if (view_)
    if (auto s = view_->superview()) s->touchesMoved(t);
}
void ViewController::touchesEnded(const Touch& t) {
  if (view_)
    if (auto s = view_->superview()) s->touchesEnded(t);
}
void ViewController::touchesCancelled(const Touch& t) {
  if (view_)
    if (auto s = view_->superview()) s->touchesCancelled(t);
}

Rect ViewController::presentedFrame(const ViewController& vc) const {
  auto& screen = Screen::main();
  Rect all = screen.boundsFor(Application::shared().statusBarOrientation());
  if (isSheet(vc)) {
    Size s = vc.modalPresentationStyle() == ModalPresentationStyle::FormSheet ? Size{540, 620}
                                                                             : Size{768, all.height() - 20};
    return {(all.width() - s.width) / 2, (all.height() - s.height) / 2, s.width, s.height};
  }
  if (vc.wantsFullScreenLayout()) return all;
  return screen.applicationFrame();
}

Window* ViewController::hostWindow() {
  for (ViewController* c = this; c;) {
    if (c->view_)
      if (auto* w = c->view_->window()) return w;
    if (auto p = c->parent_.lock())
      c = p.get();
    else if (auto q = c->presenting_.lock())
      c = q.get();
    else
      break;
  }
  return Application::shared().keyWindow();
}

void ViewController::presentModalViewController(std::shared_ptr<ViewController> vc, bool animated,
                                                std::function<void()> completion) {
  if (!vc) return;
  // A controller inside a container presents through the outermost one.
  if (auto p = parent_.lock()) {
    auto root = p;
    while (auto q = root->parent_.lock()) root = q;
    root->presentModalViewController(std::move(vc), animated, std::move(completion));
    return;
  }
  if (presented_) {
    vlog("view controller: already presenting a controller; the new presentation is ignored");
    return;
  }
  Window* w = hostWindow();
  auto self = shared_from_this();
  presented_ = vc;
  vc->presenting_ = self;
  vc->beingPresented_ = true;
  bool sheet = isSheet(*vc);
  if (!sheet) beginAppearanceTransition(false, animated);
  vc->beginAppearanceTransition(true, animated);
  auto v = vc->view();
  v->setFrame(presentedFrame(*vc));
  if (w) {
    if (sheet) {
      auto dim = std::make_shared<TapCatcherView>(w->bounds());
      dim->setBackgroundColor(Color::white(0, 0.4));
      vc->dimmingView_ = dim;
      w->addSubview(dim);
    }
    w->addSubview(v);
  }
  if (!sheet && view_) view_->removeFromSuperview();
  auto finish = [self, vc, sheet, completion = std::move(completion)] {
    if (!sheet) self->endAppearanceTransition();
    vc->endAppearanceTransition();
    vc->beingPresented_ = false;
    if (completion) completion();
  };
  if (animated)
    RunLoop::main().postAfter(kModalTransitionDuration, finish);
  else
    finish();
}

void ViewController::dismissModalViewController(bool animated, std::function<void()> completion) {
  std::shared_ptr<ViewController> target = presented_ ? shared_from_this() : presenting_.lock();
  if (!target) {
    // A child of a presented container dismisses that container.
    for (auto p = parent_.lock(); p; p = p->parent_.lock())
      if (p->presenting_.lock() || p->presented_) {
        p->dismissModalViewController(animated, std::move(completion));
        return;
      }
    return;
  }
  if (!target->presented_) return;
  std::vector<std::shared_ptr<ViewController>> chain;
  for (auto c = target->presented_; c; c = c->presented_) chain.push_back(c);
  auto top = chain.back();
  bool sheet = isSheet(*chain.front());
  Window* w = target->hostWindow();
  top->beginAppearanceTransition(false, animated);
  if (!sheet) {
    target->beginAppearanceTransition(true, animated);
    auto v = target->view();
    if (w && !v->superview()) {
      // Back under the presented views, where it was.
      auto firstPresented = chain.front()->view_;
      if (firstPresented && firstPresented->superview().get() == w)
        w->insertSubviewBelow(v, firstPresented.get());
      else
        w->addSubview(v);
      v->setFrame(target->presentedFrame(*target));
    }
  }
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    auto& c = *it;
    if (c->view_) c->view_->removeFromSuperview();
    if (c->dimmingView_) {
      c->dimmingView_->removeFromSuperview();
      c->dimmingView_.reset();
    }
    c->presented_.reset();
    c->presenting_.reset();
  }
  target->presented_.reset();
  auto finish = [target, top, chain, sheet, completion = std::move(completion)] {
    top->endAppearanceTransition();
    // The controllers between lost their views without callbacks of their own.
    if (!sheet) target->endAppearanceTransition();
    if (completion) completion();
  };
  if (animated)
    RunLoop::main().postAfter(kModalTransitionDuration, finish);
  else
    finish();
}

// ---- toolbar ----

Toolbar::Toolbar(const Rect& frame) : View(frame) { setBackgroundColor(Color::white(0.35)); }

void Toolbar::setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool) {
  items_ = std::move(items);
  for (auto& v : itemViews_)
    if (v) v->removeFromSuperview();
  itemViews_.clear();
  for (auto& i : items_) {
    auto v = makeBarItemView(i, kToolbarHeight);
    itemViews_.push_back(v);
    if (v) addSubview(v);
  }
  setNeedsLayout();
  layoutSubviews();
}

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

NavigationBar::NavigationBar(const Rect& frame) : View(frame) {
  setBackgroundColor(Color::rgba(0.43, 0.52, 0.64));
  setAutoresizingMask(FlexibleWidth);
}

void NavigationBar::setItems(std::vector<std::shared_ptr<NavigationItem>> items) {
  items_ = std::move(items);
  std::weak_ptr<View> weak = weak_from_this();
  for (auto& i : items_)
    i->onChange = [weak] {
      if (auto s = std::static_pointer_cast<NavigationBar>(weak.lock())) s->rebuild();
    };
  rebuild();
}

void NavigationBar::rebuild() {
  for (auto* v : {&left_, &title_, &right_})
    if (*v) {
      (*v)->removeFromSuperview();
      v->reset();
    }
  auto top = topItem();
  if (!top) return;
  if (auto l = top->leftBarButtonItem()) {
    left_ = makeBarItemView(l, kNavigationBarHeight);
  } else if (auto back = backItem(); back && !top->hidesBackButton()) {
    std::string t = back->backBarButtonItem() ? back->backBarButtonItem()->title() : back->title();
    if (t.empty()) t = "Back";
    std::weak_ptr<View> weak = weak_from_this();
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
    double x = std::clamp((w - tw) / 2, l, std::max(l, r - tw));
    title_->setFrame({x, (h - f.height()) / 2, tw, f.height()});
  }
}

std::string NavigationBar::describe() const {
  auto top = topItem();
  return View::describe() + (top ? " title=\"" + top->title() + "\"" : "");
}

// ---- tab bar ----

TabBar::TabBar(const Rect& frame) : View(frame) {
  setBackgroundColor(Color::white(0.1));
  setAutoresizingMask(FlexibleWidth | FlexibleTopMargin);
}

void TabBar::setItems(std::vector<std::shared_ptr<TabBarItem>> items) {
  items_ = std::move(items);
  for (auto& b : buttons_) b->removeFromSuperview();
  buttons_.clear();
  std::weak_ptr<View> weak = weak_from_this();
  for (size_t i = 0; i < items_.size(); ++i) {
    auto b = std::make_shared<Button>();
    b->setTitle(items_[i]->title());
    b->setImage(items_[i]->image());
    b->setTag(int(i));
    b->setAccessibilityLabel(items_[i]->title());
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

void TabBar::layoutSubviews() {
  if (buttons_.empty()) return;
  double w = bounds().width() / buttons_.size();
  for (size_t i = 0; i < buttons_.size(); ++i) {
    buttons_[i]->setTitle(items_[i]->title());
    buttons_[i]->setImage(items_[i]->image());
    buttons_[i]->setFrame({w * i, 1, w, bounds().height() - 2});
  }
}

std::string TabBar::describe() const {
  std::string s = View::describe() + " selected=" + std::to_string(selected_);
  for (auto& i : items_)
    if (i->badgeValue()) s += " badge[" + i->title() + "]=\"" + *i->badgeValue() + "\"";
  return s;
}

// ---- navigation controller ----

NavigationController::NavigationController() = default;

NavigationController::NavigationController(std::shared_ptr<ViewController> root) {
  if (root) stack_.push_back(root);
}

std::shared_ptr<NavigationController> NavigationController::withRoot(std::shared_ptr<ViewController> root) {
  auto nav = std::make_shared<NavigationController>(std::move(root));
  nav->ensureLinked();
  return nav;
}

void NavigationController::ensureLinked() {
  if (weak_from_this().expired()) return;
  for (auto& c : stack_)
    if (c->parentViewController().get() != this) addChild(c);
}

std::shared_ptr<NavigationBar> NavigationController::navigationBar() {
  if (!bar_) {
    bar_ = std::make_shared<NavigationBar>(Rect(0, 0, Screen::main().applicationFrame().width(), kNavigationBarHeight));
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
    toolbar_->setHidden(toolbarHidden_);
  }
  return toolbar_;
}

void NavigationController::loadView() {
  auto v = std::make_shared<ContainerView>(Rect({0, 0}, Screen::main().applicationFrame().size));
  v->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
  std::weak_ptr<ViewController> weak = weak_from_this();
  v->onLayout = [weak] {
    if (auto s = std::static_pointer_cast<NavigationController>(weak.lock())) s->layoutContent();
  };
  setView(v);
  // Children are linked once this controller is owned by a shared pointer.
  ensureLinked();
  v->addSubview(navigationBar());
  v->addSubview(toolbar());
  if (auto top = topViewController()) v->insertSubview(top->view(), 0);
  syncBars();
  layoutContent();
}

void NavigationController::layoutContent() {
  if (!isViewLoaded()) return;
  auto v = view();
  double w = v->bounds().width(), h = v->bounds().height();
  double top = 0, bottom = h;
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
    c->view()->setFrame({0, over ? 0 : top, w, bottom - (over ? 0 : top)});
  }
}

void NavigationController::syncBars() {
  std::vector<std::shared_ptr<NavigationItem>> items;
  for (auto& c : stack_) items.push_back(c->navigationItem());
  navigationBar()->setItems(items);
  auto top = topViewController();
  toolbar()->setItems(top ? top->toolbarItems() : std::vector<std::shared_ptr<BarButtonItem>>{});
  if (auto* tab = tabBarController()) {
    bool hide = false;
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
  if (!isViewLoaded() || from == to) {
    if (isViewLoaded()) syncBars();
    return;
  }
  bool onScreen = isShown();
  if (to) to->view();  // loaded before the callbacks, as the platform does
  if (onScreen) {
    if (from) from->beginAppearanceTransition(false, animated);
    if (to) to->beginAppearanceTransition(true, animated);
  }
  if (from && from->isViewLoaded()) from->view()->removeFromSuperview();
  if (to) {
    auto v = to->view();
    v->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    view()->insertSubview(v, 0);
  }
  syncBars();
  layoutContent();
  auto d = delegate_.lock();
  if (d && to) d->willShowViewController(*this, *to, animated);
  auto self = std::static_pointer_cast<NavigationController>(shared_from_this());
  auto finish = [self, from, to, onScreen, animated] {
    if (onScreen) {
      if (from) from->endAppearanceTransition();
      if (to) to->endAppearanceTransition();
    }
    if (auto dd = self->delegate_.lock(); dd && to) dd->didShowViewController(*self, *to, animated);
  };
  if (animated && onScreen)
    RunLoop::main().postAfter(kNavigationTransitionDuration, finish);
  else
    finish();
}

void NavigationController::pushViewController(std::shared_ptr<ViewController> vc, bool animated) {
  if (!vc || std::find(stack_.begin(), stack_.end(), vc) != stack_.end()) return;
  ensureLinked();
  auto from = topViewController();
  stack_.push_back(vc);
  if (!weak_from_this().expired()) addChild(vc);
  transitionTo(from, vc, animated);
}

std::shared_ptr<ViewController> NavigationController::popViewController(bool animated) {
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
  if (it == stack_.end() || it + 1 == stack_.end()) return {};
  std::vector<std::shared_ptr<ViewController>> popped(it + 1, stack_.end());
  auto from = stack_.back();
  stack_.erase(it + 1, stack_.end());
  for (auto& c : popped) removeChild(c.get());
  transitionTo(from, stack_.back(), animated);
  return popped;
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> vcs, bool animated) {
  auto from = topViewController();
  for (auto& c : stack_) removeChild(c.get());
  stack_ = std::move(vcs);
  if (!weak_from_this().expired())
    for (auto& c : stack_) addChild(c);
  transitionTo(from, topViewController(), animated);
}

void NavigationController::setNavigationBarHidden(bool hidden, bool) {
  barHidden_ = hidden;
  layoutContent();
}

void NavigationController::setToolbarHidden(bool hidden, bool) {
  toolbarHidden_ = hidden;
  if (toolbar_) toolbar_->setHidden(hidden);
  layoutContent();
}

bool NavigationController::allowsRotationTo(InterfaceOrientation o) { return shouldAutorotateToInterfaceOrientation(o); }

bool NavigationController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation o) {
  auto top = topViewController();
  return top ? top->allowsRotationTo(o) : ViewController::shouldAutorotateToInterfaceOrientation(o);
}

void NavigationController::setTitle(const std::string& t) { ViewController::setTitle(t); }

// ---- tab bar controller ----

TabBarController::TabBarController() = default;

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
  auto v = std::make_shared<ContainerView>(Rect({0, 0}, Screen::main().applicationFrame().size));
  v->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
  std::weak_ptr<ViewController> weak = weak_from_this();
  v->onLayout = [weak] {
    if (auto s = std::static_pointer_cast<TabBarController>(weak.lock())) s->layoutContent();
  };
  setView(v);
  v->addSubview(tabBar());
  if (auto c = selectedViewController()) v->insertSubview(c->view(), 0);
  layoutContent();
}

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
  selected_ = tabs_.empty() ? 0 : std::clamp(selected_, 0, int(tabs_.size()) - 1);
  bar_->setSelectedIndex(selected_);
  auto now = selectedViewController();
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
  now->view();
  if (onScreen && old && old != now) old->beginAppearanceTransition(false, false);
  if (onScreen) now->beginAppearanceTransition(true, false);
  if (old && old != now && old->isViewLoaded()) old->view()->removeFromSuperview();
  view()->insertSubview(now->view(), 0);
  layoutContent();
  if (onScreen && old && old != now) old->endAppearanceTransition();
  if (onScreen) now->endAppearanceTransition();
}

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

// ---- popover ----

namespace {
std::vector<std::shared_ptr<Popover>>& shownPopovers() {
  static auto* v = new std::vector<std::shared_ptr<Popover>>();
  return *v;
}
}  // namespace

Popover::Popover(std::shared_ptr<ViewController> content) : content_(std::move(content)) {
  if (content_) size_ = content_->contentSizeForViewInPopover();
}

std::vector<std::shared_ptr<Popover>> Popover::visiblePopovers() { return shownPopovers(); }

void Popover::presentFromRect(const Rect& r, View* inView, unsigned, bool animated) {
  present(inView ? inView->convertRectToView(r, nullptr) : r, animated);
}

void Popover::presentFromBarButtonItem(const std::shared_ptr<BarButtonItem>& item, unsigned, bool animated) {
  Rect r;
  if (item)
    if (auto v = item->barView()) r = v->convertRectToView(v->bounds(), nullptr);
  present(r, animated);
}

void Popover::present(const Rect& windowRect, bool animated) {
  Window* w = Application::shared().keyWindow();
  if (!w || !content_) return;
  if (visible_) dismiss(false);
  anchor_ = windowRect;
  auto backdrop = std::make_shared<TapCatcherView>(w->bounds());
  backdrop->setBackgroundColor(Color::clear());
  std::weak_ptr<Popover> weak = shared_from_this();
  backdrop->onTap = [weak] {
    auto self = weak.lock();
    if (!self) return;
    auto d = self->delegate_.lock();
    if (d && !d->popoverShouldDismiss(*self)) return;
    self->dismiss(true);
    if (d) d->popoverDidDismiss(*self);
  };
  backdrop_ = backdrop;
  Rect b = w->bounds();
  double x = std::clamp(windowRect.midX() - size_.width / 2, 0.0, std::max(0.0, b.width() - size_.width));
  double y = windowRect.maxY() + 10;
  if (y + size_.height > b.height()) y = std::max(0.0, windowRect.minY() - 10 - size_.height);
  container_ = std::make_shared<View>(Rect(x, y, size_.width, size_.height));
  container_->setClipsToBounds(true);
  container_->setCornerRadius(8);
  content_->beginAppearanceTransition(true, animated);
  auto v = content_->view();
  v->setFrame(container_->bounds());
  container_->addSubview(v);
  w->addSubview(backdrop_);
  w->addSubview(container_);
  visible_ = true;
  shownPopovers().push_back(shared_from_this());
  content_->endAppearanceTransition();
}

void Popover::dismiss(bool animated) {
  if (!visible_) return;
  visible_ = false;
  auto keep = shared_from_this();
  content_->beginAppearanceTransition(false, animated);
  if (backdrop_) backdrop_->removeFromSuperview();
  if (container_) container_->removeFromSuperview();
  if (content_->isViewLoaded()) content_->view()->removeFromSuperview();
  content_->endAppearanceTransition();
  auto& v = shownPopovers();
  v.erase(std::remove(v.begin(), v.end(), keep), v.end());
}

}  // namespace vond::platform
