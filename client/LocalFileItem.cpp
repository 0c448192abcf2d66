#include "LocalFileItem.h"

#include <chrono>

#include "Digest.h"
#include "PhotoLibrary.h"
#include "VondGlobalsCls.h"
#include "WorkerThread.h"

namespace vond {

LocalFileItem::LocalFileItem(Key) {
  using namespace std::chrono;
  windowStart_.store(duration<double>(system_clock::now().time_since_epoch()).count(), std::memory_order_relaxed);
}
LocalFileItem::~LocalFileItem() = default;

std::shared_ptr<LocalFileItem> LocalFileItem::create() { return std::make_shared<LocalFileItem>(Key()); }

std::shared_ptr<LocalFileItem> LocalFileItem::initWithLocalPath(const std::string& localPath) {
  auto item = create();
  item->localPath_ = localPath;
  item->logType_.store(LogTypeUpload);
  return item;
}

void LocalFileItem::refreshFromFileInfo3(const FileInfo3& info) {
  fileModifyTime_.store(static_cast<uint64_t>(info.opTime()));
  {
    std::lock_guard<std::mutex> lock(mutex_);
    fileName_ = info.name();
    fileParentID_ = info.parentId();
    type_ = info.type();
    fileID_ = info.id();
    fileHash_ = info.hash();
  }
  fileSize_.store(static_cast<uint64_t>(info.fsize()));
  prop_.store(info.prop());
  fileType_.store(VondGlobalsCls::fileTypeForFilePath(info.name()));
}

std::string LocalFileItem::generateLocalIDWithPath(const std::string& path) { return platform::md5Hex(path); }

std::optional<std::string> LocalFileItem::generateLocalIDWithPath(const std::optional<std::string>& path) {
  if (!path) return std::nullopt;
  return platform::md5Hex(*path);
}

std::optional<std::string> LocalFileItem::strAssetUrl() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return strAssetUrl_;
}
void LocalFileItem::setStrAssetUrl(std::optional<std::string> v) {
  std::lock_guard<std::mutex> lock(mutex_);
  strAssetUrl_ = std::move(v);
}

std::shared_ptr<platform::WorkerThread> LocalFileItem::networkThread() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return networkThread_;
}
void LocalFileItem::setNetworkThread(std::shared_ptr<platform::WorkerThread> t) {
  std::shared_ptr<platform::WorkerThread> old;
  std::lock_guard<std::mutex> lock(mutex_);
  old.swap(networkThread_);
  networkThread_ = std::move(t);
}

platform::Image LocalFileItem::imageThumbs() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return imageThumbs_;
}
void LocalFileItem::setImageThumbs(platform::Image image) {
  std::lock_guard<std::mutex> lock(mutex_);
  imageThumbs_ = std::move(image);
}

std::shared_ptr<platform::PhotoAsset> LocalFileItem::asset() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return asset_;
}
void LocalFileItem::setAsset(std::shared_ptr<platform::PhotoAsset> asset) {
  std::lock_guard<std::mutex> lock(mutex_);
  asset_ = std::move(asset);
}

std::shared_ptr<const FileToken> LocalFileItem::fileToken() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return fileToken_;
}
void LocalFileItem::setFileToken(std::shared_ptr<const FileToken> token) {
  std::lock_guard<std::mutex> lock(mutex_);
  fileToken_ = std::move(token);
}

std::weak_ptr<VondDownloadThunmbsnailDelegate> LocalFileItem::delegate() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return delegate_;
}
void LocalFileItem::setDelegate(std::weak_ptr<VondDownloadThunmbsnailDelegate> d) {
  std::lock_guard<std::mutex> lock(mutex_);
  delegate_ = std::move(d);
}

std::shared_ptr<const FileInfo3> LocalFileItem::uploadedFileInfo() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return uploadedFileInfo_;
}
std::shared_ptr<const FileToken> LocalFileItem::uploadedFileToken() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return uploadedFileToken_;
}

}  // namespace vond
