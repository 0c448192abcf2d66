// Transfers against servers whose answers the test writes: block nodes that
// stop halfway through a body (cancels at a known point, cancels while
// another transfer holds the slot), reply headers of an exact length,
// old-format replies the stand-in never gives, and bodies that are not whole
// messages.

#include "platform/net/HttpResponse.h"
#include "tests/client/ScriptedServer.h"
#include "tests/client/SvrTransferFixture.h"
#include "client/VondGlobalsCls.h"
#include "appsvr.msg.h"
#include "fudsvr.msg.h"

namespace vond::test {
namespace {

using platform::HttpError;
using platform::httpErrorCode;

// Both steps are needed: the environment object is told to reload, or it could go on using the
// address it read earlier.
void pointAt(const char* variable, const std::string& value) {
  setenv(variable, value.c_str(), 1);
  platform::AppEnvironment::shared().reload();
}

// Block nodes in front of the stand-in's: queries pass through, writes and
// reads stop halfway and hold until released.
class HoldingNodeTest : public SvrTransferFixture {
 protected:
  // 24 MiB, or 25165824 bytes. A read is held after 12 MiB and a write after the first 1 MiB, so a
  // transfer of this size cannot finish before the test has acted.
  static constexpr size_t kBig = 24 << 20;

  void SetUp() override {
    SvrTransferFixture::SetUp();
    // Copied into the handler, which runs on a thread of the server and needs nothing else from
    // the fixture.
    int standInNode = svc.nodePort();
    // Passes on the path, node number included, and the "c" header; the body is empty. Answering
    // queries properly lets a transfer get as far as the read or write that is held here. With no
    // answer from behind, the client sees 502.
    node.server().Post(R"(/node(\d+)/query)", [standInNode](const httplib::Request& req, httplib::Response& res) {
      httplib::Client up("127.0.0.1", standInNode);
      auto r = up.Post(req.path.c_str(), {{"c", req.get_header_value("c")}}, "", "application/x-www-form-urlencoded");
      res.status = r ? r->status : 502;
      if (r) res.set_content(r->body, "application/octet-stream");
    });
    node.server().Post(R"(/node(\d+)/write)",
                       [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
                         node.note(req.path);
                         size_t got = 0;
                         bool held = false;
                         reader([](const httplib::MultipartFormData&) { return true; },
                                [&](const char*, size_t n) {
                                  got += n;
                                  // The body arrives in pieces, so this is the first piece that
                                  // brings the total to 1 MiB. The flag keeps a further call from
                                  // holding a second time, and false ends the reading once the
                                  // hold is released.
                                  if (!held && got >= (1 << 20)) {
                                    held = true;
                                    node.hold();
                                    return false;
                                  }
                                  return true;
                                });
                         // A released write ends as a server error and cannot succeed by accident.
                         // The test with the waiting download relies on this to see an ordinary
                         // failure.
                         res.status = 500;
                       });
    node.server().Get(R"(/node(\d+)/read)", [this](const httplib::Request& req, httplib::Response& res) {
      node.note(req.path);
      // Shared, because the content provider runs after this handler has returned and the bytes
      // must live as long as it does.
      auto half = std::make_shared<std::string>(kBig / 2, 'j');
      res.set_content_provider(kBig, "application/octet-stream",
                               [this, half](size_t offset, size_t, httplib::DataSink& sink) {
                                 // The reply announces 24 MiB but has only 12 to give. At offset 0
                                 // the whole half is sent; at offset 12582912 nothing is left, so
                                 // the node holds, and false then breaks the reply off short of
                                 // its announced length.
                                 if (offset < half->size()) return sink.write(half->data() + offset, half->size() - offset);
                                 node.hold();
                                 return false;
                               });
    });
    node.start();
    // The address is asked for after the start. The %d takes the node number, which the routes
    // above match with (\d+).
    pointAt("VOND_NODE_URL", node.base() + "/node%d");
  }

