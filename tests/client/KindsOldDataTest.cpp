// The old-format block download against a loopback block server, and the
// task manager's one answer.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/AppEnvironment.h"
#include "tests/client/ClientTestHome.h"
#include "platform/core/FileManager.h"
#include "platform/core/RunLoop.h"
#include "client/VondOldDataDownload.h"
#include "client/VondTaskManager.h"

namespace vond {
namespace {

namespace fs = std::filesystem;
using platform::FileManager;
using platform::RunLoop;

// Runs VondOldDataDownload over real HTTP on the loopback and checks what lands on disk, which
// result the delegate gets and which paths were asked for. BlockServer answers on its own threads,
// while the test thread takes the part of the main thread: it starts a download, then pumps
// RunLoop::main() until ResultRecorder holds a result. The two sides share the server's path list,
// its busy counter and the flags that hold a slow answer back. SetUp makes the blocks before the
// server copies them, and the server has to exist before addresses can be formed.
std::string blockBody(int i, size_t size) {
  std::string s(size, '\0');
  // Block 1 begins 7, 38, 69 and block 2 begins 14, 45, 76, so blocks joined in the wrong order do
  // not compare equal. Zero bytes occur too, which makes the content binary rather than text.
  for (size_t k = 0; k < size; ++k) s[k] = static_cast<char>((k * 31 + static_cast<size_t>(i) * 7) & 0xff);
  return s;
}

// Serves /block/<i> with the body of that block, one request at a time
// counted; /missing/<i> answers 404; /slow/<i> sends a first piece and then
// holds the rest back until released.
class BlockServer {
 public:
  explicit BlockServer(std::vector<std::string> blocks) : blocks_(std::move(blocks)) {
    server_.Get(R"(/block/(\d+))", [this](const httplib::Request& q, httplib::Response& r) {
      enter(q.path);
      size_t i = std::stoul(q.matches[1]);
      if (i < blocks_.size()) r.set_content(blocks_[i], "application/octet-stream");
      else r.status = 404;
      // For /slow this runs when the handler returns, before the body provider has sent anything,
      // so the busy count does not cover the time a slow body is held back.
      leave();
    });
    server_.Get(R"(/missing/(\d+))", [this](const httplib::Request& q, httplib::Response& r) {
      enter(q.path);
      r.status = 404;
      r.set_content("no such block", "text/plain");
      leave();
    });
    server_.Get(R"(/slow/(\d+))", [this](const httplib::Request& q, httplib::Response& r) {
      enter(q.path);
      size_t i = std::stoul(q.matches[1]);
      // Copied into the provider below, because httplib calls that after this handler and its
      // locals are gone.
      const std::string body = blocks_.at(i);
      r.set_content_provider(body.size(), "application/octet-stream",
                             [this, body](size_t offset, size_t, httplib::DataSink& sink) {
                               // httplib calls the provider again with the offset reached so far.
                               // A 200000-byte block sends 100000 bytes at offset 0 and the rest
                               // at offset 100000. A block for this route needs at least two
                               // bytes, since half of one byte is 0 and the offset would not move.
                               if (offset == 0) {
                                 sink.write(body.data(), body.size() / 2);
                                 sentFirstPiece = true;
                                 return true;
                               }
                               std::unique_lock<std::mutex> lock(mutex_);
                               // released_ is tested before waiting, so a release() that came
                               // earlier is not missed. The ten seconds bound the wait if a test
                               // ends early.
                               cv_.wait_for(lock, std::chrono::seconds(10), [this] { return released_; });
                               sink.write(body.data() + offset, body.size() - offset);
                               return true;
                             });
      leave();
    });
    // One request per connection, so that stopping never waits for an idle one.
    server_.set_keep_alive_max_count(1);
    // Binding comes before the thread starts, so the port is known to url() as soon as the
    // constructor returns.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() before the accept loop has begun would be lost and leave it running.
    for (int i = 0; i < 1000 && !server_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ~BlockServer() {
    // A held /slow answer keeps a worker busy, and the join below would have to wait for it;
    // releasing first lets it finish at once.
    release();
    server_.stop();
    thread_.join();
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  void release() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the mutex, so the change cannot fall between a waiter's test of the flag and its
    // going to sleep.
    released_ = true;
    cv_.notify_all();
  }
  std::vector<std::string> paths() {
    // Handlers append from server threads, so the caller gets a copy made under the lock.
    std::lock_guard<std::mutex> lock(mutex_);
    return paths_;
  }
  int maxConcurrent() const { return maxBusy_.load(); }
  std::atomic<bool> sentFirstPiece{false};

 private:
  void enter(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    paths_.push_back(path);
    int now = ++busy_;
    // Loading and storing the maximum are two steps; the mutex held here keeps two handlers from
    // overwriting each other's peak.
    maxBusy_.store(std::max(maxBusy_.load(), now));
  }
  void leave() { --busy_; }

  std::vector<std::string> blocks_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable cv_;
  // Goes from false to true once and is not set back; a test that needs a held answer again needs
  // a new server.
  bool released_ = false;
  std::vector<std::string> paths_;
  std::atomic<int> busy_{0}, maxBusy_{0};
};

struct ResultRecorder : RZHttpRequestDelegate {
  std::vector<int> results;
  // Keeps every report, so that a second one shows up as a vector of two entries.
  void readRequestDidFinish(int result) override { results.push_back(result); }
};

class OldDataDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RunLoop::main().bindToCurrentThread();
    blocks = {blockBody(0, 70000), blockBody(1, 1), blockBody(2, 300000)};
    server = std::make_unique<BlockServer>(blocks);
    save = home.dir() / "Documents" / "old.bin";
    ASSERT_TRUE(FileManager::createDirectories(save.parent_path()));
  }
  void TearDown() override {
    // The downloader goes before the server it reads from, and the run loop is reset last.
    downloader.reset();
    server.reset();
    RunLoop::main().resetForTests();
  }
  std::vector<std::string> urls(const std::string& kind, int count = 3) {
    std::vector<std::string> u;
    for (int i = 0; i < count; ++i) u.push_back(server->url("/" + kind + "/" + std::to_string(i)));
    return u;
  }
  std::shared_ptr<VondOldDataDownload> start(const std::vector<std::string>& u, const std::string& name = "old.bin") {
    // 370001 is the sum of the three blocks made in SetUp, 70000 + 1 + 300000. Tests with another
    // list or block size pass the same figure.
    return VondOldDataDownload::initWithUrlArray(u, save.string(), name, {}, recorder, 370001);
  }
  bool waitForResult() {
    // Reports are seen only while this thread pumps the loop. The value is kept before the extra
    // wait, so false means that 30 seconds passed without a result.
    bool got = RunLoop::main().runUntil([&] { return !recorder->results.empty(); }, 30);
    RunLoop::main().runFor(0.2);  // nothing more may follow
    return got;
  }
  fs::path tmpFile(const std::string& name = "old.bin") { return platform::AppEnvironment::shared().tmp() / name; }

