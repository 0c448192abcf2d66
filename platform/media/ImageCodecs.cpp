/*
 * Decodes JPEG, PNG, GIF and BMP data into cairo ARGB32 surfaces, and encodes surfaces as JPEG or
 * PNG. Each decoder checks the stated size against the limits before allocating pixels, writes
 * them premultiplied, and marks the surface dirty so that cairo sees them. It returns a surface
 * the caller owns, or null with an error text. The JPEG halves run inside functions that libjpeg
 * may leave by a jump, so what they allocate is kept in a job struct that the outer function
 * cleans up. Encoders answer failure with an empty string.
 */
#include "platform/media/ImageCodecs.h"

#include <cairo.h>
#include <gif_lib.h>
#include <png.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>

// Cairo's ARGB32 is a native-endian 32-bit word; the byte orders below
// (B, G, R, A in memory) assume a little-endian machine.
static_assert(std::endian::native == std::endian::little, "pixel byte order assumes little endian");

namespace vond::platform::codecs {

namespace {

// Cairo's image surfaces take sides up to this length; it also lets checked sizes be cast to int.
constexpr int kCairoMaxSide = 32767;

// The product is formed in 64 bits. With the default limit of 83886080 pixels, 10000 by 9000 is
// refused although both sides are short enough.
bool sizeAllowed(int64_t w, int64_t h, const ImageDecodeOptions& o, std::string* error) {
  if (w <= 0 || h <= 0) {
    if (error) *error = "image has no pixels";
    return false;
  }
  if (w > kCairoMaxSide || h > kCairoMaxSide || w * h > o.maxPixels) {
    if (error) *error = "image too large";
    return false;
  }
  return true;
}

void setError(std::string* error, const char* text) {
  if (error) *error = text;
}

// Adding 127 before the division rounds to nearest: 200 at alpha 128 gives 100.
inline uint8_t premul(uint8_t c, uint8_t a) { return static_cast<uint8_t>((c * a + 127) / 255); }
// Reverses premul up to rounding: 100 at alpha 128 gives 199, not 200. Alpha 0 has no colour to
// recover and must not reach the division.
inline uint8_t unpremul(uint8_t c, uint8_t a) {
  return a == 0 ? 0 : static_cast<uint8_t>(std::min(255, (c * 255 + a / 2) / a));
}

// Takes straight colour and premultiplies it, so callers must not do so beforehand.
inline uint32_t packArgb(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  return (uint32_t{a} << 24) | (uint32_t{premul(r, a)} << 16) | (uint32_t{premul(g, a)} << 8) | premul(b, a);
}

// ---------------------------------------------------------------- JPEG
// libjpeg reports fatal errors by longjmp. Everything the decoder touches
// after setjmp lives in this plain struct, reached through a pointer, and no
// C++ object with a destructor is live in the frame that calls setjmp.

struct JpegError {
  // Must stay the first member: libjpeg hands back a pointer to it, which the handlers cast to the
  // whole JpegError.
  jpeg_error_mgr pub;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// libjpeg requires that this handler doesn't return. The text is formatted before the jump, while
// the library's state still describes the error.
void jpegErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}
// Keeps libjpeg's warnings off stderr, where its default handler prints them.
void jpegSilent(j_common_ptr) {}

// Progressive files with a great many scans take very long to decode.
void jpegProgress(j_common_ptr cinfo) {
  if (cinfo->is_decompressor) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    // Scan 301 ends the decoding through the same jump as a libjpeg error, with its own message.
    if (d->input_scan_number > 300) {
      auto* err = reinterpret_cast<JpegError*>(cinfo->err);
      std::snprintf(err->message, sizeof err->message, "too many scans");
      std::longjmp(err->jump, 1);
    }
  }
}

// Everything one decoding needs, allocated by decodeJpeg so that it outlives a jump out of
// runJpegDecode. The surface and the row buffer are recorded here as soon as they exist, which
// lets decodeJpeg release them however decoding ended.
struct JpegDecodeJob {
  const unsigned char* data;
  unsigned long size;
  int64_t maxPixels;
  int minimumDimension;
  int fitWidth, fitHeight;  // the box in the stored pixels' axes
  jpeg_decompress_struct cinfo;
  JpegError err;
  jpeg_progress_mgr progress;
  cairo_surface_t* surface;
  // One row of four ink values per pixel; stays null unless the file is CMYK or YCCK.
  unsigned char* cmykRow;
  char message[JMSG_LENGTH_MAX];
};

// Returns 1 with job->surface filled, or 0 with job->message set. It frees nothing itself, so even
// after a failure the caller has to clean up the job.
int runJpegDecode(JpegDecodeJob* job) {
  job->cinfo.err = jpeg_std_error(&job->err.pub);
  job->err.pub.error_exit = jpegErrorExit;
  job->err.pub.output_message = jpegSilent;
  job->err.message[0] = 0;
  // The jump target must exist before jpeg_create_decompress, the first library call that can
  // report an error. A jump lands here with a nonzero value.
  if (setjmp(job->err.jump)) {
    std::snprintf(job->message, sizeof job->message, "%s", job->err.message[0] ? job->err.message : "bad JPEG");
    return 0;
  }
  jpeg_create_decompress(&job->cinfo);
  job->progress.progress_monitor = jpegProgress;
  // Set after jpeg_create_decompress, which clears the struct except for its error handler and
  // client data.
  job->cinfo.progress = &job->progress;
  jpeg_mem_src(&job->cinfo, job->data, job->size);
  if (jpeg_read_header(&job->cinfo, TRUE) != JPEG_HEADER_OK) {
    std::snprintf(job->message, sizeof job->message, "no JPEG image");
    return 0;
  }
  bool cmyk = job->cinfo.jpeg_color_space == JCS_CMYK || job->cinfo.jpeg_color_space == JCS_YCCK;
  // libjpeg converts YCCK to CMYK but not CMYK to RGB, so those files are turned into colour in
  // the row loop. For the others BGRA is cairo's own byte order, with alpha filled in as 255, so
  // rows can be decoded straight into the surface.
  job->cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
  if (job->fitWidth > 0 && job->fitHeight > 0) {
    // The fitted size, rounded; the file is never enlarged.
    double w = job->cinfo.image_width, h = job->cinfo.image_height;
    // A 4000 by 3000 photo in a box of 1000 by 1000 gives f = 0.25 and a needed size of 1000 by
    // 750.
    double f = std::min(1.0, std::min(job->fitWidth / w, job->fitHeight / h));
    double needW = std::floor(w * f + 0.5), needH = std::floor(h * f + 0.5);
    unsigned denom = 8;
    while (denom > 1) {
      double ow = std::ceil(w / denom), oh = std::ceil(h / denom);
      // Tries the strongest reduction first. For that photo 1/8 gives 500 by 375, too small, and
      // 1/4 gives exactly 1000 by 750. If nothing smaller will do, the loop ends at 1, full size.
      if (ow >= needW && oh >= needH) break;
      denom /= 2;
    }
    job->cinfo.scale_num = 1;
    job->cinfo.scale_denom = denom;
  } else if (job->minimumDimension > 0) {
    unsigned denom = 8;
    while (denom > 1) {
      // Rounds up, as libjpeg does for scaled sizes. With a minimum of 500, 4000 by 3000 at 1/8 is
      // 500 by 375 and fails on its height, so 1/4 is used.
      uint64_t w = (job->cinfo.image_width + denom - 1) / denom;
      uint64_t h = (job->cinfo.image_height + denom - 1) / denom;
      if (w >= static_cast<uint64_t>(job->minimumDimension) && h >= static_cast<uint64_t>(job->minimumDimension)) break;
      denom /= 2;
    }
    job->cinfo.scale_num = 1;
    job->cinfo.scale_denom = denom;
  }
  // Fills in the output size for the chosen reduction without starting to decode, so the checks
  // and the allocation can come first.
  jpeg_calc_output_dimensions(&job->cinfo);
  int64_t w = job->cinfo.output_width, h = job->cinfo.output_height;
  // The whole-file size limit is checked on the full image, since the
  // decoder's own buffers follow it.
  int64_t fullW = job->cinfo.image_width, fullH = job->cinfo.image_height;
  if (w <= 0 || h <= 0 || w > kCairoMaxSide || h > kCairoMaxSide || fullW * fullH > job->maxPixels) {
    std::snprintf(job->message, sizeof job->message, w <= 0 || h <= 0 ? "image has no pixels" : "image too large");
    return 0;
  }
  // Stored in the job at once: a later libjpeg error jumps away, and a pointer held in a local
  // alone would be lost.
  job->surface = newArgbSurface(static_cast<int>(w), static_cast<int>(h));
  if (!job->surface) {
    std::snprintf(job->message, sizeof job->message, "out of memory");
    return 0;
  }
  if (cmyk) {
    job->cmykRow = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(w) * 4));
    if (!job->cmykRow) {
      std::snprintf(job->message, sizeof job->message, "out of memory");
      return 0;
    }
  }
  jpeg_start_decompress(&job->cinfo);
  unsigned char* base = cairo_image_surface_get_data(job->surface);
  int stride = cairo_image_surface_get_stride(job->surface);
  // With an Adobe marker the ink values are taken as stored inverted, 255 meaning no ink, and used
  // directly; otherwise they are flipped first.
  bool inverted = job->cinfo.saw_Adobe_marker;
  while (job->cinfo.output_scanline < job->cinfo.output_height) {
    unsigned y = job->cinfo.output_scanline;
    unsigned char* row = base + static_cast<size_t>(y) * stride;
    // CMYK goes through the side buffer for conversion; other files are written into the surface
    // row itself.
    JSAMPROW rows[1] = {cmyk ? job->cmykRow : row};
    if (jpeg_read_scanlines(&job->cinfo, rows, 1) != 1) break;
    if (cmyk) {
      for (int64_t x = 0; x < w; ++x) {
        int c = job->cmykRow[x * 4], m = job->cmykRow[x * 4 + 1], yy = job->cmykRow[x * 4 + 2], k = job->cmykRow[x * 4 + 3];
        if (!inverted) {
          c = 255 - c, m = 255 - m, yy = 255 - yy, k = 255 - k;
        }
        // With inverted values each colour is the ink's lightness times that of black: c = 200 and
        // k = 128 give red 200 * 128 / 255 = 100. The bytes are stored in the order blue, green,
        // red.
        row[x * 4 + 0] = static_cast<unsigned char>(yy * k / 255);
        row[x * 4 + 1] = static_cast<unsigned char>(m * k / 255);
        row[x * 4 + 2] = static_cast<unsigned char>(c * k / 255);
        row[x * 4 + 3] = 255;
      }
    }
  }
  jpeg_finish_decompress(&job->cinfo);
  return 1;
}

