/*
 * Turns encoded picture bytes, raw samples or a cairo surface into immutable images, and derives
 * turned, scaled, cropped, masked and encoded versions from them. Encoded bytes are sniffed for
 * their format and handed to a codec; the surface that comes back goes through fromCairoSurface,
 * which takes ownership and rejects formats the pixel code can't read. Images share a
 * reference-counted buffer, so operations that change pixels fill a fresh surface, while a new
 * scale or orientation copies just the small value. Scaling, cropping, masking and encoding start
 * from the upright picture, so their coordinates and sizes are those of the picture as shown.
 */
#include "platform/media/Image.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/media/Exif.h"
#include "platform/core/FileManager.h"
#include "platform/media/ImageCodecs.h"

namespace vond::platform {

// Owns one reference to a cairo surface. Images hold it through a shared_ptr, so the surface is
// released when the last image sharing it goes.
struct Image::Buffer {
  cairo_surface_t* surface = nullptr;
  explicit Buffer(cairo_surface_t* s) : surface(s) {}
  ~Buffer() {
    if (surface) cairo_surface_destroy(surface);
  }
  // A copy would hold the same pointer without a reference of its own, and the surface would be
  // destroyed twice.
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
};

namespace {

// True for the four orientations that involve a quarter turn, where the stored width becomes the
// shown height. Down and the two plain mirrorings keep the sides.
bool swapsSides(ImageOrientation o) {
  return o == ImageOrientation::Left || o == ImageOrientation::Right || o == ImageOrientation::LeftMirrored ||
         o == ImageOrientation::RightMirrored;
}

// fromCairoSurface admits ARGB32, RGB24 and A8 alone, so whatever isn't A8 takes four bytes.
int bytesPerPixel(cairo_surface_t* s) { return cairo_image_surface_get_format(s) == CAIRO_FORMAT_A8 ? 1 : 4; }

// A mask gets an A8 surface, both colour formats get ARGB32. Returns null on failure; otherwise
// the caller owns the result.
cairo_surface_t* newSurfaceLike(cairo_surface_t* s, int w, int h) {
  cairo_format_t f = cairo_image_surface_get_format(s);
  if (f != CAIRO_FORMAT_A8) f = CAIRO_FORMAT_ARGB32;
  cairo_surface_t* out = cairo_image_surface_create(f, w, h);
  // Cairo reports a failed creation through an error surface, not a null pointer, so the status
  // has to be checked.
  if (cairo_surface_status(out) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(out);
    return nullptr;
  }
  return out;
}

// An RGB24 surface's unused byte is undefined; make it opaque ARGB32.
void fixOpaqueAlpha(cairo_surface_t* src, cairo_surface_t* dst) {
  // For an RGB24 source newSurfaceLike made dst ARGB32, so the loop over 32-bit words fits. An A8
  // pair has one byte per pixel and must leave here.
  if (cairo_image_surface_get_format(src) != CAIRO_FORMAT_RGB24) return;
  int w = cairo_image_surface_get_width(dst), h = cairo_image_surface_get_height(dst);
  int stride = cairo_image_surface_get_stride(dst);
  unsigned char* base = cairo_image_surface_get_data(dst);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(base + static_cast<size_t>(y) * stride);
    for (int x = 0; x < w; ++x) row[x] |= 0xff000000u;
  }
}

}  // namespace

// 0, which ExifInfo holds for a missing tag, falls to the default and shows the picture as stored.
// 6 gives Right, a quarter turn clockwise.
ImageOrientation orientationFromExif(int v) {
  switch (v) {
    case 2: return ImageOrientation::UpMirrored;
    case 3: return ImageOrientation::Down;
    case 4: return ImageOrientation::DownMirrored;
    case 5: return ImageOrientation::LeftMirrored;
    case 6: return ImageOrientation::Right;
    case 7: return ImageOrientation::RightMirrored;
    case 8: return ImageOrientation::Left;
    default: return ImageOrientation::Up;
  }
}

// Inverse of orientationFromExif over 1 to 8: Right gives 6, and 6 gives Right again.
int exifFromOrientation(ImageOrientation o) {
  switch (o) {
    case ImageOrientation::Up: return 1;
    case ImageOrientation::UpMirrored: return 2;
    case ImageOrientation::Down: return 3;
    case ImageOrientation::DownMirrored: return 4;
    case ImageOrientation::LeftMirrored: return 5;
    case ImageOrientation::Right: return 6;
    case ImageOrientation::RightMirrored: return 7;
    case ImageOrientation::Left: return 8;
  }
  // Reached by a value cast from an integer outside the enumeration.
  return 1;
}

