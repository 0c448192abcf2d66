/*
 * Sets up a page as a scroll view without indicators and gives it one touch-enabled image view,
 * which starts at the page's own size with its origin at zero.
 */
#include "screens/ImageZoomView.h"

namespace vond {

using namespace platform;

ImageZoomView::ImageZoomView(const Rect& frame) : ScrollView(frame) {
  setShowsHorizontalScrollIndicator(false);
  setShowsVerticalScrollIndicator(false);
  setMultipleTouchEnabled(true);
  setScrollsToTop(false);
  imageView_ = std::make_shared<ImageView>(Rect(0, 0, frame.width(), frame.height()));
  imageView_->setTag(kImageViewTag);
  imageView_->setUserInteractionEnabled(true);
  imageView_->setMultipleTouchEnabled(true);
  imageView_->setAutoresizesSubviews(true);
  addSubview(imageView_);
}

}  // namespace vond
