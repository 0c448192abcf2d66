#pragma once
// Views the controllers of this layer make for themselves (not for screens):
// the container view that hands its layout to its controller, and the
// catcher that takes every touch behind sheets and popovers.
#include <functional>
#include <memory>

#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace vond::platform {

// A view that hands its layout to its controller.
class ContainerView : public View {
 public:
  using View::View;
  std::function<void()> onLayout;
  void layoutSubviews() override {
    if (onLayout) onLayout();
  }
};

// A container controller's view: the application frame's size, resizing
// with its superview, laid out by the controller's layoutContent() while the
// controller lives.
template <class Container>
std::shared_ptr<ContainerView> makeContainerView(Container& controller) {
  auto v = std::make_shared<ContainerView>(Rect({0, 0}, Screen::main().applicationFrame().size));
  v->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
  std::weak_ptr<ViewController> weak = controller.weak_from_this();
  v->onLayout = [weak] {
    if (auto s = std::static_pointer_cast<Container>(weak.lock())) s->layoutContent();
  };
  return v;
}

// Takes every touch over its area (dimming behind sheets and popovers).
class TapCatcherView : public View {
 public:
  using View::View;
  std::string className() const override { return "DimmingView"; }
  std::function<void()> onTap;
  void touchesBegan(const Touch&) override {}
  void touchesMoved(const Touch&) override {}
  void touchesCancelled(const Touch&) override {}
  void touchesEnded(const Touch&) override {
    if (onTap) onTap();
  }
};

}  // namespace vond::platform
