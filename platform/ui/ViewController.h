#pragma once
// View controllers: a lazily loaded view, appearance callbacks, rotation,
// modal presentation; the bar items; the navigation and tab bar containers
// with their bars; and the pad's popover.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

namespace vond::platform {

class NavigationController;
class TabBarController;
class Toolbar;

enum class BarStyle { Default, Black, BlackOpaque = Black, BlackTranslucent };
enum class BarButtonItemStyle { Plain, Bordered, Done };
enum class BarButtonSystemItem {
  Done, Cancel, Edit, Save, Add, FlexibleSpace, FixedSpace, Compose, Reply, Action, Organize, Bookmarks,
  Search, Refresh, Stop, Camera, Trash, Play, Pause, Rewind, FastForward,
};
enum class ModalPresentationStyle { FullScreen, PageSheet, FormSheet, CurrentContext };
enum class ModalTransitionStyle { CoverVertical, FlipHorizontal, CrossDissolve, PartialCurl };

// Durations of the animated transitions (run-loop seconds).
constexpr double kNavigationTransitionDuration = 0.35;
constexpr double kModalTransitionDuration = 0.4;
constexpr double kRotationDuration = 0.3;
constexpr double kNavigationBarHeight = 44;
constexpr double kToolbarHeight = 44;
constexpr double kTabBarHeight = 49;

class BarButtonItem : public std::enable_shared_from_this<BarButtonItem> {
 public:
  using Action = std::function<void(BarButtonItem&)>;
  BarButtonItem(const std::string& title, BarButtonItemStyle style, Action action = {});
  BarButtonItem(const Image& image, BarButtonItemStyle style, Action action = {});
  BarButtonItem(BarButtonSystemItem system, Action action = {});
  explicit BarButtonItem(std::shared_ptr<View> customView);

  const std::string& title() const { return title_; }
  void setTitle(const std::string& t) { title_ = t; }
  const Image& image() const { return image_; }
  void setImage(const Image& i) { image_ = i; }
  BarButtonItemStyle style() const { return style_; }
  void setStyle(BarButtonItemStyle s) { style_ = s; }
  std::optional<BarButtonSystemItem> systemItem() const { return system_; }
  bool isSpace() const {
    return system_ == BarButtonSystemItem::FlexibleSpace || system_ == BarButtonSystemItem::FixedSpace;
  }
  std::shared_ptr<View> customView() const { return customView_; }
  void setCustomView(std::shared_ptr<View> v) { customView_ = std::move(v); }
  double width() const { return width_; }
  void setWidth(double w) { width_ = w; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool b);
  int tag() const { return tag_; }
  void setTag(int t) { tag_ = t; }
  void setAction(Action a) { action_ = std::move(a); }
  bool hasAction() const { return bool(action_); }
  // What a tap does: the action with this item as sender.
  void trigger();
  // The button a bar made for it (for hit-testing and popover anchors).
  std::shared_ptr<View> barView() const { return barView_.lock(); }
  void setBarView(const std::shared_ptr<View>& v) { barView_ = v; }
  // The shown title: the title, else the system item's text.
  std::string displayTitle() const;

 private:
  std::string title_;
  Image image_;
  BarButtonItemStyle style_ = BarButtonItemStyle::Plain;
  std::optional<BarButtonSystemItem> system_;
  std::shared_ptr<View> customView_;
  double width_ = 0;
  bool enabled_ = true;
  int tag_ = 0;
  Action action_;
  std::weak_ptr<View> barView_;
};

class NavigationItem {
 public:
  explicit NavigationItem(const std::string& title = "") : title_(title) {}
  const std::string& title() const { return title_; }
  void setTitle(const std::string& t) { title_ = t; }
  std::shared_ptr<View> titleView() const { return titleView_; }
  void setTitleView(std::shared_ptr<View> v) { titleView_ = std::move(v); changed(); }
  std::shared_ptr<BarButtonItem> leftBarButtonItem() const { return left_; }
  void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> i, bool animated = false) { left_ = std::move(i); changed(); (void)animated; }
  std::shared_ptr<BarButtonItem> rightBarButtonItem() const { return right_; }
  void setRightBarButtonItem(std::shared_ptr<BarButtonItem> i, bool animated = false) { right_ = std::move(i); changed(); (void)animated; }
  std::shared_ptr<BarButtonItem> backBarButtonItem() const { return back_; }
  void setBackBarButtonItem(std::shared_ptr<BarButtonItem> i) { back_ = std::move(i); }
  bool hidesBackButton() const { return hidesBack_; }
  void setHidesBackButton(bool b, bool animated = false) { hidesBack_ = b; changed(); (void)animated; }
  const std::string& prompt() const { return prompt_; }
  void setPrompt(const std::string& p) { prompt_ = p; }
  // The bar showing this item relays itself out on changes.
  std::function<void()> onChange;

