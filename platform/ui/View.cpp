/*
 * Implements the view tree: geometry and autoresizing, subview order, layout, hit-testing,
 * coordinate conversion, responder forwarding and animations. A parent owns its subviews through
 * shared pointers while each child points back with a raw superview_, so insertion, removal and
 * destruction must keep both sides in step. Property setters change the model value at once and
 * first record the old one in the innermost open animation block. Committing that block copies the
 * recorded states to the views, where presentationFrame blends old and new, and schedules their
 * removal on the main run loop. Layer animations are kept apart, under string keys.
 */
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/ui/Application.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ViewController.h"
#include "platform/core/RunLoop.h"

namespace vond::platform {

namespace {

// One open begin/commit block. It collects the settings and the views changed while it is
// innermost, and commitAnimations consumes it.
struct AnimationBlock {
  std::string name;
  std::any context;
  double duration = View::defaultAnimationDuration();
  double delay = 0;
  AnimationCurve curve = AnimationCurve::EaseInOut;
  std::function<void(const std::string&, bool, const std::any&)> didStop;
  std::function<void(const std::string&, const std::any&)> willStart;
  ViewTransition transition = ViewTransition::None;
  std::weak_ptr<View> transitionView;
  // Views changed inside the block with their values before the block.
  std::vector<std::pair<std::weak_ptr<View>, ViewAnimationState>> changed;
};

// The stack of open blocks, innermost last. Setters and recorded changes go to the last one only,
// so nested blocks keep separate timings.
std::vector<AnimationBlock>& blocks() {
  static std::vector<AnimationBlock> b;
  return b;
}
// Read both when a change is recorded and at commit. While it is false, changes leave no record
// and a commit schedules its did-stop callback without delay.
bool gAnimationsEnabled = true;

double ease(AnimationCurve c, double t) {
  t = std::clamp(t, 0.0, 1.0);
  switch (c) {
    case AnimationCurve::Linear: return t;
    case AnimationCurve::EaseIn: return t * t;
    case AnimationCurve::EaseOut: return 1 - (1 - t) * (1 - t);
    case AnimationCurve::EaseInOut: return t < 0.5 ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
  }
  return t;
}

}  // namespace

// A null view means window coordinates, which the touch already carries.
Point Touch::locationIn(const View* view) const {
  if (!view) return windowLocation;
  return view->convertPointFromView(windowLocation, nullptr);
}

View::View() = default;
View::View(const Rect& frame) : frame_(frame) {}
// Subviews may be held elsewhere and outlive this view, so their raw back pointers are cleared. No
// move hooks run here.
View::~View() {
  for (auto& v : subviews_)
    if (v->superview_ == this) v->superview_ = nullptr;
}

// Must be called before the new value is assigned, since it copies the current frame and alpha.
// Only the first change of a view in a block is recorded, so moving x from 0 to 50 and then to 80
// still animates from 0.
void View::noteAnimatedChange() {
  auto& b = blocks();
  if (b.empty() || !gAnimationsEnabled) return;
  for (auto& [w, st] : b.back().changed)
    if (w.lock().get() == this) return;
  ViewAnimationState st;
  st.fromFrame = frame_;
  st.fromAlpha = alpha_;
  b.back().changed.push_back({weak_from_this(), st});
}

void View::setFrame(const Rect& frame) {
  if (frame == frame_) return;
  noteAnimatedChange();
  Size old = frame_.size;
  frame_ = frame;
  // A pure move skips this part, because subviews are placed relative to this view and only a new
  // size affects them.
  if (old != frame.size) {
    frameSizeChanged(old);
    resizeSubviews(old);
    setNeedsLayout();
  }
}

// Changing the size keeps the centre fixed: frame (10, 10, 100, 50) given size 60 by 30 has centre
// (60, 35) and becomes (30, 20, 60, 30). A new origin leaves the frame alone and only shifts the
// content.
void View::setBounds(const Rect& b) {
  bool moved = b.origin != boundsOrigin_;
  boundsOrigin_ = b.origin;
  if (b.size != frame_.size) {
    Point c = center();
    setFrame({c.x - b.size.width / 2, c.y - b.size.height / 2, b.size.width, b.size.height});
  }
  if (moved) {
    boundsOriginChanged();
    setNeedsLayout();
  }
}

void View::setCenter(Point c) {
  setFrame({c.x - frame_.size.width / 2, c.y - frame_.size.height / 2, frame_.size.width, frame_.size.height});
}

// Not recorded for animation, so it takes effect at once even inside a block.
void View::setHidden(bool hidden) {
  if (hidden_ == hidden) return;
  hidden_ = hidden;
  if (hidden && isFirstResponder()) resignFirstResponder();
}

void View::setAlpha(double alpha) {
  // Clamped before the comparison, so setting 1.5 on a fully opaque view counts as no change.
  alpha = std::clamp(alpha, 0.0, 1.0);
  if (alpha == alpha_) return;
  noteAnimatedChange();
  alpha_ = alpha;
}

// Untagged views have tag 0, so a search for 0 on an untagged view returns that view itself.
std::shared_ptr<View> View::viewWithTag(int tag) {
  if (tag_ == tag) return shared_from_this();
  for (auto& v : subviews_)
    if (auto found = v->viewWithTag(tag)) return found;
  return nullptr;
}

// Autoresizing: the flexible parts of each axis share the change of the
// superview's size in proportion to their current lengths.
void View::resizeSubviews(Size old) {
  if (!autoresizesSubviews_) return;
  double dw = frame_.size.width - old.width, dh = frame_.size.height - old.height;
  for (auto& v : subviews_) {
    unsigned m = v->autoresizingMask_;
    if (m == AutoresizingNone) continue;
    Rect f = v->frame_;
    auto axis = [](double& pos, double& len, double delta, double total, bool flexLead, bool flexLen,
                   bool flexTrail) {
      // Lengths are taken against the superview's old size. For a subview at 0 with length 100 in
      // a total of 300, the trailing part is 200; with flexible length and trailing margin and a
      // growth of 60, the length gains 20 and the margin takes the other 40 by itself.
      double lead = pos, trail = total - pos - len;
      double parts = (flexLead ? lead : 0) + (flexLen ? len : 0) + (flexTrail ? trail : 0);
      int count = flexLead + flexLen + flexTrail;
      if (count == 0) return;
      // When the flexible parts add up to nothing, as in a superview that had zero size, the
      // change is split evenly among them instead of dividing by zero.
      auto share = [&](double part) { return parts > 0 ? delta * part / parts : delta / count; };
      if (flexLead) pos += share(lead);
      if (flexLen) len += share(len);
    };
    axis(f.origin.x, f.size.width, dw, old.width, m & FlexibleLeftMargin, m & FlexibleWidth, m & FlexibleRightMargin);
    axis(f.origin.y, f.size.height, dh, old.height, m & FlexibleTopMargin, m & FlexibleHeight,
         m & FlexibleBottomMargin);
    // Shrinking can drive a length below zero, so it is held at 0.
    f.size.width = std::max(0.0, f.size.width);
    f.size.height = std::max(0.0, f.size.height);
    // Going through setFrame records the change for animation and carries the resize down to this
    // subview's own subviews.
    v->setFrame(f);
  }
}

void View::addSubview(const std::shared_ptr<View>& view) { insertSubview(view, subviews_.size()); }

// Null and the view itself are ignored, and an index past the end means the front. A view already
// here is only reordered, with no hooks and no layout request; a view from elsewhere leaves its
// old superview first.
void View::insertSubview(const std::shared_ptr<View>& view, size_t index) {
  if (!view || view.get() == this) return;
  auto keep = view;
  if (view->superview_ == this) {
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    size_t at = it - subviews_.begin();
    subviews_.erase(it);
    // Erasing shifts later items down by one. In [A, B, C], moving A to index 2 leaves [B, C] and
    // index 1, giving [B, A, C], so A still lands just before C.
    if (index > at) index--;
    subviews_.insert(subviews_.begin() + std::min(index, subviews_.size()), view);
    return;
  }
  view->removeFromSuperview();
  view->willMoveToSuperview(this);
  subviews_.insert(subviews_.begin() + std::min(index, subviews_.size()), view);
  view->superview_ = this;
  // Runs after superview_ is set, so window() already gives the new answer inside didMoveToWindow.
  view->setWindowRecursive(window());
  view->didMoveToSuperview();
  didAddSubview(view.get());
  setNeedsLayout();
}

// If the sibling is not a subview here, the view goes to the back.
void View::insertSubviewBelow(const std::shared_ptr<View>& view, const View* sibling) {
  auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& v) { return v.get() == sibling; });
  insertSubview(view, it == subviews_.end() ? 0 : size_t(it - subviews_.begin()));
}