  // Declared first, so it is built before and destroyed after the members that work inside it.
  test::ClientTestHome home;
  std::vector<std::string> blocks;
  std::unique_ptr<BlockServer> server;
  std::shared_ptr<ResultRecorder> recorder = std::make_shared<ResultRecorder>();
  std::shared_ptr<VondOldDataDownload> downloader;
  fs::path save;
};

TEST_F(OldDataDownloadTest, ThreeBlocksOneAfterAnotherJoinedInListOrder) {
  downloader = start(urls("block"));
  ASSERT_TRUE(downloader);
  EXPECT_EQ(downloader->tmpFile(), tmpFile().string());
  EXPECT_EQ(downloader->saveFilePath(), save.string());
  ASSERT_TRUE(waitForResult());
  EXPECT_EQ(recorder->results, std::vector<int>{TransferResultSucceeded});
  EXPECT_EQ(FileManager::readFile(save).value_or(""), blocks[0] + blocks[1] + blocks[2]);
  EXPECT_EQ(server->paths(), (std::vector<std::string>{"/block/0", "/block/1", "/block/2"}));
  // The peak of handlers running at once; 1 shows that no two block requests overlapped.
  EXPECT_EQ(server->maxConcurrent(), 1);
  EXPECT_FALSE(FileManager::exists(tmpFile()));
}

TEST_F(OldDataDownloadTest, CancelDuringTheSecondBlockReportsOnceAndFetchesNoMore) {
  blocks[1] = blockBody(1, 200000);  // large enough to arrive in pieces
  // The first server holds a copy of the old blocks, so a new one is needed, and the addresses
  // must be formed after this line because the port changes.
  server = std::make_unique<BlockServer>(blocks);
  downloader = start({server->url("/block/0"), server->url("/slow/1"), server->url("/block/2")});
  ASSERT_TRUE(downloader);
  // Half of block 1 has been sent and the rest is held, so the cancel falls in the middle of a
  // block.
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return server->sentFirstPiece.load(); }, 30));
  downloader->cancelRequest();
  downloader->cancelRequest();  // a second request changes nothing
  ASSERT_TRUE(waitForResult());
  EXPECT_EQ(recorder->results, std::vector<int>{TransferResultCancelled});
  EXPECT_FALSE(FileManager::exists(save));
  // Released only after the result came, which shows that the report did not wait for the rest of
  // the block. The loop then runs on, to catch a late request for block 2.
  server->release();
  RunLoop::main().runFor(0.2);
  EXPECT_EQ(server->paths(), (std::vector<std::string>{"/block/0", "/slow/1"}));
  // The first block stays in the temporary file.
  EXPECT_EQ(FileManager::readFile(tmpFile()).value_or("").substr(0, blocks[0].size()), blocks[0]);
}