  ScriptedServer node;
};

TEST_F(HoldingNodeTest, CancelAtHalfOfADownloadKeepsTheEarlierCopy) {
  std::string parent = *ctl.find("alice", "/file");
  std::string id = ctl.file("alice", parent, "big.bin", "stand-in bytes");
  // A folder of its own, so that the search for remnants sees nothing but this download.
  std::filesystem::path dir = work / "dl";
  std::filesystem::create_directories(dir);
  std::string dest = (dir / "big.bin").string();
  platform::FileManager::writeAtomically(dest, "GOOD EARLIER COPY");
  auto d = std::make_shared<RecordingDelegate>();
  // True means only that the transfer has started. The outcome comes later through the delegate,
  // as the check before the cancel shows.
  ASSERT_TRUE(onWorker([&] { return mgr.readFileSvrProc(parent, id, "big.bin", d, d, dest, 0); }));
  // Once 12 MiB are in, the node has sent everything it has, so the download can neither finish
  // nor fail by itself while the node holds.
  ASSERT_TRUE(runUntil([&] { return d->received.load() >= static_cast<int64_t>(kBig / 2); }));
  EXPECT_FALSE(d->reported());
  mgr.cancelReadRequest();
  ASSERT_TRUE(runUntil([&] { return d->reported(); }));
  EXPECT_EQ(d->readResult.load(), TransferResultCancelled);
  // The new bytes must not reach the destination before the download is complete, so the earlier
  // text is still whole. The partial data must be gone from the folder as well.
  EXPECT_EQ(readText(dest), "GOOD EARLIER COPY");
  EXPECT_TRUE(remnants(dir).empty());
  EXPECT_FALSE(mgr.isInDownOrUploadProcess());
}

TEST_F(HoldingNodeTest, CancelDuringTheWriteReportsCancelled) {
  std::string dest = *ctl.find("alice", "/document");
  std::string src = localFile("big.bin", randomBytes(kBig));
  auto d = std::make_shared<RecordingDelegate>();
  ASSERT_TRUE(onWorker([&] { return mgr.writeFileSvrProc(dest, "big.bin", kBig, "", d, d, src, 0); }));
  // Holding means that at least 1 MiB of the body has been taken, so the cancel strikes during the
  // write and not before it.
  ASSERT_TRUE(runUntil([&] { return node.isHolding(); }));
  EXPECT_FALSE(d->reported());
  mgr.cancelWriteRequest();
  ASSERT_TRUE(runUntil([&] { return d->reported(); }));
  EXPECT_EQ(d->writeResult.load(), TransferResultCancelled);
  // A cancelled write leaves the HTTP layer's own code in errCode, not one from the service.
  EXPECT_EQ(mgr.errCode(), httpErrorCode(HttpError::Cancelled));
  EXPECT_FALSE(d->file);
  EXPECT_FALSE(ctl.find("alice", "/document/big.bin"));
  EXPECT_FALSE(mgr.isInDownOrUploadProcess());
}

// A cancel reaches only the transfer of its kind that is there now: the
// waiting upload stops, the running download goes on; the next transfer
// runs normally.
TEST_F(HoldingNodeTest, CancelOfAWaitingUploadLeavesTheRunningDownload) {
  std::string parent = *ctl.find("alice", "/file");
  std::string id = ctl.file("alice", parent, "running.bin", "x");
  auto down = std::make_shared<RecordingDelegate>();
  std::string dest = (work / "running.bin").string();
  ASSERT_TRUE(onWorker([&] { return mgr.readFileSvrProc(parent, id, "running.bin", down, down, dest, 0); }));
  // The download must be in the slot before the upload starts, or the upload would not have to
  // wait.
  ASSERT_TRUE(runUntil([&] { return node.isHolding(); }));

  auto up = std::make_shared<RecordingDelegate>();
  std::string src = localFile("waiting.bin", "waiting bytes");
  // The call blocks while it waits for the slot, so it gets a thread of its own and the test's
  // thread can keep the loop turning. The future is declared after up and src, so its destructor
  // waits for the call before they go away.
  auto fut = std::async(std::launch::async, [&] {
    return mgr.writeFileSvrProc(parent, "waiting.bin", 13, "", up, up, src, 0);
  });
  ASSERT_TRUE(runUntil([&] { return up->cancelAsks.load() > 0; }));  // it waits for the slot
  mgr.cancelWriteRequest();
  ASSERT_TRUE(runUntil([&] { return up->reported(); }));
  // For an upload cancelled while waiting, the call still returns true and the delegate hears of
  // the cancel. A waiting download behaves differently, see the next test.
  EXPECT_TRUE(fut.get());
  EXPECT_EQ(up->writeResult.load(), TransferResultCancelled);
  // The cancel took effect before the service was asked to open the file, so nothing has to be
  // undone there.
  EXPECT_TRUE(requests("/3/openwrite").empty());

  // Gives a report sent to the wrong transfer time to arrive; without this pause the next check
  // could pass too early.
  platform::RunLoop::main().runFor(0.3);
  EXPECT_FALSE(down->reported());  // the download was not touched
  EXPECT_TRUE(mgr.isInDownOrUploadProcess());
  // The download has to end here, because the last part of the test needs the slot.
  mgr.cancelReadRequest();
  ASSERT_TRUE(runUntil([&] { return down->reported(); }));
  EXPECT_EQ(down->readResult.load(), TransferResultCancelled);

  // The cancels are spent: the next upload goes through.
  pointAt("VOND_NODE_URL", svc.nodeUrl());
  // The holding node answers every write with 500, so only the service's own node can let this
  // upload succeed.
  auto next = std::make_shared<RecordingDelegate>();
  auto o = upload(next, parent, "next.bin", src);
  ASSERT_TRUE(o.started);
  EXPECT_EQ(o.result, TransferResultSucceeded);
}

TEST_F(HoldingNodeTest, CancelOfAWaitingDownloadLeavesTheRunningUpload) {
  std::string parent = *ctl.find("alice", "/file");
  std::string id = ctl.file("alice", parent, "wanted.bin", "x");
  std::string src = localFile("big.bin", randomBytes(kBig));
  auto up = std::make_shared<RecordingDelegate>();
  ASSERT_TRUE(onWorker([&] { return mgr.writeFileSvrProc(parent, "big.bin", kBig, "", up, up, src, 0); }));
  ASSERT_TRUE(runUntil([&] { return node.isHolding(); }));

  auto down = std::make_shared<RecordingDelegate>();
  auto fut = std::async(std::launch::async, [&] {
    return mgr.readFileSvrProc(parent, id, "wanted.bin", down, down, (work / "wanted.bin").string(), 0);
  });
  ASSERT_TRUE(runUntil([&] { return down->cancelAsks.load() > 0; }));
  mgr.cancelReadRequest();
  // Looks at the future without waiting, so the loop keeps turning until the call is back. A plain
  // get() would stop the loop that the call may depend on.
  ASSERT_TRUE(runUntil([&] { return fut.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  // A download cancelled while waiting counts as never started: the call returns false and the
  // delegate gets no report, where the waiting upload returned true and reported.
  EXPECT_FALSE(fut.get());
  EXPECT_EQ(down->reports.load(), 0);
  platform::RunLoop::main().runFor(0.3);
  EXPECT_FALSE(up->reported());

  // The running upload's own failure is not turned into a cancel.
  node.release();
  ASSERT_TRUE(runUntil([&] { return up->reported(); }));
  EXPECT_EQ(up->writeResult.load(), TransferResultFailed);
}

// A file server and block node written by the test.
class ScriptedServiceTest : public SvrTransferFixture {
 protected:
  void SetUp() override {
    SvrTransferFixture::SetUp();
    auto& s = fake.server();
    // The last part of the path picks the prepared body, so "/3/list" looks up "list"; an
    // operation without one gets 404. The handlers run on server threads, hence the lock around
    // what the test changes.
    s.Post(R"(/3/(\w+))", [this](const httplib::Request& req, httplib::Response& res) {
      fake.note(req.path);  // before answering, so the client cannot be faster
      std::lock_guard<std::mutex> lock(mutex);
      auto it = bodies.find(req.matches[1].str());
      if (it == bodies.end()) {
        res.status = 404;
        return;
      }
      res.set_content(it->second, "application/octet-stream");
    });
    s.Post(R"(/node(\d+)/query)", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(mutex);
      res.set_content(queryBody, "application/octet-stream");
    });
    s.Post(R"(/node(\d+)/write)",
           [this](const httplib::Request&, httplib::Response& res, const httplib::ContentReader& reader) {
             // Reads the body to its end and drops it, so the client can finish sending before the
             // reply goes out. The lock is taken only afterwards and is not held during the
             // transfer.
             reader([](const httplib::MultipartFormData&) { return true; }, [](const char*, size_t) { return true; });
             std::lock_guard<std::mutex> lock(mutex);
             if (!writeRet.empty()) res.set_header("Vond-Ret", writeRet);
             res.status = 200;
           });
    // A block in the old format: plain bytes plus a "Vond-Ret" that holds an error code of 0 and
    // no ticket.
    s.Get("/blk", [](const httplib::Request&, httplib::Response& res) {
      auto b = ReadResponse::builder();
      b.setError(errorRecord(0));
      res.set_header("Vond-Ret", VondGlobalsCls::genEncodeBase64Data(b.build()->data()));
      res.set_content("OLD FORMAT BYTES", "application/octet-stream");
    });
    fake.start();
    // Only the file server and the block nodes are replaced; this leaves the login address alone.
    pointAt("VOND_FILE_URL", fake.base() + "/3");
    pointAt("VOND_NODE_URL", fake.base() + "/node%d");
  }

  static std::shared_ptr<const Error> errorRecord(int code) {
    auto e = Error::builder();
    e.setCode(code);
    return e.build();
  }
  // A complete ticket whose strings are `pad` characters long.
  static std::shared_ptr<const FileToken> ticket(size_t pad, int site = 1) {
    // The sign key is the one field that follows pad, so a step of 1 makes the ticket one byte
    // longer. WriteReplyHeaderLength uses this to reach an exact header size. Site 0 gives the
    // old-format ticket.
    auto b = FileToken::builder();
    b.setSignKey(std::string(pad, 's')).setParentId("p").setFileSize(1).setSiteId(site).setTaskId("t")
        .setCreateTime(1).setRequestType(1).setProp(0).setUserId("u").setNetwork("n");
    return b.build();
  }
  void answer(const std::string& op, std::string body) {
    std::lock_guard<std::mutex> lock(mutex);
    bodies[op] = std::move(body);
  }
  // Sets up the answers an upload needs in turn: a ticket from openwrite, node 1 from the query,
  // which leads to "/node1/write", and the file record from closefile. writeRet is left to the
  // test. Calling it again replaces a bad body with a good one.
  void prepareUpload() {
    auto ow = OpenWriteResponse::builder();
    ow.setError(errorRecord(0)).setFileExists(0).setFileToken(ticket(4));
    answer("openwrite", ow.build()->data());
    auto q = QueryResponse::builder();
    q.setError(errorRecord(0)).setFudNodeId(1);
    queryBody = q.build()->data();
    auto file = FileInfo3::builder();
    file.setId("f51").setName("x.bin");
    auto close = CloseFileResponse::builder();
    close.setError(errorRecord(2002)).setFile(file.build());
    answer("closefile", close.build()->data());
  }
  // Looks through everything noted since the test began, and nothing here empties that list. Once
  // one case has closed a file, this stays true for the cases after it.
  bool closeAsked() {
    for (const auto& p : fake.started())
      if (p == "/3/closefile") return true;
    return false;
  }

  ScriptedServer fake;
  std::mutex mutex;
  std::map<std::string, std::string> bodies;
  std::string queryBody;
  std::string writeRet;
};

// Only a header of 51 characters or more is decoded; a 51-character one with
// a complete ticket and close code 2002 is a success.
TEST_F(ScriptedServiceTest, WriteReplyHeaderLength) {
  prepareUpload();
  std::string header;
  // A sign key longer by one character makes the message longer by one byte, and 38 bytes give 51
  // Base64 characters without padding: 36 bytes make 48 and the last 2 make 3. If no length fits,
  // the loop runs out and the ASSERT below reports it.
  for (size_t pad = 1; pad < 40 && header.size() != 51; ++pad) {
    auto w = WriteResponse::builder();
    w.setError(errorRecord(0)).setFileToken(ticket(pad));
    header = VondGlobalsCls::genEncodeBase64Data(w.build()->data());
    while (!header.empty() && header.back() == '=') header.pop_back();
  }
  ASSERT_EQ(header.size(), 51u);
  // The order matters, because closeAsked covers the whole test: the case without a close has to
  // come before the one with it. The 50 characters are the same header cut by one.
  struct Case {
    size_t length;
    int result;
    bool close;
  } cases[] = {{50, TransferResultFailed, false}, {51, TransferResultSucceeded, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    {
      // The lock must end before the upload starts; the write handler takes the same mutex and
      // would wait for it without end.
      std::lock_guard<std::mutex> lock(mutex);
      writeRet = header.substr(0, c.length);
    }
    auto d = std::make_shared<RecordingDelegate>();
    auto o = upload(d, "/", "x.bin", localFile("x.bin", "x"));
    ASSERT_TRUE(o.started);
    EXPECT_EQ(o.result, c.result);
    EXPECT_EQ(closeAsked(), c.close);
    if (c.close) {
      ASSERT_TRUE(d->file);
      EXPECT_EQ(d->file->id(), "f51");
      EXPECT_EQ(mgr.fileInfo()->id(), "f51");
      // The close code is kept even though the transfer succeeded, so a non-zero errCode does not
      // by itself mean failure.
      EXPECT_EQ(mgr.errCode(), 2002);
    }
  }
}

TEST_F(ScriptedServiceTest, OldFormatRepliesTheStandInNeverGives) {
  struct Case {
    const char* name;
    std::vector<std::string> blocks;
    bool withTicket;
    bool started;
  } cases[] = {
      // A "Vond-Ret" but no ticket to close with: no close, the status decides.
      {"one block, no ticket", {fake.base() + "/blk"}, false, true},
      {"no block address", {}, false, false},
      {"no block address, old-format ticket", {}, true, false},
      {"not http", {"ftp://127.0.0.1/blk"}, false, false},
      {"a local file", {"file:///etc/passwd"}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = OpenReadResponse::builder();
    r.setError(errorRecord(0)).addAllBlockUrls(c.blocks);
    if (c.withTicket) r.setFileToken(ticket(3, 0));
    answer("openread", r.build()->data());
    std::string dest = (work / "old.bin").string();
    // Removes what an earlier case wrote, so the checks for the file below speak for this case
    // alone.
    std::filesystem::remove(dest);
    auto d = std::make_shared<RecordingDelegate>();
    auto o = download(d, "/", "id", "old.bin", dest);
    EXPECT_EQ(o.started, c.started);
    EXPECT_FALSE(closeAsked());
    EXPECT_FALSE(mgr.isInDownOrUploadProcess());
    if (c.started) {
      EXPECT_EQ(o.result, TransferResultSucceeded);
      EXPECT_EQ(readText(dest), "OLD FORMAT BYTES");
    } else {
      // A download that never started is known by the return value alone: no report reaches the
      // delegate and no file appears.
      EXPECT_EQ(d->reports.load(), 0);
      EXPECT_FALSE(platform::FileManager::exists(dest));
    }
    // True for the ftp and file addresses, the two cases with a block that does not begin with
    // "http". Asking for the address must refuse them just as the download does.
    if (!c.blocks.empty() && c.blocks[0].rfind("http", 0) != 0) {
      EXPECT_FALSE(mgr.getFileUrlByIds("/", "id", "old.bin", std::nullopt, 0));
    }
  }
}

// Bodies that are not whole messages are failed requests: nothing decoded,
// errCode untouched, no crash.
TEST_F(ScriptedServiceTest, BadBodiesAreFailedRequests) {
  auto list = ListResponse::builder();
  auto f = FileInfo3::builder();
  f.setId("1").setName("a long enough name to be cut in the middle").setFsize(99);
  list.setError(errorRecord(0)).addFileList(f.build()).addFileList(f.build());
  std::string whole = list.build()->data();
  // The explicit lengths keep the zero bytes in the bodies; built from the bare literal, a string
  // would end at the first one.
  struct Case {
    const char* name;
    std::string body;
  } cases[] = {
      {"length prefix claiming 2 GiB", std::string("\x0a\xff\xff\xff\xff\x07", 6)},
      {"nested length claiming 4 GiB", std::string("\x0a\x02\x08\x00\x1a\xff\xff\xff\xff\x0f", 10)},
      {"truncated", whole.substr(0, whole.size() / 2)},
      {"required error missing", std::string("\x12\x00", 2)},
      {"not a message", std::string("<html>oops</html>")},
      {"empty", std::string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Covers the first request of each call below: a download begins with openread and an upload
    // with openwrite, so both must stop before they count as started.
    for (const char* op : {"list", "info", "getspace", "openread", "openwrite", "openthumbs", "mkdir"})
      answer(op, c.body);
    mgr.setErrCode(77);
    EXPECT_FALSE(mgr.listSvrRecords("/", 0));
    EXPECT_FALSE(mgr.infoSvrProc("x", 0));
    EXPECT_FALSE(mgr.getSpaceProc());
    EXPECT_FALSE(mgr.mkDirSvrProc("/", "x", 0));
    EXPECT_FALSE(mgr.getThumbsTokens({"a"}, 0));
    EXPECT_FALSE(mgr.getFileUrlByIds("/", "x", "x", std::nullopt, 0));
    auto d = std::make_shared<RecordingDelegate>();
    EXPECT_FALSE(download(d, "/", "x", "x", (work / "x").string()).started);
    EXPECT_FALSE(upload(d, "/", "x", localFile("x", "x")).started);
    EXPECT_EQ(mgr.errCode(), 77);
    EXPECT_FALSE(mgr.isInDownOrUploadProcess());
  }

  // The same from a block node: a query body and a "Vond-Ret" header.
  prepareUpload();
  {
    std::lock_guard<std::mutex> lock(mutex);
    queryBody = std::string("\x0a\xff\xff\xff\xff\x07", 6);
  }
  auto d = std::make_shared<RecordingDelegate>();
  // The query comes before the point where an upload counts as started, so a bad answer to it
  // shows in the return value and not in a report.
  EXPECT_FALSE(upload(d, "/", "q.bin", localFile("q.bin", "q")).started);
  prepareUpload();
  {
    std::lock_guard<std::mutex> lock(mutex);
    // The 40 extra characters bring the value to 50 bytes, or 68 in Base64. That is above the
    // limit of 51, so the header really is decoded; a shorter one would be passed over and the
    // test would prove nothing about decoding.
    writeRet = VondGlobalsCls::genEncodeBase64Data(std::string("\x0a\x02\x08\x00\x12\xff\xff\xff\xff\x0f", 10) +
                                                   std::string(40, 'z'));
  }
  auto d2 = std::make_shared<RecordingDelegate>();
  auto o = upload(d2, "/", "w.bin", localFile("w.bin", "w"));
  // This reply is read only after the body has been sent, so the upload has started and its
  // failure arrives as a result. With no ticket decoded there is nothing to close.
  ASSERT_TRUE(o.started);
  EXPECT_EQ(o.result, TransferResultFailed);
  EXPECT_FALSE(closeAsked());
}

}  // namespace
}  // namespace vond::test
