#pragma once
// A value shared between threads, held together with the lock that guards
// it, so that a field says by its type which lock it needs and no accessor
// writes the lock by hand. get() returns a copy; set() replaces the value and
// lets the old one go only after the lock is released (a last reference may
// run a destructor that takes locks of its own); with() runs a compound step
// (test and change, several members of a struct) under the lock.
//
// Safe to use from any thread. A function given to with() must not call back
// into the same Guarded.

#include <mutex>
#include <utility>

namespace vond {

template <class T>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  T get() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return value_;
  }
  void set(T value) { (void)exchange(std::move(value)); }
  // Replaces the value; returns the one it had.
  T exchange(T value) {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(value_, std::move(value));
  }

  // The value without the lock, for an owner that has not shared the object
  // holding it yet (a fresh object being filled); never once another thread
  // can reach it.
  T& unshared() { return value_; }

  template <class Fn>
  decltype(auto) with(Fn&& fn) {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::forward<Fn>(fn)(value_);
  }
  template <class Fn>
  decltype(auto) with(Fn&& fn) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::forward<Fn>(fn)(static_cast<const T&>(value_));
  }

 private:
  T value_{};  // first, so that an owner's destructor reads the object's front only
  mutable std::mutex mutex_;
};

}  // namespace vond
