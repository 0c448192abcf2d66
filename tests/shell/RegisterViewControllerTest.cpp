// The registration screen against the local stand-in: the form's checks,
// every reply shape and result code, the -9 retries, the success page with
// its own countdown, the re-send, and the form's picture.
#include <gtest/gtest.h>

#include "client/ResourceManager.h"
#include "platform/core/Localized.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Renderer.h"
#include "shell/RegisterViewController.h"
#include "shell/UINavigationBar_CustomImage.h"
#include "tests/client/ClientTestHome.h"
#include "tests/shell/AccountTestSupport.h"
#include "tests/support/Golden.h"
#include "tests/support/TestService.h"
#include "tests/support/UiDriver.h"

namespace vond::test {
namespace {

// Presents a RegisterViewController over a plain controller, submits the form, and compares the
// screen with the requests the TestService logged. Most tests first choose the reply with
// injectReplyBody, then call submit(), which fills the fields, taps the register button and lets
// 0.1 seconds pass; they then read the toast, the page shown and the posts. The countdown tests
// step through the seconds with ui.advance, and the small constant here puts their checks just
// after a tick instead of right on it.
constexpr double kJustAfter = 1e-6;
// Used both to inject replies and to pick the registration posts out of the log.
constexpr const char* kPath = "/register/mobile";

class RegisterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(svc.isRunning()) << svc.startError();
    presenter = std::make_shared<ViewController>();
    ui.window()->setRootViewController(presenter);
    ui.settle();
    open();
  }
  // The bar image is installed for the whole process by the picture test, so it is removed after
  // each test.
  void TearDown() override { removeNavigationBarCustomImageForTests(); }
  // The sign-in screen presents the screen as the root of a navigation controller.
  void open() {
    // Each call makes a new screen and points reg at it; a test that still needs the earlier
    // screen keeps its own pointer.
    reg = RegisterViewController::create();
    presenter->presentModalViewController(NavigationController::withRoot(reg), false);
    ui.settle();
  }
  void fill(const std::string& user, const std::string& pass, const std::string& repeat) {
    reg->textUserField()->setText(user);
    reg->textPassField()->setText(pass);
    reg->textRePassField()->setText(repeat);
  }
  // The register button, then the posted request.
  void submit(const std::string& user = "13800000001", const std::string& pass = "secret1") {
    // The password goes into both fields, so submit() passes the check that the two are the same.
    fill(user, pass, pass);
    ASSERT_TRUE(ui.tap(reg->navigationItem()->rightBarButtonItem()->barView()));
    // Long enough for the reply, but well short of the countdown's first tick at one second.
    ui.advance(0.1);
  }
  std::vector<TestService::LogEntry> posts() {
    std::vector<TestService::LogEntry> out;
    for (auto& e : svc.requestLog())
      if (e.path == kPath) out.push_back(e);
    return out;
  }
  std::string toast() { return toastText(*reg->view()); }
  // Both views are checked, so a page change that is only half done does not count as the success
  // page.
  bool onSuccessPage() {
    return !reg->viewProcessUI()->isHidden() && reg->viewLoginUI()->isHidden();
  }
  // The cast is unchecked and relies on this tag belonging to a Button.
  std::shared_ptr<Button> resend() {
    return std::static_pointer_cast<Button>(
        reg->viewProcessUI()->viewWithTag(RegisterViewController::kResendButtonTag));
  }
  std::string waitTitle(int seconds) {
    return localizedFormat("rz_reg_re_send_sms_wait", {seconds});
  }

  ClientTestHome home;
  TestService svc;
  UiDriver ui;
  std::shared_ptr<ViewController> presenter;
  std::shared_ptr<RegisterViewController> reg;
};

TEST_F(RegisterTest, FormChecksRefuseBeforeAnyRequest) {
  struct Case {
    const char* user;
    const char* pass;
    const char* repeat;
    const char* key;
  } cases[] = {
      {"1380000000", "secret1", "secret1", "rz_reg_error_usernumber_format"},  // 10 digits
      {"138000000001", "12345", "12345",
       "rz_reg_error_usernumber_format"},                             // 12, before the password
      {"13800000001", "12345", "12345", "rz_reg_error_pass_format"},  // 5 characters
      {"13800000001", "secret1", "secret2", "rz_reg_error_pass_no_same"},
  };
  // The checks run in a fixed order: number, password length, then equality. The second row breaks
  // the first two rules and must report the number.
  for (const auto& c : cases) {
    fill(c.user, c.pass, c.repeat);
    reg->onclickRegester();
    ui.advance(0.1);
    EXPECT_EQ(toast(), localized(c.key)) << c.user << " " << c.pass;
    // Lets the old toast go. The first two rows expect the same text, so a toast left over from
    // one could hide a missing one in the next.
    ui.advance(3);
  }
  EXPECT_TRUE(posts().empty());
}

