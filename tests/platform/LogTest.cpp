/*
 * Checks that log lines reach the sink whole, formatted and with registered secrets masked. The
 * fixture routes lines into lines_ for the length of a test, and the tests compare that vector.
 * The fixture does not clear secrets, so a test must remove those it registers.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/core/Log.h"

namespace vond {
namespace {

using namespace platform;

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setLogSink([this](const std::string& l) { lines_.push_back(l); });
  }
  void TearDown() override { setLogSink(nullptr); }
  std::vector<std::string> lines_;
};

TEST_F(LogTest, FormatsOneLinePerCall) {
  vlog("retcode:%d", 404);
  vlog("%s %s", "a", "b");
  // Far longer than the other lines, to show that output is not cut at a small fixed buffer size.
  vlog("%s", std::string(5000, 'x').c_str());
  ASSERT_EQ(lines_.size(), 3u);
  EXPECT_EQ(lines_[0], "retcode:404");
  EXPECT_EQ(lines_[1], "a b");
  EXPECT_EQ(lines_[2].size(), 5000u);
}

TEST_F(LogTest, RegisteredSecretsNeverAppear) {
  const std::string password = "hunter2";
  const std::string session = "SESSION-abc123";
  const std::string digest = "X03MO1qnZdYdgyfeuILPmQ==";
  addLogSecret(password);
  addLogSecret(session);
  addLogSecret(digest);
  addLogSecret("");  // ignored
  vlog("login %s/%s with %s", "alice", password.c_str(), digest.c_str());
  vlog("sid=%s;sid=%s", session.c_str(), session.c_str());
  vlog("%s", ("prefix" + password + "suffix").c_str());
  for (const std::string& l : lines_) {
    EXPECT_EQ(l.find(password), std::string::npos) << l;
    EXPECT_EQ(l.find(session), std::string::npos) << l;
    EXPECT_EQ(l.find(digest), std::string::npos) << l;
  }
  EXPECT_EQ(lines_[0], "login alice/*** with ***");
  EXPECT_EQ(lines_[1], "sid=***;sid=***");
  EXPECT_EQ(redactLogSecrets("x" + session), "x***");

  // A secret registered twice stays masked until removed twice.
  addLogSecret(password);
  // Two registrations minus one leaves one, so the password is still masked; the next removal
  // brings the count to zero.
  removeLogSecret(password);
  vlog("%s", password.c_str());
  EXPECT_EQ(lines_.back(), "***");
  removeLogSecret(password);
  vlog("%s", password.c_str());
  EXPECT_EQ(lines_.back(), password);
  removeLogSecret(session);
  removeLogSecret(digest);
}

TEST_F(LogTest, LongerSecretMaskedWholeWhenItContainsAShorterOne) {
  addLogSecret("abc");
  addLogSecret("xxabcxx");
  // Masking abc first would give "xx***xx ***" and leave the edges of the longer secret readable.
  vlog("xxabcxx abc");
  EXPECT_EQ(lines_.back(), "*** ***");
  removeLogSecret("abc");
  removeLogSecret("xxabcxx");
}

TEST_F(LogTest, ConcurrentLinesStayWhole) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) vlog("thread %d line %d", t, i);
    });
  for (auto& th : threads) th.join();
  // Four threads times 200 lines. lines_ has no lock, so the count relies on the sink being called
  // by one thread at a time.
  EXPECT_EQ(lines_.size(), 800u);
  for (auto& l : lines_) EXPECT_EQ(l.rfind("thread ", 0), 0u) << l;
}

}  // namespace
}  // namespace vond
