// The self-drawn tab bar and its container: selection by tap and long press,
// badges, icon tinting, showing children, and the bar's picture.
#include <gtest/gtest.h>

#include "platform/core/RunLoop.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/Renderer.h"
#include "shell/TATabBar.h"
#include "shell/TATabBarController.h"
#include "shell/TATabHolderView.h"
#include "tests/support/Golden.h"
#include "tests/support/UiDriver.h"

namespace vond {
namespace {

using namespace platform;
using test::UiDriver;

// Keeps the items in the order they were told and drops no repeats, so a test can check both which
// item was selected and how many times the bar reported it.
class Selections : public TATabBarDelegate {
 public:
  void taTabBarDidSelectItem(TATabBar&, const std::shared_ptr<TabBarItem>& item) override {
    items.push_back(item);
  }
  std::vector<std::shared_ptr<TabBarItem>> items;
};

// Makes new items on each call, and the tests compare items by pointer, so an expected item has to
// come from the bar or child that received it, not from a second call. For i = 1 the picture is
// images/tabbar_item_upload.png.
std::vector<std::shared_ptr<TabBarItem>> fourItems() {
  std::vector<std::shared_ptr<TabBarItem>> items;
  const char* names[] = {"home", "upload", "download", "more"};
  const char* titles[] = {"首页", "上传", "下载", "设置"};
  for (int i = 0; i < 4; ++i)
    items.push_back(std::make_shared<TabBarItem>(
        titles[i], imageNamed(std::string("images/tabbar_item_") + names[i] + ".png"), i));
  return items;
}

class TATabBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The bar spans y 431 to 480, so the touches at y 450 in these tests land on it. Its items go
    // in before the delegate, which keeps anything told while they are set out of the record.
    bar = TATabBar::create(Rect(0, 431, 320, 49));
    bar->setItems(fourItems());
    bar->setDelegate(selections);
    ui.window()->addSubview(bar);
  }
  UiDriver ui;
  std::shared_ptr<TATabBar> bar;
  std::shared_ptr<Selections> selections = std::make_shared<Selections>();
};

TEST_F(TATabBarTest, IsBlackWithFlexibleRightAndBottomMargins) {
  EXPECT_EQ(bar->backgroundColor(), Color::black());
  // 36 is 32 + 4, in UIKit's mask the bits for a flexible bottom margin and a flexible right
  // margin.
  EXPECT_EQ(bar->autoresizingMask(), 36u);
}

TEST_F(TATabBarTest, TapSelectsTheItemUnderItOnRelease) {
  // Four items of 80 points: x 250 lies in the fourth.
  ui.window()->touchDown({250, 450});
  EXPECT_TRUE(selections->items.empty());
  ui.window()->touchUp({250, 450});
  ASSERT_EQ(selections->items.size(), 1u);
  EXPECT_EQ(selections->items[0], bar->items()[3]);
  EXPECT_EQ(bar->selectedItem(), bar->items()[3]);
  // The cases sit on both sides of the borders: 79.9 / 80 truncates to 0 while 80 / 80 is 1, so a
  // border belongs to the item on its right.
  struct Case {
    double x;
    int item;
  } cases[] = {{0, 0}, {79.9, 0}, {80, 1}, {239, 2}, {319.9, 3}};
  for (const auto& c : cases) EXPECT_EQ(bar->itemIndexAtX(c.x), c.item) << c.x;
}

TEST_F(TATabBarTest, LongPressSelectsOnceWhenItHasLastedAThirdOfASecond) {
  ui.window()->touchDown({100, 450});
  // x 100 lies in the second item. The two steps bracket the delay: nothing may be told at 0.29 s,
  // and exactly one selection must have arrived by 0.31 s.
  ui.advance(0.29);
  EXPECT_TRUE(selections->items.empty());
  ui.advance(0.02);
  ASSERT_EQ(selections->items.size(), 1u);
  EXPECT_EQ(selections->items[0], bar->items()[1]);
  // The release that ends the press is no second selection.
  ui.window()->touchUp({100, 450});
  ui.advance(0.5);
  EXPECT_EQ(selections->items.size(), 1u);
}

TEST_F(TATabBarTest, EverySettingOfTheSelectedItemIsTold) {
  bar->setSelectedItem(bar->items()[2]);
  // Setting the same item again is reported again. The container depends on this: a tap on the
  // item already shown takes its child away and shows it anew.
  bar->setSelectedItem(bar->items()[2]);
  EXPECT_EQ(selections->items.size(), 2u);
}

