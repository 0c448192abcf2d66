#include "client/VondSvrManager.h"

#include <algorithm>
#include <chrono>
#include <strings.h>
#include <thread>
#include <utility>

#include "platform/core/AppEnvironment.h"
#include "platform/core/FileManager.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpTransfer.h"
#include "client/HttpsDataPoster.h"
#include "platform/core/Log.h"
#include "messages/MessageError.h"
#include "client/ResourceManager.h"
#include "platform/core/RunLoop.h"
#include "client/VondGlobalsCls.h"
#include "fudsvr.msg.h"
#include "loginsvr.msg.h"

namespace vond {

using platform::AppEnvironment;
using platform::HttpClient;
using platform::HttpRequest;
using platform::HttpResponse;
using platform::HttpTransfer;
using platform::RunLoop;
using platform::vlog;

namespace {

constexpr const char* kVondRetHeader = "Vond-Ret";
// A write reply's header shorter than this cannot hold a reply with a ticket.
constexpr size_t kMinWriteRetLength = 51;
constexpr auto kSlotPoll = std::chrono::milliseconds(100);

// Builds a request; nullptr (with a log line) when a required field is
// missing, so an incomplete ticket can never take the client down.
template <class Builder>
auto tryBuild(Builder& builder, const char* what) -> decltype(builder.build()) {
  try {
    return builder.build();
  } catch (const MessageError& e) {
    vlog("%s not built: %s", what, e.what());
    return nullptr;
  }
}

int nodeOf(const FileToken& token) { return token.hasDownloadId() ? token.downloadId() : token.siteId(); }

// Old-format block addresses are fetched only over http or https.
bool isHttpAddress(const std::string& url) {
  return strncasecmp(url.c_str(), "http://", 7) == 0 || strncasecmp(url.c_str(), "https://", 8) == 0;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string fileServer(const char* path) { return AppEnvironment::shared().fileUrl() + path; }

}  // namespace

// One upload or download: its own cancel flag, delegates and tickets, so a
// cancel or a result never reaches another transfer.
struct VondSvrManager::Transfer : platform::HttpTransferDelegate, std::enable_shared_from_this<Transfer> {
  explicit Transfer(bool read) : isRead(read) {}

  const bool isRead;
  std::atomic<bool> cancelled{false};
  std::weak_ptr<RZHttpProgressDelegate> progress;
  std::weak_ptr<RZHttpRequestDelegate> result;
  std::string fileName;
  std::string savePath;
  int partition = 0;
  bool oldFormat = false;

  std::mutex mutex;  // token and http
  std::shared_ptr<const FileToken> token;
  std::shared_ptr<HttpTransfer> http;

  int64_t sent = 0, received = 0;  // main thread

  std::shared_ptr<const FileToken> currentToken() {
    std::lock_guard<std::mutex> lock(mutex);
    return token;
  }
  void setToken(std::shared_ptr<const FileToken> t) {
    std::lock_guard<std::mutex> lock(mutex);
    token = std::move(t);
  }

  void didSendBytes(HttpTransfer&, int64_t done, int64_t expected) override {
    int64_t delta = done - sent;
    sent = done;
    if (auto p = progress.lock()) {
      if (delta > 0) p->requestDidSendBytes(delta);
      if (expected > 0) p->setProgress(static_cast<float>(static_cast<double>(done) / static_cast<double>(expected)));
    }
  }
  void didReceiveBytes(HttpTransfer&, int64_t done, int64_t expected) override {
    int64_t delta = done - received;
    received = done;
    if (auto p = progress.lock()) {
      if (delta > 0) p->requestDidReceiveBytes(delta);
      if (expected > 0) p->setProgress(static_cast<float>(static_cast<double>(done) / static_cast<double>(expected)));
    }
  }
  void didFinish(HttpTransfer&, const HttpResponse& response) override {
    auto self = shared_from_this();
    if (isRead)
      VondSvrManager::sharedManager().requestReadFinished(self, response);
    else
      VondSvrManager::sharedManager().requestWriteFinished(self, response);
  }
  void didFail(HttpTransfer&, const HttpResponse& response) override {
    auto self = shared_from_this();
    if (isRead)
      VondSvrManager::sharedManager().requestReadFailed(self, response);
    else
      VondSvrManager::sharedManager().requestWriteFailed(self, response);
  }
};

VondSvrManager& VondSvrManager::sharedManager() {
  static VondSvrManager instance;
  return instance;
}

VondSvrManager::VondSvrManager()
    : userInfo_(UserInfo3::defaultInstance()),
      fileInfo_(FileInfo3::defaultInstance()),
      userLink_(UserLink::defaultInstance()),
      fileToken_(FileToken::defaultInstance()) {}

// ---------------------------------------------------------------- properties

std::string VondSvrManager::sessionID() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sessionID_;
}
void VondSvrManager::setSessionID(const std::string& sessionId) {
  if (!sessionId.empty()) platform::addLogSecret(sessionId);
  std::lock_guard<std::mutex> lock(mutex_);
  sessionID_ = sessionId;
}
std::shared_ptr<const UserInfo3> VondSvrManager::vondUserInfo() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return userInfo_;
}
void VondSvrManager::setVondUserInfo(std::shared_ptr<const UserInfo3> info) {
  std::lock_guard<std::mutex> lock(mutex_);
  userInfo_ = info ? std::move(info) : UserInfo3::defaultInstance();
}
std::shared_ptr<const FileInfo3> VondSvrManager::fileInfo() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return fileInfo_;
}
void VondSvrManager::setFileInfo(std::shared_ptr<const FileInfo3> info) {
  std::lock_guard<std::mutex> lock(mutex_);
  fileInfo_ = info ? std::move(info) : FileInfo3::defaultInstance();
}
std::shared_ptr<const UserLink> VondSvrManager::userLink() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return userLink_;
}
void VondSvrManager::setUserLink(std::shared_ptr<const UserLink> link) {
  std::lock_guard<std::mutex> lock(mutex_);
  userLink_ = link ? std::move(link) : UserLink::defaultInstance();
}
std::shared_ptr<const FileToken> VondSvrManager::fileToken() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return fileToken_;
}
void VondSvrManager::setFileToken(std::shared_ptr<const FileToken> token) {
  std::lock_guard<std::mutex> lock(mutex_);
  fileToken_ = token ? std::move(token) : FileToken::defaultInstance();
}
std::string VondSvrManager::fileName() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return fileName_;
}
void VondSvrManager::setFileName(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  fileName_ = name;
}
std::string VondSvrManager::uploadfileID() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return uploadfileID_;
}
void VondSvrManager::setUploadfileID(const std::string& id) {
  std::lock_guard<std::mutex> lock(mutex_);
  uploadfileID_ = id;
}
bool VondSvrManager::isInDownOrUploadProcess() const {
  std::lock_guard<std::mutex> lock(slotMutex_);
  return isInDownOrUploadProcess_;
}
std::shared_ptr<HttpTransfer> VondSvrManager::httpRequest() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return httpRequest_;
}
std::shared_ptr<HttpTransfer> VondSvrManager::formRequest() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return formRequest_;
}
std::weak_ptr<RZHttpRequestDelegate> VondSvrManager::httpRequestResultDelegate() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return resultDelegate_;
}

