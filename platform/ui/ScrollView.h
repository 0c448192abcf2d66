#pragma once
// A view whose bounds' origin is the content offset: content size, insets,
// paging, bounce, zoom, and a delegate told of scrolling, dragging,
// decelerating and zooming. Drags come from the window's touch routing.
#include <memory>

#include "platform/ui/View.h"

namespace vond::platform {

class ScrollView;

class ScrollViewDelegate {
 public:
  virtual ~ScrollViewDelegate() = default;
  virtual void scrollViewDidScroll(ScrollView&) {}
  virtual void scrollViewWillBeginDragging(ScrollView&) {}
  virtual void scrollViewDidEndDragging(ScrollView&, bool /*willDecelerate*/) {}
  virtual void scrollViewWillBeginDecelerating(ScrollView&) {}
  virtual void scrollViewDidEndDecelerating(ScrollView&) {}
  virtual void scrollViewDidEndScrollingAnimation(ScrollView&) {}
  virtual bool scrollViewShouldScrollToTop(ScrollView&) { return true; }
  virtual void scrollViewDidScrollToTop(ScrollView&) {}
  virtual std::shared_ptr<View> viewForZoomingInScrollView(ScrollView&) { return nullptr; }
  virtual void scrollViewWillBeginZooming(ScrollView&, View*) {}
  virtual void scrollViewDidZoom(ScrollView&) {}
  virtual void scrollViewDidEndZooming(ScrollView&, View*, double /*scale*/) {}
};

class ScrollView : public View {
 public:
  ScrollView();
  explicit ScrollView(const Rect& frame);
  std::string className() const override { return "ScrollView"; }
  bool isKindOf(const std::string& n) const override { return n == "ScrollView" || View::isKindOf(n); }

  Size contentSize() const { return contentSize_; }
  void setContentSize(Size s) { contentSize_ = s; }
  Point contentOffset() const { return bounds().origin; }
  // Without animation the delegate hears didScroll at once; with it, the
  // offset is set at once too and didEndScrollingAnimation follows after
  // the animation's time.
  void setContentOffset(Point p, bool animated = false);
  EdgeInsets contentInset() const { return contentInset_; }
  void setContentInset(EdgeInsets e) { contentInset_ = e; }
  EdgeInsets scrollIndicatorInsets() const { return indicatorInsets_; }
  void setScrollIndicatorInsets(EdgeInsets e) { indicatorInsets_ = e; }
  bool isPagingEnabled() const { return paging_; }
  void setPagingEnabled(bool b) { paging_ = b; }
  bool bounces() const { return bounces_; }
  void setBounces(bool b) { bounces_ = b; }
  bool alwaysBounceVertical() const { return bounceV_; }
  void setAlwaysBounceVertical(bool b) { bounceV_ = b; }
  bool alwaysBounceHorizontal() const { return bounceH_; }
  void setAlwaysBounceHorizontal(bool b) { bounceH_ = b; }
  bool isScrollEnabled() const { return scrollEnabled_; }
  void setScrollEnabled(bool b) { scrollEnabled_ = b; }
  bool showsHorizontalScrollIndicator() const { return showsH_; }
  void setShowsHorizontalScrollIndicator(bool b) { showsH_ = b; }
  bool showsVerticalScrollIndicator() const { return showsV_; }
  void setShowsVerticalScrollIndicator(bool b) { showsV_ = b; }
  bool scrollsToTop() const { return scrollsToTop_; }
  void setScrollsToTop(bool b) { scrollsToTop_ = b; }
  bool delaysContentTouches() const { return delaysContentTouches_; }
  void setDelaysContentTouches(bool b) { delaysContentTouches_ = b; }
  double decelerationRate() const { return deceleration_; }
  void setDecelerationRate(double r) { deceleration_ = r; }
  void scrollRectToVisible(const Rect& r, bool animated);
  // The tap on the status bar.
  void scrollToTop();

  double minimumZoomScale() const { return minZoom_; }
  void setMinimumZoomScale(double s) { minZoom_ = s; }
  double maximumZoomScale() const { return maxZoom_; }
  void setMaximumZoomScale(double s) { maxZoom_ = s; }
  double zoomScale() const { return zoom_; }
  void setZoomScale(double s, bool animated = false);
  // Zooms so that the rectangle (in the zooming view's unscaled
  // coordinates) fills the bounds as far as the limits allow.
  void zoomToRect(const Rect& r, bool animated);
  bool isZooming() const { return zooming_; }
  bool isZoomBouncing() const { return false; }

  void setDelegate(std::weak_ptr<ScrollViewDelegate> d) { delegate_ = std::move(d); }
  std::shared_ptr<ScrollViewDelegate> delegate() const { return delegate_.lock(); }

  bool isDragging() const { return dragging_; }
  bool isDecelerating() const { return decelerating_; }
  bool isTracking() const { return tracking_; }

  // Window entry points of a drag (window coordinates).
  void beginDrag(Point p);
  void drag(Point p);
  void endDrag(Point p);
  // Pinch steps from the window (no pinch recognizer took them).
  void pinchZoom(int phase /*0 begin, 1 change, 2 end*/, double scale);
  // True when a horizontal stroke from this point is this view's own
  // gesture rather than a scroll (tables: swipe to delete).
  virtual bool claimsHorizontalSwipe(Point /*pointInSelf*/) const { return false; }
  virtual void horizontalSwipe(Point /*startInSelf*/, Point /*endInSelf*/) {}

  // The range the offset may take: from -inset to content less bounds plus inset.
  Point minimumOffset() const;
  Point maximumOffset() const;
  std::string describe() const override;

  // How long an animated scroll or the settling after a drag takes.
  static constexpr double kScrollAnimationDuration = 0.3;

 protected:
  void boundsOriginChanged() override;
  Point clamp(Point p) const;

 private:
  void settle();
  std::weak_ptr<ScrollViewDelegate> delegate_;
  Size contentSize_;
  EdgeInsets contentInset_, indicatorInsets_;
  bool paging_ = false, bounces_ = true, bounceV_ = false, bounceH_ = false, scrollEnabled_ = true;
  bool showsH_ = true, showsV_ = true, scrollsToTop_ = true, delaysContentTouches_ = true;
  double deceleration_ = 0.998;
  double minZoom_ = 1, maxZoom_ = 1, zoom_ = 1, pinchStart_ = 1;
  Size zoomBase_;
  bool zooming_ = false;
  bool dragging_ = false, decelerating_ = false, tracking_ = false;
  Point dragStartOffset_, dragStartPoint_;
  unsigned settleGen_ = 0;
};

}  // namespace vond::platform
