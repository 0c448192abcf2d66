/*
 * Keeps a list of observers and calls the matching ones, in order of registration, on the thread
 * that posts. post collects the matches under the lock, then calls them one after another with the
 * lock released, checking before each call that the token is still registered.
 */
#include "platform/core/NotificationCenter.h"

namespace vond::platform {

NotificationCenter& NotificationCenter::defaultCenter() {
  // Never destroyed: observers may be removed by destructors that run at exit.
  static NotificationCenter* center = new NotificationCenter();
  return *center;
}

NotificationCenter::Token NotificationCenter::addObserver(const std::string& name, const void* sender,
                                                          std::function<void(const Notification&)> fn) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Tokens count up and are not handed out again, so the check in post cannot take a new observer
  // for a removed one.
  Token t = next_++;
  observers_.push_back(Observer{t, name, sender,
                                std::make_shared<std::function<void(const Notification&)>>(std::move(fn))});
  return t;
}

// Does not wait for a call already running on another thread. An unknown token changes nothing.
void NotificationCenter::removeObserver(Token token) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::erase_if(observers_, [&](const Observer& o) { return o.token == token; });
}

void NotificationCenter::post(const std::string& name, const void* sender,
                              std::map<std::string, std::any> userInfo) {
  Notification n{name, sender, std::move(userInfo)};
  std::vector<std::pair<Token, std::shared_ptr<std::function<void(const Notification&)>>>> targets;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Observer& o : observers_) {
      // The shared pointer keeps the function alive even if the observer removes itself while
      // running.
      if (o.name == name && (o.sender == nullptr || o.sender == sender)) targets.emplace_back(o.token, o.fn);
    }
  }
  // Called without the lock: an observer may post or (un)register itself.
  for (auto& target : targets) {
    const Token token = target.first;
    bool stillThere;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stillThere = std::any_of(observers_.begin(), observers_.end(),
                               [token](const Observer& o) { return o.token == token; });
    }
    if (stillThere && *target.second) (*target.second)(n);
  }
}

}  // namespace vond::platform
