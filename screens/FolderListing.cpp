#include "screens/FolderListing.h"

#include <algorithm>
#include <cctype>

#include "client/VondGlobalsCls.h"
#include "platform/core/FileManager.h"
#include "platform/core/PropertyList.h"
#include "platform/core/SafePath.h"

namespace vond {

namespace fs = std::filesystem;
using platform::PlistValue;

namespace {

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

bool isFolder(const LocalFileItem& e) { return e.type() == "d"; }

void prefetch(const LocalFileItem* item) {
  if (!item) return;
  const char* bytes = reinterpret_cast<const char*>(item);
  for (size_t offset = 0; offset < sizeof(LocalFileItem); offset += 64) __builtin_prefetch(bytes + offset);
}

}  // namespace

LocalFileItemPtr getFileInfoByName(const std::string& name, const std::vector<LocalFileItemPtr>& list,
                                   const std::weak_ptr<VondDownloadThunmbsnailDelegate>& delegate) {
  for (const auto& e : list) {
    if (e && isFolder(*e) && equalsIgnoringCase(e->fileName(), name)) {
      e->setDelegate(delegate);
      return e;
    }
  }
  return nullptr;
}

std::vector<LocalFileItemPtr> homeFolderRows(const std::vector<LocalFileItemPtr>& listing,
                                             const std::weak_ptr<VondDownloadThunmbsnailDelegate>& delegate) {
  std::vector<LocalFileItemPtr> rows;
  for (const char* name : kHomeFolderNames)
    if (auto home = getFileInfoByName(name, listing, delegate)) rows.push_back(home);
  return rows;
}

FolderRows arrangeFolder(std::vector<LocalFileItemPtr> listing, const std::string& localPath) {
  FolderRows out;
  // The folders go straight into the rows, the files after them once all
  // are seen; each "iPhoneVideo" folder goes to the front as it comes (so
  // the last one is first). The entries are moved, not copied.
  std::vector<LocalFileItemPtr> phoneVideos, files;
  out.fileList.reserve(listing.size());
  files.reserve(listing.size());
  // The items were all just made and are read here once each, from memory
  // rather than the cache for a long folder: asking for a few of them ahead
  // hides most of that wait.
  constexpr size_t kAhead = 8;
  for (size_t i = 0; i < listing.size(); ++i) {
    if (i + kAhead < listing.size()) prefetch(listing[i + kAhead].get());
    auto& e = listing[i];
    if (!e) continue;
    const bool folder = isFolder(*e);
    // The kind the item keeps from its record, else by its name; a file of
    // a known kind needs no copy of its name unless it is a video.
    int kind = e->fileType();
    std::string name;
    if (folder || kind == FILE_TYPE_UNKNOW || kind == FILE_TYPE_MOVIE || kind == FILE_TYPE_VIDEO) {
      name = e->fileName();
      if (kind == FILE_TYPE_UNKNOW) kind = VondGlobalsCls::fileTypeForFilePath(name);
    }
    if (folder && name == "recycle") continue;
    if (folder && name == "iPhoneVideo") {
      phoneVideos.push_back(std::move(e));
      continue;
    }
    // A folder named like a picture is still a folder: the photo viewer
    // would otherwise show (and could delete) it as one.
    if (kind == FILE_TYPE_IMAGE && !folder) out.imageList.push_back(e);
    if (kind == FILE_TYPE_MOVIE || kind == FILE_TYPE_VIDEO) {
      if (e->fileSavePath().empty())
        if (auto file = localFileOf(localPath, name)) e->setFileSavePath(file->string());
      auto thumb = e->thumbPath();
      if (thumb && !platform::FileManager::exists(*thumb)) out.missingVideoThumbs.push_back(e);
    }
    (folder ? out.fileList : files).push_back(std::move(e));
  }
  if (!phoneVideos.empty())
    out.fileList.insert(out.fileList.begin(), std::make_move_iterator(phoneVideos.rbegin()),
                        std::make_move_iterator(phoneVideos.rend()));
  out.fileList.insert(out.fileList.end(), std::make_move_iterator(files.begin()), std::make_move_iterator(files.end()));
  return out;
}

std::optional<fs::path> localFileOf(const std::string& localPath, const std::string& name) {
  if (localPath.empty()) return std::nullopt;
  return platform::safeJoin(localPath, name);
}

std::vector<LocalFileItemPtr> readHomeFolderCache(const fs::path& file, const std::string& localPath) {
  std::vector<LocalFileItemPtr> rows;
  auto root = platform::readPropertyList(file);
  const auto* array = root ? root->get<PlistValue::Array>() : nullptr;
  if (!array) return rows;
  for (const auto& entry : *array) {
    if (!entry.is<PlistValue::Dict>()) continue;
    auto item = LocalFileItem::initWithLocalPath(localPath);
    if (const auto* v = entry.find("fileid"); v && v->is<std::string>()) item->setFileID(*v->get<std::string>());
    if (const auto* v = entry.find("filename"); v && v->is<std::string>()) item->setFileName(*v->get<std::string>());
    if (const auto* v = entry.find("filesize"); v && v->is<int64_t>())
      item->setFileSize(static_cast<uint64_t>(*v->get<int64_t>()));
    item->setType("d");
    rows.push_back(std::move(item));
  }
  return rows;
}

bool writeHomeFolderCache(const fs::path& file, const std::vector<LocalFileItemPtr>& rows) {
  PlistValue::Array array;
  for (const auto& e : rows) {
    PlistValue::Dict d;
    d["fileid"] = e->fileID();
    d["filename"] = e->fileName();
    d["filesize"] = static_cast<int64_t>(e->fileSize());
    array.emplace_back(std::move(d));
  }
  return platform::writePropertyList(file, PlistValue(std::move(array)));
}

}  // namespace vond
