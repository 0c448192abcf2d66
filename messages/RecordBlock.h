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
// Used by one decoding pass on one thread. What happens to a block when its
// last holder lets go depends on who that was:
//   - its decoded message (RecordBlockHold), which is how a reply that no one
//     kept records of goes: its records end at once, while their texts are
//     still fresh in the cache;
//   - anything else (a record kept past its message, or an item made from
//     one, as a folder's items are when the folder is left): the releasing
//     thread keeps the block, records and all, until it decodes its next
//     block or ends, or calls endKeptRecords(). Such a release is typically
//     one of many frees, including the large arrays that held those items;
//     glibc merges every small chunk waiting in its fast bins when a large
//     one is freed, so a listing's texts freed before those arrays would be
//     merged, and the next listing would carve its texts out of the merged
//     chunks, markedly slower. Kept, they are freed just before the next
//     listing asks for as many again.
// Either way the memory of an ended block (up to 8 MiB) is kept for the
// thread's next block, so that decoding one listing after another needs no
// large allocation.
#include <cstddef>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "messages/CodedInputStream.h"

namespace vond {

namespace detail {
// Memory of at least `bytes` for a block; `capacity` is set to what it has.
// Ends the records of the block the thread keeps first.
void* takeRecordMemory(size_t bytes, size_t& capacity);
// Takes a released block whose first `count` records are alive; `end(memory,
// count)` ends them. Within an OwnerRelease they end at once; otherwise the
// thread keeps the block (up to 8 MiB) until its next block or its end.
void giveRecords(void* memory, size_t capacity, size_t count,
                 void (*end)(void* memory, size_t count) noexcept) noexcept;
// While one lives on a thread, a block released there ends at once.
struct OwnerRelease {
  OwnerRelease() noexcept;
  ~OwnerRelease();
  OwnerRelease(const OwnerRelease&) = delete;
  OwnerRelease& operator=(const OwnerRelease&) = delete;
};
}  // namespace detail

// Ends now the records of the block this thread keeps, if any.
void endKeptRecords() noexcept;

// A decoded message's hold on the block of one of its lists; letting go of
// it is the message's own release.
class RecordBlockHold {
 public:
  RecordBlockHold() = default;
  RecordBlockHold(const RecordBlockHold&) = default;
  RecordBlockHold& operator=(const RecordBlockHold& other) {
    if (this != &other) hold(other.block_);
    return *this;
  }
  ~RecordBlockHold() { reset(); }

  void hold(std::shared_ptr<const void> block) {
    std::swap(block_, block);
    detail::OwnerRelease release;
    block.reset();
  }
  void reset() noexcept {
    if (!block_) return;
    detail::OwnerRelease release;
    block_.reset();
  }

 private:
  std::shared_ptr<const void> block_;
};

template <class T>
class RecordBlock {
 public:
  using List = std::vector<std::shared_ptr<const T>>;

  // `list` and `keep` are the decoded message's list and its hold on the block.
  RecordBlock(size_t count, std::optional<List>& list, RecordBlockHold& keep)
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
    keep_.hold(records_);
  }

 private:
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
  // Room for `capacity` records, of which the first `made` are constructed.
  struct Records {
    explicit Records(size_t n)
        : memory(static_cast<T*>(detail::takeRecordMemory(n * sizeof(T), bytes))), capacity(n) {}
    ~Records() { detail::giveRecords(memory, bytes, made, &end); }
    static void end(void* records, size_t count) noexcept {
      for (size_t i = count; i-- > 0;) static_cast<T*>(records)[i].~T();
    }
    Records(const Records&) = delete;
    Records& operator=(const Records&) = delete;
    size_t bytes = 0;
    T* memory;
    size_t capacity, made = 0;
  };

  std::shared_ptr<Records> records_;
  std::optional<List>& list_;
  RecordBlockHold& keep_;
  size_t read_ = 0, appended_ = 0;
};

}  // namespace vond
