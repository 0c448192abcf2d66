#pragma once
// The retained view tree: frames in points, subviews in back-to-front order,
// hit-testing, layout, a drawing hook for the renderer, touches that travel
// up the responder chain, gesture recognizers, and view animations whose
// model values change at once while a did-stop callback follows on the run
// loop after the duration.
#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/media/Image.h"

namespace vond::platform {

class View;
class ViewController;
class Window;
class GestureRecognizer;

enum class TextAlignment { Left, Center, Right };

// What the renderer implements; views with their own drawing (drawRect)
// paint through it in their own coordinates.
class DrawContext {
 public:
  virtual ~DrawContext() = default;
  // Until clearShadow(), every drawing casts a shadow: its shape's coverage,
  // blurred by `blur` points, moved by `offset` points (y grows downwards) and
  // painted in `color` under it. Each drawing casts its own, as on the
  // platform.
  virtual void setShadow(Size offset, double blur, const Color& color) = 0;
  virtual void clearShadow() = 0;
  // One line of text from the top of r, cut as `mode` says (tail truncation
  // ends it with an ellipsis). A pattern colour paints the glyphs with it.
  virtual void drawTextLine(const std::string& text, const Rect& r, const Font& font, const Color& color,
                            TextAlignment alignment, LineBreakMode mode) = 0;
  virtual void fillRect(const Rect& r, const Color& c) = 0;
  virtual void strokeRect(const Rect& r, const Color& c, double lineWidth) = 0;
  virtual void drawLine(Point from, Point to, const Color& c, double lineWidth) = 0;
  virtual void fillPolygon(const std::vector<Point>& points, const Color& c) = 0;
  virtual void drawImage(const Image& image, const Rect& r, double alpha = 1) = 0;
  virtual void drawText(const std::string& text, const Rect& r, const Font& font, const Color& c,
                        TextAlignment alignment) = 0;
  // The backend's own context (a cairo_t* for the cairo renderer), or nullptr.
  virtual void* native() { return nullptr; }
};

enum Autoresizing : unsigned {
  AutoresizingNone = 0,
  FlexibleLeftMargin = 1 << 0,
  FlexibleWidth = 1 << 1,
  FlexibleRightMargin = 1 << 2,
  FlexibleTopMargin = 1 << 3,
  FlexibleHeight = 1 << 4,
  FlexibleBottomMargin = 1 << 5,
};

enum class ContentMode {
  ScaleToFill, ScaleAspectFit, ScaleAspectFill, Redraw, Center, Top, Bottom, Left, Right,
  TopLeft, TopRight, BottomLeft, BottomRight,
};

enum class AnimationCurve { EaseInOut, EaseIn, EaseOut, Linear };
enum class ViewTransition { None, FlipFromLeft, FlipFromRight, CurlUp, CurlDown };

// One finger's contact as the window reports it.
struct Touch {
  enum class Phase { Began, Moved, Ended, Cancelled };
  Phase phase = Phase::Began;
  Point windowLocation;     // in the window's coordinates
  Point previousLocation;   // window coordinates of the previous event
  int tapCount = 1;
  int touchCount = 1;       // fingers down together
  double timestamp = 0;     // run-loop time
  Point locationIn(const View* view) const;
};

struct RemoteControlEvent {
  int subtype = 0;
  static constexpr int Play = 100, Pause = 101, Stop = 102, TogglePlayPause = 103, NextTrack = 104,
                       PreviousTrack = 105;
};

// A layer animation (transition or keyed position path) attached to a view
// under a key; it is removed when it ends and then calls its completion.
struct LayerAnimation {
  enum class Kind { Transition, Position, Opacity, Other };
  enum class TransitionType { Fade, MoveIn, Push, Reveal };
  enum class Subtype { FromRight, FromLeft, FromTop, FromBottom };
  Kind kind = Kind::Transition;
  TransitionType type = TransitionType::Fade;
  Subtype subtype = Subtype::FromLeft;
  double duration = 0.25;
  AnimationCurve curve = AnimationCurve::Linear;
  std::vector<Point> path;  // positions (centres in the superview) of a keyed position animation
  bool removedOnCompletion = true;
  bool fillForwards = false;
  std::function<void(bool finished)> completion;
  double beginTime = 0;  // run-loop time it started (set when added)
};

// The running view animation of a view, as the renderer needs it to draw
// in-between frames; tests read the model values instead.
struct ViewAnimationState {
  std::string name;
  double start = 0, duration = 0;
  AnimationCurve curve = AnimationCurve::EaseInOut;
  Rect fromFrame;
  double fromAlpha = 1;
  ViewTransition transition = ViewTransition::None;
};

class View : public std::enable_shared_from_this<View> {
 public:
  View();
  explicit View(const Rect& frame);
  virtual ~View();
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  // The class name shown in dumps and found by the test driver.
  virtual std::string className() const { return "View"; }
  // True when this view is (derives from) the named class.
  virtual bool isKindOf(const std::string& name) const { return name == "View"; }

