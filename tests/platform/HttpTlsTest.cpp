// HTTPS against servers holding the run's test certificates: only a chain to
// the configured CA, for the right host and within its dates, is accepted.

#include <gtest/gtest.h>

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
using Kind = TestCertificates::Kind;

class HttpTlsTest : public HttpFixture {
 protected:
  // Runs one request by either path and returns the same kind of response. The asynchronous path
  // drives the main loop until the delegate has its outcome, so callers can check both alike.
  static HttpResponse fetch(const std::string& url, bool async) {
    HttpRequest r;
    r.url = url;
    if (!async) return HttpClient::send(r);
    auto d = std::make_shared<RecordingDelegate>();
    auto t = HttpTransfer::start(r, d);
    EXPECT_TRUE(d->wait());
    // A transfer must report its end once: one finish or one failure, not both and not none.
    EXPECT_EQ(d->finishes + d->failures, 1);
    return d->outcome;
  }
};

TEST_F(HttpTlsTest, AcceptsOnlyAGoodCertificateFromTheConfiguredCa) {
  struct Case {
    Kind kind;
    const char* name;
    bool accepted;
  };
  const Case cases[] = {
      {Kind::Good, "good", true},
      {Kind::Expired, "expired", false},
      {Kind::WrongHost, "wrong host", false},
      {Kind::SelfSigned, "self-signed", false},
      {Kind::UntrustedRoot, "untrusted root", false},
  };
  // Set before the loop so that it holds for each server; the good certificate depends on it too,
  // as its CA is not in the system store.
  useCaFile(TestCertificates::shared().caFile());
  for (const Case& c : cases) {
    HttpTestServer server(c.kind);
    server.server().Get("/ok", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("secret", "application/octet-stream");
    });
    ASSERT_TRUE(server.start());
    // Both paths meet the same server, so a certificate check missing from one of them would show.
    for (bool async : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (async ? " async" : " sync"));
      HttpResponse resp = fetch(server.url("/ok"), async);
      EXPECT_EQ(resp.completed, c.accepted) << resp.errorMessage;
      if (c.accepted) {
        EXPECT_EQ(resp.status, 200);
        EXPECT_EQ(resp.body, "secret");
      } else {
        EXPECT_EQ(resp.error, HttpError::TlsFailure) << resp.errorMessage;
        // The handler would answer "secret"; an empty body shows that nothing was delivered over
        // the refused connection.
        EXPECT_TRUE(resp.body.empty());
      }
    }
  }
}

TEST_F(HttpTlsTest, HostNameAndTrustStoreDecide) {
  // One server and certificate serve the whole test, so differing results come from the host name
  // or the trust settings.
  HttpTestServer server(Kind::Good);
  server.server().Get("/ok", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("secret", "application/octet-stream");
  });
  ASSERT_TRUE(server.start());

  useCaFile(TestCertificates::shared().caFile());
  HttpResponse byName = fetch(server.url("/ok", "localhost"), false);
  EXPECT_TRUE(byName.completed) << byName.errorMessage;

  // The test CA is not in the system store.
  ::unsetenv("VOND_CA_FILE");
  // Changing the variable is not enough by itself: the reload makes the removal take effect, as
  // useCaFile() does for a new value.
  platform::AppEnvironment::shared().reload();
  HttpResponse system = fetch(server.url("/ok"), false);
  EXPECT_FALSE(system.completed);
  EXPECT_EQ(system.error, HttpError::TlsFailure);

  // Another configured CA does not vouch for it either.
  useCaFile(TestCertificates::shared().untrustedCaFile());
  HttpResponse other = fetch(server.url("/ok"), false);
  EXPECT_EQ(other.error, HttpError::TlsFailure);
}

}  // namespace
}  // namespace vond::test
