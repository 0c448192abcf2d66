/*
 * Turns touch sequences into gesture states and runs the registered actions when a state is
 * reported. Each recognizer keeps the start and latest window location; its touch handlers compare
 * them and call setState, which asks the delegate and then runs the actions, or fail, which is
 * silent. Timed decisions are posted to the main run loop with the current generation_, and reset
 * and fail raise that number so that older timers do nothing. The timers and setState use
 * shared_from_this, so a recognizer must be owned by a shared_ptr.
 */
#include "platform/ui/GestureRecognizer.h"

#include <cmath>

#include "platform/core/RunLoop.h"

namespace vond::platform {

namespace {
double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }
}  // namespace

GestureRecognizer::GestureRecognizer(Action action) { addTarget(std::move(action)); }

// Disabling a recognizer that has already recognized reports Cancelled to its actions; one still
// in Possible changes no state and runs none.
void GestureRecognizer::setEnabled(bool b) {
  enabled_ = b;
  if (!b && hasRecognized()) setState(GestureState::Cancelled);
}

Point GestureRecognizer::locationInView(const View* v) const {
  return v ? v->convertPointFromView(location_, nullptr) : location_;
}

// Start and latest location begin equal, so distances and translations count from the first touch.
void GestureRecognizer::touchesBegan(const Touch& t) {
  location_ = start_ = t.windowLocation;
  touches_ = t.touchCount;
}
void GestureRecognizer::touchesMoved(const Touch& t) { location_ = t.windowLocation; }
void GestureRecognizer::touchesEnded(const Touch& t) {
  location_ = t.windowLocation;
  touches_ = 0;
}
void GestureRecognizer::touchesCancelled(const Touch&) {
  if (hasRecognized())
    setState(GestureState::Cancelled);
  else
    fail();
}

void GestureRecognizer::reset() {
  state_ = GestureState::Possible;
  waiting_ = false;
  ++generation_;
}

// Ends the attempt without running actions. A state that is already terminal stays, so failing
// after Ended does not hide the recognition.
void GestureRecognizer::fail() {
  waiting_ = false;
  ++generation_;
  if (!isTerminal()) state_ = GestureState::Failed;
}

void GestureRecognizer::setState(GestureState s) {
  // The delegate is asked only when a gesture starts: at Began, or at Ended straight from
  // Possible, as for taps and swipes. A refusal becomes Failed and no action runs.
  if ((s == GestureState::Began || (s == GestureState::Ended && state_ == GestureState::Possible))) {
    if (auto d = delegate_.lock(); d && !d->gestureRecognizerShouldBegin(*this)) {
      state_ = GestureState::Failed;
      return;
    }
  }
  state_ = s;
  if (s == GestureState::Failed || s == GestureState::Possible) return;
  // An action may release the last outside reference to this recognizer or add another target; the
  // extra reference and the copied list keep the loop valid.
  auto keep = shared_from_this();
  auto actions = actions_;
  for (auto& a : actions) a(*this);
}

// ---- tap ----

void TapGestureRecognizer::touchesBegan(const Touch& t) {
  if (waiting_) {
    // Another tap came while this one waited for its rival to fail: the
    // rival (a multiple tap) may now win.
    fail();
    return;
  }
  GestureRecognizer::touchesBegan(t);
  // A second tap arrives with tapCount 2, which rules out a single-tap recognizer at once.
  if (t.tapCount > taps_) fail();
}

void TapGestureRecognizer::touchesMoved(const Touch& t) {
  GestureRecognizer::touchesMoved(t);
  if (distance(t.windowLocation, start_) > kTapSlop) fail();
}

void TapGestureRecognizer::touchesEnded(const Touch& t) {
  location_ = t.windowLocation;
  if (isTerminal() || waiting_) return;
  // The first tap of a double tap ends here with tapCount 1 and stays Possible, waiting for the
  // next one.
  if (t.tapCount != taps_ || t.touchCount != fingers_) return;
  auto rival = requiredToFail();
  if (rival && rival->isEnabled() && !rival->isTerminal()) {
    // Wait long enough for the rival's next tap; recognize if none comes.
    waiting_ = true;
    unsigned gen = generation_;
    std::weak_ptr<GestureRecognizer> weak = shared_from_this();
    RunLoop::main().postAfter(kMultiTapInterval, [weak, gen] {
      auto self = std::static_pointer_cast<TapGestureRecognizer>(weak.lock());
      // A new touch during the wait calls fail, which clears waiting_ and raises generation_, so
      // this timer then does nothing.
      if (!self || !self->waiting_ || self->generation_ != gen) return;
      auto r = self->requiredToFail();
      self->waiting_ = false;
      if (r && r->hasRecognized()) {
        self->fail();
        return;
      }
      // The rival is failed before this tap is reported, so it can no longer recognize from the
      // same taps.
      if (r) r->fail();
      self->setState(GestureState::Ended);
    });
    return;
  }
  if (rival && rival->hasRecognized()) {
    fail();
    return;
  }
  setState(GestureState::Ended);
}