ImageFormat sniffImageFormat(std::string_view b) {
  // substr stops at the end of the data, so input shorter than the signature compares unequal
  // instead of being read past its end.
  auto starts = [&](std::string_view magic) { return b.substr(0, magic.size()) == magic; };
  if (starts("\xff\xd8\xff")) return ImageFormat::Jpeg;
  if (starts("\x89PNG\r\n\x1a\n")) return ImageFormat::Png;
  if (starts("GIF87a") || starts("GIF89a")) return ImageFormat::Gif;
  if (starts("BM")) return ImageFormat::Bmp;
  return ImageFormat::Unknown;
}

// The format comes from the leading bytes, not from a file name. EXIF is consulted for JPEG alone;
// the other formats keep the orientation Up.
Image Image::decode(std::string_view bytes, const ImageDecodeOptions& options, std::string* error) {
  if (bytes.empty()) {
    if (error) *error = "no data";
    return Image();
  }
  cairo_surface_t* s = nullptr;
  ImageOrientation orientation = ImageOrientation::Up;
  switch (sniffImageFormat(bytes)) {
    case ImageFormat::Jpeg: {
      if (options.applyExifOrientation) {
        if (auto exif = readExif(bytes)) orientation = orientationFromExif(exif->orientation);
      }
      // A picture shown turned by a quarter fills the box with its other sides.
      ImageDecodeOptions stored = options;
      // The decoder measures the box against the stored pixels. With EXIF value 6 and a box of 300
      // by 400, it is given 400 by 300.
      if (swapsSides(orientation)) std::swap(stored.fitWidth, stored.fitHeight);
      s = codecs::decodeJpeg(bytes, stored, error);
      break;
    }
    case ImageFormat::Png: s = codecs::decodePng(bytes, options, error); break;
    case ImageFormat::Gif: s = codecs::decodeGif(bytes, options, error); break;
    case ImageFormat::Bmp: s = codecs::decodeBmp(bytes, options, error); break;
    case ImageFormat::Unknown:
      if (error) *error = "unknown image format";
      break;
  }
  // The codec, or the Unknown case above, has already filled in the error text.
  if (!s) return Image();
  Image image = fromCairoSurface(s, 1.0, orientation);
  // Without the option the pixels stay as stored and the orientation travels along as a label, to
  // be applied later by upright().
  return options.upright ? image.upright() : image;
}

Image Image::fromFile(const std::filesystem::path& file, const ImageDecodeOptions& options, std::string* error) {
  auto bytes = FileManager::readFile(file);
  if (!bytes) {
    if (error) *error = "cannot read " + file.string();
    return Image();
  }
  return decode(*bytes, options, error);
}

// Takes over the caller's reference on every path: a surface that is refused is destroyed here, so
// the caller must not use or destroy it after a null result.
Image Image::fromCairoSurface(cairo_surface_t* adopted, double scale, ImageOrientation orientation) {
  Image img;
  if (!adopted) return img;
  if (cairo_surface_status(adopted) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_get_type(adopted) != CAIRO_SURFACE_TYPE_IMAGE) {
    cairo_surface_destroy(adopted);
    return img;
  }
  cairo_format_t f = cairo_image_surface_get_format(adopted);
  if (f != CAIRO_FORMAT_ARGB32 && f != CAIRO_FORMAT_RGB24 && f != CAIRO_FORMAT_A8) {
    cairo_surface_destroy(adopted);
    return img;
  }
  // Finishes pending cairo drawing, since pixel() and upright() read the memory directly.
  cairo_surface_flush(adopted);
  img.buf_ = std::make_shared<Buffer>(adopted);
  // size() divides by the scale, so zero, negative and NaN values become 1.
  img.scale_ = scale > 0 ? scale : 1.0;
  img.orientation_ = orientation;
  return img;
}

