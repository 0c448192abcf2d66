// Uploads and downloads through the block nodes of the stand-in: the request
// order and tickets, every outcome, the transfer slot, old-format files, the
// synchronous fetch by ticket and the direct-open addresses.

#include <fcntl.h>
#include <unistd.h>

#include <cctype>

#include "platform/net/HttpClient.h"
#include "tests/client/SvrTransferFixture.h"
#include "client/VondGlobalsCls.h"
#include "fudsvr.msg.h"

namespace vond::test {
namespace {

using TransferTest = SvrTransferFixture;

// "/node<digits>/<what>"
bool isNodePath(const std::string& path, const std::string& what) {
  if (path.rfind("/node", 0) != 0) return false;
  size_t i = 5, digits = 0;
  while (i < path.size() && path[i] >= '0' && path[i] <= '9') ++i, ++digits;
  return digits > 0 && path.substr(i) == "/" + what;
}
using platform::HttpError;
using platform::httpErrorCode;

TEST_F(TransferTest, UploadOpensQueriesWritesAndClosesWithItsTickets) {
  std::string bytes = randomBytes(300 * 1024);
  std::string dest = *ctl.find("alice", "/document");
  auto d = std::make_shared<RecordingDelegate>();
  auto o = upload(d, dest, "photo.jpg", localFile("photo.jpg", bytes));
  ASSERT_TRUE(o.started);
  EXPECT_EQ(o.result, TransferResultSucceeded);
  EXPECT_FALSE(d->offMainThread);
  ASSERT_TRUE(d->file);
  EXPECT_EQ(d->file->name(), "photo.jpg");
  EXPECT_EQ(d->file->fsize(), static_cast<int64_t>(bytes.size()));
  EXPECT_EQ(mgr.fileInfo(), d->file);
  ASSERT_TRUE(d->token);
  EXPECT_EQ(mgr.fileToken(), d->token);
  EXPECT_EQ(d->sent.load() >= static_cast<int64_t>(bytes.size()), true);
  EXPECT_FALSE(mgr.isInDownOrUploadProcess());

  auto log = ctl.log();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].path, "/3/openwrite");
  EXPECT_TRUE(isNodePath(log[1].path, "query")) << log[1].path;
  EXPECT_TRUE(isNodePath(log[2].path, "write")) << log[2].path;
  EXPECT_EQ(log[3].path, "/3/closefile");

  EXPECT_EQ(log[0].field("parentId"), dest);
  EXPECT_EQ(log[0].field("fileName"), "photo.jpg");
  EXPECT_EQ(log[0].field("fileSize"), std::to_string(bytes.size()));
  EXPECT_EQ(log[0].field("option"), "1");
  EXPECT_EQ(log[0].field("partition"), "0");

  // Query and write carry the open ticket; the close carries the write
  // reply's, with option 1.
  EXPECT_FALSE(ticketText(log[1]).empty());
  EXPECT_EQ(ticketText(log[1]), ticketText(log[2]));
  EXPECT_NE(ticketText(log[3]), ticketText(log[2]));
  EXPECT_EQ(log[3].field("option"), "1");
  EXPECT_EQ(log[3].field("fileName"), "photo.jpg");
  EXPECT_NE(ticketText(log[3]).find(d->token->taskId()), std::string::npos);

  // The query goes with the platform's User-Agent and an empty body; the
  // write with the fixed one.
  EXPECT_TRUE(log[1].hasHeader("c"));
  EXPECT_EQ(log[1].header("Content-Length"), "0");
  EXPECT_NE(log[1].header("User-Agent"), kFixedAgent);
  EXPECT_TRUE(log[2].hasHeader("c"));
  EXPECT_EQ(log[2].header("User-Agent"), kFixedAgent);
  EXPECT_NE(log[2].header("Content-Type").find("multipart/form-data"), std::string::npos);

  // The service holds the very bytes.
  std::string back = (work / "back.jpg").string();
  auto r = std::make_shared<RecordingDelegate>();
  auto dl = download(r, dest, d->file->id(), "photo.jpg", back);
  ASSERT_TRUE(dl.started);
  EXPECT_EQ(dl.result, TransferResultSucceeded);
  EXPECT_EQ(readText(back), bytes);
}

