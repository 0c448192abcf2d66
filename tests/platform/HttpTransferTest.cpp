// Asynchronous transfers: callbacks on the main run loop, progress, cancel,
// and downloads that never leave partial files.

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "platform/net/HttpClient.h"
#include "tests/platform/HttpTestServer.h"
#include "tests/platform/HttpTestSupport.h"

namespace vond::test {
namespace {

using platform::HttpClient;
using platform::HttpError;
using platform::HttpRequest;
using platform::HttpResponse;
using platform::HttpTransfer;
using platform::RunLoop;

// Equal neighbours pass and a drop fails. An empty list or a single report passes without a check,
// so the callers first assert that the list is not empty.
template <typename Points>
void expectMonotonic(const Points& points) {
  for (size_t i = 1; i < points.size(); ++i)
    EXPECT_GE(points[i].done, points[i - 1].done) << "at report " << i;
}

class HttpTransferTest : public HttpServerFixture {
 protected:
  // The payload is 4 << 20 = 4194304 bytes. Served in pieces of at most 65536 it takes at least 64
  // writes, enough for progress to be seen in between.
  HttpTransferTest() : HttpServerFixture(randomBytes(4 << 20, 3)) {}

  void SetUp() override {
    // The base class goes first, and the routes are in place before start(), so that no request
    // can meet a server without them. If the start fails, the test body does not run.
    HttpServerFixture::SetUp();
    auto& s = server_.server();
    s.Get("/file", [this](const httplib::Request&, httplib::Response& res) {
      // In pieces, so that the client sees the body arrive in steps.
      res.set_content_provider(payload_.size(), "application/octet-stream",
                               [this](size_t offset, size_t length, httplib::DataSink& sink) {
                                 // httplib calls this again with a higher offset until the whole
                                 // length has been written, so each call may send just one piece;
                                 // min keeps the last one inside the payload.
                                 sink.write(payload_.data() + offset, std::min<size_t>(length, 65536));
                                 return true;
                               });
    });
    s.Post("/upload", [this](const httplib::Request& r, httplib::Response& res) {
      // The handler runs on a server thread while the test body reads uploaded_ on its own, so
      // both sides take m_.
      std::lock_guard<std::mutex> lock(m_);
      // A request without the part stores an empty string, which then fails the comparison with
      // the payload.
      uploaded_ = r.has_file("file") ? r.get_file_value("file").content : "";
      res.set_content("stored", "application/octet-stream");
    });
    addStallingRoutes();
    ASSERT_TRUE(server_.start());
  }

