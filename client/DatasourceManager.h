#pragma once
// The application's transfer lists: waiting uploads and downloads (item 0
// is the one the queue works on), the two histories, the local paths of the
// images among them, the server ids of the two upload folders
// (/picture/iPhonePhoto, /video/iPhoneVideo) and the names already in them.
// The lists are shared by reference with the list screens; each guards
// itself (LockedList), since loaders, worker threads and the main thread's
// queue ticks change them at the same time.

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/Guarded.h"
#include "client/LocalFileItem.h"
#include "client/LockedList.h"

namespace vond {

namespace platform {
class WorkerThread;
}

class UploadDatasourceDelegate {
 public:
  virtual ~UploadDatasourceDelegate() = default;
  virtual void initUploadDatasourceDidFinished() = 0;  // on the loader's thread
};

class DownloadDatasourceDelegate {
 public:
  virtual ~DownloadDatasourceDelegate() = default;
  virtual void initDownloadDatasourceDidFinished() = 0;  // on the loader's thread
};

using ItemList = LockedList<LocalFileItemPtr>;
using PathList = LockedList<std::string>;

class DatasourceManager {
 public:
  // The instance the application delegate keeps (nullptr before it made one).
  static std::shared_ptr<DatasourceManager> sharedManager();
  static void setSharedManager(std::shared_ptr<DatasourceManager> manager);

  // Makes the empty lists and runs initBaseData (main thread, blocking).
  static std::shared_ptr<DatasourceManager> create();
  ~DatasourceManager();  // waits for running loaders
  DatasourceManager(const DatasourceManager&) = delete;
  DatasourceManager& operator=(const DatasourceManager&) = delete;

  // Finds or makes the upload folders and refreshes the name set; sends
  // nothing without a session.
  void initBaseData();
  // Reload the lists from the database (after each sign-in). The head of a
  // waiting list whose transfer runs stays, and its row is not listed twice.
  void initUploadDatasource();    // nothing while a loader runs
  void initDownloadDatasource();
  // Background: the running transfer at the head is paused.
  void endUpdateUploadDatasource();
  void endUpdateDownloadDatasource();
  // Foreground: the waiting items are queued again.
  void beginUpdateUploadDatasource();
  void beginUpdateDownloadDatasource();

  void insertToUploadList(const LocalFileItemPtr& item);
  void addAssetDictForKey(const std::string& name);
  void removeAssetDictForKey(const std::string& name);
  bool hasAssetDictKey(const std::string& name) const;
  void removeObjectsFromUploadByID(const std::string& localId);
  void removeObjectsFromDownloadByID(const std::string& localId);
  // The first folder (type "d") of that name, ignoring case.
  static LocalFileItemPtr getFileInfoByName(const std::string& name, const std::vector<LocalFileItemPtr>& list);

  void cleanData();
  void insertToWaitUploadList(const LocalFileItemPtr& item);
  void removeObjectsFromWaitUploadByID(const std::string& localId);
  void removeObjectsFromWaitDownloadByID(const std::string& localId);
  // Path entries are matched by the local id of their text.
  void removeObjectsFromUploadImagePathByID(const std::string& localId);
  void removeObjectsFromDownloadImagePathByID(const std::string& localId);

  // ---- Properties ----
  std::shared_ptr<ItemList> uploadWaitingList() const { return uploadWaitingList_.get(); }
  std::shared_ptr<ItemList> uploadList() const { return uploadList_.get(); }
  std::shared_ptr<PathList> uploadImagePathList() const { return uploadImagePathList_.get(); }
  std::shared_ptr<ItemList> downloadWaitingList() const { return downloadWaitingList_.get(); }
  std::shared_ptr<ItemList> downloadList() const { return downloadList_.get(); }
  std::shared_ptr<PathList> downloadImagePathList() const { return downloadImagePathList_.get(); }
  void setUploadWaitingList(std::shared_ptr<ItemList> l) { uploadWaitingList_.set(std::move(l)); }
  void setUploadList(std::shared_ptr<ItemList> l) { uploadList_.set(std::move(l)); }
  void setUploadImagePathList(std::shared_ptr<PathList> l) { uploadImagePathList_.set(std::move(l)); }
  void setDownloadWaitingList(std::shared_ptr<ItemList> l) { downloadWaitingList_.set(std::move(l)); }
  void setDownloadList(std::shared_ptr<ItemList> l) { downloadList_.set(std::move(l)); }
  void setDownloadImagePathList(std::shared_ptr<PathList> l) { downloadImagePathList_.set(std::move(l)); }

  std::map<std::string, std::string> svrAssetDict() const;
  std::optional<std::string> svrPicFolderId() const;
  std::optional<std::string> svrVideoFolderId() const;
  void setSvrPicFolderId(std::optional<std::string> id);
  void setSvrVideoFolderId(std::optional<std::string> id);
  std::string localPicturePath() const;
  std::string localVideoPath() const;
  int partitionID() const { return partitionID_.load(); }
  void setPartitionID(int p) { partitionID_.store(p); }

  std::weak_ptr<UploadDatasourceDelegate> uploadDelegate() const;
  void setUploadDelegate(std::weak_ptr<UploadDatasourceDelegate> d);
  std::weak_ptr<DownloadDatasourceDelegate> downloadDelegate() const;
  void setDownloadDelegate(std::weak_ptr<DownloadDatasourceDelegate> d);

  // Whether a loader (either kind) runs.
  bool isInitList() const { return loadersRunning_.load() > 0; }
  // Waits until the loaders started so far have ended.
  void waitForLoaders();

 private:
  DatasourceManager();
  void loadUploads();
  void loadDownloads();
  void startLoader(void (DatasourceManager::*body)());
  std::optional<std::string> findOrMakeFolder(const std::string& home, const std::string& name,
                                              const std::vector<LocalFileItemPtr>& root);

  Guarded<std::shared_ptr<ItemList>> uploadWaitingList_, uploadList_, downloadWaitingList_, downloadList_;
  Guarded<std::shared_ptr<PathList>> uploadImagePathList_, downloadImagePathList_;
  Guarded<std::map<std::string, std::string>> svrAssetDict_;
  Guarded<std::optional<std::string>> svrPicFolderId_, svrVideoFolderId_;
  Guarded<std::string> localPicturePath_, localVideoPath_;
  Guarded<std::weak_ptr<UploadDatasourceDelegate>> uploadDelegate_;
  Guarded<std::weak_ptr<DownloadDatasourceDelegate>> downloadDelegate_;
  Guarded<std::vector<std::shared_ptr<platform::WorkerThread>>> loaders_;
  std::atomic<int> partitionID_{0};
  std::atomic<int> loadersRunning_{0};
};

}  // namespace vond