// Every outcome of an upload, each from the answer of its own requests.
TEST_F(TransferTest, UploadOutcomes) {
  std::string dest = *ctl.find("alice", "/document");
  std::string bytes = randomBytes(64 * 1024, 7);
  struct Case {
    const char* name;
    std::function<void(const std::string& fileName)> arrange;
    bool started;
    std::optional<int> openCode;
    int result;             // -1: nothing reported
    bool closeSent;
    bool recordHanded;
    std::optional<int> errCode;  // when it must be a given value
  };
  const int cancelled = httpErrorCode(HttpError::Cancelled);
  Case cases[] = {
      {"already on the service (same body)",
       [&](const std::string& n) { ctl.file("alice", "/picture", "orig-" + n, bytes); }, true, std::nullopt,
       TransferResultSucceeded, false, false, std::nullopt},
      {"2002 at open", [&](const std::string& n) { ctl.file("alice", dest, n, bytes); }, false, 2002, -1, false,
       false, 2002},
      {"2002 at close", [&](const std::string&) { ctl.fault("/closefile", "code", 2002); }, true, std::nullopt,
       TransferResultSucceeded, true, true, 2002},
      {"50-character Vond-Ret", [&](const std::string&) { ctl.fault("/write", "ret-short"); }, true, std::nullopt,
       TransferResultFailed, false, false, std::nullopt},
      {"undecodable Vond-Ret", [&](const std::string&) { ctl.fault("/write", "ret-garbage"); }, true,
       std::nullopt, TransferResultFailed, false, false, std::nullopt},
      {"no Vond-Ret", [&](const std::string&) { ctl.fault("/write", "ret-missing"); }, true, std::nullopt,
       TransferResultFailed, false, false, std::nullopt},
      {"close code 5", [&](const std::string&) { ctl.fault("/closefile", "code", 5); }, true, std::nullopt,
       TransferResultFailed, true, false, 5},
      {"connection reset during the write", [&](const std::string&) { ctl.fault("/write", "close"); }, true,
       std::nullopt, TransferResultFailed, false, false, std::nullopt},
      // An earlier 2002 must not make a request without a reply count as done.
      {"open without reply after an earlier 2002",
       [&](const std::string&) {
         mgr.setErrCode(2002);
         ctl.fault("/openwrite", "status", 500);
       },
       false, std::nullopt, -1, false, false, 2002},
      {"open undecodable", [&](const std::string&) { ctl.fault("/openwrite", "garbage"); }, false, std::nullopt,
       -1, false, false, std::nullopt},
      {"query code 9", [&](const std::string&) { ctl.fault("/query", "code", 9); }, false, 9, -1, false, false, 9},
      {"query undecodable", [&](const std::string&) { ctl.fault("/query", "garbage"); }, false, std::nullopt, -1,
       false, false, std::nullopt},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string name = "up" + std::to_string(n++) + ".bin";
    std::string path = localFile(name, bytes);
    c.arrange(name);
    ctl.clearLog();
    auto d = std::make_shared<RecordingDelegate>();
    bool sameBody = std::string(c.name).find("same body") != std::string::npos;
    auto o = upload(d, dest, name, path, sameBody ? platform::md5Hex(bytes) : "");
    ctl.clearFaults();
    EXPECT_EQ(o.started, c.started);
    EXPECT_EQ(o.code, c.openCode);
    if (c.result < 0) {
      platform::RunLoop::main().runFor(0.05);
      EXPECT_EQ(d->reports.load(), 0);
    } else {
      EXPECT_EQ(o.result, c.result);
      EXPECT_EQ(d->reports.load(), 1);
    }
    auto paths = ctl.paths();
    EXPECT_EQ(onServer(paths, "/3/closefile"), c.closeSent);
    EXPECT_EQ(static_cast<bool>(d->file), c.recordHanded);
    if (c.recordHanded) {
      EXPECT_EQ(mgr.fileInfo(), d->file);
    }
    if (c.errCode) {
      EXPECT_EQ(mgr.errCode(), *c.errCode);
    }
    if (sameBody) {
      EXPECT_FALSE(onServer(paths, "/node"));
    }
    if (std::string(c.name).find("reset") != std::string::npos) {
      EXPECT_NE(mgr.errCode(), 0);
      EXPECT_NE(mgr.errCode(), cancelled);
    }
    EXPECT_FALSE(mgr.isInDownOrUploadProcess());
  }
}

