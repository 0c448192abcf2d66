#pragma once
// The elements of one repeated message field that one decoding pass reads,
// made in one block of memory once the pass has counted them.
//
// Every element shares the block's ownership (an aliasing shared pointer), so
// the block lives as long as any of its records: a record kept from a list
// keeps the whole block. The decoded message also holds the block, so that
// its list goes first when it is released and the records after it. The
// records join the list when the pass ends, in the order they were read.
// Elements past the counted number (which the count makes rare) get an
// allocation of their own.
//
// Used by one decoding pass on one thread; the memory of a released block is
// kept for the next block that the releasing thread makes (detail below), so
// that decoding one listing after another needs no large allocation.
#include <cstddef>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "messages/CodedInputStream.h"

namespace vond {

namespace detail {
// Memory of at least `bytes` for a block; `capacity` is set to what it has.
void* takeRecordMemory(size_t bytes, size_t& capacity);
// Keeps the thread's last released block (up to 8 MiB) for the next one.
void giveRecordMemory(void* memory, size_t capacity) noexcept;
}  // namespace detail

template <class T>
class RecordBlock {
 public:
  using List = std::vector<std::shared_ptr<const T>>;

  // `list` and `keep` are the decoded message's list and its hold on the block.
  RecordBlock(size_t count, std::optional<List>& list, std::shared_ptr<const void>& keep)
      : records_(count ? std::make_shared<Records>(count) : nullptr), list_(list), keep_(keep) {}
  RecordBlock(const RecordBlock&) = delete;
  RecordBlock& operator=(const RecordBlock&) = delete;
  // When decoding failed, the elements read in full still join the list (a
  // builder that merged from bytes keeps what it had read).
  ~RecordBlock() {
    try {
      finish();
    } catch (...) {
    }
  }

  // Reads the next element into a new record. An element that fails to
  // decode does not join the list.
  void read(CodedInputStream& in) {
    if (records_ && records_->made < records_->capacity) {
      // Default-initialised: every member has its initialiser, so the whole
      // record need not be zeroed first.
      T* record = ::new (static_cast<void*>(records_->memory + records_->made)) T;
      ++records_->made;
      in.readMessage(*record);
      ++read_;
      return;
    }
    finish();  // the block's records first, to keep the order
    auto own = std::make_shared<T>();
    in.readMessage(*own);
    if (!list_) list_.emplace();
    list_->push_back(std::move(own));
  }

  // Appends the records read since the last call to the list.
  void finish() {
    if (appended_ == read_) return;
    if (!list_) list_.emplace();
    list_->reserve(list_->size() + (read_ - appended_));
    for (; appended_ < read_; ++appended_)
      list_->push_back(std::shared_ptr<const T>(records_, records_->memory + appended_));
    keep_ = records_;
  }

 private:
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
  // Room for `capacity` records, of which the first `made` are constructed.
  struct Records {
    explicit Records(size_t n)
        : memory(static_cast<T*>(detail::takeRecordMemory(n * sizeof(T), bytes))), capacity(n) {}
    ~Records() {
      for (size_t i = made; i-- > 0;) memory[i].~T();
      detail::giveRecordMemory(memory, bytes);
    }
    Records(const Records&) = delete;
    Records& operator=(const Records&) = delete;
    size_t bytes = 0;
    T* memory;
    size_t capacity, made = 0;
  };

  std::shared_ptr<Records> records_;
  std::optional<List>& list_;
  std::shared_ptr<const void>& keep_;
  size_t read_ = 0, appended_ = 0;
};

}  // namespace vond
