#pragma once
// Process-wide notifications by name, delivered synchronously on the posting
// thread to the observers registered at the moment of posting.
#include <algorithm>
#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vond::platform {

struct Notification {
  std::string name;
  const void* sender = nullptr;
  std::map<std::string, std::any> userInfo;
};

class NotificationCenter {
 public:
  using Token = uint64_t;

  static NotificationCenter& defaultCenter();

  // sender nullptr = notifications from any sender.
  Token addObserver(const std::string& name, const void* sender,
                    std::function<void(const Notification&)> fn);
  void removeObserver(Token token);
  void post(const std::string& name, const void* sender = nullptr,
            std::map<std::string, std::any> userInfo = {});

  NotificationCenter() = default;
  NotificationCenter(const NotificationCenter&) = delete;
  NotificationCenter& operator=(const NotificationCenter&) = delete;

 private:
  struct Observer {
    Token token;
    std::string name;
    const void* sender;
    std::shared_ptr<std::function<void(const Notification&)>> fn;
  };
  std::mutex mutex_;
  std::vector<Observer> observers_;
  Token next_ = 1;
};

}  // namespace vond::platform