// A transfer that fails after it started tells its delegate the code of its
// own failing step, or none, whatever code an earlier request left behind.
TEST_F(TransferTest, AFailureCarriesTheCodeOfItsOwnStep) {
  std::string parent = *ctl.find("alice", "/file");
  std::string bytes = randomBytes(64 * 1024, 5);
  std::string id = ctl.file("alice", parent, "clip.mp4", bytes);
  std::filesystem::create_directories(work / "codes");
  const std::string dest = (work / "codes" / "clip.mp4").string();
  struct Case {
    bool upload;
    const char* path;
    const char* kind;
    int value;
    int result;
    std::optional<int> code;
  } cases[] = {
      {true, "/write", "ret-missing", 0, TransferResultFailed, std::nullopt},  // no header to decode
      {true, "/write", "ret-garbage", 0, TransferResultFailed, std::nullopt},
      {true, "/closefile", "code", 5, TransferResultFailed, 5},
      {true, "", "", 0, TransferResultSucceeded, std::nullopt},
      {false, "/closefile", "code", 7, TransferResultFailed, 7},
      {false, "/read", "status", 404, TransferResultFailed, std::nullopt},
      {false, "/read", "ret-missing", 0, TransferResultFailed, std::nullopt},
      {false, "", "", 0, TransferResultSucceeded, std::nullopt},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.upload ? "upload " : "download ") + c.path + " " + c.kind);
    if (*c.path) ctl.fault(c.path, c.kind, c.value);
    mgr.setErrCode(4242);  // another request's code
    auto d = std::make_shared<RecordingDelegate>();
    d->failCode = 4242;  // must be overwritten by the report
    std::string name = "code" + std::to_string(n++) + ".bin";
    auto o = c.upload ? upload(d, parent, name, localFile(name, bytes))
                      : download(d, parent, id, "clip.mp4", dest);
    ctl.clearFaults();
    ASSERT_TRUE(o.started);
    EXPECT_EQ(o.result, c.result);
    EXPECT_EQ(d->failCode, c.code);
    platform::FileManager::removeItem(dest);
  }
}

// Each failed download leaves the earlier copy and nothing else.
TEST_F(TransferTest, DownloadOutcomes) {
  std::string bytes = randomBytes(200 * 1024, 3);
  std::string parent = *ctl.find("alice", "/file");
  std::string id = ctl.file("alice", parent, "movie.mp4", bytes);
  struct Case {
    const char* path;
    const char* kind;
    int value;
    bool started;
    int result;
  } cases[] = {
      {"/closefile", "code", 5, true, TransferResultFailed},
      {"/read", "status", 404, true, TransferResultFailed},
      {"/read", "ret-missing", 0, true, TransferResultFailed},
      {"/read", "ret-garbage", 0, true, TransferResultFailed},
      {"/read", "close", 0, true, TransferResultFailed},  // reset at half the body
      {"/openread", "code", 9, false, -1},
      {"/openread", "garbage", 0, false, -1},
      {"", "", 0, true, TransferResultSucceeded},
  };
  std::filesystem::path destDir = work / "dl";
  std::filesystem::create_directories(destDir);
  std::string dest = (destDir / "movie.mp4").string();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.kind);
    platform::FileManager::writeAtomically(dest, "GOOD EARLIER COPY");
    if (*c.path) ctl.fault(c.path, c.kind, c.value);
    mgr.setErrCode(31);
    auto d = std::make_shared<RecordingDelegate>();
    auto o = download(d, parent, id, "movie.mp4", dest);
    ctl.clearFaults();
    EXPECT_EQ(o.started, c.started);
    if (c.started) {
      EXPECT_EQ(o.result, c.result);
      EXPECT_FALSE(d->offMainThread);
    } else {
      EXPECT_EQ(d->reports.load(), 0);
      EXPECT_EQ(mgr.errCode(), 31);  // the open step writes no code of its own
      if (std::string(c.kind) == "code") {
        EXPECT_EQ(o.code, c.value);
      }
    }
    EXPECT_EQ(readText(dest), c.result == TransferResultSucceeded ? bytes : "GOOD EARLIER COPY");
    EXPECT_TRUE(remnants(destDir).empty());
    EXPECT_FALSE(mgr.isInDownOrUploadProcess());
  }
  auto reads = requests("/3/openread");
  ASSERT_FALSE(reads.empty());
  EXPECT_EQ(reads.back().field("fileId"), id);
  EXPECT_EQ(reads.back().field("fileName"), "movie.mp4");
  EXPECT_EQ(reads.back().field("parentId"), parent);
}

