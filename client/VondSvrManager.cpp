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

// The records start as default instances, so a getter's result can be dereferenced before any
// reply has come.
VondSvrManager::VondSvrManager()
    : userInfo_(UserInfo3::defaultInstance()),
      fileInfo_(FileInfo3::defaultInstance()),
      userLink_(UserLink::defaultInstance()),
      fileToken_(FileToken::defaultInstance()) {}

// ---------------------------------------------------------------- properties

namespace {
// A kept record is never null: the message's default instance stands for none.
template <class Message>
std::shared_ptr<const Message> orDefault(std::shared_ptr<const Message> m) {
  return m ? std::move(m) : Message::defaultInstance();
}
}  // namespace

void VondSvrManager::setSessionID(const std::string& sessionId) {
  // Registered before it is stored, so the id is already listed as a log secret when another
  // thread can first read it.
  if (!sessionId.empty()) platform::addLogSecret(sessionId);
  sessionID_.set(sessionId);
}
void VondSvrManager::setVondUserInfo(std::shared_ptr<const UserInfo3> info) {
  userInfo_.set(orDefault(std::move(info)));
}
void VondSvrManager::setFileInfo(std::shared_ptr<const FileInfo3> info) {
  fileInfo_.set(orDefault(std::move(info)));
}
void VondSvrManager::setUserLink(std::shared_ptr<const UserLink> link) {
  userLink_.set(orDefault(std::move(link)));
}
void VondSvrManager::setFileToken(std::shared_ptr<const FileToken> token) {
  fileToken_.set(orDefault(std::move(token)));
}

void VondSvrManager::setLowSpeedAbortForTests(long bytesPerSecond, long seconds) {
  lowSpeed_.set({bytesPerSecond, seconds});
}

// The id that ResourceManager keeps for reloginSvrProc is not touched, nor are the error code and
// the file, link and ticket records.
void VondSvrManager::clearSession() {
  sessionID_.set(std::string());
  isUserLogin_ = false;
  setVondUserInfo(nullptr);
}

// Also drops the sign-in receiver and the low-speed limits. The transfer slot and the tracked
// transfers are left alone, so a test has to let its transfers end first.
void VondSvrManager::resetForTests() {
  sessionID_.set(std::string());
  setVondUserInfo(nullptr);
  setFileInfo(nullptr);
  setUserLink(nullptr);
  setFileToken(nullptr);
  fileName_.set(std::string());
  login_.set({});
  lowSpeed_.set({});
  retCode_ = 0;
  isUserLogin_ = false;
}

// Both values must be above 0 to count: a limit of 1000 with a time of 0 leaves the request as it
// was.
void VondSvrManager::applyTimeouts(HttpRequest& request) const {
  LowSpeed abort = lowSpeed_.get();
  if (abort.limit > 0 && abort.time > 0) {
    request.lowSpeedLimit = abort.limit;
    request.lowSpeedTime = abort.time;
  }
}

// ------------------------------------------------------------------ sign-in

void VondSvrManager::setFinishedLoginTarget(const void* target) {
  // The pointer only serves as a switch: performLoginResult tests it for null and never
  // dereferences it.
  login_.with([&](LoginReceiver& r) { r.target = target; });
}
void VondSvrManager::setFinishedLoginAction(std::function<void(int)> action) {
  // The old action goes after the lock is released.
  login_.with([&](LoginReceiver& r) { std::swap(r.action, action); });
}

void VondSvrManager::performLoginResult(int status) {
  // After a zero delay; the receiver is looked up when the turn comes, so a
  // receiver that went away in between is not called.
  RunLoop::main().post([this, status] {
    // The action is copied out under the lock and called after it, so it may itself change the
    // target or the action.
    auto action = login_.with([](const LoginReceiver& r) {
      return r.target ? r.action : std::function<void(int)>();
    });
    if (action) action(status);
  });
}