void VondSvrManager::setLowSpeedAbortForTests(long bytesPerSecond, long seconds) {
  std::lock_guard<std::mutex> lock(mutex_);
  lowSpeedLimit_ = bytesPerSecond;
  lowSpeedTime_ = seconds;
}

void VondSvrManager::resetForTests() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    sessionID_.clear();
    userInfo_ = UserInfo3::defaultInstance();
    fileInfo_ = FileInfo3::defaultInstance();
    userLink_ = UserLink::defaultInstance();
    fileToken_ = FileToken::defaultInstance();
    fileName_.clear();
    loginTarget_ = nullptr;
    loginAction_ = nullptr;
    lowSpeedLimit_ = lowSpeedTime_ = 0;
  }
  retCode_ = 0;
  isUserLogin_ = false;
}

void VondSvrManager::applyTimeouts(HttpRequest& request) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (lowSpeedLimit_ > 0 && lowSpeedTime_ > 0) {
    request.lowSpeedLimit = lowSpeedLimit_;
    request.lowSpeedTime = lowSpeedTime_;
  }
}

// ------------------------------------------------------------------ sign-in

void VondSvrManager::setFinishedLoginTarget(const void* target) {
  std::lock_guard<std::mutex> lock(mutex_);
  loginTarget_ = target;
}
void VondSvrManager::setFinishedLoginAction(std::function<void(int)> action) {
  std::lock_guard<std::mutex> lock(mutex_);
  loginAction_ = std::move(action);
}
const void* VondSvrManager::finishedLoginTarget() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return loginTarget_;
}

void VondSvrManager::performLoginResult(int status) {
  // After a zero delay; the receiver is looked up when the turn comes, so a
  // receiver that went away in between is not called.
  RunLoop::main().post([this, status] {
    std::function<void(int)> action;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!loginTarget_ || !loginAction_) return;
      action = loginAction_;
    }
    action(status);
  });
}

void VondSvrManager::postLogin(const char* path, const std::string& body,
                               void (VondSvrManager::*handler)(const std::optional<std::string>&)) {
  auto poster = HttpsDataPoster::postToURL(AppEnvironment::shared().loginUrl() + path);
  // The client lives for the whole run: the target is held without owning it.
  poster->finishedTransferTarget(std::shared_ptr<void>(this, [](void*) {}),
                                 [this, handler](const std::optional<std::string>& reply) { (this->*handler)(reply); });
  poster->sendData(body);
}

template <class Reply>
std::shared_ptr<const Reply> VondSvrManager::decodeReply(const std::optional<std::string>& body, const char* what) {
  if (!body || body->empty()) return nullptr;
  auto reply = Reply::tryParseFromData(*body);
  if (!reply) vlog("%s: reply not decodable (%zu bytes)", what, body->size());
  return reply;
}

