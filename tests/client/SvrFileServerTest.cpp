// The synchronous file-server operations against the stand-in: what each
// request carries, what each reply leaves in errCode and the kept records.

#include <algorithm>

#include "tests/client/SvrFixture.h"

namespace vond::test {
namespace {

using FileServerTest = SvrFixture;

// Keeps the order of the records, so a caller that cannot know the service's order has to search
// the names or sort them.
std::vector<std::string> namesOf(const std::vector<std::shared_ptr<const FileInfo3>>& records) {
  std::vector<std::string> names;
  for (const auto& r : records) names.push_back(r->name());
  return names;
}

// A stand-in for the file item: made from a local folder path and filled
// from a record, as listSvrProc expects of its item type.
struct ListedItem {
  // The path is the folder handed to listSvrProc, not a path per file: both listed items come back
  // with the same "/local/照片 2012".
  explicit ListedItem(std::string path) : localPath(std::move(path)) {}
  void refreshFromFileInfo3(const FileInfo3& r) {
    name = r.name();
    id = r.id();
    size = r.fsize();
    type = r.type();
  }
  std::string localPath, name, id, type;
  int64_t size = 0;
};

TEST_F(FileServerTest, ListingRootAndAFolderWithNonAsciiNames) {
  signedIn();
  auto root = mgr.listSvrRecords("/", 0);
  ASSERT_TRUE(root);
  auto names = namesOf(*root);
  // Searches for the five folders instead of comparing the whole listing, so further entries in
  // the root do not fail the test.
  for (const char* base : {"picture", "video", "music", "document", "file"})
    EXPECT_NE(std::find(names.begin(), names.end(), base), names.end()) << base;

  std::string dir = ctl.folder("alice", "/", "照片 2012");
  ctl.file("alice", dir, "海边 1.jpg", "abc");
  ctl.file("alice", dir, "résumé.pdf", std::string(1000, 'x'));
  auto items = mgr.listSvrProc<ListedItem>(dir, 0, "/local/照片 2012");
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 2u);
  std::vector<std::string> got;
  for (const auto& it : *items) {
    EXPECT_EQ(it->localPath, "/local/照片 2012");
    got.push_back(it->name);
  }
  // The order of the reply is not part of the check. Strings compare by unsigned byte, so
  // "résumé.pdf", starting with 0x72, sorts before the name whose first UTF-8 byte is 0xE6.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"résumé.pdf", "海边 1.jpg"}));
  // The kept record describes the folder that was listed, not one of the two files in it.
  EXPECT_EQ(mgr.fileInfo()->name(), "照片 2012");
  EXPECT_EQ(mgr.fileInfo()->type(), "d");
  EXPECT_EQ(mgr.errCode(), 0);