// Counterpart of JpegDecodeJob: it keeps the output pointer where encodeJpeg can reach it after a
// jump.
struct JpegEncodeJob {
  cairo_surface_t* surface;
  int quality;
  jpeg_compress_struct cinfo;
  JpegError err;
  unsigned char* out;
  unsigned long outSize;
  unsigned char* rowBuf;
};

// Returns 1 when the whole file has been written to job->out, 0 after a libjpeg error. The surface
// must have four bytes per pixel, as the rows are passed to libjpeg unconverted.
int runJpegEncode(JpegEncodeJob* job) {
  job->cinfo.err = jpeg_std_error(&job->err.pub);
  job->err.pub.error_exit = jpegErrorExit;
  job->err.pub.output_message = jpegSilent;
  if (setjmp(job->err.jump)) return 0;
  jpeg_create_compress(&job->cinfo);
  // out starts as null and outSize as 0, which makes libjpeg allocate the output and grow it as
  // needed.
  jpeg_mem_dest(&job->cinfo, &job->out, &job->outSize);
  int w = cairo_image_surface_get_width(job->surface);
  int h = cairo_image_surface_get_height(job->surface);
  job->cinfo.image_width = static_cast<JDIMENSION>(w);
  job->cinfo.image_height = static_cast<JDIMENSION>(h);
  job->cinfo.input_components = 4;
  // Premultiplied colour is the picture composited over black, as a format
  // without alpha shows it.
  job->cinfo.in_color_space = JCS_EXT_BGRX;
  // Derives its settings from in_color_space, so that must be set before; the quality comes after,
  // or the defaults would overwrite it.
  jpeg_set_defaults(&job->cinfo);
  jpeg_set_quality(&job->cinfo, job->quality, TRUE);
  jpeg_start_compress(&job->cinfo, TRUE);
  unsigned char* base = cairo_image_surface_get_data(job->surface);
  int stride = cairo_image_surface_get_stride(job->surface);
  while (job->cinfo.next_scanline < job->cinfo.image_height) {
    // libjpeg advances next_scanline itself, so the row address is worked out afresh on each turn.
    JSAMPROW rows[1] = {base + static_cast<size_t>(job->cinfo.next_scanline) * stride};
    jpeg_write_scanlines(&job->cinfo, rows, 1);
  }
  jpeg_finish_compress(&job->cinfo);
  return 1;
}