  // Geometry. The frame is in the superview's coordinates; the bounds'
  // origin is the offset of the content (scroll views).
  Rect frame() const { return frame_; }
  virtual void setFrame(const Rect& frame);
  Rect bounds() const { return {boundsOrigin_, frame_.size}; }
  void setBounds(const Rect& bounds);
  Point center() const { return frame_.center(); }
  void setCenter(Point c);

  int tag() const { return tag_; }
  void setTag(int tag) { tag_ = tag; }
  // Depth first, this view included.
  std::shared_ptr<View> viewWithTag(int tag);

  bool isHidden() const { return hidden_; }
  void setHidden(bool hidden);
  double alpha() const { return alpha_; }
  void setAlpha(double alpha);
  const Color& backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(const Color& c) { backgroundColor_ = c; }
  bool clipsToBounds() const { return clipsToBounds_; }
  void setClipsToBounds(bool b) { clipsToBounds_ = b; }
  bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
  void setUserInteractionEnabled(bool b) { userInteractionEnabled_ = b; }
  bool isMultipleTouchEnabled() const { return multipleTouchEnabled_; }
  void setMultipleTouchEnabled(bool b) { multipleTouchEnabled_ = b; }
  bool isExclusiveTouch() const { return exclusiveTouch_; }
  void setExclusiveTouch(bool b) { exclusiveTouch_ = b; }
  bool isOpaque() const { return opaque_; }
  void setOpaque(bool b) { opaque_ = b; }
  ContentMode contentMode() const { return contentMode_; }
  void setContentMode(ContentMode m) { contentMode_ = m; }
  const std::string& accessibilityLabel() const { return accessibilityLabel_; }
  void setAccessibilityLabel(const std::string& s) { accessibilityLabel_ = s; }

  // Layer looks.
  double cornerRadius() const { return cornerRadius_; }
  void setCornerRadius(double r) { cornerRadius_ = r; }
  bool masksToBounds() const { return clipsToBounds_; }
  void setMasksToBounds(bool b) { clipsToBounds_ = b; }
  double borderWidth() const { return borderWidth_; }
  void setBorderWidth(double w) { borderWidth_ = w; }
  const Color& borderColor() const { return borderColor_; }
  void setBorderColor(const Color& c) { borderColor_ = c; }

  unsigned autoresizingMask() const { return autoresizingMask_; }
  void setAutoresizingMask(unsigned m) { autoresizingMask_ = m; }
  bool autoresizesSubviews() const { return autoresizesSubviews_; }
  void setAutoresizesSubviews(bool b) { autoresizesSubviews_ = b; }