// ---- long press ----

void LongPressGestureRecognizer::touchesBegan(const Touch& t) {
  GestureRecognizer::touchesBegan(t);
  down_ = true;
  unsigned gen = generation_;
  std::weak_ptr<GestureRecognizer> weak = shared_from_this();
  RunLoop::main().postAfter(minDuration_, [weak, gen] {
    auto self = std::static_pointer_cast<LongPressGestureRecognizer>(weak.lock());
    // The press counts only if the finger is still down, has not strayed too far and no reset came
    // in between.
    if (!self || self->generation_ != gen || !self->down_ || self->state() != GestureState::Possible) return;
    self->setState(GestureState::Began);
  });
}

void LongPressGestureRecognizer::touchesMoved(const Touch& t) {
  GestureRecognizer::touchesMoved(t);
  if (state() == GestureState::Possible && distance(t.windowLocation, start_) > allowable_)
    fail();
  else if (hasRecognized())
    setState(GestureState::Changed);
}

void LongPressGestureRecognizer::touchesEnded(const Touch& t) {
  GestureRecognizer::touchesEnded(t);
  down_ = false;
  if (hasRecognized())
    setState(GestureState::Ended);
  else
    fail();
}

void LongPressGestureRecognizer::reset() {
  GestureRecognizer::reset();
  down_ = false;
}

// ---- pan ----

Point PanGestureRecognizer::translationInView(const View*) const {
  return {location_.x - start_.x, location_.y - start_.y};
}

// Moves the start point so that the translation becomes p. With the finger at x 130, setting 0
// makes the start 130, and a move to 135 then reads 5.
void PanGestureRecognizer::setTranslation(Point p, const View*) {
  start_ = {location_.x - p.x, location_.y - p.y};
}

void PanGestureRecognizer::touchesMoved(const Touch& t) {
  GestureRecognizer::touchesMoved(t);
  if (isTerminal()) return;
  if (state() == GestureState::Possible) {
    // The start point is kept here, so the first reported translation already exceeds kTapSlop.
    if (distance(t.windowLocation, start_) > kTapSlop) setState(GestureState::Began);
  } else {
    setState(GestureState::Changed);
  }
}

void PanGestureRecognizer::touchesEnded(const Touch& t) {
  GestureRecognizer::touchesEnded(t);
  if (hasRecognized())
    setState(GestureState::Ended);
  else
    fail();
}

// ---- pinch ----

void PinchGestureRecognizer::pinch(GestureState phase, double scale, Point windowCenter) {
  location_ = windowCenter;
  touches_ = phase == GestureState::Ended ? 0 : 2;
  scale_ = scale;
  setState(phase);
}

// ---- swipe ----

void SwipeGestureRecognizer::touchesEnded(const Touch& t) {
  GestureRecognizer::touchesEnded(t);
  if (isTerminal()) return;
  double dx = t.windowLocation.x - start_.x, dy = t.windowLocation.y - start_.y;
  unsigned dir = 0;
  // The main axis must reach the minimum length and be more than twice the other: 60 across and 25
  // down is a right swipe, 60 across and 35 down is none.
  if (std::fabs(dx) >= kMinimumLength && std::fabs(dy) < std::fabs(dx) / 2)
    dir = dx > 0 ? SwipeRight : SwipeLeft;
  else if (std::fabs(dy) >= kMinimumLength && std::fabs(dx) < std::fabs(dy) / 2)
    dir = dy > 0 ? SwipeDown : SwipeUp;
  // direction_ is a bit mask, so several directions can be accepted at once; a dir of 0 matches
  // none and fails.
  if (dir & direction_)
    setState(GestureState::Ended);
  else
    fail();
}

}  // namespace vond::platform
