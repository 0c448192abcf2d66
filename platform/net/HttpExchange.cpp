/*
 * Carries one HTTP request through libcurl and collects the reply in response_. prepare() sets up
 * the handle, the caller performs the transfer, and finish() or abandon() settles the outcome;
 * finished_ makes the first outcome final. libcurl's callbacks get the object's address, so it
 * must stay in place while the transfer runs. Body bytes go to response_.body, or through
 * writeBuffer_ to a temporary file when a download is open, and that file survives only a
 * completed exchange.
 */
#include "platform/net/HttpExchange.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "platform/core/AppEnvironment.h"
#include "platform/core/FileManager.h"
#include "platform/core/PosixIo.h"
#include "platform/core/UrlEncoding.h"

#ifndef VOND_NET_VERSION
// Used when the build does not define the version; the user agent then begins with "vond/0".
#define VOND_NET_VERSION "0"
#endif

namespace vond::platform::detail {
namespace {

// Larger than libcurl's 16 KiB default: fewer callbacks and writes per byte
// on fast links, still small per transfer.
constexpr long kReceiveBufferBytes = 256 * 1024;
constexpr long kSendBufferBytes = 256 * 1024;
// A body streamed to or from a file moves through buffers as large as
// libcurl takes (its upload buffer's limit is 2 MiB): each system call then
// moves a whole socket buffer's worth, which roughly halves the time per
// byte on a fast link. Only such transfers pay for that much memory.
constexpr long kFileReceiveBufferBytes = 4 * 1024 * 1024;
constexpr long kFileSendBufferBytes = 2 * 1024 * 1024;
// libcurl hands a body over in pieces of at most 16 KiB whatever its buffer
// size; gathered into 256 KiB before each write to the file, the file
// system's cost per call is paid sixteen times less often. Not more: the page
// cache takes a write's length as the size of the blocks of memory it asks
// for, and blocks of 1 MiB make the kernel compact memory when it is
// fragmented, which costs more than the calls saved.
constexpr size_t kFileWriteBufferBytes = 256 * 1024;
// A sixth redirect ends the exchange with TooManyRedirects.
constexpr long kMaxRedirects = 5;

// Header names compare without regard to case. The casts to unsigned char are needed because
// std::tolower is undefined for negative char values.
bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (std::tolower(x) != std::tolower(y)) return false;
  }
  return true;
}

// Line ends are cut from the back only, while blanks go from both sides: " 42\r\n" gives "42".
std::string trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n'))
    --e;
  return std::string(s.substr(b, e - b));
}

// Decides in headerLine() which replies may be passed over. 304 is not among them, so its headers
// are published as the final ones.
bool isFollowedRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

