/*
 * Moves an icon across a parent view in timed steps: hold at the start, fly to the target, then
 * report and leave. Each step starts its animation and posts the next step to the main run loop
 * with the same delay, so the timers, not the animations, drive the sequence.
 */
#include "shell/UIAnimationImageView.h"

#include "platform/core/RunLoop.h"

namespace vond {

using namespace platform;

namespace {
constexpr double kHoldSeconds = 0.2;
}

UIAnimationImageView::UIAnimationImageView(const Rect& frame) : View(frame) {}

std::shared_ptr<UIAnimationImageView> UIAnimationImageView::initAnimationView(
    const std::shared_ptr<View>& parent, const Rect& from, const Rect& to,
    std::weak_ptr<AnimationDelegate> delegate, std::any userinfo) {
  // Without a parent the overlay has an empty frame and is attached to nothing, so only the
  // caller's reference keeps it.
  auto v = std::make_shared<UIAnimationImageView>(parent ? parent->frame() : Rect());
  v->delegate_ = std::move(delegate);
  v->userinfo_ = std::move(userinfo);
  v->from_ = from;
  v->to_ = to;
  v->icon_ = std::make_shared<ImageView>(from);
  v->icon_->setTag(kIconTag);
  v->addSubview(v->icon_);
  if (parent) parent->addSubview(v);
  return v;
}

void UIAnimationImageView::startAnimationWithDownloadTipsView() {
  auto self = std::static_pointer_cast<UIAnimationImageView>(shared_from_this());
  View::animate(
      kHoldSeconds,
      [self] {
        if (auto icon = self->viewWithTag(kIconTag)) icon->setFrame(self->from_);
        self->setHidden(false);
      },
      {}, 0, AnimationCurve::Linear);
  RunLoop::main().postAfter(kHoldSeconds, [self] { self->endAnimationWithDownloadTipsView(); });
}

void UIAnimationImageView::endAnimationWithDownloadTipsView() {
  auto self = std::static_pointer_cast<UIAnimationImageView>(shared_from_this());
  View::animate(
      duration_,
      [self] {
        if (auto icon = self->viewWithTag(kIconTag)) icon->setFrame(self->to_);
      },
      {}, 0, AnimationCurve::Linear);
  // The duration is read when the flight begins, so a change made during the hold still counts.
  RunLoop::main().postAfter(duration_, [self] { self->releaseSelf(); });
}

void UIAnimationImageView::releaseSelf() {
  // A delegate that is already gone is skipped; the overlay is removed either way.
  if (auto d = delegate_.lock()) d->animationDidFinishWithUserInfo(userinfo_);
  removeFromSuperview();
}

}  // namespace vond