TEST_F(RegisterTest, ReturnKeysWalkTheFieldsAndTheLastOneRegisters) {
  EXPECT_EQ(ui.firstResponder(), reg->textUserField().get());  // focus on appearing
  EXPECT_EQ(reg->textUserField()->traits().keyboardType, KeyboardType::NumberPad);
  EXPECT_TRUE(reg->textPassField()->isSecureTextEntry());
  EXPECT_EQ(reg->textRePassField()->traits().returnKeyType, ReturnKeyType::Go);
  // The text goes to whichever field has the focus, so the posted values also show that the focus
  // moved correctly.
  ui.typeText("13800000002");
  ui.pressReturn();
  EXPECT_EQ(ui.firstResponder(), reg->textPassField().get());
  ui.typeText("secret1");
  ui.pressReturn();
  EXPECT_EQ(ui.firstResponder(), reg->textRePassField().get());
  ui.typeText("secret1");
  // Return in the last field takes the place of the register button, so exactly one post must
  // follow.
  ui.pressReturn();
  ui.advance(0.1);
  auto sent = posts();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "POST");
  EXPECT_EQ(sent[0].query, "ajax=1&source=mvond");
  // The log masks the passwords, so this proves the names and order of the fields but not the
  // password values.
  EXPECT_EQ(sent[0].fields, "mobile=13800000002 password=*** repassword=***");  // in this order
  EXPECT_EQ(sent[0].header("User-Agent").find("ios_vond"), std::string::npos);
  EXPECT_TRUE(onSuccessPage());
}

TEST_F(RegisterTest, SuccessStoresTheAccountAndShowsTheSuccessPage) {
  // Made before the submit, because it reports only events written after it was created.
  AnalyticsEvents events;
  ASSERT_TRUE(ResourceManager::sharedManager().firstRegister());
  // The result code stands between the colon and the comma: here it is 0, a success.
  ASSERT_TRUE(svc.injectReplyBody(kPath, "r:0,x"));
  submit("13800000003", "secret3");
  EXPECT_EQ(toast(), localized("rz_reg_re_send_sms_result"));
  EXPECT_TRUE(onSuccessPage());
  EXPECT_FALSE(reg->imageViewLogo()->isHidden());
  EXPECT_EQ(ResourceManager::sharedManager().userName(), "13800000003");
  EXPECT_EQ(ResourceManager::sharedManager().userPassword(), "secret3");
  // The flag was true before the submit, so this change and the single event belong to the same
  // first registration.
  EXPECT_FALSE(ResourceManager::sharedManager().firstRegister());
  EXPECT_EQ(events.sent(),
            (std::vector<std::pair<std::string, std::string>>{{"user_first", "first_register"}}));
  // With the account made there is nothing to cancel, so the left button goes and the right one
  // becomes the finish button.
  EXPECT_FALSE(reg->navigationItem()->leftBarButtonItem());
  EXPECT_EQ(reg->navigationItem()->rightBarButtonItem()->title(), localized("rz_reg_finish_title"));
  // The finish button goes back to the sign-in screen.
  ASSERT_TRUE(ui.tap(reg->navigationItem()->rightBarButtonItem()->barView()));
  ui.settle();
  EXPECT_EQ(presenter->presentedViewController(), nullptr);
}

TEST_F(RegisterTest, EveryReplyShapeGivesItsToastAndFailuresBringTheFormBack) {
  struct Case {
    const char* reply;
    const char* key;
  } cases[] = {
      {"r:-3,x", "rz_reg_error_user_exist"},
      {"a:-4,b", "rz_reg_error_user_exist"},
      {"a:-5,b", "rz_reg_error_user_exist"},
      {"a:-6,b", "rz_reg_error_account_format"},
      {"a:-10,b", "rz_reg_error_sms_send_more"},
      {"a:-13,b", "rz_reg_error_sms_send_fast"},
      {"a:7,b", "rz_reg_error_server_err"},
      {"abc", "rz_loading_set_login_network_err"},
      {"a:1,b,c", "rz_loading_set_login_network_err"},
      {"a,b", "rz_loading_set_login_network_err"},
      {"a:1:2,b", "rz_loading_set_login_network_err"},
      {"", "rz_loading_set_login_network_err"},
  };
  // A reply must have one comma and one colon before it, with a number between: "a:-10,b" gives
  // -10, whatever letter comes first. An unlisted code such as 7 gives the server toast, and
  // replies of any other shape in the table give the network toast.
  for (const auto& c : cases) {
    ASSERT_TRUE(svc.injectReplyBody(kPath, c.reply));
    submit();
    EXPECT_EQ(toast(), localized(c.key)) << "reply " << c.reply;
    EXPECT_FALSE(onSuccessPage()) << c.reply;
    EXPECT_EQ(reg->textUserField()->text(), "13800000001");  // texts kept for another try
    // After a failure the form must stand at its usual place, not partly moved by the change of
    // page.
    EXPECT_EQ(reg->viewLoginUI()->frame(), Rect(0, 35, 320, 300));
    ui.advance(3);
  }
  // Only a success stores the account, so all these failures leave the user name unset.
  EXPECT_EQ(ResourceManager::sharedManager().userName(), std::nullopt);
}

