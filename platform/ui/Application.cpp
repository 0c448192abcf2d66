/*
 * Models the application and its windows: life-cycle states, status bar, rotation, controller
 * views, keyboard notices and touch delivery. Touches enter a Window through touchDown, touchMove
 * and touchUp or touchCancel, and tracking_ carries the sequence between them. Gesture recognizers
 * see each event first; the window then settles whether the hit view, a scroll view or a sideways
 * swipe gets the rest. The shared Application holds its windows weakly and reaches the rest of the
 * interface through the key window.
 */
#include "platform/ui/Application.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "platform/ui/Alert.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"

namespace vond::platform {

// ---- window ----

Window::Window() : Window(Screen::main().bounds()) {}
Window::Window(const Rect& frame) : View(frame) { setBackgroundColor(Color::whiteColor()); }

void Window::makeKeyAndVisible() {
  auto self = std::static_pointer_cast<Window>(shared_from_this());
  // Registered so that layoutWindows and status bar changes reach this window. The window must
  // already be owned by a shared_ptr.
  Application::shared().registerWindow(self);
  Application::shared().setKeyWindow(this);
  setHidden(false);
}

void Window::didAddSubview(View* subview) {
  if (subview->className() == "PanelOverlay") return;
  // Gathered first because bringing a view to the front reorders the children being walked.
  // Raising them in their present order keeps stacked panels in the same order among themselves.
  std::vector<View*> overlays;
  for (auto& v : subviews())
    if (v->className() == "PanelOverlay") overlays.push_back(v.get());
  for (View* o : overlays) bringSubviewToFront(o);
}

bool Window::isKeyWindow() const { return Application::shared().keyWindow() == this; }

void Window::setRootViewController(std::shared_ptr<ViewController> c) {
  if (root_ == c) return;
  // A view that was not loaded cannot be on screen, and asking for it just to remove it could load
  // it needlessly.
  if (root_ && root_->isViewLoaded()) {
    root_->beginAppearanceTransition(false, false);
    root_->view()->removeFromSuperview();
    root_->endAppearanceTransition();
  }
  root_ = std::move(c);
  if (root_) {
    auto v = root_->view();
    v->setFrame(Screen::main().applicationFrame());
    root_->beginAppearanceTransition(true, false);
    // Goes in at the bottom, beneath presented controllers' views and panel overlays already in
    // the window.
    insertSubview(v, 0);
    root_->endAppearanceTransition();
  }
}

// Sets the frames again after the status bar is shown or hidden. The root takes the application
// frame and a presented controller asks its presenter; subviews without a controller keep their
// frames.
void Window::fitControllerViews() {
  for (auto& v : subviews()) {
    auto c = v->viewController();
    if (!c) continue;
    if (c == root_)
      v->setFrame(Screen::main().applicationFrame());
    else if (auto presenter = c->presentingViewController())
      v->setFrame(presenter->presentedFrame(*c));
  }
}

std::shared_ptr<ViewController> Window::baseViewController() const {
  // Without a root controller, a controller whose view was put straight into the window serves as
  // the base.
  if (root_) return root_;
  for (auto& v : subviews())
    if (auto c = v->viewController()) {
      // A presented controller's view also sits in the window: go down to its base.
      while (auto p = c->presentingViewController()) c = p;
      return c;
    }
  return nullptr;
}

std::shared_ptr<ViewController> Window::topViewController() const {
  auto c = baseViewController();
  while (c && c->presentedViewController()) c = c->presentedViewController();
  return c;
}

Rect Window::keyboardFrame() const {
  auto& screen = Screen::main();
  auto o = Application::shared().statusBarOrientation();
  Rect b = screen.boundsFor(o);
  // Heights for pad and phone, landscape before portrait in each pair. On a 320 by 480 portrait
  // screen with an accessory 44 high, h is 216 + 44 = 260 and the keyboard starts at y = 220.
  double h = screen.isPad() ? (isLandscape(o) ? 352 : 264) : (isLandscape(o) ? 162 : 216);
  if (auto* in = dynamic_cast<TextInput*>(firstResponder_.get()))
    if (auto acc = in->inputAccessoryView()) h += acc->frame().height();
  return {0, b.height() - h, b.width(), h};
}

void Window::postKeyboard(bool show, View* responder) {
  std::map<std::string, std::any> info;
  Rect end = keyboardFrame();
  // The same rectangle moved down by its own height, so it lies just past the bottom edge.
  Rect hidden = end.offsetBy(0, end.height());
  info[kKeyboardFrameBeginUserInfoKey] = show ? hidden : end;
  info[kKeyboardFrameEndUserInfoKey] = show ? end : hidden;
  info[kKeyboardAnimationDurationUserInfoKey] = kKeyboardAnimationDuration;
  (void)responder;
  auto& nc = NotificationCenter::defaultCenter();
  nc.post(show ? kKeyboardWillShowNotification : kKeyboardWillHideNotification, nullptr, info);
  // Will and did notices go out back to back within this call. The flag changes between them, so
  // observers of the first still find the old state.
  keyboardShown_ = show;
  nc.post(show ? kKeyboardDidShowNotification : kKeyboardDidHideNotification, nullptr, info);
}

bool Window::makeFirstResponder(View* v) {
  if (firstResponder_.get() == v) return true;
  bool wasText = dynamic_cast<TextInput*>(firstResponder_.get()) != nullptr;
  if (firstResponder_) {
    auto old = firstResponder_;
    // A refusal returns before anything has changed, so the old responder stays first.
    if (!old->canResignFirstResponder()) return false;
    // Cleared before the old view resigns, so a clearFirstResponder call for it finds no match and
    // posts no second keyboard notice.
    firstResponder_.reset();
    // Let the old one end its editing without a keyboard change: the
    // keyboard stays up when text focus moves on.
    if (wasText && dynamic_cast<TextInput*>(v) == nullptr) {
      old->resignFirstResponder();  // no longer first: it only ends editing
      postKeyboard(false, old.get());
    } else {
      old->resignFirstResponder();
    }
  }
  firstResponder_ = v->shared_from_this();
  // When focus moves from one text input to another, this posts a show notice with no hide before
  // it, so observers can adapt to a new accessory height.
  if (dynamic_cast<TextInput*>(v)) postKeyboard(true, v);
  return true;
}

void Window::clearFirstResponder(View* v) {
  if (firstResponder_.get() != v) return;
  auto old = firstResponder_;
  firstResponder_.reset();
  // The flag prevents a hide notice for a keyboard that is not up.
  if (dynamic_cast<TextInput*>(old.get()) && keyboardShown_) postKeyboard(false, old.get());
}

// ---- touches ----

namespace {
double dist(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Starts at the view itself and passes over scroll views with scrolling turned off.
std::shared_ptr<ScrollView> scrollAncestor(const std::shared_ptr<View>& v) {
  for (auto s = v; s; s = s->superview())
    if (auto sv = std::dynamic_pointer_cast<ScrollView>(s); sv && sv->isScrollEnabled()) return sv;
  return nullptr;
}

// A scroll view whose content has room to move along that axis (or that
// bounces along it without room).
bool canScrollAlong(const ScrollView& sv, bool horizontal) {
  Point lo = sv.minimumOffset(), hi = sv.maximumOffset();
  return horizontal ? hi.x > lo.x || sv.alwaysBounceHorizontal() : hi.y > lo.y || sv.alwaysBounceVertical();
}

// The scroll view a drag moves: the nearest one that can move along the
// drag's axis, so a page that fits its view hands a sideways drag to the
// paging view around it; else the nearest one.
std::shared_ptr<ScrollView> scrollViewForDrag(const std::shared_ptr<ScrollView>& nearest, bool horizontal) {
  for (std::shared_ptr<View> s = nearest; s; s = s->superview())
    if (auto sv = std::dynamic_pointer_cast<ScrollView>(s); sv && sv->isScrollEnabled() && canScrollAlong(*sv, horizontal))
      return sv;
  return nearest;
}
}  // namespace

void Window::dispatchRecognizers(const Touch& t) {
  // A copy, because a recognizer's action may change tracking_ while this loop runs. One that was
  // failed earlier in the same pass is skipped by the terminal test.
  auto list = tracking_.recognizers;
  for (auto& g : list) {
    if (!g->isEnabled() || g->isTerminal()) continue;
    bool before = g->hasRecognized();
    switch (t.phase) {
      case Touch::Phase::Began: g->touchesBegan(t); break;
      case Touch::Phase::Moved: g->touchesMoved(t); break;
      case Touch::Phase::Ended: g->touchesEnded(t); break;
      case Touch::Phase::Cancelled: g->touchesCancelled(t); break;
    }
    // Rivals are failed just at the event in which a recognizer first succeeds, not again on later
    // moves.
    if (!before && g->hasRecognized()) failRivalsOf(g.get());
  }
}

void Window::failRivalsOf(GestureRecognizer* winner) {
  for (auto& g : tracking_.recognizers) {
    if (g.get() == winner || g->isTerminal() || g->hasRecognized()) continue;
    // A single tap that waits for a double tap to fail has lost once the double tap succeeds, so
    // it fails without the delegates being asked.
    if (g->requiredToFail().get() == winner) {
      g->fail();
      continue;
    }
    bool together = false;
    // Either delegate can allow both to go on; the rival's is asked if the winner's did not agree.
    if (auto d = winner->delegate()) together = d->shouldRecognizeSimultaneously(*winner, *g);
    if (auto d = g->delegate(); !together && d) together = d->shouldRecognizeSimultaneously(*g, *winner);
    // A rival still waiting on another recognizer is left for that one to settle.
    if (!together && !g->isWaiting()) g->fail();
  }
}

// A recognizer that is waiting counts as a claim too: it may yet succeed, and a scroll begun
// meanwhile would compete with it.
bool Window::anyRecognizerClaims() const {
  for (auto& g : tracking_.recognizers)
    if (g->cancelsTouchesInView() && (g->hasRecognized() || g->isWaiting() ||
                                      (g->state() == GestureState::Ended)))
      return true;
  return false;
}

void Window::touchDown(Point p, int touchCount) {
  // One sequence at a time: a new touch first cancels one that has not ended.
  if (tracking_.active) touchCancel();
  // Hit testing depends on frames, so pending layout is done first.
  Application::shared().layoutWindows();
  auto& loop = RunLoop::main();
  double now = loop.now();
  // The count grows when the touch is soon after the last release and less than 22 from it. After
  // a tap at (100, 100), one at (110, 110) is about 14 away and counts as the second; one at (100,
  // 130) starts again at 1.
  int taps = (now - lastUpTime_ <= kMultiTapInterval && dist(p, lastUpPoint_) < 22) ? lastTapCount_ + 1 : 1;
  tracking_ = Tracking{};
  tracking_.active = true;
  tracking_.start = tracking_.last = p;
  tracking_.tapCount = taps;
  tracking_.touchCount = touchCount;
  tracking_.hit = hitTest(convertPointFromView(p, nullptr));
  // A touch that hits no view goes to the window, so tracking_.hit can be used without null checks
  // during the sequence.
  if (!tracking_.hit) tracking_.hit = shared_from_this();
  for (auto v = tracking_.hit; v; v = v->superview())
    for (auto& g : v->gestureRecognizers()) {
      if (!g->isEnabled()) continue;
      // Clears what an earlier sequence left behind. Recognizers still Possible or waiting are
      // kept as they are, since a multiple tap spans several sequences.
      if (g->isTerminal() || (g->state() != GestureState::Possible && !g->isWaiting())) g->reset();
      tracking_.recognizers.push_back(g);
    }
  tracking_.scrollView = scrollAncestor(tracking_.hit);
  Touch t{Touch::Phase::Began, p, p, taps, touchCount, now};
  dispatchRecognizers(t);
  bool delay = false;
  // One recognizer that delays touches is enough to withhold the began event from the hit view.
  for (auto& g : tracking_.recognizers) delay |= g->delaysTouchesBegan();
  if (!delay) tracking_.hit->touchesBegan(t);
}

void Window::touchMove(Point p) {
  if (!tracking_.active) return;
  // Takes tracking_.last as the previous point, so it must be built before that is updated.
  Touch t{Touch::Phase::Moved, p, tracking_.last, tracking_.tapCount, tracking_.touchCount, RunLoop::main().now()};
  tracking_.last = p;
  dispatchRecognizers(t);
  using Mode = Tracking::Mode;
  // The mode is chosen once, when the finger is more than kTapSlop from where it went down, and
  // then stays. A recognizer's claim comes first, then a row swipe, then scrolling, then plain
  // tracking. Until then moves reach the recognizers but not the hit view.
  if (tracking_.mode == Mode::Undecided && dist(p, tracking_.start) > kTapSlop) {
    double dx = p.x - tracking_.start.x, dy = p.y - tracking_.start.y;
    auto sv = tracking_.scrollView;
    bool claimed = anyRecognizerClaims();
    if (claimed) {
      tracking_.mode = Mode::Tracking;
    } else if (sv && std::fabs(dx) > std::fabs(dy) &&
               sv->claimsHorizontalSwipe(sv->convertPointFromView(tracking_.start, nullptr))) {
      // Nothing is sent to the scroll view yet; touchUp hands it the start and end points
      // together.
      tracking_.mode = Mode::Swiping;
    } else if (sv) {
      sv = tracking_.scrollView = scrollViewForDrag(sv, std::fabs(dx) > std::fabs(dy));
      tracking_.mode = Mode::Scrolling;
      // The view hears of the cancellation before the scroll begins, and the flag keeps later
      // moved and ended events from it.
      if (!tracking_.viewCancelled) {
        tracking_.viewCancelled = true;
        tracking_.hit->touchesCancelled(t);
      }
      // Begins at the point of touch-down; the drag call below then passes the current point in
      // the same event.
      sv->beginDrag(tracking_.start);
    } else {
      tracking_.mode = Mode::Tracking;
    }
  }
  if (tracking_.mode == Mode::Scrolling)
    tracking_.scrollView->drag(p);
  else if (tracking_.mode == Mode::Tracking && !tracking_.viewCancelled)
    tracking_.hit->touchesMoved(t);
}

void Window::touchUp(Point p) {
  if (!tracking_.active) return;
  auto& loop = RunLoop::main();
  Touch t{Touch::Phase::Ended, p, tracking_.last, tracking_.tapCount, tracking_.touchCount, loop.now()};
  dispatchRecognizers(t);
  // The state is taken out and reset before the callbacks below, so code they run finds no active
  // touch and may start another.
  auto tr = std::move(tracking_);
  tracking_ = Tracking{};
  using Mode = Tracking::Mode;
  bool claimed = false;
  for (auto& g : tr.recognizers)
    if (g->cancelsTouchesInView() && (g->state() == GestureState::Ended || g->isWaiting() ||
                                      g->state() == GestureState::Changed || g->state() == GestureState::Began))
      claimed = true;
  if (tr.mode == Mode::Scrolling) {
    tr.scrollView->endDrag(p);
  } else if (tr.mode == Mode::Swiping) {
    if (!tr.viewCancelled) tr.hit->touchesCancelled(t);
    tr.scrollView->horizontalSwipe(tr.scrollView->convertPointFromView(tr.start, nullptr),
                                   tr.scrollView->convertPointFromView(p, nullptr));
  } else if (!tr.viewCancelled) {
    // A recognizer that took the touch turns the view's ended event into a cancellation, so a
    // button under a recognized tap does not fire as well.
    if (claimed)
      tr.hit->touchesCancelled(t);
    else
      tr.hit->touchesEnded(t);
  }
  // Recognizers that did not reach a decision by the end of the sequence
  // fail, except multiple taps still counting and taps waiting for a rival.
  for (auto& g : tr.recognizers) {
    if (g->isTerminal() || g->isWaiting()) continue;
    auto* tap = dynamic_cast<TapGestureRecognizer*>(g.get());
    // After the first tap of a double tap, 1 < 2 holds and the finger stayed in place, so the
    // recognizer remains Possible for the next touch.
    if (tap && g->state() == GestureState::Possible && tr.tapCount < tap->numberOfTapsRequired() &&
        dist(p, tr.start) <= kTapSlop)
      continue;
    if (g->state() == GestureState::Possible) g->fail();
  }
  lastUpTime_ = loop.now();
  lastUpPoint_ = p;
  // A sequence that ended away from its start stores 0, so the next touch counts as a first tap.
  lastTapCount_ = dist(p, tr.start) <= kTapSlop ? tr.tapCount : 0;
}

void Window::touchCancel() {
  if (!tracking_.active) return;
  Touch t{Touch::Phase::Cancelled, tracking_.last, tracking_.last, tracking_.tapCount, tracking_.touchCount,
          RunLoop::main().now()};
  dispatchRecognizers(t);
  if (!tracking_.viewCancelled) tracking_.hit->touchesCancelled(t);
  // A scroll in progress is still closed, at the last known point, so the scroll view is not left
  // in mid-drag.
  if (tracking_.mode == Tracking::Mode::Scrolling) tracking_.scrollView->endDrag(tracking_.last);
  tracking_ = Tracking{};
}

// Plays a whole pinch in one call. The nearest enabled pinch recognizer from the hit view upwards
// takes it; failing that, the nearest scroll view with a zoom range.
void Window::pinch(Point center, double scale, int steps) {
  Application::shared().layoutWindows();
  auto hit = hitTest(convertPointFromView(center, nullptr));
  if (!hit) return;
  steps = std::max(1, steps);
  for (auto v = hit; v; v = v->superview())
    for (auto& g : v->gestureRecognizers())
      if (auto pg = std::dynamic_pointer_cast<PinchGestureRecognizer>(g); pg && pg->isEnabled()) {
        pg->reset();
        pg->pinch(GestureState::Began, 1, center);
        // The scale moves evenly from 1 to its end value: for scale 2 in 4 steps it passes 1.25,
        // 1.5, 1.75 and 2.
        for (int i = 1; i <= steps; ++i) pg->pinch(GestureState::Changed, 1 + (scale - 1) * i / steps, center);
        pg->pinch(GestureState::Ended, scale, center);
        return;
      }
  for (auto v = hit; v; v = v->superview())
    if (auto sv = std::dynamic_pointer_cast<ScrollView>(v); sv && sv->maximumZoomScale() > sv->minimumZoomScale()) {
      sv->pinchZoom(0, 1);
      for (int i = 1; i <= steps; ++i) sv->pinchZoom(1, 1 + (scale - 1) * i / steps);
      sv->pinchZoom(2, scale);
      return;
    }
}

// ---- application ----

Application& Application::shared() {
  static Application* app = new Application();  // outlives static destruction of views
  return *app;
}

bool Application::launch() {
  state_ = ApplicationState::Inactive;
  bool ok = true;
  if (delegate_) ok = delegate_->didFinishLaunchingWithOptions(*this);
  // The application becomes active even if the delegate returned false; that answer is just handed
  // to the caller.
  becomeActive();
  return ok;
}

void Application::resignActive() {
  if (state_ != ApplicationState::Active) return;
  state_ = ApplicationState::Inactive;
  if (delegate_) delegate_->willResignActive(*this);
}

void Application::becomeActive() {
  if (state_ == ApplicationState::Active) return;
  state_ = ApplicationState::Active;
  if (delegate_) delegate_->didBecomeActive(*this);
}

void Application::enterBackground() {
  if (state_ == ApplicationState::Background) return;
  // An active application passes through Inactive, so the delegate hears willResignActive before
  // didEnterBackground. If already inactive, it hears the second alone.
  resignActive();
  state_ = ApplicationState::Background;
  if (delegate_) delegate_->didEnterBackground(*this);
}

void Application::enterForeground() {
  if (state_ != ApplicationState::Background) return;
  // The way back mirrors the way out: willEnterForeground arrives in the Inactive state, then
  // didBecomeActive.
  state_ = ApplicationState::Inactive;
  if (delegate_) delegate_->willEnterForeground(*this);
  becomeActive();
}

void Application::terminate() {
  resignActive();
  if (delegate_) delegate_->willTerminate(*this);
  // Set last, so during willTerminate the delegate still finds the state the application was in
  // after resigning.
  state_ = ApplicationState::NotRunning;
}

void Application::receiveMemoryWarning() {
  if (delegate_) delegate_->didReceiveMemoryWarning(*this);
  NotificationCenter::defaultCenter().post(kApplicationDidReceiveMemoryWarningNotification, nullptr);
  for (auto& c : ViewController::liveControllers()) c->didReceiveMemoryWarning();
}

void Application::setStatusBarHidden(bool hidden, bool) {
  if (statusBarHidden_ == hidden) return;
  statusBarHidden_ = hidden;
  for (auto& w : windows_)
    if (auto win = w.lock()) win->fitControllerViews();
}
void Application::setStatusBarStyle(StatusBarStyle s, bool) { statusBarStyle_ = s; }
void Application::setStatusBarOrientation(InterfaceOrientation o, bool) { statusBarOrientation_ = o; }

std::string Application::statusBarTimeText() const {
  auto& loop = RunLoop::main();
  long minutes = 0;
  if (loop.isVirtualClock()) {
    // A virtual clock starts at 12:00 and follows loop time: 90 seconds after clockOrigin_ gives
    // 12:01. Tests thus get the same text on every run.
    minutes = 12 * 60 + static_cast<long>(std::floor(std::max(0.0, loop.now() - clockOrigin_) / 60));
  } else {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    minutes = tm.tm_hour * 60 + tm.tm_min;
  }
  // Wraps at midnight: 13 hours of virtual time make 1500 minutes, which become 60 and show as
  // 1:00.
  minutes %= 24 * 60;
  char text[8];
  std::snprintf(text, sizeof text, "%ld:%02ld", minutes / 60, minutes % 60);
  return text;
}

Rect Application::statusBarFrame() const {
  if (statusBarHidden_) return {};
  Rect b = Screen::main().boundsFor(statusBarOrientation_);
  return {0, 0, b.width(), kStatusBarHeight};
}

void Application::setDeviceOrientation(InterfaceOrientation o) {
  // Recorded, and announced if notices are on, even when the interface then refuses to turn.
  deviceOrientation_ = o;
  if (orientationNotes_) NotificationCenter::defaultCenter().post(kDeviceOrientationDidChangeNotification, nullptr);
  Window* w = keyWindow();
  if (!w || o == statusBarOrientation_) return;
  auto top = w->topViewController();
  // The top controller alone decides whether the whole chain turns.
  if (!top || !top->allowsRotationTo(o)) return;
  auto old = statusBarOrientation_;
  (void)old;
  // Every controller of the chain turns with the top one.
  std::vector<std::shared_ptr<ViewController>> chain;
  for (auto c = w->baseViewController(); c; c = c->presentedViewController()) chain.push_back(c);
  // Set before the frames change, so layout that reads the orientation, such as keyboardFrame,
  // finds the new one.
  statusBarOrientation_ = o;
  w->setFrame(Screen::main().boundsFor(o));
  for (auto& c : chain) c->rotate(o, kRotationDuration);
}

void Application::sendRemoteControlEvent(const RemoteControlEvent& e) {
  if (!remoteEvents_) return;
  Window* w = keyWindow();
  if (!w) return;
  // The event goes to the key window's first responder; without one it is dropped.
  if (View* r = w->firstResponder())
    r->remoteControlReceivedWithEvent(e);
}

// The pointer carries no ownership and is null once the window is gone, so callers test it and
// should not store it.
Window* Application::keyWindow() const { return keyWindow_.lock().get(); }

void Application::setKeyWindow(Window* w) {
  keyWindow_.reset();
  if (!w) return;
  keyWindow_ = std::static_pointer_cast<Window>(w->shared_from_this());
}

void Application::registerWindow(const std::shared_ptr<Window>& w) {
  // Windows are held weakly, so entries of destroyed ones are cleared out whenever another
  // registers.
  windows_.erase(std::remove_if(windows_.begin(), windows_.end(), [](auto& x) { return x.expired(); }),
                 windows_.end());
  for (auto& x : windows_)
    if (x.lock() == w) return;
  windows_.push_back(w);
}

void Application::layoutWindows() {
  for (auto& w : windows_)
    if (auto win = w.lock()) win->layoutTree();
}

void Application::resetForTests() {
  delegate_.reset();
  state_ = ApplicationState::NotRunning;
  statusBarHidden_ = false;
  statusBarStyle_ = StatusBarStyle::Default;
  statusBarOrientation_ = deviceOrientation_ = InterfaceOrientation::Portrait;
  orientationNotes_ = idleTimerDisabled_ = networkActivity_ = remoteEvents_ = false;
  badge_ = 0;
  keyWindow_.reset();
  windows_.clear();
  // Makes the virtual status bar time start again at 12:00 for the next test.
  clockOrigin_ = RunLoop::main().now();
}

}  // namespace vond::platform
