/*
 * Gives the client its blocking HTTP exchanges, its digests and Base64, the upload names derived
 * from asset URLs, and its reachability tests. Each HTTP method fills a request, sends it on the
 * calling thread and turns the response into an optional; they differ in the headers they send and
 * in whether a status other than 200 still counts as a reply. The text helpers are static and keep
 * nothing between calls, and the network tests read the flags afresh at each call.
 */
#include "client/VondGlobalsCls.h"

#include <chrono>
#include <utility>
#include <vector>

#include "platform/core/AppEnvironment.h"
#include "platform/core/DateFormatter.h"
#include "platform/core/Digest.h"
#include "platform/net/HttpClient.h"
#include "client/HttpsDataPoster.h"
#include "platform/net/Reachability.h"
#include "platform/core/UrlEncoding.h"

namespace vond {

using platform::HttpClient;
using platform::HttpRequest;
using platform::HttpResponse;

namespace {

constexpr const char* kFormContentType = "application/x-www-form-urlencoded";

// Empty pieces are kept: "a&&b" gives "a", "" and "b", and an empty text gives one empty piece.
// The result therefore has at least one element, which is what lets callers use front() and back()
// unchecked. The pieces are views into `text` and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t pos = text.find(sep, start);
    parts.push_back(text.substr(start, pos == std::string_view::npos ? std::string_view::npos : pos - start));
    if (pos == std::string_view::npos) break;
    start = pos + 1;
  }
  return parts;
}

}  // namespace

VondGlobalsCls& VondGlobalsCls::sharedManager() {
  static VondGlobalsCls instance;
  return instance;
}

std::string VondGlobalsCls::genMd5(std::string_view text) { return platform::md5Hex(text); }

// Encodes the 16 raw digest bytes, not the hex text that genMd5 returns, so the two results are
// not interchangeable.
std::string VondGlobalsCls::getVondPassword(std::string_view text) {
  return platform::base64Encode(platform::md5(text));
}

std::string VondGlobalsCls::genEncodeBase64Data(std::string_view bytes) { return platform::base64Encode(bytes); }

std::optional<std::string> VondGlobalsCls::genDecodeBase64Data(std::string_view text) {
  // Read as unsigned char, because where plain char is signed a byte such as 0xC3 would be
  // negative and pass the test.
  for (unsigned char c : text)
    if (c >= 0x80) return std::nullopt;
  return platform::base64Decode(text);
}

std::string VondGlobalsCls::genEncodeBase64(std::string_view text) { return platform::base64Encode(text); }

std::optional<std::string> VondGlobalsCls::genDecodeBase64(std::string_view text) {
  auto bytes = genDecodeBase64Data(text);
  if (!bytes) return std::nullopt;
  // Decoded bytes "ab", zero, "cd" come back as "ab"; binary content has to go through
  // genDecodeBase64Data to stay whole.
  size_t zero = bytes->find('\0');
  if (zero != std::string::npos) bytes->resize(zero);
  return bytes;
}

std::string VondGlobalsCls::genSha1(std::string_view text) { return platform::hexLower(platform::sha1(text)); }

std::optional<std::string> VondGlobalsCls::httpPostUrl(const std::string& url, const std::string& postdata) {
  HttpRequest request;
  request.url = url;
  request.method = "POST";
  request.body = postdata;
  request.hasBody = true;  // Content-Length goes out, "0" for an empty body
  request.headers.emplace_back("Content-Type", kFormContentType);
  request.userAgent = kVondUserAgent;
  HttpResponse response = HttpClient::send(request);
  // A failed exchange and a status such as 404 look the same to the caller.
  if (!response.completed || response.status != 200) return std::nullopt;
  // The body is a member of a local, which a plain return would copy; the move avoids duplicating
  // a large download.
  return std::move(response.body);
}

std::optional<std::string> VondGlobalsCls::httpGetUrl(const std::string& url) {
  // Escaping happens here and only here, so a URL with encoded parts belongs in httpGetEncodedUrl
  // instead.
  return httpGetEncodedUrl(platform::urlEncodeIllegal(url));
}

std::optional<std::string> VondGlobalsCls::httpGetEncodedUrl(const std::string& url) {
  HttpRequest request;
  request.url = url;
  request.method = "GET";
  request.headers.emplace_back("Content-Type", kFormContentType);
  request.userAgent = kVondUserAgent;
  HttpResponse response = HttpClient::send(request);
  if (!response.completed || response.status != 200) return std::nullopt;
  return std::move(response.body);
}

