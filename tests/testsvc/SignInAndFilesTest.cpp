// Sign-in on the HTTPS login server and the file server's folder operations.
#include <set>

#include "tests/testsvc/Fixture.h"

namespace vond::test {
namespace {

using SignInTest = StandInTest;

// A table of sign-ins. Wrong password, empty password and unknown user share code 3000, so the
// reply does not tell which part was wrong.
TEST_F(SignInTest, AnswersByNameAndPasswordDigest) {
  // The third argument is the account status, which the login reply gives back: 21 here, against
  // 20 for the fixture's account.
  ASSERT_TRUE(svc->createAccount("13800000021", "other-pw", 21));
  struct Case {
    const char* user;
    const char* password;
    int code;
    int status;
  } cases[] = {
      {kUser, kPassword, 0, 20},
      {"13800000021", "other-pw", 0, 21},
      {kUser, "secret-2", 3000, 0},
      {kUser, "", 3000, 0},
      {"13899999999", kPassword, 3000, 0},
  };
  std::set<std::string> sessions;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.user) + " / " + c.password);
    auto r = peer->login(c.user, c.password);
    // A refusal is still a parsed message, so null here would mean that the exchange itself
    // failed.
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->error()->code(), c.code);
    // The status column is compared just for accepted logins; the 0 in the refused rows is a
    // filler.
    if (c.code == 0) {
      EXPECT_EQ(r->status(), c.status);
      EXPECT_EQ(r->sessionId().size(), 32u);
      // The insert reports false for an id already seen, which would mean that two sign-ins shared
      // a session.
      EXPECT_TRUE(sessions.insert(r->sessionId()).second) << "a new session id each time";
    } else {
      EXPECT_FALSE(r->hasSessionId());
    }
  }
}

TEST_F(SignInTest, LoginWithoutPasswordFieldIsRefused) {
  // Leaves the field out, unlike the empty password in the table above, which still sends the
  // digest of an empty string.
  auto req = LoginRequest::builder().setEmail(kUser).setType(3).setDeviceId("d").setCid("55885").build();
  auto a = peer->loginPost("/login", req->data());
  // The HTTP status stays 200; the refusal is in the message's error code.
  ASSERT_EQ(a.status, 200);
  EXPECT_EQ(LoginResponse::tryParseFromData(a.body)->error()->code(), 3000);
}

// Follows one session through use, logout and reuse, then a second one through expiry.
TEST_F(SignInTest, ReloginAndLogoutFollowTheSession) {
  auto relogin = [&](const std::string& sid) {
    auto a = peer->loginPost("/relogin", ReLoginRequest::builder().setSessionId(sid).build()->data());
    auto r = ReLoginResponse::tryParseFromData(a.body);
    // Code -1 marks a reply that could not be parsed, so it cannot pass for success.
    return r ? r->error()->code() : -1;
  };
  auto logout = [&](const std::string& sid) {
    auto a = peer->loginPost("/logout", LogoutRequest::builder().setSessionId(sid).build()->data());
    auto r = LogoutResponse::tryParseFromData(a.body);
    return r ? r->error()->code() : -1;
  };
  // The order matters: relogin has to work before the logout, so that its failure afterwards can
  // be put down to the logout.
  EXPECT_EQ(relogin(session), 0);
  // Has the 32-character form of a session id but was never handed out.
  EXPECT_NE(relogin("0123456789abcdef0123456789abcdef"), 0);
  EXPECT_EQ(logout(session), 0);
  EXPECT_NE(relogin(session), 0);
  EXPECT_NE(logout(session), 0);

  std::string other = peer->session(kUser, kPassword);
  // The count is 1 because the first session has already been logged out, which leaves just the
  // new one to expire.
  EXPECT_EQ(svc->expireSessions(kUser), 1);
  EXPECT_NE(relogin(other), 0);
  // The same id is tried on the file server, which has to follow the state of sessions made on the
  // login server.
  auto space = peer->call<GetSpaceResponse>("/getspace", GetSpaceRequest::builder().setSessionId(other).build());
  ASSERT_NE(space, nullptr);
  EXPECT_NE(space->error()->code(), 0) << "an expired session is refused";
}

