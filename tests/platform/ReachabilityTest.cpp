// Reachability flags: the override for tests and the loopback route.

#include "platform/net/Reachability.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "tests/platform/HttpTestSupport.h"

namespace vond::test {
namespace {

using platform::Reachability;

// Drives reachability through an environment variable and a test override. TearDown clears only
// the override, so a test has to set the environment itself before its first check.
class ReachabilityTest : public HttpFixture {
 protected:
  void TearDown() override { Reachability::setOverrideForTests(std::nullopt); }
  // Sets the variable, or removes it for null, then reloads the shared environment so that the
  // change is seen.
  void setEnv(const char* value) {
    if (value)
      ::setenv("VOND_REACHABILITY", value, 1);
    else
      ::unsetenv("VOND_REACHABILITY");
    platform::AppEnvironment::shared().reload();
  }
};

TEST_F(ReachabilityTest, EnvironmentForcesTheAnswer) {
  setEnv("down");
  // Loopback is normally reachable, so false here can only come from the forced state.
  EXPECT_FALSE(Reachability::flagsForHost("127.0.0.1").reachable);
  EXPECT_FALSE(Reachability::flagsForDefaultRoute().reachable);
  EXPECT_EQ(Reachability::forcedState(), std::optional<bool>(false));

  setEnv("up");
  // An empty host is unreachable when nothing is forced, which makes it the telling case for "up".
  auto up = Reachability::flagsForHost("");
  EXPECT_TRUE(up.reachable);
  EXPECT_FALSE(up.connectionRequired);
  EXPECT_FALSE(up.cellular);
  EXPECT_TRUE(Reachability::flagsForDefaultRoute().reachable);

  setEnv("sideways");  // not a forcing value: the real state counts
  EXPECT_EQ(Reachability::forcedState(), std::nullopt);
  EXPECT_FALSE(Reachability::flagsForHost("").reachable);
}

TEST_F(ReachabilityTest, TestOverrideBeatsTheEnvironment) {
  setEnv("up");
  Reachability::setOverrideForTests(false);
  EXPECT_FALSE(Reachability::flagsForHost("localhost").reachable);
  // Clearing the override uncovers the environment's "up" again; it does not return to the real
  // state.
  Reachability::setOverrideForTests(std::nullopt);
  EXPECT_TRUE(Reachability::flagsForHost("").reachable);
}

TEST_F(ReachabilityTest, LoopbackIsReachableAndNotCellular) {
  setEnv(nullptr);
  for (const char* host : {"127.0.0.1", "localhost"}) {
    SCOPED_TRACE(host);
    auto f = Reachability::flagsForHost(host);
    EXPECT_TRUE(f.reachable);
    EXPECT_FALSE(f.connectionRequired);
    EXPECT_FALSE(f.cellular);
  }
  EXPECT_FALSE(Reachability::flagsForHost("").reachable);
}

}  // namespace
}  // namespace vond::test