// If the sibling is not a subview here, the view goes to the front.
void View::insertSubviewAbove(const std::shared_ptr<View>& view, const View* sibling) {
  auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& v) { return v.get() == sibling; });
  insertSubview(view, it == subviews_.end() ? subviews_.size() : size_t(it - subviews_.begin()) + 1);
}

void View::bringSubviewToFront(const View* view) {
  auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& v) { return v.get() == view; });
  if (it == subviews_.end()) return;
  // This copy keeps the view alive between erase and insertion, when the list may have held the
  // last reference.
  auto v = *it;
  subviews_.erase(it);
  subviews_.push_back(v);
}

void View::sendSubviewToBack(const View* view) {
  auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](auto& v) { return v.get() == view; });
  if (it == subviews_.end()) return;
  auto v = *it;
  subviews_.erase(it);
  subviews_.insert(subviews_.begin(), v);
}

// An index out of range leaves the order unchanged.
void View::exchangeSubviews(size_t a, size_t b) {
  if (a < subviews_.size() && b < subviews_.size()) std::swap(subviews_[a], subviews_[b]);
}

void View::removeFromSuperview() {
  View* sup = superview_;
  if (!sup) return;
  // Keeps this view alive until the last hook returns, since the superview's list may hold the
  // only other reference.
  auto keep = shared_from_this();
  // Done before unlinking, because resigning finds the window by walking up the superviews.
  if (window()) {
    // A first responder leaving the window gives up its status.
    if (auto* w = window(); w && w->firstResponder() && w->firstResponder()->isDescendantOf(this))
      w->firstResponder()->resignFirstResponder();
  }
  willMoveToSuperview(nullptr);
  sup->willRemoveSubview(this);
  auto& s = sup->subviews_;
  s.erase(std::remove(s.begin(), s.end(), keep), s.end());
  superview_ = nullptr;
  setWindowRecursive(nullptr);
  didMoveToSuperview();
}