void VondSvrManager::loginSvrProc() {
  auto& settings = ResourceManager::sharedManager();
  std::string user = settings.userName().value_or(std::string());
  std::string password = settings.userPassword().value_or(std::string());
  std::string digest = VondGlobalsCls::getVondPassword(password);
  if (!password.empty()) {
    platform::addLogSecret(password);
    platform::addLogSecret(digest);
  }
  auto builder = LoginRequest::builder();
  builder.setEmail(user)
      .setPassword(digest)
      .setType(settings.clientType())
      .setDeviceId(settings.deviceID())
      .setCid(settings.cID());
  auto request = tryBuild(builder, "LoginRequest");
  if (!request) {
    handleLoginResponse(std::nullopt);
    return;
  }
  postLogin("/login", request->data(), &VondSvrManager::handleLoginResponse);
}

void VondSvrManager::handleLoginResponse(const std::optional<std::string>& reply) {
  int status = 20;
  auto response = decodeReply<LoginResponse>(reply, "/login");
  if (response) {
    int code = response->error()->code();
    setErrCode(code);
    if (code == 0) {
      setSessionID(response->sessionId());
      ResourceManager::sharedManager().setVondSessionID(response->sessionId());
      ResourceManager::sharedManager().setLoginStatus(response->status());
      status = response->status();
      isUserLogin_ = true;
    }
  } else {
    setErrCode(kErrCodeNoReply);
  }
  performLoginResult(status);
}

void VondSvrManager::reloginSvrProc() {
  std::string stored = ResourceManager::sharedManager().vondSessionID().value_or(std::string());
  setSessionID(stored);
  auto builder = ReLoginRequest::builder();
  builder.setSessionId(stored);
  auto request = tryBuild(builder, "ReLoginRequest");
  vlog("reloginSvrProc");
  if (!request) {
    handleReLoginResponse(std::nullopt);
    return;
  }
  postLogin("/relogin", request->data(), &VondSvrManager::handleReLoginResponse);
}

void VondSvrManager::handleReLoginResponse(const std::optional<std::string>& reply) {
  auto response = decodeReply<ReLoginResponse>(reply, "/relogin");
  if (!response) {
    setErrCode(kErrCodeNoReply);
    vlog("loginSvrProc");
    loginSvrProc();
    return;
  }
  int code = response->error()->code();
  setErrCode(code);
  if (code != 0) {
    vlog("loginSvrProc");
    loginSvrProc();
    return;
  }
  setSessionID(ResourceManager::sharedManager().vondSessionID().value_or(std::string()));
  isUserLogin_ = true;
  performLoginResult(ResourceManager::sharedManager().loginStatus());
  vlog("loginSvrProcSussess");
}

void VondSvrManager::logoutSvrProc() {
  auto builder = LogoutRequest::builder();
  builder.setSessionId(sessionID());
  auto request = tryBuild(builder, "LogoutRequest");
  if (!request) return;
  postLogin("/logout", request->data(), &VondSvrManager::handleLogoutResponse);
}

void VondSvrManager::handleLogoutResponse(const std::optional<std::string>& reply) {
  auto response = decodeReply<LogoutResponse>(reply, "/logout");
  if (!response) return;
  int code = response->error()->code();
  setErrCode(code);
  if (code == 0) {
    setSessionID(std::string());
    isUserLogin_ = false;
  }
}

// ------------------------------------------------------ file-server operations

template <class Reply>
std::shared_ptr<const Reply> VondSvrManager::postToFileServer(const char* path, const std::string& body,
                                                              bool keepCode) {
  auto reply = decodeReply<Reply>(VondGlobalsCls::sharedManager().httpPostUrl(fileServer(path), body), path);
  if (reply && keepCode) setErrCode(reply->error()->code());
  return reply;
}

// Builds, posts and decodes one file-server call, keeping its status in
// errCode; the reply only when the server answered it with status 0.
template <class Reply, class Builder>
std::shared_ptr<const Reply> VondSvrManager::callFileServer(Builder& builder, const char* what, const char* path) {
  auto request = tryBuild(builder, what);
  if (!request) return nullptr;
  auto reply = postToFileServer<Reply>(path, request->data(), true);
  if (!reply || reply->error()->code() != 0) return nullptr;
  return reply;
}

bool VondSvrManager::getSpaceProc() {
  auto b = GetSpaceRequest::builder();
  b.setSessionId(sessionID());
  auto reply = callFileServer<GetSpaceResponse>(b, "GetSpaceRequest", "/getspace");
  if (!reply) return false;
  setVondUserInfo(reply->user());
  return true;
}

bool VondSvrManager::deleteSvrProc(const std::string& fileId, int partition) {
  auto b = DeleteRequest::builder();
  b.setSessionId(sessionID()).setFileId(fileId).setOption(0).setPartition(partition);
  auto reply = callFileServer<DeleteResponse>(b, "DeleteRequest", "/delete");
  if (!reply) return false;
  setVondUserInfo(reply->user());
  return true;
}

bool VondSvrManager::renameSvrProc(const std::string& fileId, const std::string& newFileName, int partition) {
  auto b = RenameRequest::builder();
  b.setSessionId(sessionID()).setFileId(fileId).setNewName(newFileName).setPartition(partition);
  auto reply = callFileServer<RenameResponse>(b, "RenameRequest", "/rename");
  if (!reply) return false;
  setVondUserInfo(reply->user());
  return true;
}

