#pragma once
// One HTTP exchange as the client wants it: what is sent and where a download
// goes. Plain data; HttpClient (synchronous) and HttpTransfer (asynchronous)
// carry it out.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vond::platform {

struct HttpRequest {
  std::string url;             // only http and https are accepted
  std::string method = "GET";  // "GET" or "POST"

  // Sent in this order, duplicates kept. A header named here replaces the one
  // the client would add itself (for example "Content-Type").
  std::vector<std::pair<std::string, std::string>> headers;

  // The User-Agent text; nullopt sends the platform's default one.
  std::optional<std::string> userAgent;

  // A body of bytes. With hasBody and an empty body, "Content-Length: 0" goes
  // out. A POST without any body also sends an empty body.
  std::string body;
  bool hasBody = false;

  // URL-encoded form body ("a=1&b=2", Content-Type
  // "application/x-www-form-urlencoded"), in this order. Used when non-empty
  // and there is neither a body nor a multipart part.
  std::vector<std::pair<std::string, std::string>> formFields;

  // A multipart form: the text fields in order, then one file field whose
  // contents are streamed from disk while sending.
  struct FilePart {
    std::string fieldName;    // for example "file"
    std::string filePath;     // local file, read while sending
    std::string fileName;     // name given to the server; "" = the file's own name
    std::string contentType;  // "" = "application/octet-stream"
  };
  std::optional<FilePart> multipartFile;
  std::vector<std::pair<std::string, std::string>> multipartFields;

  // When set, the reply body is written to a temporary file for this path
  // (HttpResponse::downloadedTemp) instead of HttpResponse::body; the caller
  // moves it into place with HttpClient::commitDownload.
  std::filesystem::path downloadTo;

  // Seconds to wait for the connection (TCP and TLS handshake).
  double connectTimeout = 30;
  // A transfer slower than lowSpeedLimit bytes/s for lowSpeedTime seconds is
  // aborted with HttpError::TimedOut. There is no overall time limit.
  long lowSpeedLimit = 1;
  long lowSpeedTime = 60;
};

}  // namespace vond::platform
