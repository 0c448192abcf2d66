#pragma once
// One page of the photo viewer (ImageScrollViewController): a scroll view of
// the screen's size that zooms the one image view it holds (tag -100), and
// the tag of the page it shows. Main thread.
//
// A page is loaded off the main thread; every load started is numbered, and
// a load hands its picture over only while it is still the view's latest
// one, so a slow load of a page the view no longer shows never lands on it.
#include <memory>

#include "platform/ui/Controls.h"
#include "platform/ui/ScrollView.h"

namespace vond {

class ImageZoomView : public platform::ScrollView {
 public:
  static constexpr int kImageViewTag = -100;

  explicit ImageZoomView(const platform::Rect& frame);
  std::string className() const override { return "ImageZoomView"; }
  bool isKindOf(const std::string& n) const override { return n == "ImageZoomView" || ScrollView::isKindOf(n); }

  std::shared_ptr<platform::ImageView> imageView() const { return imageView_; }

  // A new load begins and gets its number; isLatestLoad tells whether no
  // later load has begun since.
  unsigned beginLoad() { return ++loads_; }
  bool isLatestLoad(unsigned load) const { return load == loads_; }
  // How many loads this view has begun (a page change reloads only the
  // view that was recycled).
  unsigned loads() const { return loads_; }

 private:
  std::shared_ptr<platform::ImageView> imageView_;
  unsigned loads_ = 0;
};

}  // namespace vond