bool VondSvrManager::mkDirSvrProc(const std::string& parentId, const std::string& newFolderName, int partition) {
  auto b = MkDirRequest::builder();
  b.setSessionId(sessionID()).setParentId(parentId).setFolderName(newFolderName).setPartition(partition);
  auto reply = callFileServer<MkDirResponse>(b, "MkDirRequest", "/mkdir");
  if (!reply) return false;
  setVondUserInfo(reply->user());
  setFileInfo(reply->file());
  return true;
}

bool VondSvrManager::moveSvrProc(const std::string& fileId, const std::string& destParentID, int partition) {
  auto b = MoveRequest::builder();
  b.setSessionId(sessionID()).setFileId(fileId).setDestParentId(destParentID).setPartition(partition);
  auto reply = callFileServer<MoveResponse>(b, "MoveRequest", "/move");
  if (!reply) return false;
  setVondUserInfo(reply->user());
  setFileInfo(reply->file());
  return true;
}

bool VondSvrManager::copySvrProc(const std::string& fileId, const std::string& destParentID, int partition) {
  auto b = CopyRequest::builder();
  b.setSessionId(sessionID()).setFileId(fileId).setDestParentId(destParentID).setPartition(partition);
  auto reply = callFileServer<CopyResponse>(b, "CopyRequest", "/copy");
  if (!reply) return false;
  setVondUserInfo(reply->user());
  setFileInfo(reply->file());
  return true;
}

std::shared_ptr<const FileInfo3> VondSvrManager::infoSvrProc(const std::string& fileId, int partition) {
  auto b = InfoRequest::builder();
  b.setSessionId(sessionID()).setFileId(fileId).setPartition(partition);
  auto reply = callFileServer<InfoResponse>(b, "InfoRequest", "/info");
  if (!reply) return nullptr;
  setVondUserInfo(reply->user());
  setFileInfo(reply->file());
  return fileInfo();
}

std::optional<std::vector<std::shared_ptr<const FileInfo3>>> VondSvrManager::listSvrRecords(
    const std::string& folderId, int partition) {
  auto b = ListRequest::builder();
  b.setSessionId(sessionID()).setFolderId(folderId).setCached(0).setPartition(partition);
  auto reply = callFileServer<ListResponse>(b, "ListRequest", "/list");
  if (!reply) return std::nullopt;
  setVondUserInfo(reply->user());
  setFileInfo(reply->file());
  std::vector<std::shared_ptr<const FileInfo3>> records;
  if (const auto* list = reply->fileListList()) records = *list;
  return records;
}

bool VondSvrManager::AddFileLink(const void* /*unused*/, const std::string& fileid) {
  auto b = AddLinkRequest::builder();
  b.setSessionId(sessionID()).setFileId(fileid);
  auto reply = callFileServer<AddLinkResponse>(b, "AddLinkRequest", "/addlink");
  if (!reply) return false;
  setVondUserInfo(reply->user());
  setFileInfo(reply->file());
  setUserLink(reply->link());
  return true;
}

bool VondSvrManager::saveLinkfileToMyVond(const std::string& extraCode, const std::string& parentID) {
  auto b = SaveLinkFileRequest::builder();
  b.setSessionId(sessionID()).setExtraCode(extraCode).setParentId(parentID);
  return callFileServer<SaveLinkFileResponse>(b, "SaveLinkFileRequest", "/savelinkfile") != nullptr;
}

bool VondSvrManager::cacelFileLink(const std::string& fileId) {
  auto b = CancelLinkRequest::builder();
  b.setSessionId(sessionID()).setFileId(fileId);
  auto reply = callFileServer<CancelLinkResponse>(b, "CancelLinkRequest", "/cancellink");
  if (!reply) return false;
  setVondUserInfo(reply->user());
  setFileInfo(reply->file());
  return true;
}

bool VondSvrManager::updateFileLinkNewPwd(const std::string& fileId, const std::string& newPwd) {
  auto b = PasswdLinkRequest::builder();
  b.setSessionId(sessionID()).setFileId(fileId).setNewPasswd(newPwd);
  auto reply = callFileServer<PasswdLinkResponse>(b, "PasswdLinkRequest", "/passwdlink");
  if (!reply) return false;
  setVondUserInfo(reply->user());
  setFileInfo(reply->file());
  setUserLink(reply->link());
  return true;
}

std::optional<std::vector<std::shared_ptr<const UserLink>>> VondSvrManager::getLinklist() {
  auto b = LinkListRequest::builder();
  b.setSessionId(sessionID());
  auto reply = callFileServer<LinkListResponse>(b, "LinkListRequest", "/linklist");
  if (!reply) return std::nullopt;
  setVondUserInfo(reply->user());
  const auto* list = reply->linkListList();
  if (!list) return std::nullopt;
  return *list;
}