std::optional<std::string> VondGlobalsCls::httpPostUrl(const std::string& url,
                                                       const std::optional<std::string>& postdata,
                                                       const std::string& headkey,
                                                       const std::string& headerValue) {
  HttpRequest request;
  request.url = url;
  request.method = "POST";
  request.headers.emplace_back(headkey, headerValue);
  request.headers.emplace_back("Content-Type", kFormContentType);
  request.body = postdata.value_or(std::string());
  request.hasBody = true;
  request.userAgent = std::nullopt;  // the platform's default User-Agent
  HttpResponse response = HttpClient::send(request);
  // The status is not looked at, so the body of an error reply is returned like any other, and the
  // caller must tell them apart by content.
  if (!response.completed) return std::nullopt;
  return std::move(response.body);
}

std::optional<std::pair<int, std::string>> VondGlobalsCls::httpPostForm(
    const std::string& url, const std::vector<std::pair<std::string, std::string>>& fields) {
  HttpRequest request;
  request.url = url;
  request.method = "POST";
  // The fields are handed over unencoded and no body or Content-Type is set here; turning them
  // into a form is left to HttpClient.
  request.formFields = fields;
  request.userAgent = std::nullopt;  // the platform's default User-Agent
  HttpResponse response = HttpClient::send(request);
  if (!response.completed) return std::nullopt;
  return std::make_pair(response.status, std::move(response.body));
}

std::optional<std::string> VondGlobalsCls::httpsPostUrl(const std::string& url, const std::string& postdata) {
  HttpsDataPoster::postToURL(url)->sendData(postdata);
  return std::nullopt;
}

std::string VondGlobalsCls::getUrlEncode(std::string_view text) { return platform::urlEncodeComponent(text); }

// With "a?id=ABC123&ext=JPG" the stem gets "123" and the name ends in "_123.JPG". With no query at
// all it ends in "_000." and the default extension, or "png" when that is empty too.
std::string VondGlobalsCls::getFileNameByURL(const std::string& url, const std::string& defaultExt) {
  std::string stem = platform::formatDate("yyMMdd_HHmmss_", std::chrono::system_clock::now());
  std::string_view query;
  if (size_t q = url.find('?'); q != std::string::npos) {
    query = std::string_view(url).substr(q + 1);
    // A fragment would otherwise become part of the last value and so of the file name.
    if (size_t hash = query.find('#'); hash != std::string_view::npos) query = query.substr(0, hash);
  }
  bool sawId = false;
  std::string ext;
  if (!query.empty()) {
    for (std::string_view pair : split(query, '&')) {
      std::vector<std::string_view> kv = split(pair, '=');
      std::string_view key = kv.front();
      std::string_view value = kv.back();
      if (key == "id") {
        sawId = true;
        // The length test matters: for a value under three characters the unsigned subtraction
        // would wrap and substr would throw. Such a value is used whole.
        stem += std::string(value.size() > 3 ? value.substr(value.size() - 3) : value);
      } else if (key == "ext") {
        ext = std::string(value);
      }
    }
  }
  if (!sawId) stem += "000";
  if (ext.empty()) ext = defaultExt.empty() ? std::string("png") : defaultExt;
  return stem + "." + ext;
}

bool VondGlobalsCls::examineNetWorkStatus() {
  auto flags = platform::Reachability::flagsForHost(platform::AppEnvironment::shared().reachabilityHost());
  // A route that still needs a connection to be set up counts as no network here.
  return flags.reachable && !flags.connectionRequired;
}

bool VondGlobalsCls::examineNetWorkIsWifi() {
  auto flags = platform::Reachability::flagsForHost(platform::AppEnvironment::shared().reachabilityHost());
  return flags.reachable && !flags.connectionRequired && !flags.cellular;
}

bool VondGlobalsCls::isWIFINetWork() {
  // Asks about the default route instead of the configured host, and unlike examineNetWorkIsWifi
  // it ignores connectionRequired.
  auto flags = platform::Reachability::flagsForDefaultRoute();
  return flags.reachable && !flags.cellular;
}

bool VondGlobalsCls::currentNetStatus() {
  auto flags = platform::Reachability::flagsForDefaultRoute();
  return flags.reachable ? flags.connectionRequired : false;
}

}  // namespace vond
