// Alerts and sheets, gestures, animations on the virtual clock, keyboard
// notifications, text input, text metrics and images by name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/core/Localized.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageNamed.h"
#include "tests/support/UiDriver.h"

namespace vond::test {
namespace {

// One list takes the callbacks of both alerts and sheets as text, so a test can check which calls
// came, with which index and in what order, by a single comparison. For sheets just the click and
// the final dismissal are overridden, so a sheet's log holds no "will" entries.
class PanelLog : public AlertViewDelegate, public ActionSheetDelegate {
 public:
  void alertViewClickedButtonAtIndex(AlertView&, int i) override { events.push_back("clicked " + std::to_string(i)); }
  void willPresentAlertView(AlertView&) override { events.push_back("willPresent"); }
  void alertViewWillDismissWithButtonIndex(AlertView&, int i) override {
    events.push_back("willDismiss " + std::to_string(i));
  }
  void alertViewDidDismissWithButtonIndex(AlertView&, int i) override {
    events.push_back("didDismiss " + std::to_string(i));
  }
  void actionSheetClickedButtonAtIndex(ActionSheet&, int i) override {
    events.push_back("clicked " + std::to_string(i));
  }
  void actionSheetDidDismissWithButtonIndex(ActionSheet&, int i) override {
    events.push_back("didDismiss " + std::to_string(i));
  }
  std::vector<std::string> events;
};

// One row of the alert table: the constructor's buttons and what must follow from them. An index
// of -1 means there is no such button, and order lists the titles by button index, so a title's
// position is the index a tap on it must report.
struct AlertCase {
  const char* name;
  std::optional<std::string> cancel;
  std::vector<std::string> others;
  int cancelIndex, firstOtherIndex;
  std::vector<std::string> order;
};

class AlertIndexes : public ::testing::TestWithParam<AlertCase> {};

TEST_P(AlertIndexes, CancelComesFirstAndTapsReportTheirIndex) {
  const auto& c = GetParam();
  UiDriver ui;
  auto log = std::make_shared<PanelLog>();
  auto alert = std::make_shared<AlertView>("Title", "Message", log, c.cancel, c.others);
  EXPECT_EQ(alert->cancelButtonIndex(), c.cancelIndex);
  EXPECT_EQ(alert->firstOtherButtonIndex(), c.firstOtherIndex);
  EXPECT_EQ(ui.buttonTitles(*alert), c.order);
  alert->show();
  // The alert has to be up as soon as show returns, with no clock step. The fatal check ends the
  // test here rather than tapping a button of an alert that is not there.
  ASSERT_EQ(ui.shownAlert(), alert);
  // Each button reports its own index.
  std::string last = c.order.back();
  EXPECT_TRUE(ui.tapAlertButton(last));
  // The alert stops being the shown one right after the tap, while the log is compared after
  // settle, once pending work on the virtual clock has run.
  EXPECT_EQ(ui.shownAlert(), nullptr);
  // The last title sits at the highest index: {"Cancel", "A", "B"} gives 3 - 1 = 2, and the row
  // with just "OK" gives 0, which is the cancel button itself.
  int index = int(c.order.size()) - 1;
  ui.settle();
  EXPECT_EQ(log->events, (std::vector<std::string>{"willPresent", "clicked " + std::to_string(index),
                                                   "willDismiss " + std::to_string(index),
                                                   "didDismiss " + std::to_string(index)}));
}

// The last argument names each instance after its row. GoogleTest needs these names to be unique,
// non-empty and free of spaces and punctuation, so a new row must keep to letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, AlertIndexes,
    ::testing::Values(AlertCase{"CancelAndTwo", "Cancel", {"A", "B"}, 0, 1, {"Cancel", "A", "B"}},
                      AlertCase{"OnlyOthers", std::nullopt, {"A", "B"}, -1, 0, {"A", "B"}},
                      AlertCase{"OnlyCancel", "OK", {}, 0, -1, {"OK"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Alert, DismissalByIndexFromCodeSkipsTheClickAndKeepsAddedSubviews) {
  UiDriver ui;
  auto log = std::make_shared<PanelLog>();
  auto alert = std::make_shared<AlertView>("Name", "\n\n", log, "Cancel", std::vector<std::string>{"OK"});
  auto field = std::make_shared<TextField>(Rect(12, 45, 260, 25));
  alert->addSubview(field);
  alert->show();
  // Showing the alert brings its subviews into the window too, which the field needs before it can
  // take focus and typed text.
  EXPECT_EQ(field->window(), ui.window().get());
  EXPECT_TRUE(field->becomeFirstResponder());
  ui.typeText("folder");
  EXPECT_EQ(field->text(), "folder");
  alert->dismissWithClickedButtonIndex(0, false);
  // No settle comes between the dismissal and this check, so the whole sequence must have run by
  // the time the call returns. There is no "clicked" entry because no button was tapped.
  EXPECT_EQ(log->events, (std::vector<std::string>{"willPresent", "willDismiss 0", "didDismiss 0"}));
  // The field inside the alert held focus, so the dismissal must also give focus up; otherwise the
  // window would keep a first responder in a view that has gone.
  EXPECT_EQ(ui.window()->firstResponder(), nullptr);
}

// One row of the sheet table, with -1 for a button that is missing. In the row "All" the indexes
// run Delete 0, A 1, B 2, Cancel 3; without Delete the others move down to start at 0.
struct SheetCase {
  const char* name;
  std::optional<std::string> cancel, destructive;
  std::vector<std::string> others;
  int destructiveIndex, firstOther, cancelIndex;
};

class SheetIndexes : public ::testing::TestWithParam<SheetCase> {};

TEST_P(SheetIndexes, DestructiveFirstThenOthersThenCancel) {
  const auto& c = GetParam();
  UiDriver ui;
  auto log = std::make_shared<PanelLog>();
  auto sheet = std::make_shared<ActionSheet>("", log, c.cancel, c.destructive, c.others);
  EXPECT_EQ(sheet->destructiveButtonIndex(), c.destructiveIndex);
  EXPECT_EQ(sheet->firstOtherButtonIndex(), c.firstOther);
  EXPECT_EQ(sheet->cancelButtonIndex(), c.cancelIndex);
  auto tabs = std::make_shared<TabBarController>();
  sheet->showFromTabBar(tabs->tabBar().get());
  EXPECT_EQ(sheet->shownFrom(), ActionSheet::Origin::TabBar);
  ASSERT_EQ(ui.shownSheet(), sheet);
  // The row without a cancel button ends here: its indexes and the showing are checked, and no
  // button is tapped.
  if (c.cancel) {
    EXPECT_TRUE(ui.tapSheetButton(*c.cancel));
    ui.settle();
    EXPECT_EQ(log->events, (std::vector<std::string>{"clicked " + std::to_string(c.cancelIndex),
                                                     "didDismiss " + std::to_string(c.cancelIndex)}));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SheetIndexes,
    ::testing::Values(SheetCase{"All", "Cancel", "Delete", {"A", "B"}, 0, 1, 3},
                      SheetCase{"NoDestructive", "Cancel", std::nullopt, {"A"}, -1, 0, 1},
                      SheetCase{"NoCancel", std::nullopt, "Delete", {"A"}, 0, 1, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Gestures, SingleTapWaitsForTheDoubleTapToFail) {
  UiDriver ui;
  auto v = std::make_shared<View>(Rect(0, 0, 320, 480));
  ui.window()->addSubview(v);
  int singles = 0, doubles = 0;
  auto single = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++singles; });
  auto twice = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++doubles; });
  twice->setNumberOfTapsRequired(2);
  // This link is what holds the single tap back. Without it the first tap of a pair would already
  // count as a single one.
  single->requireGestureRecognizerToFail(twice);
  v->addGestureRecognizer(single);
  v->addGestureRecognizer(twice);

  ui.tapPoint({100, 100});
  EXPECT_EQ(singles, 0);  // still waiting for a second tap
  // Letting the multi-tap interval run out makes the two-tap recognizer give up, and that releases
  // the single tap that was waiting.
  ui.advance(kMultiTapInterval);
  EXPECT_EQ(singles, 1);
  EXPECT_EQ(doubles, 0);

  // The second argument is the number of taps. The pair completes the double tap, so the waiting
  // single recognizer must end as Failed and its count stay at 1.
  ui.tapPoint({100, 100}, 2);
  ui.settle();
  EXPECT_EQ(singles, 1);
  EXPECT_EQ(doubles, 1);
  EXPECT_EQ(single->state(), GestureState::Failed);

  // Two taps far apart in time are two single taps.
  ui.tapPoint({100, 100});
  ui.settle();
  ui.tapPoint({100, 100});
  ui.settle();
  // One single tap from the first part plus these two makes 3. The settle between them is needed,
  // as two quick taps would be taken as a double tap.
  EXPECT_EQ(singles, 3);
  EXPECT_EQ(doubles, 1);
}

TEST(Gestures, RecognizedTapCancelsTouchesInTheControl) {
  UiDriver ui;
  auto button = std::make_shared<Button>(Rect(0, 0, 100, 100));
  ui.window()->addSubview(button);
  int actions = 0, taps = 0;
  button->addTarget([&] { ++actions; }, TouchUpInside);
  auto tap = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++taps; });
  button->addGestureRecognizer(tap);
  ui.tap(button);
  EXPECT_EQ(taps, 1);
  // The recognizer took the touch, so the button's own TouchUpInside action did not fire although
  // the finger went up inside it.
  EXPECT_EQ(actions, 0);
  // With cancelling off, the same tap reaches both: the recognizer counts its second and the
  // button its first.
  tap->setCancelsTouchesInView(false);
  ui.settle();
  ui.tap(button);
  EXPECT_EQ(taps, 2);
  EXPECT_EQ(actions, 1);
}

TEST(Gestures, LongPressBeginsAfterItsDurationAndSwipeNeedsItsDirection) {
  UiDriver ui;
  auto v = std::make_shared<View>(Rect(0, 0, 320, 480));
  ui.window()->addSubview(v);
  std::vector<GestureState> press;
  // The handler runs once for each state change it is told of, so the list shows the whole course
  // of a press and not just that it happened.
  auto lp = std::make_shared<LongPressGestureRecognizer>([&](GestureRecognizer& g) { press.push_back(g.state()); });
  lp->setMinimumPressDuration(0.8);
  v->addGestureRecognizer(lp);
  ui.longPress(v, 0.5);
  EXPECT_TRUE(press.empty());
  ui.longPress(v, 1.0);
  // The press of 0.5 s fell short of the 0.8 s minimum and left nothing. The one of 1.0 s passes
  // it, begins while the finger is still down and ends when it lifts.
  EXPECT_EQ(press, (std::vector<GestureState>{GestureState::Began, GestureState::Ended}));

  int swipes = 0;
  auto sw = std::make_shared<SwipeGestureRecognizer>([&](GestureRecognizer&) { ++swipes; });
  sw->setDirection(SwipeLeft);
  v->addGestureRecognizer(sw);
  ui.swipe(v, UiDriver::Direction::Right);
  EXPECT_EQ(swipes, 0);
  ui.swipe(v, UiDriver::Direction::Left);
  EXPECT_EQ(swipes, 1);
}

TEST(Animations, ModelChangesAtCommitAndDidStopRunsAfterTheDuration) {
  UiDriver ui;
  auto v = std::make_shared<View>(Rect(0, 0, 100, 100));
  ui.window()->addSubview(v);
  auto& loop = RunLoop::main();
  // Times are read from the run loop's virtual clock, which the driver moves on, so the durations
  // below are exact and cost no real waiting.
  double start = loop.now();
  std::vector<std::pair<std::string, double>> stops;
  View::beginAnimations("Animation", 7);
  View::setAnimationDuration(0.5);
  View::setAnimationCurve(AnimationCurve::EaseInOut);
  // The callback runs later, inside advance, and captures locals by reference, so they must
  // outlive it. The cast has to name the very type passed to beginAnimations, here int, or
  // std::any throws.
  View::setAnimationDidStop([&](const std::string& name, bool finished, const std::any& ctx) {
    EXPECT_TRUE(finished);
    EXPECT_EQ(std::any_cast<int>(ctx), 7);
    stops.push_back({name, loop.now() - start});
  });
  v->setFrame({0, 235, 320, 300});
  v->setAlpha(0.25);
  View::commitAnimations();
  // The view's own properties hold the final values at once. The movement lives in the current
  // animation, which remembers the starting frame, and in presentationFrame, which gives the frame
  // at a chosen time.
  EXPECT_EQ(v->frame(), Rect(0, 235, 320, 300));
  EXPECT_EQ(v->alpha(), 0.25);
  ASSERT_TRUE(v->currentAnimation());
  EXPECT_EQ(v->currentAnimation()->fromFrame, Rect(0, 0, 100, 100));
  // Half way, an in-between picture sits between both frames.
  EXPECT_GT(v->presentationFrame(start + 0.25).y(), 0);
  EXPECT_LT(v->presentationFrame(start + 0.25).y(), 235);
  // At 0.4 s the 0.5 s animation is still running; the next step takes the clock to 0.6 s, past
  // its end.
  ui.advance(0.4);
  EXPECT_TRUE(stops.empty());
  ui.advance(0.2);
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0].first, "Animation");
  // The callback sees 0.5 and not 0.6, so advance must run due work at its own time on the way
  // instead of jumping to the end of the step first.
  EXPECT_NEAR(stops[0].second, 0.5, 1e-6);
  EXPECT_FALSE(v->currentAnimation());
}

