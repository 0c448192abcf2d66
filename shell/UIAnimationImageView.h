#pragma once
// The fly-to overlay: an icon that flies from one rectangle to another over
// a parent (a file's icon flying to the download tab). It covers the
// parent's frame, so during its 0.5 s it takes the touches meant for the
// parent's controls. Main thread.
//
// Lifetime: the parent holds it from creation; its pending steps hold it
// until the last one has told the delegate and removed it from the parent.
// The delegate is not kept alive.
#include <any>
#include <memory>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/View.h"

namespace vond {

class AnimationDelegate {
 public:
  virtual ~AnimationDelegate() = default;
  // Optional: the default does nothing.
  virtual void animationDidFinishWithUserInfo(const std::any& /*userinfo*/) {}
};

class UIAnimationImageView : public platform::View {
 public:
  static constexpr int kIconTag = 1000;
  // initAnimationView: the overlay over the parent's frame with the icon (no
  // image yet: the caller sets imageIconView's image) at `from`, added to
  // the parent at once.
  static std::shared_ptr<UIAnimationImageView> initAnimationView(
      const std::shared_ptr<platform::View>& parent, const platform::Rect& from,
      const platform::Rect& to, std::weak_ptr<AnimationDelegate> delegate, std::any userinfo);
  std::string className() const override { return "UIAnimationImageView"; }
  bool isKindOf(const std::string& n) const override {
    return n == "UIAnimationImageView" || View::isKindOf(n);
  }

  // The flight: 0.2 s holding still at `from`, then durationTime seconds to
  // `to` (linear), then releaseSelf.
  void startAnimationWithDownloadTipsView();
  void endAnimationWithDownloadTipsView();
  // Tells the delegate (with userinfo) and leaves the parent.
  void releaseSelf();

  const platform::Rect& rcMovebyFrame() const { return from_; }
  const platform::Rect& rcMoveToFrame() const { return to_; }
  double durationTime() const { return duration_; }
  void setDurationTime(double seconds) { duration_ = seconds; }
  std::shared_ptr<platform::ImageView> imageIconView() const { return icon_; }
  const platform::Color& backColor() const { return backColor_; }
  const std::any& userinfo() const { return userinfo_; }

  // Public for make_shared; use initAnimationView.
  explicit UIAnimationImageView(const platform::Rect& frame);

 private:
  platform::Rect from_, to_;
  double duration_ = 0.3;
  std::shared_ptr<platform::ImageView> icon_;
  platform::Color backColor_ = platform::Color::gray();  // kept, never painted
  std::weak_ptr<AnimationDelegate> delegate_;
  std::any userinfo_;
};

}  // namespace vond
