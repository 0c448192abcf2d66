// The view tree: hit-testing, tags, autoresizing and point conversion.
#include <gtest/gtest.h>

#include "tests/support/UiDriver.h"

namespace vond::test {
namespace {

std::shared_ptr<View> box(double x, double y, double w, double h, int tag) {
  auto v = std::make_shared<View>(Rect(x, y, w, h));
  v->setTag(tag);
  return v;
}

// A screen with a button under a full-size overlay: what the overlay's
// state lets through decides who takes the tap.
struct OverlayCase {
  const char* name;
  bool overlayHidden;
  bool overlayInteractive;
  double overlayAlpha;
  Color overlayColor;
  bool buttonGetsTap;
};

class HitTestThroughOverlay : public ::testing::TestWithParam<OverlayCase> {};

TEST_P(HitTestThroughOverlay, TopmostVisibleInteractiveViewTakesTheTouch) {
  const auto& c = GetParam();
  UiDriver ui;
  auto button = std::make_shared<Button>(Rect(100, 100, 80, 40));
  int taps = 0;
  button->addTarget([&] { ++taps; }, TouchUpInside);
  ui.window()->addSubview(button);
  auto overlay = box(0, 0, 320, 480, 7);
  overlay->setBackgroundColor(c.overlayColor);
  overlay->setHidden(c.overlayHidden);
  overlay->setUserInteractionEnabled(c.overlayInteractive);
  overlay->setAlpha(c.overlayAlpha);
  ui.window()->addSubview(overlay);

  bool reached = ui.tap(button);
  EXPECT_EQ(reached, c.buttonGetsTap);
  EXPECT_EQ(taps, c.buttonGetsTap ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HitTestThroughOverlay,
    ::testing::Values(OverlayCase{"Transparent", false, true, 1, Color::clear(), false},
                      OverlayCase{"Opaque", false, true, 1, Color::black(), false},
                      OverlayCase{"Hidden", true, true, 1, Color::black(), true},
                      OverlayCase{"NotInteractive", false, false, 1, Color::black(), true},
                      OverlayCase{"FullyFaded", false, true, 0, Color::black(), true},
                      OverlayCase{"HalfFaded", false, true, 0.5, Color::black(), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HitTest, DeepestSubviewWinsAndBoundsOffsetCounts) {
  auto root = box(0, 0, 320, 480, 1);
  auto scroller = std::make_shared<ScrollView>(Rect(0, 100, 320, 200));
  scroller->setContentSize({320, 1000});
  root->addSubview(scroller);
  auto row = box(0, 400, 320, 50, 9);
  scroller->addSubview(row);
  // Row at content y 400 is off screen until the content scrolls by 350.
  EXPECT_NE(root->hitTest({10, 160}), row);
  scroller->setContentOffset({0, 350});
  EXPECT_EQ(root->hitTest({10, 160}), row);
  EXPECT_EQ(row->convertPointToView({0, 0}, root.get()).y, 150);
  EXPECT_EQ(root->convertPointToView({10, 160}, row.get()).y, 10);
  // Outside the root nothing is hit; a label is not interactive by default.
  EXPECT_EQ(root->hitTest({-1, 10}), nullptr);
  auto label = std::make_shared<Label>(Rect(0, 0, 100, 30));
  root->addSubview(label);
  EXPECT_EQ(root->hitTest({5, 5}), root);
}

TEST(ViewWithTag, DepthFirstWithTheViewItself) {
  auto root = box(0, 0, 10, 10, 5);
  auto a = box(0, 0, 1, 1, 1);
  auto a1 = box(0, 0, 1, 1, 2);
  auto b = box(0, 0, 1, 1, 2);
  root->addSubview(a);
  a->addSubview(a1);
  root->addSubview(b);
  struct {
    int tag;
    View* expected;
  } cases[] = {{5, root.get()}, {1, a.get()}, {2, a1.get()}, {3, nullptr}};
  for (auto& c : cases) EXPECT_EQ(root->viewWithTag(c.tag).get(), c.expected) << "tag " << c.tag;
  // The default tag 0 is found too: the root answers first.
  root->setTag(0);
  EXPECT_EQ(root->viewWithTag(0), root);
}

struct ResizeCase {
  const char* name;
  unsigned mask;
  Rect expected;  // of a child at (10, 20, 100, 50) in a 200x100 parent grown to 300x200
};

class Autoresizing : public ::testing::TestWithParam<ResizeCase> {};

TEST_P(Autoresizing, FlexiblePartsShareTheChange) {
  auto parent = box(0, 0, 200, 100, 0);
  auto child = box(10, 20, 100, 50, 0);
  child->setAutoresizingMask(GetParam().mask);
  parent->addSubview(child);
  parent->setFrame({0, 0, 300, 200});
  EXPECT_EQ(child->frame(), GetParam().expected) << toString(child->frame());
}

INSTANTIATE_TEST_SUITE_P(
    Masks, Autoresizing,
    ::testing::Values(ResizeCase{"None", AutoresizingNone, {10, 20, 100, 50}},
                      ResizeCase{"Width", FlexibleWidth, {10, 20, 200, 50}},
                      ResizeCase{"WidthHeight", FlexibleWidth | FlexibleHeight, {10, 20, 200, 150}},
                      ResizeCase{"LeftMargin", FlexibleLeftMargin, {110, 20, 100, 50}},
                      ResizeCase{"TopMargin", FlexibleTopMargin, {10, 120, 100, 50}},
                      // Both margins: the change splits by the margins' lengths (10 : 90).
                      ResizeCase{"BothMargins", FlexibleLeftMargin | FlexibleRightMargin, {20, 20, 100, 50}},
                      // Margin and width: by length too (90 : 100 of 100 more).
                      ResizeCase{"RightMarginWidth", FlexibleRightMargin | FlexibleWidth,
                                 {10, 20, 100 + 100.0 * 100 / 190, 50}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Subviews, OrderOperationsAndRemoval) {
  auto root = box(0, 0, 10, 10, 0);
  auto a = box(0, 0, 1, 1, 1), b = box(0, 0, 1, 1, 2), c = box(0, 0, 1, 1, 3);
  root->addSubview(a);
  root->addSubview(b);
  root->insertSubview(c, 0);
  auto tags = [&] {
    std::vector<int> t;
    for (auto& v : root->subviews()) t.push_back(v->tag());
    return t;
  };
  EXPECT_EQ(tags(), (std::vector<int>{3, 1, 2}));
  root->bringSubviewToFront(c.get());
  EXPECT_EQ(tags(), (std::vector<int>{1, 2, 3}));
  root->addSubview(a);  // adding again moves it on top
  EXPECT_EQ(tags(), (std::vector<int>{2, 3, 1}));
  b->removeFromSuperview();
  EXPECT_EQ(tags(), (std::vector<int>{3, 1}));
  EXPECT_EQ(b->superview(), nullptr);
  // The superview is a weak reference: a dropped parent leaves no dangling link.
  auto orphan = box(0, 0, 1, 1, 4);
  {
    auto parent = box(0, 0, 1, 1, 0);
    parent->addSubview(orphan);
  }
  EXPECT_EQ(orphan->superview(), nullptr);
}

}  // namespace
}  // namespace vond::test
