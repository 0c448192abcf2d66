#pragma once
// One cloud folder entry and, at the same time, one transfer: a queued or
// running upload or download, or a finished one in the history. Items have
// no equality of their own: two items are the same only when they are the
// same object (compare the shared pointers).
//
// The transfer pipeline (LocalFileItem_Network.cpp) runs on three kinds of
// thread: the main thread (queue operations, copy, results, progress), the
// item's worker thread (the blocking service calls) and a background thread
// for the cloud thumbnail. Numbers and flags are atomics; texts and objects
// are one Guarded field of the item (fields_), and getters return copies.
//
// Memory: each thread makes its items side by side in slabs of 32 KiB of its
// own (LocalFileItem.cpp), so an item released on any thread gives its room
// back, but a slab goes only with the last of its items: an item kept long
// after the rest of its listing keeps that much memory.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/media/Image.h"
#include "client/Guarded.h"
#include "client/RZHttpProgressDelegate.h"
#include "client/RZHttpRequestDelegate.h"
#include "common2.msg.h"

namespace vond {

namespace platform {
class PhotoAsset;
class WorkerThread;
}  // namespace platform

class LocalFileItem;

// Told (on the fetching thread) when an item's cloud thumbnail fetch ended.
class VondDownloadThunmbsnailDelegate {
 public:
  virtual ~VondDownloadThunmbsnailDelegate() = default;
  virtual void thumbsNailDidDownloadFinish(const std::shared_ptr<LocalFileItem>& /*item*/) {}
};

// uploadType: where a transfer stands.
enum TransferState : int {
  TransferStateFailed = 0,        // failed, the queue tick turns it into 5
  TransferStateDone = 1,          // finished, the queue tick moves it into the history
  TransferStateUploading = 2,
  TransferStateReadyToUpload = 3, // the ".waiting_upload" copy is written
  TransferStateQueuedUpload = 4,  // the copy is still to be made
  TransferStateWaitingRetry = 5,
  TransferStateDownloading = 6,
  TransferStateQueuedDownload = 7,
  TransferStateCancelled = 8,
};

// logType of a history row.
enum LogType : int {
  LogTypeDownload = 0,
  LogTypeUpload = 1,
  LogTypeDownloadHidden = 2,
  LogTypeUploadHidden = 3,
};

// Posted (no sender, no user information) when a queued download succeeded.
constexpr const char* kNotificationDownloadSuccess = "kNotificationDownloadSuccess";

class LocalFileItem : public RZHttpRequestDelegate,
                      public RZHttpProgressDelegate,
                      public std::enable_shared_from_this<LocalFileItem> {
 public:
  // Plain init: every field zero, empty or NO (logType 0, no localPath).
  static std::shared_ptr<LocalFileItem> create();
  // A listing entry or a pick under a local folder: logType 1, state 0.
  static std::shared_ptr<LocalFileItem> initWithLocalPath(const std::string& localPath);
  // A listing entry made from its record: the same item as
  // initWithLocalPath(localPath) followed by refreshFromFileInfo3(*info),
  // made in one allocation with no lock taken. The one way the service
  // client's listing and the screens make items from records.
  //
  // The item reads the record's texts from the record itself (records are
  // immutable) instead of copying them: it holds the record, and with it
  // the decoded listing the record belongs to, until one of those texts is
  // set, the record is refreshed, or the item becomes a transfer (its
  // uploadType is set); then it copies them into a buffer of its own. So a
  // listing's items cost no copy of their texts, and an item that outlives
  // its listing as a queued transfer does not keep the listing.
  static std::shared_ptr<LocalFileItem> fromFileInfo3(const std::string& localPath,
                                                      std::shared_ptr<const FileInfo3> info);

  // Copies the record in (unset texts arrive as "", numbers as 0).
  void refreshFromFileInfo3(const FileInfo3& info);
  void refreshFromFileInfo3(const std::shared_ptr<const FileInfo3>& info) {
    if (info) refreshFromFileInfo3(*info);
  }

  // Lowercase hex MD5 of the path's UTF-8 bytes, taken exactly as written;
  // nullopt for nullopt.
  static std::optional<std::string> generateLocalIDWithPath(const std::optional<std::string>& path);
  static std::string generateLocalIDWithPath(const std::string& path);

  // ---- Properties ----
  std::string fileID() const { return text(kFileID); }
  void setFileID(std::string v) { setText(kFileID, v); }
  std::string localID() const { return text(kLocalID); }
  void setLocalID(std::string v) { setText(kLocalID, v); }
  std::string fileName() const { return text(kFileName); }
  void setFileName(std::string v) {
    (void)fileType();  // the cached kind stays the one of the name it had
    setText(kFileName, v);
  }
  std::string fileParentID() const { return text(kFileParentID); }
  void setFileParentID(std::string v) { setText(kFileParentID, v); }
  std::string fileHash() const { return text(kFileHash); }
  void setFileHash(std::string v) { setText(kFileHash, v); }
  // "" = unset.
  std::string fileSavePath() const { return text(kFileSavePath); }
  void setFileSavePath(std::string v) { setText(kFileSavePath, v); }
  std::string fileWaitUploadPath() const { return text(kFileWaitUploadPath); }
  void setFileWaitUploadPath(std::string v) { setText(kFileWaitUploadPath, v); }
  std::string type() const { return text(kType); }
  void setType(std::string v) { setText(kType, v); }
  std::string localPath() const { return text(kLocalPath); }
  void setLocalPath(std::string v) { setText(kLocalPath, v); }
  std::optional<std::string> strAssetUrl() const;
  void setStrAssetUrl(std::optional<std::string> v);

  uint64_t fileSize() const { return fileSize_.load(); }
  void setFileSize(uint64_t v) { fileSize_.store(v); }
  uint64_t fileModifyTime() const { return fileModifyTime_.load(); }
  void setFileModifyTime(uint64_t v) { fileModifyTime_.store(v); }
  int logType() const { return logType_.load(); }
  void setLogType(int v) { logType_.store(v); }
  int prop() const { return prop_.load(); }
  void setProp(int v) { prop_.store(v); }
  int uploadType() const { return uploadType_.load(); }
  void setUploadType(int v) {
    uploadType_.store(v);
    if (borrowsTexts_.load(std::memory_order_relaxed)) ownTexts();
  }
  bool isDown() const { return isDown_.load(); }
  void setIsDown(bool v) { isDown_.store(v); }
  int statues() const { return statues_.load(); }
  void setStatues(int v) { statues_.store(v); }
  float progress() const { return progress_.load(); }
  float speed() const { return speed_.load(); }
  int partitionID() const { return partitionID_.load(); }
  void setPartitionID(int v) { partitionID_.store(v); }
  bool isSavingFile() const { return isSavingFile_.load(); }
  void setIsSavingFile(bool v) { isSavingFile_.store(v); }
  bool isCameraUploadFile() const { return isCameraUploadFile_.load(); }
  void setIsCameraUploadFile(bool v) { isCameraUploadFile_.store(v); }
  int retryCount() const { return retryCount_.load(); }
  void setRetryCount(int v) { retryCount_.store(v); }
  // The cached file kind; an item made from a record finds it on first use.
  int fileType() const;

  std::shared_ptr<platform::WorkerThread> networkThread() const;
  void setNetworkThread(std::shared_ptr<platform::WorkerThread> t);
  platform::Image imageThumbs() const;
  void setImageThumbs(platform::Image image);
  std::shared_ptr<platform::PhotoAsset> asset() const;
  void setAsset(std::shared_ptr<platform::PhotoAsset> asset);
  std::shared_ptr<const FileToken> fileToken() const;
  void setFileToken(std::shared_ptr<const FileToken> token);
  std::weak_ptr<VondDownloadThunmbsnailDelegate> delegate() const;
  void setDelegate(std::weak_ptr<VondDownloadThunmbsnailDelegate> d);

  // What the upload's close reply carried (its own transfer's record and
  // last ticket); nullptr until an upload of this item succeeded.
  std::shared_ptr<const FileInfo3> uploadedFileInfo() const;
  std::shared_ptr<const FileToken> uploadedFileToken() const;

  // ---- Transfer pipeline (LocalFileItem_Network.cpp) ----
  // Queue operations, main thread.
  void saveFile();
  void beginUpload();
  void beginDownload();
  void stopRequest();
  void saveOriFile();
  void saveImageThumb();
  std::optional<std::string> thumbPath();
  void downLoadThumbsnail();

  // Called by a transfer that was stopped because the application went to
  // the background: the same as stopRequest, but the item's late result
  // leaves its state alone so it can be queued again.
  void pauseRequest();

  // Predicates no screen calls.
  bool isDownloadingOrUploading() const { return statues() == 1; }
  bool isDownloadOverOrUploadOver() const { return statues() == 2; }
  bool isErrorHappen() const { return statues() == 5; }
  bool canUploadBegin() const { return uploadType() == TransferStateReadyToUpload; }

  // RZHttpRequestDelegate
  bool isCancelRequest() override { return cancelFlag_.load(); }
  // Without a code, as a caller that knows none: the label is "no reply".
  void readRequestDidFinish(int result) override { readRequestDidFinishWithCode(result, std::nullopt); }
  void writeRequestDidFinish(int result, const std::shared_ptr<const FileInfo3>& file,
                             const std::shared_ptr<const FileToken>& token) override {
    writeRequestDidFinishWithCode(result, file, token, std::nullopt);
  }
  // A failure's analytics label is its own failing step's code, "1" (no
  // reply) when that step brought none.
  void readRequestDidFinishWithCode(int result, std::optional<int> code) override;
  void writeRequestDidFinishWithCode(int result, const std::shared_ptr<const FileInfo3>& file,
                                     const std::shared_ptr<const FileToken>& token, std::optional<int> code) override;
  // RZHttpProgressDelegate
  void setProgress(float fraction) override;
  void requestDidReceiveBytes(int64_t bytes) override { countBytes(bytes); }
  void requestDidSendBytes(int64_t bytes) override { countBytes(bytes); }

  // The pipeline's workers (run on the item's worker thread; public for the
  // queue screens' tests, which call them directly).
  void uploadFile();
  void downloadFile();
  // The copy of the looked-up asset into ".waiting_upload" (main thread).
  void saveFileMehtod();

  // Only the item's own factories can name the key.
  class Key {
    friend class LocalFileItem;
    Key() = default;
  };
  explicit LocalFileItem(Key);
  LocalFileItem(const LocalFileItem&) = delete;
  LocalFileItem& operator=(const LocalFileItem&) = delete;
  ~LocalFileItem() override;

 private:
  // Fills fresh items from its rows before anyone else holds them.
  friend class DatabaseManager;

  // The nine texts, in the order of the buffer.
  enum TextField : uint8_t {
    kFileID,
    kLocalID,
    kFileName,
    kFileParentID,
    kFileHash,
    kFileSavePath,
    kFileWaitUploadPath,
    kType,
    kLocalPath,
    kTextFields
  };
  // The texts live in one buffer, each a slice of it, built in one pass
  // whenever texts change. The buffer starts as room inside the item's own
  // allocation (made with the item, sized by its factory), so that a listing
  // entry or a history row is one allocation; texts that outgrow it move to
  // a buffer of their own, where they stay. An item made from a record reads
  // the record's texts from the record (their slices stay empty) until a
  // change copies them in.
  class Texts {
   public:
    Texts() noexcept = default;
    Texts(const Texts&) = delete;
    Texts& operator=(const Texts&) = delete;
    ~Texts() {
      if (own_) delete[] data_;
    }

    // The room the item was made with; only while every text is empty.
    void adopt(char* room, uint32_t capacity) noexcept {
      data_ = room;
      capacity_ = capacity;
    }
    std::string_view get(TextField f) const {
      if (record_ && isRecordText(f)) return recordText(*record_, f);
      return std::string_view(data_ + start_[f], start_[f + 1] - start_[f]);
    }
    void set(TextField f, std::string_view v) { assign({{f, v}}); }
    // Sets several at once; the values may be slices of this buffer or of
    // the record. The record's texts not given are copied in, and the record
    // is let go.
    void assign(std::initializer_list<std::pair<TextField, std::string_view>> values);
    // Every text at once into a buffer whose texts are all empty and whose
    // room holds them all (values may not be slices of it).
    void fill(const std::string_view (&values)[kTextFields]) noexcept;
    // The record's texts read from `record`, the local path copied into the
    // room (which holds it); only while every text is empty.
    void borrow(std::shared_ptr<const FileInfo3> record, std::string_view localPath) noexcept;
    bool borrows() const noexcept { return record_ != nullptr; }

   private:
    static bool isRecordText(TextField f) {
      return f == kFileID || f == kFileName || f == kFileParentID || f == kFileHash || f == kType;
    }
    static std::string_view recordText(const FileInfo3& r, TextField f);

    // What the destructor reads first.
    std::shared_ptr<const FileInfo3> record_;  // where the record's texts are read while set
    char* data_ = nullptr;  // the room, or a buffer of its own when own_
    uint32_t capacity_ = 0;
    bool own_ = false;
    uint32_t start_[kTextFields + 1] = {};  // field f is [start_[f], start_[f + 1])
  };
  // What only a transfer or a thumbnail needs: made on first use, so that a
  // listing's items stay small.
  struct Pipeline {
    std::optional<std::string> strAssetUrl;
    std::shared_ptr<platform::WorkerThread> networkThread;
    platform::Image imageThumbs;
    std::shared_ptr<platform::PhotoAsset> asset;
    std::shared_ptr<const FileToken> fileToken;
    std::weak_ptr<VondDownloadThunmbsnailDelegate> delegate;
    std::shared_ptr<const FileInfo3> uploadedFileInfo;
    std::shared_ptr<const FileToken> uploadedFileToken;
    std::shared_ptr<LocalFileItem> hold;  // kept by a stopped transfer until it reported
  };

  // What the item's destructor reads comes first: the texts' record and
  // buffer, then the pipeline.
  struct Fields {
    Texts texts;
    std::unique_ptr<Pipeline> pipeline;
    Pipeline& made() {
      if (!pipeline) pipeline = std::make_unique<Pipeline>();
      return *pipeline;
    }
  };

  // A fresh item with room for `textRoom` bytes of texts in its own
  // allocation, every field zero, empty or NO.
  static std::shared_ptr<LocalFileItem> make(size_t textRoom);

  std::string text(TextField f) const {
    return fields_.with([f](const Fields& s) { return std::string(s.texts.get(f)); });
  }
  void setText(TextField f, std::string_view v) {
    fields_.with([&](Fields& s) { s.texts.set(f, v); });
  }
  // A pipeline field, empty while there is no pipeline; its setter makes the
  // pipeline only for a value that is not empty, and lets the old value go
  // after the lock.
  template <class T>
  T pipelineValue(T Pipeline::*field) const {
    return fields_.with([field](const Fields& s) { return s.pipeline ? s.pipeline.get()->*field : T(); });
  }
  template <class T>
  void setPipelineValue(T Pipeline::*field, T value) {
    fields_.with([&](Fields& s) {
      if (s.pipeline || !isEmptyValue(value)) std::swap(s.made().*field, value);
    });
  }
  template <class T>
  static bool isEmptyValue(const T& v) {
    if constexpr (requires { v.isNull(); })
      return v.isNull();
    else if constexpr (requires { v.expired(); })
      return v.expired();
    else
      return !v;
  }
  // Copies the record's texts in and lets the record go.
  void ownTexts();
  void storeProgress(float p) { progress_.store(p); }
  void countBytes(int64_t bytes);
  void restartSpeedWindow();
  void startWorker(void (LocalFileItem::*body)());
  void uploadFailed(std::optional<int> code, bool copyExists);
  void cameraUploadFailed(bool copyExists);
  // A state from the pipeline: never over a cancel (8), which only the
  // queue clears by removing the item.
  void setUploadStateUnlessCancelled(int state);
  std::shared_ptr<LocalFileItem> releaseHold();

  Guarded<Fields> fields_;  // the texts and what only a transfer needs

  std::atomic<uint64_t> fileSize_{0}, fileModifyTime_{0};
  std::atomic<int> logType_{0}, prop_{0}, uploadType_{0}, statues_{0}, partitionID_{0}, retryCount_{0};
  mutable std::atomic<int> fileType_{0};  // kKindUnknown until found
  std::atomic<bool> isDown_{false}, isSavingFile_{false}, isCameraUploadFile_{false}, cancelFlag_{false},
      pausedFlag_{false}, isDownloadingThumbs_{false};
  // Set when the item is made from a record; cleared by the first state set
  // (which copies the texts in unless a change already did), so that later
  // state changes take no lock.
  std::atomic<bool> borrowsTexts_{false};
  std::atomic<float> progress_{0.f}, speed_{0.f};
  // Speed window: start (the main run loop's clock; below 0 until the first
  // transfer or byte count starts it) and the bytes counted since.
  std::atomic<double> windowStart_{-1};
  std::atomic<int64_t> reciAndSendBytes_{0};
};

using LocalFileItemPtr = std::shared_ptr<LocalFileItem>;

}  // namespace vond
