/*
 * Runs client tests against a service process of their own and drives them from the test's thread.
 * SetUp binds the main run loop to that thread and resets the shared manager, which outlives a
 * single test and is therefore reset again in TearDown. signedIn creates an account, signs in
 * through signIn and awaitLogin, and empties the request log, so requests() then shows what the
 * test itself caused. Waiting goes through runUntil, which keeps the loop turning.
 */
#pragma once
// A fresh home, a stand-in of the service and a signed-in service client.

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "tests/client/ClientTestHome.h"
#include "platform/core/FileManager.h"
#include "platform/core/Log.h"
#include "client/ResourceManager.h"
#include "platform/core/RunLoop.h"
#include "tests/client/SvrTestSupport.h"
#include "client/VondSvrManager.h"

namespace vond::test {

constexpr const char* kFixedAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1;  ios_vond)";

class SvrFixture : public ::testing::Test {
 protected:
  explicit SvrFixture(TestCertificates::Kind loginCertificate = TestCertificates::Kind::Good)
      : svc(loginCertificate), ctl(svc) {}

  void SetUp() override {
    platform::RunLoop::main().bindToCurrentThread();
    mgr.resetForTests();
    platform::setLogSink([this](const std::string& line) {
      // Log lines can come from other threads while clientLog reads them, so both sides take
      // logMutex.
      std::lock_guard<std::mutex> lock(logMutex);
      logLines.push_back(line);
    });
  }
  void TearDown() override {
    platform::setLogSink(nullptr);
    mgr.resetForTests();
    platform::RunLoop::main().resetForTests();
  }

  bool runUntil(const std::function<bool()>& done, double seconds = 30) {
    return platform::RunLoop::main().runUntil(done, seconds);
  }

  // Starts a full sign-in and waits for its result; returns the status.
  int signIn(const std::string& user, const std::string& password) {
    rm.setUserName(user);
    rm.setUserPassword(password);
    return awaitLogin([this] { mgr.loginSvrProc(); });
  }
  int awaitLogin(const std::function<void()>& start) {
    // Stays -1 when no result arrives in time, which matches neither 20 nor 21.
    int status = -1;
    loginResults = 0;
    mgr.setFinishedLoginTarget(this);
    mgr.setFinishedLoginAction([this, &status](int s) {
      status = s;
      ++loginResults;
    });
    start();
    EXPECT_TRUE(runUntil([&] { return loginResults > 0; }));
    // A second result would show up on the next turns.
    platform::RunLoop::main().runFor(0.05);
    // The action refers to the local status, so it has to be removed before this returns; a late
    // result would write to a variable that is gone.
    mgr.setFinishedLoginAction(nullptr);
    mgr.setFinishedLoginTarget(nullptr);
    return status;
  }

  // An account that is signed in.
  void signedIn(const std::string& user = "alice", const std::string& password = "pw-alice") {
    ctl.account(user, password);
    // A failed ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_EQ(signIn(user, password), 20);
    ASSERT_EQ(mgr.errCode(), 0);
    ctl.clearLog();
  }

  std::vector<LogLine> requests(const std::string& path) {
    std::vector<LogLine> out;
    for (auto& l : ctl.log())
      if (l.path == path) out.push_back(l);
    return out;
  }

  std::string clientLog() {
    std::lock_guard<std::mutex> lock(logMutex);
    std::string all;
    for (const auto& l : logLines) all += l + "\n";
    return all;
  }

  ClientTestHome home;
  ServiceProcess svc;
  // Built from svc, so it must stay declared after it.
  ServiceControl ctl;
  VondSvrManager& mgr = VondSvrManager::sharedManager();
  ResourceManager& rm = ResourceManager::sharedManager();
  int loginResults = 0;
  std::mutex logMutex;
  std::vector<std::string> logLines;
};

}  // namespace vond::test
