#include "client/LocalFileItem.h"

#include "platform/core/Digest.h"
#include "platform/core/RunLoop.h"
#include "platform/media/PhotoLibrary.h"
#include "client/VondGlobalsCls.h"
#include "platform/core/WorkerThread.h"

namespace vond {

void LocalFileItem::Texts::set(TextField f, std::string_view v) {
  const uint32_t begin = start_[f], length = start_[f + 1] - begin;
  buf_.replace(begin, length, v.data(), v.size());
  const uint32_t size = static_cast<uint32_t>(v.size());
  for (int g = f + 1; g <= kTextFields; ++g) start_[g] = start_[g] - length + size;
}

void LocalFileItem::Texts::assign(std::initializer_list<std::pair<TextField, std::string_view>> values) {
  size_t total = buf_.size();
  for (const auto& [f, v] : values) total = total - (start_[f + 1] - start_[f]) + v.size();
  buf_.reserve(total);
  for (const auto& [f, v] : values) set(f, v);
}

LocalFileItem::LocalFileItem(Key) { windowStart_.store(platform::RunLoop::main().now(), std::memory_order_relaxed); }
LocalFileItem::~LocalFileItem() = default;

std::shared_ptr<LocalFileItem> LocalFileItem::create() { return std::make_shared<LocalFileItem>(Key()); }

std::shared_ptr<LocalFileItem> LocalFileItem::initWithLocalPath(const std::string& localPath) {
  auto item = create();
  // Room for a listing entry's record too (three ids of 32 hex digits, the
  // name and the type), which usually follows at once.
  Texts& texts = item->fields_.unshared().texts;  // not shared yet
  texts.reserve(localPath.size() + 128);
  texts.set(kLocalPath, localPath);
  item->logType_.store(LogTypeUpload);
  return item;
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
