#pragma once
// Outcome of one HTTP exchange and the client's error codes.

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vond::platform {

// Why an exchange did not complete. The values are stable: httpErrorCode()
// gives them as the integer that callers keep as "the HTTP client's error code".
enum class HttpError {
  None = 0,
  ConnectionFailed = 1,   // no connection, name not resolved, connection lost
  TimedOut = 2,           // connect time-out or low-speed abort
  TlsFailure = 3,         // handshake failed, certificate or host name refused
  Cancelled = 4,          // HttpTransfer::cancel()
  BadUrl = 5,             // the URL could not be parsed
  DisallowedScheme = 6,   // not http/https, also as a redirect target
  TooManyRedirects = 7,   // more than 5 redirects
  ReadError = 8,          // the upload's file could not be read
  WriteError = 9,         // the download's temporary file could not be written
  Other = 10,
};

int httpErrorCode(HttpError e);
const char* httpErrorName(HttpError e);  // "cancelled", "timed out", ...

struct HttpResponse {
  // True when a reply was received in full, whatever its status.
  bool completed = false;
  int status = 0;
  HttpError error = HttpError::None;
  std::string errorMessage;  // libcurl's text, for log lines; "" when completed

  // Headers of the final reply (after redirects), in arrival order.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;  // empty when the request had a download destination

  // The completed download, in a temporary file on the destination's file
  // system (FileManager::createTemporaryFile); empty when the request had no
  // destination or did not complete (then nothing is left on disk). Hand it
  // to HttpClient::commitDownload or discardDownload.
  std::filesystem::path downloadedTemp;

  // Case-insensitive lookup; the first of several. "" when absent.
  std::string header(std::string_view name) const;
  bool hasHeader(std::string_view name) const;
};

}  // namespace vond::platform
