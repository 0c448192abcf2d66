#include "client/LocalFileItem.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>

#include <sanitizer/asan_interface.h>

#include "platform/core/Digest.h"
#include "platform/media/PhotoLibrary.h"
#include "client/VondGlobalsCls.h"
#include "platform/core/WorkerThread.h"

namespace vond {

namespace {

// Most texts are ids and names of a few dozen bytes: copied with two
// overlapping moves of a fixed size rather than a call.
void copyText(char* to, const char* from, size_t n) {
  if (n >= 16 && n <= 32) {
    char a[16], b[16];
    std::memcpy(a, from, 16);
    std::memcpy(b, from + n - 16, 16);
    std::memcpy(to, a, 16);
    std::memcpy(to + n - 16, b, 16);
  } else if (n > 32 && n <= 64) {
    char a[32], b[32];
    std::memcpy(a, from, 32);
    std::memcpy(b, from + n - 32, 32);
    std::memcpy(to, a, 32);
    std::memcpy(to + n - 32, b, 32);
  } else {
    std::memmove(to, from, n);
  }
}

}  // namespace

void LocalFileItem::Texts::assign(std::initializer_list<std::pair<TextField, std::string_view>> values) {
  // Each field's new length, and where a given value comes from (nullptr for
  // a text that is kept).
  uint32_t length[kTextFields];
  const char* given[kTextFields];
  for (int f = 0; f < kTextFields; ++f) {
    length[f] = start_[f + 1] - start_[f];
    given[f] = nullptr;
  }
  bool fromBuffer = false;  // a given value is a slice of the buffer itself
  for (const auto& [f, v] : values) {
    length[f] = static_cast<uint32_t>(v.size());
    given[f] = v.data() ? v.data() : "";
    fromBuffer = fromBuffer || (!v.empty() && data_ && v.data() >= data_ && v.data() < data_ + capacity_);
  }
  // The record's texts that are not given come in as given ones; the record
  // stays alive until they are copied.
  const std::shared_ptr<const FileInfo3> record = std::move(record_);
  if (record)
    for (int f = 0; f < kTextFields; ++f)
      if (!given[f] && isRecordText(static_cast<TextField>(f))) {
        const std::string_view v = recordText(*record, static_cast<TextField>(f));
        length[f] = static_cast<uint32_t>(v.size());
        given[f] = v.data() ? v.data() : "";
      }
  uint32_t to[kTextFields + 1];
  to[0] = 0;
  for (int f = 0; f < kTextFields; ++f) to[f + 1] = to[f] + length[f];
  const size_t total = to[kTextFields];

  if (total <= capacity_ && !fromBuffer) {
    // In place: the kept texts that move towards the front first (front to
    // back), then those that move towards the end (back to front), so that
    // none is overwritten before it moved; then the given values, which come
    // from elsewhere.
    if (start_[kTextFields] != 0) {
      for (int f = 0; f < kTextFields; ++f)
        if (!given[f] && to[f] < start_[f] && length[f])
          copyText(data_ + to[f], data_ + start_[f], length[f]);
      for (int f = kTextFields; f-- > 0;)
        if (!given[f] && to[f] > start_[f] && length[f])
          copyText(data_ + to[f], data_ + start_[f], length[f]);
    }
    for (int f = 0; f < kTextFields; ++f)
      if (given[f] && length[f]) copyText(data_ + to[f], given[f], length[f]);
  } else {
    // Into a new buffer, the present one left as it is until then; it takes
    // the buffer's place when the texts outgrow it, else it is copied back.
    auto made = std::make_unique_for_overwrite<char[]>(total);
    for (int f = 0; f < kTextFields; ++f)
      if (length[f]) copyText(made.get() + to[f], given[f] ? given[f] : data_ + start_[f], length[f]);
    if (total <= capacity_) {
      std::memcpy(data_, made.get(), total);
    } else {
      if (own_) delete[] data_;
      data_ = made.release();
      capacity_ = static_cast<uint32_t>(total);
      own_ = true;
    }
  }
  std::memcpy(start_, to, sizeof start_);
}

void LocalFileItem::Texts::fill(const std::string_view (&values)[kTextFields]) noexcept {
  uint32_t at = 0;
  for (int f = 0; f < kTextFields; ++f) {
    start_[f] = at;
    if (!values[f].empty()) copyText(data_ + at, values[f].data(), values[f].size());
    at += static_cast<uint32_t>(values[f].size());
  }
  start_[kTextFields] = at;
}

void LocalFileItem::Texts::borrow(std::shared_ptr<const FileInfo3> record, std::string_view localPath) noexcept {
  record_ = std::move(record);
  if (!localPath.empty()) copyText(data_, localPath.data(), localPath.size());
  start_[kTextFields] = static_cast<uint32_t>(localPath.size());  // the last text; the others stay empty
}

std::string_view LocalFileItem::Texts::recordText(const FileInfo3& r, TextField f) {
  switch (f) {
    case kFileID: return r.id();
    case kFileName: return r.name();
    case kFileParentID: return r.parentId();
    case kFileHash: return r.hash();
    case kType: return r.type();
    default: return {};
  }
}

namespace {

// Item memory. A listing makes thousands of items at once and releases them
// together when its folder is listed again or left. Each thread makes its
// items one after the other in slabs of 32 KiB of its own, so that a
// listing's items lie side by side in the order they are made, without a
// trip through malloc for each; a slab goes when the last of its items is
// released, on whatever thread, and that thread keeps empty slabs (up to
// 8 MiB) for the next ones it opens. So an item kept after the others of
// its listing keeps its slab. Items too large for a slab have a block of
// their own. Under AddressSanitizer a slab's memory is poisoned but for the
// items alive in it, so that a use after release is still caught.
constexpr size_t kSlabBytes = size_t{32} << 10;
constexpr size_t kLargestSlabItem = 4096;
constexpr size_t kKeptSlabs = 256;

size_t blockSize(size_t bytes) { return (bytes + 15) & ~size_t{15}; }

// At the start of each slab, on a line of its own: the items made in it and
// not released yet, plus kOpen while it is a thread's slab to make items in
// (that thread counts what it makes and hands the count over when it moves
// on, so that making an item costs no atomic operation).
struct alignas(64) Slab {
  std::atomic<uint64_t> live;
};
constexpr uint64_t kOpen = uint64_t{1} << 40;

// Trivially destructible, so that an item released while the thread ends,
// after SlabReleaser has run, still finds it (closed).
struct Slabs {
  Slab* open = nullptr;
  char* next = nullptr;
  size_t left = 0;   // bytes after next
  uint64_t made = 0;  // items made in `open`
  Slab* empty[kKeptSlabs];
  size_t emptyCount = 0;
  bool closed = false;
};
thread_local Slabs slabs;

void freeSlab(Slab* s) noexcept {
  ASAN_UNPOISON_MEMORY_REGION(s, kSlabBytes);
  s->~Slab();
  ::operator delete(static_cast<void*>(s), kSlabBytes, std::align_val_t{kSlabBytes});
}

void slabEmptied(Slab* s) noexcept {
  if (!slabs.closed && slabs.emptyCount < kKeptSlabs)
    slabs.empty[slabs.emptyCount++] = s;
  else
    freeSlab(s);
}

Slab* newSlab(uint64_t live) {
  Slab* s = slabs.emptyCount ? slabs.empty[--slabs.emptyCount]
                             : ::new (::operator new(kSlabBytes, std::align_val_t{kSlabBytes})) Slab;
  s->live.store(live, std::memory_order_relaxed);
  ASAN_POISON_MEMORY_REGION(reinterpret_cast<char*>(s) + sizeof(Slab), kSlabBytes - sizeof(Slab));
  return s;
}

// The thread stops making items in its open slab.
void closeOpenSlab() noexcept {
  Slab* s = slabs.open;
  if (!s) return;
  const uint64_t handOver = kOpen - slabs.made;
  if (s->live.fetch_sub(handOver, std::memory_order_acq_rel) == handOver) slabEmptied(s);
  slabs.open = nullptr;
  slabs.next = nullptr;
  slabs.left = 0;
  slabs.made = 0;
}

struct SlabReleaser {
  SlabReleaser() = default;
  ~SlabReleaser() {
    closeOpenSlab();
    slabs.closed = true;
    while (slabs.emptyCount) freeSlab(slabs.empty[--slabs.emptyCount]);
  }
};
thread_local SlabReleaser slabReleaser;

// `size` is a blockSize().
void* takeItemMemory(size_t size) {
  if (size > kLargestSlabItem) return ::operator new(size);
  if (slabs.closed) {
    // The thread is ending: a slab for this item alone.
    char* p = reinterpret_cast<char*>(newSlab(1)) + sizeof(Slab);
    ASAN_UNPOISON_MEMORY_REGION(p, size);
    return p;
  }
  if (slabs.left < size) {
    (void)&slabReleaser;  // its destructor closes the slab when the thread ends
    closeOpenSlab();
    slabs.open = newSlab(kOpen);
    slabs.next = reinterpret_cast<char*>(slabs.open) + sizeof(Slab);
    slabs.left = kSlabBytes - sizeof(Slab);
  }
  char* p = slabs.next;
  slabs.next += size;
  slabs.left -= size;
  ++slabs.made;
  // The next items most likely follow with the same size: fetch the lines
  // of the one two places on, so that they are there by its turn.
  if (slabs.left >= 3 * size)
    for (size_t at = 0; at < size; at += 64) __builtin_prefetch(slabs.next + 2 * size + at, 1);
  ASAN_UNPOISON_MEMORY_REGION(p, size);
  return p;
}

void giveItemMemory(void* memory, size_t size) noexcept {
  if (size > kLargestSlabItem) {
    ::operator delete(memory, size);
    return;
  }
  ASAN_POISON_MEMORY_REGION(memory, size);
  // Items are mostly released in the order they were made: fetch the first
  // lines of the one four places on, so that they are there by its turn.
  char* at = static_cast<char*>(memory);
  __builtin_prefetch(at + 4 * size, 1);
  __builtin_prefetch(at + 4 * size + 64, 1);
  auto* s = reinterpret_cast<Slab*>(reinterpret_cast<uintptr_t>(memory) & ~uintptr_t{kSlabBytes - 1});
  if (s->live.fetch_sub(1, std::memory_order_acq_rel) == 1) slabEmptied(s);
}

// Where the last item made on this thread has its room for texts: after its
// control block and item, to the end of its block.
thread_local char* tItemRoom = nullptr;
thread_local uint32_t tItemRoomBytes = 0;

// Allocates an item's control block (allocate_shared rebinds it to that
// type) with at least `room` more bytes after it for the item's texts.
template <class T>
struct ItemAllocator {
  using value_type = T;
  uint32_t room;