  std::mutex m_;
  std::string uploaded_;
};

TEST_F(HttpTransferTest, DownloadReportsOnTheMainThreadInOrder) {
  const auto dest = dir_ / "copy.bin";
  auto d = std::make_shared<RecordingDelegate>();
  bool progressBeforeResponse = false;
  // The lambda holds d by reference; a shared_ptr copy stored inside the delegate itself would
  // keep it alive for ever. The response count is looked at during each report, since the final
  // counts could not show the order.
  d->onReceive = [&](HttpTransfer&, int64_t) {
    if (d->responses == 0) progressBeforeResponse = true;
  };
  HttpRequest r = get("/file");
  r.downloadTo = dest;
  auto t = HttpTransfer::start(r, d);
  ASSERT_TRUE(d->wait());

  EXPECT_EQ(d->finishes, 1);
  EXPECT_EQ(d->failures, 0);
  EXPECT_FALSE(d->offMainThread);
  EXPECT_EQ(d->responses, 1);
  EXPECT_EQ(d->responseStatus, 200);
  EXPECT_FALSE(progressBeforeResponse);
  ASSERT_FALSE(d->received.empty());
  expectMonotonic(d->received);
  EXPECT_EQ(d->received.back().done, static_cast<int64_t>(payload_.size()));
  EXPECT_EQ(d->received.back().expected, static_cast<int64_t>(payload_.size()));
  EXPECT_TRUE(d->outcome.completed);
  EXPECT_TRUE(t->isDone());

  // Nothing more arrives, and the file waits for the caller's decision.
  RunLoop::main().runUntil([] { return false; }, 0.2);
  // The predicate above is never true, so the loop turned for its whole time limit and had the
  // chance to deliver a late or second outcome.
  EXPECT_EQ(d->finishes + d->failures, 1);
  EXPECT_FALSE(d->callAfterOutcome);
  EXPECT_FALSE(std::filesystem::exists(dest));
  ASSERT_TRUE(HttpClient::commitDownload(d->outcome, dest));
  EXPECT_TRUE(readFile(dest) == payload_);
}

TEST_F(HttpTransferTest, StartedOnAWorkerThreadReportsOnTheMainThread) {
  auto d = std::make_shared<RecordingDelegate>();
  std::shared_ptr<HttpTransfer> t;
  std::thread worker([&] { t = HttpTransfer::start(get("/file"), d); });
  // join() makes the assignment to t visible here and ends the starting thread before anything is
  // waited for, so the callbacks cannot depend on it being alive.
  worker.join();
  ASSERT_TRUE(d->wait());
  EXPECT_EQ(d->finishes, 1);
  EXPECT_FALSE(d->offMainThread);
  EXPECT_TRUE(d->outcome.body == payload_);
}

TEST_F(HttpTransferTest, UploadProgressRisesToTheWholeBody) {
  const auto path = dir_ / "video.mov";
  writeFile(path, payload_);
  auto d = std::make_shared<RecordingDelegate>();
  HttpRequest r = get("/upload");
  r.method = "POST";
  r.multipartFile = HttpRequest::FilePart{"file", path.string(), "", ""};
  auto t = HttpTransfer::start(r, d);
  ASSERT_TRUE(d->wait());

  ASSERT_EQ(d->finishes, 1) << d->outcome.errorMessage;
  EXPECT_FALSE(d->offMainThread);
  ASSERT_FALSE(d->sent.empty());
  expectMonotonic(d->sent);
  EXPECT_GT(d->sent.back().expected, static_cast<int64_t>(payload_.size()));  // with the form's framing
  // The last report has to reach the announced total, framing included; a count of the file's
  // bytes alone would stop short of it.
  EXPECT_EQ(d->sent.back().done, d->sent.back().expected);
  EXPECT_EQ(d->outcome.body, "stored");
  std::lock_guard<std::mutex> lock(m_);
  EXPECT_TRUE(uploaded_ == payload_);
}

// Progress is posted at most so often; counts held back for that still reach
// the delegate while the transfer stands still, not only with its outcome.
TEST_F(HttpTransferTest, BytesBeforeAStallAreReportedWhileItLasts) {
  auto d = std::make_shared<RecordingDelegate>();
  auto t = HttpTransfer::start(get("/stall"), d);
  EXPECT_TRUE(RunLoop::main().runUntil(
      [&] { return !d->received.empty() && d->received.back().done == 1024; }, 20));
  // 1024 of 1048576 bytes have come, so the transfer is still open and the report cannot have been
  // sent along with an outcome.
  EXPECT_EQ(d->received.back().expected, 1 << 20);
  EXPECT_FALSE(d->done());
  t->cancel();
  ASSERT_TRUE(d->wait());
  EXPECT_EQ(d->outcome.error, HttpError::Cancelled);
}

TEST_F(HttpTransferTest, CancelReportsCancelledOnceAndLeavesNothing) {
  enum class When { AtOnce, OnResponse, OnProgress };
  for (When when : {When::AtOnce, When::OnResponse, When::OnProgress}) {
    SCOPED_TRACE(static_cast<int>(when));
    const auto dest = dir_ / "copy.bin";
    // Each round starts again with an old file at the destination, which a cancelled download must
    // leave as it is.
    writeFile(dest, "good old file");
    auto d = std::make_shared<RecordingDelegate>();
    // These callbacks cancel through the transfer they are handed, so they need no capture of t,
    // which is declared further down.
    if (when == When::OnResponse)
      d->onResponse = [](HttpTransfer& t, const HttpResponse&) { t.cancel(); };
    if (when == When::OnProgress)
      d->onReceive = [](HttpTransfer& t, int64_t) {
        t.cancel();
        t.cancel();
      };
    HttpRequest r = get("/stall");
    r.downloadTo = dest;
    auto t = HttpTransfer::start(r, d);
    if (when == When::AtOnce) t->cancel();
    ASSERT_TRUE(d->wait());
    RunLoop::main().runUntil([] { return false; }, 0.2);

    EXPECT_EQ(d->failures, 1);
    EXPECT_EQ(d->finishes, 0);
    EXPECT_FALSE(d->callAfterOutcome);
    EXPECT_EQ(d->outcome.error, HttpError::Cancelled);
    EXPECT_EQ(platform::httpErrorCode(d->outcome.error), platform::httpErrorCode(HttpError::Cancelled));
    EXPECT_FALSE(d->offMainThread);
    EXPECT_EQ(readFile(dest), "good old file");
    // Listing the directory also catches a temporary file left beside the destination.
    EXPECT_EQ(namesIn(dir_.path()), std::set<std::string>{"copy.bin"});
    t->cancel();  // after the outcome: nothing
    RunLoop::main().runUntil([] { return false; }, 0.05);
    EXPECT_EQ(d->failures, 1);
  }
}

TEST_F(HttpTransferTest, LowSpeedAbortFailsTheTransfer) {
  auto d = std::make_shared<RecordingDelegate>();
  HttpRequest r = get("/silent");
  r.lowSpeedLimit = 1;
  r.lowSpeedTime = 1;
  auto t = HttpTransfer::start(r, d);
  ASSERT_TRUE(d->wait());
  EXPECT_EQ(d->failures, 1);
  EXPECT_EQ(d->outcome.error, HttpError::TimedOut) << d->outcome.errorMessage;
}

TEST_F(HttpTransferTest, ConnectionFailureIsReportedOnce) {
  int port = 0;
  {
    // The inner scope ends the server but keeps its port number, so the request goes to a port
    // that was in use a moment ago and has no listener now.
    HttpTestServer gone;
    ASSERT_TRUE(gone.start());
    port = gone.port();
  }
  auto d = std::make_shared<RecordingDelegate>();
  HttpRequest r;
  r.url = "http://127.0.0.1:" + std::to_string(port) + "/file";
  r.downloadTo = dir_ / "copy.bin";
  auto t = HttpTransfer::start(r, d);
  ASSERT_TRUE(d->wait());
  RunLoop::main().runUntil([] { return false; }, 0.1);
  EXPECT_EQ(d->failures, 1);
  EXPECT_EQ(d->finishes, 0);
  EXPECT_EQ(d->outcome.error, HttpError::ConnectionFailed);
  EXPECT_TRUE(namesIn(dir_.path()).empty());
}

TEST_F(HttpTransferTest, SynchronousSendWorksInsideACallback) {
  auto d = std::make_shared<RecordingDelegate>();
  HttpResponse inner;
  // The callback holds up the main run loop until the inner request is done, so send() must not
  // need that callback to return first. Otherwise this would hang.
  d->onFinish = [&](HttpTransfer&, const HttpResponse&) { inner = HttpClient::send(get("/file")); };
  auto t = HttpTransfer::start(get("/file"), d);
  ASSERT_TRUE(d->wait());
  EXPECT_TRUE(inner.completed) << inner.errorMessage;
  EXPECT_TRUE(inner.body == payload_);
  EXPECT_TRUE(d->outcome.body == payload_);
}

TEST_F(HttpTransferTest, ManyTransfersRunTogether) {
  std::vector<std::shared_ptr<RecordingDelegate>> delegates;
  std::vector<std::shared_ptr<HttpTransfer>> transfers;
  for (int i = 0; i < 8; ++i) {
    delegates.push_back(std::make_shared<RecordingDelegate>());
    HttpRequest r = get("/file");
    r.downloadTo = dir_ / ("copy" + std::to_string(i));
    transfers.push_back(HttpTransfer::start(r, delegates.back()));
  }
  ASSERT_TRUE(RunLoop::main().runUntil(
      [&] {
        for (auto& d : delegates)
          if (!d->done()) return false;
        return true;
      },
      60));
  for (int i = 0; i < 8; ++i) {
    ASSERT_EQ(delegates[i]->finishes, 1);
    const auto dest = dir_ / ("copy" + std::to_string(i));
    ASSERT_TRUE(HttpClient::commitDownload(delegates[i]->outcome, dest));
    EXPECT_TRUE(readFile(dest) == payload_);
  }
  // Eight committed files and nothing else: a leftover temporary file would raise the count.
  EXPECT_EQ(namesIn(dir_.path()).size(), 8u);
}

TEST_F(HttpTransferTest, DownloadWithoutDelegateLeavesNoFile) {
  auto d = std::make_shared<RecordingDelegate>();
  HttpRequest r = get("/file");
  r.downloadTo = dir_ / "copy.bin";
  auto t = HttpTransfer::start(r, d);
  // The test gives up its reference to the delegate before it runs the main loop, so completion is
  // polled on the transfer. With nobody to commit the outcome, the download has to be removed
  // again.
  d.reset();
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return t->isDone(); }, 60));
  EXPECT_TRUE(namesIn(dir_.path()).empty());
}

}  // namespace
}  // namespace vond::test