TEST(TATabBarBadgeTest, NumbersUpToTwoDigitsKeepTheirTextOthersShowDots) {
  // A value is shortened only if the whole of it is a number beyond two digits: 100 becomes dots
  // with top 2, while 12a starts with digits but stays as text with top 5. The eleven-digit value
  // does not fit a 32-bit int and must still count as a long number.
  struct Case {
    const char* value;
    const char* text;
    double top;
  } cases[] = {{"7", "7", 5},     {"42", "42", 5},          {"99", "99", 5},   {"-99", "-99", 5},
               {"100", "...", 2}, {"-100", "...", 2},       {"abc", "abc", 5}, {"", "", 5},
               {"12a", "12a", 5}, {"99999999999", "...", 2}};
  for (const auto& c : cases) {
    auto layout = TATabBar::badgeLayout(c.value);
    EXPECT_EQ(layout.text, c.text) << c.value;
    EXPECT_EQ(layout.top, c.top) << c.value;
  }
}

Image solid(int w, int h, Rgba c, double scale = 1) {
  std::vector<uint8_t> px;
  for (int i = 0; i < w * h; ++i) px.insert(px.end(), {c.r, c.g, c.b, c.a});
  return Image::fromRgba(w, h, px.data(), size_t(w) * 4, scale);
}

TEST(TATabBarTintTest, IconShapeIsPaintedWithTheFillAndTheRestIsTransparent) {
  // A 4 x 4 icon: its left half is an opaque white shape, its right half empty.
  std::vector<uint8_t> px;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) px.insert(px.end(), {255, 255, 255, uint8_t(x < 2 ? 255 : 0)});
  Image icon = Image::fromRgba(4, 4, px.data(), 16, 2);
  // The fill has 8 x 8 pixels and the icon 4 x 4; the result must take size and scale from the
  // icon. The icon's alpha decides where the fill shows, so x 0 and 1 turn blue and x 3 stays
  // transparent.
  Image tinted = TATabBar::tabBarImage(icon, solid(8, 8, {0, 0, 255, 255}, 2));
  ASSERT_FALSE(tinted.isNull());
  EXPECT_EQ(tinted.size(), icon.size());
  EXPECT_EQ(tinted.scale(), 2);
  EXPECT_EQ(tinted.pixel(0, 1), (Rgba{0, 0, 255, 255}));
  EXPECT_EQ(tinted.pixel(1, 3), (Rgba{0, 0, 255, 255}));
  EXPECT_EQ(tinted.pixel(3, 1).a, 0);
  // The fill is centred: a fill smaller than the icon leaves its edges white.
  Image centred = TATabBar::tabBarImage(icon, solid(2, 2, {255, 0, 0, 255}, 2));
  // The 2 x 2 fill starts at (4 - 2) / 2 = 1 and covers pixels 1 and 2 on both axes, so (1, 1) is
  // red and (0, 0) keeps the icon's white.
  EXPECT_EQ(centred.pixel(1, 1), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(centred.pixel(0, 0), (Rgba{255, 255, 255, 255}));
}

class Child : public ViewController {
 public:
  explicit Child(std::string name) : name(std::move(name)) {}
  void viewWillAppear(bool) override { log.push_back(name + " will appear"); }
  void viewDidAppear(bool) override { log.push_back(name + " did appear"); }
  void viewWillDisappear(bool) override { log.push_back(name + " will disappear"); }
  void viewDidDisappear(bool) override { log.push_back(name + " did disappear"); }
  std::string name;
  // One log for all children, so the order of calls across two of them can be checked. Being
  // static it outlives a test, which is why SetUp clears it first.
  static inline std::vector<std::string> log;
};

class TATabBarControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Child::log.clear();
    tabs = TATabBarController::create();
    auto items = fourItems();
    for (int i = 0; i < 3; ++i) {
      children.push_back(std::make_shared<Child>("c" + std::to_string(i)));
      children.back()->setTabBarItem(items[i]);
    }
    tabs->setViewControllers({children.begin(), children.end()});
  }
  void show() {
    ui.window()->setRootViewController(tabs);
    ui.settle();
  }
  std::shared_ptr<View> holder() { return tabs->view(); }
  UiDriver ui;
  std::shared_ptr<TATabBarController> tabs;
  std::vector<std::shared_ptr<Child>> children;
};

