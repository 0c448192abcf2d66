#pragma once
// The sliding tips bar of the new-photo hint: a light grey bar holding a
// rounded image view (view tag 1001) at the frame it was made with, slid in
// from the top and out to the bottom by two 0.5 s transitions. It lives as
// long as its parent holds it. Main thread.
#include <string>

#include "platform/ui/View.h"

namespace vond {

class UITipsView : public platform::View {
 public:
  static constexpr int kImageViewTag = 1001;
  // initWithFrame: the inner image view takes the same rectangle, origin
  // included, in the bar's own coordinates.
  explicit UITipsView(const platform::Rect& frame);
  std::string className() const override { return "UITipsView"; }
  bool isKindOf(const std::string& n) const override {
    return n == "UITipsView" || View::isKindOf(n);
  }

  const platform::Rect& rcFrame() const { return rcFrame_; }
  void setRcFrame(const platform::Rect& r) { rcFrame_ = r; }

  // Shows the bar with a push-from-top transition under "startAnimation".
  void startAnimationWhenAppearWithTipsView();
  // Puts the image view back at rcFrame, hides the bar and adds a
  // reveal-from-bottom transition under "endAnimation".
  void endAnimationWhenDisAppearWithTipsView();

 private:
  platform::Rect rcFrame_;
};

}  // namespace vond
