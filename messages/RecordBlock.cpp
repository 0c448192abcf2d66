#include "messages/RecordBlock.h"

namespace vond::detail {

namespace {

constexpr size_t kKeptBytes = size_t{8} << 20;

using EndRecords = void (*)(void*, size_t) noexcept;

// Both trivially destructible, so that a block released while the thread
// ends, after Releaser has run, still finds them (closed) and is ended at once.
struct Spare {  // memory with no records in it
  void* memory = nullptr;
  size_t capacity = 0;
  bool closed = false;
};
struct Parked {  // the last released block, its records alive
  void* memory = nullptr;
  size_t capacity = 0;
  size_t count = 0;
  EndRecords end = nullptr;
};
thread_local Spare spare;
thread_local Parked parked;
thread_local int ownerReleases = 0;

void keepSpare(void* memory, size_t capacity) noexcept {
  if (spare.memory && capacity <= spare.capacity) {
    ::operator delete(memory);
    return;
  }
  ::operator delete(spare.memory);
  spare.memory = memory;
  spare.capacity = capacity;
}

// Ending a block's records can release other blocks (records that hold
// records), which park in turn: the loop ends those too.
void endParked() noexcept {
  while (parked.end) {
    const Parked p = parked;
    parked = Parked{};
    p.end(p.memory, p.count);
    keepSpare(p.memory, p.capacity);
  }
}

struct Releaser {
  Releaser() = default;
  ~Releaser() {
    endParked();
    ::operator delete(spare.memory);
    spare = Spare{nullptr, 0, true};
  }
};
thread_local Releaser releaser;

}  // namespace

void* takeRecordMemory(size_t bytes, size_t& capacity) {
  endParked();
  if (spare.memory && spare.capacity >= bytes) {
    capacity = spare.capacity;
    void* memory = spare.memory;
    spare.memory = nullptr;
    spare.capacity = 0;
    return memory;
  }
  capacity = bytes;
  return ::operator new(bytes);
}

void giveRecords(void* memory, size_t capacity, size_t count, EndRecords end) noexcept {
  (void)&releaser;  // its destructor ends what is kept when the thread ends
  if (spare.closed || capacity > kKeptBytes) {
    end(memory, count);
    ::operator delete(memory);
    return;
  }
  if (ownerReleases > 0) {
    end(memory, count);
    keepSpare(memory, capacity);
    return;
  }
  endParked();
  parked = Parked{memory, capacity, count, end};
}

OwnerRelease::OwnerRelease() noexcept { ++ownerReleases; }
OwnerRelease::~OwnerRelease() { --ownerReleases; }

}  // namespace vond::detail

namespace vond {

void endKeptRecords() noexcept { detail::endParked(); }

}  // namespace vond
