/*
 * Declares the data and the views behind stack navigation. A controller keeps a stack of view
 * controllers whose last entry is the top one, next to a navigation bar and a toolbar. The
 * navigation bar holds navigation items in the same bottom-to-top order, so its last item is the
 * current one and the item before it is what a back tap leads to. Bar button items hold data and
 * an action rather than being views: a bar makes a button for each through makeBarItemView, and
 * the item remembers that button weakly. Changes travel back through callbacks, onChange from an
 * item to its bar and onBack from the bar to the controller.
 */
#pragma once
// The navigation controller and what it shows: bar button items, the
// navigation items of its stack, the navigation bar and the toolbar (both
// on one bar base). Main thread only, like the rest of the view layer.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/ViewController.h"

namespace vond::platform {

class Toolbar;

// Black and BlackOpaque are one value, 1, and BlackTranslucent is 2, so a switch cannot have
// separate cases for Black and BlackOpaque. The bar painter tests just for Default and draws the
// same dark gradient for the rest.
enum class BarStyle { Default, Black, BlackOpaque = Black, BlackTranslucent };
enum class BarButtonItemStyle { Plain, Bordered, Done };
// FlexibleSpace and FixedSpace are gaps rather than buttons; isSpace() tells them apart from the
// others, so a new kind of gap has to be added there too.
enum class BarButtonSystemItem {
  Done, Cancel, Edit, Save, Add, FlexibleSpace, FixedSpace, Compose, Reply, Action, Organize, Bookmarks,
  Search, Refresh, Stop, Camera, Trash, Play, Pause, Rewind, FastForward,
};

constexpr double kNavigationBarHeight = 44;
constexpr double kToolbarHeight = 44;

// An item must be owned by a shared_ptr before anything calls shared_from_this() on it; one on the
// stack would throw std::bad_weak_ptr there. The bars and navigation items hold it by shared_ptr
// as well.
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
  // An empty optional compares unequal to both values, so an item without a system item is not a
  // space.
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
  // The constructors default the action to an empty std::function, which tests false here; calling
  // an empty one would throw std::bad_function_call.
  bool hasAction() const { return bool(action_); }
  // What a tap does: the action with this item as sender.
  void trigger();
  // The button a bar made for it (for hit-testing and popover anchors).
  std::shared_ptr<View> barView() const { return barView_.lock(); }
  // Keeps a weak reference, so the item does not hold the button alive. Once the button is
  // destroyed barView() returns null, and callers such as Popover have to check for that.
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

// What the navigation bar shows for one entry of the stack. It is plain data that knows its bar
// just through onChange, so it can be filled in before any bar exists.
class NavigationItem {
 public:
  explicit NavigationItem(const std::string& title = "") : title_(title) {}
  const std::string& title() const { return title_; }
  void setTitle(const std::string& t) { title_ = t; }
  std::shared_ptr<View> titleView() const { return titleView_; }
  // The new view is stored before changed() runs, so a handler that reads the item back sees the
  // new value. The setters below that notify keep the same order.
  void setTitleView(std::shared_ptr<View> v) { titleView_ = std::move(v); changed(); }
  std::shared_ptr<BarButtonItem> leftBarButtonItem() const { return left_; }
  // The flag is accepted for the callers' sake but has no effect: the new button takes its place
  // at once. The right button and the hidden back button treat it the same way.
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
  // Does nothing while no bar listens. There is one slot, so assigning onChange replaces the
  // earlier listener instead of adding a second.
  void changed() { if (onChange) onChange(); }
  std::string title_, prompt_;
  std::shared_ptr<View> titleView_;
  std::shared_ptr<BarButtonItem> left_, right_, back_;
  bool hidesBack_ = false;
};

// What the navigation bar and the toolbar share: the looks their painter
// draws (style, translucency, tint, background image).
class Bar : public View {
 public:
  using View::View;
  std::string className() const override { return "Bar"; }
  // Each class tests its own name and then asks its base, so a NavigationBar answers true to
  // "NavigationBar", "Bar" and whatever View accepts. The bar painter is registered under "Bar",
  // so this name has to stay in step with it.
  bool isKindOf(const std::string& n) const override { return n == "Bar" || View::isKindOf(n); }
  BarStyle barStyle() const { return barStyle_; }
  void setBarStyle(BarStyle s) { barStyle_ = s; }
  bool isTranslucent() const { return translucent_; }
  void setTranslucent(bool b) { translucent_ = b; }
  // Without a value the painter picks its gradient by bar style; with one, the tint replaces the
  // style's colours.
  const std::optional<Color>& tintColor() const { return tint_; }
  void setTintColor(std::optional<Color> c) { tint_ = std::move(c); }
  // A non-null image outranks both tint and style, as the painter draws it and stops there.
  const Image& backgroundImage() const { return background_; }
  void setBackgroundImage(const Image& i) { background_ = i; }