using FileServerTest = StandInTest;

// Checks the starting point that the other tests build on when they look up folders such as
// "/document".
TEST_F(FileServerTest, NewAccountHasTheHomeFolders) {
  auto r = list("/");
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->error()->code(), 0);
  // The root folder's id is its path "/", while the folders below it are found by their ids.
  EXPECT_EQ(r->file()->id(), "/");
  EXPECT_EQ(r->file()->type(), "d");
  std::set<std::string> names;
  // An empty listing comes back as a null list, so this has to hold before the loop dereferences
  // it.
  ASSERT_NE(r->fileListList(), nullptr);
  for (const auto& f : *r->fileListList()) {
    EXPECT_EQ(f->type(), "d");
    EXPECT_EQ(f->parentId(), "/");
    EXPECT_FALSE(f->id().empty());
    // A time in seconds would be near 1.6e9 and fail this bound by a factor of about a thousand.
    EXPECT_GT(f->opTime(), 1'600'000'000'000) << "milliseconds since 1970";
    names.insert(f->name());
  }
  // Compared as a set, so the order of the listing is left open while a missing or additional name
  // still fails.
  EXPECT_EQ(names, (std::set<std::string>{"picture", "video", "music", "document", "file", "recycle"}));
  EXPECT_GT(r->user()->totalPersistSpace(), 0);
  EXPECT_EQ(r->user()->usedPersistSpace(), 0);
}

// Takes one folder through its life: made, refused as a duplicate, filled, listed, measured and
// deleted. Each step uses ids from the replies before it.
TEST_F(FileServerTest, MkdirListInfoDeleteAndSpace) {
  std::string docs = folderId("/document");
  auto mk = [&](const std::string& name) {
    return peer->call<MkDirResponse>("/mkdir", MkDirRequest::builder()
                                                   .setSessionId(session)
                                                   .setParentId(docs)
                                                   .setFolderName(name)
                                                   .setPartition(0)
                                                   .build());
  };
  auto made = mk("Reports");
  ASSERT_NE(made, nullptr);
  ASSERT_EQ(made->error()->code(), 0);
  EXPECT_EQ(made->file()->name(), "Reports");
  EXPECT_EQ(made->file()->type(), "d");
  EXPECT_EQ(made->file()->parentId(), docs);
  auto again = mk("Reports");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->error()->code(), 2002);
  // The refusal carries the record of the folder that holds the name, so a client can go on with
  // it without listing the parent.
  EXPECT_EQ(again->existsFile()->id(), made->file()->id());

  // The size is known in advance so that the space figures below can be checked exactly.
  const std::string body(5000, 'x');
  auto up = upload(made->file()->id(), "notes.txt", body);
  ASSERT_NE(up, nullptr);
  ASSERT_EQ(up->error()->code(), 0);
  EXPECT_EQ(up->file()->fsize(), 5000);
  EXPECT_EQ(up->file()->type(), "f");

  auto listing = list(made->file()->id());
  ASSERT_NE(listing, nullptr);
  ASSERT_NE(listing->fileListList(), nullptr);
  ASSERT_EQ(listing->fileListList()->size(), 1u);
  EXPECT_EQ(listing->fileListAtIndex(0)->name(), "notes.txt");
  EXPECT_EQ(listing->file()->fsize(), 1) << "a folder's size counts its entries";

  auto info = peer->call<InfoResponse>(
      "/info", InfoRequest::builder().setSessionId(session).setFileId(up->file()->id()).setPartition(0).build());
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->error()->code(), 0);
  EXPECT_EQ(info->file()->name(), "notes.txt");
  EXPECT_EQ(info->file()->parentId(), made->file()->id());

  auto space = peer->call<GetSpaceResponse>("/getspace", GetSpaceRequest::builder().setSessionId(session).build());
  ASSERT_NE(space, nullptr);
  // Folders take no space: the account holds two folders' worth of new entries at most, yet the
  // figure is the file's 5000 bytes.
  EXPECT_EQ(space->user()->usedPersistSpace(), 5000);
  // Transfer is checked with a lower bound, unlike the stored size, which must match exactly.
  EXPECT_GE(space->user()->usedTransferSpace(), 5000);

  // Names just the folder. The file inside is never deleted by its own id, and the calls below
  // check that it is gone too.
  auto del = peer->call<DeleteResponse>("/delete", DeleteRequest::builder()
                                                       .setSessionId(session)
                                                       .setFileId(made->file()->id())
                                                       .setOption(0)
                                                       .setPartition(0)
                                                       .build());
  ASSERT_NE(del, nullptr);
  EXPECT_EQ(del->error()->code(), 0);
  EXPECT_EQ(del->user()->usedPersistSpace(), 0) << "the folder went with its file";
  auto gone = peer->call<InfoResponse>(
      "/info", InfoRequest::builder().setSessionId(session).setFileId(up->file()->id()).setPartition(0).build());
  ASSERT_NE(gone, nullptr);
  EXPECT_NE(gone->error()->code(), 0);
  auto docsList = list(docs);
  ASSERT_NE(docsList, nullptr);
  // The parent is the last check: with "Reports" gone nothing is left in it, and the list is null
  // instead of a list of size 0.
  EXPECT_EQ(docsList->fileListList(), nullptr) << "an empty folder lists nothing";
}

