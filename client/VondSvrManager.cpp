// The service client's properties and sign-in: the session and the kept
// records, the login server's three exchanges and the sign-in result. The
// file-server operations are in VondSvrManager_FileServer.cpp, the
// block-node transfers in VondSvrManager_Transfers.cpp.
#include "client/VondSvrManager.h"

#include <utility>

#include "client/HttpsDataPoster.h"
#include "client/ResourceManager.h"
#include "client/VondGlobalsCls.h"
#include "client/VondSvrManager_Internal.h"
#include "platform/core/AppEnvironment.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/net/HttpRequest.h"
#include "loginsvr.msg.h"

namespace vond {

using platform::AppEnvironment;
using platform::HttpRequest;
using platform::HttpTransfer;
using platform::RunLoop;
using platform::vlog;
using svr::decodeReply;
using svr::tryBuild;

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
  poster->finishedTransferTarget(
      std::shared_ptr<void>(this, [](void*) {}),
      [this, handler](const std::optional<std::string>& reply) { (this->*handler)(reply); });
  poster->sendData(body);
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

}  // namespace vond
