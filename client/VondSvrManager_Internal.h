#pragma once
// What the three source files of the service client share (properties and
// sign-in, file-server operations, block-node transfers): the one place
// where a message that cannot be built becomes nullptr, reply decoding, and
// the file server's addresses. Included by VondSvrManager*.cpp only.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "client/VondGlobalsCls.h"
#include "client/VondSvrManager.h"
#include "messages/MessageError.h"
#include "platform/core/AppEnvironment.h"
#include "platform/core/Log.h"

namespace vond::svr {

// Builds a request; nullptr (with a log line) when a required field is
// missing, so an incomplete ticket can never take the client down.
template <class Builder>
auto tryBuild(Builder& builder, const char* what) -> decltype(builder.build()) {
  try {
    return builder.build();
  } catch (const MessageError& e) {
    platform::vlog("%s not built: %s", what, e.what());
    return nullptr;
  }
}

// The reply decoded from a body; nullptr for no body, an empty one or one
// that does not decode (logged).
template <class Reply>
std::shared_ptr<const Reply> decodeReply(const std::optional<std::string>& body, const char* what) {
  if (!body || body->empty()) return nullptr;
  auto reply = Reply::tryParseFromData(*body);
  if (!reply) platform::vlog("%s: reply not decodable (%zu bytes)", what, body->size());
  return reply;
}

inline std::string fileServer(const char* path) {
  return platform::AppEnvironment::shared().fileUrl() + path;
}

inline double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace vond::svr

namespace vond {

// Posts to the file server and decodes the reply; with keepCode the reply's
// code goes to errCode.
template <class Reply>
std::shared_ptr<const Reply> VondSvrManager::postToFileServer(const char* path,
                                                              const std::string& body,
                                                              bool keepCode) {
  auto reply = svr::decodeReply<Reply>(
      VondGlobalsCls::sharedManager().httpPostUrl(svr::fileServer(path), body), path);
  if (reply && keepCode) setErrCode(reply->error()->code());
  return reply;
}

}  // namespace vond
