// View controllers: lazy views, appearance callbacks around container and
// modal transitions, memory warnings, rotation, tab selection.
#include <gtest/gtest.h>

#include <functional>

#include "tests/support/UiDriver.h"

namespace vond::test {
namespace {

using Log = std::vector<std::string>;

// A view controller that writes each callback into a log shared with other controllers, so one
// list shows the order across screens. The overrides only record, apart from loadView(), which
// still lets the base class create the view.
class Recorder : public ViewController {
 public:
  // The log is borrowed, not owned. A null log turns recording off, for tests that look only at
  // state.
  Recorder(std::string name, Log* log) : name_(std::move(name)), log_(log) {}
  // Counts how often the view is built. A repeated view() call leaves the count alone, while a
  // call after an unload raises it.
  void loadView() override {
    ++loads;
    ViewController::loadView();
  }
  void viewDidLoad() override { note("didLoad"); }
  void viewDidUnload() override { note("didUnload"); }
  void viewWillAppear(bool) override { note("willAppear"); }
  void viewDidAppear(bool) override { note("didAppear"); }
  void viewWillDisappear(bool) override { note("willDisappear"); }
  void viewDidDisappear(bool) override { note("didDisappear"); }
  // Portrait is accepted in either case. With allowLandscape set every orientation is, not just
  // the landscape ones.
  bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation o) override {
    return allowLandscape || o == InterfaceOrientation::Portrait;
  }
  void willRotateToInterfaceOrientation(InterfaceOrientation, double) override { note("willRotate"); }
  void didRotateFromInterfaceOrientation(InterfaceOrientation) override { note("didRotate"); }
  int loads = 0;
  bool allowLandscape = false;