TEST_F(RegisterTest, NoAnswerAtAllIsTheNetworkToast) {
  // Stopped after SetUp has shown the screen, so the post finds nobody to answer.
  svc.stop();
  submit();
  EXPECT_EQ(toast(), localized("rz_loading_set_login_network_err"));
  EXPECT_TRUE(ui.findAllByClass("ActivityIndicator", reg->view().get())
                  .empty());  // the progress toast went
}

TEST_F(RegisterTest, MinusNineIsTriedThreeTimesThenTheServerToast) {
  ASSERT_TRUE(svc.injectReplyBody(kPath, "a:-9,b", 5));
  submit();
  ui.advance(1);
  // Three posts in all: the first try and two repeats. Two of the five injected replies are left
  // for the next press.
  EXPECT_EQ(posts().size(), 3u);
  EXPECT_EQ(toast(), localized("rz_reg_error_server_err"));
  // Each press starts its own three.
  ui.advance(3);
  submit("13800000009");
  ui.advance(1);
  // Two more -9, then the stand-in's own answer: the first of the three
  // already made the account.
  EXPECT_EQ(posts().size(), 6u);
  EXPECT_EQ(toast(), localized("rz_reg_error_user_exist"));
}

TEST_F(RegisterTest, CountdownShowsNinetyAtOnceAndEnablesTheButtonAtNinetySeconds) {
  submit("13800000004");
  ASSERT_TRUE(onSuccessPage());
  EXPECT_FALSE(resend()->isEnabled());
  EXPECT_EQ(resend()->currentTitle(), waitTitle(90));
  EXPECT_EQ(resend()->titleColorForState(StateNormal), Color::gray());
  // The reply came within the 0.1 seconds of submit(), so one more second is sure to include the
  // first tick, and only that one.
  ui.advance(1 + kJustAfter);
  EXPECT_EQ(resend()->currentTitle(), waitTitle(89));
  // 88 more ticks take the title from 89 to 1, and the button must stay disabled to the end.
  ui.advance(88);
  EXPECT_EQ(resend()->currentTitle(), waitTitle(1));
  EXPECT_FALSE(resend()->isEnabled());
  // The ninetieth second: 1 + 88 + 1 since the success page appeared.
  ui.advance(1);
  EXPECT_TRUE(resend()->isEnabled());
  EXPECT_EQ(resend()->currentTitle(), localized("rz_reg_re_send_sms"));
  EXPECT_EQ(resend()->titleColorForState(StateNormal), Color::blue());
  EXPECT_FALSE(reg->isResendSms());

  // A re-send posts the same fields again and runs a new countdown; a
  // failed one keeps the page and the countdown.
  ASSERT_TRUE(svc.injectReplyBody(kPath, "a:-13,b"));
  ASSERT_TRUE(ui.tap(resend()));
  ui.advance(0.1);
  EXPECT_EQ(posts().size(), 2u);
  EXPECT_EQ(posts().back().fields, "mobile=13800000004 password=*** repassword=***");
  EXPECT_EQ(toast(), localized("rz_reg_error_sms_send_fast"));
  // Unlike a refused first registration, a refused re-send does not bring the form back.
  EXPECT_TRUE(onSuccessPage());
  EXPECT_FALSE(resend()->isEnabled());
  EXPECT_EQ(resend()->currentTitle(), waitTitle(90));
  ui.advance(10);
  // Ten ticks from 90. A first timer still running would have taken the title lower.
  EXPECT_EQ(resend()->currentTitle(), waitTitle(80));
}

TEST_F(RegisterTest, EachScreenHasItsOwnCountdownThatEndsWithIt) {
  submit("13800000005");
  ui.advance(10);
  // This pointer keeps the old screen alive after it is dismissed, so its timer has to be stopped
  // by the leaving itself and not by the object's destruction.
  auto first = reg;
  // The counter runs one below the title: after ten seconds the title reads 80, as in the test
  // above, while the counter already holds 79.
  EXPECT_EQ(first->countdown(), 79);
  first->onclickReturn();
  ui.settle();
  ui.advance(5);
  EXPECT_EQ(first->countdown(), 79);  // its timer stopped with it
  open();
  submit("13800000006");
  // The new screen starts at 90 and does not take over the 79 left in the old one.
  EXPECT_EQ(resend()->currentTitle(), waitTitle(90));
  ui.advance(10 + kJustAfter);
  EXPECT_EQ(resend()->currentTitle(), waitTitle(80));  // one tick a second, not two
}

TEST_F(RegisterTest, FormMatchesGolden) {
  installNavigationBarCustomImage();  // as the program does at start
  fill("13800000007", "secret7", "");
  // Without the focus, the picture does not depend on a blinking caret or a keyboard.
  reg->textUserField()->resignFirstResponder();
  ui.settle();
  expectMatchesGolden(Renderer(1).renderWindow(*ui.window()), VOND_GOLDEN_DIR, "register_form");
}

}  // namespace
}  // namespace vond::test
