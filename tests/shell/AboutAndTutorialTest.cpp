// The about page and the four-page tutorial: their layouts on phone and
// pad, the tutorial's indicator after a scroll and after taps on it, and
// its rotation on the pad.
#include <gtest/gtest.h>

#include "client/ResourceManager.h"
#include "platform/core/Localized.h"
#include "platform/ui/Application.h"
#include "shell/AboutViewController.h"
#include "shell/RegisterViewController.h"
#include "shell/SettingViewController.h"
#include "shell/TurialViewController.h"
#include "shell/VondTabBarController.h"
#include "shell/WebViewController.h"
#include "tests/client/ClientTestHome.h"
#include "tests/support/UiDriver.h"

namespace vond::test {
namespace {

// Pushed from a settings-like root, as the settings screen pushes them.
struct Pushed {
  // Root and window are set up and settled before any test pushes, so the screen under test
  // appears by a push and not as the root.
  explicit Pushed(DeviceIdiom idiom) : ui(idiom) {
    nav = NavigationController::withRoot(std::make_shared<ViewController>());
    ui.window()->setRootViewController(nav);
    ui.settle();
  }
  // The push is animated, so the settle lets the transition end before a test reads frames or
  // flags the appearing screen has changed.
  void push(const std::shared_ptr<ViewController>& c) {
    nav->pushViewController(c, true);
    ui.settle();
  }
  // Members are built in this order and destroyed in reverse, so the test home is in place before
  // the driver starts and outlasts both the driver and the navigation controller.
  ClientTestHome home;
  UiDriver ui;
  std::shared_ptr<NavigationController> nav;
};

TEST(TutorialTest, PhonePagesSitSideBySideAndTheIndicatorFollowsOnlyTheScroll) {
  Pushed s(DeviceIdiom::Phone);
  // Read before the push, so that the false below can only come from showing the tutorial.
  ASSERT_TRUE(ResourceManager::sharedManager().firstUse());
  auto tutorial = TurialViewController::create();
  s.push(tutorial);
  EXPECT_FALSE(ResourceManager::sharedManager().firstUse());
  EXPECT_TRUE(tutorial->hidesBottomBarWhenPushed());
  auto scroll = tutorial->pageScrollView();
  EXPECT_TRUE(scroll->isPagingEnabled());
  // Four pages of 320 make 1280 across. The height is the full 480, more than the 416 of the
  // pictures.
  EXPECT_EQ(scroll->contentSize(), Size(4 * 320, 480));
  auto pages = s.ui.findAllByClass("ImageView", scroll.get());
  ASSERT_EQ(pages.size(), 4u);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(pages[i]->frame(), Rect(320 * i, 0, 320, 416)) << i;  // 320 x 416 pictures
  auto dots = tutorial->pageControl();
  EXPECT_EQ(dots->numberOfPages(), 4);
  EXPECT_EQ(dots->frame(), Rect(0, 0, 320, 20));

  // Paging snaps each scroll to a page: 0 + 200 is past the middle of the first page and ends at
  // 320, then 320 + 200 = 520 ends at 640. Without paging the two would add up to 400.
  s.ui.scroll(scroll, {200, 0});
  s.ui.scroll(scroll, {200, 0});
  EXPECT_EQ(scroll->contentOffset().x, 640);
  EXPECT_EQ(dots->currentPage(), 2);  // the third dot
  Point middle = s.ui.centerInWindow(*dots);
  // The indicator is 320 wide, so these taps land at x 60 and 260, on either side of its middle. A
  // page control would usually step back or forward there; here neither the offset nor the dot may
  // move.
  for (double dx : {-100.0, 100.0}) {
    s.ui.tapPoint({middle.x + dx, middle.y});
    s.ui.advance(1);
    EXPECT_EQ(scroll->contentOffset().x, 640) << dx;
    EXPECT_EQ(dots->currentPage(), 2) << dx;
  }
  // Appearing again builds the pages anew rather than stacking them.
  tutorial->loadImages();
  // Called by hand, loadImages stands for a second appearance. Eight image views here would mean
  // the old pages stayed in the scroll view.
  EXPECT_EQ(s.ui.findAllByClass("ImageView", scroll.get()).size(), 4u);
}

TEST(TutorialTest, PadTurnedToLandscapeKeepsThePageShown) {
  Pushed s(DeviceIdiom::Pad);
  auto tutorial = TurialViewController::create();
  s.push(tutorial);
  auto scroll = tutorial->pageScrollView();
  EXPECT_EQ(scroll->frame(), Rect(0, 0, 768, 1024));
  ASSERT_TRUE(scroll->viewWithTag(100));
  // The pages carry the tags 100 to 103 from left to right, so the second one starts one page
  // width in, at 768.
  EXPECT_EQ(scroll->viewWithTag(101)->frame().x(), 768);
  // The turn starts from the second page because the first would prove nothing: its offset is 0 in
  // both orientations. The offset is set in code, so pageChange is called by hand, and the assert
  // makes sure the indicator stands on page 1 before the turn.
  scroll->setContentOffset({768, 0});
  tutorial->pageChange(*tutorial->pageControl());
  ASSERT_EQ(tutorial->pageControl()->currentPage(), 1);
  s.ui.rotate(InterfaceOrientation::LandscapeLeft);
  s.ui.settle();
  // Read after the turn, because the expected heights below must use the bar as it is in
  // landscape.
  double bar = s.nav->navigationBar()->frame().height();
  // One landscape page is 1024 wide. An offset left at 768 would show parts of two pages.
  EXPECT_EQ(scroll->contentOffset().x, 1024);
  EXPECT_EQ(scroll->contentSize(), Size(4096, 768 - bar));
  // Each picture sits in the middle of its page: the second runs from 1024 + 200 = 1224 to 1848,
  // which leaves 200 before the page ends at 2048.
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(scroll->viewWithTag(100 + i)->frame(), Rect(1024 * i + 200, 0, 624, 768 - bar)) << i;
  // The divisor is 20 less than the page width, yet each page still gets its own index: 0, 1024,
  // 2048 and 3072 over 1004 truncate to 0, 1, 2 and 3.
  EXPECT_EQ(tutorial->currentPageIndex(), 1);  // 1024 / 1004, truncated
}

TEST(AboutTest, PhoneShowsTheFixedTextUnderTheLogo) {
  Pushed s(DeviceIdiom::Phone);
  auto about = AboutViewController::create();
  s.push(about);
  auto text =
      std::dynamic_pointer_cast<Label>(about->view()->viewWithTag(AboutViewController::kTextTag));
  // The cast gives null both for a missing tag and for a view that is no Label, so this stops the
  // test before the pointer is used.
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text().substr(0, 2), "  ");
  EXPECT_EQ(text->text(), AboutViewController::kAboutText);
  EXPECT_EQ(text->numberOfLines(), 8);
  EXPECT_EQ(text->frame(), Rect(10, 210, 300, 160));
  EXPECT_EQ(about->view()->viewWithTag(AboutViewController::kBackgroundTag)->frame(),
            Rect(0, 0, 320, 480));
  EXPECT_EQ(about->view()->viewWithTag(AboutViewController::kLogoTag)->frame(),
            Rect(0, 0, 320, 232));
  EXPECT_EQ(about->view()->backgroundColor(), Color::black());
  EXPECT_TRUE(s.nav->isToolbarHidden());
}

TEST(AboutTest, PadLaysTheColumnOutForEachOrientation) {
  Pushed s(DeviceIdiom::Pad);
  auto about = AboutViewController::create();
  s.push(about);
  // The view is looked up by tag on each call, so the same helper works after the turn even if the
  // layout replaced the views.
  auto frameOf = [&](int tag) { return about->view()->viewWithTag(tag)->frame(); };
  EXPECT_EQ(frameOf(AboutViewController::kLogoTag), Rect(0, 0, 768, 464));
  EXPECT_EQ(frameOf(AboutViewController::kTextTag), Rect(100, 500, 568, 200));
  s.ui.rotate(InterfaceOrientation::LandscapeRight);
  s.ui.settle();
  EXPECT_EQ(frameOf(AboutViewController::kBackgroundTag), Rect(0, 0, 1024, 768));
  // The logo keeps its size and is centred: (1024 - 768) / 2 = 128.
  EXPECT_EQ(frameOf(AboutViewController::kLogoTag), Rect(128, 0, 768, 464));
  // The text also keeps its size; only its origin moves, from (100, 500) to (200, 400).
  EXPECT_EQ(frameOf(AboutViewController::kTextTag), Rect(200, 400, 568, 200));
}

// Every account screen writes the landscape flag when asked about a turn:
// only the web viewer allows it.
TEST(AccountScreensRotationTest, EachScreenWritesTheLandscapeFlagAndAnswers) {
  ClientTestHome home;
  UiDriver ui;
  struct Case {
    std::shared_ptr<ViewController> screen;
    bool landscape;  // the answer for a landscape turn on the phone
  } cases[] = {{WebViewController::createWithHtmlBody("<p>x</p>"), true},
               {AboutViewController::create(), true},
               {TurialViewController::create(), true},
               {RegisterViewController::create(), false},
               {SettingViewController::create(), false}};
  for (const auto& c : cases) {
    // The flag starts as the opposite of what the screen should write, so a screen that leaves it
    // alone fails the check below.
    gAllowLandscape = !(c.screen->className() == "WebViewController");
    // The answer and the flag are separate results: the about page and the tutorial answer true
    // for landscape and still clear the flag.
    EXPECT_EQ(c.screen->shouldAutorotateToInterfaceOrientation(InterfaceOrientation::LandscapeLeft),
              c.landscape)
        << c.screen->className();
    EXPECT_EQ(gAllowLandscape, c.screen->className() == "WebViewController")
        << c.screen->className();
    // Asked last, since another question may write the flag again and spoil the check above.
    EXPECT_TRUE(c.screen->shouldAutorotateToInterfaceOrientation(InterfaceOrientation::Portrait));
  }
  // The flag is global to the process, so it is put back for the tests that follow.
  gAllowLandscape = false;
}

}  // namespace
}  // namespace vond::test
