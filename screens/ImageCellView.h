#pragma once
// A plain view that carries a title label, size limits and a picture
// reference for a cell of pictures; it draws nothing of its own. Main thread.
#include <memory>

#include "platform/media/Image.h"
#include "platform/ui/Controls.h"
#include "platform/ui/View.h"

namespace vond {

class ImageCellView : public platform::View {
 public:
  // initWithFrame: the base view only (no title label is made).
  explicit ImageCellView(const platform::Rect& frame = {});
  std::string className() const override { return "ImageCellView"; }
  bool isKindOf(const std::string& n) const override { return n == "ImageCellView" || View::isKindOf(n); }

  std::shared_ptr<platform::Label> titleLabel() const { return titleLabel_; }
  void setTitleLabel(std::shared_ptr<platform::Label> l) { titleLabel_ = std::move(l); }
  float maxWidth() const { return maxWidth_; }
  void setMaxWidth(float w) { maxWidth_ = w; }
  float maxHeight() const { return maxHeight_; }
  void setMaxHeight(float h) { maxHeight_ = h; }
  // An Image shares its pixels: holding it here is the reference.
  const platform::Image& imageIconRef() const { return imageIconRef_; }
  void setImageIconRef(const platform::Image& i) { imageIconRef_ = i; }
  bool showTitle() const { return showTitle_; }
  void setShowTitle(bool b) { showTitle_ = b; }

  void drawRect(platform::DrawContext&, const platform::Rect&) override {}

 private:
  std::shared_ptr<platform::Label> titleLabel_;
  float maxWidth_ = 0, maxHeight_ = 0;
  platform::Image imageIconRef_;
  bool showTitle_ = false;
};

}  // namespace vond