// A reply with status 200, a good "Vond-Ret" header and a good close still
// fails when its body cannot be the file: the earlier copy stays
// byte-identical and nothing temporary is left; a retry without the fault
// brings the file. Through the queued read and the fetch by ticket alike.
TEST_F(TransferTest, ABodyThatIsNotTheFileIsNeverCommitted) {
  const std::string bytes = randomBytes(50 * 1024, 6);
  const std::string parent = *ctl.find("alice", "/file");
  const std::string id = ctl.file("alice", parent, "body.bin", bytes);
  const std::filesystem::path destDir = work / "bodies";
  std::filesystem::create_directories(destDir);
  const std::string dest = (destDir / "body.bin").string();
  const std::string earlier = "GOOD EARLIER COPY";
  // The queued read, or the fetch by ticket of a whole file (kind 0): true
  // when the file arrived.
  auto fetch = [&](bool queued) {
    if (queued) {
      auto d = std::make_shared<RecordingDelegate>();
      auto o = download(d, parent, id, "body.bin", dest);
      EXPECT_TRUE(o.started);
      return o.result == TransferResultSucceeded;
    }
    auto tokens = mgr.getThumbsTokens({id}, 0);
    EXPECT_TRUE(tokens && tokens->size() == 1);
    return tokens && tokens->size() == 1 && mgr.getFileWithFileToken((*tokens)[0], dest, 0);
  };
  for (bool queued : {true, false}) {
    for (const char* fault : {"empty", "garbage", "short", "long"}) {
      SCOPED_TRACE(std::string(queued ? "queued read, " : "fetch by ticket, ") + fault);
      platform::FileManager::writeAtomically(dest, earlier);
      ctl.clearLog();
      ctl.fault("/read", fault);
      EXPECT_FALSE(fetch(queued));
      ctl.clearFaults();
      EXPECT_EQ(readText(dest), earlier);
      EXPECT_TRUE(remnants(destDir).empty());
      for (const auto& l : ctl.log()) {
        if (l.fault.empty()) continue;
        EXPECT_EQ(l.status, 200);  // the faulted read itself answered well
      }
      if (queued) {
        auto closes = requests("/3/closefile");
        ASSERT_EQ(closes.size(), 1u);
        EXPECT_EQ(closes[0].code, 0);
      }
      EXPECT_TRUE(fetch(queued));
      EXPECT_EQ(readText(dest), bytes);
    }
  }

  // A thumbnail that arrives empty is not a picture: nothing is committed.
  const std::string picture = (destDir / "thumb.jpg").string();
  platform::FileManager::writeAtomically(picture, "EARLIER THUMB");
  auto tokens = mgr.getThumbsTokens({id}, 0);
  ASSERT_TRUE(tokens && tokens->size() == 1);
  for (int kind : {1, 51, 61}) {
    SCOPED_TRACE(kind);
    ctl.fault("/read", "empty");
    EXPECT_FALSE(mgr.getFileWithFileToken((*tokens)[0], picture, kind));
    EXPECT_EQ(readText(picture), "EARLIER THUMB");
  }
  ctl.clearFaults();
  EXPECT_TRUE(remnants(destDir).empty());

  // An old-format single block keeps its rule (status 200), but an empty
  // body is no file either; an empty file still downloads.
  const std::string old = ctl.file("alice", parent, "old.dat", bytes, {{"old", "1"}});
  const std::string empty = ctl.file("alice", parent, "empty.txt", "");
  const std::string oldDest = (destDir / "old.dat").string(), emptyDest = (destDir / "empty.txt").string();
  platform::FileManager::writeAtomically(oldDest, earlier);
  ctl.fault("/block", "empty");
  auto d = std::make_shared<RecordingDelegate>();
  EXPECT_EQ(download(d, parent, old, "old.dat", oldDest).result, TransferResultFailed);
  EXPECT_EQ(readText(oldDest), earlier);
  auto e = std::make_shared<RecordingDelegate>();
  EXPECT_EQ(download(e, parent, empty, "empty.txt", emptyDest).result, TransferResultSucceeded);
  EXPECT_EQ(readText(emptyDest), "");
  EXPECT_TRUE(remnants(destDir).empty());
}