 private:
  BarStyle barStyle_ = BarStyle::Default;
  bool translucent_ = false;
  std::optional<Color> tint_;
  Image background_;
};

// A bar of item buttons laid out left to right (flexible spaces share the room).
class Toolbar : public Bar {
 public:
  explicit Toolbar(const Rect& frame = {});
  std::string className() const override { return "Toolbar"; }
  bool isKindOf(const std::string& n) const override { return n == "Toolbar" || Bar::isKindOf(n); }
  // Refers to the live vector, so a call to setItems can invalidate iterators into it. Copy the
  // vector first when the loop may change the items.
  const std::vector<std::shared_ptr<BarButtonItem>>& items() const { return items_; }
  void setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated = false);
  void layoutSubviews() override;
  std::string describe() const override;

 private:
  std::vector<std::shared_ptr<BarButtonItem>> items_;
  // Strong references to the views made for items_. The items themselves refer to their buttons
  // weakly, so they cannot be relied on to keep these alive.
  std::vector<std::shared_ptr<View>> itemViews_;
};

// Makes the button a bar shows for an item (shared by the bars).
std::shared_ptr<View> makeBarItemView(const std::shared_ptr<BarButtonItem>& item, double barHeight);

// Shows the top item of its list and gets the way back from the one below. It reports a back tap
// through onBack and leaves the stack to the controller.
class NavigationBar : public Bar {
 public:
  explicit NavigationBar(const Rect& frame = {});
  std::string className() const override { return "NavigationBar"; }
  bool isKindOf(const std::string& n) const override { return n == "NavigationBar" || Bar::isKindOf(n); }
  const std::vector<std::shared_ptr<NavigationItem>>& items() const { return items_; }
  void setItems(std::vector<std::shared_ptr<NavigationItem>> items);
  std::shared_ptr<NavigationItem> topItem() const { return items_.empty() ? nullptr : items_.back(); }
  // The entry just under the top. With items A, B, C it is B, at index 3 - 2 = 1; with one item or
  // none there is nothing to go back to and the result is null. The size test also keeps the
  // unsigned subtraction from wrapping.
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
  std::vector<std::shared_ptr<NavigationItem>> items_;
  std::shared_ptr<View> left_, title_, right_;
  // A button item the bar owns itself, not to be confused with backItem(), which returns the
  // NavigationItem below the top.
  std::shared_ptr<BarButtonItem> backItem_;
};

// Both calls have empty bodies, so a delegate overrides just the ones it needs.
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

  // Refers to the live stack. Copy it before a loop that pushes or pops, since changing the vector
  // can invalidate its iterators.
  const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }
  void setViewControllers(std::vector<std::shared_ptr<ViewController>> vcs, bool animated = false);
  std::shared_ptr<ViewController> topViewController() const { return stack_.empty() ? nullptr : stack_.back(); }
  std::shared_ptr<ViewController> visibleViewController() const;
  void pushViewController(std::shared_ptr<ViewController> vc, bool animated);
  std::shared_ptr<ViewController> popViewController(bool animated);
  std::vector<std::shared_ptr<ViewController>> popToRootViewController(bool animated);
  // The target is identified by a raw pointer, which takes no ownership.
  std::vector<std::shared_ptr<ViewController>> popToViewController(const ViewController* vc, bool animated);

  std::shared_ptr<NavigationBar> navigationBar();
  bool isNavigationBarHidden() const { return barHidden_; }
  void setNavigationBarHidden(bool hidden, bool animated = false);
  std::shared_ptr<Toolbar> toolbar();
  bool isToolbarHidden() const { return toolbarHidden_; }
  void setToolbarHidden(bool hidden, bool animated = false);
  // Held weakly, so the owner has to keep the delegate alive; a temporary shared_ptr passed here
  // would expire at once.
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
  // Gives the tab bar controller access to the private members, so a change to them has to be
  // checked against that class too.
  friend class TabBarController;
  void syncBars();
  void ensureLinked();
  // Ordered from the bottom to the top, back() being the top. The shared pointers keep covered
  // controllers alive while others lie over them.
  std::vector<std::shared_ptr<ViewController>> stack_;
  std::shared_ptr<NavigationBar> bar_;
  std::shared_ptr<Toolbar> toolbar_;
  // A new controller starts with its navigation bar shown and its toolbar hidden.
  bool barHidden_ = false, toolbarHidden_ = true;
  std::weak_ptr<NavigationControllerDelegate> delegate_;
};

}  // namespace vond::platform
