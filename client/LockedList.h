#pragma once
// A list shared by reference between threads: the transfer lists are filled
// by loader threads, changed by worker threads and read and changed by the
// main thread's queue ticks and screens. Every read and change holds the
// list's lock; compound steps (test and insert, find and remove) are one
// call so that no other thread sees them half done.

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace vond {

template <class T>
class LockedList {
 public:
  size_t size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return items_.size();
  }
  bool empty() const { return size() == 0; }
  std::vector<T> snapshot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return items_;
  }
  std::optional<T> at(size_t index) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (index >= items_.size()) return std::nullopt;
    return items_[index];
  }
  std::optional<T> front() const { return at(0); }

  void append(T v) {
    std::lock_guard<std::mutex> lock(mutex_);
    items_.push_back(std::move(v));
  }
  void appendAll(std::vector<T> vs) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& v : vs) items_.push_back(std::move(v));
  }
  // Index beyond the end appends.
  void insert(size_t index, T v) {
    std::lock_guard<std::mutex> lock(mutex_);
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(std::min(index, items_.size())), std::move(v));
  }
  // Inserts at index 0 unless an element matches; true when it inserted.
  template <class Pred>
  bool insertFrontUnless(T v, Pred matches) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (std::any_of(items_.begin(), items_.end(), matches)) return false;
    items_.insert(items_.begin(), std::move(v));
    return true;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    items_.clear();
  }
  void assign(std::vector<T> vs) {
    std::lock_guard<std::mutex> lock(mutex_);
    items_ = std::move(vs);
  }

  bool contains(const T& v) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::find(items_.begin(), items_.end(), v) != items_.end();
  }
  template <class Pred>
  std::optional<T> findFirst(Pred matches) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = std::find_if(items_.begin(), items_.end(), matches);
    if (it == items_.end()) return std::nullopt;
    return *it;
  }
  // Removes the first element equal to v; true when there was one.
  bool remove(const T& v) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = std::find(items_.begin(), items_.end(), v);
    if (it == items_.end()) return false;
    items_.erase(it);
    return true;
  }
  template <class Pred>
  std::optional<T> removeFirstIf(Pred matches) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = std::find_if(items_.begin(), items_.end(), matches);
    if (it == items_.end()) return std::nullopt;
    T v = std::move(*it);
    items_.erase(it);
    return v;
  }
  // Moves the element equal to v to the end; false when it is not listed.
  bool moveToEnd(const T& v) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = std::find(items_.begin(), items_.end(), v);
    if (it == items_.end()) return false;
    std::rotate(it, it + 1, items_.end());
    return true;
  }
  bool swapElements(size_t a, size_t b) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (a >= items_.size() || b >= items_.size()) return false;
    std::swap(items_[a], items_[b]);
    return true;
  }
  // Runs fn over the vector with the lock held (fn must not call back into
  // this list).
  template <class Fn>
  decltype(auto) withLock(Fn fn) {
    std::lock_guard<std::mutex> lock(mutex_);
    return fn(items_);
  }
  template <class Fn>
  void forEach(Fn fn) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& v : items_) fn(v);
  }

 private:
  mutable std::mutex mutex_;
  std::vector<T> items_;
};

}  // namespace vond
