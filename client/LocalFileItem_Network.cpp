// The transfer pipeline of a file item: the copy of a picked asset into the
// user's ".waiting_upload" folder, the worker threads of uploads and
// downloads, their results, progress and speed, and the thumbnails.
#include <cstdio>
#include <string>

#include "platform/media/Analytics.h"
#include "platform/core/AppEnvironment.h"
#include "client/DatasourceManager.h"
#include "platform/core/FileManager.h"
#include "platform/net/HttpClient.h"
#include "client/LocalFileItem.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/PosixIo.h"
#include "platform/media/PhotoLibrary.h"
#include "client/ResourceManager.h"
#include "platform/core/RunLoop.h"
#include "platform/core/SafePath.h"
#include "client/VondGlobalsCls.h"
#include "client/VondSvrManager.h"
#include "platform/core/WorkerThread.h"

namespace vond {

namespace fs = std::filesystem;
using platform::FileManager;

namespace {

constexpr size_t kVideoCopyPiece = 32768;

// The speed window runs on the main run loop's clock: monotonic, and virtual
// in tests.
double loopSeconds() { return platform::RunLoop::main().now(); }

void event(const char* name, const std::string& label) { platform::Analytics::shared().event(name, label); }

// Documents/<user name>/.waiting_upload, or nullopt without a usable user name.
std::optional<fs::path> waitingFolder() {
  auto user = ResourceManager::sharedManager().userName();
  if (!user) return std::nullopt;
  auto userDir = platform::safeJoin(platform::AppEnvironment::shared().documents(), *user);
  if (!userDir) return std::nullopt;
  return *userDir / ".waiting_upload";
}

bool isImageKind(int kind) { return kind == 1 || kind == 7; }
bool isVideoKind(int kind) { return kind == 2 || kind == 8; }

// A camera shot that could not be uploaded goes to the saved-photos album so
// that it is not lost; true only when the album has it now.
bool saveToSavedPhotos(const std::string& file, int kind) {
  platform::PhotoLibrary library;
  if (isImageKind(kind)) {
    auto image = platform::Image::fromFile(file);
    return image && library.saveImage(image).has_value();
  }
  if (isVideoKind(kind)) return library.saveVideo(file).has_value();
  return false;
}

}  // namespace

// ---- Copy of a picked asset ----

void LocalFileItem::saveFile() {
  if (isSavingFile()) return;
  auto url = strAssetUrl();
  if (!url) {
    // A single pick or a camera shot has no asset to copy again; its copy
    // made at pick time is the only one, so it goes on from that copy.
    std::string wait = fileWaitUploadPath();
    setUploadStateUnlessCancelled(!wait.empty() && FileManager::exists(wait) ? TransferStateReadyToUpload
                                                                             : TransferStateCancelled);
    return;
  }
  setIsSavingFile(true);
  platform::vlog("%s", url->c_str());
  auto self = shared_from_this();
  platform::PhotoLibrary library;
  library.assetForURL(
      *url,
      [self](platform::PhotoAssetPtr a) {
        self->setAsset(a);
        if (a) self->setImageThumbs(a->thumbnail());
        self->saveFileMehtod();
      },
      [self](const std::string&) {
        self->setAsset(nullptr);
        self->setUploadType(TransferStateCancelled);
        self->setIsSavingFile(false);
      });
}

void LocalFileItem::saveFileMehtod() {
  setIsSavingFile(true);
  auto a = asset();
  auto folder = waitingFolder();
  auto fail = [this](int state) {
    setUploadStateUnlessCancelled(state);
    setIsSavingFile(false);
  };
  // Cancelled while the asset was looked up: the queue may have dropped the
  // item already, and a copy made now would be left behind.
  if (!a || uploadType() == TransferStateCancelled) return fail(TransferStateCancelled);
  std::string name = fileName();
  std::optional<fs::path> target = folder ? platform::safeJoin(*folder, name) : std::nullopt;
  if (!target || !FileManager::createDirectories(*folder)) return fail(TransferStateCancelled);

  // Each copy is written whole under a temporary name and then renamed over
  // the earlier one: a crash never leaves half a copy where the queue looks.
  bool written = true;
  if (a->type() == platform::AssetType::Photo) {
    storeProgress(0.01f);
    auto rep = a->defaultRepresentation();
    auto image = rep.fullResolutionImage().withOrientation(a->orientation()).withScale(1.0);
    written = VondGlobalsCls::saveImage(image, name, *folder);
  } else if (a->type() == platform::AssetType::Video) {
    auto rep = a->defaultRepresentation();
    const int64_t total = rep.size();
    fs::path temp;
    int out = FileManager::createTemporaryFile(*target, &temp);
    int64_t copied = 0;
    written = out >= 0;
    std::string buffer(kVideoCopyPiece, '\0');
    while (written) {
      size_t got = rep.getBytes(buffer.data(), copied, kVideoCopyPiece);
      if (got > 0 && !platform::writeFully(out, buffer.data(), got)) written = false;
      copied += static_cast<int64_t>(got);
      if (total > 0) storeProgress(static_cast<float>(static_cast<double>(copied) / static_cast<double>(total) * 0.1));
      if (got < kVideoCopyPiece) break;
    }
    if (written && ::fsync(out) != 0) written = false;
    if (out >= 0 && ::close(out) != 0) written = false;
    // A read error ends the loop early: a copy shorter than the video is not
    // uploaded.
    if (written && copied != total) {
      platform::vlog("video copy of %s is short: %lld of %lld bytes", name.c_str(), static_cast<long long>(copied),
                     static_cast<long long>(total));
      written = false;
    }
    if (written && ::rename(temp.c_str(), target->c_str()) != 0) written = false;
    if (!written && out >= 0) FileManager::removeItem(temp);
  }
  if (!written) {
    FileManager::removeItem(*target);
    return fail(TransferStateFailed);
  }
  if (fileWaitUploadPath().empty()) setFileWaitUploadPath(target->string());
  setUploadStateUnlessCancelled(TransferStateReadyToUpload);
  setIsSavingFile(false);
}

// ---- Queue operations ----

void LocalFileItem::restartSpeedWindow() {
  windowStart_.store(loopSeconds());
  reciAndSendBytes_.store(0);
}

void LocalFileItem::startWorker(void (LocalFileItem::*body)()) {
  if (auto old = networkThread(); old && !old->isFinished()) old->cancel();
  auto self = shared_from_this();
  setNetworkThread(platform::WorkerThread::start([self, body](platform::WorkerThread&) { (self.get()->*body)(); }));
}

void LocalFileItem::beginUpload() {
  if (uploadType() != TransferStateReadyToUpload) return;
  setUploadType(TransferStateUploading);
  setIsDown(false);
  cancelFlag_.store(false);
  pausedFlag_.store(false);
  restartSpeedWindow();
  fileType_.store(VondGlobalsCls::fileTypeForFilePath(fileName()));
  startWorker(&LocalFileItem::uploadFile);
}

void LocalFileItem::beginDownload() {
  if (uploadType() != TransferStateQueuedDownload) return;
  setUploadType(TransferStateDownloading);
  setIsDown(true);
  cancelFlag_.store(false);
  pausedFlag_.store(false);
  setProgress(0);
  restartSpeedWindow();
  fileType_.store(VondGlobalsCls::fileTypeForFilePath(fileName()));
  startWorker(&LocalFileItem::downloadFile);
}

void LocalFileItem::stopRequest() {
  cancelFlag_.store(true);
  auto worker = networkThread();
  bool running = (worker && !worker->isFinished()) || uploadType() == TransferStateUploading ||
                 uploadType() == TransferStateDownloading;
  if (running) {
    // The transfer reports to this item later even when every list dropped it.
    setPipelineValue(&Pipeline::hold, shared_from_this());
  }
  if (isDown())
    VondSvrManager::sharedManager().cancelReadRequest();
  else
    VondSvrManager::sharedManager().cancelWriteRequest();
  if (worker && !worker->isFinished()) worker->cancel();
  setNetworkThread(nullptr);
}

void LocalFileItem::pauseRequest() {
  pausedFlag_.store(true);
  stopRequest();
}

std::shared_ptr<LocalFileItem> LocalFileItem::releaseHold() {
  return fields_.with([](Fields& f) { return f.pipeline ? std::move(f.pipeline->hold) : nullptr; });
}

// ---- Workers ----

void LocalFileItem::uploadFile() {
  const std::string path = fileWaitUploadPath();
  const bool copyExists = !path.empty() && FileManager::exists(path);
  const uint64_t size = copyExists ? static_cast<uint64_t>(FileManager::fileSize(path)) : 0;
  setFileSize(size);
  event("upload", "file");
  std::optional<int> code;
  if (copyExists) {
    auto self = shared_from_this();
    if (VondSvrManager::sharedManager().writeFileSvrProc(fileParentID(), fileName(), size, "", self, self, path,
                                                         partitionID(), &code))
      return;  // writeRequestDidFinish follows
  }
  uploadFailed(code, copyExists);
}

void LocalFileItem::uploadFailed(std::optional<int> code, bool copyExists) {
  auto keep = releaseHold();  // no result follows
  setLogType(LogTypeUpload);
  if (pausedFlag_.load()) return;  // stays queued for the return to the foreground
  // Only this upload's own answer decides; no answer counts as "no reply".
  const int own = code.value_or(kErrCodeNoReply);
  if (code && *code == kErrCodeAlreadyExists) {
    event("upload", "hasfile");
    setUploadStateUnlessCancelled(TransferStateDone);
  } else if (isCameraUploadFile()) {
    event("upload", std::to_string(own));
    cameraUploadFailed(copyExists);
  } else {
    setUploadStateUnlessCancelled(TransferStateFailed);
  }
}

// Where a download writes: fileSavePath, else localPath/fileName; "" when
// the name is no safe path component or the path would not be absolute (an
// item without a local folder would otherwise write into the process's
// current folder).
static std::string downloadTarget(const LocalFileItem& item) {
  std::string target = item.fileSavePath();
  if (target.empty())
    if (auto joined = platform::safeJoin(item.localPath(), item.fileName())) target = joined->string();
  if (!target.empty() && !fs::path(target).is_absolute()) target.clear();
  return target;
}

void LocalFileItem::downloadFile() {
  const std::string target = downloadTarget(*this);
  if (target.empty()) {
    platform::vlog("download of %s refused: the item has no local folder", fileName().c_str());
  } else {
    if (!fileSavePath().empty() && localPath().empty()) setLocalPath(fs::path(target).parent_path().string());
    if (const std::string folder = localPath(); fs::path(folder).is_absolute()) FileManager::createDirectories(folder);
  }
  platform::Analytics::shared().event("download");
  std::optional<int> code;
  if (!target.empty()) {
    auto self = shared_from_this();
    if (VondSvrManager::sharedManager().readFileSvrProc(fileParentID(), fileID(), fileName(), self, self, target,
                                                        partitionID(), &code, static_cast<int64_t>(fileSize())))
      return;  // readRequestDidFinish follows
  }
  auto keep = releaseHold();
  event("download", std::to_string(code.value_or(kErrCodeNoReply)));
  if (pausedFlag_.load()) return;
  if ((code && *code == kErrCodeOldFormatBlocks) || cancelFlag_.load())
    setUploadType(TransferStateCancelled);
  else
    setUploadType(TransferStateFailed);
}

// ---- Results (main thread) ----

void LocalFileItem::readRequestDidFinishWithCode(int result, std::optional<int> code) {
  auto keep = releaseHold();
  if (cancelFlag_.load() && !pausedFlag_.load()) {
    // The user cancelled: that wins over a result already on its way, and a
    // body that still arrived is not left behind (the entry may be deleted).
    if (result == TransferResultSucceeded)
      if (const std::string target = downloadTarget(*this); !target.empty()) FileManager::removeItem(target);
    setUploadType(TransferStateCancelled);
    event("download", "cancel");
    return;
  }
  if (result == TransferResultSucceeded) {
    setUploadType(TransferStateDone);
    event("download", "success");
    platform::NotificationCenter::defaultCenter().post(kNotificationDownloadSuccess);
  } else if (result == TransferResultCancelled) {
    if (!pausedFlag_.load()) setUploadType(TransferStateCancelled);
    event("download", "cancel");
  } else {
    setUploadType(TransferStateFailed);
    event("download", std::to_string(code.value_or(kErrCodeNoReply)));
  }
}

void LocalFileItem::writeRequestDidFinishWithCode(int result, const std::shared_ptr<const FileInfo3>& file,
                                                  const std::shared_ptr<const FileToken>& token,
                                                  std::optional<int> code) {
  auto keep = releaseHold();
  if (uploadType() == TransferStateCancelled && cancelFlag_.load() && !pausedFlag_.load()) {
    // The user cancelled: a result already on its way does not bring the
    // row back.
    event("upload", "cancel");
    return;
  }
  if (result == TransferResultSucceeded) {
    event("upload", "success");
    fields_.with([&](Fields& f) {
      f.made().uploadedFileInfo = file;
      f.made().uploadedFileToken = token;
    });
    if (auto lists = DatasourceManager::sharedManager()) lists->addAssetDictForKey(fileName());
    setUploadStateUnlessCancelled(TransferStateDone);
  } else if (result == TransferResultCancelled) {
    event("upload", "cancel");
  } else {
    event("upload", std::to_string(code.value_or(kErrCodeNoReply)));
    if (isCameraUploadFile()) {
      const std::string copy = fileWaitUploadPath();
      cameraUploadFailed(!copy.empty() && FileManager::exists(copy));
    } else {
      setUploadStateUnlessCancelled(TransferStateFailed);
    }
  }
}

void LocalFileItem::setUploadStateUnlessCancelled(int state) {
  int now = uploadType_.load();
  while (now != TransferStateCancelled && !uploadType_.compare_exchange_weak(now, state)) {
  }
}

// The queue deletes a cancelled item's copy: a camera shot is cancelled only
// once the saved-photos album holds it; otherwise it fails and keeps its copy.
void LocalFileItem::cameraUploadFailed(bool copyExists) {
  if (!copyExists || saveToSavedPhotos(fileWaitUploadPath(), VondGlobalsCls::fileTypeForFilePath(fileName())))
    setUploadStateUnlessCancelled(TransferStateCancelled);
  else
    setUploadStateUnlessCancelled(TransferStateFailed);
}

// ---- Progress and speed ----

void LocalFileItem::setProgress(float fraction) {
  const int kind = fileType();
  if (!isDown() && isImageKind(kind))
    storeProgress(0.01f + 0.99f * fraction);
  else if (!isDown() && isVideoKind(kind))
    storeProgress(0.1f + 0.9f * fraction);
  else
    storeProgress(fraction);
}

void LocalFileItem::countBytes(int64_t bytes) {
  const int64_t total = reciAndSendBytes_.fetch_add(bytes) + bytes;
  const double now = loopSeconds();
  double start = windowStart_.load();
  if (start < 0) {
    // An item that began no transfer: its window starts with its first bytes.
    windowStart_.store(now);
    start = now;
  }
  const double elapsed = now - start;
  if (elapsed > 1.0) {
    speed_.store(static_cast<float>(static_cast<double>(total) / elapsed));
    windowStart_.store(now);
    reciAndSendBytes_.store(0);
  }
}

// ---- Local copies and thumbnails ----

void LocalFileItem::saveOriFile() {
  const std::string folder = localPath();
  if (!folder.empty() && !FileManager::exists(folder)) FileManager::createDirectories(folder);
  const std::string save = fileSavePath();
  const std::string wait = fileWaitUploadPath();
  if (save.empty() || wait.empty() || !FileManager::exists(wait)) return;
  if (VondGlobalsCls::fileTypeForFilePath(save) == FILE_TYPE_VIDEO) {
    // The kept copy is a second name of the waiting copy where the file
    // system allows it. That is safe because nothing writes either name in
    // place: a waiting copy is written under a temporary name and renamed
    // over (or removed first, then copied anew), a download into the local
    // folders is renamed into place, and both are otherwise only removed.
    if (FileManager::exists(save)) FileManager::removeItem(save);
    FileManager::linkOrCopyItem(wait, save);
  } else {
    VondGlobalsCls::generatePreviewImageFromPath(wait, save);
  }
}

std::optional<std::string> LocalFileItem::thumbPath() {
  const std::string save = fileSavePath();
  const std::string name = fileName();
  if (save.empty() || name.empty()) return std::nullopt;
  const fs::path cache = fs::path(save).parent_path() / ".thumbcache";
  auto path = platform::safeJoin(cache, name);
  if (!path) return std::nullopt;
  if (!FileManager::exists(cache)) FileManager::createDirectories(cache);
  return path->string();
}

void LocalFileItem::saveImageThumb() {
  auto image = imageThumbs();
  if (!image) return;
  auto path = thumbPath();
  if (!path) return;
  std::string png = image.pngData();
  if (!png.empty()) FileManager::writeAtomically(*path, png);
}

void LocalFileItem::downLoadThumbsnail() {
  if (isDownloadingThumbs_.exchange(true)) return;
  auto self = shared_from_this();
  platform::WorkerThread::start([self](platform::WorkerThread&) {
    auto path = self->thumbPath();
    if (path && !FileManager::exists(*path)) {
      auto url = VondSvrManager::sharedManager().getFileUrlByFileInfo(*self, 61, self->partitionID());
      if (url) {
        platform::HttpRequest request;
        request.url = *url;
        auto response = platform::HttpClient::send(request);
        if (response.completed && !response.body.empty() && platform::Image::decode(response.body))
          FileManager::writeAtomically(*path, response.body);
      }
    }
    self->isDownloadingThumbs_.store(false);
    if (auto d = self->delegate().lock()) d->thumbsNailDidDownloadFinish(self);
  });
}

}  // namespace vond
