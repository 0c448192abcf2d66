// The feedback screen against the local stand-in: the eight pairs in order
// with each value encoded once, success and failure, the empty content, and
// the text views' keys, moves and keyboard toolbar.
#include <gtest/gtest.h>

#include "client/VondGlobalsCls.h"
#include "platform/core/Device.h"
#include "platform/core/Localized.h"
#include "shell/FeedBackViewController.h"
#include "tests/client/ClientTestHome.h"
#include "tests/shell/AccountTestSupport.h"
#include "tests/support/TestService.h"
#include "tests/support/UiDriver.h"

namespace vond::test {
namespace {

// Drives a FeedBackViewController pushed over a plain settings controller and checks it from two
// sides: the pairs the TestService recorded, and the toast, focus and top controller on the
// screen. A test fills the two text views, calls send() to tap the right bar button and give the
// request time to finish, and then reads both sides. The delay before the screen goes back is
// stepped through with ui.advance, and the small constant here moves a check just past a timer's
// due time.
constexpr double kJustAfter = 1e-6;
// Used both to pick this screen's requests out of the log and to choose where a fault is injected.
constexpr const char* kPath = "/audit/phoneFeedback.action";
using Pairs = std::vector<std::pair<std::string, std::string>>;

class FeedbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on with a null
    // feedback screen.
    ASSERT_TRUE(svc.isRunning()) << svc.startError();
    settings = std::make_shared<ViewController>();
    nav = NavigationController::withRoot(settings);
    ui.window()->setRootViewController(nav);
    feedback = FeedBackViewController::createWithUserAccount("13800000001");
    nav->pushViewController(feedback, false);
    ui.settle();
  }
  void send() {
    // On failure this returns from send() alone; the calling test continues, and its own checks
    // then fail.
    ASSERT_TRUE(ui.tap(feedback->navigationItem()->rightBarButtonItem()->barView()));
    // Time for the reply to arrive, yet far less than the three seconds before the screen goes
    // back. The success test allows for this 0.1.
    ui.advance(0.1);
  }
  std::string toast() { return toastText(*feedback->view()); }

  ClientTestHome home;
  TestService svc;
  UiDriver ui;
  std::shared_ptr<ViewController> settings;
  std::shared_ptr<NavigationController> nav;
  std::shared_ptr<FeedBackViewController> feedback;
};

TEST_F(FeedbackTest, EightPairsInOrderArriveAsTypedAndASuccessGoesBackAfterThreeSeconds) {
  // The text holds characters with a meaning of their own in a query. Left unencoded, the value
  // would be cut at the first &; encoded twice, it would arrive with percent codes in it.
  feedback->theTextView()->setText("great & fast: a=b#c+d 100%");
  feedback->contactText()->setText("mail=me&you");
  send();
  auto recorded = svc.feedback();
  ASSERT_EQ(recorded.size(), 1u);
  // The list is compared as a whole, so order counts as well as content, and the account goes out
  // twice, as name and as email. The version passes through a float: "1.2" would be sent as
  // "1.200000", and strtof would read "1.2.3" as 1.2 too.
  Pairs want = {{"fb.platform", "1"},
                {"fb.name", "13800000001"},
                {"fb.email", "13800000001"},
                {"fb.content", "great & fast: a=b#c+d 100%"},
                {"fb.reserve1",
                 formatText("%f", {double(std::strtof(Device::bundleVersion().c_str(), nullptr))})},
                {"fb.reserve2", "mail=me&you"},
                {"fb.reserve3", Device::machineName() + "  " + Device::systemVersion()},
                {"fb.text", " "}};
  EXPECT_EQ(recorded[0], want);
  // The point and six digits must end the text: in "1.200000" the point is at 1 and the size is 8.
  EXPECT_EQ(want[4].second.find('.') + 7, want[4].second.size());  // six decimals
  for (const auto& e : svc.requestLog())
    if (e.path == kPath) {
      EXPECT_EQ(e.method, "GET");
      EXPECT_EQ(e.header("User-Agent"), kVondUserAgent);
    }

  ASSERT_TRUE(feedback->receivedData());
  EXPECT_EQ(toast(), localized("rz_feedback_commit_success"));
  // With the 0.1 from send() this stands at 2.9 seconds after the tap, too early for the return.
  ui.advance(3.0 - 0.2);
  EXPECT_EQ(nav->topViewController(), feedback);
  // Now 3.1 seconds and a little after the tap. The reply came within the first 0.1, so its three
  // seconds are over wherever in that span it arrived.
  ui.advance(0.2 + kJustAfter);
  EXPECT_EQ(nav->topViewController(), settings);
}

