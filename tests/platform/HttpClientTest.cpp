// The synchronous HTTP client against a real cpp-httplib server on loopback.

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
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

// The two spaces before the last token are part of the value: the server's copy is compared with
// the whole string, so the client must not tidy it.
constexpr const char* kFixedAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1;  ios_vond)";

// What the server saw of the last request.
struct Seen {
  // Handlers run on the server's threads while the test body reads on its own, so record() and the
  // checks after a send take this lock.
  std::mutex m;
  httplib::Request req;
  // Grows by one for each recorded request, so a test can tell "nothing arrived" (0) from "arrived
  // once" even when the replies look alike.
  int count = 0;
  void record(const httplib::Request& r) {
    std::lock_guard<std::mutex> lock(m);
    req = r;
    ++count;
  }
};

// Compresses in a single deflate call. windowBits picks the wrapper as zlib defines it: 15 gives a
// zlib header and trailer, 31 (15 + 16) a gzip one.
std::string zlibCompress(const std::string& in, int windowBits) {
  z_stream zs{};
  deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
  // The output must hold the worst case, because Z_FINISH is called once and there is no loop to
  // drain a full buffer.
  std::string out(deflateBound(&zs, in.size()) + 32, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  zs.avail_in = static_cast<uInt>(in.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  // Cuts the string to the bytes really produced; the zero padding left over would otherwise be
  // sent as part of the reply.
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// Builds the same text on each call, so the handler and the test can each make their own copy and
// compare. Every seventh byte varies (index 0 'a', 7 'h', 14 'o') and the pattern repeats after
// 182 bytes, which keeps the text highly compressible.
std::string encodedPlain() {
  std::string plain(200000, 'a');
  for (size_t i = 0; i < plain.size(); i += 7) plain[i] = static_cast<char>('a' + i % 26);
  return plain;
}

class HttpClientTest : public HttpServerFixture {
 protected:
  // 1 MiB from the default seed, so the bytes are the same in each run. The routes that send part
  // of it rely on this size: /broken reads 64 KiB of it and /head 100 KiB.
  HttpClientTest() : HttpServerFixture(randomBytes(1 << 20)) {}

  // The base call comes first because it clears the proxy variables and reloads the environment.
  // Routes are registered before start(), so no request can meet a half-filled table.
  void SetUp() override {
    HttpServerFixture::SetUp();
    auto& s = server_.server();
    s.Get("/echo", [this](const httplib::Request& r, httplib::Response& res) {
      seen_.record(r);
      res.set_header("X-Reply", "yes");
      res.set_content("hello", "application/octet-stream");
    });
    s.Post("/echo", [this](const httplib::Request& r, httplib::Response& res) {
      seen_.record(r);
      res.set_content("posted", "application/octet-stream");
    });
    s.Post("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("nope", "application/octet-stream");
    });
    s.Get("/file", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(payload_, "application/octet-stream");
    });
    s.Get("/head", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(payload_.substr(0, 100 * 1024), "application/octet-stream");
    });
    s.Get("/broken", [this](const httplib::Request&, httplib::Response& res) {
      // Promises the whole payload, sends a part, then drops the connection.
      res.set_content_provider(payload_.size(), "application/octet-stream",
                               [this](size_t offset, size_t, httplib::DataSink& sink) {
                                 // The provider is called again with the count of bytes already
                                 // sent. At offset 0 it writes 65536 bytes; at 65536 it returns
                                 // false, which makes the server give up well short of the
                                 // promised 1048576.
                                 if (offset > 0) return false;
                                 sink.write(payload_.data(), 64 * 1024);
                                 return true;
                               });
    });
    s.Get(R"(/encoded/(gzip|deflate))", [](const httplib::Request& r, httplib::Response& res) {
      bool gzip = r.matches[1] == "gzip";
      std::string plain = encodedPlain();
      res.set_header("Content-Encoding", gzip ? "gzip" : "deflate");
      // HTTP's "deflate" coding means the zlib format, not a bare deflate stream, hence 15 and not
      // a negative value.
      res.set_content(zlibCompress(plain, gzip ? 31 : 15), "application/octet-stream");
    });
    // /hop/n costs n redirects: /hop/2 leads to /hop/1, then to /hop/0, which answers "landed".
    s.Get(R"(/hop/(\d+))", [](const httplib::Request& r, httplib::Response& res) {
      int n = std::stoi(r.matches[1]);
      if (n > 0)
        res.set_redirect("/hop/" + std::to_string(n - 1));
      else
        res.set_content("landed", "application/octet-stream");
    });
    s.Get(R"(/away/(.*))", [](const httplib::Request& r, httplib::Response& res) {
      res.set_redirect(r.matches[1].str());
    });
    s.Post("/moved", [](const httplib::Request&, httplib::Response& res) {
      // A 307 obliges the client to repeat the same method and body at the new address. This
      // handler does not record, so a redirected upload still adds one to seen_.count.
      res.status = 307;
      res.set_header("Location", "/upload");
    });
    s.Post("/upload", [this](const httplib::Request& r, httplib::Response& res) {
      seen_.record(r);
      res.set_content("stored", "application/octet-stream");
    });
    addStallingRoutes();
    // A fatal failure here makes gtest skip the test body, so no test runs against a server that
    // is not listening.
    ASSERT_TRUE(server_.start());
  }

  Seen seen_;
};

