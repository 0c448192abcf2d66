// The toasts: every form's content and timing, the centring rules, progress
// from any thread, the cancel button, and the older alert-based toast.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "platform/core/RunLoop.h"
#include "shell/ToastAlertView.h"
#include "shell/ToastAlertViewEx.h"
#include "tests/support/UiDriver.h"

namespace vond::test {
namespace {

// The run loop's virtual clock counts from the real time it was switched on,
// so sums of steps can miss a deadline by a rounding step: a moment "at" a
// deadline is taken a microsecond after it.
constexpr double kJustAfter = 1e-6;

// Writes the upload flag into each entry, so one comparison of calls checks which callback came,
// for which direction, in what order and how often.
class CancelRecorder : public ToastAlertViewDelegate {
 public:
  std::vector<std::string> calls;
  void toastAlertOnClickCancelBtn(bool upload) override {
    calls.push_back(upload ? "cancel:up" : "cancel:down");
  }
  void toastAlertOnClose(bool upload) override {
    calls.push_back(upload ? "close:up" : "close:down");
  }
};

// A full-screen parent in the window, as a screen's view is.
struct ToastScene {
  UiDriver ui;
  std::shared_ptr<View> parent;
  explicit ToastScene(DeviceIdiom idiom = DeviceIdiom::Phone) : ui(idiom) {
    // The parent lies directly in the window, which the landscape rule for message toasts depends
    // on. Its centre is (160, 230), the point the centring tests start from.
    parent = std::make_shared<View>(Rect(0, 0, 320, 460));
    ui.window()->addSubview(parent);
  }
  bool shown(const std::shared_ptr<View>& toast) const { return toast->superview() == parent; }
};

TEST(ToastTest, MessageToastStaysForTwoAndAHalfSecondsAndAnEarlyDestroyIsFinal) {
  ToastScene s;
  // The inner block gives up the test's own pointer, so the toast then lives only as long as the
  // view tree or its pending timer holds it. An expired weak pointer proves that both let go.
  std::weak_ptr<ToastAlertViewEx> weak;
  {
    auto toast = ToastAlertViewEx::initMessageWithUI(s.parent, "hello");
    weak = toast;
    EXPECT_TRUE(s.shown(toast));
    EXPECT_EQ(s.parent->subviews().back(), toast);  // topmost
    EXPECT_EQ(toast->frame(), s.parent->frame());
    ASSERT_TRUE(toast->labelMsg());
    EXPECT_EQ(toast->labelMsg()->text(), "hello");
    EXPECT_EQ(toast->labelMsg()->numberOfLines(), 2);
    EXPECT_EQ(toast->panel()->frame().size, Size(284, 50));
  }
  s.ui.advance(2.49);
  ASSERT_FALSE(weak.expired());
  EXPECT_TRUE(s.shown(weak.lock()));
  s.ui.advance(0.01 + kJustAfter);
  EXPECT_TRUE(weak.expired());  // removed, and nothing holds it any more

  // This pointer keeps the toast alive past its removal so it can be examined. Destroyed at 1.0 s,
  // it is watched until 3.0 s, beyond the 2.5 s at which its timer would be due.
  auto early = ToastAlertViewEx::initMessageWithUI(s.parent, "early");
  s.ui.advance(1.0);
  early->destroy();
  EXPECT_FALSE(s.shown(early));
  early->destroy();  // again: nothing
  s.ui.advance(2.0);
  EXPECT_FALSE(early->superview());
}

TEST(ToastTest, IconToastEndsAfterFiveSecondsOnlyWhenAskedTo) {
  ToastScene s;
  auto timed =
      ToastAlertViewEx::initMessageImageWithUI(s.parent, "note", "images/tips_notice.png", true);
  auto kept =
      ToastAlertViewEx::initMessageImageWithUI(s.parent, "note", "images/tips_notice.png", false);
  EXPECT_EQ(timed->panel()->frame().size, Size(284, 140));
  // Frame rule: the panel in the middle of the parent's frame.
  EXPECT_EQ(timed->panel()->frame().origin, Point((320 - 284) / 2.0, (460 - 140) / 2.0));
  s.ui.advance(4.99);
  EXPECT_TRUE(s.shown(timed));
  s.ui.advance(0.01 + kJustAfter);
  EXPECT_FALSE(s.shown(timed));
  s.ui.advance(60);
  EXPECT_TRUE(s.shown(kept));
}

TEST(ToastTest, MessageToastSwapsItsCentreInLandscapeOnlyOverADirectChildOfTheWindow) {
  ToastScene s;
  auto nested = std::make_shared<View>(Rect(0, 0, 320, 460));
  s.parent->addSubview(nested);
  Application::shared().setStatusBarOrientation(InterfaceOrientation::LandscapeLeft);
  auto direct = ToastAlertViewEx::initMessageWithUI(s.parent, "a");
  auto inner = ToastAlertViewEx::initMessageWithUI(nested, "b");
  // In landscape the centre (160, 230) is swapped to (230, 160) when the toast's parent lies
  // directly in the window; a toast one level deeper keeps the unswapped point.
  EXPECT_EQ(direct->panel()->center(), Point(230, 160));
  EXPECT_EQ(inner->panel()->center(), Point(160, 230));

  // It follows the device afterwards.
  Application::shared().beginGeneratingDeviceOrientationNotifications();
  Application::shared().setStatusBarOrientation(InterfaceOrientation::Portrait);
  Application::shared().setDeviceOrientation(InterfaceOrientation::Portrait);
  EXPECT_EQ(direct->panel()->center(), Point(160, 230));
}

TEST(ToastTest, ProgressToastInLandscapeUsesTheExchangedSizeAndKeepsItsPlace) {
  ToastScene s;
  Application::shared().setStatusBarOrientation(InterfaceOrientation::LandscapeRight);
  auto toast = ToastAlertViewEx::initProgressWithUI(s.parent, "wait");
  // Width and height of the 320 x 460 parent are exchanged before centring: x = 176 / 2 = 88, y =
  // 180 / 2 = 90. The same frame is expected after the turn to portrait, as this toast, unlike the
  // message toast, does not centre itself again.
  EXPECT_EQ(toast->panel()->frame(), Rect((460 - 284) / 2.0, (320 - 140) / 2.0, 284, 140));
  EXPECT_EQ(toast->labelMsg()->text(), "wait");
  ASSERT_TRUE(s.ui.findByClass("ActivityIndicator", toast.get()));
  Application::shared().beginGeneratingDeviceOrientationNotifications();
  Application::shared().setStatusBarOrientation(InterfaceOrientation::Portrait);
  Application::shared().setDeviceOrientation(InterfaceOrientation::Portrait);
  EXPECT_EQ(toast->panel()->frame(), Rect((460 - 284) / 2.0, (320 - 140) / 2.0, 284, 140));
}

TEST(ToastTest, TaggedTransparentToastShowsOnlyASpinnerAndIsFoundByItsTag) {
  ToastScene s;
  // Passing a tag selects the form that leaves its message out. The tag lets other code find and
  // remove the toast through the parent without keeping a pointer; the call without a tag, further
  // down, shows its text on a clear panel.
  auto toast = ToastAlertViewEx::initProgressClearColorWithUI(s.parent, "never shown", -200);
  EXPECT_EQ(s.parent->viewWithTag(-200), toast);
  EXPECT_FALSE(s.ui.findByText("never shown"));
  auto spinner = std::dynamic_pointer_cast<ActivityIndicator>(
      s.ui.findByClass("ActivityIndicator", toast.get()));
  ASSERT_TRUE(spinner);
  EXPECT_TRUE(spinner->isAnimating());
  EXPECT_EQ(spinner->center(), Point(160, 230));
  EXPECT_EQ(spinner->style(), ActivityIndicatorStyle::WhiteLarge);
  s.parent->viewWithTag(-200)->removeFromSuperview();
  EXPECT_FALSE(s.parent->viewWithTag(-200));

  auto clear = ToastAlertViewEx::initProgressClearColorWithUI(s.parent, "loading");
  EXPECT_EQ(clear->panel()->frame().size, Size(284, 130));
  EXPECT_TRUE(clear->panel()->backgroundColor().isClear());
  EXPECT_TRUE(s.ui.findByText("loading"));
}

TEST(ToastTest, AToastTakesTheTouchesMeantForWhatLiesUnderIt) {
  ToastScene s;
  auto button = Button::withType(ButtonType::RoundedRect);
  button->setFrame({100, 200, 120, 44});
  int taps = 0;
  button->addTarget([&] { ++taps; }, TouchUpInside);
  s.parent->addSubview(button);
  // This first tap proves that the button can be hit at all; without it the refused tap under the
  // toast would prove nothing.
  ASSERT_TRUE(s.ui.tap(button));
  ASSERT_EQ(taps, 1);
  auto toast = ToastAlertViewEx::initProgressWithUI(s.parent, "wait");
  EXPECT_FALSE(s.ui.tap(button));
  EXPECT_EQ(taps, 1);
  toast->destroy();
  EXPECT_TRUE(s.ui.tap(button));
  EXPECT_EQ(taps, 2);
}

TEST(ToastTest, FileProgressCancelTellsTheDelegateAndRemovesTheToast) {
  ToastScene s;
  auto recorder = std::make_shared<CancelRecorder>();
  auto toast = ToastAlertViewEx::initFileProgressWithUI(s.parent, "0%", "a.pdf");
  toast->setToastAlertdelegate(recorder);
  EXPECT_TRUE(s.ui.findByText("a.pdf"));
  EXPECT_EQ(toast->labelProgress()->text(), "0%");
  auto cancel = std::dynamic_pointer_cast<Button>(s.ui.findByClass("Button", toast.get()));
  ASSERT_TRUE(cancel);
  EXPECT_EQ(cancel->frame(), Rect(-5, -5, 80, 80));
  ASSERT_TRUE(s.ui.tap(cancel));
  // The upload flag was not set on this toast, so the cancel is told as a download. The test's own
  // pointer keeps the toast readable after it has left its parent.
  EXPECT_EQ(recorder->calls, std::vector<std::string>{"cancel:down"});
  EXPECT_TRUE(toast->isCancelled());
  EXPECT_FALSE(s.shown(toast));

  // Without a delegate the tap only removes it.
  auto lone = ToastAlertViewEx::initFileProgressWithUI(s.parent, "0%", "b.pdf");
  lone->onclickCancelButton();
  EXPECT_FALSE(s.shown(lone));
}

struct ProgressCase {
  float fraction;
  const char* shown;
};

TEST(ToastTest, ProgressIsTruncatedAndLimitedWhateverTheFraction) {
  ToastScene s;
  auto toast = ToastAlertViewEx::initFileProgressWithUI(s.parent, "", "a.bin");
  // The percentage is cut, not rounded: 0.999 gives 99.9 and shows 99. NaN counts as 0. The limits
  // have to apply before the conversion to int, because converting a float as large as 1e30 is
  // undefined in C++.
  const ProgressCase cases[] = {
      {0.999f, "99"},
      {1.5f, "100"},
      {-0.2f, "0"},
      {0.5f, "50"},
      {0.0f, "0"},
      {1.0f, "100"},
      {std::numeric_limits<float>::quiet_NaN(), "0"},
      {std::numeric_limits<float>::infinity(), "100"},
      {-std::numeric_limits<float>::infinity(), "0"},
      {1e30f, "100"},
  };
  toast->setProcessFormat("%d");
  for (const auto& c : cases) {
    toast->setProgress(c.fraction);
    EXPECT_EQ(toast->labelProgress()->text(), c.shown) << c.fraction;
  }
  // With the speed text, and without a format.
  toast->setProcessFormat("%d%% %@/s");
  // 2048 / 1024 is 2, so %@ becomes 2KB and %d the percentage 25. With the empty format set
  // afterwards the label falls back to the percentage and a percent sign.
  toast->setSpeed(2048);
  toast->setProgress(0.25f);
  EXPECT_EQ(toast->labelProgress()->text(), "25% 2KB/s");
  toast->setProcessFormat("");
  toast->setProgress(0.999f);
  EXPECT_EQ(toast->labelProgress()->text(), "99%");
}

TEST(ToastTest, ProgressFromAnotherThreadWaitsForTheMainThread) {
  ToastScene s;
  auto toast = ToastAlertViewEx::initFileProgressWithUI(s.parent, "", "a.bin");
  toast->setProcessFormat("%d");
  std::atomic<bool> returned{false};
  std::thread worker([&] {
    toast->setProgress(0.25f);
    // The label was set before the call returned.
    EXPECT_EQ(toast->labelProgress()->text(), "25");
    toast->setProgressMessage("done");
    returned = true;
  });
  // The worker's calls wait until the main loop has run their label changes, so the loop must turn
  // here before join(); joining first would leave both threads waiting for each other.
  EXPECT_TRUE(RunLoop::main().runUntil([&] { return returned.load(); }, 10));
  worker.join();
  EXPECT_EQ(toast->labelProgress()->text(), "done");
}

TEST(ToastTest, WithoutAParentAToastHasAZeroFrameAndIsShownNowhere) {
  UiDriver ui;
  auto toast = ToastAlertViewEx::initMessageWithUI(nullptr, "nowhere");
  EXPECT_EQ(toast->frame(), Rect());
  EXPECT_FALSE(toast->superview());
  // Three seconds run past the 2.5 s deadline, so the end of a toast that has no parent is
  // exercised too.
  ui.advance(3);
}

// ---- the older toast ----

TEST(OlderToastTest, AutoStopClosesAfterOnePointTwoSecondsAndACancelReportsNoClose) {
  UiDriver ui;
  auto recorder = std::make_shared<CancelRecorder>();
  auto toast = ToastAlertView::init();
  toast->setToastAlertdelegate(recorder);
  toast->setIsUploadFile(true);
  toast->showMessageAndStop("saved");
  EXPECT_TRUE(toast->isVisible());
  EXPECT_TRUE(ui.findByText("saved"));
  // The alert's own content is hidden behind the panel.
  for (auto& v : toast->subviews()) {
    if (!std::dynamic_pointer_cast<ImageView>(v)) {
      EXPECT_TRUE(v->isHidden()) << v->describe();
    }
  }
  ui.advance(1.19);
  EXPECT_TRUE(toast->isVisible());
  EXPECT_TRUE(recorder->calls.empty());
  ui.advance(0.01 + kJustAfter);
  EXPECT_FALSE(toast->isVisible());
  EXPECT_EQ(recorder->calls, std::vector<std::string>{"close:up"});

  recorder->calls.clear();
  auto transfer = ToastAlertView::init();
  transfer->setToastAlertdelegate(recorder);
  transfer->showDownMsg("0%", "movie.mp4");
  EXPECT_TRUE(ui.findByText("movie.mp4"));
  // The cancel closes the alert itself but is reported by the cancel call alone; no close entry
  // may follow it.
  transfer->onclickCancelButton();
  EXPECT_FALSE(transfer->isVisible());
  EXPECT_EQ(recorder->calls, std::vector<std::string>{"cancel:down"});

  // A timed stop after a cancel reports no close either.
  recorder->calls.clear();
  auto third = ToastAlertView::init();
  third->setToastAlertdelegate(recorder);
  third->showDownMsg("0%", "c.bin");
  third->onclickCancelButton();
  // The cancel is remembered by the toast: when the 1.2 s stop ends within the 1.5 s below, it
  // adds no close entry.
  third->showMessageAndStop("stopped");
  ui.advance(1.5);
  EXPECT_EQ(recorder->calls, std::vector<std::string>{"cancel:down"});
}

TEST(OlderToastTest, SpeedIsMeasuredOverWindowsOfMoreThanOneSecond) {
  UiDriver ui;
  auto toast = ToastAlertView::init();
  // Received and sent bytes go into one sum. At 0.9 s it holds 1000 + 500 + 500 = 2000 with the
  // speed still 0; the call at 1.25 s brings 2500 bytes, so the speed is 2500 / 1.25 = 2000 and
  // the sum starts again from 0.
  toast->requestDidReceiveBytes(1000);
  ui.advance(0.5);
  toast->requestDidSendBytes(500);
  ui.advance(0.4);  // still inside the first second
  toast->requestDidReceiveBytes(500);
  EXPECT_EQ(toast->speed(), 0);
  EXPECT_EQ(toast->reciAndSendBytes(), 2000);
  ui.advance(0.35);
  toast->requestDidReceiveBytes(500);  // 2500 bytes in 1.25 s
  EXPECT_NEAR(double(toast->speed()), 2000, 2);
  EXPECT_EQ(toast->reciAndSendBytes(), 0);
  // The speed is set to exactly 2000 because the measured one may be off by a little. 2000 / 1024
  // = 1.953, shown with two decimals as 1.95KB.
  toast->setSpeed(2000);
  toast->setProcessFormat("%d|%@");
  toast->show("sending");
  toast->setProgress(0.5f);
  EXPECT_EQ(toast->textProgress()->text(), "50|1.95KB");
  toast->stopToastDlg();
}

}  // namespace
}  // namespace vond::test