// The process's standard error, captured into a file while it lives.
class StandardErrorCapture {
 public:
  explicit StandardErrorCapture(const std::filesystem::path& file) : file_(file) {
    std::fflush(stderr);
    saved_ = ::dup(2);
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(fd, 2);
    ::close(fd);
  }
  ~StandardErrorCapture() { stop(); }
  void stop() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
    saved_ = -1;
  }
  std::string text() const {
    std::fflush(stderr);
    return platform::FileManager::readFile(file_).value_or("");
  }

 private:
  std::filesystem::path file_;
  int saved_ = -1;
};

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A failing sign-in, listing and transfer each write their lines to standard
// error, and none holds a password, one of its digests or the session id.
// Each flow fails in a way that has a line of its own to write.
TEST_F(TransferTest, FailingFlowsLeaveNoSecretOnStandardError) {
  const std::string session = mgr.sessionID();
  ASSERT_FALSE(session.empty());
  std::string parent = *ctl.find("alice", "/file");
  std::string id = ctl.file("alice", parent, "secret-flows.bin", randomBytes(20000, 9));
  const std::string dest = (work / "secret-flows.bin").string();
  const std::string typed = "Wr0ng-typed-Pa55word";

  platform::setLogSink(nullptr);  // the lines go to standard error, as in the application
  StandardErrorCapture err(home.dir() / "stderr.txt");
  std::vector<size_t> marks{0};
  auto mark = [&] { marks.push_back(err.text().size()); };

  ctl.fault("/list", "garbage");
  EXPECT_FALSE(mgr.listSvrRecords("/", 0));
  mark();
  ctl.fault("/read", "close");  // the connection drops halfway through the body
  auto d = std::make_shared<RecordingDelegate>();
  EXPECT_EQ(download(d, parent, id, "secret-flows.bin", dest).result, TransferResultFailed);
  mark();
  // The renewed sign-in with the stored session gets no usable reply; the
  // full sign-in that follows sends the password typed wrong.
  rm.setVondSessionID(session);
  rm.setUserPassword(typed);
  ctl.fault("/relogin", "status", 502);
  EXPECT_EQ(awaitLogin([this] { mgr.reloginSvrProc(); }), 20);
  EXPECT_EQ(mgr.errCode(), 3000);
  mark();
  const std::string text = err.text();
  err.stop();

  const char* flows[] = {"listing", "transfer", "sign-in"};
  for (size_t i = 0; i < 3; ++i) EXPECT_GT(marks[i + 1], marks[i]) << flows[i] << " wrote no log line";
  std::vector<std::string> secrets{session};
  for (const std::string& pw : {std::string("pw-alice"), typed}) {
    for (const std::string& hex : {platform::md5Hex(pw), platform::hexLower(platform::sha1(pw))}) {
      secrets.push_back(hex);
      secrets.push_back(upper(hex));
    }
    secrets.push_back(pw);
    secrets.push_back(VondGlobalsCls::getVondPassword(pw));
  }
  for (const std::string& s : secrets) EXPECT_EQ(text.find(s), std::string::npos) << s << " in:\n" << text;
}

