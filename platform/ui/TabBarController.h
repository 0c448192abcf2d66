#pragma once
// The tab bar controller, its tab bar and the bar's items. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/ViewController.h"

namespace vond::platform {

constexpr double kTabBarHeight = 49;

class TabBarItem {
 public:
  TabBarItem(const std::string& title = "", const Image& image = {}, int tag = 0)
      : title_(title), image_(image), tag_(tag) {}
  const std::string& title() const { return title_; }
  void setTitle(const std::string& t) { title_ = t; }
  const Image& image() const { return image_; }
  void setImage(const Image& i) { image_ = i; }
  int tag() const { return tag_; }
  void setTag(int t) { tag_ = t; }
  // nullopt: no badge.
  const std::optional<std::string>& badgeValue() const { return badge_; }
  void setBadgeValue(std::optional<std::string> b) { badge_ = std::move(b); }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool b) { enabled_ = b; }

 private:
  std::string title_;
  Image image_;
  int tag_ = 0;
  std::optional<std::string> badge_;
  bool enabled_ = true;
};

// One item's place in a tab bar and its tap target: the item's image above
// its small title, centred, the badge at the image's top right (kept inside
// the place and clear of the title); selected, both take the highlight
// colour on a lighter ground.
class TabBarButton : public Control {
 public:
  explicit TabBarButton(std::shared_ptr<TabBarItem> item);
  std::string className() const override { return "TabBarButton"; }
  bool isKindOf(const std::string& n) const override { return n == "TabBarButton" || Control::isKindOf(n); }
  const std::shared_ptr<TabBarItem>& item() const { return item_; }
  // The parts in the button's coordinates (the badge's is empty without one).
  Rect imageRect() const;
  Rect titleRect() const;
  Rect badgeRect() const;
  static Font titleFont() { return Font::boldSystemFont(10); }
  static Font badgeFont() { return Font::boldSystemFont(13); }
  std::string describe() const override;
  std::vector<std::string> searchableTexts() const override { return {item_->title()}; }

 private:
  std::shared_ptr<TabBarItem> item_;
};

class TabBar : public View {
 public:
  explicit TabBar(const Rect& frame = {});
  std::string className() const override { return "TabBar"; }
  bool isKindOf(const std::string& n) const override { return n == "TabBar" || View::isKindOf(n); }
  const std::vector<std::shared_ptr<TabBarItem>>& items() const { return items_; }
  void setItems(std::vector<std::shared_ptr<TabBarItem>> items);
  int selectedIndex() const { return selected_; }
  void setSelectedIndex(int i);
  // A tap on an item's place (set by the tab bar controller).
  std::function<void(int index)> onSelect;
  std::shared_ptr<View> itemView(int index) const;
  void layoutSubviews() override;
  std::string describe() const override;

 private:
  std::vector<std::shared_ptr<TabBarItem>> items_;
  std::vector<std::shared_ptr<TabBarButton>> buttons_;
  int selected_ = 0;
};

class TabBarControllerDelegate {
 public:
  virtual ~TabBarControllerDelegate() = default;
  virtual bool shouldSelectViewController(TabBarController&, ViewController&) { return true; }
  virtual void didSelectViewController(TabBarController&, ViewController&) {}
};

class TabBarController : public ViewController {
 public:
  TabBarController();
  std::string className() const override { return "TabBarController"; }

  const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return tabs_; }
  void setViewControllers(std::vector<std::shared_ptr<ViewController>> vcs, bool animated = false);
  int selectedIndex() const { return selected_; }
  void setSelectedIndex(int i);
  std::shared_ptr<ViewController> selectedViewController() const;
  void setSelectedViewController(const ViewController* vc);
  std::shared_ptr<TabBar> tabBar();
  void setDelegate(std::weak_ptr<TabBarControllerDelegate> d) { delegate_ = std::move(d); }
  std::shared_ptr<TabBarControllerDelegate> delegate() const { return delegate_.lock(); }
  // A user's tap on a tab: asks the delegate, selects, tells the delegate.
  void userSelect(int index);
  // Hidden while a pushed controller asks for it.
  bool isTabBarHidden() const { return barHidden_; }
  void setTabBarHidden(bool hidden);

  void loadView() override;
  // The default asks the selected controller; subclasses decide themselves.
  bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation o) override;
  void layoutContent();

 protected:
  std::vector<std::shared_ptr<ViewController>> visibleChildren() const override;

 private:
  std::vector<std::shared_ptr<ViewController>> tabs_;
  std::shared_ptr<TabBar> bar_;
  int selected_ = 0;
  bool barHidden_ = false;
  std::weak_ptr<TabBarControllerDelegate> delegate_;
};

}  // namespace vond::platform
