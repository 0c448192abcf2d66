#pragma once
// A small loopback HTTP server whose answers a test writes itself, for the
// replies the stand-in cannot be made to give (a reply header of an exact
// length, an open-for-read reply without a ticket, a body that stops halfway
// and waits). It records the paths it was asked for.

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vond::test {

class ScriptedServer {
 public:
  using Handler = httplib::Server::Handler;

  ScriptedServer() {
    server_.set_keep_alive_max_count(1);
    server_.set_read_timeout(5, 0);
    server_.set_logger([this](const httplib::Request& req, const httplib::Response&) {
      std::lock_guard<std::mutex> lock(mutex_);
      seen_.push_back(req.path);
    });
  }
  ~ScriptedServer() {
    release();
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }

  httplib::Server& server() { return server_; }

  // Starts serving (after the handlers were added); returns the port.
  int start() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // The socket listens from bind on; connections queue until the loop runs.
    return port_;
  }
  int port() const { return port_; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

  std::vector<std::string> seen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }
  // Paths asked for before the answer was complete (the logger only sees
  // finished exchanges).
  void note(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    started_.push_back(path);
  }
  std::vector<std::string> started() {
    std::lock_guard<std::mutex> lock(mutex_);
    return started_;
  }

  // A handler that holds: waits until release() (or 30 s).
  void hold() {
    std::unique_lock<std::mutex> lock(mutex_);
    holding_ = true;
    cv_.notify_all();
    cv_.wait_for(lock, std::chrono::seconds(30), [this] { return released_; });
  }
  bool isHolding() {
    std::lock_guard<std::mutex> lock(mutex_);
    return holding_;
  }
  void release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    cv_.notify_all();
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool holding_ = false;
  bool released_ = false;
  std::vector<std::string> seen_, started_;
};

}  // namespace vond::test
