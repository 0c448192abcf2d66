#pragma once
// Synchronous HTTP(S) on libcurl, and the downloads' move into place.

#include <filesystem>
#include <string>

#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"

namespace vond::platform {

class HttpClient {
 public:
  // Sends the request and blocks the calling thread until the exchange ends.
  // Usable from any thread, the main thread included (also inside an
  // HttpTransfer callback); concurrent calls are independent.
  static HttpResponse send(const HttpRequest& request);

  // Moves a completed download's temporary file to `destination`, replacing
  // what is there (one rename on the same file system). On failure the
  // temporary file is removed and the destination left as it was. False when
  // there is nothing to move or the move failed.
  static bool commitDownload(const HttpResponse& response,
                             const std::filesystem::path& destination);
  // Removes a completed download's temporary file without touching the
  // destination.
  static void discardDownload(const HttpResponse& response);

  // The User-Agent text of requests that do not name one.
  static std::string defaultUserAgent();
};

}  // namespace vond::platform
