/*
 * Keeps loaded responses in memory in order of recent use, and the body of one response in a file,
 * with a mutex held around each store, lookup and removal. The list owns the entries, byUrl_ maps
 * a URL to its place in the list, and memoryUsage_ is the sum of the body sizes, so a change to
 * one must be matched in the other two. A lookup tries memory first, then the file if diskEntry_
 * names the URL. diskEntry_ lives only in this object, so a file left by an earlier run is not
 * served.
 */
#include "platform/ui/URLCache.h"

#include <fstream>

#include "platform/core/Log.h"

namespace vond::platform {
namespace fs = std::filesystem;

namespace {
// Guards the shared slot only; the cache in it locks its own mutex_.
std::mutex gSharedMutex;
std::shared_ptr<URLCache>& sharedSlot() {
  static std::shared_ptr<URLCache> cache;
  return cache;
}
}  // namespace

// Negative capacities become 0, and an empty path turns the disk store off.
URLCache::URLCache(int64_t memoryCapacity, int64_t diskCapacity, fs::path diskPath)
    : memoryCapacity_(std::max<int64_t>(0, memoryCapacity)),
      diskCapacity_(std::max<int64_t>(0, diskCapacity)),
      diskPath_(std::move(diskPath)) {}

std::shared_ptr<URLCache> URLCache::sharedURLCache() {
  std::lock_guard lock(gSharedMutex);
  auto& c = sharedSlot();
  if (!c) c = std::make_shared<URLCache>(512 * 1024, 10 * 1024 * 1024, fs::path());
  return c;
}

// Callers still holding the previous cache keep it alive. After a null argument the next
// sharedURLCache() call makes a default cache again.
void URLCache::setSharedURLCache(std::shared_ptr<URLCache> cache) {
  std::lock_guard lock(gSharedMutex);
  sharedSlot() = std::move(cache);
}

void URLCache::setMemoryCapacity(int64_t bytes) {
  std::lock_guard lock(mutex_);
  memoryCapacity_ = std::max<int64_t>(0, bytes);
  trimLocked();
}

void URLCache::setDiskCapacity(int64_t bytes) {
  std::lock_guard lock(mutex_);
  diskCapacity_ = std::max<int64_t>(0, bytes);
  if (diskEntry_ && static_cast<int64_t>(diskEntry_->data.size()) > diskCapacity_) {
    std::error_code ec;
    fs::remove(diskPath_, ec);
    diskEntry_.reset();
  }
}

int64_t URLCache::currentMemoryUsage() const {
  std::lock_guard lock(mutex_);
  return memoryUsage_;
}

int64_t URLCache::currentDiskUsage() const {
  std::lock_guard lock(mutex_);
  std::error_code ec;
  // Measured from the file itself, so it counts even when diskEntry_ is empty.
  if (diskPath_.empty() || !fs::is_regular_file(diskPath_, ec)) return 0;
  auto n = fs::file_size(diskPath_, ec);
  return ec ? 0 : static_cast<int64_t>(n);
}

// The caller must hold mutex_, which is not recursive. With capacity 100 and bodies of 50, 30 and
// 60 from front to back, the total of 140 drops to 80 once the last is evicted.
void URLCache::trimLocked() {
  while (memoryUsage_ > memoryCapacity_ && !lru_.empty()) {
    memoryUsage_ -= static_cast<int64_t>(lru_.back().data.size());
    // The key is read from the node, so this must come before pop_back destroys it.
    byUrl_.erase(lru_.back().url);
    lru_.pop_back();
  }
}

void URLCache::storeCachedResponse(const CachedURLResponse& response) {
  std::lock_guard lock(mutex_);
  int64_t size = static_cast<int64_t>(response.data.size());
  if (auto it = byUrl_.find(response.url); it != byUrl_.end()) {
    memoryUsage_ -= static_cast<int64_t>(it->second->data.size());
    lru_.erase(it->second);
    byUrl_.erase(it);
  }
  // A response larger than the store is kept in neither part of it.
  if (size <= memoryCapacity_) {
    lru_.push_front(response);
    byUrl_[response.url] = lru_.begin();
    memoryUsage_ += size;
    trimLocked();
  }
  if (!diskPath_.empty() && size <= diskCapacity_) {
    std::error_code ec;
    if (!diskPath_.parent_path().empty()) fs::create_directories(diskPath_.parent_path(), ec);
    // The body goes to a side file that is renamed over the real one, so a failed write leaves the
    // earlier file and diskEntry_ as they were.
    fs::path tmp = diskPath_;
    tmp += ".part";
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(response.data.data(), static_cast<std::streamsize>(response.data.size()));
    out.close();
    // Tested after close(), so an error in the final flush also counts as a failed write.
    if (out && (fs::rename(tmp, diskPath_, ec), !ec)) {
      diskEntry_ = response;
      diskEntry_->data.clear();
    } else {
      fs::remove(tmp, ec);
      vlog("URL cache: cannot write %s", diskPath_.c_str());
    }
  }
}

std::optional<CachedURLResponse> URLCache::cachedResponseForURL(const std::string& url) {
  std::lock_guard lock(mutex_);
  if (auto it = byUrl_.find(url); it != byUrl_.end()) {
    // Splicing relinks the node without copying it, so the iterator held in byUrl_ stays valid.
    lru_.splice(lru_.begin(), lru_, it->second);
    return *it->second;
  }
  if (diskEntry_ && diskEntry_->url == url) {
    std::ifstream in(diskPath_, std::ios::binary);
    if (in) {
      CachedURLResponse r = *diskEntry_;
      r.data.assign(std::istreambuf_iterator<char>(in), {});
      return r;
    }
  }
  return std::nullopt;
}

void URLCache::removeCachedResponseForURL(const std::string& url) {
  std::lock_guard lock(mutex_);
  if (auto it = byUrl_.find(url); it != byUrl_.end()) {
    memoryUsage_ -= static_cast<int64_t>(it->second->data.size());
    lru_.erase(it->second);
    byUrl_.erase(it);
  }
  if (diskEntry_ && diskEntry_->url == url) {
    std::error_code ec;
    fs::remove(diskPath_, ec);
    diskEntry_.reset();
  }
}

void URLCache::removeAllCachedResponses() {
  std::lock_guard lock(mutex_);
  lru_.clear();
  byUrl_.clear();
  memoryUsage_ = 0;
  if (!diskPath_.empty()) {
    std::error_code ec;
    // Only the store's own file: a folder someone else put there stays.
    if (fs::is_regular_file(diskPath_, ec)) fs::remove(diskPath_, ec);
  }
  diskEntry_.reset();
}

}  // namespace vond::platform