// A view counts as its own descendant.
bool View::isDescendantOf(const View* ancestor) const {
  for (const View* v = this; v; v = v->superview_)
    if (v == ancestor) return true;
  return false;
}

// Walks to the root instead of reading window_; the result is null when the root is not a Window.
Window* View::window() const {
  const View* v = this;
  while (v->superview_) v = v->superview_;
  return dynamic_cast<Window*>(const_cast<View*>(v));
}

// Runs on every insertion into a new superview and every removal, so didMoveToWindow is also
// called when the window is null or has not changed.
void View::setWindowRecursive(Window* w) {
  window_ = w;
  didMoveToWindow();
  for (auto& v : subviews_) v->setWindowRecursive(w);
}

void View::setNeedsLayout() { needsLayout_ = true; }

void View::layoutIfNeeded() {
  if (!needsLayout_) return;
  // Cleared before the call, so a setNeedsLayout made during layoutSubviews survives for the next
  // pass.
  needsLayout_ = false;
  layoutSubviews();
}

// Parents go first, so a subview they resize is marked in time to be laid out in the same pass.
// The copy keeps iteration valid if a subview's layout changes this list.
void View::layoutTree() {
  layoutIfNeeded();
  auto copy = subviews_;
  for (auto& v : copy) v->layoutTree();
}

// Answers the current size, so sizeToFit changes nothing unless a subclass overrides this.
Size View::sizeThatFits(Size) const { return frame_.size; }

void View::sizeToFit() {
  Size s = sizeThatFits(frame_.size);
  setFrame({frame_.origin, s});
}

bool View::pointInside(Point p) const { return bounds().contains(p); }

// Subviews are tried from front to back before this view. Because the view's own bounds are
// checked first, a part of a subview that sticks out of them cannot be hit, even when it is drawn.
std::shared_ptr<View> View::hitTest(Point p) {
  if (hidden_ || !userInteractionEnabled_ || alpha_ <= 0.01) return nullptr;
  if (!pointInside(p)) return nullptr;
  for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
    auto& v = *it;
    // Converts to the subview's coordinates: with frame origin (10, 20) and bounds origin (0, 50),
    // the point (15, 30) becomes (5, 60).
    Point q{p.x - v->frame_.origin.x + v->boundsOrigin_.x, p.y - v->frame_.origin.y + v->boundsOrigin_.y};
    if (auto hit = v->hitTest(q)) return hit;
  }
  return shared_from_this();
}

