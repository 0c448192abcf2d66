/*
 * Keeps each controller's lazily loaded view, parent and child links, appearance state and modal
 * links in step. Containers drive appearance in pairs: beginAppearanceTransition runs the "will"
 * callbacks, endAppearanceTransition the "did" ones, both passing down through visibleChildren().
 * Presenting and dismissing move views in the window at once, then end the transitions from a
 * closure that runs directly or later on the main run loop. Links upward are weak and links
 * downward strong, so a presenter or parent owns what hangs below it.
 */
#include "platform/ui/ViewController.h"

#include <algorithm>
#include <set>

#include "platform/ui/Application.h"
#include "platform/ui/ControllerViews.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"

namespace vond::platform {

namespace {

// The set is allocated once and not deleted, so a controller destroyed during program exit can
// still erase itself from it.
std::set<ViewController*>& registry() {
  static auto* r = new std::set<ViewController*>();
  return *r;
}

// Sheets exist on the pad only; elsewhere the two sheet styles are laid out and handled like a
// full-screen presentation.
bool isSheet(const ViewController& vc) {
  return Screen::main().isPad() && (vc.modalPresentationStyle() == ModalPresentationStyle::FormSheet ||
                                    vc.modalPresentationStyle() == ModalPresentationStyle::PageSheet);
}

// Visits a controller before its children, and asks for the children only after fn has run on
// their parent.
void forEachShown(ViewController& c, const std::function<void(ViewController&)>& fn,
                  const std::function<std::vector<std::shared_ptr<ViewController>>(ViewController&)>& kids) {
  fn(c);
  for (auto& k : kids(c)) forEachShown(*k, fn, kids);
}

}  // namespace

// ---- view controller ----

ViewController::ViewController() { registry().insert(this); }
// The view is shared and may outlive its controller, so its link back is cleared here.
ViewController::~ViewController() {
  registry().erase(this);
  if (view_) view_->setViewController({});
}

std::vector<std::shared_ptr<ViewController>> ViewController::liveControllers() {
  std::vector<std::shared_ptr<ViewController>> out;
  // The registry holds raw pointers. Locking skips controllers that no shared_ptr owns, and the
  // strong references returned keep the rest alive while the caller works through them.
  for (auto* c : registry())
    if (auto s = c->weak_from_this().lock()) out.push_back(s);
  return out;
}

std::shared_ptr<View> ViewController::view() {
  // An override of loadView may leave the view unset, in which case a plain one is made. view_ is
  // set before viewDidLoad runs, so that callback can call view() without loading again.
  if (!view_) {
    loadView();
    if (!view_) setView(std::make_shared<View>(Screen::main().applicationFrame()));
    viewDidLoad();
  }
  return view_;
}

// The old view is unlinked before it is let go, as others may still hold it. Inside a constructor
// weak_from_this() is empty, so a view set there gets no link to its controller.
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
  // A view that still has a superview is kept. Otherwise it is dropped before viewDidUnload, and
  // the next view() call loads a new one.
  if (!view_ || view_->superview()) return;
  view_->setViewController({});
  view_.reset();
  viewDidUnload();
}

bool ViewController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation o) {
  return o == InterfaceOrientation::Portrait;
}

bool ViewController::allowsRotationTo(InterfaceOrientation o) { return shouldAutorotateToInterfaceOrientation(o); }

// Runs four full passes, so every visible controller hears the "will" callback before any
// orientation changes. All of them are then given this controller's old orientation in the last
// pass.
void ViewController::rotate(InterfaceOrientation to, double d) {
  auto old = orientation_;
  auto kids = [](ViewController& c) { return c.visibleChildren(); };
  forEachShown(*this, [&](ViewController& c) { c.willRotateToInterfaceOrientation(to, d); }, kids);
  forEachShown(*this, [&](ViewController& c) { c.orientation_ = to; }, kids);
  // Only a view placed directly in a window is resized here; one inside a container keeps its
  // frame.
  if (view_ && dynamic_cast<Window*>(view_->superview().get())) view_->setFrame(presentedFrame(*this));
  forEachShown(*this, [&](ViewController& c) { c.willAnimateRotationToInterfaceOrientation(to, d); }, kids);
  forEachShown(*this, [&](ViewController& c) { c.didRotateFromInterfaceOrientation(old); }, kids);
}

void ViewController::setTitle(const std::string& t) {
  title_ = t;
  // An item that does not exist yet picks up title_ when navigationItem() makes it. The tab bar
  // item is not updated from here.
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
  // Only the top controller's items go to the shared toolbar; those of a covered controller are
  // just stored.
  if (auto* nav = navigationController(); nav && nav->topViewController().get() == this)
    nav->toolbar()->setItems(toolbarItems_);
}

NavigationController* ViewController::navigationController() const {
  // The search starts at the parent, so a navigation controller asked for its own gets the nearest
  // one around it, not itself.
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
  // Leaving the old parent comes first because removeChild clears parent_; done later, it would
  // wipe out the new link. Adding the same child twice keeps a single entry.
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
    // A repeated call in the same direction does nothing, but a transition may be reversed
    // halfway: Disappearing can go straight to Appearing.
    if (appearState_ == Appear::Appearing || appearState_ == Appear::Shown) return;
    // Loading here ensures that viewDidLoad comes before viewWillAppear.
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
  // The state, not the caller, decides which callback runs, with the animated flag kept from the
  // begin call. With no transition open, neither this controller nor its children are touched.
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

// Uses view_ rather than view(), so that a stray touch does not load the view.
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

// In bounds of 1024 by 768, a form sheet lands at (242, 74) with size 540 by 620, and a page sheet
// at (128, 10) with size 768 by 748.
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
  // Climbs by parent first and by presenter where there is no parent, until some loaded view is in
  // a window; the key window is the last resort.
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
  // One presentation at a time: a second request changes nothing and its completion does not run.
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
  // A sheet leaves the presenter visible behind it, so the presenter gets no disappearance
  // callbacks and its view stays in the window.
  if (!sheet) beginAppearanceTransition(false, animated);
  vc->beginAppearanceTransition(true, animated);
  auto v = vc->view();
  v->setFrame(presentedFrame(*vc));
  if (w) {
    if (sheet) {
      // Added before the sheet's view so that it lies beneath it and above the rest of the window.
      auto dim = std::make_shared<TapCatcherView>(w->bounds());
      dim->setBackgroundColor(Color::white(0, 0.4));
      vc->dimmingView_ = dim;
      w->addSubview(dim);
    }
    w->addSubview(v);
  }
  if (!sheet && view_) view_->removeFromSuperview();
  // The closure holds both controllers strongly, so they live until the delayed callbacks have
  // run.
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
  // If A presents B and B presents C, then calling this on A removes B and C, while calling it on
  // B or on C removes only C.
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
  // Of the chain, only the topmost controller gets the disappearance callbacks.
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
      // rotate() does not resize a view that is out of the window, so the frame is worked out
      // anew.
      v->setFrame(target->presentedFrame(*target));
    }
  }
  // Goes from the top down. The chain vector holds strong references, so clearing presented_ does
  // not destroy a controller still to be visited.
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
  // The links are cleared before finish runs, so the completion can present another controller
  // from the same target.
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

}  // namespace vond::platform
