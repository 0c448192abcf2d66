/*
 * Runs a body on its own std::thread and publishes its progress in atomics that can be polled
 * without a lock. start() sets the object up while holding the mutex, and the new thread passes
 * through that mutex before it runs the body; at the end it sets finished_ and wakes those waiting
 * in join().
 */
#include "platform/core/WorkerThread.h"

namespace vond::platform {

std::shared_ptr<WorkerThread> WorkerThread::start(std::function<void(WorkerThread&)> body, bool detached) {
  std::shared_ptr<WorkerThread> w(new WorkerThread());
  w->body_ = std::move(body);
  w->detached_ = detached;
  w->executing_ = true;
  std::lock_guard<std::mutex> lock(w->mutex_);
  // A detached thread holds its own reference until the body returns.
  std::shared_ptr<WorkerThread> self = detached ? w : nullptr;
  // A thread that is not detached holds only this raw pointer, so it relies on the destructor's
  // join to keep the object alive.
  WorkerThread* raw = w.get();
  w->thread_ = std::thread([raw, self] {
    {
      std::lock_guard<std::mutex> l(raw->mutex_);  // id_ is set
    }
    if (raw->body_) raw->body_(*raw);
    raw->body_ = nullptr;  // its captures go away on this thread
    {
      std::lock_guard<std::mutex> l(raw->mutex_);
      raw->executing_ = false;
      raw->finished_ = true;
    }
    raw->doneCv_.notify_all();
  });
  w->id_ = w->thread_.get_id();
  if (detached) w->thread_.detach();
  return w;
}

void WorkerThread::cancel() { cancelled_ = true; }
bool WorkerThread::isCancelled() const { return cancelled_; }
bool WorkerThread::isExecuting() const { return executing_; }
bool WorkerThread::isFinished() const { return finished_; }

void WorkerThread::join() {
  if (std::this_thread::get_id() == id_) return;
  std::unique_lock<std::mutex> lock(mutex_);
  // A detached std::thread cannot be joined, so the wait is for finished_.
  doneCv_.wait(lock, [&] { return finished_.load(); });
  if (thread_.joinable()) {
    lock.unlock();
    thread_.join();
  }
}

WorkerThread::~WorkerThread() {
  if (thread_.joinable()) {
    if (std::this_thread::get_id() == id_) {
      thread_.detach();
    } else {
      thread_.join();
    }
  }
}

}  // namespace vond::platform