// A node that stops answering frees the slot through the low-speed abort
// and is reported as a failure.
TEST_F(TransferTest, StalledNodeIsAFailure) {
  // Below 1 MiB/s for a second: the small bodies here never reach that, so
  // the 4 s stall of the node ends in the abort.
  mgr.setLowSpeedAbortForTests(1 << 20, 1);
  std::string parent = *ctl.find("alice", "/file");
  std::string id = ctl.file("alice", parent, "s.bin", "stalled");
  std::string dest = (work / "s.bin").string();
  platform::FileManager::writeAtomically(dest, "EARLIER");

  ctl.fault("/read", "stall", 4000);
  auto d = std::make_shared<RecordingDelegate>();
  auto o = download(d, parent, id, "s.bin", dest);
  ASSERT_TRUE(o.started);
  EXPECT_EQ(o.result, TransferResultFailed);
  EXPECT_EQ(readText(dest), "EARLIER");
  EXPECT_FALSE(mgr.isInDownOrUploadProcess());

  ctl.fault("/write", "stall", 4000);
  auto u = std::make_shared<RecordingDelegate>();
  auto up = upload(u, parent, "u.bin", localFile("u.bin", "upload"));
  ASSERT_TRUE(up.started);
  EXPECT_EQ(up.result, TransferResultFailed);
  EXPECT_EQ(mgr.errCode(), httpErrorCode(HttpError::TimedOut));
  EXPECT_FALSE(mgr.isInDownOrUploadProcess());
}

TEST_F(TransferTest, OldFormatFiles) {
  std::string parent = *ctl.find("alice", "/file");
  std::string bytes = randomBytes(50 * 1024, 5);
  std::string one = ctl.file("alice", parent, "one.dat", bytes, {{"old", "1"}});
  std::string two = ctl.file("alice", parent, "two.dat", bytes, {{"old", "2"}});

  auto d = std::make_shared<RecordingDelegate>();
  std::string dest = (work / "one.dat").string();
  auto o = download(d, parent, one, "one.dat", dest);
  ASSERT_TRUE(o.started);
  EXPECT_EQ(o.result, TransferResultSucceeded);
  EXPECT_EQ(readText(dest), bytes);
  auto paths = ctl.paths();
  EXPECT_TRUE(onServer(paths, "/block/"));
  EXPECT_FALSE(onServer(paths, "/node"));
  EXPECT_FALSE(onServer(paths, "/3/closefile"));  // the block sent no "Vond-Ret"

  ctl.clearLog();
  auto d2 = std::make_shared<RecordingDelegate>();
  mgr.setErrCode(0);
  auto o2 = download(d2, parent, two, "two.dat", (work / "two.dat").string());
  EXPECT_FALSE(o2.started);
  EXPECT_EQ(o2.code, 60000);
  EXPECT_EQ(mgr.errCode(), 60000);
  EXPECT_FALSE(mgr.isInDownOrUploadProcess());
  EXPECT_EQ(ctl.paths(), std::vector<std::string>{"/3/openread"});
  EXPECT_FALSE(platform::FileManager::exists(work / "two.dat"));
}

