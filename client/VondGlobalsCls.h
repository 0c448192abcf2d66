#pragma once
// The shared utility object: synchronous HTTP to the file server and the
// block nodes, digests and Base64 of the service messages, percent-encoding,
// upload names for photo-library assets, the network probe and one flag of
// the full-screen viewers.
//
// This header declares the plumbing half (VondGlobalsCls.cpp). The other half
// of the class (file kinds, size text, image operations) is written in
// VondGlobalsCls_Files.cpp by its own module, which declares its members
// without touching this file:
//   - VondGlobalsCls_Files.h, when present, is included before the class (its
//     own includes, constants and free types);
//   - VondGlobalsCls_Files.inc, when present, is included inside the class
//     body, in a public section (member declarations only).

#include <atomic>
#include <optional>
#include <string>
#include <string_view>

#include "client/VondGlobalsCls_Files.h"

namespace vond {

// Sent with the login-server and file-server requests and the block-node
// write and read requests (two blanks before "ios_vond").
constexpr const char* kVondUserAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1;  ios_vond)";

class VondGlobalsCls {
 public:
  static VondGlobalsCls& sharedManager();

  bool getAutoHide() const { return bAutoHide_.load(); }
  void setAutoHide(bool on) { bAutoHide_.store(on); }

  // Digests and Base64; text is taken as its UTF-8 bytes.
  static std::string genMd5(std::string_view text);            // 32 lowercase hex digits
  static std::string getVondPassword(std::string_view text);   // Base64 of the raw MD5: 24 characters
  static std::string genEncodeBase64Data(std::string_view bytes);
  // nullopt when the text is not plain ASCII Base64.
  static std::optional<std::string> genDecodeBase64Data(std::string_view text);
  static std::string genEncodeBase64(std::string_view text);
  // The decoded bytes up to the first zero byte.
  static std::optional<std::string> genDecodeBase64(std::string_view text);
  static std::string genSha1(std::string_view text);           // 40 lowercase hex digits

  // Synchronous exchanges (they block the calling thread). nullopt means no
  // reply that the operation accepts; an empty body is returned as "".
  // POST with Content-Type "application/x-www-form-urlencoded" and the fixed
  // User-Agent: the body only with HTTP status 200.
  std::optional<std::string> httpPostUrl(const std::string& url, const std::string& postdata);
  // GET (the URL's unsafe characters escaped first): the body only with status 200.
  std::optional<std::string> httpGetUrl(const std::string& url);
  // POST with one caller header and the platform's User-Agent: the body
  // whatever the status; nullopt only when no exchange took place. A nullopt
  // body sends "Content-Length: 0".
  std::optional<std::string> httpPostUrl(const std::string& url, const std::optional<std::string>& postdata,
                                         const std::string& headkey, const std::string& headerValue);
  // Through the asynchronous HTTPS poster, nobody told; always nullopt.
  std::optional<std::string> httpsPostUrl(const std::string& url, const std::string& postdata);

  // Percent-encodes every character that may not stand in a URL and every
  // reserved character ("!*'();:@&=+$,/?%#[]"), so the result is one query value.
  static std::string getUrlEncode(std::string_view text);
  // Upload name of a photo-library asset: "yyMMdd_HHmmss_" + the last three
  // characters of each "id" value (or "000") + "." + extension. The calendar
  // year, not the week-based one, so names around New Year stay apart.
  static std::string getFileNameByURL(const std::string& url, const std::string& defaultExt);

  // Network state from the reachability flags.
  bool examineNetWorkStatus();
  bool examineNetWorkIsWifi();
  bool isWIFINetWork();
  bool currentNetStatus();

#include "client/VondGlobalsCls_Files.inc"

  VondGlobalsCls(const VondGlobalsCls&) = delete;
  VondGlobalsCls& operator=(const VondGlobalsCls&) = delete;

 private:
  VondGlobalsCls() = default;
  std::atomic<bool> bAutoHide_{false};
};

}  // namespace vond
