// Golden pictures of the shell: the sign-in screen on the phone and on the
// pad, and a message toast over the main tabs.
#include <gtest/gtest.h>

#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/Golden.h"

namespace vond::test {
namespace {

// The sign-in screen once the version check has answered (the register
// button shows) and the form has come in.
void expectSignInScreen(DeviceIdiom idiom, const char* golden) {
  TestService svc;
  AppHarness::Options options;
  options.idiom = idiom;
  AppHarness app(options);
  app.launch();
  auto login = app.login();
  ASSERT_TRUE(app.runUntil([&] { return !login->btnRegButoon()->isHidden(); }));
  app.ui().settle();
  expectMatchesGolden(Renderer(1).renderWindow(*app.ui().window()), VOND_GOLDEN_DIR, golden);
}

TEST(ShellGoldenTest, SignInScreenOnThePhone) {
  expectSignInScreen(DeviceIdiom::Phone, "login_phone");
}

TEST(ShellGoldenTest, SignInScreenOnThePad) { expectSignInScreen(DeviceIdiom::Pad, "login_pad"); }

TEST(ShellGoldenTest, MessageToastOverTheTabs) {
  TestService svc;
  ASSERT_TRUE(svc.createAccount("gold", "pw"));
  AppHarness::Options options;
  options.user = "gold";
  options.password = "pw";
  AppHarness app(options);
  app.launch();
  ASSERT_TRUE(app.waitForTabs());
  app.ui().settle();
  auto tabs = app.shownTabs();
  auto nav = std::dynamic_pointer_cast<NavigationController>(tabs->selectedViewController());
  ASSERT_TRUE(nav);
  ToastAlertViewEx::initMessageWithUI(nav->topViewController()->view(),
                                      localized("rz_network_tips"));
  expectMatchesGolden(Renderer(1).renderWindow(*app.ui().window()), VOND_GOLDEN_DIR,
                      "toast_over_tabs");
}

}  // namespace
}  // namespace vond::test
