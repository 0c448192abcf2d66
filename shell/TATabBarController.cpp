/*
 * Connects the bar's selection to the child on screen. A touch or the first appearance sets the
 * bar's item, the bar calls back taTabBarDidSelectItem, and that finds the child owning the item,
 * records its index and hands it to displayViewController, which swaps the views. The bar's items
 * are built from the children in the same order, and a child is matched by its tab bar item.
 */
#include "shell/TATabBarController.h"

#include <algorithm>

#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "shell/TATabHolderView.h"

namespace vond {

using namespace platform;

std::shared_ptr<TATabBarController> TATabBarController::create() {
  std::shared_ptr<TATabBarController> c(new TATabBarController());
  c->setWantsFullScreenLayout(true);
  // The bar exists before any view is loaded, because setViewControllers and the image mask
  // accessors use it without a check. Its zero frame lasts until the holder lays it out.
  c->tabBar_ = TATabBar::create(Rect());
  c->tabBar_->setDelegate(std::static_pointer_cast<TATabBarDelegate>(c));
  return c;
}

void TATabBarController::loadView() {
  auto holder = std::make_shared<TATabHolderView>(Rect({0, 0}, Screen::main().bounds().size));
  setView(holder);
  holder->addSubview(tabBar_);
}

void TATabBarController::setViewControllers(
    std::vector<std::shared_ptr<ViewController>> controllers) {
  for (const auto& c : viewControllers_) removeChild(c.get());
  viewControllers_ = std::move(controllers);
  std::vector<std::shared_ptr<TabBarItem>> items;
  for (const auto& c : viewControllers_) {
    addChild(c);
    items.push_back(c->tabBarItem());
  }
  tabBar_->setItems(std::move(items));
}

void TATabBarController::setSelectedViewController(const std::shared_ptr<ViewController>& c) {
  // Read before selected_ is overwritten; afterwards a non-null child would never count as the
  // first and would not be shown.
  bool first = !selected_;
  selected_ = c;
  if (first && c) displayViewController(c);
}

// Selecting through the bar lets the highlight, the index and the displayed child all follow from
// the one delegate call.
void TATabBarController::viewWillAppear(bool) {
  if (!selected_ && !viewControllers_.empty())
    tabBar_->setSelectedItem(viewControllers_.front()->tabBarItem());
}

void TATabBarController::taTabBarDidSelectItem(TATabBar&, const std::shared_ptr<TabBarItem>& item) {
  auto it = std::find_if(viewControllers_.begin(), viewControllers_.end(),
                         [&](const auto& c) { return c->tabBarItem() == item; });
  if (it == viewControllers_.end()) return;
  selectedIndex_ = static_cast<int32_t>(it - viewControllers_.begin());
  displayViewController(*it);
}

void TATabBarController::displayViewController(const std::shared_ptr<ViewController>& c) {
  if (!c) return;
  // Dismissal and appearance callbacks run other code, which may release this container before the
  // method ends.
  auto keep = shared_from_this();
  if (auto current = selected_) {
    // A child presents through its container, so what it shows is found there.
    if (current->presentedViewController())
      current->dismissModalViewController(false);
    else if (presentedViewController())
      dismissModalViewController(false);
    current->beginAppearanceTransition(false, false);
    // An unloaded view is left alone, so that it is not created merely to be removed.
    if (current->isViewLoaded()) current->view()->removeFromSuperview();
    current->endAppearanceTransition();
  }
  selected_ = c;
  // A controller outside the list still has its item set on the bar. The bar's callback then finds
  // no matching child and returns, so this does not recurse; for a listed child it would.
  if (std::find(viewControllers_.begin(), viewControllers_.end(), c) == viewControllers_.end())
    tabBar_->setSelectedItem(c->tabBarItem());
  auto holder = view();
  auto v = c->view();
  Rect f = v->frame();
  // A 480-point holder leaves 480 - 49 = 431. A holder of zero height would give -49, so the
  // screen's height is used instead.
  double height = holder->frame().height() - TATabBar::kHeight;
  if (height < 0) height = Screen::main().bounds().height() - TATabBar::kHeight;
  f.size.height = height;
  if (!Application::shared().isStatusBarHidden()) f.origin.y = 22;
  v->setFrame(f);
  c->beginAppearanceTransition(true, false);
  holder->insertSubview(v, 0);
  c->endAppearanceTransition();
}

std::vector<std::shared_ptr<ViewController>> TATabBarController::visibleChildren() const {
  if (selected_ && selected_->isViewLoaded() && selected_->view()->superview()) return {selected_};
  return {};
}

}  // namespace vond