  // The tree.
  std::shared_ptr<View> superview() const { return superview_ ? superview_->weak_from_this().lock() : nullptr; }
  // The same without taking a reference (also valid while the superview is
  // still being constructed).
  View* superviewPtr() const { return superview_; }
  const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
  void addSubview(const std::shared_ptr<View>& view);  // on top
  void insertSubview(const std::shared_ptr<View>& view, size_t index);
  void insertSubviewBelow(const std::shared_ptr<View>& view, const View* sibling);
  void insertSubviewAbove(const std::shared_ptr<View>& view, const View* sibling);
  void bringSubviewToFront(const View* view);
  void sendSubviewToBack(const View* view);
  void exchangeSubviews(size_t a, size_t b);
  void removeFromSuperview();
  bool isDescendantOf(const View* ancestor) const;
  Window* window() const;
  virtual void willMoveToSuperview(View* /*newSuperview*/) {}
  virtual void didMoveToSuperview() {}
  virtual void didMoveToWindow() {}
  virtual void didAddSubview(View* /*subview*/) {}
  virtual void willRemoveSubview(View* /*subview*/) {}

  // Layout: setNeedsLayout marks, layoutIfNeeded runs layoutSubviews once
  // (the window runs it for the whole tree before touches and drawing).
  virtual void layoutSubviews() {}
  void setNeedsLayout();
  bool needsLayout() const { return needsLayout_; }
  void layoutIfNeeded();
  // Lays out every view of the subtree that asks for it.
  void layoutTree();
  virtual Size sizeThatFits(Size size) const;
  void sizeToFit();

  // Drawing: views with their own looks override drawRect; the renderer
  // calls it with the view's bounds, after painting the background.
  virtual void drawRect(DrawContext& /*context*/, const Rect& /*rect*/) {}
  virtual bool hasCustomDrawing() const { return false; }
  // Every picture draws the whole tree from its current state, so there is
  // nothing to mark: this is kept for code written against the platform's
  // views, which ask for a redraw after a change.
  void setNeedsDisplay() {}

  // Hit-testing, point in this view's coordinates: the topmost visible
  // (alpha above 0.01), interactive descendant whose bounds contain it, so
  // an overlay takes the touch whether it paints anything or not.
  virtual std::shared_ptr<View> hitTest(Point p);
  virtual bool pointInside(Point p) const;
  Point convertPointToView(Point p, const View* to) const;  // to == nullptr: the window
  Point convertPointFromView(Point p, const View* from) const;
  Rect convertRectToView(const Rect& r, const View* to) const;
  Rect convertRectFromView(const Rect& r, const View* from) const;

  // Responder chain: this view, its controller (when it is a controller's
  // view), then the superview.
  virtual bool canBecomeFirstResponder() const { return false; }
  virtual bool becomeFirstResponder();
  virtual bool resignFirstResponder();
  virtual bool canResignFirstResponder() const { return true; }
  bool isFirstResponder() const;
  virtual void remoteControlReceivedWithEvent(const RemoteControlEvent& e);
  // Default bodies hand the touch to the next responder.
  virtual void touchesBegan(const Touch& t);
  virtual void touchesMoved(const Touch& t);
  virtual void touchesEnded(const Touch& t);
  virtual void touchesCancelled(const Touch& t);
  // The next view up the chain that gets touches not handled here.
  View* nextResponderView() const { return superview_; }