std::optional<std::vector<std::shared_ptr<const FileToken>>> VondSvrManager::getThumbsTokens(
    const std::vector<std::string>& fileIds, int partition) {
  auto b = OpenThumbsRequest::builder();
  b.setSessionId(sessionID()).addAllFileIds(fileIds).setPartition(partition);
  auto request = tryBuild(b, "OpenThumbsRequest");
  if (!request) return std::nullopt;
  std::string url = fileServer("/openthumbs");
  auto start = std::chrono::steady_clock::now();
  auto body = VondGlobalsCls::sharedManager().httpPostUrl(url, request->data());
  vlog("Download %s %f", url.c_str(), secondsSince(start));
  auto reply = decodeReply<OpenThumbsResponse>(body, "/openthumbs");  // errCode stays as it is
  if (!reply || reply->error()->code() != 0) return std::nullopt;
  std::vector<std::shared_ptr<const FileToken>> tokens;
  if (const auto* list = reply->openThumbResponsesList()) {
    tokens.reserve(list->size());
    for (const auto& element : *list) tokens.push_back(element->fileToken());
  }
  return tokens;
}

// ------------------------------------------------------------ transfer slot

bool VondSvrManager::tryTakeSlot() {
  std::lock_guard<std::mutex> lock(slotMutex_);
  if (isInDownOrUploadProcess_) return false;
  isInDownOrUploadProcess_ = true;
  return true;
}

void VondSvrManager::releaseSlot() {
  std::lock_guard<std::mutex> lock(slotMutex_);
  isInDownOrUploadProcess_ = false;
}

bool VondSvrManager::isCancelled(Transfer& t) {
  if (t.cancelled) return true;
  if (auto delegate = t.result.lock()) return delegate->isCancelRequest();
  return false;
}

bool VondSvrManager::waitForSlot(Transfer& t, bool honourCancel) {
  while (!tryTakeSlot()) {
    std::this_thread::sleep_for(kSlotPoll);
    if (honourCancel && isCancelled(t)) return false;
  }
  return true;
}

void VondSvrManager::track(const std::shared_ptr<Transfer>& t) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::erase_if(live_, [](const std::weak_ptr<Transfer>& w) { return w.expired(); });
  live_.push_back(t);
}

void VondSvrManager::untrack(const Transfer& t) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::erase_if(live_, [&](const std::weak_ptr<Transfer>& w) {
    auto p = w.lock();
    return !p || p.get() == &t;
  });
  std::erase_if(running_, [&](const std::shared_ptr<Transfer>& p) { return p.get() == &t; });
}

void VondSvrManager::cancelReadRequest() {
  std::vector<std::shared_ptr<Transfer>> targets;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& w : live_)
      if (auto t = w.lock(); t && t->isRead) targets.push_back(t);
  }
  for (const auto& t : targets) {
    t->cancelled = true;
    std::shared_ptr<HttpTransfer> http;
    {
      std::lock_guard<std::mutex> lock(t->mutex);
      http = t->http;
    }
    if (http) http->cancel();
  }
}

void VondSvrManager::cancelWriteRequest() {
  std::vector<std::shared_ptr<Transfer>> targets;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& w : live_)
      if (auto t = w.lock(); t && !t->isRead) targets.push_back(t);
  }
  for (const auto& t : targets) {
    t->cancelled = true;
    std::shared_ptr<HttpTransfer> http;
    {
      std::lock_guard<std::mutex> lock(t->mutex);
      http = t->http;
    }
    if (http) http->cancel();
  }
}

void VondSvrManager::startTransfer(const std::shared_ptr<Transfer>& t, HttpRequest request) {
  applyTimeouts(request);
  {
    // Held from here until its last callback (the HTTP client keeps only a
    // weak reference to its delegate).
    std::lock_guard<std::mutex> lock(mutex_);
    running_.push_back(t);
  }
  auto http = HttpTransfer::start(std::move(request), std::weak_ptr<platform::HttpTransferDelegate>(t));
  {
    std::lock_guard<std::mutex> lock(t->mutex);
    t->http = http;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (t->isRead)
      httpRequest_ = http;
    else
      formRequest_ = http;
  }
  // A cancel that came while the request was being made.
  if (t->cancelled) http->cancel();
}

void VondSvrManager::finishTransfer(const std::shared_ptr<Transfer>& t) {
  isInHttpRequest_ = false;
  releaseSlot();
  untrack(*t);
}

// ----------------------------------------------------------------- download