TEST(Animations, LayerTransitionAndDelayedBlockComplete) {
  UiDriver ui;
  auto v = std::make_shared<View>(Rect(0, 0, 100, 30));
  ui.window()->addSubview(v);
  auto t = std::make_shared<LayerAnimation>();
  t->type = LayerAnimation::TransitionType::Push;
  t->subtype = LayerAnimation::Subtype::FromTop;
  t->duration = 0.5;
  std::vector<bool> done;
  t->completion = [&](bool finished) { done.push_back(finished); };
  v->addAnimation(t, "startAnimation");
  EXPECT_EQ(v->animationForKey("startAnimation"), t);
  ui.advance(0.6);
  EXPECT_EQ(done, (std::vector<bool>{true}));
  // A finished animation is also taken off the view, so its key finds nothing any more.
  EXPECT_EQ(v->animationForKey("startAnimation"), nullptr);

  double finishedAt = -1;
  double start = RunLoop::main().now();
  // The block runs for 0.3 s after a delay of 0.2 s, so completion is due 0.3 + 0.2 = 0.5 s after
  // the start. The new centre is set straight away, even before the delay has passed.
  View::animate(0.3, [&] { v->setCenter({50, 200}); },
                [&](bool) { finishedAt = RunLoop::main().now() - start; }, 0.2, AnimationCurve::Linear);
  EXPECT_EQ(v->center(), (Point{50, 200}));
  ui.settle();
  EXPECT_NEAR(finishedAt, 0.5, 1e-6);
}