  void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& g);
  void removeGestureRecognizer(const GestureRecognizer* g);
  const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return gestures_; }

  // The controller whose view this is (set by the controller).
  std::shared_ptr<ViewController> viewController() const { return controller_.lock(); }
  void setViewController(const std::weak_ptr<ViewController>& c) { controller_ = c; }

  // View animations (class operations; nest like the platform's blocks).
  static void beginAnimations(const std::string& name, std::any context = {});
  static void setAnimationDuration(double seconds);
  static void setAnimationDelay(double seconds);
  static void setAnimationCurve(AnimationCurve curve);
  static void setAnimationRepeatAutoreverses(bool b);
  static void setAnimationBeginsFromCurrentState(bool b);
  // The did-stop callback: (name, finished, context).
  static void setAnimationDidStop(std::function<void(const std::string&, bool, const std::any&)> fn);
  static void setAnimationWillStart(std::function<void(const std::string&, const std::any&)> fn);
  // A flip or curl of `view` (its subviews change inside the block).
  static void setAnimationTransition(ViewTransition t, const std::shared_ptr<View>& view, bool cache);
  static void commitAnimations();
  static bool areAnimationsEnabled();
  static void setAnimationsEnabled(bool on);
  static double defaultAnimationDuration() { return 0.2; }
  // Block form: the changes apply now, completion(true) after delay+duration.
  static void animate(double duration, const std::function<void()>& changes,
                      std::function<void(bool)> completion = {}, double delay = 0,
                      AnimationCurve curve = AnimationCurve::EaseInOut);
  static void transition(const std::shared_ptr<View>& view, double duration, ViewTransition t,
                         const std::function<void()>& changes, std::function<void(bool)> completion = {});
  // The view animation last committed on this view while it runs.
  const std::optional<ViewAnimationState>& currentAnimation() const;
  // The frame as an in-between picture shows it at run-loop time `now`.
  Rect presentationFrame(double now) const;

  // Layer animations under a key (a second one under the same key replaces
  // the first, which ends unfinished).
  void addAnimation(std::shared_ptr<LayerAnimation> animation, const std::string& key);
  std::shared_ptr<LayerAnimation> animationForKey(const std::string& key) const;
  void removeAnimationForKey(const std::string& key);
  void removeAllAnimations();
  std::vector<std::string> animationKeys() const;

  // One line of this view's own state for tree dumps ("Label (0, 0, 100, 20) text=...").
  virtual std::string describe() const;
  // Texts the test driver can find this view by (title, text; never secure text).
  virtual std::vector<std::string> searchableTexts() const { return {}; }

  // Shared-pointer construction of any view class.
  template <class T, class... A>
  static std::shared_ptr<T> make(A&&... args) {
    return std::make_shared<T>(std::forward<A>(args)...);
  }
  std::shared_ptr<View> self() { return shared_from_this(); }

 protected:
  // Called after the frame's size changed (before autoresizing the subviews).
  virtual void frameSizeChanged(Size /*oldSize*/) {}
  virtual void boundsOriginChanged() {}
  std::string describeFrame() const;

 private:
  void resizeSubviews(Size oldSize);
  void noteAnimatedChange();
  void setWindowRecursive(Window* w);
  friend class Window;

  Rect frame_;
  Point boundsOrigin_;
  int tag_ = 0;
  bool hidden_ = false;
  double alpha_ = 1;
  Color backgroundColor_;
  bool clipsToBounds_ = false;
  bool userInteractionEnabled_ = true;
  bool multipleTouchEnabled_ = false;
  bool exclusiveTouch_ = false;
  bool opaque_ = true;
  ContentMode contentMode_ = ContentMode::ScaleToFill;
  std::string accessibilityLabel_;
  double cornerRadius_ = 0;
  double borderWidth_ = 0;
  Color borderColor_ = Color::black();
  unsigned autoresizingMask_ = AutoresizingNone;
  bool autoresizesSubviews_ = true;
  bool needsLayout_ = true;
  // Cleared by the superview when it goes away or lets this view go, so a
  // subview added while its superview is being constructed is linked too.
  View* superview_ = nullptr;
  std::vector<std::shared_ptr<View>> subviews_;
  Window* window_ = nullptr;
  std::vector<std::shared_ptr<GestureRecognizer>> gestures_;
  std::weak_ptr<ViewController> controller_;
  std::optional<ViewAnimationState> animation_;
  std::map<std::string, std::shared_ptr<LayerAnimation>> layerAnimations_;
};

}  // namespace vond::platform
