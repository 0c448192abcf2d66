/*
 * Scrolls by moving the bounds' origin: drags, jumps and zooms all end in setContentOffset, and
 * boundsOriginChanged tells the delegate. A drag runs beginDrag, drag, endDrag; endDrag picks a
 * resting place and jumps there after a delay on the run loop. Delayed scroll callbacks carry a
 * number from settleGen_, so a newer drag or animated scroll cancels an older one. Zooming resizes
 * the delegate's view and the content size together.
 */
#include "platform/ui/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "platform/core/RunLoop.h"

namespace vond::platform {

ScrollView::ScrollView() : ScrollView(Rect{}) {}
ScrollView::ScrollView(const Rect& frame) : View(frame) { setClipsToBounds(true); }

Point ScrollView::minimumOffset() const { return {-contentInset_.left, -contentInset_.top}; }

// Never below the minimum, which std::clamp needs: content 100 high in bounds of 460 without
// insets gives 0, not -360.
Point ScrollView::maximumOffset() const {
  Point lo = minimumOffset();
  return {std::max(lo.x, contentSize_.width + contentInset_.right - bounds().width()),
          std::max(lo.y, contentSize_.height + contentInset_.bottom - bounds().height())};
}

Point ScrollView::clamp(Point p) const {
  Point lo = minimumOffset(), hi = maximumOffset();
  return {std::clamp(p.x, lo.x, hi.x), std::clamp(p.y, lo.y, hi.y)};
}

void ScrollView::boundsOriginChanged() {
  if (auto d = delegate()) d->scrollViewDidScroll(*this);
}

void ScrollView::setContentOffset(Point p, bool animated) {
  Rect b = bounds();
  bool changed = b.origin != p;
  if (changed) setBounds({p, b.size});
  if (animated) {
    // The new number silences an earlier pending callback, so of two animated scrolls within the
    // delay only the second reports its end. The weak pointer lets the view go away meanwhile.
    unsigned gen = ++settleGen_;
    std::weak_ptr<View> weak = weak_from_this();
    RunLoop::main().postAfter(kScrollAnimationDuration, [weak, gen] {
      auto self = std::static_pointer_cast<ScrollView>(weak.lock());
      if (!self || self->settleGen_ != gen) return;
      if (auto d = self->delegate()) d->scrollViewDidEndScrollingAnimation(*self);
    });
  }
}

void ScrollView::scrollRectToVisible(const Rect& r, bool animated) {
  Point o = contentOffset();
  Rect b = bounds();
  // Moves as little as needed: with bounds 100 high at offset 0, a rectangle from 150 to 180 gives
  // offset 80.
  if (r.minY() < o.y) o.y = r.minY();
  else if (r.maxY() > o.y + b.height()) o.y = r.maxY() - b.height();
  if (r.minX() < o.x) o.x = r.minX();
  else if (r.maxX() > o.x + b.width()) o.x = r.maxX() - b.width();
  setContentOffset(clamp(o), animated);
}

void ScrollView::scrollToTop() {
  if (!scrollsToTop_) return;
  auto d = delegate();
  if (d && !d->scrollViewShouldScrollToTop(*this)) return;
  setContentOffset({contentOffset().x, minimumOffset().y}, true);
  if (d) d->scrollViewDidScrollToTop(*this);
}

void ScrollView::beginDrag(Point p) {
  if (!scrollEnabled_) return;
  // Drops a pending settling, which would otherwise move the content under the finger.
  ++settleGen_;
  decelerating_ = false;
  tracking_ = dragging_ = true;
  dragStartPoint_ = p;
  dragStartOffset_ = contentOffset();
  if (auto d = delegate()) d->scrollViewWillBeginDragging(*this);
}

void ScrollView::drag(Point p) {
  if (!dragging_) return;
  // Measured from the drag's start, not the last step, so clamped steps add up no error. From
  // offset 100, a finger going from 300 to 250 gives 150.
  Point o{dragStartOffset_.x - (p.x - dragStartPoint_.x), dragStartOffset_.y - (p.y - dragStartPoint_.y)};
  Point lo = minimumOffset(), hi = maximumOffset();
  // Content narrower than the view only moves when it bounces that way.
  bool canX = hi.x > lo.x || (bounces_ && bounceH_);
  bool canY = hi.y > lo.y || (bounces_ && bounceV_);
  if (!canX) o.x = dragStartOffset_.x;
  if (!canY) o.y = dragStartOffset_.y;
  if (!bounces_) o = clamp(o);
  setContentOffset(o);
}

void ScrollView::endDrag(Point p) {
  if (!dragging_) return;
  // The release point counts as a last move; this must come before dragging_ is cleared, or drag
  // would ignore it.
  drag(p);
  dragging_ = tracking_ = false;
  Point target = clamp(contentOffset());
  if (paging_) {
    Size page = bounds().size;
    auto snap = [](double v, double len, double start) {
      // A page without length would divide by zero.
      if (len <= 0) return v;
      double n = std::round((v - start) / len);
      return start + n * len;
    };
    double dx = p.x - dragStartPoint_.x, dy = p.y - dragStartPoint_.y;
    // A stroke of a third of a page turns it, whatever the rounding says.
    Point o = dragStartOffset_;
    // Starts from the offset before the drag, so a stroke turns one page at most and a short one
    // springs back. With pages 320 wide and a start at 320, dx = -110 gives 640 and dx = -50 stays
    // at 320.
    if (std::fabs(dx) >= page.width / 3 && page.width > 0) o.x = dragStartOffset_.x + (dx < 0 ? page.width : -page.width);
    if (std::fabs(dy) >= page.height / 3 && page.height > 0) o.y = dragStartOffset_.y + (dy < 0 ? page.height : -page.height);
    // Clamped after snapping: content 800 wide with pages of 320 ends at 480, not 640.
    target = clamp({snap(o.x, page.width, 0), snap(o.y, page.height, 0)});
  }
  bool decelerate = target != contentOffset();
  auto d = delegate();
  if (d) d->scrollViewDidEndDragging(*this, decelerate);
  // The delegate may have changed the insets (a refresh header holding itself open).
  if (!paging_) target = clamp(contentOffset());
  // With a top inset raised to 60 by the delegate, an offset of -80 now settles at -60 instead of
  // 0.
  decelerate = target != contentOffset();
  if (!decelerate) return;
  decelerating_ = true;
  if (d) d->scrollViewWillBeginDecelerating(*this);
  unsigned gen = ++settleGen_;
  std::weak_ptr<View> weak = weak_from_this();
  RunLoop::main().postAfter(kScrollAnimationDuration, [weak, gen, target] {
    auto self = std::static_pointer_cast<ScrollView>(weak.lock());
    if (!self || self->settleGen_ != gen) return;
    self->setContentOffset(target);
    // Cleared after the move, so the didScroll it causes still sees isDecelerating true.
    self->decelerating_ = false;
    if (auto dd = self->delegate()) dd->scrollViewDidEndDecelerating(*self);
  });
}

void ScrollView::setZoomScale(double s, bool animated) {
  // The inner max keeps the range valid when the maximum lies below the minimum; the minimum then
  // wins.
  s = std::clamp(s, minZoom_, std::max(minZoom_, maxZoom_));
  auto d = delegate();
  auto v = d ? d->viewForZoomingInScrollView(*this) : nullptr;
  if (!v) {
    zoom_ = s;
    return;
  }
  // The unzoomed size: as the view's frame reads at the present zoom, unless
  // the frame is still the one this scroll view gave it (no drift from
  // repeated zooms). A frame set from outside, such as a new picture in the
  // view, is that picture's size at the present zoom.
  const Size zoomed{zoomBase_.width * zoom_, zoomBase_.height * zoom_};
  const Size now = v->frame().size;
  if ((zoomBase_.width <= 0 && zoomBase_.height <= 0) || std::abs(now.width - zoomed.width) > 1e-6 ||
      std::abs(now.height - zoomed.height) > 1e-6) {
    // A frame 300 wide set from outside at zoom 2 gives a base of 150.
    zoomBase_ = {now.width / zoom_, now.height / zoom_};
  }
  zoom_ = s;
  Rect f = v->frame();
  v->setFrame({f.x(), f.y(), zoomBase_.width * s, zoomBase_.height * s});
  contentSize_ = {zoomBase_.width * s, zoomBase_.height * s};
  // Must follow the new content size, which sets the range the offset is clamped to.
  setContentOffset(clamp(contentOffset()));
  if (d) d->scrollViewDidZoom(*this);
  auto finish = [weak = std::weak_ptr<View>(weak_from_this()), wv = std::weak_ptr<View>(v), s] {
    auto self = std::static_pointer_cast<ScrollView>(weak.lock());
    if (!self) return;
    if (auto dd = self->delegate()) dd->scrollViewDidEndZooming(*self, wv.lock().get(), s);
  };
  // During a pinch an unanimated call reports no end here; pinchZoom does that once, at its last
  // phase.
  if (animated)
    RunLoop::main().postAfter(kScrollAnimationDuration, finish);
  else if (!zooming_)
    finish();
}

void ScrollView::zoomToRect(const Rect& r, bool animated) {
  if (r.isEmpty()) return;
  // The smaller ratio keeps the whole rectangle in view: 100x100 in 320x480 gives 3.2, not 4.8.
  double s = std::min(bounds().width() / r.width(), bounds().height() / r.height());
  // Limited here as well, because the offset below must use the scale that setZoomScale really
  // applies.
  s = std::clamp(s, minZoom_, std::max(minZoom_, maxZoom_));
  setZoomScale(s, animated);
  setContentOffset(clamp({r.x() * s, r.y() * s}));
}

void ScrollView::pinchZoom(int phase, double scale) {
  auto d = delegate();
  auto v = d ? d->viewForZoomingInScrollView(*this) : nullptr;
  if (!v) return;
  if (phase == 0) {
    zooming_ = true;
    pinchStart_ = zoom_;
    d->scrollViewWillBeginZooming(*this, v.get());
    return;
  }
  // The scale is relative to the pinch's start, not the last step: starting at 1.5, a scale of 2
  // asks for 3.
  setZoomScale(pinchStart_ * scale);
  if (phase == 2) {
    zooming_ = false;
    d->scrollViewDidEndZooming(*this, v.get(), zoom_);
  }
}

std::string ScrollView::describe() const {
  return View::describe() + " offset=(" + std::to_string(int(contentOffset().x)) + ", " +
         std::to_string(int(contentOffset().y)) + ")";
}

}  // namespace vond::platform
