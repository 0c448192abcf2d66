#pragma once
// Gesture recognizers attached to views. The window feeds them the touches
// of each sequence before the hit view sees them; a recognizer that
// recognizes (and cancels touches in its view, the default) makes the view
// get touchesCancelled instead of touchesEnded.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Geometry.h"
#include "platform/ui/View.h"

namespace vond::platform {

enum class GestureState { Possible, Began, Changed, Ended, Cancelled, Failed };

class GestureRecognizer;

class GestureRecognizerDelegate {
 public:
  virtual ~GestureRecognizerDelegate() = default;
  virtual bool gestureRecognizerShouldBegin(GestureRecognizer&) { return true; }
  virtual bool shouldRecognizeSimultaneously(GestureRecognizer&, GestureRecognizer&) { return false; }
  virtual bool shouldReceiveTouch(GestureRecognizer&, const Touch&) { return true; }
};

class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
 public:
  using Action = std::function<void(GestureRecognizer&)>;
  explicit GestureRecognizer(Action action = {});
  virtual ~GestureRecognizer() = default;
  virtual std::string className() const { return "GestureRecognizer"; }

  void addTarget(Action action) { if (action) actions_.push_back(std::move(action)); }
  GestureState state() const { return state_; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool b);
  bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
  void setCancelsTouchesInView(bool b) { cancelsTouchesInView_ = b; }
  bool delaysTouchesBegan() const { return delaysTouchesBegan_; }
  void setDelaysTouchesBegan(bool b) { delaysTouchesBegan_ = b; }
  std::shared_ptr<View> view() const { return view_.lock(); }
  Point locationInView(const View* v) const;
  int numberOfTouches() const { return touches_; }
  // This recognizer recognizes only once `other` has failed (a single tap
  // waiting for a double tap).
  void requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other) { mustFail_ = other; }
  std::shared_ptr<GestureRecognizer> requiredToFail() const { return mustFail_.lock(); }
  void setDelegate(std::weak_ptr<GestureRecognizerDelegate> d) { delegate_ = std::move(d); }
  std::shared_ptr<GestureRecognizerDelegate> delegate() const { return delegate_.lock(); }

  // Window entry points.
  virtual void touchesBegan(const Touch& t);
  virtual void touchesMoved(const Touch& t);
  virtual void touchesEnded(const Touch& t);
  virtual void touchesCancelled(const Touch& t);
  virtual void reset();
  bool isTerminal() const {
    return state_ == GestureState::Ended || state_ == GestureState::Cancelled || state_ == GestureState::Failed;
  }
  bool hasRecognized() const {
    return state_ == GestureState::Began || state_ == GestureState::Changed || state_ == GestureState::Ended;
  }
  // Waiting for the recognizer it depends on to fail.
  bool isWaiting() const { return waiting_; }
  void fail();

 protected:
  void setState(GestureState s);
  void attach(std::weak_ptr<View> v) { view_ = std::move(v); }
  friend class View;
  friend class Window;

  Point location_;  // window coordinates
  Point start_;
  int touches_ = 0;
  bool waiting_ = false;
  unsigned generation_ = 0;

 private:
  std::vector<Action> actions_;
  GestureState state_ = GestureState::Possible;
  bool enabled_ = true;
  bool cancelsTouchesInView_ = true;
  bool delaysTouchesBegan_ = false;
  std::weak_ptr<View> view_;
  std::weak_ptr<GestureRecognizer> mustFail_;
  std::weak_ptr<GestureRecognizerDelegate> delegate_;
};

// The longest pause between the taps of a multiple tap.
constexpr double kMultiTapInterval = 0.35;
// How far a finger may wander before a tap or press no longer counts.
constexpr double kTapSlop = 10;

class TapGestureRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;
  std::string className() const override { return "TapGestureRecognizer"; }
  int numberOfTapsRequired() const { return taps_; }
  void setNumberOfTapsRequired(int n) { taps_ = std::max(1, n); }
  int numberOfTouchesRequired() const { return fingers_; }
  void setNumberOfTouchesRequired(int n) { fingers_ = std::max(1, n); }
  void touchesBegan(const Touch& t) override;
  void touchesMoved(const Touch& t) override;
  void touchesEnded(const Touch& t) override;

 private:
  int taps_ = 1, fingers_ = 1;
};

class LongPressGestureRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;
  std::string className() const override { return "LongPressGestureRecognizer"; }
  double minimumPressDuration() const { return minDuration_; }
  void setMinimumPressDuration(double s) { minDuration_ = s; }
  double allowableMovement() const { return allowable_; }
  void setAllowableMovement(double d) { allowable_ = d; }
  void touchesBegan(const Touch& t) override;
  void touchesMoved(const Touch& t) override;
  void touchesEnded(const Touch& t) override;
  void reset() override;

 private:
  double minDuration_ = 0.5, allowable_ = kTapSlop;
  bool down_ = false;
};

class PanGestureRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;
  std::string className() const override { return "PanGestureRecognizer"; }
  Point translationInView(const View* v) const;
  void setTranslation(Point p, const View* v);
  void touchesMoved(const Touch& t) override;
  void touchesEnded(const Touch& t) override;
};

// Two-finger pinches come from the window's pinch entry (see Window::pinch).
class PinchGestureRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;
  std::string className() const override { return "PinchGestureRecognizer"; }
  double scale() const { return scale_; }
  void setScale(double s) { scale_ = s; }
  void pinch(GestureState phase, double scale, Point windowCenter);

 private:
  double scale_ = 1;
};

enum SwipeDirection : unsigned { SwipeRight = 1, SwipeLeft = 2, SwipeUp = 4, SwipeDown = 8 };

class SwipeGestureRecognizer : public GestureRecognizer {
 public:
  using GestureRecognizer::GestureRecognizer;
  std::string className() const override { return "SwipeGestureRecognizer"; }
  unsigned direction() const { return direction_; }
  void setDirection(unsigned d) { direction_ = d; }
  void touchesEnded(const Touch& t) override;
  // A stroke of at least this length counts as a swipe.
  static constexpr double kMinimumLength = 50;

 private:
  unsigned direction_ = SwipeRight;
};

}  // namespace vond::platform