 private:
  void changed() { if (onChange) onChange(); }
  std::string title_, prompt_;
  std::shared_ptr<View> titleView_;
  std::shared_ptr<BarButtonItem> left_, right_, back_;
  bool hidesBack_ = false;
};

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

class ViewController : public std::enable_shared_from_this<ViewController> {
 public:
  ViewController();
  virtual ~ViewController();
  ViewController(const ViewController&) = delete;
  ViewController& operator=(const ViewController&) = delete;
  virtual std::string className() const { return "ViewController"; }

  // Loads on first access: loadView, then viewDidLoad.
  std::shared_ptr<View> view();
  bool isViewLoaded() const { return view_ != nullptr; }
  void setView(std::shared_ptr<View> v);
  // The default makes a plain view of the application frame's size.
  virtual void loadView();
  virtual void viewDidLoad() {}
  virtual void viewDidUnload() {}
  virtual void viewWillAppear(bool /*animated*/) {}
  virtual void viewDidAppear(bool /*animated*/) {}
  virtual void viewWillDisappear(bool /*animated*/) {}
  virtual void viewDidDisappear(bool /*animated*/) {}
  // Releases the view when it is not in a window (then viewDidUnload).
  virtual void didReceiveMemoryWarning();

  // Rotation: the default allows portrait only.
  virtual bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation o);
  virtual void willRotateToInterfaceOrientation(InterfaceOrientation, double /*duration*/) {}
  virtual void willAnimateRotationToInterfaceOrientation(InterfaceOrientation, double /*duration*/) {}
  virtual void didRotateFromInterfaceOrientation(InterfaceOrientation) {}
  InterfaceOrientation interfaceOrientation() const { return orientation_; }

  const std::string& title() const { return title_; }
  virtual void setTitle(const std::string& t);
  std::shared_ptr<NavigationItem> navigationItem();
  std::shared_ptr<TabBarItem> tabBarItem();
  void setTabBarItem(std::shared_ptr<TabBarItem> i);
  const std::vector<std::shared_ptr<BarButtonItem>>& toolbarItems() const { return toolbarItems_; }
  void setToolbarItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated = false);
  bool hidesBottomBarWhenPushed() const { return hidesBottomBar_; }
  void setHidesBottomBarWhenPushed(bool b) { hidesBottomBar_ = b; }
  bool wantsFullScreenLayout() const { return fullScreenLayout_; }
  void setWantsFullScreenLayout(bool b) { fullScreenLayout_ = b; }
  Size contentSizeForViewInPopover() const { return popoverSize_; }
  void setContentSizeForViewInPopover(Size s) { popoverSize_ = s; }

  std::shared_ptr<ViewController> parentViewController() const { return parent_.lock(); }
  NavigationController* navigationController() const;
  TabBarController* tabBarController() const;
  const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return children_; }

  // Modal presentation.
  ModalPresentationStyle modalPresentationStyle() const { return presentationStyle_; }
  void setModalPresentationStyle(ModalPresentationStyle s) { presentationStyle_ = s; }
  ModalTransitionStyle modalTransitionStyle() const { return transitionStyle_; }
  void setModalTransitionStyle(ModalTransitionStyle s) { transitionStyle_ = s; }
  void presentModalViewController(std::shared_ptr<ViewController> vc, bool animated,
                                  std::function<void()> completion = {});
  // Dismisses what this controller presents (or, when it presents nothing,
  // itself from its presenter), with everything presented above it.
  void dismissModalViewController(bool animated, std::function<void()> completion = {});
  std::shared_ptr<ViewController> presentedViewController() const { return presented_; }
  std::shared_ptr<ViewController> modalViewController() const { return presented_; }
  std::shared_ptr<ViewController> presentingViewController() const { return presenting_.lock(); }
  bool isBeingPresented() const { return beingPresented_; }
  // True between viewWillAppear and viewWillDisappear.
  bool isAppearing() const { return appearState_ == Appear::Appearing || appearState_ == Appear::Shown; }
  bool isShown() const { return appearState_ == Appear::Shown; }

  // Touches that the controller's view did not handle (the default hands
  // them to the view's superview).
  virtual void touchesBegan(const Touch& t);
  virtual void touchesMoved(const Touch& t);
  virtual void touchesEnded(const Touch& t);
  virtual void touchesCancelled(const Touch& t);

  // Appearance driving (containers and the window call these; they forward
  // to the child that is shown).
  void beginAppearanceTransition(bool appearing, bool animated);
  void endAppearanceTransition();
  // Rotation driving: asks, then runs the callbacks here and in the
  // visible children.
  virtual bool allowsRotationTo(InterfaceOrientation o);
  void rotate(InterfaceOrientation to, double duration);

  // Every live controller (memory warnings reach them all).
  static std::vector<std::shared_ptr<ViewController>> liveControllers();

 protected:
  // The children that are on screen (they get the appearance and rotation
  // callbacks with this controller).
  virtual std::vector<std::shared_ptr<ViewController>> visibleChildren() const { return {}; }
  void addChild(const std::shared_ptr<ViewController>& c);
  void removeChild(const ViewController* c);
  // The frame a presented controller's view gets in the window.
  Rect presentedFrame(const ViewController& vc) const;
  // The window this controller's view (or its presenter's) is in.
  Window* hostWindow();
  // Called when the navigation or toolbar items change.
  virtual void toolbarItemsChanged() {}

 private:
  friend class NavigationController;
  friend class TabBarController;
  enum class Appear { Hidden, Appearing, Shown, Disappearing };
  std::shared_ptr<View> view_;
  std::string title_;
  std::shared_ptr<NavigationItem> navigationItem_;
  std::shared_ptr<TabBarItem> tabBarItem_;
  std::vector<std::shared_ptr<BarButtonItem>> toolbarItems_;
  bool hidesBottomBar_ = false, fullScreenLayout_ = false;
  Size popoverSize_{320, 1100};
  std::weak_ptr<ViewController> parent_;
  std::vector<std::shared_ptr<ViewController>> children_;
  ModalPresentationStyle presentationStyle_ = ModalPresentationStyle::FullScreen;
  ModalTransitionStyle transitionStyle_ = ModalTransitionStyle::CoverVertical;
  std::shared_ptr<ViewController> presented_;
  std::weak_ptr<ViewController> presenting_;
  std::shared_ptr<View> dimmingView_;  // behind a form or page sheet
  bool beingPresented_ = false;
  Appear appearState_ = Appear::Hidden;
  bool appearAnimated_ = false;
  InterfaceOrientation orientation_ = InterfaceOrientation::Portrait;
};