bool VondSvrManager::readFileSvrProc(const std::string& parentId, const std::string& fileId,
                                     const std::string& fileName, std::weak_ptr<RZHttpProgressDelegate> progressDelegate,
                                     std::weak_ptr<RZHttpRequestDelegate> resultDelegate,
                                     const std::string& saveFilePath, int partition, std::optional<int>* openCode) {
  if (openCode) *openCode = std::nullopt;
  auto t = std::make_shared<Transfer>(true);
  t->progress = std::move(progressDelegate);
  t->result = resultDelegate;
  t->fileName = fileName;
  t->savePath = saveFilePath;
  t->partition = partition;
  track(t);
  isDown_ = true;
  if (!waitForSlot(*t, true)) {
    untrack(*t);
    return false;
  }
  auto giveUp = [&] {
    releaseSlot();
    untrack(*t);
    return false;
  };
  partitionID_ = partition;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    resultDelegate_ = resultDelegate;
  }

  auto b = OpenReadRequest::builder();
  b.setSessionId(sessionID()).setParentId(parentId).setFileId(fileId).setFileName(fileName).setPartition(partition);
  auto request = tryBuild(b, "OpenReadRequest");
  if (!request) return giveUp();
  auto reply = postToFileServer<OpenReadResponse>("/openread", request->data(), false);
  if (!reply) return giveUp();
  if (int code = reply->error()->code(); code != 0) {
    if (openCode) *openCode = code;
    return giveUp();
  }

  std::shared_ptr<const FileToken> ticket = reply->fileToken();
  std::string url;
  if (ticket->siteId() != 0) {
    t->oldFormat = false;
    isDownOldVerFile_ = false;
    auto rb = ReadRequest::builder();
    rb.setFileToken(ticket);
    auto read = tryBuild(rb, "ReadRequest");
    if (!read) return giveUp();
    url = AppEnvironment::shared().nodeUrl(nodeOf(*ticket)) + "/read?c=" +
          VondGlobalsCls::getUrlEncode(VondGlobalsCls::genEncodeBase64Data(read->data()));
  } else {
    const auto* blocks = reply->blockUrlsList();
    size_t count = blocks ? blocks->size() : 0;
    if (count >= 2) {
      setErrCode(kErrCodeOldFormatBlocks);
      if (openCode) *openCode = kErrCodeOldFormatBlocks;
      return giveUp();
    }
    if (count == 0) return giveUp();
    if (!isHttpAddress(blocks->front())) {
      vlog("readFileSvrProc: block address refused (not http or https)");
      return giveUp();
    }
    t->oldFormat = true;
    isDownOldVerFile_ = true;
    url = blocks->front();
  }
  t->setToken(ticket);
  if (isCancelled(*t)) return giveUp();

  HttpRequest http;
  http.url = url;
  http.method = "GET";
  http.userAgent = kVondUserAgent;
  http.downloadTo = saveFilePath;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    fileToken_ = ticket;
    fileName_ = fileName;
  }
  isInHttpRequest_ = true;
  startTransfer(t, std::move(http));
  return true;
}

void VondSvrManager::requestReadFinished(const std::shared_ptr<Transfer>& t, const HttpResponse& response) {
  bool headerDecoded = false;
  bool closed = false;
  if (response.status == 200 && response.hasHeader(kVondRetHeader)) {
    if (auto raw = VondGlobalsCls::genDecodeBase64Data(response.header(kVondRetHeader))) {
      if (auto ret = ReadResponse::tryParseFromData(*raw)) {
        setErrCode(ret->error()->code());
        headerDecoded = true;
      }
    }
    // A close needs a complete ticket; an old-format file may have none.
    auto ticket = t->currentToken();
    if (ticket && ticket->isInitialized()) {
      auto b = CloseFileRequest::builder();
      b.setFileName(t->fileName).setFileToken(ticket).setSessionId(sessionID()).setPartition(t->partition);
      if (auto close = tryBuild(b, "CloseFileRequest")) {
        auto reply = postToFileServer<CloseFileResponse>("/closefile", close->data(), true);
        closed = reply && reply->error()->code() == 0;
      }
    }
  }
  bool ok = response.status == 200 && (t->oldFormat || (headerDecoded && closed));
  // The body reaches the destination only now, and only for a good download:
  // a failed one leaves whatever was there.
  if (ok) {
    if (!HttpClient::commitDownload(response, t->savePath)) {
      vlog("requestReadFinished: the download could not be moved into place");
      ok = false;
    }
  } else {
    HttpClient::discardDownload(response);
  }
  int result = ok ? TransferResultSucceeded : TransferResultFailed;
  if (auto delegate = t->result.lock()) delegate->readRequestDidFinish(result);
  finishTransfer(t);
}

void VondSvrManager::requestReadFailed(const std::shared_ptr<Transfer>& t, const HttpResponse& response) {
  vlog("requestReadFailed: %s", platform::httpErrorName(response.error));
  int result = t->cancelled ? TransferResultCancelled : TransferResultFailed;
  if (auto delegate = t->result.lock()) delegate->readRequestDidFinish(result);
  finishTransfer(t);
}

// ------------------------------------------------------------------- upload

void VondSvrManager::reportWrite(const std::shared_ptr<Transfer>& t, int result,
                                 std::shared_ptr<const FileInfo3> file, bool post) {
  auto deliver = [t, result, file = std::move(file)] {
    if (auto delegate = t->result.lock()) delegate->writeRequestDidFinish(result, file, t->currentToken());
  };
  if (post)
    RunLoop::main().post(std::move(deliver));
  else
    deliver();
}