TEST_F(HttpClientTest, SendsHeadersInOrderAndTheChosenUserAgent) {
  HttpRequest r = get("/echo");
  // The repeated name has another header between its two values, and both must arrive separately
  // and in order. The value of "c" holds +, / and =, which must not be escaped.
  r.headers = {{"X-Dup", "first"}, {"c", "QUJD+/=="}, {"X-Dup", "second"}};
  r.userAgent = kFixedAgent;
  HttpResponse resp = HttpClient::send(r);
  ASSERT_TRUE(resp.completed) << resp.errorMessage;
  EXPECT_EQ(resp.status, 200);
  EXPECT_EQ(resp.body, "hello");
  // The server sent "X-Reply"; the lower-case and upper-case lookups check that names match
  // regardless of case.
  EXPECT_EQ(resp.header("x-reply"), "yes");
  EXPECT_TRUE(resp.hasHeader("X-REPLY"));
  // A header that is absent reads as an empty string, so hasHeader() is what tells it from one
  // sent empty.
  EXPECT_EQ(resp.header("X-Not-There"), "");
  EXPECT_FALSE(resp.hasHeader("X-Not-There"));
  {
    // The inner block must end before the next send: the handler takes this same mutex in
    // record(), and the send would wait for a reply that the handler could not give.
    std::lock_guard<std::mutex> lock(seen_.m);
    EXPECT_EQ(seen_.req.get_header_value("User-Agent"), kFixedAgent);
    ASSERT_EQ(seen_.req.get_header_value_count("X-Dup"), 2u);
    EXPECT_EQ(seen_.req.get_header_value("X-Dup", 0), "first");
    EXPECT_EQ(seen_.req.get_header_value("X-Dup", 1), "second");
    EXPECT_EQ(seen_.req.get_header_value("c"), "QUJD+/==");
    EXPECT_FALSE(seen_.req.has_header("Expect"));
  }

  // The same request goes out again with just the agent cleared, so the difference seen by the
  // server comes from the default.
  r.userAgent.reset();
  ASSERT_TRUE(HttpClient::send(r).completed);
  std::lock_guard<std::mutex> lock(seen_.m);
  EXPECT_EQ(seen_.req.get_header_value("User-Agent"), HttpClient::defaultUserAgent());
  // rfind with position 0 can match at the start alone, so a result of 0 means "begins with this
  // prefix".
  EXPECT_EQ(HttpClient::defaultUserAgent().rfind("vond/", 0), 0u);
}