// A bar of item buttons laid out left to right (flexible spaces share the room).
class Toolbar : public View {
 public:
  explicit Toolbar(const Rect& frame = {});
  std::string className() const override { return "Toolbar"; }
  bool isKindOf(const std::string& n) const override { return n == "Toolbar" || View::isKindOf(n); }
  BarStyle barStyle() const { return barStyle_; }
  void setBarStyle(BarStyle s) { barStyle_ = s; }
  bool isTranslucent() const { return translucent_; }
  void setTranslucent(bool b) { translucent_ = b; }
  const std::optional<Color>& tintColor() const { return tint_; }
  void setTintColor(std::optional<Color> c) { tint_ = std::move(c); }
  const Image& backgroundImage() const { return background_; }
  void setBackgroundImage(const Image& i) { background_ = i; }
  const std::vector<std::shared_ptr<BarButtonItem>>& items() const { return items_; }
  void setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated = false);
  void layoutSubviews() override;
  std::string describe() const override;

 private:
  BarStyle barStyle_ = BarStyle::Default;
  bool translucent_ = false;
  std::optional<Color> tint_;
  Image background_;
  std::vector<std::shared_ptr<BarButtonItem>> items_;
  std::vector<std::shared_ptr<View>> itemViews_;
};

// Makes the button a bar shows for an item (shared by the bars).
std::shared_ptr<View> makeBarItemView(const std::shared_ptr<BarButtonItem>& item, double barHeight);