bool VondSvrManager::writeFileSvrProc(const std::string& parentId, const std::string& fileName, uint64_t fileSize,
                                      const std::string& fileHash,
                                      std::weak_ptr<RZHttpProgressDelegate> progressDelegate,
                                      std::weak_ptr<RZHttpRequestDelegate> resultDelegate,
                                      const std::string& writeFilePath, int partition, std::optional<int>* openCode) {
  if (openCode) *openCode = std::nullopt;
  auto t = std::make_shared<Transfer>(false);
  t->progress = std::move(progressDelegate);
  t->result = resultDelegate;
  t->fileName = fileName;
  t->savePath = writeFilePath;
  t->partition = partition;
  track(t);
  isDown_ = false;
  // Given up before the request started: reported as cancelled.
  auto cancelled = [&](bool holdsSlot) {
    if (holdsSlot) releaseSlot();
    reportWrite(t, TransferResultCancelled, nullptr, true);
    untrack(*t);
    return true;
  };
  if (!waitForSlot(*t, true)) return cancelled(false);
  auto giveUp = [&] {
    releaseSlot();
    untrack(*t);
    return false;
  };
  partitionID_ = partition;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    resultDelegate_ = resultDelegate;
  }
  if (isCancelled(*t)) return cancelled(true);

  auto b = OpenWriteRequest::builder();
  b.setSessionId(sessionID())
      .setParentId(parentId)
      .setFileName(fileName)
      .setFileSize(static_cast<int64_t>(fileSize))
      .setFileHash(fileHash)
      .setOption(1)
      .setPartition(partition);
  auto request = tryBuild(b, "OpenWriteRequest");
  if (!request) return giveUp();
  auto reply = postToFileServer<OpenWriteResponse>("/openwrite", request->data(), true);
  if (!reply) return giveUp();
  if (int code = reply->error()->code(); code != 0) {
    if (openCode) *openCode = code;
    return giveUp();
  }
  if (!reply->hasFileToken()) return giveUp();
  std::shared_ptr<const FileToken> ticket = reply->fileToken();
  t->setToken(ticket);
  setFileToken(ticket);
  if (reply->fileExists() != 0) {
    // Already on the service: nothing is sent to a block node.
    releaseSlot();
    reportWrite(t, TransferResultSucceeded, nullptr, true);
    untrack(*t);
    return true;
  }
  if (isCancelled(*t)) return cancelled(true);

  auto qb = QueryRequest::builder();
  qb.setFileToken(ticket);
  auto query = tryBuild(qb, "QueryRequest");
  if (!query) return giveUp();
  auto queryBody = VondGlobalsCls::sharedManager().httpPostUrl(
      AppEnvironment::shared().nodeUrl(ticket->siteId()) + "/query", std::nullopt, "c",
      VondGlobalsCls::genEncodeBase64Data(query->data()));
  auto queryReply = decodeReply<QueryResponse>(queryBody, "/query");
  if (!queryReply) return giveUp();
  setErrCode(queryReply->error()->code());
  if (int code = queryReply->error()->code(); code != 0) {
    if (openCode) *openCode = code;
    return giveUp();
  }
  if (isCancelled(*t)) return cancelled(true);

  auto wb = WriteRequest::builder();
  wb.setFileToken(ticket);
  auto write = tryBuild(wb, "WriteRequest");
  if (!write) return giveUp();
  HttpRequest http;
  http.url = AppEnvironment::shared().nodeUrl(queryReply->fudNodeId()) + "/write";
  http.method = "POST";
  http.headers.emplace_back("c", VondGlobalsCls::genEncodeBase64Data(write->data()));
  http.userAgent = kVondUserAgent;
  http.multipartFile = HttpRequest::FilePart{"file", writeFilePath, "", ""};
  setFileName(fileName);
  startTransfer(t, std::move(http));
  return true;
}

void VondSvrManager::requestWriteFinished(const std::shared_ptr<Transfer>& t, const HttpResponse& response) {
  bool ok = false;
  std::shared_ptr<const FileInfo3> record;
  std::string header = response.header(kVondRetHeader);
  if (response.hasHeader(kVondRetHeader) && header.size() >= kMinWriteRetLength) {
    auto raw = VondGlobalsCls::genDecodeBase64Data(header);
    auto ret = raw ? WriteResponse::tryParseFromData(*raw) : nullptr;
    if (!ret) vlog("requestWriteFinished: %s not decodable", kVondRetHeader);
    if (ret) setErrCode(ret->error()->code());
    if (ret && ret->hasFileToken()) {
      std::shared_ptr<const FileToken> written = ret->fileToken();
      t->setToken(written);
      setFileToken(written);
      auto b = CloseFileRequest::builder();
      b.setFileName(t->fileName).setFileToken(written).setSessionId(sessionID()).setOption(1).setPartition(t->partition);
      if (auto close = tryBuild(b, "CloseFileRequest")) {
        auto reply = postToFileServer<CloseFileResponse>("/closefile", close->data(), true);
        if (reply) {
          int code = reply->error()->code();
          if (code == 0 || code == kErrCodeAlreadyExists) {
            record = reply->file();
            setFileInfo(record);
            ok = true;
          }
        }
      }
    }
  }
  reportWrite(t, ok ? TransferResultSucceeded : TransferResultFailed, ok ? record : nullptr, false);
  finishTransfer(t);
}

void VondSvrManager::requestWriteFailed(const std::shared_ptr<Transfer>& t, const HttpResponse& response) {
  vlog("requestWriteFailed: %s", platform::httpErrorName(response.error));
  reportWrite(t, t->cancelled ? TransferResultCancelled : TransferResultFailed, nullptr, false);
  setErrCode(platform::httpErrorCode(response.error));  // after the delegate was told
  finishTransfer(t);
}

// -------------------------------------------------- fetch by ticket, open URLs

