#pragma once
// "A thread of its own": a std::thread with a cancel request and
// executing/finished state that others may poll.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace vond::platform {

class WorkerThread : public std::enable_shared_from_this<WorkerThread> {
 public:
  // The body receives its own thread object (to test isCancelled()). A
  // detached thread keeps itself alive until the body returns.
  static std::shared_ptr<WorkerThread> start(std::function<void(WorkerThread&)> body,
                                             bool detached = true);

  void cancel();  // a request; the body decides when to honour it
  bool isCancelled() const;
  bool isExecuting() const;
  bool isFinished() const;
  // Waits for the body to return (also for a detached thread); returns at
  // once when called from the thread itself.
  void join();

  ~WorkerThread();

 private:
  WorkerThread() = default;
  std::function<void(WorkerThread&)> body_;
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> executing_{false};
  std::atomic<bool> finished_{false};
  std::thread thread_;
  std::thread::id id_;
  std::mutex mutex_;
  std::condition_variable doneCv_;
  bool detached_ = true;
};

}  // namespace vond::platform