TEST(Keyboard, NotificationsFollowFocus) {
  UiDriver ui;
  std::vector<std::string> notes;
  std::vector<Rect> frames;
  auto& nc = NotificationCenter::defaultCenter();
  auto show = nc.addObserver(kKeyboardWillShowNotification, nullptr, [&](const Notification& n) {
    notes.push_back("show");
    // The end frame travels in the notification as a std::any and must be read back as a Rect, the
    // type it was stored with.
    frames.push_back(std::any_cast<Rect>(n.userInfo.at(kKeyboardFrameEndUserInfoKey)));
  });
  auto hide = nc.addObserver(kKeyboardWillHideNotification, nullptr, [&](const Notification&) { notes.push_back("hide"); });
  auto user = std::make_shared<TextField>(Rect(10, 10, 200, 30));
  auto pass = std::make_shared<TextField>(Rect(10, 50, 200, 30));
  auto button = std::make_shared<Button>(Rect(10, 100, 100, 40));
  ui.window()->addSubview(user);
  ui.window()->addSubview(pass);
  ui.window()->addSubview(button);

  ui.tap(user);
  EXPECT_TRUE(user->isFirstResponder());
  ui.tap(pass);  // moving between fields: a fresh show, no hide
  EXPECT_FALSE(user->isEditing());
  ui.tap(button);  // a button does not take focus
  EXPECT_TRUE(pass->isFirstResponder());
  pass->resignFirstResponder();
  EXPECT_EQ(notes, (std::vector<std::string>{"show", "show", "hide"}));
  ASSERT_EQ(frames.size(), 2u);
  // The keyboard fills the bottom of the 480 point high screen: it starts at y 480 - 216 = 264 and
  // covers the full width.
  EXPECT_EQ(frames[0], Rect(0, 480 - 216, 320, 216));
  EXPECT_FALSE(ui.window()->isKeyboardShown());
  // The centre is shared by the whole process, and the observers refer to this test's local lists.
  // Left registered, they would write to dead objects when a later test shows the keyboard.
  nc.removeObserver(show);
  nc.removeObserver(hide);
}