// One file is renamed and moved under the same id, then copied under a new one. The space total at
// the end depends on the steps before it.
TEST_F(FileServerTest, RenameMoveAndCopy) {
  std::string docs = folderId("/document"), files = folderId("/file");
  std::string id = svc->createFile(kUser, docs, "a.txt", "alpha");
  ASSERT_FALSE(id.empty());
  // Its name is there to be collided with, and its 4 bytes count in the total below.
  svc->createFile(kUser, docs, "b.txt", "beta");

  auto rename = [&](const std::string& name) {
    return peer->call<RenameResponse>("/rename", RenameRequest::builder()
                                                     .setSessionId(session)
                                                     .setFileId(id)
                                                     .setNewName(name)
                                                     .setPartition(0)
                                                     .build())
        ->error()
        ->code();
  };
  // The refused rename must leave the file as it was, so that the next one can still turn "a.txt"
  // into "c.txt".
  EXPECT_EQ(rename("b.txt"), 2002);
  EXPECT_EQ(rename("c.txt"), 0);

  auto moved = peer->call<MoveResponse>("/move", MoveRequest::builder()
                                                     .setSessionId(session)
                                                     .setFileId(id)
                                                     .setDestParentId(files)
                                                     .setPartition(0)
                                                     .build());
  ASSERT_EQ(moved->error()->code(), 0);
  EXPECT_EQ(moved->file()->parentId(), files);
  // Looking up the new path gives the old id, which proves the rename and the move in one step.
  EXPECT_EQ(svc->findId(kUser, "/file/c.txt"), id);

  auto copied = peer->call<CopyResponse>("/copy", CopyRequest::builder()
                                                      .setSessionId(session)
                                                      .setFileId(id)
                                                      .setDestParentId(docs)
                                                      .setPartition(0)
                                                      .build());
  ASSERT_EQ(copied->error()->code(), 0);
  EXPECT_NE(copied->file()->id(), id);
  // "alpha", "beta" and the copy of "alpha" make 14 bytes. The move added nothing and the copy
  // counts in full.
  EXPECT_EQ(copied->user()->usedPersistSpace(), 5 + 4 + 5);

  // Source and target are the same folder. Accepting this would cut the folder off from the root.
  auto intoItself = peer->call<MoveResponse>("/move", MoveRequest::builder()
                                                          .setSessionId(session)
                                                          .setFileId(docs)
                                                          .setDestParentId(docs)
                                                          .setPartition(0)
                                                          .build());
  EXPECT_NE(intoItself->error()->code(), 0);
}