TEST_F(HttpClientTest, SendsEachKindOfBodyExactly) {
  struct Case {
    const char* name;
    std::function<void(HttpRequest&)> shape;
    // What the server should have seen. An empty contentLength selects the looser check below, and
    // an empty contentType means the type is not checked.
    std::string method, body, contentLength, contentType;
  };
  // The explicit length keeps the embedded zero byte; built from the literal alone, the string
  // would end after "a". The nine bytes also include separators and a line end, which a raw body
  // must carry unescaped.
  const std::string bytes("a\0b=c&d\r\n", 9);
  const std::vector<Case> cases = {
      {"bytes", [&](HttpRequest& r) { r.method = "POST"; r.body = bytes; r.hasBody = true; },
       "POST", bytes, "9", "application/x-www-form-urlencoded"},
      {"empty body",
       [](HttpRequest& r) {
         r.method = "POST";
         r.hasBody = true;
         r.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
       },
       "POST", "", "0", "application/x-www-form-urlencoded"},
      {"POST without body", [](HttpRequest& r) { r.method = "POST"; }, "POST", "", "0", ""},
      {"form",
       [](HttpRequest& r) {
         r.method = "POST";
         // Reserved characters in a value must be percent-encoded or they would split the form: &
         // becomes %26, = becomes %3D, + becomes %2B and the space %20.
         r.formFields = {{"mobile", "13800000000"}, {"password", "p&=+ %/x"}, {"repassword", "p&=+ %/x"}};
       },
       "POST", "mobile=13800000000&password=p%26%3D%2B%20%25%2Fx&repassword=p%26%3D%2B%20%25%2Fx", "",
       "application/x-www-form-urlencoded"},
      {"GET", [](HttpRequest& r) { r.method = "GET"; }, "GET", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpRequest r = get("/echo");
    c.shape(r);
    HttpResponse resp = HttpClient::send(r);
    ASSERT_TRUE(resp.completed) << resp.errorMessage;
    // Taken after the send and released at the end of each round, so the handler can record the
    // next request.
    std::lock_guard<std::mutex> lock(seen_.m);
    EXPECT_EQ(seen_.req.method, c.method);
    EXPECT_EQ(seen_.req.body, c.body);
    // Without an exact expectation the header may be missing, but if present it must match the
    // body: for the GET that means absent or "0".
    if (c.contentLength.empty()) {
      EXPECT_TRUE(!seen_.req.has_header("Content-Length") ||
                  seen_.req.get_header_value("Content-Length") == std::to_string(c.body.size()));
    } else {
      EXPECT_EQ(seen_.req.get_header_value("Content-Length"), c.contentLength);
    }
    if (!c.contentType.empty()) {
      EXPECT_EQ(seen_.req.get_header_value("Content-Type"), c.contentType);
    }
    if (!r.formFields.empty()) {
      // Decoding on the server must give back the typed password, which shows the encoding is
      // reversible and not merely as spelled in the table.
      EXPECT_EQ(seen_.req.get_param_value("password"), "p&=+ %/x");
    }
  }
}

// completed and error describe the transfer, not the server's verdict: a 404 is a full reply with
// status and body, and callers must look at status themselves.
TEST_F(HttpClientTest, ReplyWithErrorStatusStillCompletes) {
  HttpRequest r = get("/missing");
  r.method = "POST";
  HttpResponse resp = HttpClient::send(r);
  EXPECT_TRUE(resp.completed);
  EXPECT_EQ(resp.error, HttpError::None);
  EXPECT_EQ(resp.status, 404);
  EXPECT_EQ(resp.body, "nope");
}

TEST_F(HttpClientTest, InflatesGzipAndDeflateReplies) {
  for (const char* kind : {"gzip", "deflate"}) {
    SCOPED_TRACE(kind);
    HttpResponse resp = HttpClient::send(get(std::string("/encoded/") + kind));
    ASSERT_TRUE(resp.completed) << resp.errorMessage;
    // Compared inside EXPECT_TRUE so that a mismatch prints the size and not 200000 characters.
    EXPECT_TRUE(resp.body == encodedPlain()) << resp.body.size() << " bytes";
    // The headers stay as received, so Content-Length is the compressed size. Being under 20000
    // for a 200000-byte body proves that the reply really travelled compressed.
    EXPECT_LT(std::stoul(resp.header("Content-Length")), resp.body.size() / 10);
    EXPECT_EQ(resp.header("Content-Encoding"), kind);
  }
}

// The file's bytes arrive whole also when a 307 makes the client send the
// form again (libcurl rewinds the file), and a part given no name carries the
// file's own.
TEST_F(HttpClientTest, MultipartUploadArrivesByteForByte) {
  // The odd 17 bytes keep the size off a round block boundary, so a lost or padded last chunk
  // would show.
  const std::string bytes = randomBytes(3 * 1024 * 1024 + 17, 11);
  // The name on disk differs from the explicit names below, so the received name reveals which of
  // the two was used.
  const auto path = dir_ / "photo.jpg";
  writeFile(path, bytes);
  struct Case {
    const char* path;
    const char* fileName;
    const char* received;
  };
  for (const Case& c : {Case{"/upload", "120315_142501_0A3.JPG", "120315_142501_0A3.JPG"},
                        Case{"/upload", "", "photo.jpg"},
                        Case{"/moved", "120315_142501_0A3.JPG", "120315_142501_0A3.JPG"}}) {
    SCOPED_TRACE(std::string(c.path) + " " + c.fileName);
    HttpRequest r = get(c.path);
    r.method = "POST";
    r.headers = {{"c", "dGlja2V0"}};
    r.multipartFields = {{"note", "hi there"}};
    r.multipartFile = HttpRequest::FilePart{"file", path.string(), c.fileName, "image/jpeg"};
    const int before = seen_.count;
    HttpResponse resp = HttpClient::send(r);
    ASSERT_TRUE(resp.completed) << resp.errorMessage;
    EXPECT_EQ(resp.body, "stored");

    std::lock_guard<std::mutex> lock(seen_.m);
    // Exactly one recorded upload per case, also through /moved, where the client sends two
    // requests but the first handler leaves the count alone.
    EXPECT_EQ(seen_.count, before + 1);
    ASSERT_TRUE(seen_.req.is_multipart_form_data());
    ASSERT_TRUE(seen_.req.has_file("file"));
    auto file = seen_.req.get_file_value("file");
    EXPECT_EQ(file.filename, c.received);
    EXPECT_EQ(file.content_type, "image/jpeg");
    EXPECT_TRUE(file.content == bytes) << "received " << file.content.size() << " bytes";
    EXPECT_EQ(seen_.req.get_file_value("note").content, "hi there");
    EXPECT_EQ(seen_.req.get_header_value("c"), "dGlja2V0");
  }
}

TEST_F(HttpClientTest, MissingUploadFileFailsWithoutSending) {
  HttpRequest r = get("/upload");
  r.method = "POST";
  r.multipartFile = HttpRequest::FilePart{"file", (dir_ / "gone.bin").string(), "", ""};
  HttpResponse resp = HttpClient::send(r);
  EXPECT_FALSE(resp.completed);
  EXPECT_EQ(resp.error, HttpError::ReadError);
  std::lock_guard<std::mutex> lock(seen_.m);
  // The fixture is new for each test, so 0 means the upload handler never ran: the failure came
  // before a usable request reached the server.
  EXPECT_EQ(seen_.count, 0);
}

TEST_F(HttpClientTest, DownloadReachesTheDestinationOnlyWhenCommitted) {
  const auto dest = dir_ / "copy.bin";
  HttpRequest r = get("/file");
  r.downloadTo = dest;
  HttpResponse resp = HttpClient::send(r);
  ASSERT_TRUE(resp.completed) << resp.errorMessage;
  // With downloadTo set the bytes go to a temporary file, and body stays empty.
  EXPECT_TRUE(resp.body.empty());
  ASSERT_FALSE(resp.downloadedTemp.empty());
  // The temporary file sits beside the destination, normally on the same file system, so it can be
  // moved into place without copying.
  EXPECT_EQ(resp.downloadedTemp.parent_path(), dest.parent_path());
  EXPECT_FALSE(std::filesystem::exists(dest));
  ASSERT_TRUE(HttpClient::commitDownload(resp, dest));
  EXPECT_TRUE(readFile(dest) == payload_);
  // One name in the folder means the commit left no temporary file behind.
  EXPECT_EQ(namesIn(dir_.path()), std::set<std::string>{"copy.bin"});

  // The caller may also refuse a completed download: the old file stays.
  writeFile(dest, "kept");
  resp = HttpClient::send(r);
  ASSERT_TRUE(resp.completed);
  HttpClient::discardDownload(resp);
  EXPECT_EQ(readFile(dest), "kept");
  EXPECT_EQ(namesIn(dir_.path()), std::set<std::string>{"copy.bin"});
}

TEST_F(HttpClientTest, FailedDownloadLeavesTheExistingFileAlone) {
  const auto dest = dir_ / "copy.bin";
  writeFile(dest, "good old file");
  HttpRequest r = get("/broken");
  r.downloadTo = dest;
  HttpResponse resp = HttpClient::send(r);
  EXPECT_FALSE(resp.completed);
  EXPECT_EQ(resp.error, HttpError::ConnectionFailed) << resp.errorMessage;
  // An empty path marks that there is nothing to commit, so the commit below returns false and
  // leaves the old file as it was.
  EXPECT_TRUE(resp.downloadedTemp.empty());
  EXPECT_FALSE(HttpClient::commitDownload(resp, dest));
  EXPECT_EQ(readFile(dest), "good old file");
  EXPECT_EQ(namesIn(dir_.path()), std::set<std::string>{"copy.bin"});
}

TEST_F(HttpClientTest, DownloadIntoMissingFolderFailsAsWriteError) {
  HttpRequest r = get("/file");
  // The parent folder is not created for the caller; failing to open a file there counts as a
  // write error, although the server is reachable.
  r.downloadTo = dir_ / "no-such-folder" / "copy.bin";
  HttpResponse resp = HttpClient::send(r);
  EXPECT_FALSE(resp.completed);
  EXPECT_EQ(resp.error, HttpError::WriteError);
}

// The file size limit makes every write past 64 KiB fail: a body that ends
// within the client's write buffer (100 KiB) fails when it is written out at
// the end, a longer one (1 MiB) while it is still arriving.
TEST_F(HttpClientTest, DownloadThatCannotBeWrittenFailsAsWriteErrorAndLeavesNothing) {
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // By default SIGXFSZ ends the process. Ignored, it lets the write fail with an error that the
  // client can report.
  void (*oldSignal)(int) = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // Lowers the soft limit alone. The hard limit stays, because an unprivileged process could not
  // raise it again when the old values are restored.
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  for (const char* path : {"/head", "/file"}) {
    SCOPED_TRACE(path);
    const auto dest = dir_ / "copy.bin";
    HttpRequest r = get(path);
    r.downloadTo = dest;
    HttpResponse resp = HttpClient::send(r);
    EXPECT_FALSE(resp.completed);
    EXPECT_EQ(resp.error, HttpError::WriteError) << resp.errorMessage;
    EXPECT_TRUE(resp.downloadedTemp.empty());
    EXPECT_TRUE(namesIn(dir_.path()).empty());
  }
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, oldSignal);
}

