#pragma once
// The service client: the only object that builds, posts and parses service
// messages. It holds the session, the last error code (errCode), the records
// the last successful replies carried, and the one transfer slot that lets
// only one queued upload or download run at a time in the whole application.
//
// Sign-in goes to the login server (HTTPS, asynchronous, result on the main
// loop); the file-server operations are synchronous on the caller's thread;
// uploads and downloads open on the caller's (worker) thread, move their body
// asynchronously and finish on the main thread.

#include <atomic>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "client/Guarded.h"
#include "client/RZHttpProgressDelegate.h"
#include "client/RZHttpRequestDelegate.h"
#include "appsvr.msg.h"
#include "common2.msg.h"

namespace vond {

namespace platform {
class HttpTransfer;
struct HttpRequest;
struct HttpResponse;
}  // namespace platform

class LocalFileItem;

// Client codes kept in errCode besides the service's own.
constexpr int kErrCodeNoReply = 1;              // sign-in without a usable reply
constexpr int kErrCodeAlreadyExists = 2002;     // the service already has the file
constexpr int kErrCodeOldFormatBlocks = 60000;  // old-format file in several blocks

class VondSvrManager {
 public:
  static VondSvrManager& sharedManager();

  // ---- Session and sign-in (main thread) ----
  void loginSvrProc();
  void reloginSvrProc();
  void logoutSvrProc();
  // The login poster's result actions (reply bytes, nullopt for none).
  void handleLoginResponse(const std::optional<std::string>& reply);
  void handleReLoginResponse(const std::optional<std::string>& reply);
  void handleLogoutResponse(const std::optional<std::string>& reply);
  // Receiver of the sign-in result: the action is performed (on the main
  // loop, on a later turn) with the status only while a target is set. The
  // target is not kept alive: its owner clears it before it goes.
  void setFinishedLoginTarget(const void* target);
  void setFinishedLoginAction(std::function<void(int status)> action);
  const void* finishedLoginTarget() const {
    return login_.with([](const LoginReceiver& r) { return r.target; });
  }
  bool isLogin() const { return isUserLogin_.load(); }

  // ---- Properties ----
  std::string sessionID() const { return sessionID_.get(); }
  void setSessionID(const std::string& sessionId);
  // The local sign-out: the session, the signed-in flag and the kept account
  // record are forgotten; nothing is sent.
  void clearSession();
  int errCode() const { return retCode_.load(); }
  void setErrCode(int code) { retCode_.store(code); }
  std::shared_ptr<const UserInfo3> vondUserInfo() const { return userInfo_.get(); }
  void setVondUserInfo(std::shared_ptr<const UserInfo3> info);
  std::shared_ptr<const FileInfo3> fileInfo() const { return fileInfo_.get(); }
  void setFileInfo(std::shared_ptr<const FileInfo3> info);
  std::shared_ptr<const UserLink> userLink() const { return userLink_.get(); }
  void setUserLink(std::shared_ptr<const UserLink> link);
  // Ticket of the last transfer opened (a download's open-for-read ticket;
  // for an upload the open-for-write ticket, replaced by the write reply's
  // ticket once the block node answered).
  std::shared_ptr<const FileToken> fileToken() const { return fileToken_.get(); }
  void setFileToken(std::shared_ptr<const FileToken> token);
  std::string fileName() const { return fileName_.get(); }
  void setFileName(const std::string& name) { fileName_.set(name); }
  std::string uploadfileID() const { return uploadfileID_.get(); }
  void setUploadfileID(const std::string& id) { uploadfileID_.set(id); }
  bool isInHttpRequest() const { return isInHttpRequest_.load(); }
  bool isInDownOrUploadProcess() const { return isInDownOrUploadProcess_.load(); }
  bool isDown() const { return isDown_.load(); }
  // The last download request.
  std::shared_ptr<platform::HttpTransfer> httpRequest() const { return httpRequest_.get(); }
  // The last upload request.
  std::shared_ptr<platform::HttpTransfer> formRequest() const { return formRequest_.get(); }
  std::weak_ptr<RZHttpRequestDelegate> httpRequestResultDelegate() const {
    return resultDelegate_.get();
  }