TEST_F(FeedbackTest, FailureKeepsTheTextsAndTheScreen) {
  ASSERT_TRUE(svc.injectFault(kPath, TestService::Fault::Status, 500));
  feedback->theTextView()->setText("please add folders");
  feedback->contactText()->setText("");
  send();
  EXPECT_EQ(svc.feedback().size(), 1u);  // it arrived; the answer was 500
  EXPECT_EQ(toast(), localized("rz_feedback_commit_failed"));
  EXPECT_FALSE(feedback->receivedData());
  // Longer than the three second wait after a success, so a return started by mistake would show
  // here.
  ui.advance(5);
  EXPECT_EQ(nav->topViewController(), feedback);
  EXPECT_EQ(feedback->theTextView()->text(), "please add folders");
  // The next try goes out the same way; the empty contact as an empty value.
  send();
  auto recorded = svc.feedback();
  ASSERT_EQ(recorded.size(), 2u);
  // Index 5 is the contact's place in the order. An empty contact keeps its key, so the pairs
  // after it do not shift.
  EXPECT_EQ(recorded[1][5], (std::pair<std::string, std::string>{"fb.reserve2", ""}));
}

TEST_F(FeedbackTest, EmptyContentSendsNothingAndShowsNothing) {
  // The contact is filled, so the empty content alone must hold the request back.
  feedback->contactText()->setText("me");
  send();
  EXPECT_TRUE(svc.feedback().empty());
  EXPECT_EQ(toast(), "");
}

TEST_F(FeedbackTest, ReturnInTheContentMovesOnAndTheViewMakesRoomForTheContact) {
  auto content = feedback->theTextView(), contact = feedback->contactText();
  EXPECT_EQ(content->tag(), 1001);
  EXPECT_EQ(contact->tag(), 1000);
  EXPECT_EQ(content->frame(), Rect(20, 45, 280, 140));
  EXPECT_EQ(contact->frame(), Rect(20, 235, 280, 55));
  // Kept as the base for the moves below, which are checked as distances from it.
  const double rest = feedback->view()->frame().y();
  EXPECT_EQ(rest, kNavigationBarHeight);  // under the navigation bar
  // A tap into the empty content keeps the focus there: the user can type.
  ASSERT_TRUE(ui.tap(content));
  EXPECT_EQ(feedback->view()->frame().y(), rest);
  EXPECT_EQ(ui.firstResponder(), content.get());
  ui.typeText("line one");
  ui.pressReturn();
  // Return in the content is taken as a command to move on, so no line break is added to the text.
  EXPECT_EQ(content->text(), "line one");
  EXPECT_EQ(ui.firstResponder(), contact.get());
  // The view rises by 140, the height of the content view, which brings the contact up by the same
  // amount.
  EXPECT_EQ(feedback->view()->frame().y(), rest - 140);
  ui.typeText("a");
  ui.pressReturn();
  EXPECT_EQ(contact->text(), "a\n");  // a line break in the contact
  // The keyboard toolbar's Done lets the last view go.
  auto toolbar = std::dynamic_pointer_cast<Toolbar>(contact->inputAccessoryView());
  ASSERT_TRUE(toolbar);
  // Both text views share one toolbar, so the same Done button has to work for whichever has the
  // focus.
  EXPECT_EQ(toolbar, content->inputAccessoryView());
  EXPECT_EQ(toolbar->frame(), Rect(0, 0, 320, 30));
  ASSERT_EQ(toolbar->items().size(), 2u);
  EXPECT_TRUE(toolbar->items()[0]->isSpace());
  toolbar->items()[1]->trigger();
  EXPECT_EQ(ui.firstResponder(), nullptr);
  // Losing the focus must also undo the upward move of 140.
  EXPECT_EQ(feedback->view()->frame().origin, Point(0, rest));
}

}  // namespace
}  // namespace vond::test
