#pragma once
// A button with an icon above a caption (the upload list's header buttons),
// laid out for the phone or the pad. Main thread.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Controls.h"

namespace vond {

class UICustomButton : public platform::Button {
 public:
  // initWithFrame:image: "images/button_bg.png" behind, the icon and the caption.
  static std::shared_ptr<UICustomButton> initWithFrame(const platform::Rect& frame,
                                                       const platform::Image& icon);
  // Only the caption: no background and no icon (the image is not used).
  static std::shared_ptr<UICustomButton> initWithNoBackgroundFrame(const platform::Rect& frame,
                                                                   const platform::Image& icon);
  std::string className() const override { return "UICustomButton"; }
  bool isKindOf(const std::string& n) const override {
    return n == "UICustomButton" || Button::isKindOf(n);
  }

  void setBtnTitle(const std::string& title);
  // nullptr for a button made without background.
  std::shared_ptr<platform::ImageView> theImageView() const { return theImageView_; }
  std::shared_ptr<platform::Label> theLabel() const { return theLabel_; }
  // A free slot for the owner.
  const std::optional<platform::IndexPath>& indexPath() const { return indexPath_; }
  void setIndexPath(std::optional<platform::IndexPath> p) { indexPath_ = std::move(p); }

  // Public for make_shared; use the initializers above.
  explicit UICustomButton(const platform::Rect& frame);

 private:
  void addCaption();
  std::shared_ptr<platform::ImageView> theImageView_;
  std::shared_ptr<platform::Label> theLabel_;
  std::optional<platform::IndexPath> indexPath_;
};

}  // namespace vond
