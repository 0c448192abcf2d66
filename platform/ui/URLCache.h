#pragma once
// The process-wide cache of loaded URL responses: a memory store bounded by
// its capacity (least recently used go first) and a disk store at a path.
// The disk store is one file holding the body of the last response stored
// that fits the disk capacity, so a caller can keep that file as the
// document's copy; emptying the cache removes it.
#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace vond::platform {

struct CachedURLResponse {
  std::string url;
  std::string mimeType;
  std::string textEncodingName;
  std::string data;
};

class URLCache {
 public:
  URLCache(int64_t memoryCapacity, int64_t diskCapacity, std::filesystem::path diskPath);

  // The shared cache (made on first use with 512 KB memory, 10 MB disk and
  // no disk store) and its replacement.
  static std::shared_ptr<URLCache> sharedURLCache();
  static void setSharedURLCache(std::shared_ptr<URLCache> cache);

  int64_t memoryCapacity() const { return memoryCapacity_; }
  int64_t diskCapacity() const { return diskCapacity_; }
  const std::filesystem::path& diskPath() const { return diskPath_; }
  void setMemoryCapacity(int64_t bytes);
  void setDiskCapacity(int64_t bytes);
  int64_t currentMemoryUsage() const;
  int64_t currentDiskUsage() const;

  void storeCachedResponse(const CachedURLResponse& response);
  std::optional<CachedURLResponse> cachedResponseForURL(const std::string& url);
  void removeCachedResponseForURL(const std::string& url);
  // Empties the memory store and removes the disk store.
  void removeAllCachedResponses();

 private:
  void trimLocked();
  mutable std::mutex mutex_;
  int64_t memoryCapacity_, diskCapacity_;
  std::filesystem::path diskPath_;
  std::list<CachedURLResponse> lru_;  // most recent first
  std::unordered_map<std::string, std::list<CachedURLResponse>::iterator> byUrl_;
  int64_t memoryUsage_ = 0;
  std::optional<CachedURLResponse> diskEntry_;  // what the disk file holds (body on disk)
};

}  // namespace vond::platform
