#pragma once
// Internal to the HTTP client: one request turned into a configured libcurl
// easy handle, and the reply gathered from its callbacks. HttpClient drives it
// with curl_easy_perform, HttpTransfer on the shared curl-multi thread.

#include <curl/curl.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"

namespace vond::platform::detail {

void ensureCurlGlobalInit();
HttpError errorFromCurl(CURLcode rc);
std::string defaultUserAgent();

class HttpExchange {
 public:
  explicit HttpExchange(HttpRequest request);
  ~HttpExchange();
  HttpExchange(const HttpExchange&) = delete;
  HttpExchange& operator=(const HttpExchange&) = delete;

  // Makes the easy handle and, for a download, the temporary file. False
  // when the request cannot be sent; response().error says why.
  bool prepare();
  CURL* easy() const { return easy_; }
  const HttpRequest& request() const { return request_; }

  // Ends the exchange with libcurl's result: fills the response and, unless
  // it completed, closes and removes the temporary file. Called once.
  void finish(CURLcode rc);
  // Ends an exchange that never ran or was stopped (removes the temporary file).
  void abandon(HttpError error);

  HttpResponse& response() { return response_; }

  // Called on the thread driving the handle. onHeaders: once for the final
  // reply's header block (not for 1xx or followed redirects).
  std::function<void(const HttpResponse&)> onHeaders;
  // Byte counts as libcurl reports them (expected = 0 when unknown).
  std::function<void(int64_t sent, int64_t sendTotal, int64_t received, int64_t receiveTotal)>
      onProgress;

 private:
  static size_t writeCallback(char* data, size_t size, size_t n, void* self);
  static size_t uploadReadCallback(char* buffer, size_t size, size_t n, void* self);
  static int uploadSeekCallback(void* self, curl_off_t offset, int origin);
  static size_t headerCallback(char* data, size_t size, size_t n, void* self);
  static int progressCallback(void* self, curl_off_t dltotal, curl_off_t dlnow,
                              curl_off_t ultotal, curl_off_t ulnow);
  void headerLine(std::string line);
  bool openTemp();
  // Writes out what the write buffer holds; false (and writeFailed_) on an error.
  bool flushWrites();
  void closeTemp(bool keep);
  void fail(HttpError error, std::string message);

  HttpRequest request_;
  HttpResponse response_;
  CURL* easy_ = nullptr;
  curl_slist* headerList_ = nullptr;
  curl_mime* mime_ = nullptr;
  std::string formBody_;
  std::string userAgent_;
  std::string caFile_;
  char errorBuffer_[CURL_ERROR_SIZE] = {};

  // The multipart form's file, read while sending.
  int uploadFd_ = -1;
  curl_off_t uploadSize_ = 0, uploadOffset_ = 0;
  bool readFailed_ = false;

  int fd_ = -1;
  std::string tempPath_;
  bool writeFailed_ = false;
  std::unique_ptr<char[]> writeBuffer_;  // the body's next bytes for the file
  size_t buffered_ = 0;

  // Header block being read: a new status line starts a new block.
  int blockStatus_ = 0;
  std::vector<std::pair<std::string, std::string>> blockHeaders_;
  bool finalHeadersSeen_ = false;
  bool finished_ = false;
};

}  // namespace vond::platform::detail