class FieldRules : public TextFieldDelegate {
 public:
  bool shouldChangeCharactersInRange(TextField& f, TextRange, const std::string& s) override {
    // The limit of 6 counts bytes, not characters. After "abcd", "efg" makes 4 + 3 = 7 and is
    // refused, and so is the one character "密", which takes three bytes in UTF-8. After a
    // deletion, "ü" with two bytes gives 3 + 2 = 5 and fits.
    return f.text().size() + s.size() <= 6;
  }
  bool textFieldShouldReturn(TextField& f) override {
    ++returns;
    // Resigning asks textFieldShouldEndEditing in turn, so allowEnd decides whether Return really
    // gives up focus.
    f.resignFirstResponder();
    return true;
  }
  bool textFieldShouldEndEditing(TextField&) override { return allowEnd; }
  int returns = 0;
  bool allowEnd = true;
};

TEST(TextInput, DelegateLimitsTypingReturnAndEndOfEditing) {
  UiDriver ui;
  auto rules = std::make_shared<FieldRules>();
  auto field = std::make_shared<TextField>(Rect(10, 10, 200, 30));
  field->setDelegate(rules);
  field->setSecureTextEntry(true);
  ui.window()->addSubview(field);
  ui.tap(field);
  ui.typeText("abcd");
  ui.typeText("efg");  // would pass the limit: refused whole
  ui.typeText("密");
  EXPECT_EQ(field->text(), "abcd");
  ui.deleteBackward();
  ui.typeText("ü");
  EXPECT_EQ(field->text(), "abcü");
  // Secure text is masked in the dump and never found by text.
  std::string dump = ui.dump();
  EXPECT_EQ(dump.find("abc"), std::string::npos);
  // The mask shows one bullet per character: "abcü" gives four, although it is five bytes long.
  EXPECT_NE(dump.find("\u2022\u2022\u2022\u2022"), std::string::npos);
  EXPECT_EQ(ui.findByText("abcü"), nullptr);
  rules->allowEnd = false;
  ui.pressReturn();
  // Return reached the delegate and was counted, yet the field keeps focus because allowEnd
  // refused the end of editing.
  EXPECT_EQ(rules->returns, 1);
  EXPECT_TRUE(field->isFirstResponder());
  rules->allowEnd = true;
  ui.pressReturn();
  EXPECT_FALSE(field->isFirstResponder());
}