// ---------------------------------------------------------------- GIF

struct GifReader {
  // Cursor over the caller's bytes, which it doesn't own. pos stays at or below size, so size -
  // pos can't wrap around.
  const unsigned char* data;
  size_t size;
  size_t pos;
};

// Read callback for giflib. Near the end it delivers fewer bytes than asked for, and 0 once
// nothing is left, which giflib takes as a read error.
int gifRead(GifFileType* gif, GifByteType* buf, int len) {
  auto* r = static_cast<GifReader*>(gif->UserData);
  if (len <= 0) return 0;
  size_t n = std::min(static_cast<size_t>(len), r->size - r->pos);
  std::memcpy(buf, r->data + r->pos, n);
  r->pos += n;
  return static_cast<int>(n);
}

// ---------------------------------------------------------------- BMP

uint32_t le32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24); }
// Little-endian, like every number in a BMP header, and read bytewise because the fields need not
// be aligned.
uint16_t le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// One colour channel of a 16 or 32-bit BMP pixel: where its bits lie and how many there are.
struct MaskField {
  uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
  bool valid() const { return mask != 0; }
  // Widens the channel to 0 to 255. With mask 0x03e0 a stored 16 of at most 31 gives (16 * 255 +
  // 15) / 31 = 132. A missing channel reads as 0, so callers test valid() before using alpha.
  // 64-bit arithmetic leaves room for a mask of all 32 bits.
  uint8_t extract(uint32_t v) const {
    if (!mask) return 0;
    uint64_t x = (v & mask) >> shift;
    uint64_t max = (uint64_t{1} << bits) - 1;
    return static_cast<uint8_t>((x * 255 + max / 2) / max);
  }
};