// Converts to cairo's premultiplied words. Each row must hold at least width * 4 bytes;
// bytesPerRow may be larger to skip padding.
Image Image::fromRgba(int width, int height, const uint8_t* rgba, size_t bytesPerRow, double scale) {
  if (!rgba) return Image();
  // Also refuses sides that are zero, negative or beyond cairo's limit, so the loops below run on
  // a checked size.
  cairo_surface_t* s = codecs::newArgbSurface(width, height);
  if (!s) return Image();
  unsigned char* base = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < height; ++y) {
    const uint8_t* p = rgba + static_cast<size_t>(y) * bytesPerRow;
    auto* out = reinterpret_cast<uint32_t*>(base + static_cast<size_t>(y) * stride);
    for (int x = 0; x < width; ++x, p += 4) {
      uint8_t a = p[3];
      // Rounds to the nearest step: 200 at alpha 128 gives (25600 + 127) / 255 = 100.
      auto pm = [a](uint8_t c) { return static_cast<uint32_t>((c * a + 127) / 255); };
      out[x] = (uint32_t{a} << 24) | (pm(p[0]) << 16) | (pm(p[1]) << 8) | pm(p[2]);
    }
  }
  // Cairo must be told that the memory was written behind its back, or it may keep using cached
  // contents.
  cairo_surface_mark_dirty(s);
  return fromCairoSurface(s, scale);
}

// Stores coverage, the reverse of grey: black 0 becomes 255 and paints fully, white 255 becomes 0
// and hides, 30 becomes 225.
Image Image::maskFromGrey(int width, int height, const uint8_t* grey, size_t bytesPerRow) {
  if (!grey || width <= 0 || height <= 0) return Image();
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return Image();
  }
  cairo_surface_flush(s);
  unsigned char* base = cairo_image_surface_get_data(s);
  // Cairo pads A8 rows for alignment, so the stride can exceed the width and must be used to find
  // each row.
  int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < height; ++y) {
    const uint8_t* p = grey + static_cast<size_t>(y) * bytesPerRow;
    unsigned char* out = base + static_cast<size_t>(y) * stride;
    for (int x = 0; x < width; ++x) out[x] = static_cast<unsigned char>(255 - p[x]);
  }
  cairo_surface_mark_dirty(s);
  return fromCairoSurface(s);
}

int Image::pixelWidth() const { return buf_ ? cairo_image_surface_get_width(buf_->surface) : 0; }
int Image::pixelHeight() const { return buf_ ? cairo_image_surface_get_height(buf_->surface) : 0; }
bool Image::isMask() const { return buf_ && cairo_image_surface_get_format(buf_->surface) == CAIRO_FORMAT_A8; }

// Stored 400 by 300 at scale 2 with orientation Right: 200 by 150 points, then swapped to 150 by
// 200.
ImageSize Image::size() const {
  if (!buf_) return {};
  double w = pixelWidth() / scale_, h = pixelHeight() / scale_;
  return swapsSides(orientation_) ? ImageSize{h, w} : ImageSize{w, h};
}

// The copy shares the pixels. A scale that isn't positive is ignored and the old one kept.
Image Image::withScale(double scale) const {
  Image c = *this;
  if (scale > 0) c.scale_ = scale;
  return c;
}

// Relabels the shared pixels without turning them; upright() does the turning.
Image Image::withOrientation(ImageOrientation orientation) const {
  Image c = *this;
  c.orientation_ = orientation;
  return c;
}

// Coordinates address the stored pixels, before the orientation is applied.
Rgba Image::pixel(int x, int y) const {
  if (!buf_ || x < 0 || y < 0 || x >= pixelWidth() || y >= pixelHeight()) return {};
  cairo_surface_t* s = buf_->surface;
  const unsigned char* row = cairo_image_surface_get_data(s) + static_cast<size_t>(y) * cairo_image_surface_get_stride(s);
  cairo_format_t f = cairo_image_surface_get_format(s);
  if (f == CAIRO_FORMAT_A8) return Rgba{0, 0, 0, row[x]};
  uint32_t v;
  std::memcpy(&v, row + x * 4, 4);
  // The top byte of an RGB24 word is undefined, so it can't serve as alpha.
  uint8_t a = f == CAIRO_FORMAT_RGB24 ? 255 : static_cast<uint8_t>(v >> 24);
  auto un = [a](uint32_t c) -> uint8_t {
    c &= 0xff;
    // Undoes the premultiplication with rounding: 100 at alpha 128 gives (25500 + 64) / 128 = 199.
    // Alpha 0 would divide by zero and carries no colour; min guards against a component larger
    // than its alpha.
    return a == 0 ? 0 : static_cast<uint8_t>(std::min<uint32_t>(255, (c * 255 + a / 2) / a));
  };
  return Rgba{un(v >> 16), un(v >> 8), un(v), a};
}