  // ---- File-server operations (synchronous, any thread) ----
  // A bool is true exactly when a reply was decoded and its code was 0; an
  // object result is nullptr / nullopt in every other case.
  bool getSpaceProc();
  bool deleteSvrProc(const std::string& fileId, int partition);
  bool renameSvrProc(const std::string& fileId, const std::string& newFileName, int partition);
  bool mkDirSvrProc(const std::string& parentId, const std::string& newFolderName, int partition);
  bool moveSvrProc(const std::string& fileId, const std::string& destParentID, int partition);
  bool copySvrProc(const std::string& fileId, const std::string& destParentID, int partition);
  std::shared_ptr<const FileInfo3> infoSvrProc(const std::string& fileId, int partition);
  // The listing's records in the service's order (empty for an empty
  // folder), held with the decoded reply they belong to rather than copied;
  // nullptr on failure.
  using Records = std::vector<std::shared_ptr<const FileInfo3>>;
  std::shared_ptr<const Records> listSvrRecords(const std::string& folderId, int partition);
  // The records as file items under localPath, in their order; Item is made
  // as listSvrProc says. Records that no one else holds (a listing just
  // decoded, as listSvrRecords hands it over) move into the items rather
  // than being copied, which saves two atomic counts per item.
  template <class Item = LocalFileItem>
  static std::vector<std::shared_ptr<Item>> itemsOfRecords(const Records& records,
                                                           const std::string& localPath);
  template <class Item = LocalFileItem>
  static std::vector<std::shared_ptr<Item>> itemsOfRecords(std::shared_ptr<const Records> records,
                                                           const std::string& localPath);
  // The listing as file items under localPath. Item (LocalFileItem unless a
  // caller names another type) is made by its static fromFileInfo3(path,
  // record) when it has one; else from the local folder path, either by a
  // static initWithLocalPath(path) returning a shared_ptr or by a
  // constructor taking the path, and filled with refreshFromFileInfo3(record)
  // (the record as const FileInfo3& or as shared_ptr<const FileInfo3>).
  template <class Item = LocalFileItem>
  std::optional<std::vector<std::shared_ptr<Item>>> listSvrProc(const std::string& folderId,
                                                                int partition,
                                                                const std::string& localPath);
  // The first argument is not used.
  bool AddFileLink(const void* unused, const std::string& fileid);
  bool saveLinkfileToMyVond(const std::string& extraCode, const std::string& parentID);
  bool cacelFileLink(const std::string& fileId);
  bool updateFileLinkNewPwd(const std::string& fileId, const std::string& newPwd);
  // The reply's link list as it came: nullopt also when the reply lists none.
  std::optional<std::vector<std::shared_ptr<const UserLink>>> getLinklist();
  // One ticket per element of the reply, in order; never writes errCode.
  std::optional<std::vector<std::shared_ptr<const FileToken>>> getThumbsTokens(
      const std::vector<std::string>& fileIds, int partition);

  // ---- Block-node transfers ----
  // Called on a worker thread; they wait for the transfer slot. `openCode`,
  // when given, receives the code the service answered to this very call's
  // failing step (60000 for a refused old-format download), or nullopt when
  // that step had no usable reply or nothing failed. A failure after YES
  // reaches the delegate with its own step's code, through
  // readRequestDidFinishWithCode / writeRequestDidFinishWithCode; errCode is
  // kept as before but is no channel for it.
  //
  // YES: the download runs and readRequestDidFinish follows on the main
  // thread. NO: nothing follows (also when the delegate's isCancelRequest or
  // cancelReadRequest gave the transfer up before its request started).
  // The body counts only when it is the file: as many bytes as the ticket's
  // fileSize when that is above 0, else not empty when `listedSize` (the
  // size the listing gave, 0 when unknown) is above 0; an old-format file
  // not empty. Any other body is a failure (result 0) and leaves the
  // destination as it was.
  bool readFileSvrProc(const std::string& parentId, const std::string& fileId,
                       const std::string& fileName,
                       std::weak_ptr<RZHttpProgressDelegate> progressDelegate,
                       std::weak_ptr<RZHttpRequestDelegate> resultDelegate,
                       const std::string& saveFilePath, int partition,
                       std::optional<int>* openCode = nullptr, int64_t listedSize = 0);
  // YES: the upload runs or is already done, or was cancelled before its
  // request started (result 1); writeRequestDidFinish follows on the main
  // thread. NO: it failed at once and nothing follows.
  bool writeFileSvrProc(const std::string& parentId, const std::string& fileName, uint64_t fileSize,
                        const std::string& fileHash,
                        std::weak_ptr<RZHttpProgressDelegate> progressDelegate,
                        std::weak_ptr<RZHttpRequestDelegate> resultDelegate,
                        const std::string& writeFilePath, int partition,
                        std::optional<int>* openCode = nullptr);
  // Stop the download (or upload) that is waiting for the slot, opening or
  // running now; a transfer started later is not affected.
  void cancelReadRequest();
  void cancelWriteRequest();