// Returns false when the mask has gaps. A zero mask is accepted and means that the channel is
// absent.
bool makeField(uint32_t mask, MaskField* f) {
  f->mask = mask;
  if (!mask) return true;
  f->shift = std::countr_zero(mask);
  uint32_t s = mask >> f->shift;
  f->bits = std::popcount(s);
  // 0x03e0 shifted down is 31, and 31 & 32 is 0, so it passes; 5 & 6 is 4, so a mask with a hole
  // fails.
  return (s & (s + 1)) == 0;  // one run of ones
}

}  // namespace

// The new surface is zero-filled, that is transparent. decodeGif relies on this for pixels its
// frame doesn't cover. Returns null for sides out of range or failed allocation; the caller owns
// the result.
cairo_surface_t* newArgbSurface(int width, int height) {
  if (width <= 0 || height <= 0 || width > kCairoMaxSide || height > kCairoMaxSide) return nullptr;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  cairo_surface_flush(s);
  return s;
}

// Sets up the job, runs the decoder and releases everything but the finished surface.
cairo_surface_t* decodeJpeg(std::string_view bytes, const ImageDecodeOptions& o, std::string* error) {
  // Zeroed memory, so pointers that an early failure leaves unset are null and the cleanup below
  // can pass over them.
  auto* job = static_cast<JpegDecodeJob*>(std::calloc(1, sizeof(JpegDecodeJob)));
  if (!job) {
    setError(error, "out of memory");
    return nullptr;
  }
  job->data = reinterpret_cast<const unsigned char*>(bytes.data());
  job->size = static_cast<unsigned long>(bytes.size());
  job->maxPixels = o.maxPixels;
  job->minimumDimension = o.minimumDimension;
  job->fitWidth = o.fitWidth;
  job->fitHeight = o.fitHeight;
  int ok = runJpegDecode(job);
  // Needed after success and failure alike: a jump out of the decoder leaves libjpeg's own memory
  // allocated.
  jpeg_destroy_decompress(&job->cinfo);
  std::free(job->cmykRow);
  cairo_surface_t* s = job->surface;
  if (!ok) {
    // A failure midway leaves a partly filled surface, which is dropped, not returned.
    if (s) cairo_surface_destroy(s);
    s = nullptr;
    if (error) *error = std::string("JPEG: ") + job->message;
  } else {
    cairo_surface_mark_dirty(s);
  }
  std::free(job);
  return s;
}