void ensureCurlGlobalInit() {
  static std::once_flag once;
  // Exchanges that start at the same time on several threads wait here until the one global
  // initialization is done.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Reduces libcurl's codes to the error kinds callers see. finish() consults its own failure flags
// first, because a failed upload read comes back from libcurl as CURLE_ABORTED_BY_CALLBACK, which
// would read as Cancelled here.
HttpError errorFromCurl(CURLcode rc) {
  switch (rc) {
    case CURLE_OK:
      return HttpError::None;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
      return HttpError::ConnectionFailed;
    case CURLE_OPERATION_TIMEDOUT:
      return HttpError::TimedOut;
    case CURLE_ABORTED_BY_CALLBACK:
      return HttpError::Cancelled;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_USE_SSL_FAILED:
      return HttpError::TlsFailure;
    case CURLE_URL_MALFORMAT:
      return HttpError::BadUrl;
    case CURLE_UNSUPPORTED_PROTOCOL:
      return HttpError::DisallowedScheme;
    case CURLE_TOO_MANY_REDIRECTS:
      return HttpError::TooManyRedirects;
    case CURLE_READ_ERROR:
    case CURLE_FILE_COULDNT_READ_FILE:
      return HttpError::ReadError;
    case CURLE_WRITE_ERROR:
      return HttpError::WriteError;
    default:
      return HttpError::Other;
  }
}

std::string defaultUserAgent() {
  std::string ua = "vond/" VOND_NET_VERSION;
  if (const curl_version_info_data* v = curl_version_info(CURLVERSION_NOW)) {
    ua += " libcurl/";
    ua += v->version;
  }
  return ua;
}

HttpExchange::HttpExchange(HttpRequest request) : request_(std::move(request)) {}

HttpExchange::~HttpExchange() {
  // A temporary file still open here belongs to an exchange that never settled, so it is deleted.
  // The easy handle goes before the mime parts and the header list because it refers to both.
  if (fd_ >= 0) closeTemp(false);
  if (easy_) curl_easy_cleanup(easy_);
  if (mime_) curl_mime_free(mime_);
  if (headerList_) curl_slist_free_all(headerList_);
  if (uploadFd_ >= 0) ::close(uploadFd_);
}

// Setting finished_ makes a later finish() or abandon() leave this error alone.
void HttpExchange::fail(HttpError error, std::string message) {
  finished_ = true;
  response_.completed = false;
  response_.error = error;
  response_.errorMessage = std::move(message);
}

// Returns false with the error already in response_, in which case the transfer must not be
// performed. Strings such as the form body are kept in members because libcurl may use them until
// the transfer ends.
bool HttpExchange::prepare() {
  ensureCurlGlobalInit();
  easy_ = curl_easy_init();
  if (!easy_) {
    fail(HttpError::Other, "cannot make a libcurl handle");
    return false;
  }
  CURL* h = easy_;
  curl_easy_setopt(h, CURLOPT_URL, request_.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are held to the same schemes as the first URL, so a reply pointing to a file:
  // address fails instead of being opened.
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
  // Without this libcurl may use signals for its timeouts, which does not work in a process with
  // several threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer_);
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");  // every encoding libcurl inflates
  // Zero or less leaves libcurl's default in force; 2.5 seconds becomes 2500 ms.
  if (request_.connectTimeout > 0)
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(request_.connectTimeout * 1000.0));
  // Both values are needed: with a limit of 100 and a time of 30, a transfer slower than 100 bytes
  // per second for 30 seconds ends as TimedOut.
  if (request_.lowSpeedLimit > 0 && request_.lowSpeedTime > 0) {
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, request_.lowSpeedLimit);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, request_.lowSpeedTime);
  }
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  // The value 2 requires the certificate to match the host name; the option above checks only its
  // chain.
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  caFile_ = std::filesystem::path(AppEnvironment::shared().caFile()).string();
  if (!caFile_.empty()) {
    // The configured file is then the only trust anchor.
    curl_easy_setopt(h, CURLOPT_CAINFO, caFile_.c_str());
    // Clearing the directory keeps libcurl's built-in certificate path from being searched as
    // well.
    curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
  }
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, request_.downloadTo.empty() ? kReceiveBufferBytes : kFileReceiveBufferBytes);
  curl_easy_setopt(h, CURLOPT_UPLOAD_BUFFERSIZE, request_.multipartFile ? kFileSendBufferBytes : kSendBufferBytes);

  userAgent_ = request_.userAgent ? *request_.userAgent : defaultUserAgent();
  curl_easy_setopt(h, CURLOPT_USERAGENT, userAgent_.c_str());

  bool hasExpect = false;
  for (const auto& [name, value] : request_.headers) {
    if (equalsIgnoreCase(name, "Expect")) hasExpect = true;
    // "Name;" sends an empty header; "Name:" would remove it instead.
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    // libcurl copies the line into the list, so the local string may go away after each round.
    headerList_ = curl_slist_append(headerList_, line.c_str());
  }
  // No "Expect: 100-continue" round trip before large bodies.
  if (!hasExpect) headerList_ = curl_slist_append(headerList_, "Expect:");
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headerList_);

  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &HttpExchange::writeCallback);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &HttpExchange::headerCallback);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
  // Progress reports are off by default, and progressCallback would not be called without this.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &HttpExchange::progressCallback);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);

  bool hasPayload = true;
  // The kinds of payload exclude each other in this order: multipart, raw body, form fields. A
  // request that sets several sends just the first that applies.
  if (request_.multipartFile || !request_.multipartFields.empty()) {
    mime_ = curl_mime_init(h);
    for (const auto& [name, value] : request_.multipartFields) {
      curl_mimepart* part = curl_mime_addpart(mime_);
      curl_mime_name(part, name.c_str());
      curl_mime_data(part, value.data(), value.size());
    }
    if (const auto& file = request_.multipartFile) {
      // Opened here, so that a missing file fails before any byte goes out;
      // read piece by piece while sending, straight into libcurl's buffer.
      struct stat st {};
      uploadFd_ = ::open(file->filePath.c_str(), O_RDONLY | O_CLOEXEC);
      if (uploadFd_ < 0 || ::fstat(uploadFd_, &st) != 0) {
        fail(HttpError::ReadError, "cannot read " + file->filePath + ": " + std::strerror(errno));
        return false;
      }
      // The size is fixed at this moment. It becomes the announced length of the part, and
      // uploadReadCallback never sends more, even if the file grows.
      uploadSize_ = st.st_size;
      ::posix_fadvise(uploadFd_, 0, 0, POSIX_FADV_SEQUENTIAL);
      curl_mimepart* part = curl_mime_addpart(mime_);
      curl_mime_name(part, file->fieldName.c_str());
      curl_mime_data_cb(part, uploadSize_, &HttpExchange::uploadReadCallback,
                        &HttpExchange::uploadSeekCallback, nullptr, this);
      // Without a name of its own the part takes the last component of the path: "/a/b.jpg" is
      // sent as "b.jpg".
      const std::string fileName = file->fileName.empty()
                                       ? std::filesystem::path(file->filePath).filename().string()
                                       : file->fileName;
      curl_mime_filename(part, fileName.c_str());
      curl_mime_type(part,
                     file->contentType.empty() ? "application/octet-stream" : file->contentType.c_str());
    }
    curl_easy_setopt(h, CURLOPT_MIMEPOST, mime_);
  } else if (request_.hasBody) {
    // The explicit size keeps libcurl from measuring the body as a C string, so zero bytes inside
    // it are sent too. POSTFIELDS does not copy, which is why the data must stay in request_.
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request_.body.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request_.body.data());
  } else if (!request_.formFields.empty()) {
    // Kept in a member because libcurl reads the encoded form from this memory during the
    // transfer.
    formBody_ = urlEncodeForm(request_.formFields);  // application/x-www-form-urlencoded
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(formBody_.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, formBody_.data());
  } else {
    hasPayload = false;
  }
  if (hasPayload) {
    // The payload options have already made this a POST. CUSTOMREQUEST changes only the method
    // word, so a PUT sends the same body in the same way.
    if (request_.method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request_.method.c_str());
  } else if (request_.method == "GET") {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else if (request_.method == "POST") {
    // An empty POST still says "Content-Length: 0".
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, "");
  } else {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request_.method.c_str());
  }

  // Opened as the last step, so that a failure above leaves no temporary file behind.
  if (!request_.downloadTo.empty() && !openTemp()) return false;
  return true;
}