TEST(Controls, SwitchPageControlAndActivityIndicator) {
  UiDriver ui;
  auto sw = std::make_shared<Switch>(Rect(10, 10, 0, 0));
  int changes = 0;
  sw->addTarget([&] { ++changes; }, TouchUpInside);
  ui.window()->addSubview(sw);
  // The switch was made with a zero size, and still the tap must find it, so it cannot rely on the
  // size it was given.
  ui.tap(sw);
  EXPECT_TRUE(sw->isOn());
  EXPECT_EQ(changes, 1);

  auto pages = std::make_shared<PageControl>(Rect(0, 100, 200, 20));
  pages->setNumberOfPages(3);
  int pageEvents = 0;
  pages->addTarget([&] { ++pageEvents; }, ValueChanged);
  ui.window()->addSubview(pages);
  ui.tapPoint({150, 110});
  ui.tapPoint({150, 110});  // right half, a double tap counts as two steps
  ui.advance(1);
  ui.tapPoint({150, 110});  // already at the last page
  EXPECT_EQ(pages->currentPage(), 2);
  // The first two taps went from page 0 to 1 to 2. The third had nowhere to go and must not raise
  // ValueChanged, so the count stays at 2.
  EXPECT_EQ(pageEvents, 2);
  // x 20 lies in the left half of the 200 point wide control, so this tap steps one page back.
  ui.tapPoint({20, 110});
  EXPECT_EQ(pages->currentPage(), 1);

  auto spinner = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::WhiteLarge);
  EXPECT_TRUE(spinner->isHidden());
  // The size comes from the style, as no frame was passed.
  EXPECT_EQ(spinner->frame().size, (Size{37, 37}));
  spinner->startAnimating();
  EXPECT_FALSE(spinner->isHidden());
  spinner->stopAnimating();
  EXPECT_TRUE(spinner->isHidden());
}

