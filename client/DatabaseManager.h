#pragma once
// The per-user transfer database "vond.db" in Documents/<user name>/: the
// queued uploads and downloads (so they survive a restart) and the history
// of both directions. Every user makes a manager of its own, uses it on the
// thread that made it for a few operations and drops it, which closes the
// connection. Values always travel as bound parameters.

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/LocalFileItem.h"

namespace vond {

namespace platform {
class Database;
}

class DatabaseManager {
 public:
  // The schema version this code writes.
  static constexpr double kSchemaVersion = 1.2;

  // Opens (creating and migrating when needed) the signed-in user's file.
  DatabaseManager();
  ~DatabaseManager();
  DatabaseManager(const DatabaseManager&) = delete;
  DatabaseManager& operator=(const DatabaseManager&) = delete;

  bool isOpen() const;
  const std::filesystem::path& path() const { return path_; }

  // Loaders: append the rows, newest first (modify_time descending).
  // getWaitUploadList also looks each row's asset up; the answer arrives
  // later on the main thread and sets the item's asset and thumbnail.
  void getWaitUploadList(std::vector<LocalFileItemPtr>& list);
  void getWaitDownloadList(std::vector<LocalFileItemPtr>& list);
  void getUploadFileList(std::vector<LocalFileItemPtr>& list);    // history, logType 1
  void getDownloadFileList(std::vector<LocalFileItemPtr>& list);  // history, logType 0

  // Writers and tests. "Recomputes" = sets the item's localID to the local
  // id of its fileSavePath first.
  bool insertWaitUploadFileItem(LocalFileItem& item);
  bool isFileExistInWaitingUploadList(LocalFileItem& item);  // recomputes
  bool removeFromWaitingTableByFileId(const std::string& localId);
  bool insertWaitDownloadFileItem(LocalFileItem& item);
  bool deleteWaitDownloadFileItem(LocalFileItem& item);
  bool removeFromWaitingDownloadByFileId(const std::string& localId);
  bool insertUploadFileItem(LocalFileItem& item);    // recomputes; false when it updated a row
  // A finished upload: its wait-table row goes and its history row is
  // written (inserted, or updated as insertUploadFileItem does) in one
  // transaction, so a crash keeps one of the two, never neither. Recomputes;
  // false when nothing changed.
  bool finishUploadFileItem(LocalFileItem& item);
  bool insertDownloadFileItem(LocalFileItem& item);  // false when it updated a row
  // A finished download: its history row is written (as
  // insertDownloadFileItem does), then its wait-table row goes, in one
  // transaction, so a crash never leaves it both waiting and in the history.
  // False when either step failed (then neither is kept).
  bool finishDownloadFileItem(LocalFileItem& item);
  bool updateUploadFileItem(LocalFileItem& item);    // recomputes
  bool removeByFileId(const std::string& fileId);
  bool removeByLocalId(const std::string& localId);
  // The download history rows of one local copy (logType 0 only).
  bool removeDownloadByLocalId(const std::string& localId);
  // Names of every upload in the history, shown or hidden, as keys.
  void getUploadFileNameDict(std::map<std::string, std::string>& dict);
  bool updateLogTypeState();  // hides the whole history

  bool updateWaitUploadFileItem(LocalFileItem& item);    // recomputes
  bool updateWaitDownloadFileItem(LocalFileItem& item);  // recomputes
  bool deleteWaitUploadFileItem(LocalFileItem& item);
  bool removeAllObjectsInUploadList();
  bool isFileExistInDownloadList(LocalFileItem& item);
  bool isFileExistInWaitingDownloadList(LocalFileItem& item);  // recomputes
  bool fileExistInDatabase(const std::string& name);

 private:
  void openAndPrepare();
  bool createSchema();
  bool migrate();
  void loadHistory(std::vector<LocalFileItemPtr>& list, int logType);

  std::filesystem::path path_;
  std::unique_ptr<platform::Database> db_;
};

}  // namespace vond
