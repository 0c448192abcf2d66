#pragma once
// The view controller: a lazily loaded view, appearance callbacks, rotation
// and modal presentation. The containers (navigation and tab bar
// controllers, with their bars and items) and the pad's popover have headers
// of their own, which this one includes at its end so that code including
// it sees them all.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

namespace vond::platform {

class BarButtonItem;
class NavigationController;
class NavigationItem;
class TabBarController;
class TabBarItem;

enum class ModalPresentationStyle { FullScreen, PageSheet, FormSheet, CurrentContext };
enum class ModalTransitionStyle { CoverVertical, FlipHorizontal, CrossDissolve, PartialCurl };

// Durations of the animated transitions (run-loop seconds).
constexpr double kNavigationTransitionDuration = 0.35;
constexpr double kModalTransitionDuration = 0.4;
constexpr double kRotationDuration = 0.3;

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
  // The frame a controller presented by this one gets in the window.
  Rect presentedFrame(const ViewController& vc) const;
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

}  // namespace vond::platform

#include "platform/ui/NavigationController.h"
#include "platform/ui/Popover.h"
#include "platform/ui/TabBarController.h"
