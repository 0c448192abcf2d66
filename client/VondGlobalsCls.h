#pragma once
// The shared utility object, in two halves of one library:
//   - VondGlobalsCls.cpp: synchronous HTTP to the file server and the block
//     nodes, digests and Base64 of the service messages, percent-encoding,
//     upload names for photo-library assets, the network probe and one flag
//     of the full-screen viewers;
//   - VondGlobalsCls_Files.cpp: file kinds, size text and picture operations
//     (stateless; callable from any thread).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/media/Image.h"

namespace vond {

// The kind of a file, from its name's extension. The enumerator's name is
// also the localization key of the kind (getStringFromFileType). 3 is left
// to the screens (the folder icon); 7 is never produced.
enum VondFileType : int {
  FILE_TYPE_UNKNOW = 0,
  FILE_TYPE_IMAGE = 1,
  FILE_TYPE_MOVIE = 2,
  FILE_TYPE_TXT = 4,
  FILE_TYPE_PDF = 5,
  FILE_TYPE_MUSIC = 6,
  FILE_TYPE_VIDEO = 8,
  FILE_TYPE_DOC = 9,
  FILE_TYPE_EXCEL = 10,
  FILE_TYPE_PPT = 11,
};

// Longer side of list and grid thumbnails, in points.
constexpr double kVondThumbnailSide = 144;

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
  // The same GET of an address whose parts are already percent-encoded
  // (each query value through getUrlEncode): sent as it stands, so nothing
  // is escaped twice.
  std::optional<std::string> httpGetEncodedUrl(const std::string& url);
  // POST of URL-encoded text fields, in order, with the platform's
  // User-Agent: the HTTP status and the body, whatever the status; nullopt
  // only when no exchange took place.
  std::optional<std::pair<int, std::string>> httpPostForm(
      const std::string& url, const std::vector<std::pair<std::string, std::string>>& fields);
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

  // ---- File kinds, size text and picture operations (VondGlobalsCls_Files.cpp) ----

  // The kind of a file name or path (VondFileType); 0 for an empty name.
  static int fileTypeForFilePath(std::string_view path);
  // The kind's name ("FILE_TYPE_IMAGE"); "FILE_TYPE_UNKNOW" outside the table.
  static std::string getStringFromFileType(int kind);
  // "1.50KB", "1MB", "1024MB", "2.25GB" ... (every ".00" dropped).
  static std::string beautyFileSizeForSize(uint64_t size);
  // Sum of the sizes of every entry below the folder (0 when missing).
  static int64_t getDirSize(const std::filesystem::path& dir);

  // The picture drawn at that size in points, at its own scale factor.
  static platform::Image scaleImage(const platform::Image& image, platform::ImageSize size);
  // The picture fitted into width x height less the frame on each side and
  // set in a white frame with a black outline; null when it cannot be drawn.
  static platform::Image addPhotoFrame(const platform::Image& image, int width, int height, int widthFrame);
  // Writes the picture as PNG (a name ending in ".png", any case) or JPEG at
  // directory/name; the folder defaults to Documents and is made when
  // missing. The name must be a single path component.
  static bool saveImage(const platform::Image& image, const std::string& name,
                        const std::optional<std::filesystem::path>& directory = std::nullopt);
  // Full-screen preview of a local picture: fitted into twice the screen's
  // size (smaller pictures keep theirs), JPEG 0.8. Nothing is written when
  // the source is missing or not a picture.
  static void generatePreviewImageFromPath(const std::filesystem::path& source,
                                           const std::filesystem::path& destination);
  // Preview of a picture fetched by URL (POST, data only on status 200):
  // scaled to the box's width or height, also when smaller; PNG.
  void generatePreviewImageFromUrl(const std::string& url, const std::filesystem::path& destination);
  // List and grid thumbnail: the longer side scaled to 144 points, JPEG 1.0.
  static void generateThumbImageFromPath(const std::filesystem::path& source,
                                         const std::filesystem::path& destination);
  // The main screen's portrait size in points.
  static platform::ImageSize mainScreenSize();

  // The value of the last query pair of an asset URL (its "ext"); nullopt for nullopt.
  static std::optional<std::string> imageExtAssetURLString(const std::optional<std::string>& url);
  // The value of the first "&"-piece whose key ends in "id"; nullopt when none.
  static std::optional<std::string> imageIdAssetURLString(const std::optional<std::string>& url);
  // Name stem of a picked photo: "yyMMdd_HHmmss_" (calendar year, 24-hour
  // clock, local time) followed by the id, or "000" without one.
  static std::string fileNameFormatStringFromDate(std::chrono::system_clock::time_point date,
                                                  const std::optional<std::string>& urlId);

  VondGlobalsCls(const VondGlobalsCls&) = delete;
  VondGlobalsCls& operator=(const VondGlobalsCls&) = delete;

 private:
  VondGlobalsCls() = default;
  std::atomic<bool> bAutoHide_{false};
};

}  // namespace vond