 private:
  void note(const char* what) {
    // Entries read "A.willAppear": the controller's name, a dot, the callback. The expected logs
    // are spelled the same way.
    if (log_) log_->push_back(name_ + "." + what);
  }
  std::string name_;
  Log* log_;
};

// What a case's setup and action work on. The recorders hold a pointer to this log, so pass the
// scene by reference: a copy would carry a log that no recorder writes to. nav stays null unless
// the setup creates it.
struct Scene {
  UiDriver& ui;
  Log log;
  std::shared_ptr<Recorder> a, b, c;
  std::shared_ptr<NavigationController> nav;
};

// One transition with its expected log at two moments. The log is not cleared between them, so
// afterwards repeats the entries of atOnce and adds the later ones; for a transition without
// animation the two are equal.
struct TransitionCase {
  const char* name;
  DeviceIdiom idiom;
  std::function<void(Scene&)> setup;   // builds and shows the screens, then the log is cleared
  std::function<void(Scene&)> action;  // the transition under test
  Log atOnce;                          // callbacks before the run loop runs
  Log afterwards;                      // all callbacks once the transition has finished
};

class AppearanceOrder : public ::testing::TestWithParam<TransitionCase> {};

TEST_P(AppearanceOrder, CallbacksComeInThePlatformsOrder) {
  const auto& tc = GetParam();
  UiDriver ui(tc.idiom);
  // Filled by position: the driver, an empty log, then a, b, c and nav as null. The recorders
  // follow afterwards because they need the address of s.log.
  Scene s{ui, {}, nullptr, nullptr, nullptr, nullptr};
  s.a = std::make_shared<Recorder>("A", &s.log);
  s.b = std::make_shared<Recorder>("B", &s.log);
  s.c = std::make_shared<Recorder>("C", &s.log);
  tc.setup(s);
  ui.settle();
  // Drops what building the screens logged. Settling first matters, since a callback still pending
  // from the setup would otherwise land in the action's log.
  s.log.clear();
  tc.action(s);
  // Checked before the run loop gets any time, so it holds only what the action called directly.
  // An animated push has logged both "will" callbacks by now but no "did" callback.
  EXPECT_EQ(s.log, tc.atOnce);
  ui.settle();
  EXPECT_EQ(s.log, tc.afterwards);
}

// Leaves B's view unloaded, which is why the push cases expect "B.didLoad" ahead of the appearance
// callbacks.
void navWithA(Scene& s) {
  s.nav = NavigationController::withRoot(s.a);
  s.ui.window()->setRootViewController(s.nav);
}
// B is pushed without animation and ends up on top, with its view already loaded, so the pop case
// sees no "didLoad".
void navWithAB(Scene& s) {
  navWithA(s);
  s.nav->pushViewController(s.b, false);
}
void aInWindow(Scene& s) { s.ui.window()->setRootViewController(s.a); }

const Log kSwapAB = {"A.willDisappear", "B.willAppear"};
// The order shared by the swaps: the leaving screen's "will", the arriving screen's "will", then
// the two "did" callbacks in the same order. The shorter constants stop after the first half,
// where an animated transition stands before the run loop runs.
const Log kSwapABDone = {"A.willDisappear", "B.willAppear", "A.didDisappear", "B.didAppear"};
const Log kSwapBA = {"B.willDisappear", "A.willAppear"};
const Log kSwapBADone = {"B.willDisappear", "A.willAppear", "B.didDisappear", "A.didAppear"};

INSTANTIATE_TEST_SUITE_P(
    Transitions, AppearanceOrder,
    ::testing::Values(
        TransitionCase{"PushAnimated", DeviceIdiom::Phone, navWithA,
                       [](Scene& s) { s.nav->pushViewController(s.b, true); }, {"B.didLoad", "A.willDisappear",
                       "B.willAppear"}, {"B.didLoad", "A.willDisappear", "B.willAppear", "A.didDisappear",
                       "B.didAppear"}},
        TransitionCase{"PushPlain", DeviceIdiom::Phone, navWithA,
                       [](Scene& s) { s.nav->pushViewController(s.b, false); },
                       {"B.didLoad", "A.willDisappear", "B.willAppear", "A.didDisappear", "B.didAppear"},
                       {"B.didLoad", "A.willDisappear", "B.willAppear", "A.didDisappear", "B.didAppear"}},
        TransitionCase{"PopAnimated", DeviceIdiom::Phone, navWithAB,
                       [](Scene& s) { s.nav->popViewController(true); }, kSwapBA, kSwapBADone},
        TransitionCase{"PopToRoot", DeviceIdiom::Phone,
                       [](Scene& s) {
                         // Builds the stack A, B, C. Popping to the root swaps C for A directly; B
                         // was covered, so it logs nothing.
                         navWithAB(s);
                         s.nav->pushViewController(s.c, false);
                       },
                       [](Scene& s) { s.nav->popToRootViewController(false); },
                       {"C.willDisappear", "A.willAppear", "C.didDisappear", "A.didAppear"},
                       {"C.willDisappear", "A.willAppear", "C.didDisappear", "A.didAppear"}},
        TransitionCase{"PresentAnimated", DeviceIdiom::Phone, aInWindow,
                       [](Scene& s) {
                         // Loads B's view first and clears the log again, so that "B.didLoad"
                         // stays out of the expected order. The clearing in the test body is too
                         // early for this, as it happens before the action starts.
                         s.b->view();
                         s.log.clear();
                         s.a->presentModalViewController(s.b, true);
                       },
                       kSwapAB, kSwapABDone},
        TransitionCase{"DismissAnimated", DeviceIdiom::Phone,
                       [](Scene& s) {
                         // B is presented without animation, so the dismissal starts from a
                         // finished presentation.
                         aInWindow(s);
                         s.a->presentModalViewController(s.b, false);
                       },
                       [](Scene& s) { s.b->dismissModalViewController(true); }, kSwapBA, kSwapBADone},
        // Presented from a controller inside a navigation controller: the
        // container presents and forwards to its shown child.
        TransitionCase{"PresentFromChild", DeviceIdiom::Phone, navWithA,
                       [](Scene& s) {
                         // Loaded beforehand, as in PresentAnimated, so the result can be compared
                         // with the plain swap.
                         s.b->view();
                         s.log.clear();
                         s.a->presentModalViewController(s.b, false);
                       },
                       kSwapABDone, kSwapABDone},
        // Dismissing the lower of two presented controllers takes both away.
        TransitionCase{"DismissStack", DeviceIdiom::Phone,
                       [](Scene& s) {
                         // A presents B and B presents C. When A dismisses, C leaves and A
                         // returns; B was covered by C and gets no callbacks.
                         aInWindow(s);
                         s.a->presentModalViewController(s.b, false);
                         s.b->presentModalViewController(s.c, false);
                       },
                       [](Scene& s) { s.a->dismissModalViewController(false); },
                       {"C.willDisappear", "A.willAppear", "C.didDisappear", "A.didAppear"},
                       {"C.willDisappear", "A.willAppear", "C.didDisappear", "A.didAppear"}},
        // A form sheet on the pad leaves its presenter on screen.
        TransitionCase{"FormSheetOnPad", DeviceIdiom::Pad, aInWindow,
                       [](Scene& s) {
                         s.b->view();
                         s.log.clear();
                         // The style has to be set before presenting. A stays visible behind the
                         // sheet and logs nothing, so only B's two callbacks are expected.
                         s.b->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
                         s.a->presentModalViewController(s.b, true);
                       },
                       {"B.willAppear"}, {"B.willAppear", "B.didAppear"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Presentation, StackAndViewsFollowPresentAndDismiss) {
  UiDriver ui;
  auto a = std::make_shared<Recorder>("A", nullptr);
  auto b = std::make_shared<Recorder>("B", nullptr);
  ui.window()->addSubview(a->view());  // the way a screen is put in the window directly
  a->presentModalViewController(b, true);
  // The stack starts with the presenting controller at the bottom, and it already includes b while
  // the animation is still to run.
  EXPECT_EQ(ui.presentedStack(), (std::vector<std::shared_ptr<ViewController>>{a, b}));
  EXPECT_EQ(b->presentingViewController(), a);
  // True only while the presentation is under way; once the run loop has settled it is false
  // again.
  EXPECT_TRUE(b->isBeingPresented());
  ui.settle();
  EXPECT_FALSE(b->isBeingPresented());
  EXPECT_EQ(b->view()->window(), ui.window().get());
  // After a full-screen presentation the presenter's view is taken out of the window, not just
  // covered.
  EXPECT_EQ(a->view()->window(), nullptr);
  // The screen is 320 by 480 and the status bar takes the top 20 points, which leaves 460.
  EXPECT_EQ(b->view()->frame(), Rect(0, 20, 320, 460));
  // Without animation the dismissal is complete when the call returns, so the checks follow with
  // no settle().
  b->dismissModalViewController(false);
  EXPECT_EQ(ui.presentedStack().size(), 1u);
  EXPECT_EQ(a->view()->window(), ui.window().get());
  EXPECT_EQ(b->view()->window(), nullptr);
}

// Hiding the status bar gives its strip to the screens in the window (so a
// full-screen viewer covers it), showing it takes the strip back; a view only
// added to the window keeps its frame.
TEST(Presentation, ScreensFollowTheStatusBarsVisibility) {
  UiDriver ui;
  auto a = std::make_shared<Recorder>("A", nullptr);
  auto b = std::make_shared<Recorder>("B", nullptr);
  auto root = std::make_shared<Recorder>("root", nullptr);
  ui.window()->setRootViewController(root);
  ui.window()->addSubview(a->view());
  // This view is only a subview of the window, so its frame is set by hand, to the same area a
  // screen gets below the status bar.
  a->view()->setFrame(Rect(0, 20, 320, 460));
  a->presentModalViewController(b, false);
  ui.settle();
  auto& app = Application::shared();
  app.setStatusBarHidden(true);
  // The presented screen and the window's root both grow by the 20-point strip, from a height of
  // 460 at y 20 to 480 at y 0.
  EXPECT_EQ(b->view()->frame(), Rect(0, 0, 320, 480));
  EXPECT_EQ(root->view()->frame(), Rect(0, 0, 320, 480));
  app.setStatusBarHidden(false);
  EXPECT_EQ(b->view()->frame(), Rect(0, 20, 320, 460));
  EXPECT_EQ(root->view()->frame(), Rect(0, 20, 320, 460));
  // Brings a's view back into the window, so that the next check is made on a view that is really
  // showing.
  b->dismissModalViewController(false);
  app.setStatusBarHidden(true);
  EXPECT_EQ(a->view()->frame(), Rect(0, 20, 320, 460));
  app.setStatusBarHidden(false);
}

TEST(LazyView, LoadsOnFirstAccessAndUnloadsOnWarningOnlyOffScreen) {
  UiDriver ui;
  Log log;
  auto shown = std::make_shared<Recorder>("S", &log);
  auto idle = std::make_shared<Recorder>("I", &log);
  EXPECT_FALSE(idle->isViewLoaded());
  EXPECT_EQ(idle->loads, 0);
  // view() is what triggers loading. The second call returns the same object and does not run
  // loadView() again.
  auto v1 = idle->view();
  auto again = idle->view();
  EXPECT_EQ(v1, again);
  EXPECT_EQ(idle->loads, 1);
  ui.window()->setRootViewController(shown);
  // Removes idle's first load and shown's appearance, so the next comparison sees only what the
  // warning causes.
  log.clear();
  ui.memoryWarning();
  // Being in a window is what protects a view. The idle one goes even though v1 and again still
  // hold references to it.
  EXPECT_EQ(log, (Log{"I.didUnload"}));
  EXPECT_FALSE(idle->isViewLoaded());
  EXPECT_TRUE(shown->isViewLoaded());
  // Asking for the view after the unload builds a new one, so loadView() and viewDidLoad() run a
  // second time.
  idle->view();
  EXPECT_EQ(idle->loads, 2);
  EXPECT_EQ(log, (Log{"I.didUnload", "I.didLoad"}));
}

TEST(LazyView, PushedOverScreenLosesItsViewOnWarning) {
  UiDriver ui;
  Log log;
  auto a = std::make_shared<Recorder>("A", &log);
  auto b = std::make_shared<Recorder>("B", &log);
  auto nav = NavigationController::withRoot(a);
  ui.window()->setRootViewController(nav);
  nav->pushViewController(b, false);
  log.clear();
  ui.memoryWarning();
  // A is still on the navigation stack, but B covers it, so its view is out of the window and is
  // unloaded like that of an idle controller.
  EXPECT_EQ(log, (Log{"A.didUnload"}));
  nav->popViewController(false);
  // The view has to be rebuilt before A can appear, so "A.didLoad" comes ahead of the usual swap
  // order.
  EXPECT_EQ(log, (Log{"A.didUnload", "A.didLoad", "B.willDisappear", "A.willAppear", "B.didDisappear",
                      "A.didAppear"}));
}

TEST(Navigation, BarsFollowTheStack) {
  UiDriver ui;
  auto a = std::make_shared<Recorder>("A", nullptr);
  auto b = std::make_shared<Recorder>("B", nullptr);
  a->navigationItem()->setTitle("Root");
  int taps = 0;
  // The handler raises a local counter by reference, which shows that the tap below reached the
  // button's action.
  b->navigationItem()->setRightBarButtonItem(
      std::make_shared<BarButtonItem>("Go", BarButtonItemStyle::Done, [&](BarButtonItem&) { ++taps; }));
  // Set before the push, since the container hides the tab bar as part of showing this controller.
  b->setHidesBottomBarWhenPushed(true);
  auto nav = NavigationController::withRoot(a);
  auto tabs = std::make_shared<TabBarController>();
  tabs->setViewControllers({nav});
  ui.window()->setRootViewController(tabs);
  EXPECT_EQ(a->navigationController(), nav.get());
  EXPECT_EQ(a->tabBarController(), tabs.get());
  // The frame is relative to the container, so y is 44, below the navigation bar. The height is
  // 460 less 44 for that bar and 49 for the tab bar, which is 367.
  EXPECT_EQ(a->view()->frame(), Rect(0, 44, 320, 460 - 44 - 49));
  nav->pushViewController(b, true);
  ui.settle();
  EXPECT_TRUE(tabs->isTabBarHidden());
  // With the tab bar hidden, its 49 points go to the pushed screen, whose height is 460 - 44 =
  // 416.
  EXPECT_EQ(b->view()->frame(), Rect(0, 44, 320, 460 - 44));
  EXPECT_TRUE(ui.tap(nav->navigationBar()->rightView()));
  EXPECT_EQ(taps, 1);
  // The back button pops.
  ASSERT_TRUE(nav->navigationBar()->leftView());
  ui.tap(nav->navigationBar()->leftView());
  ui.settle();
  EXPECT_EQ(nav->topViewController(), a);
  // Popping back to A, which does not ask for the bar to be hidden, brings the tab bar back.
  EXPECT_FALSE(tabs->isTabBarHidden());
}

// Records each controller it is asked about, refused or not, and separately those that were then
// selected. The pointers serve only to tell controllers apart.
class Guard : public TabBarControllerDelegate {
 public:
  bool shouldSelectViewController(TabBarController& t, ViewController& vc) override {
    asked.push_back(&vc);
    // Refuses a single controller, compared by address. With refuse left null it refuses none on
    // that ground.
    return &vc != refuse && t.selectedIndex() >= 0;
  }
  void didSelectViewController(TabBarController&, ViewController& vc) override { selected.push_back(&vc); }
  ViewController* refuse = nullptr;
  std::vector<ViewController*> asked, selected;
};

TEST(TabBar, TapsAskTheDelegateAndSwapAppearance) {
  UiDriver ui;
  Log log;
  auto a = std::make_shared<Recorder>("A", &log);
  auto b = std::make_shared<Recorder>("B", &log);
  auto c = std::make_shared<Recorder>("C", &log);
  // The title names the tab in the driver's dump, which the badge check at the end searches for.
  b->tabBarItem()->setTitle("Second");
  c->tabBarItem()->setTitle("Third");
  auto tabs = std::make_shared<TabBarController>();
  auto guard = std::make_shared<Guard>();
  guard->refuse = c.get();
  tabs->setDelegate(guard);
  tabs->setViewControllers({a, b, c});
  ui.window()->setRootViewController(tabs);
  log.clear();
  EXPECT_TRUE(ui.tap(tabs->tabBar()->itemView(1)));
  EXPECT_EQ(tabs->selectedIndex(), 1);
  // B's view is loaded only when its tab is first chosen, so the tap logs "B.didLoad" before the
  // swap.
  EXPECT_EQ(log, (Log{"B.didLoad", "A.willDisappear", "B.willAppear", "A.didDisappear", "B.didAppear"}));
  ui.tap(tabs->tabBar()->itemView(2));
  // The guard refuses C, so the tap changes nothing and the second tab stays selected.
  EXPECT_EQ(tabs->selectedIndex(), 1);
  // Two questions for two taps: choosing the first tab in setViewControllers() did not ask the
  // delegate. Only the accepted tap shows up in selected.
  EXPECT_EQ(guard->asked.size(), 2u);
  EXPECT_EQ(guard->selected, (std::vector<ViewController*>{b.get()}));
  b->tabBarItem()->setBadgeValue("3");
  EXPECT_NE(ui.dump().find("badge[Second]=\"3\""), std::string::npos);
}

TEST(Rotation, TopControllerDecidesAndTheFrameTurns) {
  UiDriver ui;
  Log log;
  auto a = std::make_shared<Recorder>("A", &log);
  ui.window()->setRootViewController(a);
  log.clear();
  ui.rotate(InterfaceOrientation::LandscapeLeft);
  // The controller still accepts portrait only, so the turn is ignored as a whole: the orientation
  // stays and no rotation callback is sent.
  EXPECT_EQ(Application::shared().statusBarOrientation(), InterfaceOrientation::Portrait);
  EXPECT_TRUE(log.empty());
  a->allowLandscape = true;
  ui.rotate(InterfaceOrientation::LandscapeRight);
  EXPECT_EQ(Application::shared().statusBarOrientation(), InterfaceOrientation::LandscapeRight);
  EXPECT_EQ(log, (Log{"A.willRotate", "A.didRotate"}));
  // The sides swap, giving 480 by 320, and the status bar still takes 20 points off the top,
  // leaving a height of 300.
  EXPECT_EQ(Screen::main().applicationFrame(), Rect(0, 20, 480, 300));
  EXPECT_EQ(a->view()->frame().size, (Size{480, 300}));
  EXPECT_EQ(a->interfaceOrientation(), InterfaceOrientation::LandscapeRight);
}

}  // namespace
}  // namespace vond::test

namespace vond::test {
namespace {

// Logs the application's life cycle in the order the delegate is called. The launch callback uses
// the comma operator to log first and then return true.
class LifeLog : public ApplicationDelegate {
 public:
  bool didFinishLaunchingWithOptions(Application&) override { return note("launched"), true; }
  void willResignActive(Application&) override { note("resign"); }
  void didEnterBackground(Application&) override { note("background"); }
  void willEnterForeground(Application&) override { note("foreground"); }
  void didBecomeActive(Application&) override { note("active"); }
  void willTerminate(Application&) override { note("terminate"); }
  void note(const char* s) { events.push_back(s); }
  Log events;
};

class Listener : public View {
 public:
  using View::View;
  // Lets the view take focus, which the remote control test needs before events can reach it.
  bool canBecomeFirstResponder() const override { return true; }
  void remoteControlReceivedWithEvent(const RemoteControlEvent& e) override { subtypes.push_back(e.subtype); }
  std::vector<int> subtypes;
};

TEST(Application, LifecycleInThePlatformsOrderAndRemoteEventsToTheFirstResponder) {
  UiDriver ui;
  auto life = std::make_shared<LifeLog>();
  // Set before launch(), or the "launched" entry would be missed.
  Application::shared().setDelegate(life);
  EXPECT_TRUE(ui.launch());
  ui.enterBackground();
  ui.enterForeground();
  ui.terminate();
  // "active" and "resign" frame each stay in front. Terminating from the foreground goes from
  // "resign" straight to "terminate", with no "background" between.
  EXPECT_EQ(life->events,
            (Log{"launched", "active", "resign", "background", "foreground", "active", "resign", "terminate"}));

  auto listener = std::make_shared<Listener>(Rect(0, 0, 10, 10));
  ui.window()->addSubview(listener);
  ASSERT_TRUE(listener->becomeFirstResponder());
  Application::shared().sendRemoteControlEvent({RemoteControlEvent::TogglePlayPause});
  EXPECT_TRUE(listener->subtypes.empty());  // not receiving yet
  Application::shared().beginReceivingRemoteControlEvents();
  Application::shared().sendRemoteControlEvent({RemoteControlEvent::TogglePlayPause});
  // One entry after two sends: the event sent before receiving began was dropped, not kept for
  // later. 103 is the value of TogglePlayPause.
  EXPECT_EQ(listener->subtypes, (std::vector<int>{103}));
  Application::shared().setStatusBarHidden(true);
  EXPECT_EQ(Screen::main().applicationFrame(), Rect(0, 0, 320, 480));
}

// Counts the dismissals reported to the delegate.
class PopoverLog : public PopoverDelegate {
 public:
  void popoverDidDismiss(Popover&) override { ++dismissed; }
  int dismissed = 0;
};

TEST(Popover, OutsideTapDismissesAndTellsTheDelegateButCodeDoesNot) {
  UiDriver ui(DeviceIdiom::Pad);
  Log log;
  auto content = std::make_shared<Recorder>("P", &log);
  auto nav = NavigationController::withRoot(std::make_shared<Recorder>("A", nullptr));
  ui.window()->setRootViewController(nav);
  auto item = std::make_shared<BarButtonItem>("Open", BarButtonItemStyle::Bordered);
  nav->topViewController()->navigationItem()->setRightBarButtonItem(item);
  auto pop = std::make_shared<Popover>(content);
  auto delegate = std::make_shared<PopoverLog>();
  // Set before presenting, and kept for both presentations, so the counter covers the tap and the
  // dismissal by code.
  pop->setDelegate(delegate);
  pop->setPopoverContentSize({320, 400});
  pop->presentFromBarButtonItem(item, ArrowAny, true);
  EXPECT_TRUE(pop->isPopoverVisible());
  // The anchor is the button's own bounds converted to the window's coordinates, so it follows
  // wherever the bar placed the button.
  EXPECT_EQ(pop->anchorRect(), item->barView()->convertRectToView(item->barView()->bounds(), nullptr));
  // The log is complete without settling, even though the presentation was asked to animate.
  EXPECT_EQ(log, (Log{"P.didLoad", "P.willAppear", "P.didAppear"}));
  // A point near the left edge and far down, well away from a 320 by 400 popover hanging from the
  // right-hand bar button.
  ui.tapPoint({20, 900});
  EXPECT_FALSE(pop->isPopoverVisible());
  EXPECT_EQ(delegate->dismissed, 1);
  pop->presentFromRect({100, 100, 10, 10}, ui.window().get(), ArrowAny, false);
  pop->dismiss(false);
  // The popover was shown again and closed through dismiss(), and the count is still 1 from the
  // tap.
  EXPECT_EQ(delegate->dismissed, 1);
}

}  // namespace
}  // namespace vond::test
