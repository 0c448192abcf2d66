/*
 * Runs one exchange per call on the calling thread and moves its response out. A download stays in
 * its temporary file until the caller commits or discards it.
 */
#include "platform/net/HttpClient.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/net/HttpExchange.h"
#include "platform/core/Log.h"

namespace vond::platform {

HttpResponse HttpClient::send(const HttpRequest& request) {
  detail::HttpExchange exchange(request);
  // When prepare() fails it has already put the error into the response, so nothing is performed.
  if (exchange.prepare()) exchange.finish(curl_easy_perform(exchange.easy()));
  return std::move(exchange.response());
}

bool HttpClient::commitDownload(const HttpResponse& response,
                                const std::filesystem::path& destination) {
  if (response.downloadedTemp.empty()) return false;
  if (std::rename(response.downloadedTemp.c_str(), destination.c_str()) != 0) {
    vlog("cannot move the download to %s: %s", destination.c_str(), std::strerror(errno));
    // This comes after the log line because removing the file may change errno.
    discardDownload(response);
    return false;
  }
  return true;
}

void HttpClient::discardDownload(const HttpResponse& response) {
  if (!response.downloadedTemp.empty()) std::remove(response.downloadedTemp.c_str());
}

std::string HttpClient::defaultUserAgent() { return detail::defaultUserAgent(); }

}  // namespace vond::platform