TEST(TextMetrics, LabelSizeToFitMeasuresWithPango) {
  auto label = std::make_shared<Label>(Rect(0, 0, 10, 10));
  label->setFont(Font::systemFont(17));
  label->setText("Hi");
  label->sizeToFit();
  Size small = label->frame().size;
  label->setText("Hello, wide world of text");
  label->sizeToFit();
  Size wide = label->frame().size;
  EXPECT_GT(small.width, 5);
  // The bounds are loose on purpose of the comparison: exact widths depend on the fonts installed,
  // while 25 characters against 2 must come out well over four times as wide.
  EXPECT_GT(wide.width, small.width * 4);
  EXPECT_NEAR(wide.height, small.height, 1);
  label->setFont(Font::systemFont(34));
  label->sizeToFit();
  // Twice the font size should roughly double the height; 1.6 leaves room for rounding and font
  // metrics.
  EXPECT_GT(label->frame().height(), wide.height * 1.6);
  // Several lines wrap at the width.
  label->setFont(Font::systemFont(17));
  // Zero lifts the limit on lines. sizeToFit then keeps within the frame's width of 60 and lets
  // the height grow, and more than 2.5 single lines means at least three.
  label->setNumberOfLines(0);
  label->setFrame({0, 0, 60, 10});
  label->sizeToFit();
  EXPECT_LE(label->frame().width(), 60);
  EXPECT_GT(label->frame().height(), small.height * 2.5);
}

// The resource root and the image cache are shared by the whole process, so the fixture swaps in a
// temporary folder for each test and puts the old root back afterwards.
class ImagesByName : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folders.
    root_ = std::filesystem::temp_directory_path() / ("vond-ui-images-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root_ / "images");
    write("images/one.png", 4, 2);
    write("images/two.png", 10, 10);
    write("images/two@2x.png", 20, 20);
    old_ = resourceRoot();
    setResourceRoot(root_);
    // Clearing must follow the change of root, or a name loaded earlier could still be answered
    // from the old folder.
    clearImageCache();
  }
  void TearDown() override {
    setResourceRoot(old_);
    clearImageCache();
    std::filesystem::remove_all(root_);
  }
  // Writes a plain PNG of w by h pixels. The folder must exist already, since an ofstream does not
  // create it.
  void write(const std::string& rel, int w, int h) {
    std::vector<uint8_t> px(size_t(w) * h * 4, 200);
    auto png = Image::fromRgba(w, h, px.data(), size_t(w) * 4).pngData();
    std::ofstream(root_ / rel, std::ios::binary) << png;
  }
  std::filesystem::path root_, old_;
};

TEST_F(ImagesByName, ScaleExtensionAndMissingImages) {
  UiDriver ui(DeviceIdiom::Phone, 2);
  // Widths are in points. one.png has no @2x file, so its 4 pixels stay 4 points at scale 1, even
  // on a screen of scale 2. For two.png the 20 pixel @2x file is picked, giving 20 / 2 = 10
  // points.
  struct {
    const char* name;
    double width;
    double scale;
  } cases[] = {{"images/one.png", 4, 1}, {"images/one", 4, 1}, {"images/two.png", 10, 2}};
  for (auto& c : cases) {
    Image img = imageNamed(c.name);
    ASSERT_FALSE(img.isNull()) << c.name;
    EXPECT_EQ(img.size().width, c.width) << c.name;
    EXPECT_EQ(img.scale(), c.scale) << c.name;
  }
  std::vector<std::string> lines;
  setLogSink([&](const std::string& l) { lines.push_back(l); });
  Image missing = imageNamed("images/none.png");
  // The sink writes to the local list, so it is taken out right after the one lookup it should
  // hear. That also keeps later log lines out of the count.
  setLogSink(nullptr);
  EXPECT_TRUE(missing.isNull());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("images/none.png"), std::string::npos);
  auto view = std::make_shared<ImageView>(imageNamed("images/two.png"));
  EXPECT_EQ(view->frame(), Rect(0, 0, 10, 10));
}

}  // namespace
}  // namespace vond::test

