/*
 * Shows a controller's view in a box over the key window and takes it away again. Both present
 * calls turn their anchor into window coordinates and meet in present(), which puts a clear tap
 * catcher under the box and enters the popover in a shared list. That list holds strong
 * references, so a visible popover outlives its caller's pointer until dismiss() removes it.
 * Popovers must be owned by a shared_ptr.
 */
#include "platform/ui/Popover.h"

#include <algorithm>

#include "platform/ui/Application.h"
#include "platform/ui/ControllerViews.h"
#include "platform/ui/NavigationController.h"

namespace vond::platform {

// ---- popover ----

namespace {
// Allocated once and not freed, so no destructor runs for it at program exit.
std::vector<std::shared_ptr<Popover>>& shownPopovers() {
  static auto* v = new std::vector<std::shared_ptr<Popover>>();
  return *v;
}
}  // namespace

Popover::Popover(std::shared_ptr<ViewController> content) : content_(std::move(content)) {
  if (content_) size_ = content_->contentSizeForViewInPopover();
}

std::vector<std::shared_ptr<Popover>> Popover::visiblePopovers() { return shownPopovers(); }

void Popover::presentFromRect(const Rect& r, View* inView, unsigned, bool animated) {
  present(inView ? inView->convertRectToView(r, nullptr) : r, animated);
}

void Popover::presentFromBarButtonItem(const std::shared_ptr<BarButtonItem>& item, unsigned, bool animated) {
  Rect r;
  // An item without a live button leaves the rect at its default.
  if (item)
    if (auto v = item->barView()) r = v->convertRectToView(v->bounds(), nullptr);
  present(r, animated);
}

void Popover::present(const Rect& windowRect, bool animated) {
  Window* w = Application::shared().keyWindow();
  if (!w || !content_) return;
  if (visible_) dismiss(false);
  anchor_ = windowRect;
  auto backdrop = std::make_shared<TapCatcherView>(w->bounds());
  backdrop->setBackgroundColor(Color::clear());
  // The popover owns the backdrop and the backdrop owns this closure, so a strong pointer here
  // would form a cycle.
  std::weak_ptr<Popover> weak = shared_from_this();
  backdrop->onTap = [weak] {
    auto self = weak.lock();
    if (!self) return;
    auto d = self->delegate_.lock();
    if (d && !d->popoverShouldDismiss(*self)) return;
    self->dismiss(true);
    if (d) d->popoverDidDismiss(*self);
  };
  backdrop_ = backdrop;
  Rect b = w->bounds();
  // Centred on the anchor, then kept inside the window: in a 1024 wide window a 320 wide box for
  // an anchor centred at 1000 moves from 840 to 704. The inner max keeps the upper bound from
  // going below 0, which std::clamp requires.
  double x = std::clamp(windowRect.midX() - size_.width / 2, 0.0, std::max(0.0, b.width() - size_.width));
  double y = windowRect.maxY() + 10;
  // No room below, so it goes above the anchor, but not past the window's top.
  if (y + size_.height > b.height()) y = std::max(0.0, windowRect.minY() - 10 - size_.height);
  container_ = std::make_shared<View>(Rect(x, y, size_.width, size_.height));
  container_->setClipsToBounds(true);
  container_->setCornerRadius(8);
  content_->beginAppearanceTransition(true, animated);
  auto v = content_->view();
  v->setFrame(container_->bounds());
  container_->addSubview(v);
  w->addSubview(backdrop_);
  w->addSubview(container_);
  visible_ = true;
  shownPopovers().push_back(shared_from_this());
  content_->endAppearanceTransition();
}

void Popover::dismiss(bool animated) {
  if (!visible_) return;
  // Cleared first, so a nested dismiss() from an appearance callback returns at once.
  visible_ = false;
  // The list may hold the last reference; this one keeps the object alive through the erase.
  auto keep = shared_from_this();
  content_->beginAppearanceTransition(false, animated);
  if (backdrop_) backdrop_->removeFromSuperview();
  if (container_) container_->removeFromSuperview();
  if (content_->isViewLoaded()) content_->view()->removeFromSuperview();
  content_->endAppearanceTransition();
  auto& v = shownPopovers();
  v.erase(std::remove(v.begin(), v.end(), keep), v.end());
}

}  // namespace vond::platform