// A download started while an upload runs waits until the upload's finish
// action has released the slot.
TEST_F(TransferTest, DownloadWaitsForTheRunningUpload) {
  std::string parent = *ctl.find("alice", "/document");
  std::string id = ctl.file("alice", parent, "wanted.txt", "wanted bytes");
  ctl.fault("/write", "stall", 800);
  auto up = std::make_shared<RecordingDelegate>();
  bool openReadBeforeUploadEnded = true;
  up->onReport = [&] { openReadBeforeUploadEnded = !requests("/3/openread").empty(); };
  uint64_t size = 100 * 1024;
  std::string src = localFile("big.bin", randomBytes(size));
  std::optional<int> upCode;
  bool upStarted = onWorker([&] { return mgr.writeFileSvrProc(parent, "big.bin", size, "", up, up, src, 0, &upCode); });
  ASSERT_TRUE(upStarted);
  ASSERT_TRUE(mgr.isInDownOrUploadProcess());

  auto down = std::make_shared<RecordingDelegate>();
  std::string dest = (work / "wanted.txt").string();
  std::optional<int> downCode;
  auto fut = std::async(std::launch::async, [&] {
    return mgr.readFileSvrProc(parent, id, "wanted.txt", down, down, dest, 0, &downCode);
  });
  EXPECT_TRUE(runUntil([&] { return up->reported(); }));
  EXPECT_EQ(up->writeResult.load(), TransferResultSucceeded);
  EXPECT_FALSE(openReadBeforeUploadEnded);
  EXPECT_GT(down->cancelAsks.load(), 0);  // it was waiting, asking its delegate
  EXPECT_TRUE(runUntil([&] { return fut.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  ASSERT_TRUE(fut.get());
  EXPECT_TRUE(runUntil([&] { return down->reported(); }));
  EXPECT_EQ(down->readResult.load(), TransferResultSucceeded);
  EXPECT_EQ(readText(dest), "wanted bytes");
}

// A download whose delegate gives up while it waits for the slot leaves
// without it and without any request.
TEST_F(TransferTest, DownloadGivesUpWhileWaitingForTheSlot) {
  std::string parent = *ctl.find("alice", "/document");
  std::string id = ctl.file("alice", parent, "x.txt", "x");
  ctl.fault("/write", "stall", 1500);
  auto up = std::make_shared<RecordingDelegate>();
  std::string src = localFile("u.bin", randomBytes(4096));
  ASSERT_TRUE(onWorker([&] { return mgr.writeFileSvrProc(parent, "u.bin", 4096, "", up, up, src, 0); }));
  auto down = std::make_shared<RecordingDelegate>();
  auto fut = std::async(std::launch::async, [&] {
    return mgr.readFileSvrProc(parent, id, "x.txt", down, down, (work / "x.txt").string(), 0);
  });
  EXPECT_TRUE(runUntil([&] { return down->cancelAsks.load() > 0; }));
  down->cancelFlag = true;
  EXPECT_TRUE(runUntil([&] { return fut.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  EXPECT_FALSE(fut.get());
  EXPECT_TRUE(runUntil([&] { return up->reported(); }));
  EXPECT_EQ(up->writeResult.load(), TransferResultSucceeded);  // the upload was not touched
  EXPECT_EQ(down->reports.load(), 0);
  EXPECT_TRUE(requests("/3/openread").empty());
  EXPECT_FALSE(mgr.isInDownOrUploadProcess());
}

TEST_F(TransferTest, SynchronousFetchByTicket) {
  std::string parent = *ctl.find("alice", "/picture");
  std::string id = ctl.file("alice", parent, "p.jpg", randomBytes(5000));
  auto tokens = mgr.getThumbsTokens({id}, 0);
  ASSERT_TRUE(tokens && tokens->size() == 1);
  std::string thumb = (work / "thumb.jpg").string();
  mgr.setErrCode(12);
  EXPECT_TRUE(mgr.getFileWithFileToken((*tokens)[0], thumb, 1));
  EXPECT_GT(platform::FileManager::fileSize(thumb), 0);
  auto read = requests("/node" + std::to_string((*tokens)[0]->hasDownloadId() ? (*tokens)[0]->downloadId()
                                                                               : (*tokens)[0]->siteId()) +
                       "/read");
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].field("thumb"), "1");
  EXPECT_EQ(read[0].header("User-Agent"), kFixedAgent);

  // A failed fetch keeps what was there.
  platform::FileManager::writeAtomically(thumb, "EARLIER");
  ctl.fault("/read", "status", 404);
  EXPECT_FALSE(mgr.getFileWithFileToken((*tokens)[0], thumb, 1));
  EXPECT_EQ(readText(thumb), "EARLIER");
  EXPECT_TRUE(remnants(work).empty());

  // A ticket without its signKey sends nothing.
  auto b = FileToken::builder();
  b.setParentId("p").setFileSize(1).setSiteId(1).setTaskId("t").setCreateTime(1).setRequestType(1).setProp(0)
      .setUserId("u").setNetwork("n");
  std::shared_ptr<const FileToken> incomplete = b.buildPartial();
  ctl.clearLog();
  EXPECT_FALSE(mgr.getFileWithFileToken(incomplete, (work / "none.jpg").string(), 0));
  EXPECT_FALSE(mgr.getFileWithFileToken(nullptr, (work / "none.jpg").string(), 0));
  EXPECT_TRUE(ctl.log().empty());
  EXPECT_EQ(mgr.errCode(), 12);
}

struct OpenItem {
  std::string parent, id, name;
  const std::string& fileParentID() const { return parent; }
  const std::string& fileID() const { return id; }
  std::optional<std::string> fileName() const { return name; }
};

TEST_F(TransferTest, DirectOpenAddresses) {
  std::string parent = *ctl.find("alice", "/music");
  std::string bytes = randomBytes(3000, 9);
  std::string id = ctl.file("alice", parent, "my song.mp3", bytes);
  ASSERT_TRUE(mgr.infoSvrProc(id, 0));
  mgr.setErrCode(55);
  auto url = mgr.getFileUrlByFileInfo(*mgr.fileInfo(), 0);
  ASSERT_TRUE(url);
  // node base + "/read?c=" + raw Base64 + "&filename=" + encoded name + "&action_type=open"
  const std::string tail = "&filename=my%20song.mp3&action_type=open";
  size_t c = url->find("/read?c=");
  ASSERT_NE(c, std::string::npos) << *url;
  EXPECT_TRUE(url->rfind("http://127.0.0.1:", 0) == 0 && isNodePath(url->substr(url->find('/', 7), c + 5 - url->find('/', 7)), "read"))
      << *url;
  ASSERT_TRUE(url->size() > tail.size() && url->compare(url->size() - tail.size(), tail.size(), tail) == 0) << *url;
  std::string cValue = url->substr(c + 8, url->size() - tail.size() - c - 8);
  EXPECT_EQ(cValue.find('%'), std::string::npos);  // not percent-encoded
  auto record = VondGlobalsCls::genDecodeBase64Data(cValue);
  ASSERT_TRUE(record);
  auto read = ReadRequest::tryParseFromData(*record);
  ASSERT_TRUE(read);
  EXPECT_FALSE(read->hasThumb());
  EXPECT_EQ(mgr.errCode(), 55);
  // The node opens the file from that very address, raw "+" and "=" included.
  platform::HttpRequest get;
  get.url = *url;
  platform::HttpResponse opened = platform::HttpClient::send(get);
  EXPECT_EQ(opened.status, 200) << *url;
  EXPECT_TRUE(opened.body == bytes);

  auto thumbUrl = mgr.getFileUrlByFileInfo(OpenItem{parent, id, "my song.mp3"}, 61, 0);
  ASSERT_TRUE(thumbUrl);
  size_t tc = thumbUrl->find("?c=") + 3;
  std::string thumbC = thumbUrl->substr(tc, thumbUrl->find('&', tc) - tc);
  auto thumbRead = ReadRequest::tryParseFromData(VondGlobalsCls::genDecodeBase64Data(thumbC).value_or(""));
  ASSERT_TRUE(thumbRead);
  EXPECT_EQ(thumbRead->thumb(), 61);

  // Old format: the one block address itself; none for two blocks.
  std::string one = ctl.file("alice", parent, "old1.mp3", bytes, {{"old", "1"}});
  std::string two = ctl.file("alice", parent, "old2.mp3", bytes, {{"old", "2"}});
  auto oneUrl = mgr.getFileUrlByFileInfo(OpenItem{parent, one, "old1.mp3"}, 0, 0);
  ASSERT_TRUE(oneUrl);
  EXPECT_NE(oneUrl->find("/block/"), std::string::npos);
  EXPECT_FALSE(mgr.getFileUrlByFileInfo(OpenItem{parent, two, "old2.mp3"}, 0, 0));
  ctl.fault("/openread", "code", 3);
  EXPECT_FALSE(mgr.getFileUrlByFileInfo(*mgr.fileInfo(), 0));
  EXPECT_EQ(mgr.errCode(), 55);
}

TEST_F(TransferTest, HeaderReadVariant) {
  std::string parent = *ctl.find("alice", "/document");
  std::string bytes = randomBytes(7000, 11);
  std::string id = ctl.file("alice", parent, "h.bin", bytes);
  std::string dest = (work / "h.bin").string();
  EXPECT_TRUE(mgr.getFileWithParentId(parent, id, dest, 0, 0));
  EXPECT_EQ(readText(dest), bytes);
  EXPECT_FALSE(mgr.isInDownOrUploadProcess());
  auto reads = ctl.log();
  ASSERT_EQ(reads.size(), 2u);
  EXPECT_EQ(reads[0].field("fileName"), "h.bin");
  EXPECT_EQ(reads[1].method, "POST");
  EXPECT_TRUE(reads[1].hasHeader("c"));
  EXPECT_EQ(mgr.fileName(), "h.bin");
}

}  // namespace
}  // namespace vond::test
