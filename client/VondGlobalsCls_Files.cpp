// The file-kind and picture half of VondGlobalsCls.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/core/AppEnvironment.h"
#include "platform/media/BitmapContext.h"
#include "platform/core/DateFormatter.h"
#include "platform/core/DisplayProfile.h"
#include "platform/core/FileManager.h"
#include "platform/core/Log.h"
#include "platform/core/SafePath.h"
#include "client/VondGlobalsCls.h"

namespace vond {

using platform::BitmapContext;
using platform::Image;
using platform::ImageSize;
namespace fs = std::filesystem;

namespace {

// Folds only A to Z, independent of the locale; bytes outside ASCII must match exactly.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// An extension of up to seven bytes as one number, in ASCII lower case, so
// that the kind of every entry of a listing is found by comparing numbers.
constexpr size_t kLongestKindExt = 7;  // longer extensions have no kind
// The length sits in the lowest byte and each character in the next byte up: "rm" and "RM" both
// give 0x6D7202, that is 'm', 'r', 2. Seven characters fill the 64 bits exactly. An eighth would
// be shifted by 64, which is undefined, so callers check kLongestKindExt first.
constexpr uint64_t extensionKey(std::string_view ext) {
  uint64_t key = ext.size();
  for (size_t i = 0; i < ext.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(ext[i]);
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    key |= uint64_t{c} << (8 * (i + 1));
  }
  return key;
}

// The constructor is constexpr so that the keys of the constexpr table below are computed at
// compile time, by the same function that is applied to a file's extension at run time.
struct KindEntry {
  constexpr KindEntry(std::string_view ext, int k) : key(extensionKey(ext)), kind(k) {}
  uint64_t key;
  int kind;
};

// In the order the names are tried.
constexpr KindEntry kKinds[] = {
    {"png", FILE_TYPE_IMAGE}, {"jpg", FILE_TYPE_IMAGE},  {"bmp", FILE_TYPE_IMAGE},  {"jpeg", FILE_TYPE_IMAGE},
    {"jpe", FILE_TYPE_IMAGE}, {"gif", FILE_TYPE_IMAGE},  {"mp3", FILE_TYPE_MUSIC},  {"m4a", FILE_TYPE_MUSIC},
    {"aac", FILE_TYPE_MUSIC}, {"wav", FILE_TYPE_MUSIC},  {"avi", FILE_TYPE_MOVIE},  {"rm", FILE_TYPE_MOVIE},
    {"rmvb", FILE_TYPE_MOVIE}, {"mkv", FILE_TYPE_MOVIE}, {"wmv", FILE_TYPE_MOVIE},  {"txt", FILE_TYPE_TXT},
    {"m4v", FILE_TYPE_VIDEO}, {"mp4", FILE_TYPE_VIDEO},  {"mov", FILE_TYPE_VIDEO},  {"doc", FILE_TYPE_DOC},
    {"docx", FILE_TYPE_DOC},  {"xls", FILE_TYPE_EXCEL},  {"xlsx", FILE_TYPE_EXCEL}, {"pptx", FILE_TYPE_PPT},
    {"ppt", FILE_TYPE_PPT},   {"pdf", FILE_TYPE_PDF},
};

// Without the separator the whole text is returned, not an empty one, so "png" and "a.png" both
// give "png" for a dot.
std::string_view afterLast(std::string_view text, char sep) {
  size_t pos = text.rfind(sep);
  return pos == std::string_view::npos ? text : text.substr(pos + 1);
}

// Returns at least one piece, even for an empty text, and keeps empty pieces. The views point into
// `text`, which the caller has to keep alive while using them.
std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t pos = text.find(sep, start);
    if (pos == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, pos - start));
    start = pos + 1;
  }
}

bool writeFile(const fs::path& destination, const std::string& data) {
  // Refusing empty data before the write leaves a file already at the destination as it was.
  if (data.empty()) return false;
  return platform::FileManager::writeAtomically(destination, data);
}

// Decoding may shrink a JPEG by a power of two while both sides stay at
// least `minimumSide` long, which keeps full-resolution photos out of memory.
Image readPicture(const fs::path& source, double minimumSide) {
  platform::ImageDecodeOptions options;
  // Rounded up, so that a fractional side never lowers the limit: 143.2 asks for 144.
  options.minimumDimension = static_cast<int>(std::ceil(minimumSide));
  return Image::fromFile(source, options);
}

ImageSize scaledBy(ImageSize size, double factor) { return {size.width * factor, size.height * factor}; }

}  // namespace