// An image that is already Up is returned sharing its pixels. Otherwise each pixel of a new
// surface is fetched from its stored place, and the result is Up, so a second call turns nothing.
Image Image::upright() const {
  if (!buf_) return Image();
  if (orientation_ == ImageOrientation::Up) return *this;
  cairo_surface_t* src = buf_->surface;
  const int w = pixelWidth(), h = pixelHeight();
  const bool swap = swapsSides(orientation_);
  const int ow = swap ? h : w, oh = swap ? w : h;
  cairo_surface_t* dst = newSurfaceLike(src, ow, oh);
  if (!dst) return Image();
  cairo_surface_flush(dst);
  const int bpp = bytesPerPixel(src);
  const unsigned char* sb = cairo_image_surface_get_data(src);
  const int ss = cairo_image_surface_get_stride(src);
  unsigned char* db = cairo_image_surface_get_data(dst);
  const int ds = cairo_image_surface_get_stride(dst);
  // For every shown pixel (X, Y), the stored pixel it comes from.
  for (int Y = 0; Y < oh; ++Y) {
    for (int X = 0; X < ow; ++X) {
      int x = X, y = Y;
      switch (orientation_) {
        case ImageOrientation::Up: break;
        case ImageOrientation::Down: x = w - 1 - X, y = h - 1 - Y; break;
        // For a stored 4 by 3 picture shown as 3 by 4, the shown corner (0, 0) comes from stored
        // (0, 2), the bottom left, and the stored top left lands at shown (2, 0).
        case ImageOrientation::Right: x = Y, y = h - 1 - X; break;
        case ImageOrientation::Left: x = w - 1 - Y, y = X; break;
        case ImageOrientation::UpMirrored: x = w - 1 - X; break;
        case ImageOrientation::DownMirrored: y = h - 1 - Y; break;
        case ImageOrientation::LeftMirrored: x = Y, y = X; break;
        case ImageOrientation::RightMirrored: x = w - 1 - Y, y = h - 1 - X; break;
      }
      std::memcpy(db + static_cast<size_t>(Y) * ds + X * bpp, sb + static_cast<size_t>(y) * ss + x * bpp, bpp);
    }
  }
  // The copy above carried over the undefined fourth byte of an RGB24 source, which would now
  // count as alpha.
  fixOpaqueAlpha(src, dst);
  cairo_surface_mark_dirty(dst);
  return fromCairoSurface(dst, scale_);
}

// Width and height are stretched independently, so the caller must keep the proportions. The scale
// factor is carried over, so the size in points changes with the pixels.
Image Image::scaled(int width, int height) const {
  if (!buf_ || width <= 0 || height <= 0) return Image();
  Image up = upright();
  if (!up) return Image();
  cairo_surface_t* src = up.buf_->surface;
  cairo_surface_t* dst = newSurfaceLike(src, width, height);
  if (!dst) return Image();
  cairo_t* cr = cairo_create(dst);
  // The factors map source pixels to the target: 4000 wide drawn at 400 gives 0.1.
  cairo_scale(cr, static_cast<double>(width) / up.pixelWidth(), static_cast<double>(height) / up.pixelHeight());
  cairo_set_source_surface(cr, src, 0, 0);
  cairo_pattern_t* pat = cairo_get_source(cr);
  cairo_pattern_set_filter(pat, CAIRO_FILTER_GOOD);
  cairo_pattern_set_extend(pat, CAIRO_EXTEND_PAD);  // no fading at the edges
  // Replaces the target's pixels, alpha included, instead of blending over them.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  if (!ok) {
    cairo_surface_destroy(dst);
    return Image();
  }
  cairo_surface_flush(dst);
  fixOpaqueAlpha(src, dst);
  cairo_surface_mark_dirty(dst);
  return fromCairoSurface(dst, scale_);
}