// From here on an open fd_ is what sends body bytes to the file instead of to response_.body. The
// write buffer is made only for such downloads.
bool HttpExchange::openTemp() {
  std::filesystem::path temp;
  fd_ = FileManager::createTemporaryFile(request_.downloadTo, &temp);
  if (fd_ < 0) {
    fail(HttpError::WriteError, "cannot create a temporary file for " + request_.downloadTo.string() +
                                    ": " + std::strerror(errno));
    return false;
  }
  tempPath_ = temp.string();
  writeBuffer_ = std::make_unique<char[]>(kFileWriteBufferBytes);
  return true;
}

// The count is reset before writing, so bytes of a failed write are not tried again. writeFailed_
// stays set, and every later flush reports failure even with nothing buffered.
bool HttpExchange::flushWrites() {
  const size_t n = buffered_;
  buffered_ = 0;
  if (n > 0 && !writeFully(fd_, writeBuffer_.get(), n)) writeFailed_ = true;
  return !writeFailed_;
}

void HttpExchange::closeTemp(bool keep) {
  if (fd_ < 0) return;
  // close() can be the first call to report a delayed write error, so its result decides whether
  // the file counts as complete.
  bool ok = ::close(fd_) == 0;
  fd_ = -1;
  if (keep && ok) {
    response_.downloadedTemp = tempPath_;
  } else {
    ::unlink(tempPath_.c_str());
    // finish() has already marked the response as completed, and fail() takes that back when the
    // file could not be closed properly.
    if (keep) fail(HttpError::WriteError, "cannot write " + tempPath_);
  }
}