int VondGlobalsCls::fileTypeForFilePath(std::string_view path) {
  if (path.empty()) return FILE_TYPE_UNKNOW;
  std::string_view ext = afterLast(path, '.');
  // This test has to come before extensionKey, which cannot hold more than seven characters.
  if (ext.size() > kLongestKindExt) return FILE_TYPE_UNKNOW;
  const uint64_t key = extensionKey(ext);
  // The keys in the table are all different, so at most one entry can match. A name ending in a
  // dot has an empty extension with key 0, which equals none of them.
  for (const KindEntry& e : kKinds)
    if (e.key == key) return e.kind;
  return FILE_TYPE_UNKNOW;
}

std::string VondGlobalsCls::getStringFromFileType(int kind) {
  switch (kind) {
    case FILE_TYPE_IMAGE: return "FILE_TYPE_IMAGE";
    case FILE_TYPE_MOVIE: return "FILE_TYPE_MOVIE";
    case FILE_TYPE_TXT: return "FILE_TYPE_TXT";
    case FILE_TYPE_PDF: return "FILE_TYPE_PDF";
    case FILE_TYPE_MUSIC: return "FILE_TYPE_MUSIC";
    case FILE_TYPE_VIDEO: return "FILE_TYPE_VIDEO";
    case FILE_TYPE_DOC: return "FILE_TYPE_DOC";
    case FILE_TYPE_EXCEL: return "FILE_TYPE_EXCEL";
    case FILE_TYPE_PPT: return "FILE_TYPE_PPT";
    // Also reached by FILE_TYPE_UNKNOW itself and by 3 and 7, which have no enumerator.
    default: return "FILE_TYPE_UNKNOW";
  }
}

// The unit is chosen from the exact byte count, before rounding. So 1536 gives "1.50KB" and
// 1048576 gives "1MB", while 1048575, one byte less, is still in KB and rounds to "1024KB". A
// single byte gives "0KB".
std::string VondGlobalsCls::beautyFileSizeForSize(uint64_t size) {
  constexpr uint64_t kMB = uint64_t{1} << 20, kGB = uint64_t{1} << 30, kTB = uint64_t{1} << 40;
  char buf[64];
  double v = static_cast<double>(size);
  if (size < kMB)
    std::snprintf(buf, sizeof buf, "%0.2fKB", v / 1024.0);
  else if (size < kGB)
    std::snprintf(buf, sizeof buf, "%0.2fMB", v / static_cast<double>(kMB));
  else if (size < kTB)
    std::snprintf(buf, sizeof buf, "%0.2fGB", v / static_cast<double>(kGB));
  else
    std::snprintf(buf, sizeof buf, "%0.2fTB", v / static_cast<double>(kTB));
  std::string text = buf;
  // Only a fraction of exactly ".00" goes; "1.50KB" keeps its zero.
  for (size_t pos; (pos = text.find(".00")) != std::string::npos;) text.erase(pos, 3);
  return text;
}

// Walks the tree without recursion of its own and without throwing, since errors go to `ec`. A
// folder that is missing or cannot be opened as a directory ends at the first check with 0.
int64_t VondGlobalsCls::getDirSize(const fs::path& dir) {
  int64_t total = 0;
  std::error_code ec;
  fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
  if (ec) return 0;
  while (it != end) {
    struct stat st {};
    // lstat measures a symbolic link itself and not its target, so linked data outside the folder
    // is not added. Subfolders contribute their own entry size as well as their contents. An entry
    // that vanishes during the walk adds nothing.
    if (::lstat(it->path().c_str(), &st) == 0) total += static_cast<int64_t>(st.st_size);
    it.increment(ec);
    if (ec) {
      // An entry that cannot be read counts 0; go on with the next one.
      ec.clear();
      if (it == end) break;
    }
  }
  return total;
}

Image VondGlobalsCls::scaleImage(const Image& image, ImageSize size) {
  // Written as !(x > 0) so that NaN is refused along with zero and negative sizes; callers compute
  // these sizes by division.
  if (image.isNull() || !(size.width > 0) || !(size.height > 0)) return {};
  auto ctx = BitmapContext::createImageContext(size, false, image.scale());
  if (!ctx) return {};
  ctx->drawImage(image, 0, 0, size.width, size.height);
  return ctx->makeImage();
}