// Clips the rectangle to the upright picture: x = -10 with width 50 keeps columns 0 to 39. A
// negative width or height leaves nothing and gives null.
Image Image::cropped(int x, int y, int width, int height) const {
  if (!buf_) return Image();
  Image up = upright();
  int x0 = std::max(0, x), y0 = std::max(0, y);
  // 64-bit sums, so a huge width added to x can't overflow.
  int64_t x1 = std::min<int64_t>(up.pixelWidth(), int64_t{x} + width);
  int64_t y1 = std::min<int64_t>(up.pixelHeight(), int64_t{y} + height);
  if (x1 <= x0 || y1 <= y0) return Image();
  cairo_surface_t* src = up.buf_->surface;
  cairo_surface_t* dst = newSurfaceLike(src, static_cast<int>(x1 - x0), static_cast<int>(y1 - y0));
  if (!dst) return Image();
  cairo_t* cr = cairo_create(dst);
  // Shifts the picture so that its pixel (x0, y0) falls on the new surface's origin.
  cairo_set_source_surface(cr, src, -x0, -y0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(dst);
  fixOpaqueAlpha(src, dst);
  cairo_surface_mark_dirty(dst);
  return fromCairoSurface(dst, scale_);
}

// Paints the upright picture through the stretched mask into a new ARGB32 surface of the picture's
// size.
Image Image::maskedBy(const Image& mask) const {
  if (!buf_ || !mask) return Image();
  Image up = upright();
  Image m = mask.upright();
  cairo_surface_t* dst = codecs::newArgbSurface(up.pixelWidth(), up.pixelHeight());
  if (!dst) return Image();
  cairo_t* cr = cairo_create(dst);
  // The source is set before scaling because cairo fixes a pattern to the coordinates in force at
  // that call; the scale then acts on the mask alone. A 50 by 50 mask over 200 by 100 is stretched
  // by 4 and 2.
  cairo_set_source_surface(cr, up.buf_->surface, 0, 0);
  cairo_scale(cr, static_cast<double>(up.pixelWidth()) / m.pixelWidth(),
              static_cast<double>(up.pixelHeight()) / m.pixelHeight());
  // A colour image masks by its alpha.
  cairo_pattern_t* mp = cairo_pattern_create_for_surface(m.buf_->surface);
  cairo_pattern_set_filter(mp, CAIRO_FILTER_GOOD);
  // Sampling beyond the mask's border repeats its edge, so a stretched mask doesn't fade the
  // picture's rim.
  cairo_pattern_set_extend(mp, CAIRO_EXTEND_PAD);
  cairo_mask(cr, mp);
  cairo_pattern_destroy(mp);
  cairo_destroy(cr);
  cairo_surface_flush(dst);
  return fromCairoSurface(dst, scale_);
}

namespace {
// JPEG and PNG take colour: a mask is written as black with its coverage.
Image colourForEncoding(const Image& img) {
  // A colour picture is returned as it is, sharing pixels when already Up. A null result passes
  // through, and the callers turn it into an empty string.
  Image up = img.upright();
  if (!up || !up.isMask()) return up;
  cairo_surface_t* dst = codecs::newArgbSurface(up.pixelWidth(), up.pixelHeight());
  if (!dst) return Image();
  cairo_t* cr = cairo_create(dst);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_mask_surface(cr, up.cairoSurface(), 0, 0);
  cairo_destroy(cr);
  cairo_surface_flush(dst);
  return Image::fromCairoSurface(dst, up.scale());
}
}  // namespace

std::string Image::jpegData(double quality) const {
  Image c = colourForEncoding(*this);
  if (!c) return {};
  // NaN and infinities count as full quality. 0.8 becomes 80; 0 stays 0 here and encodeJpeg raises
  // it to 1.
  double q = std::isfinite(quality) ? std::clamp(quality, 0.0, 1.0) : 1.0;
  return codecs::encodeJpeg(c.cairoSurface(), static_cast<int>(std::lround(q * 100)));
}

std::string Image::pngData() const {
  Image c = colourForEncoding(*this);
  if (!c) return {};
  return codecs::encodePng(c.cairoSurface());
}

// Borrowed: the surface stays owned by the buffer and lives as long as some image shares it. It
// may be shared, so drawing on it would change the other images too.
cairo_surface_t* Image::cairoSurface() const { return buf_ ? buf_->surface : nullptr; }
// Rows lie bytesPerRow() apart, with one byte per pixel for a mask and four otherwise.
const uint8_t* Image::data() const { return buf_ ? cairo_image_surface_get_data(buf_->surface) : nullptr; }
int Image::bytesPerRow() const { return buf_ ? cairo_image_surface_get_stride(buf_->surface) : 0; }

}  // namespace vond::platform
