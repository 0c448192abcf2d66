#pragma once
// The listing rules of the cloud folder screen, apart from the screen so
// that they can be read (and tested) on their own: which entries of a
// service listing become rows and in which order, the pictures among them,
// the videos still without a list thumbnail, the offline cache of the home
// folders ("homedata.plist") and the one way to name an entry's local file.
// Plain functions on the caller's thread.
#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/LocalFileItem.h"

namespace vond {

// The five home folders under "/", in the order the root shows them.
inline constexpr std::array<const char*, 5> kHomeFolderNames = {"picture", "video", "music", "document", "file"};

struct FolderRows {
  std::vector<LocalFileItemPtr> fileList;   // the rows, in display order
  std::vector<LocalFileItemPtr> imageList;  // the picture files among them, in listing order
  std::vector<LocalFileItemPtr> missingVideoThumbs;
};

// The first folder of that name, ignoring letter case; its thumbnail
// delegate becomes `delegate`. nullptr when none matches.
LocalFileItemPtr getFileInfoByName(const std::string& name, const std::vector<LocalFileItemPtr>& list,
                                   const std::weak_ptr<VondDownloadThunmbsnailDelegate>& delegate = {});
// The home folders a root listing holds, in home order; nothing else.
std::vector<LocalFileItemPtr> homeFolderRows(const std::vector<LocalFileItemPtr>& listing,
                                             const std::weak_ptr<VondDownloadThunmbsnailDelegate>& delegate = {});
// Any other folder: "recycle" folders hidden, an "iPhoneVideo" folder first,
// then the other folders, then the files, each in the service's order.
// Videos get their save path under localPath (when their name is a safe
// component) and are listed when no thumbnail file exists for them yet.
FolderRows arrangeFolder(std::vector<LocalFileItemPtr> listing, const std::string& localPath);

// The entry's local file: localPath/<name>, or nullopt when there is no
// local folder or the name is no single safe path component ("..", "a/b").
std::optional<std::filesystem::path> localFileOf(const std::string& localPath, const std::string& name);
inline std::optional<std::filesystem::path> localFileOf(const std::string& localPath, const LocalFileItem& entry) {
  return localFileOf(localPath, entry.fileName());
}

// The offline cache: an XML property list, an array with one dictionary per
// home folder ("fileid", "filename", "filesize"), written atomically. Read
// back as folder items under localPath; an unreadable file gives no rows.
std::vector<LocalFileItemPtr> readHomeFolderCache(const std::filesystem::path& file, const std::string& localPath);
bool writeHomeFolderCache(const std::filesystem::path& file, const std::vector<LocalFileItemPtr>& rows);

}  // namespace vond