namespace {
// The point in the root's coordinates (the window's when the root is one).
Point toRoot(const View* v, Point p) {
  // Stops before adding the root's own frame, so the result is in the root's coordinates and not
  // in those of whatever surrounds it.
  for (; v; v = v->superviewPtr()) {
    if (!v->superviewPtr()) break;
    p.x += v->frame().origin.x - v->bounds().origin.x;
    p.y += v->frame().origin.y - v->bounds().origin.y;
  }
  return p;
}
// The inverse of toRoot: it collects the views below the root, then subtracts each one's offset.
Point fromRoot(const View* v, Point p) {
  std::vector<const View*> chain;
  for (; v && v->superviewPtr(); v = v->superviewPtr()) chain.push_back(v);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    p.x -= (*it)->frame().origin.x - (*it)->bounds().origin.x;
    p.y -= (*it)->frame().origin.y - (*it)->bounds().origin.y;
  }
  return p;
}
}  // namespace

// Goes through the root's coordinates, so both views must belong to the same tree for the result
// to mean anything.
Point View::convertPointToView(Point p, const View* to) const {
  Point r = toRoot(this, p);
  return to ? fromRoot(to, r) : r;
}

Point View::convertPointFromView(Point p, const View* from) const {
  Point r = from ? toRoot(from, p) : p;
  return fromRoot(this, r);
}

// Conversions only translate, so the size carries over unchanged.
Rect View::convertRectToView(const Rect& r, const View* to) const {
  return {convertPointToView(r.origin, to), r.size};
}

Rect View::convertRectFromView(const Rect& r, const View* from) const {
  return {convertPointFromView(r.origin, from), r.size};
}

// Fails for a view outside a window, because the window is what keeps track of the first
// responder.
bool View::becomeFirstResponder() {
  if (!canBecomeFirstResponder()) return false;
  Window* w = window();
  if (!w) w = dynamic_cast<Window*>(this);
  if (!w) return false;
  return w->makeFirstResponder(this);
}

// Returns true when there is nothing to give up; false means that canResignFirstResponder refused.
bool View::resignFirstResponder() {
  Window* w = window();
  if (!w) w = dynamic_cast<Window*>(this);
  if (!w || w->firstResponder() != this) return true;
  if (!canResignFirstResponder()) return false;
  w->clearFirstResponder(this);
  return true;
}

bool View::isFirstResponder() const {
  Window* w = window();
  if (!w) w = dynamic_cast<Window*>(const_cast<View*>(this));
  return w && w->firstResponder() == this;
}

// Climbs the superviews until an override handles the event, and is dropped at the root.
void View::remoteControlReceivedWithEvent(const RemoteControlEvent& e) {
  if (auto s = superview()) s->remoteControlReceivedWithEvent(e);
}

void View::touchesBegan(const Touch& t) {
  // When this is a controller's view, the controller gets the touch and the superview is not
  // called from here. The other three touch methods take the same route.
  if (auto c = viewController()) { c->touchesBegan(t); return; }
  if (auto s = superview()) s->touchesBegan(t);
}
void View::touchesMoved(const Touch& t) {
  if (auto c = viewController()) { c->touchesMoved(t); return; }
  if (auto s = superview()) s->touchesMoved(t);
}
void View::touchesEnded(const Touch& t) {
  if (auto c = viewController()) { c->touchesEnded(t); return; }
  if (auto s = superview()) s->touchesEnded(t);
}
void View::touchesCancelled(const Touch& t) {
  if (auto c = viewController()) { c->touchesCancelled(t); return; }
  if (auto s = superview()) s->touchesCancelled(t);
}

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& g) {
  if (!g) return;
  // Adding a recognizer twice moves it to the end instead of listing it twice.
  removeGestureRecognizer(g.get());
  gestures_.push_back(g);
  g->attach(weak_from_this());
}

