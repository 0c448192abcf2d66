/*
 * Sets the first TATabBar's frame at each layout: in a 480-point-high holder its top is 480 - 49 =
 * 431.
 */
#include "shell/TATabHolderView.h"

#include "shell/TATabBar.h"

namespace vond {

void TATabHolderView::layoutSubviews() {
  for (const auto& v : subviews()) {
    if (!v->isKindOf("TATabBar")) continue;
    v->setFrame(platform::Rect(0, frame().height() - TATabBar::kHeight, frame().width(),
                               TATabBar::kHeight));
    return;
  }
}

}  // namespace vond
