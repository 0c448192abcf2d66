#pragma once
// The view of a TATabBarController: it keeps the first TATabBar among its
// subviews along its bottom edge, as wide as itself. Main thread.
#include <string>

#include "platform/ui/View.h"

namespace vond {

class TATabHolderView : public platform::View {
 public:
  explicit TATabHolderView(const platform::Rect& frame) : View(frame) {}
  std::string className() const override { return "TATabHolderView"; }
  bool isKindOf(const std::string& n) const override {
    return n == "TATabHolderView" || View::isKindOf(n);
  }
  void layoutSubviews() override;
};

}  // namespace vond
