/*
 * Checks device facts and the URL filter, both of which depend on state shared by the whole
 * process: an environment variable, a version override and a recording switch. A changed variable
 * counts only after reload(), and each test ends by clearing what it set so that later tests start
 * clean.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "platform/core/AppEnvironment.h"
#include "platform/core/Device.h"
#include "platform/core/UrlOpener.h"

namespace vond {
namespace {

using namespace platform;

TEST(DeviceTest, IdiomFollowsTheSettingAndFactsAreFilled) {
  ::unsetenv("VOND_DEVICE");
  AppEnvironment::shared().reload();
  EXPECT_EQ(Device::idiom(), DeviceIdiom::Phone);
  EXPECT_TRUE(Device::isPhone());
  ::setenv("VOND_DEVICE", "pad", 1);
  AppEnvironment::shared().reload();
  EXPECT_TRUE(Device::isPad());
  EXPECT_FALSE(Device::isPhone());
  ::unsetenv("VOND_DEVICE");
  AppEnvironment::shared().reload();

  EXPECT_FALSE(Device::machineName().empty());
  EXPECT_FALSE(Device::systemVersion().empty());
  EXPECT_GT(Device::systemVersionNumber(), 0.0);
  // Kept so that the last version check can show the real value returning once the override ends.
  const std::string kernel = Device::systemVersion();
  Device::setSystemVersionForTests("3.1.3");
  EXPECT_EQ(Device::systemVersion(), "3.1.3");
  // Only the first two parts form the number: "3.1.3" gives 3.1.
  EXPECT_DOUBLE_EQ(Device::systemVersionNumber(), 3.1);
  Device::setSystemVersionForTests("");
  EXPECT_EQ(Device::systemVersion(), kernel);
  // The bundle version reads as a decimal number (it is compared as one).
  std::string v = Device::bundleVersion();
  // std::stod would read "1.2.3" as 1.2 without complaint, so the single point is checked
  // separately.
  EXPECT_EQ(std::count(v.begin(), v.end(), '.'), 1) << v;
  EXPECT_GT(std::stod(v), 0.0);
  EXPECT_EQ(Device::buildNumber().rfind(v, 0), 0u);
}

TEST(UrlOpenerTest, OnlyWebAndStoreUrlsAreHandedOn) {
  setRecordingForTests(true);
  clearRecordedURLs();
  const std::pair<const char*, bool> cases[] = {
      {"http://127.0.0.1/share?x=1", true},
      {"HTTPS://127.0.0.1/", true},
      {"itms-apps://store.localhost/WebObjects/MZStore.woa/wa/viewContentsUserReviews?id=1", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"sms:123", false},
      {"-x", false},
      {"http:", false},
      {"http://a/\nb", false},
      {"", false},
  };
  std::vector<std::string> expected;
  for (auto& [url, ok] : cases) {
    EXPECT_EQ(openURL(url), ok) << url;
    EXPECT_EQ(canOpenURL(url), ok) << url;
    // Accepted URLs are expected once, in order and with their case unchanged; an entry added by
    // canOpenURL would break the match.
    if (ok) expected.push_back(url);
  }
  EXPECT_EQ(recordedURLs(), expected);
  clearRecordedURLs();
  setRecordingForTests(false);
}

}  // namespace
}  // namespace vond