  explicit ItemAllocator(uint32_t r) noexcept : room(r) {}
  template <class U>
  ItemAllocator(const ItemAllocator<U>& other) noexcept : room(other.room) {}

  T* allocate(size_t n) {
    const size_t size = blockSize(n * sizeof(T) + room);
    char* p = static_cast<char*>(takeItemMemory(size));
    tItemRoom = p + n * sizeof(T);
    tItemRoomBytes = static_cast<uint32_t>(size - n * sizeof(T));
    return reinterpret_cast<T*>(p);
  }
  void deallocate(T* p, size_t n) noexcept { giveItemMemory(p, blockSize(n * sizeof(T) + room)); }

  template <class U>
  bool operator==(const ItemAllocator<U>& other) const noexcept {
    return room == other.room;
  }
};

// Plain init and initWithLocalPath give a history row's or a pick's texts
// this much room.
constexpr size_t kDefaultRoom = 256;

}  // namespace

LocalFileItem::LocalFileItem(Key) {}
LocalFileItem::~LocalFileItem() = default;

std::shared_ptr<LocalFileItem> LocalFileItem::make(size_t textRoom) {
  auto item = std::allocate_shared<LocalFileItem>(ItemAllocator<LocalFileItem>(static_cast<uint32_t>(textRoom)), Key());
  item->fields_.unshared().texts.adopt(tItemRoom, tItemRoomBytes);
  return item;
}

std::shared_ptr<LocalFileItem> LocalFileItem::create() { return make(kDefaultRoom); }

std::shared_ptr<LocalFileItem> LocalFileItem::initWithLocalPath(const std::string& localPath) {
  auto item = make(std::max(kDefaultRoom, localPath.size()));
  item->fields_.unshared().texts.set(kLocalPath, localPath);  // not shared yet
  item->logType_.store(LogTypeUpload, std::memory_order_relaxed);
  return item;
}

// The kind of an item whose name was not looked at yet.
constexpr int kKindUnknown = -1;

std::shared_ptr<LocalFileItem> LocalFileItem::fromFileInfo3(const std::string& localPath,
                                                            std::shared_ptr<const FileInfo3> info) {
  if (!info) return initWithLocalPath(localPath);
  // Only the record's numbers are read here: its texts stay where they are.
  const auto modifyTime = static_cast<uint64_t>(info->opTime());
  const auto size = static_cast<uint64_t>(info->fsize());
  const int prop = info->prop();
  auto item = make(localPath.size());
  // Not shared yet: no lock, and plain stores.
  LocalFileItem& it = *item;
  it.fields_.unshared().texts.borrow(std::move(info), localPath);
  constexpr auto relaxed = std::memory_order_relaxed;
  it.borrowsTexts_.store(true, relaxed);
  it.logType_.store(LogTypeUpload, relaxed);
  it.fileModifyTime_.store(modifyTime, relaxed);
  it.fileSize_.store(size, relaxed);
  it.prop_.store(prop, relaxed);
  it.fileType_.store(kKindUnknown, relaxed);
  return item;
}

int LocalFileItem::fileType() const {
  int kind = fileType_.load();
  if (kind == kKindUnknown) {
    kind = VondGlobalsCls::fileTypeForFilePath(fileName());
    int unknown = kKindUnknown;
    // One that a refresh or a transfer stored meanwhile wins.
    if (!fileType_.compare_exchange_strong(unknown, kind)) kind = unknown;
  }
  return kind;
}

void LocalFileItem::ownTexts() {
  fields_.with([](Fields& f) {
    if (f.texts.borrows()) f.texts.assign({});
  });
  borrowsTexts_.store(false);
}

void LocalFileItem::refreshFromFileInfo3(const FileInfo3& info) {
  fileModifyTime_.store(static_cast<uint64_t>(info.opTime()));
  fields_.with([&](Fields& f) {
    f.texts.assign({{kFileName, info.name()},
                    {kFileParentID, info.parentId()},
                    {kType, info.type()},
                    {kFileID, info.id()},
                    {kFileHash, info.hash()}});
  });
  fileSize_.store(static_cast<uint64_t>(info.fsize()));
  prop_.store(info.prop());
  fileType_.store(VondGlobalsCls::fileTypeForFilePath(info.name()));
}

std::string LocalFileItem::generateLocalIDWithPath(const std::string& path) { return platform::md5Hex(path); }

std::optional<std::string> LocalFileItem::generateLocalIDWithPath(const std::optional<std::string>& path) {
  if (!path) return std::nullopt;
  return platform::md5Hex(*path);
}

std::optional<std::string> LocalFileItem::strAssetUrl() const { return pipelineValue(&Pipeline::strAssetUrl); }
void LocalFileItem::setStrAssetUrl(std::optional<std::string> v) { setPipelineValue(&Pipeline::strAssetUrl, std::move(v)); }

std::shared_ptr<platform::WorkerThread> LocalFileItem::networkThread() const {
  return pipelineValue(&Pipeline::networkThread);
}
void LocalFileItem::setNetworkThread(std::shared_ptr<platform::WorkerThread> t) {
  setPipelineValue(&Pipeline::networkThread, std::move(t));
}

platform::Image LocalFileItem::imageThumbs() const { return pipelineValue(&Pipeline::imageThumbs); }
void LocalFileItem::setImageThumbs(platform::Image image) { setPipelineValue(&Pipeline::imageThumbs, std::move(image)); }

std::shared_ptr<platform::PhotoAsset> LocalFileItem::asset() const { return pipelineValue(&Pipeline::asset); }
void LocalFileItem::setAsset(std::shared_ptr<platform::PhotoAsset> asset) {
  setPipelineValue(&Pipeline::asset, std::move(asset));
}

std::shared_ptr<const FileToken> LocalFileItem::fileToken() const { return pipelineValue(&Pipeline::fileToken); }
void LocalFileItem::setFileToken(std::shared_ptr<const FileToken> token) {
  setPipelineValue(&Pipeline::fileToken, std::move(token));
}

std::weak_ptr<VondDownloadThunmbsnailDelegate> LocalFileItem::delegate() const {
  return pipelineValue(&Pipeline::delegate);
}
void LocalFileItem::setDelegate(std::weak_ptr<VondDownloadThunmbsnailDelegate> d) {
  setPipelineValue(&Pipeline::delegate, std::move(d));
}

std::shared_ptr<const FileInfo3> LocalFileItem::uploadedFileInfo() const {
  return pipelineValue(&Pipeline::uploadedFileInfo);
}
std::shared_ptr<const FileToken> LocalFileItem::uploadedFileToken() const {
  return pipelineValue(&Pipeline::uploadedFileToken);
}

}  // namespace vond