void View::removeGestureRecognizer(const GestureRecognizer* g) {
  gestures_.erase(std::remove_if(gestures_.begin(), gestures_.end(), [&](auto& x) { return x.get() == g; }),
                  gestures_.end());
}

// ---- animations ----

void View::beginAnimations(const std::string& name, std::any context) {
  AnimationBlock b;
  b.name = name;
  b.context = std::move(context);
  blocks().push_back(std::move(b));
}
// Like the other block setters, does nothing when no block is open. Negative times become 0.
void View::setAnimationDuration(double s) { if (!blocks().empty()) blocks().back().duration = std::max(0.0, s); }
void View::setAnimationDelay(double s) { if (!blocks().empty()) blocks().back().delay = std::max(0.0, s); }
void View::setAnimationCurve(AnimationCurve c) { if (!blocks().empty()) blocks().back().curve = c; }
void View::setAnimationRepeatAutoreverses(bool) {}
void View::setAnimationBeginsFromCurrentState(bool) {}
void View::setAnimationDidStop(std::function<void(const std::string&, bool, const std::any&)> fn) {
  if (!blocks().empty()) blocks().back().didStop = std::move(fn);
}
void View::setAnimationWillStart(std::function<void(const std::string&, const std::any&)> fn) {
  if (!blocks().empty()) blocks().back().willStart = std::move(fn);
}
void View::setAnimationTransition(ViewTransition t, const std::shared_ptr<View>& view, bool) {
  if (blocks().empty()) return;
  blocks().back().transition = t;
  blocks().back().transitionView = view;
}

void View::commitAnimations() {
  if (blocks().empty()) return;
  // Taken off the stack first, so later changes go to the enclosing block, if there is one.
  AnimationBlock b = std::move(blocks().back());
  blocks().pop_back();
  auto& loop = RunLoop::main();
  // The delay is part of the start time, so until it has passed progress clamps to 0 and the old
  // frame is shown.
  double start = loop.now() + b.delay;
  double total = gAnimationsEnabled ? b.delay + b.duration : 0;
  for (auto& [w, st] : b.changed) {
    if (auto v = w.lock()) {
      st.name = b.name;
      st.start = start;
      st.duration = b.duration;
      st.curve = b.curve;
      v->animation_ = st;
    }
  }
  // Replaces any state the loop above gave the same view. It starts from the current frame and
  // alpha, so neither of them is blended during the transition.
  if (auto tv = b.transitionView.lock()) {
    ViewAnimationState st;
    st.name = b.name;
    st.start = start;
    st.duration = b.duration;
    st.curve = b.curve;
    st.fromFrame = tv->frame_;
    st.fromAlpha = tv->alpha_;
    st.transition = b.transition;
    tv->animation_ = st;
  }
  if (b.willStart) {
    auto ws = b.willStart;
    auto name = b.name;
    auto ctx = b.context;
    loop.post([ws, name, ctx] { ws(name, ctx); });
  }
  std::vector<std::weak_ptr<View>> views;
  for (auto& [w, st] : b.changed) views.push_back(w);
  views.push_back(b.transitionView);
  // Captures weak references, so a pending animation does not keep its views alive. The start time
  // tells whose state it is: if a block started at 10.0 ends after another set a state started at
  // 10.1, the newer state stays.
  auto done = [views, didStop = std::move(b.didStop), name = b.name, ctx = b.context, start] {
    for (auto& w : views)
      if (auto v = w.lock(); v && v->animation_ && v->animation_->start == start) v->animation_.reset();
    if (didStop) didStop(name, true, ctx);
  };
  // Even with no duration the callback goes through the run loop and is not called inside commit.
  if (total > 0)
    loop.postAfter(total, done);
  else
    loop.post(done);
}

bool View::areAnimationsEnabled() { return gAnimationsEnabled; }
void View::setAnimationsEnabled(bool on) { gAnimationsEnabled = on; }

void View::animate(double duration, const std::function<void()>& changes, std::function<void(bool)> completion,
                   double delay, AnimationCurve curve) {
  beginAnimations("");
  setAnimationDuration(duration);
  setAnimationDelay(delay);
  setAnimationCurve(curve);
  if (completion)
    setAnimationDidStop([completion](const std::string&, bool finished, const std::any&) { completion(finished); });
  // Runs synchronously between begin and commit, so blocks opened inside nest within this one.
  if (changes) changes();
  commitAnimations();
}

