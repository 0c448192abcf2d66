#pragma once
// A cpp-httplib server on a free loopback port for the HTTP client's tests:
// register handlers on server(), then start(). Plain HTTP, or HTTPS with one
// of the run's test certificates. HttpServerFixture: a test with one plain
// server and the routes that stall until the test ends.

#include <httplib.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "platform/net/HttpRequest.h"
#include "tests/platform/HttpTestSupport.h"
#include "tests/support/TestCertificates.h"

namespace vond::test {

class HttpTestServer {
 public:
  explicit HttpTestServer(std::optional<TestCertificates::Kind> tls = std::nullopt) {
    if (tls) {
      auto pair = TestCertificates::shared().pair(*tls);
      server_ = std::make_unique<httplib::SSLServer>(pair.cert.c_str(), pair.key.c_str());
      scheme_ = "https";
    } else {
      server_ = std::make_unique<httplib::Server>();
      scheme_ = "http";
    }
    // One request a connection: a client's cached idle connection would
    // otherwise hold stop() for the keep-alive time.
    server_->set_keep_alive_max_count(1);
  }

  ~HttpTestServer() { stop(); }

  httplib::Server& server() { return *server_; }

  // Binds 127.0.0.1 on a free port; connections queue from here on.
  bool start() {
    if (!server_->is_valid()) return false;
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) return false;
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() only takes effect once the loop runs: wait for it (bounded).
    for (int i = 0; i < 5000 && !server_->is_running(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return server_->is_running();
  }

  void stop() {
    if (thread_.joinable()) {
      server_->stop();
      thread_.join();
    }
  }

  int port() const { return port_; }
  std::string url(const std::string& path, const std::string& host = "127.0.0.1") const {
    return scheme_ + "://" + host + ":" + std::to_string(port_) + path;
  }

 private:
  std::unique_ptr<httplib::Server> server_;
  std::string scheme_;
  int port_ = 0;
  std::thread thread_;
};

// payload_ is the derived suite's body; "/stall" sends its first KiB of
// 1 MiB, "/silent" nothing, and both then hold until the test ends.
class HttpServerFixture : public HttpFixture {
 protected:
  explicit HttpServerFixture(std::string payload) : payload_(std::move(payload)) {}

  void addStallingRoutes() {
    auto& s = server_.server();
    s.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(1 << 20, "application/octet-stream",
                               [this](size_t offset, size_t, httplib::DataSink& sink) {
                                 if (offset == 0) {
                                   sink.write(payload_.data(), 1024);
                                   return true;
                                 }
                                 gate_->wait();
                                 return false;
                               });
    });
    s.Get("/silent", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(1 << 20, "application/octet-stream",
                               [this](size_t, size_t, httplib::DataSink&) {
                                 gate_->wait();
                                 return false;
                               });
    });
  }
  // The server stops here, before the derived suite's members that its
  // handlers use are destroyed.
  void TearDown() override {
    gate_->release();
    server_.stop();
  }

  platform::HttpRequest get(const std::string& path) {
    platform::HttpRequest r;
    r.url = server_.url(path);
    return r;
  }

  std::string payload_;
  std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
  HttpTestServer server_;
};

}  // namespace vond::test
