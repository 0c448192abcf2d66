// The version check against the local stand-in's version file.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/client/ClientTestHome.h"
#include "platform/core/Localized.h"
#include "client/ResourceManager.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UrlOpener.h"
#include "platform/core/UserDefaults.h"
#include "client/VondUpdateAlert.h"
#include "client/VondVersionManager.h"
#include "tests/support/TestService.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"

// The alert's text measurement loads fontconfig, whose process-wide font
// cache is never freed; it is no leak of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace vond {
namespace {

using platform::RunLoop;
using platform::UserDefaults;
using Clock = std::chrono::system_clock;

// Two decimals are enough for the offsets used here: a build of 1.2 plus 0.1 gives "1.30".
// Rounding also hides the float's tail, so number(build) reads back as the same version as long as
// the build has no more than two decimals.
std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

// A version file; nullopt leaves the element out.
std::string versionFile(std::optional<std::string> version, std::optional<std::string> miniver,
                        std::optional<std::string> url = "https://example.com/vond/update",
                        std::optional<std::string> regfunction = "YES",
                        std::optional<std::string> discussion = "\n  Faster uploads.\n  Fixes.\n") {
  std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<info>\n";
  auto add = [&](const char* name, const std::optional<std::string>& v) {
    // The text goes in unescaped, so a value with & or < must come already escaped.
    if (v) x += std::string("  <") + name + ">" + *v + "</" + name + ">\n";
  };
  add("version", version);
  add("miniver", miniver);
  add("url", url);
  add("discussion", discussion);
  add("regfunction", regfunction);
  return x + "</info>\n";
}

// Each test stores a version file in the local service, lets the manager fetch it and looks at the
// prompt, the stored settings and the opened addresses. The manager and the settings store are
// process-wide singletons, so SetUp puts back what an earlier test may have changed, and the
// versions in the files are formed relative to the app's own.
class VersionCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(svc.isRunning()) << svc.startError();
    RunLoop::main().bindToCurrentThread();
    platform::setRecordingForTests(true);
    // The list of opened addresses is process-wide and may still hold those of an earlier test.
    platform::clearRecordedURLs();
    // The prompt is the platform's alert over a key window.
    window = std::make_shared<platform::Window>(platform::Screen::main().bounds());
    window->makeKeyAndVisible();
    // Set for each test, because one of them takes the presenter away from the shared manager.
    mgr.setPromptPresenter(&VondUpdateAlert::show);
    // The base for all versions below: build + 0.1 is newer than this app, build - 0.1 is older.
    build = mgr.currentVersionNumber();
  }
  void TearDown() override {
    // An alert left open by a failed test would count as visible in the next one. Index -1 names
    // no button.
    for (auto& alert : platform::AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(-1, false);
    RunLoop::main().runFor(0.1);
    platform::setRecordingForTests(false);
    window.reset();
    platform::Application::shared().resetForTests();
    RunLoop::main().resetForTests();
  }

  // Runs one check; when a prompt shows, taps the button of that index (or
  // none). Returns whether the caller was told exactly once.
  bool check(const std::string& xml, std::optional<int> press = std::nullopt) {
    // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot be used in a
    // function that returns bool.
    EXPECT_TRUE(svc.setVersionFile(xml));
    return runCheck(press);
  }
  // Separate from check(), so that a test can change the service between storing the file and
  // fetching it.
  bool runCheck(std::optional<int> press) {
    int told = 0;
    auto shown = [] { return !platform::AlertView::visibleAlerts().empty(); };
    mgr.updateVersionInfoWithTarget([&told] { ++told; });
    EXPECT_EQ(told, 0);  // never told synchronously
    // A check goes one of two ways: the caller is told directly, or a prompt appears and the
    // telling waits for its answer.
    RunLoop::main().runUntil([&] { return told > 0 || shown(); }, 30);
    if (shown()) {
      EXPECT_EQ(told, 0) << "told before the prompt was answered";
      auto alerts = platform::AlertView::visibleAlerts();
      EXPECT_EQ(alerts.size(), 1u);
      // shown() has just found at least one alert, so back() is valid even if the count above is
      // wrong.
      auto alert = alerts.back();
      Prompt p;
      p.title = alert->title();
      p.message = alert->message();
      for (int i = 0; i < alert->numberOfButtons(); ++i) p.buttons.push_back(alert->buttonTitleAtIndex(i));
      p.cancelIndex = alert->cancelButtonIndex();
      p.firstOtherIndex = alert->firstOtherButtonIndex();
      prompts.push_back(p);
      // Without a press the prompt stays open. Tests that expect no prompt leave press out and
      // check that prompts did not grow.
      if (press) alert->clickButtonAtIndex(*press);  // as the user taps it
    }
    RunLoop::main().runUntil([&] { return told > 0; }, 30);
    // Time for a second callback to arrive; it would raise told to 2 and make the result false.
    RunLoop::main().runFor(0.2);
    return told == 1;
  }
  std::optional<Clock::time_point> answeredAt() { return UserDefaults::standard().dateForKey(kVersionUpdateTimeKey); }
  // Writes the key the manager reads, which sets the age of the last answer without showing a
  // prompt.
  void setAnsweredAt(Clock::time_point t) { UserDefaults::standard().setDate(kVersionUpdateTimeKey, t); }

  test::ClientTestHome home;
  test::TestService svc;
  VondVersionManager& mgr = VondVersionManager::sharedManager();
  ResourceManager& rm = ResourceManager::sharedManager();
  struct Prompt {
    std::string title, message;
    std::vector<std::string> buttons;
    // -1 stands for a button the alert does not have, such as cancel on a forced update.
    int cancelIndex = -1, firstOtherIndex = -1;
  };
  // Grows over all checks of one test, so the sizes compared below are running totals.
  std::vector<Prompt> prompts;
  std::shared_ptr<platform::Window> window;
  float build = 0;
};