TEST_F(HttpClientTest, RedirectsOnlyToHttpAndAtMostFive) {
  // Points at the live server's port, so a client that wrongly followed the redirect would find a
  // listener and not just a refused connection.
  const std::string ftp = "ftp://127.0.0.1:" + std::to_string(server_.port()) + "/x";
  struct Case {
    std::string path;
    bool completes;
    HttpError error;
  };
  // The limit is tested from both sides: /hop/5 needs exactly five redirects and lands, /hop/6
  // needs a sixth and fails.
  const std::vector<Case> cases = {
      {"/hop/5", true, HttpError::None},
      {"/hop/6", false, HttpError::TooManyRedirects},
      {"/away/file:///etc/hostname", false, HttpError::DisallowedScheme},
      {"/away/" + ftp, false, HttpError::DisallowedScheme},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    HttpResponse resp = HttpClient::send(get(c.path));
    EXPECT_EQ(resp.completed, c.completes) << resp.errorMessage;
    EXPECT_EQ(resp.error, c.error) << resp.errorMessage;
    if (c.completes) {
      EXPECT_EQ(resp.status, 200);
      EXPECT_EQ(resp.body, "landed");
      EXPECT_FALSE(resp.hasHeader("Location"));  // the headers are the final reply's
    } else {
      // The body of a redirect reply must not be handed over as if it were the answer.
      EXPECT_TRUE(resp.body.empty());
    }
  }
}