  // Synchronous fetch of a file or thumbnail by ticket (no slot): true on
  // HTTP status 200 with a body that fits, the body then at savePath: a
  // whole file (kind 0) of the ticket's fileSize when that is above 0, a
  // picture (kinds 1, 51, 61) not empty. An incomplete ticket sends nothing.
  // A failed fetch leaves savePath as it was.
  bool getFileWithFileToken(const std::shared_ptr<const FileToken>& token,
                            const std::string& savePath, int thumbsType);
  // Direct-open addresses for a viewer or player (no slot, errCode untouched).
  std::optional<std::string> getFileUrlByFileInfo(const FileInfo3& info, int partition);
  // From a file item's parent id, id and name (fileParentID(), fileID(),
  // fileName(), as strings or optional strings), with the thumbnail kind.
  template <class Item>
  std::optional<std::string> getFileUrlByFileInfo(const Item& item, int thumbType, int partition);
  std::optional<std::string> getFileUrlByIds(const std::string& parentId, const std::string& fileId,
                                             const std::string& fileName,
                                             std::optional<int> thumbType, int partition);
  // The header-read variant: takes the slot, fetches synchronously into
  // savePath; true whatever the outcome once the file was opened.
  bool getFileWithParentId(const std::string& parentId, const std::string& fileId,
                           const std::string& savePath, int thumbsType, int partition);

  // Tests: the low-speed abort of the block-node and login-server requests
  // (bytes/s, seconds); the platform's defaults otherwise.
  void setLowSpeedAbortForTests(long bytesPerSecond, long seconds);
  // Tests: forget the session, the kept records and errCode.
  void resetForTests();

  VondSvrManager(const VondSvrManager&) = delete;
  VondSvrManager& operator=(const VondSvrManager&) = delete;

  struct Transfer;  // one upload or download (internal)

 private:
  VondSvrManager();

  // Defined in VondSvrManager_Internal.h.
  template <class Reply>
  std::shared_ptr<const Reply> postToFileServer(const char* path, const std::string& body,
                                                bool keepCode);
  template <class Reply, class Builder>
  std::shared_ptr<const Reply> callFileServer(Builder& builder, const char* what, const char* path);
  void performLoginResult(int status);
  void postLogin(const char* path, const std::string& body,
                 void (VondSvrManager::*handler)(const std::optional<std::string>&));

  // The slot: taken by a flag, polled every 0.1 s; a
  // cancellable transfer stops waiting once it is cancelled.
  bool tryTakeSlot();
  void releaseSlot();
  bool waitForSlot(Transfer* cancellable);
  bool isCancelled(Transfer& t);
  // A transfer, listed for the cancels until untrack.
  std::shared_ptr<Transfer> newTransfer(bool read,
                                        std::weak_ptr<RZHttpProgressDelegate> progressDelegate,
                                        std::weak_ptr<RZHttpRequestDelegate> resultDelegate,
                                        const std::string& fileName, const std::string& path,
                                        int partition);
  void slotTakenBy(const Transfer& t);
  void untrack(const Transfer& t);
  void cancelTransfers(bool reads);

  // An open-for-read reply, reduced to where the file is read: at a block
  // node (the node's "/read" address with the Base64 ReadRequest) or, for an
  // old-format file, at its one block address.
  struct OpenedRead {
    std::shared_ptr<const FileToken> ticket;
    std::string url;
    std::string readRequest;  // empty for an old-format file
    bool oldFormat = false;
  };
  // nullopt when the file cannot be read; failCode then holds the service's
  // code to the open, or kErrCodeOldFormatBlocks for an old-format file in
  // several blocks, else nullopt (no usable reply). errCode is not written.
  std::optional<OpenedRead> openForRead(const std::string& parentId, const std::string& fileId,
                                        const std::string& fileName, int partition,
                                        std::optional<int> thumb, std::optional<int>& failCode,
                                        const char* caller);

  // Tells the upload's delegate (on a later turn when `post`); failCode goes
  // only with TransferResultFailed.
  void reportWrite(const std::shared_ptr<Transfer>& t, int result,
                   std::shared_ptr<const FileInfo3> file, bool post,
                   std::optional<int> failCode = std::nullopt);
  void startTransfer(const std::shared_ptr<Transfer>& t, platform::HttpRequest request);
  void applyTimeouts(platform::HttpRequest& request) const;

  friend struct Transfer;
  void requestReadFinished(const std::shared_ptr<Transfer>& t,
                           const platform::HttpResponse& response);
  void requestReadFailed(const std::shared_ptr<Transfer>& t,
                         const platform::HttpResponse& response);
  void requestWriteFinished(const std::shared_ptr<Transfer>& t,
                            const platform::HttpResponse& response);
  void requestWriteFailed(const std::shared_ptr<Transfer>& t,
                          const platform::HttpResponse& response);
  void finishTransfer(const std::shared_ptr<Transfer>& t);