// The owner makes a link, gives it a password and cancels it, while a second account uses its code
// before and after the cancelling.
TEST_F(FileServerTest, ShareLinkLifecycle) {
  std::string docs = folderId("/document");
  std::string id = svc->createFile(kUser, docs, "shared.txt", "share me");
  auto add = peer->call<AddLinkResponse>("/addlink", AddLinkRequest::builder().setSessionId(session).setFileId(id).build());
  ASSERT_EQ(add->error()->code(), 0);
  // The code is kept from the first reply and used after the password is set, so setting one must
  // not change the code.
  std::string code = add->link()->extraCode();
  ASSERT_FALSE(code.empty());
  EXPECT_FALSE(add->link()->isPasswd());

  auto pw = peer->call<PasswdLinkResponse>(
      "/passwdlink", PasswdLinkRequest::builder().setSessionId(session).setFileId(id).setNewPasswd("1234").build());
  ASSERT_EQ(pw->error()->code(), 0);
  EXPECT_TRUE(pw->link()->isPasswd());

  // A second account is needed to show that the code works for someone who does not own the file.
  ASSERT_TRUE(svc->createAccount("13800000002", "pw-two-2"));
  std::string other = peer->session("13800000002", "pw-two-2");
  auto saved = peer->call<SaveLinkFileResponse>(
      "/savelinkfile", SaveLinkFileRequest::builder().setSessionId(other).setExtraCode(code).setParentId("/").build());
  ASSERT_EQ(saved->error()->code(), 0);
  // The saved file appears in the second account's root under its original name.
  EXPECT_FALSE(svc->findId("13800000002", "/shared.txt").empty());

  auto cancel = peer->call<CancelLinkResponse>("/cancellink", CancelLinkRequest::builder().setSessionId(session).setFileId(id).build());
  EXPECT_EQ(cancel->error()->code(), 0);
  // The same code after cancelling. The copy saved earlier is not looked at again; what is checked
  // is that the code no longer opens anything.
  auto again = peer->call<SaveLinkFileResponse>(
      "/savelinkfile", SaveLinkFileRequest::builder().setSessionId(other).setExtraCode(code).build());
  EXPECT_NE(again->error()->code(), 0);
}

// Sends one request for each of six operations with a session that was never issued and expects
// the same code 1001 from each.
TEST_F(FileServerTest, UnknownSessionIsRefusedEverywhere) {
  // Has the length of a real session id, so the refusal is due to the lookup and not to the form.
  const std::string bad = "ffffffffffffffffffffffffffffffff";
  // The other fields are filled in, so that the session is what the service has to object to.
  std::vector<std::pair<std::string, std::string>> requests = {
      {"/getspace", GetSpaceRequest::builder().setSessionId(bad).build()->data()},
      {"/list", ListRequest::builder().setSessionId(bad).setFolderId("/").setCached(0).setPartition(0).build()->data()},
      {"/info", InfoRequest::builder().setSessionId(bad).setFileId("/").setPartition(0).build()->data()},
      {"/mkdir", MkDirRequest::builder().setSessionId(bad).setParentId("/").setFolderName("x").setPartition(0).build()->data()},
      {"/openwrite", OpenWriteRequest::builder().setSessionId(bad).setParentId("/").setFileName("x").setFileSize(1).setPartition(0).build()->data()},
      {"/openthumbs", OpenThumbsRequest::builder().setSessionId(bad).setPartition(0).build()->data()},
  };
  for (const auto& [op, body] : requests) {
    SCOPED_TRACE(op);
    Answer a = peer->filePost(op, body);
    // Stops at a wrong status before the body is parsed, with the trace naming the operation.
    ASSERT_EQ(a.status, 200);
    auto r = GetSpaceResponse::tryParseFromData(a.body);  // every reply starts with its Error
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->error()->code(), 1001);
  }
  // The mkdir and openwrite requests both asked for "x" in the root, and neither may have left it
  // behind in the fixture's account.
  EXPECT_FALSE(svc->findId(kUser, "/x").size());
}

}  // namespace
}  // namespace vond::test