void View::transition(const std::shared_ptr<View>& view, double duration, ViewTransition t,
                      const std::function<void()>& changes, std::function<void(bool)> completion) {
  beginAnimations("");
  setAnimationDuration(duration);
  // Sets the view after the block is opened, since the setter needs one. Delay and curve keep the
  // block's defaults.
  setAnimationTransition(t, view, true);
  if (completion)
    setAnimationDidStop([completion](const std::string&, bool finished, const std::any&) { completion(finished); });
  if (changes) changes();
  commitAnimations();
}

const std::optional<ViewAnimationState>& View::currentAnimation() const { return animation_; }

// Blends from the recorded frame to the model frame. Halfway through an EaseIn from x 0 to x 100,
// progress is 0.25 and x is 25. Without a running animation the model frame is returned.
Rect View::presentationFrame(double now) const {
  if (!animation_ || animation_->duration <= 0) return frame_;
  double t = ease(animation_->curve, (now - animation_->start) / animation_->duration);
  const Rect& a = animation_->fromFrame;
  auto mix = [t](double x, double y) { return x + (y - x) * t; };
  return {mix(a.x(), frame_.x()), mix(a.y(), frame_.y()), mix(a.width(), frame_.width()),
          mix(a.height(), frame_.height())};
}

void View::addAnimation(std::shared_ptr<LayerAnimation> a, const std::string& key) {
  if (!a) return;
  if (auto old = layerAnimations_.find(key); old != layerAnimations_.end()) {
    auto prev = old->second;
    // Erased before its completion runs, so the callback no longer finds the replaced animation
    // under this key.
    layerAnimations_.erase(old);
    if (prev->completion) prev->completion(false);
  }
  a->beginTime = RunLoop::main().now();
  layerAnimations_[key] = a;
  std::weak_ptr<View> weak = weak_from_this();
  std::weak_ptr<LayerAnimation> wa = a;
  RunLoop::main().postAfter(std::max(0.0, a->duration), [weak, wa, key] {
    auto v = weak.lock();
    auto an = wa.lock();
    if (!v || !an) return;
    auto it = v->layerAnimations_.find(key);
    // The timer of an animation that was replaced or removed still fires; comparing identity stops
    // it from ending its successor under the same key.
    if (it == v->layerAnimations_.end() || it->second != an) return;
    // The local strong reference keeps the animation alive for its completion after the erase.
    if (an->removedOnCompletion) v->layerAnimations_.erase(it);
    if (an->completion) an->completion(true);
  });
}

std::shared_ptr<LayerAnimation> View::animationForKey(const std::string& key) const {
  auto it = layerAnimations_.find(key);
  return it == layerAnimations_.end() ? nullptr : it->second;
}

// Ends the animation early, so its completion receives false. An unknown key does nothing.
void View::removeAnimationForKey(const std::string& key) {
  auto it = layerAnimations_.find(key);
  if (it == layerAnimations_.end()) return;
  auto a = it->second;
  layerAnimations_.erase(it);
  if (a->completion) a->completion(false);
}

void View::removeAllAnimations() {
  // Moved to a local map so that completions can add or remove animations without disturbing this
  // loop. The clear() leaves the moved-from member definitely empty.
  auto all = std::move(layerAnimations_);
  layerAnimations_.clear();
  for (auto& [k, a] : all)
    if (a->completion) a->completion(false);
}

// Keys come out sorted, as the map stores them.
std::vector<std::string> View::animationKeys() const {
  std::vector<std::string> keys;
  for (auto& [k, a] : layerAnimations_) keys.push_back(k);
  return keys;
}

std::string View::describeFrame() const { return toString(frame_); }

// Apart from class and frame, only values that differ from the defaults are printed, which keeps
// dumps short.
std::string View::describe() const {
  std::string s = className() + " " + describeFrame();
  if (tag_) s += " tag=" + std::to_string(tag_);
  if (hidden_) s += " hidden";
  if (alpha_ < 1) {
    char buf[32];
    std::snprintf(buf, sizeof buf, " alpha=%.2f", alpha_);
    s += buf;
  }
  if (!accessibilityLabel_.empty()) s += " label=\"" + accessibilityLabel_ + "\"";
  return s;
}

}  // namespace vond::platform