// Works in two drawings: a white, outlined frame bitmap, then a second context with the frame
// below and the scaled picture on top. For a 400 x 200 picture with width 100 and frame 10, the
// fitted picture is 80 x 40 points and the framed result 100 x 60, which at scale 2 is a bitmap of
// 200 x 120 pixels.
Image VondGlobalsCls::addPhotoFrame(const Image& image, int width, int height, int widthFrame) {
  if (image.isNull()) return {};
  const double f = widthFrame;
  const ImageSize src = image.size();
  ImageSize fit;
  if (src.width > src.height) {
    fit.width = width - 2 * f;
    fit.height = src.height * fit.width / src.width;
  } else if (src.width < src.height) {
    fit.height = height - 2 * f;
    fit.width = src.width * fit.height / src.height;
  } else {
    fit = {width - 2 * f, height - 2 * f};
  }
  // A frame that uses up the whole box, such as 50 on each side of a width of 100, leaves a size
  // of 0; scaleImage then returns a null picture and the method ends here.
  Image scaled = scaleImage(image, fit);
  if (scaled.isNull()) return {};

  // The frame bitmap is sized in pixels at the picture's own scale, so the
  // frame keeps its size in points on a double-density screen too.
  const double scale = image.scale();
  const ImageSize inner = scaled.size();
  const int pixelWidth = static_cast<int>((inner.width + 2 * f) * scale);
  const int pixelHeight = static_cast<int>((inner.height + 2 * f) * scale);
  if (pixelWidth <= 0 || pixelHeight <= 0) {
    platform::vlog("Context not created!");
    return {};
  }
  auto bitmap = BitmapContext::create(pixelWidth, pixelHeight, BitmapContext::Format::Rgba, scale);
  if (!bitmap) {
    platform::vlog("Memory not allocated!");
    return {};
  }
  // Read back from the bitmap, because the casts to int above may have cut off part of a pixel and
  // the outline has to follow the real edges.
  const ImageSize frameSize = bitmap->size();
  bitmap->setLineJoin(platform::LineJoin::Round);
  bitmap->setFillColor(platform::DrawColor::white());
  bitmap->setStrokeColor(platform::DrawColor::black());
  bitmap->beginPath();
  bitmap->addRect(0, 0, frameSize.width, frameSize.height);
  bitmap->fillPath(platform::FillRule::EvenOdd);
  // The outline is stroked after the fill so that the white does not cover it, first 1 and then 2
  // wide along the same rectangle.
  for (double lineWidth : {1.0, 2.0}) {
    bitmap->setLineWidth(lineWidth);
    bitmap->beginPath();
    bitmap->addRect(0, 0, frameSize.width, frameSize.height);
    bitmap->strokePath();
  }
  Image frame = bitmap->makeImage();
  // The frame now lives in its image; the bitmap is released before the next context is created,
  // so the two need not be in memory together.
  bitmap.reset();

  auto ctx = BitmapContext::createImageContext(frame.size(), false, scale);
  if (!ctx) return {};
  ctx->drawImage(frame, 0, 0, frame.size().width, frame.size().height);
  // The offset of one frame width on both axes centres the picture. It must be drawn second, or
  // the filled frame would hide it.
  ctx->drawImage(scaled, f, f, inner.width, inner.height);
  return ctx->makeImage();
}

bool VondGlobalsCls::saveImage(const Image& image, const std::string& name,
                               const std::optional<fs::path>& directory) {
  if (image.isNull() || name.empty()) return false;
  fs::path dir = directory ? *directory : platform::AppEnvironment::shared().documents();
  // The folder must exist before the write at the end, and a failure here stops the save before
  // anything is encoded.
  if (!platform::FileManager::createDirectories(dir)) return false;
  auto target = platform::safeJoin(dir, name);
  // A name that safeJoin does not accept ends the save with false.
  if (!target) return false;
  size_t dot = name.rfind('.');
  // The name alone decides the format: "a.PNG" is written as PNG, while "a", "a.gif" and "a.jpg"
  // all become JPEG data under the name given.
  bool png = dot != std::string::npos && equalsIgnoringCase(std::string_view(name).substr(dot + 1), "png");
  return writeFile(*target, png ? image.pngData() : image.jpegData(1.0));
}

ImageSize VondGlobalsCls::mainScreenSize() {
  const auto& display = platform::DisplayProfile::main();
  return {display.width(), display.height()};
}