bool VondSvrManager::getFileWithFileToken(const std::shared_ptr<const FileToken>& token, const std::string& savePath,
                                          int thumbsType) {
  if (!token || !token->isInitialized()) return false;
  auto b = ReadRequest::builder();
  b.setFileToken(token).setThumb(thumbsType);
  auto read = tryBuild(b, "ReadRequest");
  if (!read) return false;
  HttpRequest http;
  http.url = AppEnvironment::shared().nodeUrl(nodeOf(*token)) + "/read?c=" +
             VondGlobalsCls::getUrlEncode(VondGlobalsCls::genEncodeBase64Data(read->data()));
  http.method = "GET";
  http.userAgent = kVondUserAgent;
  http.downloadTo = savePath;
  applyTimeouts(http);
  HttpResponse response = HttpClient::send(http);
  if (response.completed && response.status == 200) {
    if (HttpClient::commitDownload(response, savePath)) return true;
    vlog("%s could not be moved into place", savePath.c_str());
    return false;
  }
  vlog("retcode:%d", response.status);
  HttpClient::discardDownload(response);
  return false;
}

std::optional<std::string> VondSvrManager::getFileUrlByFileInfo(const FileInfo3& info, int partition) {
  return getFileUrlByIds(info.parentId(), info.id(), info.name(), std::nullopt, partition);
}

std::optional<std::string> VondSvrManager::getFileUrlByIds(const std::string& parentId, const std::string& fileId,
                                                           const std::string& fileName, std::optional<int> thumbType,
                                                           int partition) {
  auto b = OpenReadRequest::builder();
  b.setSessionId(sessionID()).setParentId(parentId).setFileId(fileId).setFileName(fileName).setPartition(partition);
  auto request = tryBuild(b, "OpenReadRequest");
  if (!request) return std::nullopt;
  auto reply = postToFileServer<OpenReadResponse>("/openread", request->data(), false);
  if (!reply || reply->error()->code() != 0) return std::nullopt;
  std::shared_ptr<const FileToken> ticket = reply->fileToken();
  if (ticket->siteId() != 0) {
    if (!ticket->isInitialized()) return std::nullopt;
    auto rb = ReadRequest::builder();
    rb.setFileToken(ticket);
    if (thumbType) rb.setThumb(*thumbType);
    auto read = tryBuild(rb, "ReadRequest");
    if (!read) return std::nullopt;
    // "c" carries the Base64 text as it is; the name is percent-encoded.
    return AppEnvironment::shared().nodeUrl(nodeOf(*ticket)) + "/read" + "?c=" +
           VondGlobalsCls::genEncodeBase64Data(read->data()) + "&filename=" + VondGlobalsCls::getUrlEncode(fileName) +
           "&action_type=open";
  }
  const auto* blocks = reply->blockUrlsList();
  if (!blocks || blocks->size() != 1) return std::nullopt;
  if (!isHttpAddress(blocks->front())) {
    vlog("getFileUrlByFileInfo: block address refused (not http or https)");
    return std::nullopt;
  }
  return blocks->front();
}

bool VondSvrManager::getFileWithParentId(const std::string& parentId, const std::string& fileId,
                                         const std::string& savePath, int /*thumbsType*/, int partition) {
  auto t = std::make_shared<Transfer>(true);
  waitForSlot(*t, false);
  std::string name = platform::FileManager::displayName(savePath);
  auto start = std::chrono::steady_clock::now();
  auto b = OpenReadRequest::builder();
  b.setSessionId(sessionID()).setParentId(parentId).setFileId(fileId).setFileName(name).setPartition(partition);
  auto request = tryBuild(b, "OpenReadRequest");
  auto reply = request ? postToFileServer<OpenReadResponse>("/openread", request->data(), false) : nullptr;
  vlog("OpenReadRequest %f", secondsSince(start));
  if (!reply || reply->error()->code() != 0) {
    releaseSlot();
    return false;
  }
  std::shared_ptr<const FileToken> ticket = reply->fileToken();
  HttpRequest http;
  http.method = "POST";
  http.hasBody = true;
  http.userAgent = std::nullopt;
  http.downloadTo = savePath;
  if (ticket->siteId() != 0) {
    auto rb = ReadRequest::builder();
    rb.setFileToken(ticket);
    auto read = ticket->isInitialized() ? tryBuild(rb, "ReadRequest") : nullptr;
    if (!read) {
      releaseSlot();
      return false;
    }
    http.url = AppEnvironment::shared().nodeUrl(nodeOf(*ticket)) + "/read";
    http.headers.emplace_back("c", VondGlobalsCls::genEncodeBase64Data(read->data()));
  } else {
    const auto* blocks = reply->blockUrlsList();
    size_t count = blocks ? blocks->size() : 0;
    if (count >= 2) setErrCode(kErrCodeOldFormatBlocks);
    if (count != 1 || !isHttpAddress(blocks->front())) {
      releaseSlot();
      return false;
    }
    http.url = blocks->front();
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    fileToken_ = ticket;
    fileName_ = name;
  }
  isInHttpRequest_ = true;
  applyTimeouts(http);
  HttpResponse response = HttpClient::send(http);
  if (response.completed && response.status == 200)
    HttpClient::commitDownload(response, savePath);
  else
    HttpClient::discardDownload(response);
  isInHttpRequest_ = false;
  releaseSlot();
  if (response.completed) vlog("response %d", response.status);
  return true;
}

}  // namespace vond