TEST_F(HttpClientTest, RefusesOtherSchemesAndBadUrls) {
  struct Case {
    const char* url;
    HttpError error;
  };
  // The last address has an allowed scheme but an unclosed bracket, so it must fail as a malformed
  // URL and not as a scheme.
  const Case cases[] = {
      {"file:///etc/hostname", HttpError::DisallowedScheme},
      {"ftp://127.0.0.1:1/x", HttpError::DisallowedScheme},
      {"http://[bad", HttpError::BadUrl},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    HttpRequest r;
    r.url = c.url;
    HttpResponse resp = HttpClient::send(r);
    EXPECT_FALSE(resp.completed);
    EXPECT_EQ(resp.error, c.error) << resp.errorMessage;
  }
}

TEST_F(HttpClientTest, ClosedPortIsAConnectionFailure) {
  int port = 0;
  {
    // Borrows a port that was free a moment ago: leaving the block stops the server, and with
    // nobody listening the connect is refused.
    HttpTestServer gone;
    ASSERT_TRUE(gone.start());
    port = gone.port();
  }
  HttpRequest r;
  r.url = "http://127.0.0.1:" + std::to_string(port) + "/";
  HttpResponse resp = HttpClient::send(r);
  EXPECT_FALSE(resp.completed);
  EXPECT_EQ(resp.error, HttpError::ConnectionFailed) << resp.errorMessage;
}