// Shared by the three exchanges, which differ only in path, body and handler. The handler is a
// member function that gets the reply bytes, or nullopt when there are none.
void VondSvrManager::postLogin(const char* path, const std::string& body,
                               void (VondSvrManager::*handler)(const std::optional<std::string>&)) {
  auto poster = HttpsDataPoster::postToURL(AppEnvironment::shared().loginUrl() + path);
  if (LowSpeed abort = lowSpeed_.get(); abort.limit > 0 && abort.time > 0)
    poster->setLowSpeedAbort(abort.limit, abort.time);
  // The client lives for the whole run: the target is held without owning it.
  poster->finishedTransferTarget(
      std::shared_ptr<void>(this, [](void*) {}),
      [this, handler](const std::optional<std::string>& reply) { (this->*handler)(reply); });
  poster->sendData(body);
}

// Signs in with the stored account. A missing name or password becomes an empty string and the
// request is still tried; the password itself is not sent, only its digest.
void VondSvrManager::loginSvrProc() {
  auto& settings = ResourceManager::sharedManager();
  std::string user = settings.userName().value_or(std::string());
  std::string password = settings.userPassword().value_or(std::string());
  std::string digest = VondGlobalsCls::getVondPassword(password);
  // Both forms are registered before the request is built, since the digest travels in the
  // message. An empty password is skipped, and its digest with it.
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
    // A request that cannot be built ends like one without a reply, so the receiver still hears a
    // result.
    handleLoginResponse(std::nullopt);
    return;
  }
  postLogin("/login", request->data(), &VondSvrManager::handleLoginResponse);
}

// Status 20 is what the receiver hears unless the service answered code 0; errCode then tells the
// cases apart. A reply with code 5 gives errCode 5 and status 20, while code 0 with status 3 gives
// 0 and 3. A failure leaves the session and the signed-in flag as they were.
void VondSvrManager::handleLoginResponse(const std::optional<std::string>& reply) {
  int status = 20;
  auto response = decodeReply<LoginResponse>(reply, "/login");
  if (response) {
    int code = response->error()->code();
    setErrCode(code);
    if (code == 0) {
      setSessionID(response->sessionId());
      // The id and the status are kept here for a later run of reloginSvrProc, whose handler reads
      // both back.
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

// Tries to resume the stored session without the password. The stored id becomes the current one
// before the server has confirmed it, but isUserLogin_ changes only in the handler. With nothing
// stored, an empty id is used.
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

// A missing reply or a code other than 0 falls back to the full sign-in. No result is posted on
// that path, because handleLoginResponse posts it; the receiver so hears one result per attempt.
// The error code set here is then overwritten by that sign-in's own.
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
  // Read again from the settings, as the current id may have been cleared while the request was
  // under way.
  setSessionID(ResourceManager::sharedManager().vondSessionID().value_or(std::string()));
  isUserLogin_ = true;
  // The status is the one saved by the last full sign-in; this reply only supplies the code.
  performLoginResult(ResourceManager::sharedManager().loginStatus());
  vlog("loginSvrProcSussess");
}

// Nothing changes locally until the server has answered, and the sign-in receiver is not told. If
// the request cannot be built, the call ends without any effect on the session.
void VondSvrManager::logoutSvrProc() {
  auto builder = LogoutRequest::builder();
  builder.setSessionId(sessionID());
  auto request = tryBuild(builder, "LogoutRequest");
  if (!request) return;
  postLogin("/logout", request->data(), &VondSvrManager::handleLogoutResponse);
}

void VondSvrManager::handleLogoutResponse(const std::optional<std::string>& reply) {
  auto response = decodeReply<LogoutResponse>(reply, "/logout");
  // Unlike the sign-in handlers, this one leaves errCode alone when no usable reply came, and the
  // session stays.
  if (!response) return;
  int code = response->error()->code();
  setErrCode(code);
  // Only code 0 ends the session here. The kept account record stays, which clearSession would
  // also drop.
  if (code == 0) {
    setSessionID(std::string());
    isUserLogin_ = false;
  }
}

}  // namespace vond