void HttpExchange::finish(CURLcode rc) {
  // An outcome set by fail() or abandon() stands, and the libcurl result is ignored.
  if (finished_) return;
  finished_ = true;
  long status = 0;
  // This also supplies the status when headerLine() published none, as when the redirect limit
  // ends the exchange on a 302. A status of 0 means no reply arrived and changes nothing.
  if (easy_ && curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status)
    response_.status = static_cast<int>(status);
  // A body that arrived whole but could not be written out fails as such.
  if (rc == CURLE_OK && fd_ >= 0 && !flushWrites()) rc = CURLE_WRITE_ERROR;
  if (rc == CURLE_OK) {
    response_.completed = true;
    response_.error = HttpError::None;
    closeTemp(true);
    return;
  }
  response_.completed = false;
  // The flags know more than the code: libcurl reports only that a callback stopped the transfer,
  // not which side failed.
  response_.error = writeFailed_  ? HttpError::WriteError
                    : readFailed_ ? HttpError::ReadError
                                  : errorFromCurl(rc);
  // The error buffer holds the more specific text when libcurl wrote one; otherwise the general
  // text for the code is used.
  response_.errorMessage = errorBuffer_[0] ? errorBuffer_ : curl_easy_strerror(rc);
  // A partial body is never handed out after a failure, while status and headers already received
  // remain.
  response_.body.clear();
  closeTemp(false);
}

// Settles the exchange without a libcurl result. Any partial download is deleted, and the error
// message is left as it was.
void HttpExchange::abandon(HttpError error) {
  if (finished_) return;
  finished_ = true;
  closeTemp(false);
  response_.completed = false;
  response_.error = error;
  response_.body.clear();
}

size_t HttpExchange::writeCallback(char* data, size_t size, size_t n, void* p) {
  auto* self = static_cast<HttpExchange*>(p);
  size_t total = size * n;
  // With no file open the body gathers in memory.
  if (self->fd_ < 0) {
    self->response_.body.append(data, total);
    return total;
  }
  // Returning 0 makes libcurl end the transfer with CURLE_WRITE_ERROR.
  if (self->buffered_ + total > kFileWriteBufferBytes && !self->flushWrites()) return 0;
  // With 250,000 bytes buffered, a piece of 16,384 would exceed 262,144, so the buffer was flushed
  // above and the piece starts it afresh. A piece as large as the whole buffer is written
  // directly. The buffer is empty by then, so the bytes keep their order.
  if (total >= kFileWriteBufferBytes) {
    if (!writeFully(self->fd_, data, total)) {
      self->writeFailed_ = true;
      return 0;
    }
    return total;
  }
  std::memcpy(self->writeBuffer_.get() + self->buffered_, data, total);
  self->buffered_ += total;
  return total;
}

size_t HttpExchange::uploadReadCallback(char* buffer, size_t size, size_t n, void* p) {
  auto* self = static_cast<HttpExchange*>(p);
  const size_t want = static_cast<size_t>(
      std::min<curl_off_t>(static_cast<curl_off_t>(size * n), self->uploadSize_ - self->uploadOffset_));
  // Zero tells libcurl that the part is complete. It is reached once the announced number of bytes
  // has been sent.
  if (want == 0) return 0;
  ssize_t got;
  do {
    got = ::read(self->uploadFd_, buffer, want);
  } while (got < 0 && errno == EINTR);
  // A file that shrank while being sent cannot fill the length already announced.
  if (got <= 0) {
    // The flag lets finish() report ReadError for what libcurl sees as a callback abort.
    self->readFailed_ = true;
    return CURL_READFUNC_ABORT;
  }
  self->uploadOffset_ += got;
  return static_cast<size_t>(got);
}