class NavigationBar : public View {
 public:
  explicit NavigationBar(const Rect& frame = {});
  std::string className() const override { return "NavigationBar"; }
  bool isKindOf(const std::string& n) const override { return n == "NavigationBar" || View::isKindOf(n); }
  BarStyle barStyle() const { return barStyle_; }
  void setBarStyle(BarStyle s) { barStyle_ = s; }
  bool isTranslucent() const { return translucent_; }
  void setTranslucent(bool b) { translucent_ = b; }
  const std::optional<Color>& tintColor() const { return tint_; }
  void setTintColor(std::optional<Color> c) { tint_ = std::move(c); }
  const Image& backgroundImage() const { return background_; }
  void setBackgroundImage(const Image& i) { background_ = i; setNeedsDisplay(); }
  const std::vector<std::shared_ptr<NavigationItem>>& items() const { return items_; }
  void setItems(std::vector<std::shared_ptr<NavigationItem>> items);
  std::shared_ptr<NavigationItem> topItem() const { return items_.empty() ? nullptr : items_.back(); }
  std::shared_ptr<NavigationItem> backItem() const {
    return items_.size() < 2 ? nullptr : items_[items_.size() - 2];
  }
  // The back button's tap (set by the navigation controller).
  std::function<void()> onBack;
  // Views shown now: left, title, right (any may be null).
  std::shared_ptr<View> leftView() const { return left_; }
  std::shared_ptr<View> titleView() const { return title_; }
  std::shared_ptr<View> rightView() const { return right_; }
  void layoutSubviews() override;
  std::string describe() const override;

 private:
  void rebuild();
  BarStyle barStyle_ = BarStyle::Default;
  bool translucent_ = false;
  std::optional<Color> tint_;
  Image background_;
  std::vector<std::shared_ptr<NavigationItem>> items_;
  std::shared_ptr<View> left_, title_, right_;
  std::shared_ptr<BarButtonItem> backItem_;
};

class TabBar : public View {
 public:
  explicit TabBar(const Rect& frame = {});
  std::string className() const override { return "TabBar"; }
  bool isKindOf(const std::string& n) const override { return n == "TabBar" || View::isKindOf(n); }
  const std::vector<std::shared_ptr<TabBarItem>>& items() const { return items_; }
  void setItems(std::vector<std::shared_ptr<TabBarItem>> items);
  int selectedIndex() const { return selected_; }
  void setSelectedIndex(int i) { selected_ = i; setNeedsDisplay(); }
  // A tap on an item's place (set by the tab bar controller).
  std::function<void(int index)> onSelect;
  std::shared_ptr<View> itemView(int index) const;
  void layoutSubviews() override;
  std::string describe() const override;

 private:
  std::vector<std::shared_ptr<TabBarItem>> items_;
  std::vector<std::shared_ptr<Button>> buttons_;
  int selected_ = 0;
};

class NavigationControllerDelegate {
 public:
  virtual ~NavigationControllerDelegate() = default;
  virtual void willShowViewController(NavigationController&, ViewController&, bool /*animated*/) {}
  virtual void didShowViewController(NavigationController&, ViewController&, bool /*animated*/) {}
};

