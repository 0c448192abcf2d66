#include "messages/RecordBlock.h"

namespace vond::detail {

namespace {

constexpr size_t kKeptBytes = size_t{8} << 20;

// Trivially destructible, so that a block released while the thread ends,
// after Releaser has run, still finds it (closed) and frees its memory.
struct Spare {
  void* memory = nullptr;
  size_t capacity = 0;
  bool closed = false;
};
thread_local Spare spare;

struct Releaser {
  Releaser() = default;
  ~Releaser() {
    ::operator delete(spare.memory);
    spare = Spare{nullptr, 0, true};
  }
};
thread_local Releaser releaser;

}  // namespace

void* takeRecordMemory(size_t bytes, size_t& capacity) {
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

void giveRecordMemory(void* memory, size_t capacity) noexcept {
  (void)&releaser;  // its destructor frees what is kept when the thread ends
  if (spare.closed || capacity > kKeptBytes || capacity <= spare.capacity) {
    ::operator delete(memory);
    return;
  }
  ::operator delete(spare.memory);
  spare.memory = memory;
  spare.capacity = capacity;
}

}  // namespace vond::detail