TEST_F(VersionCheckTest, NewerVersionPromptsAndCancelStoresTheAnswerTime) {
  // The app lies between the two numbers: older than version, newer than miniver. That makes the
  // update optional, and button 0 is cancel.
  ASSERT_TRUE(check(versionFile(number(build + 0.1), number(build - 0.1)), 0));
  ASSERT_EQ(prompts.size(), 1u);
  const Prompt& p = prompts[0];
  EXPECT_EQ(p.title, platform::localized("rz_update_alert_title"));
  EXPECT_EQ(p.buttons, (std::vector<std::string>{platform::localized("rz_update_alert_cancel"),
                                                 platform::localized("rz_update_alert_ok")}));
  EXPECT_EQ(p.message, "Faster uploads.\n  Fixes.");  // the whole text, trimmed at both ends
  EXPECT_EQ(p.cancelIndex, 0);
  EXPECT_EQ(p.firstOtherIndex, 1);
  EXPECT_FALSE(mgr.isForceUpdate());
  auto at = answeredAt();
  ASSERT_TRUE(at);
  // The stored time is taken during the check, so it is compared with a margin instead of exactly.
  EXPECT_LT(std::chrono::abs(Clock::now() - *at), std::chrono::minutes(1));
  EXPECT_TRUE(platform::recordedURLs().empty());
  EXPECT_TRUE(rm.regSwitch());
  EXPECT_EQ(rm.updateURLString(), "https://example.com/vond/update");

  // Within the next 48 hours the same file tells the caller without a prompt.
  ASSERT_TRUE(check(versionFile(number(build + 0.1), number(build - 0.1))));
  // The count is still that of the first check, so the second one showed nothing although the
  // caller was told.
  EXPECT_EQ(prompts.size(), 1u);
}

TEST_F(VersionCheckTest, OkOpensTheCurrentFilesLinkWhileTheStoredOneStays) {
  // Stored before the check, so that the file's link differs from it. The button must open the
  // file's link, and the check must not replace the stored one.
  rm.setUpdateURLString("https://example.com/first");
  ASSERT_TRUE(check(versionFile(number(build + 0.5), std::nullopt, "itms-apps://example.com/app/vond"), 1));
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(rm.updateURLString(), "https://example.com/first");
  EXPECT_EQ(platform::recordedURLs(), std::vector<std::string>{"itms-apps://example.com/app/vond"});
  EXPECT_TRUE(answeredAt());
}

// A miniver above the app's own number forces the update. The answer time stored by the first
// prompt would hold back an optional one for 48 hours, so the second prompt shows that a forced
// update passes over that limit.
TEST_F(VersionCheckTest, ForcedUpdatePromptsEvenRightAfterAnAnswerAndHasNoCancel) {
  // An optional prompt first, answered with cancel ...
  ASSERT_TRUE(check(versionFile(number(build + 0.1), std::nullopt), 0));
  ASSERT_EQ(prompts.size(), 1u);
  ASSERT_EQ(prompts[0].cancelIndex, 0);
  // ... then a forced one: its own prompt, without the earlier cancel button.
  ASSERT_TRUE(check(versionFile(number(build + 0.3), number(build + 0.2)), 0));
  ASSERT_EQ(prompts.size(), 2u);
  const Prompt& p = prompts[1];
  EXPECT_EQ(p.title, platform::localized("rz_update_alert_force_title"));
  EXPECT_EQ(p.buttons, std::vector<std::string>{platform::localized("rz_update_alert_ok")});
  EXPECT_EQ(p.cancelIndex, -1);
  // With no cancel button, OK moves from index 1 to index 0. The same press of 0 that cancelled
  // the first prompt therefore opens the link here, which is why exactly one address is recorded.
  EXPECT_EQ(p.firstOtherIndex, 0);
  EXPECT_TRUE(mgr.isForceUpdate());
  EXPECT_EQ(platform::recordedURLs(), std::vector<std::string>{"https://example.com/vond/update"});
}

