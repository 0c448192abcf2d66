#pragma once
// A tab container with a self-drawn bar (TATabBar): the selected child's
// view fills the holder view above the 49-point bar. A child is shown by a
// tap on its item, by the first appearance (the first child), or by setting
// selectedViewController while none is selected yet; showing a child, the
// one already shown included, takes the current child's view out (with its
// disappearance callbacks) and puts the new one in below everything else.
// Main thread.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/ViewController.h"
#include "shell/TATabBar.h"

namespace vond {

class TATabBarController : public platform::ViewController, public TATabBarDelegate {
 public:
  static std::shared_ptr<TATabBarController> create();
  std::string className() const override { return "TATabBarController"; }

  const std::vector<std::shared_ptr<platform::ViewController>>& viewControllers() const {
    return viewControllers_;
  }
  // The children in order; the bar shows their tab bar items.
  void setViewControllers(std::vector<std::shared_ptr<platform::ViewController>> controllers);
  void setViewControllers(std::vector<std::shared_ptr<platform::ViewController>> controllers,
                          bool /*animated*/) {
    setViewControllers(std::move(controllers));
  }
  std::shared_ptr<platform::ViewController> selectedViewController() const { return selected_; }
  // Shows `c` only when no child was selected before; otherwise it is only kept.
  void setSelectedViewController(const std::shared_ptr<platform::ViewController>& c);
  // -1 until a child has been chosen through the bar.
  int32_t selectedIndex() const { return selectedIndex_; }
  std::shared_ptr<TATabBar> tabBar() const { return tabBar_; }
  const platform::Image& selectedImageMask() const { return tabBar_->selectedImageMask(); }
  void setSelectedImageMask(const platform::Image& i) { tabBar_->setSelectedImageMask(i); }
  const platform::Image& unselectedImageMask() const { return tabBar_->unselectedImageMask(); }
  void setUnselectedImageMask(const platform::Image& i) { tabBar_->setUnselectedImageMask(i); }

  void loadView() override;
  void viewWillAppear(bool animated) override;
  void taTabBarDidSelectItem(TATabBar& bar,
                             const std::shared_ptr<platform::TabBarItem>& item) override;

 protected:
  TATabBarController() = default;
  std::vector<std::shared_ptr<platform::ViewController>> visibleChildren() const override;

 private:
  void displayViewController(const std::shared_ptr<platform::ViewController>& c);

  std::shared_ptr<TATabBar> tabBar_;
  std::vector<std::shared_ptr<platform::ViewController>> viewControllers_;
  std::shared_ptr<platform::ViewController> selected_;
  int32_t selectedIndex_ = -1;
};

}  // namespace vond
