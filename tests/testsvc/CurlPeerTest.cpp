// The stand-in against the platform's own HTTP client (libcurl): a streamed
// multipart upload from disk and a download to a file, as the service client
// sends them, and sign-in over HTTPS trusting only the run's test CA.
#include <fstream>

#include "tests/testsvc/Fixture.h"
#include "platform/net/HttpClient.h"

namespace vond::test {
namespace {

using platform::HttpClient;
using platform::HttpRequest;

class CurlPeerTest : public StandInTest {
 protected:
  // The base SetUp starts the service with its applyEnvironment option off, so this explicit call
  // is what publishes the settings, and it can only follow the base call that creates svc.
  void SetUp() override {
    StandInTest::SetUp();
    svc->applyEnvironment();  // VOND_CA_FILE for the HTTPS sign-in
  }
};

TEST_F(CurlPeerTest, SignInOverVerifiedHttps) {
  HttpRequest req;
  req.url = svc->loginUrl() + "/login";
  req.method = "POST";
  req.userAgent = kUserAgent;
  req.body = LoginRequest::builder()
                 .setEmail(kUser)
                 .setPassword(passwordDigest(kPassword))
                 .setType(3)
                 .setDeviceId("d")
                 .setCid("55885")
                 .build()
                 ->data();
  req.hasBody = true;
  // completed is checked before status and body: it tells that the transfer itself finished,
  // without which neither of the others means anything.
  auto res = HttpClient::send(req);
  ASSERT_TRUE(res.completed);
  ASSERT_EQ(res.status, 200);
  auto r = LoginResponse::tryParseFromData(res.body);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->error()->code(), 0);
}

TEST_F(CurlPeerTest, StreamedUploadAndDownloadToFile) {
  auto dir = svc->folder() / "curl";
  std::filesystem::create_directories(dir);
  // 3145745 bytes: the odd 17 leave a partial last chunk after the round 3 MiB.
  const int64_t size = 3 * 1024 * 1024 + 17;
  {
    // The inner block closes the stream, which flushes the last bytes to disk before the upload
    // opens the file.
    std::ofstream out(dir / "up.bin", std::ios::binary);
    // The values begin 0, 16, 32, 49 and repeat after 2048 bytes, so a shift by less than that
    // changes the content.
    for (int64_t i = 0; i < size; ++i) out.put(static_cast<char>((i * 131) >> 3));
  }
  std::string parent = folderId("/video");
  auto open = openWrite(parent, "up.bin", size);
  ASSERT_EQ(open->error()->code(), 0);
  auto ticket = open->fileToken();

  HttpRequest query;
  query.url = svc->nodeUrl(ticket->siteId()) + "/query";
  query.method = "POST";
  query.headers = {{"c", base64(QueryRequest::builder().setFileToken(ticket).build()->data())},
                   {"Content-Type", "application/x-www-form-urlencoded"}};
  // The body stays empty because the query's record travels in the "c" header; the flag still
  // marks the request as having one.
  query.hasBody = true;
  auto qres = HttpClient::send(query);
  auto qr = QueryResponse::tryParseFromData(qres.body);
  ASSERT_NE(qr, nullptr);
  ASSERT_EQ(qr->error()->code(), 0);

  HttpRequest write;
  // The write goes to the node named by the query's answer, whereas the query itself went to the
  // ticket's site.
  write.url = svc->nodeUrl(qr->fudNodeId()) + "/write";
  write.method = "POST";
  write.userAgent = kUserAgent;
  write.headers = {{"c", base64(WriteRequest::builder().setFileToken(ticket).build()->data())}};
  write.multipartFile = HttpRequest::FilePart{"file", (dir / "up.bin").string(), "up.bin", "application/octet-stream"};
  auto wres = HttpClient::send(write);
  ASSERT_TRUE(wres.completed);
  std::string ret = wres.header("Vond-Ret");
  ASSERT_GE(ret.size(), 51u);
  auto wr = WriteResponse::tryParseFromData(unbase64(ret));
  ASSERT_NE(wr, nullptr);
  ASSERT_EQ(wr->error()->code(), 0);
  // Closing takes the token from the write's reply, not the ticket that open-for-write returned.
  auto closed = close(wr->fileToken(), "up.bin", true);
  ASSERT_EQ(closed->error()->code(), 0);
  EXPECT_EQ(closed->file()->fsize(), size);

  auto rd = openRead(parent, closed->file()->id(), "up.bin");
  HttpRequest read;
  read.url = peer->readUrl(rd->fileToken());
  read.userAgent = kUserAgent;
  read.downloadTo = dir / "down.bin";
  auto rres = HttpClient::send(read);
  ASSERT_TRUE(rres.completed);
  ASSERT_EQ(rres.status, 200);
  EXPECT_TRUE(rres.hasHeader("Vond-Ret"));
  // down.bin is read back only after this commit has succeeded.
  ASSERT_TRUE(HttpClient::commitDownload(rres, dir / "down.bin"));
  std::ifstream a(dir / "up.bin", std::ios::binary), b(dir / "down.bin", std::ios::binary);
  std::string sa((std::istreambuf_iterator<char>(a)), {}), sb((std::istreambuf_iterator<char>(b)), {});
  EXPECT_EQ(sa.size(), static_cast<size_t>(size));
  // Compared as a bool so that a mismatch does not print two strings of 3 MiB each.
  EXPECT_TRUE(sa == sb);
}

}  // namespace
}  // namespace vond::test