// Quality is clamped to 1 to 100, libjpeg's useful range. Transparent parts come out over black.
std::string encodeJpeg(cairo_surface_t* surface, int quality) {
  if (!surface) return {};
  // Completes pending drawing, because libjpeg reads the pixel memory directly.
  cairo_surface_flush(surface);
  auto* job = static_cast<JpegEncodeJob*>(std::calloc(1, sizeof(JpegEncodeJob)));
  if (!job) return {};
  job->surface = surface;
  job->quality = std::clamp(quality, 1, 100);
  int ok = runJpegEncode(job);
  jpeg_destroy_compress(&job->cinfo);
  std::string out;
  if (ok && job->out) out.assign(reinterpret_cast<const char*>(job->out), job->outSize);
  std::free(job->out);
  std::free(job);
  return out;
}

// Uses libpng's simplified interface in two steps: the header gives the size to check, then the
// pixels are read as straight BGRA into the surface and premultiplied in place.
cairo_surface_t* decodePng(std::string_view bytes, const ImageDecodeOptions& o, std::string* error) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size())) {
    // The message lies inside img, so it is copied out before the struct is released.
    if (error) *error = std::string("PNG: ") + img.message;
    png_image_free(&img);
    return nullptr;
  }
  if (!sizeAllowed(img.width, img.height, o, error)) {
    png_image_free(&img);
    return nullptr;
  }
  cairo_surface_t* s = newArgbSurface(static_cast<int>(img.width), static_cast<int>(img.height));
  if (!s) {
    png_image_free(&img);
    setError(error, "out of memory");
    return nullptr;
  }
  img.format = PNG_FORMAT_BGRA;
  unsigned char* base = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  // The row stride counts components, which for 8-bit samples equals cairo's stride in bytes.
  if (!png_image_finish_read(&img, nullptr, base, stride, nullptr)) {
    if (error) *error = std::string("PNG: ") + img.message;
    png_image_free(&img);
    cairo_surface_destroy(s);
    return nullptr;
  }
  png_image_free(&img);
  for (uint32_t y = 0; y < img.height; ++y) {
    unsigned char* p = base + static_cast<size_t>(y) * stride;
    for (uint32_t x = 0; x < img.width; ++x, p += 4) {
      uint8_t a = p[3];
      // Opaque pixels are the same in both forms, so the arithmetic is skipped for them.
      if (a != 255) {
        p[0] = premul(p[0], a);
        p[1] = premul(p[1], a);
        p[2] = premul(p[2], a);
      }
    }
  }
  cairo_surface_mark_dirty(s);
  return s;
}