TEST_F(TATabBarControllerTest, FirstAppearanceShowsTheFirstChildAboveTheBar) {
  EXPECT_EQ(tabs->selectedIndex(), -1);
  EXPECT_EQ(tabs->tabBar()->items().size(), 3u);
  EXPECT_EQ(tabs->tabBar()->items()[1], children[1]->tabBarItem());
  show();
  EXPECT_TRUE(holder()->isKindOf("TATabHolderView"));
  EXPECT_EQ(tabs->selectedViewController(), children[0]);
  EXPECT_EQ(tabs->selectedIndex(), 0);
  EXPECT_EQ(Child::log, (std::vector<std::string>{"c0 will appear", "c0 did appear"}));
  // The child below everything, 49 points less tall than the holder, at y 22
  // under the shown status bar; the bar along the holder's bottom.
  ASSERT_EQ(holder()->subviews().front(), children[0]->view());
  EXPECT_EQ(children[0]->view()->frame().height(), holder()->frame().height() - 49);
  EXPECT_EQ(children[0]->view()->frame().y(), 22);
  holder()->layoutIfNeeded();
  EXPECT_EQ(tabs->tabBar()->frame(),
            Rect(0, holder()->frame().height() - 49, holder()->frame().width(), 49));
}

TEST_F(TATabBarControllerTest, TapOnAnItemSwapsTheChildrenAndTheSameItemShowsItsChildAgain) {
  show();
  Child::log.clear();
  ui.tapPoint({250, holder()->frame().height() - 20});  // third of three items
  EXPECT_EQ(tabs->selectedIndex(), 2);
  EXPECT_EQ(tabs->selectedViewController(), children[2]);
  EXPECT_EQ(Child::log, (std::vector<std::string>{"c0 will disappear", "c0 did disappear",
                                                  "c2 will appear", "c2 did appear"}));
  EXPECT_EQ(children[0]->view()->superview(), nullptr);
  Child::log.clear();
  ui.advance(1);  // no double tap
  ui.tapPoint({250, holder()->frame().height() - 20});
  EXPECT_EQ(Child::log, (std::vector<std::string>{"c2 will disappear", "c2 did disappear",
                                                  "c2 will appear", "c2 did appear"}));
  EXPECT_EQ(holder()->subviews().front(), children[2]->view());
}

TEST_F(TATabBarControllerTest, SelectedControllerSetFromOutsideShowsOnlyTheFirstOne) {
  // show() is not called here. The first call puts the child's view into the holder; the second
  // changes only the selected controller, and neither touches the index, which stays -1.
  tabs->setSelectedViewController(children[1]);
  EXPECT_EQ(holder()->subviews().front(), children[1]->view());
  tabs->setSelectedViewController(children[2]);
  EXPECT_EQ(tabs->selectedViewController(), children[2]);
  EXPECT_EQ(holder()->subviews().front(), children[1]->view());  // kept, not shown
  EXPECT_EQ(tabs->selectedIndex(), -1);
}

TEST_F(TATabBarControllerTest, ItemOfNoChildChangesNothing) {
  show();
  Child::log.clear();
  tabs->tabBar()->setSelectedItem(std::make_shared<TabBarItem>("other"));
  EXPECT_TRUE(Child::log.empty());
  EXPECT_EQ(tabs->selectedViewController(), children[0]);
}

TEST_F(TATabBarControllerTest, SwitchingDismissesWhatTheShownChildPresents) {
  show();
  // The child presents, yet the presented controller is looked up on the container, and it must be
  // gone once another child is selected.
  children[0]->presentModalViewController(std::make_shared<ViewController>(), false);
  ASSERT_NE(tabs->presentedViewController(), nullptr);
  tabs->tabBar()->setSelectedItem(children[1]->tabBarItem());
  EXPECT_EQ(tabs->presentedViewController(), nullptr);
  EXPECT_EQ(tabs->selectedViewController(), children[1]);
}

TEST_F(TATabBarTest, BarWithBadgesMatchesGolden) {
  // The vector is a copy but its pointers lead to the bar's own items, so the badges set here
  // reach the bar. The value 100 brings the dots into the picture, 3 and 42 their plain text.
  auto items = bar->items();
  items[1]->setBadgeValue("3");
  items[2]->setBadgeValue("100");
  items[3]->setBadgeValue("42");
  bar->setSelectedImageMask(solid(30, 30, {40, 120, 230, 255}));
  bar->setUnselectedImageMask(solid(30, 30, {150, 150, 150, 255}));
  bar->setSelectedItem(items[0]);
  test::expectMatchesGolden(Renderer(2).render(*bar), VOND_GOLDEN_DIR, "tatabbar_badges");
}

}  // namespace
}  // namespace vond