TEST_F(OldDataDownloadTest, ABlockTheNodeRefusesFailsTheDownload) {
  downloader = start({server->url("/block/0"), server->url("/missing/1"), server->url("/block/2")});
  ASSERT_TRUE(downloader);
  ASSERT_TRUE(waitForResult());
  EXPECT_EQ(recorder->results, std::vector<int>{TransferResultFailed});
  EXPECT_FALSE(FileManager::exists(save));
  EXPECT_EQ(server->paths(), (std::vector<std::string>{"/block/0", "/missing/1"}));
  // The error page is no part of the temporary file.
  EXPECT_EQ(FileManager::readFile(tmpFile()).value_or(""), blocks[0]);
}

TEST_F(OldDataDownloadTest, AnUnreachableBlockFailsTheDownload) {
  // Nothing is expected to listen on port 1, so this block fails without any HTTP answer, unlike
  // the 404 case.
  downloader = start({server->url("/block/0"), "http://127.0.0.1:1/block/1"});
  ASSERT_TRUE(downloader);
  ASSERT_TRUE(waitForResult());
  EXPECT_EQ(recorder->results, std::vector<int>{TransferResultFailed});
  EXPECT_FALSE(FileManager::exists(save));
}

TEST_F(OldDataDownloadTest, ATakenSavePathIsAFailureAndKeepsItsFile) {
  ASSERT_TRUE(FileManager::writeAtomically(save, "already here"));
  downloader = start(urls("block"));
  ASSERT_TRUE(downloader);
  ASSERT_TRUE(waitForResult());
  EXPECT_EQ(recorder->results, std::vector<int>{TransferResultFailed});
  EXPECT_EQ(FileManager::readFile(save).value_or(""), "already here");
  // All blocks were fetched; the failure comes at the last step, and the joined data stays in the
  // temporary file.
  EXPECT_EQ(FileManager::readFile(tmpFile()).value_or(""), blocks[0] + blocks[1] + blocks[2]);
}

TEST_F(OldDataDownloadTest, NoDownloaderWithoutAddressesOrWithANameThatLeavesTheFolder) {
  EXPECT_FALSE(start({}));
  EXPECT_TRUE(FileManager::exists(tmpFile()));  // the empty temporary file stays behind
  EXPECT_EQ(FileManager::fileSize(tmpFile()), 0);
  // Names that hold a separator or point to a parent folder must be refused, because the name is
  // joined to the tmp folder. "../escaped.bin" would land beside that folder, which is the place
  // checked below.
  for (const char* name : {"../escaped.bin", "..", "", "a/b"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(start(urls("block"), name));
  }
  EXPECT_FALSE(FileManager::exists(platform::AppEnvironment::shared().tmp().parent_path() / "escaped.bin"));
  // Gives a wrongly started download time to show itself before the two checks for no request and
  // no report.
  RunLoop::main().runFor(0.2);
  EXPECT_TRUE(server->paths().empty());
  EXPECT_TRUE(recorder->results.empty());
}

TEST(VondTaskManagerTest, NeverTriesTheMobileVersion) {
  EXPECT_FALSE(VondTaskManager::sharedManager().tryMobileVersion());
  EXPECT_EQ(&VondTaskManager::sharedManager(), &VondTaskManager::sharedManager());
}

}  // namespace
}  // namespace vond
