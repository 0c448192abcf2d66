// Registration, feedback and version file; restart, the demo account and --help.
#include <cstdio>
#include <fstream>

#include "tests/testsvc/Fixture.h"

namespace vond::test {
namespace {

using WebTest = StandInTest;

// Walks the reply codes of registration and then signs in, since a good reply alone would not
// prove that the account exists.
TEST_F(WebTest, RegistrationAnswersTheShortTextFormAndMakesTheAccount) {
  auto [base, path] = splitUrl(svc->webUrl());
  auto c = peer->http(base);
  auto reg = [&](const std::string& mobile, const std::string& pw, const std::string& re) {
    auto r = c.Post((path + "/register/mobile?ajax=1&source=mvond").c_str(),
                    httplib::Params{{"mobile", mobile}, {"password", pw}, {"repassword", re}});
    // EXPECT does not leave the lambda, so a lost connection is reported here and the empty string
    // then fails the caller's comparison as well.
    EXPECT_TRUE(r);
    return r ? r->body : std::string();
  };
  EXPECT_EQ(reg("13900000000", "newpass", "newpass"), "a:0,b");
  // The same number again: -3 is the answer for an account that already exists.
  EXPECT_EQ(reg("13900000000", "newpass", "newpass"), "a:-3,b");
  // This number has 10 digits where the others have 11, and gets -6. The next call differs in the
  // repeated password and gets -7.
  EXPECT_EQ(reg("1390000000", "newpass", "newpass"), "a:-6,b");
  EXPECT_EQ(reg("13900000001", "newpass", "other"), "a:-7,b");
  auto r = peer->login("13900000000", "newpass");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->error()->code(), 0);
  EXPECT_EQ(r->status(), 20);
  // A reply body of a test's choice for the next two; the account is still made.
  ASSERT_TRUE(svc->injectReplyBody("/register/mobile", "a:1,b,c", 2));
  // Two injected replies are used up by two calls. The third call gets the service's own answer
  // again, and its -3 shows that the account was made behind the injected text.
  EXPECT_EQ(reg("13900000002", "newpass", "newpass"), "a:1,b,c");
  EXPECT_EQ(reg("13900000002", "newpass", "newpass"), "a:1,b,c");
  EXPECT_EQ(reg("13900000002", "newpass", "newpass"), "a:-3,b");
}

// Checks that the query string is decoded, that order is kept and that a pair with an empty value
// is not dropped.
TEST_F(WebTest, FeedbackPairsAreRecordedInOrder) {
  std::string url = svc->webUrl() +
                    "/audit/phoneFeedback.action?fb.platform=1&fb.name=13800000001&fb.email=13800000001"
                    "&fb.content=great%20app&fb.reserve1=1.000000&fb.reserve2=&fb.reserve3=x86_64%20%201.0&fb.text=%20";
  Answer a = peer->get(url);
  EXPECT_EQ(a.status, 200);
  auto fb = svc->feedback();
  // Must stop the test when it fails, because fb[0] is read below.
  ASSERT_EQ(fb.size(), 1u);
  // The values are the decoded ones: "%20" becomes one blank, so "x86_64%20%201.0" holds two. A
  // vector of pairs is compared, not a map, because a map would hide a change of order.
  std::vector<std::pair<std::string, std::string>> want = {
      {"fb.platform", "1"}, {"fb.name", "13800000001"}, {"fb.email", "13800000001"},
      {"fb.content", "great app"}, {"fb.reserve1", "1.000000"}, {"fb.reserve2", ""},
      {"fb.reserve3", "x86_64  1.0"}, {"fb.text", " "}};
  EXPECT_EQ(fb[0], want);
}

TEST_F(WebTest, VersionFileIsSettable) {
  Answer before = peer->get(svc->webUrl() + "/iphone/version.xml");
  EXPECT_EQ(before.status, 200);
  // Before anything is set, the service already serves a version file of its own.
  EXPECT_NE(before.body.find("<version>"), std::string::npos);
  const std::string xml = "<v><version>9.9</version><miniver>2.0</miniver><regfunction>NO</regfunction></v>";
  ASSERT_TRUE(svc->setVersionFile(xml));
  // The whole body is compared, so the text has to come back unchanged rather than parsed and
  // written anew.
  EXPECT_EQ(peer->get(svc->webUrl() + "/iphone/version.xml").body, xml);
}

// Uploads through the normal path, restarts the service and reads the same file id back, which
// covers both the account and the stored bytes.
TEST_F(WebTest, RestartKeepsAccountsAndFiles) {
  std::string docs = folderId("/document");
  auto up = upload(docs, "kept.txt", "still here after a restart");
  ASSERT_NE(up, nullptr);
  ASSERT_EQ(up->error()->code(), 0);
  ASSERT_TRUE(svc->restart());
  Peer again(*svc);
  // Signs in again after the restart and puts the new id in the fixture's session, so the test
  // does not depend on an old session living on.
  session = again.session(kUser, kPassword);
  ASSERT_FALSE(session.empty());
  auto rd = openRead(docs, up->file()->id(), "kept.txt");
  ASSERT_NE(rd, nullptr);
  ASSERT_EQ(rd->error()->code(), 0);
  EXPECT_EQ(again.get(again.readUrl(rd->fileToken())).body, "still here after a restart");
}

TEST_F(WebTest, ControlFilesCanComeFromALocalFile) {
  auto src = svc->folder() / "src.bin";
  std::string content;
  // The step of 7 is odd, so the bytes run through all 256 values before they repeat, zero and
  // line breaks included. A text-mode copy or one that stops at a zero byte would show.
  for (int i = 0; i < 600000; ++i) content.push_back(static_cast<char>(i * 7));
  {
    // The inner block closes the stream, and so flushes it, before the service is told to read the
    // file.
    std::ofstream out(src, std::ios::binary);
    out << content;
  }
  std::string docs = folderId("/document");
  std::string id = svc->createFileFrom(kUser, docs, "src.bin", src);
  ASSERT_FALSE(id.empty());
  EXPECT_TRUE(svc->createFileFrom(kUser, docs, "src.bin", src).empty()) << "the name is taken";
  // A name with a path in it is refused. The expected use of space at the end, 600000 bytes, also
  // shows that neither refused call added a second copy.
  EXPECT_TRUE(svc->createFileFrom(kUser, docs, "../src.bin", src).empty());
  auto rd = openRead(docs, id, "src.bin");
  ASSERT_EQ(rd->error()->code(), 0);
  // Compared inside EXPECT_TRUE so that a mismatch does not print 600000 bytes of binary data.
  EXPECT_TRUE(peer->get(peer->readUrl(rd->fileToken())).body == content);
  EXPECT_EQ(svc->accountInfo(kUser)["used"], std::to_string(content.size()));
}

// Needs options of its own, so it starts a separate service instead of using the fixture.
TEST(TestServiceTest, DemoAccountHasSampleFilesAndEnvironmentIsSet) {
  TestService::Options o;
  o.demoUser = "demo";
  o.demoPassword = "demo-pass";
  TestService svc(o);
  ASSERT_TRUE(svc.isRunning()) << svc.startError();
  Peer peer(svc);
  EXPECT_FALSE(peer.session("demo", "demo-pass").empty());
  EXPECT_FALSE(svc.findId("demo", "/picture/sunrise.jpg").empty());
  EXPECT_FALSE(svc.findId("demo", "/document/Projects").empty());
  EXPECT_FALSE(svc.findId("demo", "/file/archive-old.txt").empty());
  EXPECT_EQ(std::string(getenv("VOND_FILE_URL")), svc.fileUrl());
  // The pattern holds "%d" in place of the node number, so one variable covers the nodes.
  EXPECT_EQ(std::string(getenv("VOND_NODE_URL")), svc.nodeUrlPattern());
  EXPECT_NE(svc.nodeUrlPattern().find("%d"), std::string::npos);
  // rfind with position 0 tests for a prefix; the port behind it is not fixed.
  EXPECT_EQ(std::string(getenv("VOND_LOGIN_URL")).rfind("https://127.0.0.1:", 0), 0u);
  EXPECT_EQ(std::string(getenv("VOND_CA_FILE")), svc.caFile());
  // The file server's address ends in a path part, which is why requests are built by appending to
  // it.
  EXPECT_EQ(svc.fileUrl().substr(svc.fileUrl().size() - 2), "/3");
}

TEST(TestServiceTest, HelpDocumentsEveryFlag) {
  // The path macro has to be a string literal, since it is joined with the arguments at compile
  // time.
  FILE* p = popen(VOND_TESTSVC_PATH " --help", "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  EXPECT_EQ(pclose(p), 0);
  for (const char* flag : {"--data", "--cert", "--key", "--login-port", "--file-port", "--node-port",
                           "--control-port", "--nodes", "--session-ttl", "--ticket-ttl", "--space",
                           "--version-file", "--demo", "--quiet", "--help"})
    EXPECT_NE(out.find(flag), std::string::npos) << flag;
  FILE* bad = popen(VOND_TESTSVC_PATH " --no-such-flag 2>/dev/null", "r");
  ASSERT_NE(bad, nullptr);
  // The output is read to its end before pclose, so the program is not cut off by a closed pipe
  // and its own exit status is what gets checked.
  while (fread(buf, 1, sizeof buf, bad) > 0) {
  }
  EXPECT_NE(pclose(bad), 0);
}

}  // namespace
}  // namespace vond::test