// libcurl rewinds the file when it must send the body again, for example after a redirect. The
// descriptor's position and uploadOffset_ have to move together, or the remaining length computed
// in uploadReadCallback would be wrong.
int HttpExchange::uploadSeekCallback(void* p, curl_off_t offset, int origin) {
  auto* self = static_cast<HttpExchange*>(p);
  if (origin != SEEK_SET || offset < 0 || offset > self->uploadSize_ ||
      ::lseek(self->uploadFd_, offset, SEEK_SET) < 0)
    return CURL_SEEKFUNC_FAIL;
  self->uploadOffset_ = offset;
  return CURL_SEEKFUNC_OK;
}

size_t HttpExchange::headerCallback(char* data, size_t size, size_t n, void* p) {
  auto* self = static_cast<HttpExchange*>(p);
  // The data has no terminating zero, so the string is built from its length. Returning any other
  // count than the one received would end the transfer.
  self->headerLine(std::string(data, size * n));
  return size * n;
}

int HttpExchange::progressCallback(void* p, curl_off_t dltotal, curl_off_t dlnow,
                                   curl_off_t ultotal, curl_off_t ulnow) {
  auto* self = static_cast<HttpExchange*>(p);
  // The upload figures are passed first, the reverse of libcurl's order. The totals are 0 while
  // libcurl does not know them.
  if (self->onProgress) self->onProgress(ulnow, ultotal, dlnow, dltotal);
  return 0;
}

// Gathers headers block by block and publishes just the final reply's. For a 302 with a Location
// followed by a 200, the first block is dropped at its blank line and cleared by the next status
// line, and the 200's blank line fills response_ and calls onHeaders.
void HttpExchange::headerLine(std::string line) {
  if (finalHeadersSeen_) return;  // trailers after the body
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (line.rfind("HTTP/", 0) == 0) {
    // A status line opens a new block (after 100 Continue or a redirect).
    blockHeaders_.clear();
    blockStatus_ = 0;
    size_t sp = line.find(' ');
    // In "HTTP/1.1 200 OK" the number starts after the first space, and atoi stops at the next
    // one, giving 200. A line without a space leaves 0.
    if (sp != std::string::npos) blockStatus_ = std::atoi(line.c_str() + sp + 1);
    return;
  }
  if (line.empty()) {
    // An interim reply such as 100 is not the answer, so its block ends without being published.
    if (blockStatus_ >= 100 && blockStatus_ < 200) return;
    if (isFollowedRedirect(blockStatus_)) {
      for (const auto& [name, value] : blockHeaders_)
        if (equalsIgnoreCase(name, "Location")) return;  // libcurl goes on to the next reply
    }
    // Set before onHeaders runs, so later header lines can no longer alter what was published. A
    // redirect status without a Location also arrives here and counts as final.
    finalHeadersSeen_ = true;
    response_.status = blockStatus_;
    response_.headers = blockHeaders_;
    if (onHeaders) onHeaders(response_);
    return;
  }
  if ((line[0] == ' ' || line[0] == '\t') && !blockHeaders_.empty()) {
    std::string& value = blockHeaders_.back().second;  // folded continuation line
    // The pieces are joined by one space whatever the indentation: "a" followed by a line "   b"
    // gives "a b".
    value.push_back(' ');
    value += trim(line);
    return;
  }
  size_t colon = line.find(':');
  if (colon == std::string::npos) return;
  // The split is at the first colon, so a value may contain more: "X: a:80" gives "X" and "a:80".
  // Repeated names stay separate entries in the order received.
  blockHeaders_.emplace_back(trim(std::string_view(line).substr(0, colon)),
                             trim(std::string_view(line).substr(colon + 1)));
}

}  // namespace vond::platform::detail