TEST_F(VersionCheckTest, WithoutAWindowToShowThePromptTheCallerIsToldUnanswered) {
  window.reset();
  // Dropping the test's own pointer is not relied on alone; the application is reset as well, so
  // no key window is left to carry the alert.
  platform::Application::shared().resetForTests();
  ASSERT_TRUE(check(versionFile(number(build + 0.1), number(build + 0.1))));
  EXPECT_TRUE(prompts.empty());
  EXPECT_TRUE(mgr.isForceUpdate());
  // Storing a time here would hold back the next prompt for 48 hours although nobody has seen this
  // one.
  EXPECT_FALSE(answeredAt());
  EXPECT_TRUE(platform::recordedURLs().empty());
}

TEST_F(VersionCheckTest, WithoutAPresenterTheCallerIsToldUnanswered) {
  // The manager outlives the test, so this setting stays until the next SetUp replaces it.
  mgr.setPromptPresenter(nullptr);
  ASSERT_TRUE(check(versionFile(number(build + 0.1), number(build + 0.1))));
  EXPECT_TRUE(prompts.empty());
  EXPECT_TRUE(mgr.isForceUpdate());
  EXPECT_FALSE(answeredAt());
  EXPECT_TRUE(platform::recordedURLs().empty());
}

TEST_F(VersionCheckTest, OutcomesWithoutAPrompt) {
  struct Case {
    const char* what;
    std::string xml;
    bool forced;
  };
  // The prompt needs a version above the app's, while the forced flag depends on miniver alone;
  // the first row therefore sets the flag and shows nothing. The rows after it expect false, so
  // the flag has to be worked out anew at each check. Text that does not start with a number
  // counts as 0 and is older than the app.
  const Case cases[] = {
      {"too old but not newer", versionFile(number(build), number(build + 0.2)), true},
      {"same version", versionFile(number(build), number(build)), false},
      {"older file", versionFile(number(build - 0.5), number(build - 0.5)), false},
      {"no version at all", versionFile(std::nullopt, std::nullopt), false},
      {"unreadable numbers", versionFile("new", "x1.5"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(check(c.xml));
    EXPECT_TRUE(prompts.empty());
    EXPECT_EQ(mgr.isForceUpdate(), c.forced);
    EXPECT_FALSE(answeredAt());
  }
}

// What counts is the distance between now and the stored time, whichever comes first. A stamp 49
// hours ahead, as left by a clock that was later set back, does not block the prompt.
TEST_F(VersionCheckTest, AnAnswerWithinFortyEightHoursInEitherDirectionHoldsThePromptBack) {
  const struct {
    const char* what;
    Clock::duration offset;
    bool prompt;
  } cases[] = {
      {"an hour ago", -std::chrono::hours(1), false},
      {"47 hours ago", -std::chrono::hours(47), false},
      {"49 hours ago", -std::chrono::hours(49), true},
      {"an hour ahead", std::chrono::hours(1), false},
      {"49 hours ahead", std::chrono::hours(49), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Written anew for each row, because a prompt answered in the row before has stored its own
    // time.
    setAnsweredAt(Clock::now() + c.offset);
    EXPECT_EQ(mgr.canUpdate(), c.prompt);
    size_t before = prompts.size();
    ASSERT_TRUE(check(versionFile(number(build + 0.1), std::nullopt), 0));
    EXPECT_EQ(prompts.size() > before, c.prompt);
  }
}

TEST_F(VersionCheckTest, RefusedDocumentsAndFailedFetchesChangeNothing) {
  // Starts as on, so that a NO taken from a refused document would be noticed.
  rm.setRegSwitch(true);
  // Each of its values would leave a trace if used: 99 would prompt, miniver 99 would force, and
  // NO would turn registration off.
  const std::string entityDoc =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE info [<!ENTITY xxe SYSTEM \"file:///etc/passwd\">]>\n"
      "<info><version>99</version><miniver>99</miniver><url>&xxe;</url><regfunction>NO</regfunction></info>";
  // The entity b stands for four copies of a, 4 x 10 = 40 characters, in a file whose version
  // would otherwise prompt.
  const std::string bombDoc =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE info [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>\n"
      "<info><version>99</version><discussion>&b;</discussion></info>";
  // No document type declares xxe, so the reference makes this XML not well-formed.
  const std::string undefinedEntity = "<info><version>99</version><url>&xxe;</url></info>";
  // The b element is still open when body closes, so an XML parser cannot read it to the end.
  const std::string errorPage = "<html><body><h1>502 Bad Gateway</h1><p>upstream <b>gone</body></html>";
  for (const std::string& body : {entityDoc, bombDoc, undefinedEntity, errorPage, std::string("not xml at all")}) {
    SCOPED_TRACE(body);
    ASSERT_TRUE(check(body));
    EXPECT_TRUE(prompts.empty());
    EXPECT_FALSE(mgr.isForceUpdate());
    EXPECT_TRUE(rm.regSwitch());
    EXPECT_FALSE(rm.updateURLString());
  }
  // The connection breaks off: the caller is told all the same.
  ASSERT_TRUE(svc.setVersionFile(versionFile("99", "99")));
  // The stored file would prompt and force if it arrived, so the checks below show that nothing
  // was read. runCheck is used because the file is already in place.
  ASSERT_TRUE(svc.injectFault("/iphone/version.xml", test::TestService::Fault::Close));
  ASSERT_TRUE(runCheck(std::nullopt));
  EXPECT_TRUE(prompts.empty());
  EXPECT_FALSE(mgr.isForceUpdate());
  EXPECT_TRUE(rm.regSwitch());
}

TEST_F(VersionCheckTest, OnlyWebAndStoreLinksAreStoredOrOpened) {
  // None of these is an http, https or store link; the last two have no scheme at all.
  for (const char* link : {"javascript:alert(1)", "file:///etc/passwd", "vond-update", "-oProxyCommand=x"}) {
    SCOPED_TRACE(link);
    // Each turn answers its prompt and so stores a time, which would hold back the next prompt.
    // Removing it gives four prompts for four links.
    UserDefaults::standard().remove(kVersionUpdateTimeKey);
    ASSERT_TRUE(check(versionFile(number(build + 0.1), std::nullopt, std::string(link)), 1));
    EXPECT_FALSE(rm.updateURLString());
    // Pressing OK counts as an answer even when the link was refused and nothing opened.
    EXPECT_TRUE(answeredAt());
  }
  EXPECT_EQ(prompts.size(), 4u);
  EXPECT_TRUE(platform::recordedURLs().empty());
}

TEST_F(VersionCheckTest, RegistrationSwitchFollowsTheFile) {
  // A leading blank or leading zeros do not matter: " y" and "007" are on. An element that is left
  // out switches registration off instead of keeping the old value.
  const std::pair<std::optional<std::string>, bool> cases[] = {
      {"YES", true}, {"true", true}, {"1", true}, {" y", true}, {"NO", false},
      {"0", false},  {"", false},    {std::nullopt, false},     {"007", true},
  };
  for (const auto& [text, on] : cases) {
    SCOPED_TRACE(text.value_or("<absent>"));
    // Starts from the opposite value, so each row passes only if the check really wrote the
    // switch.
    rm.setRegSwitch(!on);
    ASSERT_TRUE(check(versionFile(number(build), std::nullopt, std::nullopt, text)));
    EXPECT_EQ(rm.regSwitch(), on);
  }
}

TEST(VersionNumbers, ComparedAsDecimalNumbers) {
  // The number at the start of the text counts and the rest is ignored: "1.2.3" stops at the
  // second dot, "3.5beta" at the b, and "0x10" at the x, which leaves 0. Words that some parsers
  // take as numbers, such as "inf", give 0 too.
  const std::pair<const char*, float> cases[] = {
      {"1.2", 1.2f}, {" 1.10", 1.1f}, {"2", 2.0f},   {"1.2.3", 1.2f}, {"abc", 0.0f},
      {"", 0.0f},    {"0x10", 0.0f},  {"inf", 0.0f}, {"-1.5", -1.5f}, {"3.5beta", 3.5f},
  };
  for (const auto& [text, value] : cases) EXPECT_FLOAT_EQ(VondVersionManager::floatValue(text), value) << text;
  // The part after the dot is a decimal fraction, not a counter: "1.10" is 1.1 and so older than
  // "1.2". A version file has to be numbered with that in mind.
  EXPECT_LT(VondVersionManager::floatValue("1.10"), VondVersionManager::floatValue("1.2"));
}

}  // namespace
}  // namespace vond