  // Records of the last successful replies (never null: a message's
  // default instance stands for none).
  Guarded<std::shared_ptr<const UserInfo3>> userInfo_;
  Guarded<std::shared_ptr<const FileInfo3>> fileInfo_;
  Guarded<std::shared_ptr<const UserLink>> userLink_;
  Guarded<std::shared_ptr<const FileToken>> fileToken_;
  Guarded<std::string> sessionID_;
  Guarded<std::string> fileName_;
  Guarded<std::string> uploadfileID_;
  Guarded<std::shared_ptr<platform::HttpTransfer>> httpRequest_;
  Guarded<std::shared_ptr<platform::HttpTransfer>> formRequest_;
  Guarded<std::weak_ptr<RZHttpRequestDelegate>> resultDelegate_;
  struct LoginReceiver {
    const void* target = nullptr;
    std::function<void(int)> action;
  };
  Guarded<LoginReceiver> login_;
  struct Tracked {
    std::vector<std::weak_ptr<Transfer>> live;       // waiting, opening or running
    std::vector<std::shared_ptr<Transfer>> running;  // kept until their last callback
  };
  Guarded<Tracked> transfers_;
  struct LowSpeed {
    long limit = 0, time = 0;  // 0 = platform default
  };
  Guarded<LowSpeed> lowSpeed_;

  std::atomic<bool> isUserLogin_{false};
  std::atomic<int> retCode_{0};
  std::atomic<int> partitionID_{0};
  std::atomic<bool> isInHttpRequest_{false};
  std::atomic<bool> isDown_{false};
  std::atomic<bool> isDownOldVerFile_{false};
  std::atomic<bool> isInDownOrUploadProcess_{false};  // the transfer slot
};

// ---- templates ----

namespace detail {
inline const std::string& itemText(const std::string& s) { return s; }
inline std::string itemText(const std::optional<std::string>& s) {
  return s.value_or(std::string());
}
}  // namespace detail

namespace detail {
template <class Item, class Record>
std::shared_ptr<Item> itemOfRecord(const std::string& localPath, Record&& record) {
  if constexpr (requires {
                  { Item::fromFileInfo3(localPath, std::forward<Record>(record)) } -> std::convertible_to<std::shared_ptr<Item>>;
                }) {
    return Item::fromFileInfo3(localPath, std::forward<Record>(record));
  } else {
    std::shared_ptr<Item> item;
    if constexpr (requires {
                    { Item::initWithLocalPath(localPath) } -> std::convertible_to<std::shared_ptr<Item>>;
                  })
      item = Item::initWithLocalPath(localPath);
    else
      item = std::make_shared<Item>(localPath);
    if constexpr (requires { item->refreshFromFileInfo3(*record); })
      item->refreshFromFileInfo3(*record);
    else
      item->refreshFromFileInfo3(record);
    return item;
  }
}
}  // namespace detail

template <class Item>
std::vector<std::shared_ptr<Item>> VondSvrManager::itemsOfRecords(const Records& records,
                                                                  const std::string& localPath) {
  std::vector<std::shared_ptr<Item>> items;
  items.reserve(records.size());
  for (const auto& record : records) items.push_back(detail::itemOfRecord<Item>(localPath, record));
  return items;
}

template <class Item>
std::vector<std::shared_ptr<Item>> VondSvrManager::itemsOfRecords(std::shared_ptr<const Records> records,
                                                                  const std::string& localPath) {
  if (!records) return {};
  if (records.use_count() != 1 || records->empty()) return itemsOfRecords<Item>(*records, localPath);
  // Ours alone, and the vector behind it was made as a mutable object (it is
  // a decoded message's list): its elements can be moved out. It is released
  // right after, emptied.
  auto& own = const_cast<Records&>(*records);
  std::vector<std::shared_ptr<Item>> items;
  items.reserve(own.size());
  for (auto& record : own) items.push_back(detail::itemOfRecord<Item>(localPath, std::move(record)));
  return items;
}

template <class Item>
std::optional<std::vector<std::shared_ptr<Item>>> VondSvrManager::listSvrProc(
    const std::string& folderId, int partition, const std::string& localPath) {
  auto records = listSvrRecords(folderId, partition);
  if (!records) return std::nullopt;
  return itemsOfRecords<Item>(std::move(records), localPath);
}

template <class Item>
std::optional<std::string> VondSvrManager::getFileUrlByFileInfo(const Item& item, int thumbType,
                                                                int partition) {
  return getFileUrlByIds(detail::itemText(item.fileParentID()), detail::itemText(item.fileID()),
                         detail::itemText(item.fileName()), thumbType, partition);
}

}  // namespace vond