void VondGlobalsCls::generatePreviewImageFromPath(const fs::path& source, const fs::path& destination) {
  if (!platform::FileManager::exists(source)) return;
  const ImageSize screen = mainScreenSize();
  const double boxW = 2 * screen.width, boxH = 2 * screen.height;
  // The limit is the longer side of the box, so the decoder's shrinking does not take the picture
  // below the size the preview may need.
  Image image = readPicture(source, std::max(boxW, boxH));
  if (image.isNull()) return;  // not a picture: nothing to write
  const ImageSize s = image.size();
  // A factor of 1 keeps small pictures from being enlarged. On a 320 x 568 screen the box is 640 x
  // 1136: a 3200 x 2400 picture gets 0.2 and becomes 640 x 480, while one of 500 x 300 keeps its
  // size.
  double factor = 1.0;
  if (s.width > s.height) {
    if (s.width >= boxW) factor = boxW / s.width;
  } else {
    if (s.height >= boxH) factor = boxH / s.height;
  }
  Image preview = scaleImage(image, scaledBy(s, factor));
  if (preview.isNull()) return;
  writeFile(destination, preview.jpegData(0.8));
}

void VondGlobalsCls::generatePreviewImageFromUrl(const std::string& url, const fs::path& destination) {
  // This overload blocks until the reply is in, so the calling thread waits for the whole
  // download. A failed request leaves the destination untouched.
  auto data = httpPostUrl(url, std::string());
  if (!data || data->empty()) return;
  const ImageSize screen = mainScreenSize();
  const double boxW = 2 * screen.width, boxH = 2 * screen.height;
  // The preview's longer side is at most the box's longer one: a JPEG is
  // decoded no larger than that needs.
  platform::ImageDecodeOptions options;
  options.fitWidth = options.fitHeight = static_cast<int>(std::ceil(std::max(boxW, boxH)));
  Image image = Image::decode(*data, options);
  if (image.isNull()) return;
  const ImageSize s = image.size();
  // There is no lower limit as in generatePreviewImageFromPath, so small pictures grow: with a box
  // 640 wide, 320 x 200 gets the factor 2 and becomes 640 x 400.
  const double factor = s.width > s.height ? boxW / s.width : boxH / s.height;
  const ImageSize target = scaledBy(s, factor);
  platform::vlog("%s %f %f", "generatePreviewImageFromUrl", target.width, target.height);
  Image preview = scaleImage(image, target);
  if (preview.isNull()) return;
  writeFile(destination, preview.pngData());
}

void VondGlobalsCls::generateThumbImageFromPath(const fs::path& source, const fs::path& destination) {
  if (!platform::FileManager::exists(source)) return;
  Image image = readPicture(source, kVondThumbnailSide);
  if (image.isNull()) return;  // not a picture: nothing to write
  const ImageSize s = image.size();
  // The longer side becomes 144 in either direction: 4000 x 3000 gets 0.036 and becomes 144 x 108,
  // and 100 x 50 gets 1.44 and becomes 144 x 72. A square picture takes the second branch with the
  // same result.
  const double factor = s.width > s.height ? kVondThumbnailSide / s.width : kVondThumbnailSide / s.height;
  Image thumb = scaleImage(image, scaledBy(s, factor));
  if (thumb.isNull()) return;
  writeFile(destination, thumb.jpegData(1.0));
}

// Narrows the text from the right: "a?id=X&ext=JPG" becomes "id=X&ext=JPG", then "ext=JPG", then
// "JPG". The key is not checked, so the extension has to be the last pair. A text with none of the
// separators is returned whole.
std::optional<std::string> VondGlobalsCls::imageExtAssetURLString(const std::optional<std::string>& url) {
  if (!url) return std::nullopt;
  std::string_view query = afterLast(*url, '?');
  std::string_view pair = afterLast(query, '&');
  return std::string(afterLast(pair, '='));
}

std::optional<std::string> VondGlobalsCls::imageIdAssetURLString(const std::optional<std::string>& url) {
  if (!url) return std::nullopt;
  // The whole URL is split, not just its query, so the first piece of "a?id=X&ext=JPG" is "a?id=X"
  // with the key "a?id". That is why the test below looks at the end of the key and not at all of
  // it.
  for (std::string_view piece : split(*url, '&')) {
    std::vector<std::string_view> kv = split(piece, '=');
    std::string_view key = kv.front();
    if (key.size() >= 2 && key.substr(key.size() - 2) == "id") return std::string(kv.back());
  }
  return std::nullopt;
}

std::string VondGlobalsCls::fileNameFormatStringFromDate(std::chrono::system_clock::time_point date,
                                                         const std::optional<std::string>& urlId) {
  // Only a missing id becomes "000"; an empty one adds nothing. The id is used in full here,
  // whereas getFileNameByURL keeps its last three characters.
  return platform::formatDate("yyMMdd_HHmmss_", date) + urlId.value_or("000");
}

}  // namespace vond