TEST_F(HttpClientTest, ConnectTimeOutWhenNobodyAccepts) {
  // A listener whose backlog is already full drops further connection
  // attempts, so the client's connect can only time out.
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(listener, 0), 0);
  // The port was left at zero for the system to choose, so it has to be read back before anyone
  // can connect.
  socklen_t len = sizeof addr;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  std::vector<int> fillers;
  for (int i = 0; i < 4; ++i) {
    // Non-blocking, because a connect that finds the queue full would otherwise hang the test
    // itself.
    int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ::connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    // Kept open until after the send, so that their places in the queue stay taken.
    fillers.push_back(c);
  }

  HttpRequest r;
  r.url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/";
  r.connectTimeout = 0.5;
  HttpResponse resp = HttpClient::send(r);
  EXPECT_FALSE(resp.completed);
  EXPECT_EQ(resp.error, HttpError::TimedOut) << resp.errorMessage;
  for (int c : fillers) ::close(c);
  ::close(listener);
}

TEST_F(HttpClientTest, StalledReplyIsAbortedBelowTheSpeedLimit) {
  HttpRequest r = get("/silent");
  r.downloadTo = dir_ / "slow.bin";
  // /silent delivers no body bytes, so its rate of 0 is below the limit of 1. The handler holds
  // for up to 20 seconds, so the abort has to come from the client.
  r.lowSpeedLimit = 1;
  r.lowSpeedTime = 1;
  HttpResponse resp = HttpClient::send(r);
  EXPECT_FALSE(resp.completed);
  EXPECT_EQ(resp.error, HttpError::TimedOut) << resp.errorMessage;
  EXPECT_TRUE(namesIn(dir_.path()).empty());
}

TEST_F(HttpClientTest, ConcurrentSendsFromWorkerThreads) {
  std::atomic<int> good{0};
  std::vector<std::thread> workers;
  for (int i = 0; i < 6; ++i)
    workers.emplace_back([&] {
      for (int k = 0; k < 5; ++k) {
        HttpResponse resp = HttpClient::send(get("/file"));
        // The whole body is compared, so bytes mixed up between parallel transfers would lower the
        // count. Threads just count; the check follows the joins.
        if (resp.completed && resp.body == payload_) ++good;
      }
    });
  for (auto& w : workers) w.join();
  EXPECT_EQ(good.load(), 30);
}

}  // namespace
}  // namespace vond::test