namespace vond::test {
namespace {

// Supplies the view to be zoomed and records the scale at which each zoom gesture ended. content
// must be set before the scroll view asks for it.
class Zoomer : public ScrollViewDelegate {
 public:
  std::shared_ptr<View> viewForZoomingInScrollView(ScrollView&) override { return content; }
  void scrollViewDidEndZooming(ScrollView&, View* v, double scale) override {
    EXPECT_EQ(v, content.get());
    ended.push_back(scale);
  }
  std::shared_ptr<View> content;
  std::vector<double> ended;
};

TEST(ScrollZoom, ScaleLimitsPinchAndZoomToRect) {
  UiDriver ui;
  auto sv = std::make_shared<ScrollView>(Rect(0, 0, 320, 480));
  auto z = std::make_shared<Zoomer>();
  z->content = std::make_shared<ImageView>(Rect(0, 0, 320, 480));
  sv->addSubview(z->content);
  sv->setContentSize({320, 480});
  sv->setDelegate(z);
  sv->setMinimumZoomScale(1);
  sv->setMaximumZoomScale(3);
  ui.window()->addSubview(sv);
  sv->setZoomScale(5);
  // 5 is held to the maximum of 3, and both the content's frame and the content size follow: 320 x
  // 3 = 960 and 480 x 3 = 1440.
  EXPECT_EQ(sv->zoomScale(), 3);
  EXPECT_EQ(z->content->frame().size, (Size{960, 1440}));
  EXPECT_EQ(sv->contentSize(), (Size{960, 1440}));
  sv->setZoomScale(1);
  ui.pinch(sv, 2);
  EXPECT_DOUBLE_EQ(sv->zoomScale(), 2);
  ASSERT_FALSE(z->ended.empty());
  EXPECT_DOUBLE_EQ(z->ended.back(), 2);
  // A rectangle of a quarter of the picture fills the view (as far as allowed).
  sv->zoomToRect({80, 120, 160, 240}, false);
  // The scale is the view's size over the rectangle's, 320 / 160 = 2. The rectangle is given in
  // unzoomed coordinates, so its origin (80, 120) becomes the offset (160, 240).
  EXPECT_DOUBLE_EQ(sv->zoomScale(), 2);
  EXPECT_EQ(sv->contentOffset(), (Point{160, 240}));
  // A new picture framed at the present zoom is that size at that zoom.
  z->content->setFrame({0, 0, 320, 240});
  sv->setZoomScale(1);
  // The frame of 320 x 240 was set at zoom 2, so it stands for 160 x 120 at zoom 1 and 480 x 360
  // at zoom 3.
  EXPECT_EQ(z->content->frame().size, (Size{160, 120}));
  sv->setZoomScale(3);
  EXPECT_EQ(z->content->frame().size, (Size{480, 360}));
}

TEST(ScrollZoom, ADragGoesToTheNearestScrollViewThatCanMoveThatWay) {
  UiDriver ui;
  // Pages that fit their view inside a paging view, as a photo viewer has.
  auto pager = std::make_shared<ScrollView>(Rect(0, 0, 340, 480));
  pager->setPagingEnabled(true);
  pager->setContentSize({340 * 3, 480});
  auto page = std::make_shared<ScrollView>(Rect(0, 0, 320, 480));
  page->setContentSize({320, 960});  // room to move up and down only
  pager->addSubview(page);
  ui.window()->addSubview(pager);
  // The finger moves up inside the page. The pager's content is no taller than the pager, so the
  // inner view takes the drag and the pager stays put.
  ui.drag({160, 400}, {160, 200});
  ui.settle();
  EXPECT_EQ(pager->contentOffset(), (Point{0, 0}));
  EXPECT_GT(page->contentOffset().y, 0);
  // Sideways the page has no room, as its content is as wide as itself, so the drag passes to the
  // pager. After 200 points it comes to rest on a whole page, at 340.
  ui.drag({250, 240}, {50, 240});
  ui.settle();
  EXPECT_EQ(pager->contentOffset(), (Point{340, 0}));
}

TEST(Gestures, TwoFingerTapNeedsTwoTouches) {
  UiDriver ui;
  auto v = std::make_shared<View>(Rect(0, 0, 320, 480));
  ui.window()->addSubview(v);
  int taps = 0;
  auto tap = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++taps; });
  tap->setNumberOfTouchesRequired(2);
  v->addGestureRecognizer(tap);
  ui.tapPoint({50, 50});
  ui.settle();
  EXPECT_EQ(taps, 0);
  // The arguments after the point are the number of taps and then of fingers: one tap with two
  // fingers.
  ui.tapPoint({50, 50}, 1, 2);
  EXPECT_EQ(taps, 1);
}

}  // namespace
}  // namespace vond::test