// PNG stores straight alpha, so the pixels are first unpremultiplied into a tightly packed copy;
// the surface is left unchanged. It must have four bytes per pixel.
std::string encodePng(cairo_surface_t* surface) {
  if (!surface) return {};
  cairo_surface_flush(surface);
  int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  int stride = cairo_image_surface_get_stride(surface);
  bool opaque = cairo_image_surface_get_format(surface) == CAIRO_FORMAT_RGB24;
  const unsigned char* base = cairo_image_surface_get_data(surface);
  std::vector<unsigned char> straight(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    const unsigned char* p = base + static_cast<size_t>(y) * stride;
    unsigned char* q = straight.data() + static_cast<size_t>(y) * w * 4;
    for (int x = 0; x < w; ++x, p += 4, q += 4) {
      // The fourth byte of RGB24 is undefined and would give random transparency.
      uint8_t a = opaque ? 255 : p[3];
      q[0] = unpremul(p[0], a);
      q[1] = unpremul(p[1], a);
      q[2] = unpremul(p[2], a);
      q[3] = a;
    }
  }
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = static_cast<png_uint_32>(w);
  img.height = static_cast<png_uint_32>(h);
  img.format = PNG_FORMAT_BGRA;
  png_alloc_size_t size = 0;
  // With no buffer this call just reports the size needed. The stride 0 means rows without
  // padding, as straight is laid out.
  if (!png_image_write_to_memory(&img, nullptr, &size, 0, straight.data(), 0, nullptr) || size == 0) {
    png_image_free(&img);
    return {};
  }
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&img, out.data(), &size, 0, straight.data(), 0, nullptr)) {
    png_image_free(&img);
    return {};
  }
  png_image_free(&img);
  // The second call sets size to the bytes really written, so the string is cut to that.
  out.resize(size);
  return out;
}

// Walks the file record by record until the first image, draws it onto a transparent canvas of the
// screen size and stops. Each failure sets a reason and leaves the loop, so the file is closed in
// one place.
cairo_surface_t* decodeGif(std::string_view bytes, const ImageDecodeOptions& o, std::string* error) {
  GifReader reader{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), 0};
  int err = 0;
  GifFileType* gif = DGifOpen(&reader, gifRead, &err);
  if (!gif) {
    if (error) *error = std::string("GIF: ") + (GifErrorString(err) ? GifErrorString(err) : "cannot open");
    return nullptr;
  }
  cairo_surface_t* s = nullptr;
  // Stays in place if the file ends properly without holding an image.
  const char* failure = "no image";
  int transparent = -1;
  bool done = false;
  std::vector<GifByteType> line;
  while (!done) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) {
      failure = "bad record";
      break;
    }
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) {
        failure = "bad extension";
        break;
      }
      // ext[0] is the block's length, and bit 0 of ext[1] says whether ext[4] names a transparent
      // colour. The block applies to the image after it, so the value is kept until then.
      if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) transparent = (ext[1] & 1) ? ext[4] : -1;
      bool bad = false;
      // The remaining sub-blocks must be read to their end, or the next record would start in the
      // middle of the extension.
      while (ext) {
        if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) {
          bad = true;
          break;
        }
      }
      if (bad) {
        failure = "bad extension";
        break;
      }
    } else if (type == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(gif) == GIF_ERROR) {
        failure = "bad image descriptor";
        break;
      }
      const GifImageDesc& d = gif->Image;
      // A frame's own colour table takes precedence over the file's shared one.
      ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
      // A file that gives no screen size gets a canvas the size of its first frame.
      int64_t cw = gif->SWidth > 0 ? gif->SWidth : d.Width;
      int64_t ch = gif->SHeight > 0 ? gif->SHeight : d.Height;
      if (!map || !map->Colors) {
        failure = "no colour table";
        break;
      }
      // The frame is checked as well as the canvas, since its size sets the length of the line
      // buffer and of the row order.
      if (!sizeAllowed(cw, ch, o, nullptr) || !sizeAllowed(d.Width, d.Height, o, nullptr)) {
        failure = "image too large";
        break;
      }
      s = newArgbSurface(static_cast<int>(cw), static_cast<int>(ch));
      if (!s) {
        failure = "out of memory";
        break;
      }
      unsigned char* base = cairo_image_surface_get_data(s);
      int stride = cairo_image_surface_get_stride(s);
      line.assign(static_cast<size_t>(d.Width), 0);
      // Interlaced rows come in four passes.
      static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
      std::vector<int> order;
      order.reserve(static_cast<size_t>(d.Height));
      if (d.Interlace) {
        for (int pass = 0; pass < 4; ++pass)
          for (int y = kStart[pass]; y < d.Height; y += kStep[pass]) order.push_back(y);
      } else {
        for (int y = 0; y < d.Height; ++y) order.push_back(y);
      }
      bool bad = false;
      for (int row : order) {
        if (DGifGetLine(gif, line.data(), d.Width) == GIF_ERROR) {
          bad = true;
          break;
        }
        int64_t y = int64_t{d.Top} + row;
        // A frame may reach beyond the canvas. The row is skipped only after it was read, because
        // the rows are decoded in sequence.
        if (y < 0 || y >= ch) continue;
        auto* out = reinterpret_cast<uint32_t*>(base + static_cast<size_t>(y) * stride);
        for (int x = 0; x < d.Width; ++x) {
          int64_t cx = int64_t{d.Left} + x;
          if (cx < 0 || cx >= cw) continue;
          int idx = line[static_cast<size_t>(x)];
          // An index beyond the table has no colour and is treated like a transparent one.
          if (idx == transparent || idx >= map->ColorCount) continue;  // stays transparent
          const GifColorType& c = map->Colors[idx];
          out[cx] = packArgb(c.Red, c.Green, c.Blue, 255);
        }
      }
      // A frame that breaks off is discarded whole, so no half-drawn picture is returned.
      if (bad) {
        failure = "truncated image data";
        cairo_surface_destroy(s);
        s = nullptr;
      }
      done = true;  // only the first frame is shown
    } else if (type == TERMINATE_RECORD_TYPE) {
      break;
    } else {
      failure = "bad record";
      break;
    }
  }
  // Also frees the colour tables, so it has to come after the last use of map.
  DGifCloseFile(gif, &err);
  if (!s) {
    if (error) *error = std::string("GIF: ") + failure;
    return nullptr;
  }
  cairo_surface_mark_dirty(s);
  return s;
}

