/*
 * Fills and edits the in-memory transfer lists and keeps what is known of the two server folders.
 * create() runs initBaseData, which sets the local paths and, given a session, asks the server for
 * folder ids and names. Each init call then resets one direction's lists on the caller's thread
 * and starts a loader, which reads the database, prunes history whose file is gone, publishes the
 * result and tells the delegate. The remaining methods change states or remove single entries by
 * local id. Loaders work on a raw this, so the destructor joins them before the members go.
 */
#include "client/DatasourceManager.h"

#include <algorithm>
#include <cctype>

#include "platform/core/AppEnvironment.h"
#include "client/DatabaseManager.h"
#include "platform/core/FileManager.h"
#include "client/ResourceManager.h"
#include "platform/core/SafePath.h"
#include "client/VondGlobalsCls.h"
#include "client/VondSvrManager.h"
#include "platform/core/WorkerThread.h"

namespace vond {

namespace fs = std::filesystem;
using platform::FileManager;

namespace {

Guarded<std::shared_ptr<DatasourceManager>> gShared;

// The size test comes first because this form of std::equal reads as many bytes from b as a has.
// The bytes go to tolower as unsigned char, since a negative value other than EOF is undefined
// there.
bool equalsIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

bool isVideoKind(int kind) { return kind == FILE_TYPE_MOVIE || kind == FILE_TYPE_VIDEO; }

}  // namespace

std::shared_ptr<DatasourceManager> DatasourceManager::sharedManager() { return gShared.get(); }

// The manager replaced goes (and waits for its loaders) after the lock.
void DatasourceManager::setSharedManager(std::shared_ptr<DatasourceManager> manager) {
  gShared.set(std::move(manager));
}

// All six lists exist from the start, so the methods here dereference the pointers without a null
// test; a list given to a setter must not be null either.
DatasourceManager::DatasourceManager()
    : uploadWaitingList_(std::make_shared<ItemList>()),
      uploadList_(std::make_shared<ItemList>()),
      downloadWaitingList_(std::make_shared<ItemList>()),
      downloadList_(std::make_shared<ItemList>()),
      uploadImagePathList_(std::make_shared<PathList>()),
      downloadImagePathList_(std::make_shared<PathList>()) {}

std::shared_ptr<DatasourceManager> DatasourceManager::create() {
  // The constructor is private, which make_shared could not reach, hence the plain new.
  std::shared_ptr<DatasourceManager> m(new DatasourceManager());
  m->initBaseData();
  return m;
}

DatasourceManager::~DatasourceManager() { waitForLoaders(); }

void DatasourceManager::waitForLoaders() {
  // The workers are taken out under the lock but joined outside it, so startLoader is not blocked
  // meanwhile. A loader started after the exchange is not waited for, and a second caller finds
  // nothing left to join.
  for (auto& t : loaders_.exchange({})) t->join();
}

// ---- Base folders ----

LocalFileItemPtr DatasourceManager::getFileInfoByName(const std::string& name,
                                                      const std::vector<LocalFileItemPtr>& list) {
  // Null entries are skipped, and a plain file that has the wanted name does not count.
  for (const auto& item : list)
    if (item && item->type() == "d" && equalsIgnoringCase(item->fileName(), name)) return item;
  return nullptr;
}

// The id of <home>/<name> on the service, made when the home folder has no
// such folder. Nothing is sent for a home folder the root listing lacks.
std::optional<std::string> DatasourceManager::findOrMakeFolder(const std::string& home, const std::string& name,
                                                               const std::vector<LocalFileItemPtr>& root) {
  VondSvrManager& svr = VondSvrManager::sharedManager();
  auto homeItem = getFileInfoByName(home, root);
  if (!homeItem) return std::nullopt;
  auto listing = svr.listSvrProc<LocalFileItem>(homeItem->fileID(), 0, "");
  if (!listing) return std::nullopt;  // unknown contents: making it could only collide
  if (auto found = getFileInfoByName(name, *listing)) return found->fileID();
  // The folder is made in the current partition, so partitionID must be set before this runs.
  if (!svr.mkDirSvrProc(homeItem->fileID(), name, partitionID())) return std::nullopt;
  auto made = LocalFileItem::create();
  // The new folder's record is read from the manager, not from the call's result, so it is fetched
  // straight after the call succeeded.
  made->refreshFromFileInfo3(svr.fileInfo());
  // An empty id counts as a failure, so that it is not stored as the id of a folder.
  if (made->fileID().empty()) return std::nullopt;
  return made->fileID();
}

void DatasourceManager::initBaseData() {
  // Comes first because findOrMakeFolder passes the partition on when it makes a folder.
  setPartitionID(0);
  std::string picture, video;
  // For a user "ann" the picture path becomes <documents>/ann/vond/picture/iPhonePhoto. Without a
  // user name, or when safeJoin gives no path, both stay empty and replace those of an earlier
  // user.
  if (auto user = ResourceManager::sharedManager().userName()) {
    if (auto userDir = platform::safeJoin(platform::AppEnvironment::shared().documents(), *user)) {
      picture = (*userDir / "vond" / "picture" / "iPhonePhoto").string();
      video = (*userDir / "vond" / "video" / "iPhoneVideo").string();
    }
  }
  localPicturePath_.set(picture);
  localVideoPath_.set(video);

  VondSvrManager& svr = VondSvrManager::sharedManager();
  std::optional<std::string> picId, videoId;
  std::map<std::string, std::string> names;
  // Before any sign-in there is no session: nothing to ask.
  if (!svr.sessionID().empty()) {
    // The root is listed once and serves both lookups; if that fails, both ids stay nullopt and no
    // folder is made.
    if (auto root = svr.listSvrProc<LocalFileItem>("/", 0, "")) {
      picId = findOrMakeFolder("picture", "iPhonePhoto", *root);
      videoId = findOrMakeFolder("video", "iPhoneVideo", *root);
    }
    // Both folders feed one set of names: a.jpg in either one makes hasAssetDictKey("a.jpg") true,
    // and a name found in both is entered once. A folder whose listing fails adds nothing.
    for (const auto& id : {picId, videoId}) {
      if (!id) continue;
      if (auto entries = svr.listSvrProc<LocalFileItem>(*id, 0, ""))
        for (const auto& e : *entries) names.emplace(e->fileName(), "");
    }
  }
  // Stored only after the requests are over, and also when they gave nothing, so a refresh without
  // a session clears the ids and names known before.
  svrPicFolderId_.set(picId);
  svrVideoFolderId_.set(videoId);
  svrAssetDict_.set(std::move(names));
}

// ---- Loaders ----

void DatasourceManager::startLoader(void (DatasourceManager::*body)()) {
  // Counted before the thread starts, so isInitList() is already true when this method returns,
  // even if the thread has not run yet.
  loadersRunning_.fetch_add(1);
  auto t = platform::WorkerThread::start(
      [this, body](platform::WorkerThread&) {
        (this->*body)();
        // Comes after the body, and so after the delegate was told: during that callback
        // isInitList() is still true, and a call to initUploadDatasource from there does nothing.
        loadersRunning_.fetch_sub(1);
      },
      /*detached=*/false);
  loaders_.with([&](std::vector<std::shared_ptr<platform::WorkerThread>>& loaders) {
    // Workers that have ended are dropped here, so the vector does not grow with each reload.
    std::erase_if(loaders, [](const auto& w) { return w->isFinished(); });
    loaders.push_back(std::move(t));
  });
}

namespace {
// The head of a waiting list whose transfer runs: begun (it has its worker)
// and not stopped since (stopping and pausing drop the worker). A reload
// after a sign-in keeps it (its wait row stays in the database): dropping it
// would orphan the running transfer and queue the same file a second time
// from its row. A head paused by a sign-out is read again from its row.
LocalFileItemPtr runningHead(const ItemList& list, bool upload) {
  auto head = list.front();
  if (!head) return nullptr;
  const LocalFileItem& item = **head;
  // An upload that is still saving its file counts as running whatever its state, and without a
  // look at its worker.
  if (upload && item.isSavingFile()) return *head;
  const int running = upload ? TransferStateUploading : TransferStateDownloading;
  if (item.uploadType() == running && item.networkThread()) return *head;
  return nullptr;
}

// A null item gives an empty vector, so assigning the result clears the list.
std::vector<LocalFileItemPtr> onlyThe(const LocalFileItemPtr& item) {
  if (!item) return {};
  return {item};
}

// Appends the loaded items whose local id no listed item has (the kept
// running item, or one queued while the loader read); returns those appended.
std::vector<LocalFileItemPtr> appendUnlisted(ItemList& list, std::vector<LocalFileItemPtr> loaded) {
  // Test and append happen under one hold of the list's lock, so no other thread can queue the
  // same file in between. Items appended a moment ago are compared too: with A listed and A, B, B
  // loaded, only one B is added and returned.
  return list.withLock([&](std::vector<LocalFileItemPtr>& items) {
    std::vector<LocalFileItemPtr> added;
    for (auto& item : loaded) {
      const std::string id = item->localID();
      if (std::any_of(items.begin(), items.end(), [&](const LocalFileItemPtr& e) { return e->localID() == id; }))
        continue;
      items.push_back(item);
      added.push_back(std::move(item));
    }
    return added;
  });
}
}  // namespace

void DatasourceManager::initUploadDatasource() {
  // The check counts loaders of both kinds, so a running download loader also makes this return
  // with the lists unchanged. initDownloadDatasource has no such check: to reload both, call this
  // one first.
  if (isInitList()) return;
  auto running = runningHead(*uploadWaitingList(), /*upload=*/true);
  uploadList()->clear();
  uploadImagePathList()->clear();
  // The path list was just emptied, and the loader adds paths only for items it appends, which
  // leaves out the kept head. Its path is therefore put back here.
  if (running && VondGlobalsCls::fileTypeForFilePath(running->fileName()) == FILE_TYPE_IMAGE)
    uploadImagePathList()->append(running->fileSavePath());
  uploadWaitingList()->assign(onlyThe(running));
  startLoader(&DatasourceManager::loadUploads);
}

void DatasourceManager::initDownloadDatasource() {
  // Taken before the waiting list is replaced. Its path is not put back as for uploads, because
  // the download image paths come from the history alone.
  auto running = runningHead(*downloadWaitingList(), /*upload=*/false);
  downloadList()->clear();
  downloadImagePathList()->clear();
  downloadWaitingList()->assign(onlyThe(running));
  startLoader(&DatasourceManager::loadDownloads);
}

// The rows are read on the side and moved into each list in one step, in
// their order, so a queue tick never sees a half-filled list.
void DatasourceManager::loadUploads() {
  const std::string pictures = localPicturePath(), videos = localVideoPath();
  std::vector<LocalFileItemPtr> waiting, history, kept;
  std::vector<std::string> imagePaths;
  {
    // The block ends the database object's life before the shared lists are changed and the
    // delegate runs.
    DatabaseManager db;
    db.getWaitUploadList(waiting);
    // A waiting item that is not a video gets the picture folder, whatever its kind. The items are
    // still known to this thread only.
    for (const auto& item : waiting)
      item->setLocalPath(isVideoKind(VondGlobalsCls::fileTypeForFilePath(item->fileName())) ? videos : pictures);
    db.getUploadFileList(history);
    for (const auto& item : history) {
      // Read before setLocalPath below, so the test is made on the path the item was loaded with.
      // A row with no path or no file on disk leaves the database as well as the list.
      const std::string save = item->fileSavePath();
      if (!save.empty() && FileManager::exists(save)) {
        // Unlike the waiting items, a history item that is neither video nor image keeps the local
        // path it has.
        int kind = VondGlobalsCls::fileTypeForFilePath(item->fileName());
        if (isVideoKind(kind))
          item->setLocalPath(videos);
        else if (kind == FILE_TYPE_IMAGE)
          item->setLocalPath(pictures);
        kept.push_back(item);
      } else {
        db.removeByLocalId(item->localID());
      }
    }
  }
  // Only items really appended give an image path, so the running head's path, already entered by
  // initUploadDatasource, is not listed twice.
  for (const auto& item : appendUnlisted(*uploadWaitingList(), std::move(waiting)))
    if (VondGlobalsCls::fileTypeForFilePath(item->fileName()) == FILE_TYPE_IMAGE)
      imagePaths.push_back(item->fileSavePath());
  uploadImagePathList()->appendAll(std::move(imagePaths));
  uploadList()->appendAll(std::move(kept));
  // Told last, when the lists are filled. The delegate is held weakly, so one that is gone is
  // skipped.
  if (auto d = uploadDelegate().lock()) d->initUploadDatasourceDidFinished();
}

void DatasourceManager::loadDownloads() {
  std::vector<LocalFileItemPtr> history, waiting, kept;
  std::vector<std::string> imagePaths;
  {
    DatabaseManager db;
    db.getDownloadFileList(history);
    db.getWaitDownloadList(waiting);
    for (const auto& item : history) {
      const std::string save = item->fileSavePath();
      if (!save.empty() && FileManager::exists(save)) {
        // Here the image paths come from finished downloads, whereas loadUploads takes them from
        // the waiting items.
        if (VondGlobalsCls::fileTypeForFilePath(item->fileName()) == FILE_TYPE_IMAGE) imagePaths.push_back(save);
        kept.push_back(item);
      } else {
        // Only this download's rows: the upload rows of the same cloud file stay.
        db.removeDownloadByLocalId(item->localID());
      }
    }
  }
  downloadList()->appendAll(std::move(kept));
  // The appended items are not needed, since waiting downloads add no image path.
  appendUnlisted(*downloadWaitingList(), std::move(waiting));
  downloadImagePathList()->appendAll(std::move(imagePaths));
  if (auto d = downloadDelegate().lock()) d->initDownloadDatasourceDidFinished();
}

// ---- Background and foreground ----

void DatasourceManager::endUpdateUploadDatasource() {
  // An empty list, or a head in another state such as queued, is left as it is.
  if (auto head = uploadWaitingList()->front(); head && (*head)->uploadType() == TransferStateUploading)
    (*head)->pauseRequest();
}

void DatasourceManager::endUpdateDownloadDatasource() {
  if (auto head = downloadWaitingList()->front(); head && (*head)->uploadType() == TransferStateDownloading)
    (*head)->pauseRequest();
}

namespace {
// A finished item waits for the queue tick to move it into the history and
// a cancelled one to be dropped: neither is queued again.
bool keepsItsState(int state) { return state == TransferStateDone || state == TransferStateCancelled; }
}  // namespace

void DatasourceManager::beginUpdateUploadDatasource() {
  uploadWaitingList()->forEach([](const LocalFileItemPtr& item) {
    if (keepsItsState(item->uploadType())) return;
    // A pick without an asset URL cannot be copied again: it restarts from
    // its copy, when that is still there.
    const std::string copy = item->fileWaitUploadPath();
    // All three conditions must hold: an item with an asset URL is queued from the start even if
    // its copy exists, and so is one that has neither URL nor copy.
    if (!item->strAssetUrl() && !copy.empty() && FileManager::exists(copy))
      item->setUploadType(TransferStateReadyToUpload);
    else
      item->setUploadType(TransferStateQueuedUpload);
  });
}

void DatasourceManager::beginUpdateDownloadDatasource() {
  // A running state is overwritten as well, so this belongs after endUpdateDownloadDatasource has
  // paused the head.
  downloadWaitingList()->forEach([](const LocalFileItemPtr& item) {
    if (!keepsItsState(item->uploadType())) item->setUploadType(TransferStateQueuedDownload);
  });
}

// ---- List changes ----

void DatasourceManager::insertToUploadList(const LocalFileItemPtr& item) {
  const std::string id = item->localID();
  // An item whose local id is already listed is not inserted; the entry there stays, in its place.
  uploadList()->insertFrontUnless(item, [&](const LocalFileItemPtr& e) { return e->localID() == id; });
}

void DatasourceManager::insertToWaitUploadList(const LocalFileItemPtr& item) {
  const std::string id = item->localID();
  // The new item becomes item 0, the one the queue works on, ahead of those already waiting.
  uploadWaitingList()->insertFrontUnless(item, [&](const LocalFileItemPtr& e) { return e->localID() == id; });
}

void DatasourceManager::addAssetDictForKey(const std::string& name) {
  svrAssetDict_.with([&](auto& names) { names.emplace(name, ""); });
}

void DatasourceManager::removeAssetDictForKey(const std::string& name) {
  svrAssetDict_.with([&](auto& names) { names.erase(name); });
}

bool DatasourceManager::hasAssetDictKey(const std::string& name) const {
  return svrAssetDict_.with([&](const auto& names) { return names.count(name) > 0; });
}

namespace {
// Takes out one entry at most; an unknown id changes nothing.
void removeById(ItemList& list, const std::string& localId) {
  list.removeFirstIf([&](const LocalFileItemPtr& e) { return e->localID() == localId; });
}
// A path entry carries no id, so the MD5 of each path is computed until one matches. An item is
// found only if its local id was made from exactly this path text.
void removePathById(PathList& list, const std::string& localId) {
  list.removeFirstIf([&](const std::string& p) { return LocalFileItem::generateLocalIDWithPath(p) == localId; });
}
}  // namespace

void DatasourceManager::removeObjectsFromUploadByID(const std::string& localId) { removeById(*uploadList(), localId); }
void DatasourceManager::removeObjectsFromDownloadByID(const std::string& localId) {
  removeById(*downloadList(), localId);
}
void DatasourceManager::removeObjectsFromWaitUploadByID(const std::string& localId) {
  removeById(*uploadWaitingList(), localId);
}
void DatasourceManager::removeObjectsFromWaitDownloadByID(const std::string& localId) {
  removeById(*downloadWaitingList(), localId);
}
void DatasourceManager::removeObjectsFromUploadImagePathByID(const std::string& localId) {
  removePathById(*uploadImagePathList(), localId);
}
void DatasourceManager::removeObjectsFromDownloadImagePathByID(const std::string& localId) {
  removePathById(*downloadImagePathList(), localId);
}

// Empties the lists in place, so screens that share them see the change. Folder ids, local paths
// and delegates stay. Loaders are not waited for and may still append: call waitForLoaders first
// if the lists must stay empty.
void DatasourceManager::cleanData() {
  uploadWaitingList()->clear();
  uploadList()->clear();
  uploadImagePathList()->clear();
  downloadWaitingList()->clear();
  downloadList()->clear();
  downloadImagePathList()->clear();
  svrAssetDict_.set({});
}

// ---- Properties ----

std::map<std::string, std::string> DatasourceManager::svrAssetDict() const { return svrAssetDict_.get(); }
// nullopt when the folder was neither found nor made, or when there was no session to ask with.
std::optional<std::string> DatasourceManager::svrPicFolderId() const { return svrPicFolderId_.get(); }
std::optional<std::string> DatasourceManager::svrVideoFolderId() const { return svrVideoFolderId_.get(); }
void DatasourceManager::setSvrPicFolderId(std::optional<std::string> id) { svrPicFolderId_.set(std::move(id)); }
void DatasourceManager::setSvrVideoFolderId(std::optional<std::string> id) { svrVideoFolderId_.set(std::move(id)); }
std::string DatasourceManager::localPicturePath() const { return localPicturePath_.get(); }
std::string DatasourceManager::localVideoPath() const { return localVideoPath_.get(); }
std::weak_ptr<UploadDatasourceDelegate> DatasourceManager::uploadDelegate() const { return uploadDelegate_.get(); }
void DatasourceManager::setUploadDelegate(std::weak_ptr<UploadDatasourceDelegate> d) {
  uploadDelegate_.set(std::move(d));
}
std::weak_ptr<DownloadDatasourceDelegate> DatasourceManager::downloadDelegate() const {
  return downloadDelegate_.get();
}
void DatasourceManager::setDownloadDelegate(std::weak_ptr<DownloadDatasourceDelegate> d) {
  downloadDelegate_.set(std::move(d));
}

}  // namespace vond