class NavigationController : public ViewController {
 public:
  NavigationController();
  explicit NavigationController(std::shared_ptr<ViewController> root);
  // Made and linked at once, so the root knows its navigation controller
  // before any view loads.
  static std::shared_ptr<NavigationController> withRoot(std::shared_ptr<ViewController> root);
  std::string className() const override { return "NavigationController"; }

  const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }
  void setViewControllers(std::vector<std::shared_ptr<ViewController>> vcs, bool animated = false);
  std::shared_ptr<ViewController> topViewController() const { return stack_.empty() ? nullptr : stack_.back(); }
  std::shared_ptr<ViewController> visibleViewController() const;
  void pushViewController(std::shared_ptr<ViewController> vc, bool animated);
  std::shared_ptr<ViewController> popViewController(bool animated);
  std::vector<std::shared_ptr<ViewController>> popToRootViewController(bool animated);
  std::vector<std::shared_ptr<ViewController>> popToViewController(const ViewController* vc, bool animated);

  std::shared_ptr<NavigationBar> navigationBar();
  bool isNavigationBarHidden() const { return barHidden_; }
  void setNavigationBarHidden(bool hidden, bool animated = false);
  std::shared_ptr<Toolbar> toolbar();
  bool isToolbarHidden() const { return toolbarHidden_; }
  void setToolbarHidden(bool hidden, bool animated = false);
  void setDelegate(std::weak_ptr<NavigationControllerDelegate> d) { delegate_ = std::move(d); }

  void loadView() override;
  bool allowsRotationTo(InterfaceOrientation o) override;
  bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation o) override;
  void setTitle(const std::string& t) override;
  // Lays out bar, content and toolbar in the view.
  void layoutContent();

 protected:
  std::vector<std::shared_ptr<ViewController>> visibleChildren() const override;

 private:
  void transitionTo(const std::shared_ptr<ViewController>& from, const std::shared_ptr<ViewController>& to,
                    bool animated);
  friend class TabBarController;
  void syncBars();
  void ensureLinked();
  std::vector<std::shared_ptr<ViewController>> stack_;
  std::shared_ptr<NavigationBar> bar_;
  std::shared_ptr<Toolbar> toolbar_;
  bool barHidden_ = false, toolbarHidden_ = true;
  std::weak_ptr<NavigationControllerDelegate> delegate_;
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

enum PopoverArrowDirection : unsigned { ArrowUp = 1, ArrowDown = 2, ArrowLeft = 4, ArrowRight = 8, ArrowAny = 15 };

class Popover;
class PopoverDelegate {
 public:
  virtual ~PopoverDelegate() = default;
  virtual bool popoverShouldDismiss(Popover&) { return true; }
  // Only after a dismissal by a tap outside (not after dismiss()).
  virtual void popoverDidDismiss(Popover&) {}
};

class Popover : public std::enable_shared_from_this<Popover> {
 public:
  explicit Popover(std::shared_ptr<ViewController> content);
  std::shared_ptr<ViewController> contentViewController() const { return content_; }
  void setContentViewController(std::shared_ptr<ViewController> c) { content_ = std::move(c); }
  Size popoverContentSize() const { return size_; }
  void setPopoverContentSize(Size s) { size_ = s; }
  void setDelegate(std::weak_ptr<PopoverDelegate> d) { delegate_ = std::move(d); }
  bool isPopoverVisible() const { return visible_; }
  void presentFromRect(const Rect& r, View* inView, unsigned arrows, bool animated);
  void presentFromBarButtonItem(const std::shared_ptr<BarButtonItem>& item, unsigned arrows, bool animated);
  void dismiss(bool animated);
  // Where it points, in window coordinates.
  Rect anchorRect() const { return anchor_; }
  std::shared_ptr<View> containerView() const { return container_; }
  static std::vector<std::shared_ptr<Popover>> visiblePopovers();

 private:
  void present(const Rect& windowRect, bool animated);
  std::shared_ptr<ViewController> content_;
  Size size_{320, 480};
  std::weak_ptr<PopoverDelegate> delegate_;
  bool visible_ = false;
  Rect anchor_;
  std::shared_ptr<View> backdrop_, container_;
};

}  // namespace vond::platform