// Reads the headers, then the channel masks or the palette, then the rows. Each part is checked to
// lie within the data before it is read.
cairo_surface_t* decodeBmp(std::string_view bytes, const ImageDecodeOptions& o, std::string* error) {
  const auto* d = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  auto fail = [&](const char* why) -> cairo_surface_t* {
    if (error) *error = std::string("BMP: ") + why;
    return nullptr;
  };
  // 26 bytes cover the 14-byte file header and the smallest, 12-byte, info header.
  if (n < 26 || d[0] != 'B' || d[1] != 'M') return fail("not a bitmap");
  const uint32_t dataOffset = le32(d + 10);
  const uint32_t headerSize = le32(d + 14);
  if (headerSize < 12 || 14 + uint64_t{headerSize} > n) return fail("truncated header");
  int64_t width = 0, height = 0;
  int bpp = 0;
  uint32_t compression = 0, colorsUsed = 0;
  int paletteEntrySize = 4;
  MaskField rf, gf, bf, af;
  const unsigned char* h = d + 14;
  // The old short header has 16-bit sizes and palette entries of three bytes instead of four.
  if (headerSize == 12) {
    width = le16(h + 4);
    height = le16(h + 6);
    bpp = le16(h + 10);
    paletteEntrySize = 3;
  } else {
    if (headerSize < 40) return fail("unsupported header");
    width = static_cast<int32_t>(le32(h + 4));
    height = static_cast<int32_t>(le32(h + 8));
    bpp = le16(h + 14);
    compression = le32(h + 16);
    colorsUsed = le32(h + 32);
  }
  bool topDown = height < 0;
  // A negative height marks rows stored from the top. It is held in 64 bits, so even the lowest
  // 32-bit value can be negated.
  if (topDown) height = -height;
  if (!sizeAllowed(width, height, o, error)) return nullptr;
  if (compression != 0 && compression != 3 && compression != 6) return fail("compressed bitmaps are not supported");
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return fail("unsupported bit depth");
  uint64_t afterHeader = 14 + uint64_t{headerSize};
  if (compression == 3 || compression == 6) {
    if (bpp != 16 && bpp != 32) return fail("bit fields need 16 or 32 bits");
    uint32_t masks[4] = {0, 0, 0, 0};
    // Headers of 52 bytes or more contain the masks, with alpha from 56 on. After a shorter header
    // the masks follow it, and afterHeader moves past them.
    if (headerSize >= 52) {
      for (int i = 0; i < (headerSize >= 56 ? 4 : 3); ++i) masks[i] = le32(h + 40 + 4 * i);
    } else {
      int count = compression == 6 ? 4 : 3;
      if (afterHeader + 4 * count > n) return fail("truncated bit fields");
      for (int i = 0; i < count; ++i) masks[i] = le32(d + afterHeader + 4 * i);
      afterHeader += 4 * count;
    }
    if (!makeField(masks[0], &rf) || !makeField(masks[1], &gf) || !makeField(masks[2], &bf) ||
        !makeField(masks[3], &af)) {
      return fail("bad bit fields");
    }
  } else if (bpp == 16) {
    // Without explicit masks a 16-bit pixel has five bits per channel: red from bit 10, green from
    // bit 5, blue from bit 0. The top bit is ignored and the picture is opaque.
    makeField(0x7c00, &rf);
    makeField(0x03e0, &gf);
    makeField(0x001f, &bf);
  }
  std::vector<uint32_t> palette;
  if (bpp <= 8) {
    // 0 means the full table for the depth, for example 16 entries at 4 bits. Larger counts are
    // cut to 256, as an index has at most 8 bits.
    uint64_t count = colorsUsed ? colorsUsed : (uint64_t{1} << bpp);
    if (count > 256) count = 256;
    uint64_t end = afterHeader + count * paletteEntrySize;
    if (end > n) return fail("truncated palette");
    palette.resize(static_cast<size_t>(count));
    for (uint64_t i = 0; i < count; ++i) {
      const unsigned char* p = d + afterHeader + i * paletteEntrySize;
      palette[i] = packArgb(p[2], p[1], p[0], 255);
    }
  }
  // Rows are padded to four bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 words, 16
  // bytes.
  const uint64_t rowBytes = ((static_cast<uint64_t>(width) * bpp + 31) / 32) * 4;
  // The offset is tested first, so that n - dataOffset can't wrap around.
  if (dataOffset >= n || rowBytes * static_cast<uint64_t>(height) > n - dataOffset) return fail("truncated pixel data");
  cairo_surface_t* s = newArgbSurface(static_cast<int>(width), static_cast<int>(height));
  if (!s) return fail("out of memory");
  unsigned char* base = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  for (int64_t row = 0; row < height; ++row) {
    const unsigned char* src = d + dataOffset + row * rowBytes;
    // Rows normally run from the bottom up, so the first one in the file is the last on the
    // surface.
    int64_t y = topDown ? row : height - 1 - row;
    auto* out = reinterpret_cast<uint32_t*>(base + static_cast<size_t>(y) * stride);
    for (int64_t x = 0; x < width; ++x) {
      uint32_t px = 0;
      switch (bpp) {
        case 1:
        case 4:
        case 8: {
          uint64_t bit = static_cast<uint64_t>(x) * bpp;
          // Pixels fill a byte from its high bits. At 4 bits, x = 3 starts at bit 12: byte 1,
          // shift 8 - 4 - 4 = 0, the low half.
          unsigned v = (src[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
          // An index beyond a shortened palette becomes opaque black.
          px = v < palette.size() ? palette[v] : packArgb(0, 0, 0, 255);
          break;
        }
        case 16: {
          uint32_t v = le16(src + x * 2);
          px = packArgb(rf.extract(v), gf.extract(v), bf.extract(v), af.valid() ? af.extract(v) : 255);
          break;
        }
        case 24:
          px = packArgb(src[x * 3 + 2], src[x * 3 + 1], src[x * 3], 255);
          break;
        case 32: {
          uint32_t v = le32(src + x * 4);
          // Without masks the top byte is not treated as alpha, and the pixel is opaque.
          if (compression == 0) {
            px = packArgb(static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v), 255);
          } else {
            px = packArgb(rf.extract(v), gf.extract(v), bf.extract(v), af.valid() ? af.extract(v) : 255);
          }
          break;
        }
      }
      out[x] = px;
    }
  }
  cairo_surface_mark_dirty(s);
  return s;
}

}  // namespace vond::platform::codecs
