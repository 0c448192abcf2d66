#include "client/LocalFileItem.h"

#include <cstring>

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

void LocalFileItem::Texts::set(TextField f, std::string_view v) {
  // The first text of a fresh item (its local folder) needs no layout.
  if (start_[kTextFields] == 0 && !heap_ && v.size() <= kRoom) {
    if (v.empty()) return;
    copyText(room_, v.data(), v.size());
    for (int g = f + 1; g <= kTextFields; ++g) start_[g] = static_cast<uint32_t>(v.size());
    return;
  }
  assign({{f, v}});
}

void LocalFileItem::Texts::assign(std::initializer_list<std::pair<TextField, std::string_view>> values) {
  // Each field's new length, and where a given value comes from (nullptr for
  // a text that is kept).
  uint32_t length[kTextFields];
  const char* given[kTextFields];
  for (int f = 0; f < kTextFields; ++f) {
    length[f] = start_[f + 1] - start_[f];
    given[f] = nullptr;
  }
  bool fromRoom = false;  // a given value is a slice of the room itself
  for (const auto& [f, v] : values) {
    length[f] = static_cast<uint32_t>(v.size());
    given[f] = v.data() ? v.data() : room_;
    fromRoom = fromRoom || (!v.empty() && v.data() >= room_ && v.data() < room_ + kRoom);
  }
  uint32_t to[kTextFields + 1];
  to[0] = 0;
  for (int f = 0; f < kTextFields; ++f) to[f + 1] = to[f] + length[f];
  const size_t total = to[kTextFields];

  if (total <= kRoom && !heap_ && !fromRoom) {
    // In place: the kept texts that move towards the front first (front to
    // back), then those that move towards the end (back to front), so that
    // none is overwritten before it moved; then the given values, which come
    // from elsewhere.
    if (start_[kTextFields] != 0) {
      for (int f = 0; f < kTextFields; ++f)
        if (!given[f] && to[f] < start_[f] && length[f])
          copyText(room_ + to[f], room_ + start_[f], length[f]);
      for (int f = kTextFields; f-- > 0;)
        if (!given[f] && to[f] > start_[f] && length[f])
          copyText(room_ + to[f], room_ + start_[f], length[f]);
    }
    for (int f = 0; f < kTextFields; ++f)
      if (given[f] && length[f]) copyText(room_ + to[f], given[f], length[f]);
  } else {
    // Into a new place, the present one left as it is until then.
    const char* present = data();
    char scratch[kRoom];
    std::unique_ptr<char[]> heap;
    char* out = scratch;
    if (total > kRoom) {
      heap = std::make_unique_for_overwrite<char[]>(total);
      out = heap.get();
    }
    for (int f = 0; f < kTextFields; ++f)
      if (length[f]) copyText(out + to[f], given[f] ? given[f] : present + start_[f], length[f]);
    if (heap) {
      heap_ = std::move(heap);
    } else {
      std::memcpy(room_, scratch, total);
      heap_.reset();
    }
  }
  std::memcpy(start_, to, sizeof start_);
}

LocalFileItem::LocalFileItem(Key) {}
LocalFileItem::~LocalFileItem() = default;

std::shared_ptr<LocalFileItem> LocalFileItem::create() { return std::make_shared<LocalFileItem>(Key()); }

std::shared_ptr<LocalFileItem> LocalFileItem::initWithLocalPath(const std::string& localPath) {
  auto item = create();
  item->fields_.unshared().texts.set(kLocalPath, localPath);  // not shared yet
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
