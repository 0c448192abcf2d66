// Sign-in, renewed sign-in and sign-out against the stand-in's HTTPS login
// server.

#include "tests/client/SvrFixture.h"
#include "client/VondGlobalsCls.h"

namespace vond::test {
namespace {

using SignInTest = SvrFixture;

TEST_F(SignInTest, SuccessReportsTheAccountsStatusAndKeepsTheSession) {
  for (int status : {20, 21}) {
    SCOPED_TRACE(status);
    std::string user = "user" + std::to_string(status);
    ctl.account(user, "pw-" + user, status);
    // Emptied in each round, so the single "/login" counted below is the one from this round.
    ctl.clearLog();
    EXPECT_EQ(signIn(user, "pw-" + user), status);
    EXPECT_EQ(mgr.errCode(), 0);
    EXPECT_TRUE(mgr.isLogin());
    EXPECT_FALSE(mgr.sessionID().empty());
    // The session is kept twice, in the manager and in the settings, and the two must agree: a
    // renewed sign-in later takes the stored one.
    EXPECT_EQ(rm.vondSessionID().value_or(""), mgr.sessionID());
    EXPECT_EQ(rm.loginStatus(), status);

    auto logins = requests("/login");
    ASSERT_EQ(logins.size(), 1u);
    const LogLine& l = logins[0];
    EXPECT_EQ(l.method, "POST");
    EXPECT_EQ(l.header("User-Agent"), kFixedAgent);
    EXPECT_EQ(l.field("email"), user);
    // The stand-in accepted the digest (it checks Base64 of the MD5) and
    // masks it in its log.
    EXPECT_FALSE(l.field("password").empty());
    EXPECT_EQ(l.field("type"), "3");
    EXPECT_EQ(l.field("cid"), "55885");
    EXPECT_EQ(l.field("deviceId"), rm.deviceID());
    EXPECT_TRUE(isLowerHex(l.field("deviceId"), 32));
    // In the second round the manager still has the session of the first, yet a full sign-in must
    // send the field empty.
    EXPECT_EQ(l.field("sessionId"), "");
  }
  // The same device id at every sign-in.
  auto all = requests("/login");
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.back().field("deviceId"), rm.deviceID());
}

TEST_F(SignInTest, LocalSignOutForgetsTheSessionAndSendsNothing) {
  ctl.account("leaver", "pw-leaver", 20);
  ASSERT_EQ(signIn("leaver", "pw-leaver"), 20);
  // Fetches real user info first, so that there is something for clearSession to forget.
  ASSERT_TRUE(mgr.getSpaceProc());
  ASSERT_NE(mgr.vondUserInfo(), nullptr);
  ctl.clearLog();
  mgr.clearSession();
  EXPECT_TRUE(mgr.sessionID().empty());
  EXPECT_FALSE(mgr.isLogin());
  auto info = mgr.vondUserInfo();
  // Either form counts as forgotten: no record, or one whose total is 0.
  EXPECT_TRUE(!info || info->totalPersistSpace() == 0);
  EXPECT_TRUE(requests("/logout").empty());
}

TEST_F(SignInTest, WrongPasswordLeavesTheStoredSessionAlone) {
  ctl.account("bob", "right");
  // Plants an earlier session and the status 21, both different from what a sign-in as bob would
  // bring, so an overwrite would be noticed.
  rm.setVondSessionID("earlier-session");
  rm.setLoginStatus(21);
  // A refused sign-in also reports 20. The status alone does not tell success from failure;
  // errCode does, here with 3000.
  EXPECT_EQ(signIn("bob", "wrong"), 20);
  EXPECT_EQ(mgr.errCode(), 3000);
  EXPECT_FALSE(mgr.isLogin());
  EXPECT_EQ(rm.vondSessionID().value_or(""), "earlier-session");
  EXPECT_EQ(rm.loginStatus(), 21);
}

// A reply that does not count is errCode 1 with status 20.
TEST_F(SignInTest, UnusableRepliesCountAsNoReply) {
  ctl.account("carol", "pw");
  struct Case {
    const char* kind;
    int value;
  } cases[] = {{"status", 500}, {"empty", 0}, {"garbage", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    ctl.fault("/login", c.kind, c.value);
    // Starts from 77, so the 1 checked below must have been written by this sign-in.
    mgr.setErrCode(77);
    EXPECT_EQ(signIn("carol", "pw"), 20);
    EXPECT_EQ(mgr.errCode(), 1);
    EXPECT_FALSE(rm.vondSessionID());
  }
}

TEST_F(SignInTest, UnreachableLoginServerIsNoReply) {
  // A port nobody listens on: the control port of a stand-in that is gone.
  int deadPort;
  {
    ServiceProcess other;
    deadPort = other.loginPort();
  }
  setenv("VOND_LOGIN_URL", ("https://127.0.0.1:" + std::to_string(deadPort)).c_str(), 1);
  platform::AppEnvironment::shared().reload();
  EXPECT_EQ(signIn("nobody", "pw"), 20);
  EXPECT_EQ(mgr.errCode(), 1);
}

TEST_F(SignInTest, RenewedSignInReportsTheStoredStatusWithoutASecondRequest) {
  ctl.account("dave", "pw", 21);
  ASSERT_EQ(signIn("dave", "pw"), 21);
  std::string session = mgr.sessionID();
  ctl.clearLog();
  // Empties only the manager's copy. The renewed sign-in has to take the session from the
  // settings, send it and put it back into the manager.
  mgr.setSessionID("");
  EXPECT_EQ(awaitLogin([this] { mgr.reloginSvrProc(); }), 21);
  EXPECT_EQ(loginResults, 1);
  EXPECT_EQ(mgr.errCode(), 0);
  EXPECT_EQ(mgr.sessionID(), session);
  EXPECT_EQ(rm.vondSessionID().value_or(""), session);
  EXPECT_EQ(ctl.paths(), std::vector<std::string>{"/relogin"});
  EXPECT_EQ(requests("/relogin")[0].field("sessionId"), session);
}

// A failed renewed sign-in turns into exactly one full sign-in, which alone
// tells the receiver.
TEST_F(SignInTest, FailedRenewedSignInFallsBackToOneFullSignIn) {
  ctl.account("erin", "pw", 20);
  // Set by hand because awaitLogin is called without signIn; the full sign-in that follows the
  // failed one needs both.
  rm.setUserName("erin");
  rm.setUserPassword("pw");
  struct Case {
    const char* name;
    // Run at the start of its round and not when the table is built, because the full sign-in of
    // the round before stores a new session.
    std::function<void()> arrange;
  } cases[] = {
      {"unknown session", [this] { rm.setVondSessionID("no-such-session"); }},
      {"no reply", [this] {
         rm.setVondSessionID(ctl.session("erin"));
         ctl.fault("/relogin", "status", 502);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    ctl.clearLog();
    EXPECT_EQ(awaitLogin([this] { mgr.reloginSvrProc(); }), 20);
    // The failed first attempt must not report anything, or the receiver would hear of one sign-in
    // twice.
    EXPECT_EQ(loginResults, 1);
    EXPECT_EQ(mgr.errCode(), 0);
    EXPECT_EQ(ctl.paths(), (std::vector<std::string>{"/relogin", "/login"}));
    EXPECT_EQ(rm.vondSessionID().value_or(""), mgr.sessionID());
  }
}

TEST_F(SignInTest, SecretsAppearNowhereInSettingsOrLog) {
  ctl.account("frank", "Pa55-secret-word");
  ASSERT_EQ(signIn("frank", "Pa55-secret-word"), 20);
  ASSERT_TRUE(mgr.listSvrRecords("/", 0));
  std::string session = mgr.sessionID();
  std::string digest = VondGlobalsCls::getVondPassword("Pa55-secret-word");
  // Puts the three secrets into one log message on purpose, so the search below tests the masking
  // and not just that nobody logged them.
  platform::vlog("probe %s %s %s", session.c_str(), digest.c_str(), "Pa55-secret-word");
  std::string settings = home.settingsText();
  std::string log = clientLog();
  // Shows that the message did reach the captured log. Without this, an empty log would pass the
  // checks that follow.
  EXPECT_NE(log.find("probe"), std::string::npos);
  for (const std::string& secret : {std::string("Pa55-secret-word"), digest, session}) {
    SCOPED_TRACE(secret);
    EXPECT_EQ(settings.find(secret), std::string::npos);
    EXPECT_EQ(log.find(secret), std::string::npos);
  }
}

TEST_F(SignInTest, WithoutReceiverTheSessionIsStillKept) {
  ctl.account("gina", "pw", 21);
  rm.setUserName("gina");
  rm.setUserPassword("pw");
  // An action without a target must not be called, but the session has to be kept as usual.
  mgr.setFinishedLoginTarget(nullptr);
  mgr.setFinishedLoginAction([this](int) { ++loginResults; });
  mgr.loginSvrProc();
  // With no result to wait for, isLogin is the sign that the reply has been handled. The short run
  // afterwards gives a stray call time to show up in the count.
  EXPECT_TRUE(runUntil([this] { return mgr.isLogin(); }));
  platform::RunLoop::main().runFor(0.05);
  EXPECT_EQ(loginResults, 0);
  EXPECT_EQ(rm.loginStatus(), 21);
  EXPECT_EQ(rm.vondSessionID().value_or(""), mgr.sessionID());
}

TEST_F(SignInTest, SignOutClearsTheSessionButNotTheStoredOne) {
  signedIn("hank", "pw");
  // Copied before the sign-out, which empties the manager's session; the copy is compared with the
  // stored one and with the one sent.
  std::string session = mgr.sessionID();
  mgr.logoutSvrProc();
  EXPECT_TRUE(runUntil([this] { return !mgr.isLogin(); }));
  EXPECT_EQ(mgr.sessionID(), "");
  // Unlike the manager's copy, the stored session outlives a sign-out.
  EXPECT_EQ(rm.vondSessionID().value_or(""), session);
  ASSERT_EQ(requests("/logout").size(), 1u);
  EXPECT_EQ(requests("/logout")[0].field("sessionId"), session);
}

class WrongHostSignInTest : public SvrFixture {
 protected:
  // The service runs as usual; only the host named in its login certificate is wrong.
  WrongHostSignInTest() : SvrFixture(TestCertificates::Kind::WrongHost) {}
};

TEST_F(WrongHostSignInTest, CertificateForAnotherHostIsRefused) {
  ctl.account("ivan", "pw");
  EXPECT_EQ(signIn("ivan", "pw"), 20);
  EXPECT_EQ(mgr.errCode(), 1);
  EXPECT_FALSE(mgr.isLogin());
  // The connection is refused while it is being set up, so the name and password digest never
  // leave the client. To the caller it looks like an unreachable server: status 20 and errCode 1.
  EXPECT_TRUE(requests("/login").empty());
}

}  // namespace
}  // namespace vond::test
