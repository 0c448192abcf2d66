/*
 * Shows and hides a tips view that holds one rounded image, using a layer transition for each
 * direction. The image is found by its tag rather than kept in a member.
 */
#include "shell/UITipsView.h"

#include "platform/ui/Controls.h"

namespace vond {

using namespace platform;

namespace {
// Both directions share the half-second ease-in timing; only the transition type and its direction
// differ.
std::shared_ptr<LayerAnimation> makeTransition(LayerAnimation::TransitionType type,
                                               LayerAnimation::Subtype subtype) {
  auto a = std::make_shared<LayerAnimation>();
  a->kind = LayerAnimation::Kind::Transition;
  a->type = type;
  a->subtype = subtype;
  a->duration = 0.5;
  a->curve = AnimationCurve::EaseIn;
  a->fillForwards = true;
  return a;
}
}  // namespace

UITipsView::UITipsView(const Rect& frame) : View(frame), rcFrame_(frame) {
  setBackgroundColor(Color::lightGray());
  auto image = std::make_shared<ImageView>(rcFrame_);
  image->setTag(kImageViewTag);
  image->setCornerRadius(8);
  image->setMasksToBounds(true);
  addSubview(image);
}

void UITipsView::startAnimationWhenAppearWithTipsView() {
  setHidden(false);
  addAnimation(
      makeTransition(LayerAnimation::TransitionType::Push, LayerAnimation::Subtype::FromTop),
      "startAnimation");
}

void UITipsView::endAnimationWhenDisAppearWithTipsView() {
  // Puts the image back to the frame recorded at construction, undoing any move or resize made
  // while the tips were showing.
  if (auto image = viewWithTag(kImageViewTag)) image->setFrame(rcFrame_);
  setHidden(true);
  addAnimation(
      makeTransition(LayerAnimation::TransitionType::Reveal, LayerAnimation::Subtype::FromBottom),
      "endAnimation");
}

}  // namespace vond
