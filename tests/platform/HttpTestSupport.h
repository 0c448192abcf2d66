#pragma once
// Small helpers of the HTTP client's tests: temporary folders, file bytes, a
// gate that holds server handlers and a delegate that records what reaches it.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/core/AppEnvironment.h"
#include "platform/net/HttpTransfer.h"
#include "platform/core/RunLoop.h"
#include "tests/platform/TempDir.h"

namespace vond::test {

inline std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeFile(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string randomBytes(size_t n, unsigned seed = 7) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(gen() & 0xff);
  return s;
}

inline std::set<std::string> namesIn(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename());
  return names;
}

// Opens when the test ends, so that a stalled handler lets the server stop.
struct Gate {
  std::mutex m;
  std::condition_variable cv;
  bool open = false;
  void release() {
    std::lock_guard<std::mutex> lock(m);
    open = true;
    cv.notify_all();
  }
  void wait() {
    std::unique_lock<std::mutex> lock(m);
    cv.wait_for(lock, std::chrono::seconds(20), [this] { return open; });
  }
};

// Records every delegate call, whether it came on the main thread, and the
// outcome; optional hooks act inside the calls.
class RecordingDelegate : public platform::HttpTransferDelegate {
 public:
  struct Progress {
    int64_t done, expected;
  };

  void didReceiveResponse(platform::HttpTransfer& t, const platform::HttpResponse& r) override {
    note();
    ++responses;
    if (finishes + failures) callAfterOutcome = true;
    responseStatus = r.status;
    if (onResponse) onResponse(t, r);
  }
  void didSendBytes(platform::HttpTransfer&, int64_t done, int64_t expected) override {
    note();
    if (finishes + failures) callAfterOutcome = true;
    sent.push_back({done, expected});
  }
  void didReceiveBytes(platform::HttpTransfer& t, int64_t done, int64_t expected) override {
    note();
    if (finishes + failures) callAfterOutcome = true;
    received.push_back({done, expected});
    if (onReceive) onReceive(t, done);
  }
  void didFinish(platform::HttpTransfer& t, const platform::HttpResponse& r) override {
    note();
    ++finishes;
    outcome = r;
    if (onFinish) onFinish(t, r);
  }
  void didFail(platform::HttpTransfer&, const platform::HttpResponse& r) override {
    note();
    ++failures;
    outcome = r;
  }

  bool done() const { return finishes + failures > 0; }
  // Runs the main loop until the outcome arrived (bounded against hangs).
  bool wait(double seconds = 60) {
    return platform::RunLoop::main().runUntil([this] { return done(); }, seconds);
  }

  int responses = 0, finishes = 0, failures = 0;
  int responseStatus = 0;
  bool offMainThread = false;
  bool callAfterOutcome = false;
  std::vector<Progress> sent, received;
  platform::HttpResponse outcome;
  std::function<void(platform::HttpTransfer&, const platform::HttpResponse&)> onResponse, onFinish;
  std::function<void(platform::HttpTransfer&, int64_t)> onReceive;

 private:
  void note() {
    if (!platform::RunLoop::main().isMainThread()) offMainThread = true;
  }
};

// Every test starts from a private home and the system trust store, with no
// proxy between the client and the loopback server.
class HttpFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy",
                          "ALL_PROXY"})
      ::unsetenv(v);
    ::setenv("VOND_HOME", home_.path().c_str(), 1);
    ::unsetenv("VOND_CA_FILE");
    ::unsetenv("VOND_REACHABILITY");
    platform::AppEnvironment::shared().reload();
  }
  void useCaFile(const std::filesystem::path& file) {
    ::setenv("VOND_CA_FILE", file.c_str(), 1);
    platform::AppEnvironment::shared().reload();
  }

  TempDir home_{"net"};
  TempDir dir_{"net"};
};

}  // namespace vond::test
