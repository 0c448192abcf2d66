#pragma once
// A screen held for a moment by one of its worker threads. A screen owns
// views, which belong to the main thread: when the worker's hold turns out
// to be the last reference, the screen is let go on the main thread instead
// of on the worker.
//
//   WorkerHold g(weakGrid);
//   if (!g) return;   // the screen has gone
//   g->...;
#include <memory>

#include "platform/core/RunLoop.h"

namespace vond {

template <class T>
class WorkerHold {
 public:
  explicit WorkerHold(const std::weak_ptr<T>& weak) : held_(weak.lock()) {}
  ~WorkerHold() { release(); }
  WorkerHold(const WorkerHold&) = delete;
  WorkerHold& operator=(const WorkerHold&) = delete;

  explicit operator bool() const { return held_ != nullptr; }
  T* operator->() const { return held_.get(); }
  T& operator*() const { return *held_; }

  // Lets go now (the main thread drops the reference).
  void release() {
    if (!held_) return;
    platform::RunLoop::main().post([last = std::move(held_)]() mutable { last.reset(); });
    held_ = nullptr;
  }

 private:
  std::shared_ptr<T> held_;
};

}  // namespace vond
