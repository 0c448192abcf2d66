#pragma once
// A tab bar that draws itself: a patterned background, each item's icon
// tinted through a mask with the selected or unselected fill, the titles,
// and badges. A tap (on release) or a long press (once it has lasted
// 0.3 s) on an item's tile selects it; every setting of the selected item,
// the same item again included, redraws the bar and tells the delegate.
// Main thread.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace vond {

class TATabBar;

class TATabBarDelegate {
 public:
  virtual ~TATabBarDelegate() = default;
  virtual void taTabBarDidSelectItem(TATabBar& /*bar*/,
                                     const std::shared_ptr<platform::TabBarItem>& /*item*/) {}
};

class TATabBar : public platform::View {
 public:
  static constexpr double kHeight = 49;

  // Black, flexible right and bottom margins, with its tap and long-press
  // recognizers.
  static std::shared_ptr<TATabBar> create(const platform::Rect& frame);
  std::string className() const override { return "TATabBar"; }
  bool isKindOf(const std::string& n) const override {
    return n == "TATabBar" || View::isKindOf(n);
  }

  std::weak_ptr<TATabBarDelegate> delegate() const { return delegate_; }
  void setDelegate(std::weak_ptr<TATabBarDelegate> d) { delegate_ = std::move(d); }
  const std::vector<std::shared_ptr<platform::TabBarItem>>& items() const { return items_; }
  void setItems(std::vector<std::shared_ptr<platform::TabBarItem>> items);
  void setItems(std::vector<std::shared_ptr<platform::TabBarItem>> items, bool /*animated*/) {
    setItems(std::move(items));
  }
  // Not kept alive by the bar (the items list keeps it).
  std::shared_ptr<platform::TabBarItem> selectedItem() const { return selectedItem_.lock(); }
  void setSelectedItem(const std::shared_ptr<platform::TabBarItem>& item);
  const platform::Image& selectedImageMask() const { return selectedImageMask_; }
  void setSelectedImageMask(const platform::Image& i) {
    selectedImageMask_ = i;
    setNeedsDisplay();
  }
  const platform::Image& unselectedImageMask() const { return unselectedImageMask_; }
  void setUnselectedImageMask(const platform::Image& i) {
    unselectedImageMask_ = i;
    setNeedsDisplay();
  }

  // The item under x (in the bar), the last one at most; -1 without items.
  int itemIndexAtX(double x) const;
  // The icon's opaque shape painted with `fill` (centred on the icon), the
  // rest transparent; the icon's size and scale.
  static platform::Image tabBarImage(const platform::Image& icon, const platform::Image& fill);
  // What a badge shows and where its text starts: a value whose integer
  // reading lies in -99 ... 99 (a text that is no number reads as 0) keeps
  // its text at top 5; any other becomes "..." at top 2.
  struct BadgeLayout {
    std::string text;
    double top = 0;
  };
  static BadgeLayout badgeLayout(const std::string& value);

  bool hasCustomDrawing() const override { return true; }
  void drawRect(platform::DrawContext& context, const platform::Rect& rect) override;
  std::string describe() const override;

  // Public for make_shared; use create().
  explicit TATabBar(const platform::Rect& frame);

 private:
  void handleTap(platform::GestureRecognizer& g);
  void fireDidSelectItem();

  std::weak_ptr<TATabBarDelegate> delegate_;
  std::vector<std::shared_ptr<platform::TabBarItem>> items_;
  std::weak_ptr<platform::TabBarItem> selectedItem_;
  platform::Image selectedImageMask_, unselectedImageMask_;
  std::weak_ptr<platform::LongPressGestureRecognizer> longPress_;
};

}  // namespace vond