  // The root listing above went to the same path, so back() is needed to get the request for the
  // folder.
  auto list = requests("/3/list").back();
  EXPECT_EQ(list.field("folderId"), dir);
  EXPECT_EQ(list.field("cached"), "0");
  EXPECT_EQ(list.field("partition"), "0");
  EXPECT_EQ(list.field("sessionId").empty(), false);
}

TEST_F(FileServerTest, EmptyFolderIsAnEmptyListNotAFailure) {
  signedIn();
  std::string dir = ctl.folder("alice", "/", "empty");
  auto records = mgr.listSvrRecords(dir, 0);
  // Two separate answers: the outer value says that the listing worked, the list inside says what
  // it held. A caller that tested only for entries would take an empty folder for a failure.
  ASSERT_TRUE(records);
  EXPECT_TRUE(records->empty());
}

// A failed listing answers nothing and keeps the records; only a decoded
// reply writes errCode.
TEST_F(FileServerTest, FailedListingKeepsTheRecords) {
  signedIn();
  // One good request first, so that fileInfo() holds a record which a failed listing could
  // overwrite.
  ASSERT_TRUE(mgr.infoSvrProc(*ctl.find("alice", "/picture"), 0));
  auto keptFile = mgr.fileInfo();
  auto keptUser = mgr.vondUserInfo();
  struct Case {
    const char* kind;
    int value;
    int errCodeAfter;
  } cases[] = {
      {"status", 500, 42},  // no usable reply: errCode stays
      {"empty", 0, 42},
      {"garbage", 0, 42},
      {"code", 7, 7},  // the service's own code
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    // Set again in each round. With 42 in place, a code left alone can be told from one that was
    // reset to 0 or overwritten, as the last case does with 7.
    mgr.setErrCode(42);
    ctl.fault("/list", c.kind, c.value);
    EXPECT_FALSE(mgr.listSvrRecords("/", 0));
    EXPECT_EQ(mgr.errCode(), c.errCodeAfter);
    EXPECT_EQ(mgr.fileInfo(), keptFile);
    EXPECT_EQ(mgr.vondUserInfo(), keptUser);
  }
}

TEST_F(FileServerTest, MakeFolderInfoDeleteAndSpace) {
  signedIn();
  ASSERT_TRUE(mgr.mkDirSvrProc("/", "新建文件夹", 0));
  auto made = mgr.fileInfo();
  EXPECT_EQ(made->name(), "新建文件夹");
  EXPECT_EQ(made->type(), "d");
  EXPECT_FALSE(mgr.mkDirSvrProc("/", "新建文件夹", 0));  // exists
  EXPECT_NE(mgr.errCode(), 0);

  std::string id = ctl.file("alice", "/", "notes.txt", std::string(1234, 'n'));
  auto info = mgr.infoSvrProc(id, 0);
  ASSERT_TRUE(info);
  // The call returns the very record it keeps, so the two ways to reach it must agree.
  EXPECT_EQ(info, mgr.fileInfo());
  EXPECT_EQ(info->fsize(), 1234);
  EXPECT_EQ(info->name(), "notes.txt");

  ASSERT_TRUE(mgr.getSpaceProc());
  // A lower bound: the 1234 bytes just stored must be counted, whatever else the account holds.
  EXPECT_GE(mgr.vondUserInfo()->usedPersistSpace(), 1234);
  EXPECT_GT(mgr.vondUserInfo()->totalPersistSpace(), 0);

  ASSERT_TRUE(mgr.deleteSvrProc(id, 0));
  EXPECT_EQ(mgr.errCode(), 0);
  // Asking for the deleted id must fail with a code from the service. errCode was 0 just before,
  // so the non-zero value belongs to this request.
  EXPECT_FALSE(mgr.infoSvrProc(id, 0));
  EXPECT_NE(mgr.errCode(), 0);

  auto del = requests("/3/delete").back();
  EXPECT_EQ(del.field("fileId"), id);
  EXPECT_EQ(del.field("option"), "0");
}

TEST_F(FileServerTest, RenameMoveAndCopy) {
  signedIn();
  std::string id = ctl.file("alice", "/", "a.txt", "aaa");
  std::string dest = *ctl.find("alice", "/document");
  ASSERT_TRUE(mgr.renameSvrProc(id, "b.txt", 0));
  // Asks the service again, so the new name is proved there and not just in a record the client
  // kept.
  EXPECT_EQ(mgr.infoSvrProc(id, 0)->name(), "b.txt");
  ASSERT_TRUE(mgr.copySvrProc(id, dest, 0));
  // After a copy the kept record is the new file, with its own id and the destination as parent.
  // The original is still in place, which is why it can be moved next.
  EXPECT_NE(mgr.fileInfo()->id(), id);
  EXPECT_EQ(mgr.fileInfo()->parentId(), dest);
  ASSERT_TRUE(mgr.moveSvrProc(id, *ctl.find("alice", "/file"), 0));
  EXPECT_EQ(mgr.fileInfo()->parentId(), *ctl.find("alice", "/file"));
  auto copied = requests("/3/copy").back();
  EXPECT_EQ(copied.field("destParentId"), dest);
}

TEST_F(FileServerTest, ShareLinks) {
  signedIn();
  std::string id = ctl.file("alice", "/", "shared.txt", "s");
  ASSERT_TRUE(mgr.AddFileLink(nullptr, id));
  // Taken before the password is set and used after it: setting a password on the link must leave
  // this code usable for saving the file.
  std::string code = mgr.userLink()->extraCode();
  EXPECT_FALSE(code.empty());
  ASSERT_TRUE(mgr.updateFileLinkNewPwd(id, "link-pw"));
  EXPECT_TRUE(mgr.userLink()->isPasswd());
  ASSERT_TRUE(mgr.saveLinkfileToMyVond(code, *ctl.find("alice", "/document")));
  EXPECT_TRUE(ctl.find("alice", "/document/shared.txt"));
  ASSERT_TRUE(mgr.cacelFileLink(id));
  // The second cancel has no link left to remove, so its failure shows that the first one took
  // effect.
  EXPECT_FALSE(mgr.cacelFileLink(id));
  EXPECT_EQ(requests("/3/passwdlink").back().field("fileId"), id);
}

TEST_F(FileServerTest, ThumbnailTicketsInRequestOrderWithoutTouchingErrCode) {
  signedIn();
  std::vector<std::string> ids = {
      ctl.file("alice", "/picture", "1.jpg", std::string(10, 'a')),
      ctl.file("alice", "/picture", "2.jpg", std::string(20, 'b')),
      ctl.file("alice", "/picture", "3.jpg", std::string(30, 'c')),
  };
  // The sizes identify the files. Asked for as 3, 1, 2, the tickets must come back with 30, 10 and
  // 20 bytes; an answer in folder order would give 10, 20, 30.
  std::vector<std::string> asked = {ids[2], ids[0], ids[1]};
  mgr.setErrCode(4242);
  auto tokens = mgr.getThumbsTokens(asked, 0);
  ASSERT_TRUE(tokens);
  ASSERT_EQ(tokens->size(), 3u);
  EXPECT_EQ((*tokens)[0]->fileSize(), 30);
  EXPECT_EQ((*tokens)[1]->fileSize(), 10);
  EXPECT_EQ((*tokens)[2]->fileSize(), 20);
  for (const auto& t : *tokens) EXPECT_TRUE(t->isInitialized());
  EXPECT_EQ(mgr.errCode(), 4242);

  // Here even a code sent by the service leaves errCode alone, unlike a listing, where the code 7
  // is taken over.
  ctl.fault("/openthumbs", "code", 9);
  EXPECT_FALSE(mgr.getThumbsTokens(asked, 0));
  EXPECT_EQ(mgr.errCode(), 4242);
}

// Every file-server request goes out the same way.
TEST_F(FileServerTest, CarriageHeaders) {
  signedIn();
  ASSERT_TRUE(mgr.getSpaceProc());
  ASSERT_TRUE(mgr.listSvrRecords("/", 0));
  ASSERT_TRUE(mgr.mkDirSvrProc("/", "x", 0));
  auto log = ctl.log();
  // signedIn emptied the log, so the three calls above must account for every entry; an extra or
  // repeated request fails here.
  ASSERT_EQ(log.size(), 3u);
  for (const auto& l : log) {
    SCOPED_TRACE(l.path);
    EXPECT_EQ(l.method, "POST");
    EXPECT_EQ(l.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(l.header("User-Agent"), kFixedAgent);
    EXPECT_FALSE(l.header("Content-Length").empty());
    // Each of the three requests must carry a form body, so a length of zero is as wrong as a
    // missing header.
    EXPECT_NE(l.header("Content-Length"), "0");
    EXPECT_EQ(l.fault, "");
    EXPECT_EQ(l.code, 0);
  }
  EXPECT_EQ(ctl.paths(), (std::vector<std::string>{"/3/getspace", "/3/list", "/3/mkdir"}));
}

// A reply that is not a whole message is a failed request, never a crash.
TEST_F(FileServerTest, BadRepliesAreFailedRequests) {
  signedIn();
  // None of these faults is of the kind "code", so no reply can be decoded and the 5 set below has
  // to survive all five calls.
  struct Case {
    const char* path;
    const char* kind;
    int value;
  } cases[] = {
      {"/getspace", "garbage", 0}, {"/info", "empty", 0}, {"/list", "close", 0},
      {"/mkdir", "status", 404},   {"/delete", "garbage", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.kind);
    ctl.fault(c.path, c.kind, c.value);
  }
  mgr.setErrCode(5);
  EXPECT_FALSE(mgr.getSpaceProc());
  EXPECT_FALSE(mgr.infoSvrProc("/", 0));
  EXPECT_FALSE(mgr.listSvrRecords("/", 0));
  EXPECT_FALSE(mgr.mkDirSvrProc("/", "y", 0));
  EXPECT_FALSE(mgr.deleteSvrProc("nothing", 0));
  EXPECT_EQ(mgr.errCode(), 5);
}

TEST_F(FileServerTest, ExpiredSessionIsTheServicesCode) {
  signedIn();
  // Replaces the session only after a real sign-in, which left errCode at 0. A non-zero code
  // afterwards therefore means that a reply arrived and was decoded, not that the request was
  // lost.
  mgr.setSessionID("not-a-session");
  EXPECT_FALSE(mgr.listSvrRecords("/", 0));
  EXPECT_NE(mgr.errCode(), 0);
}

}  // namespace
}  // namespace vond::test
