/*
 * Turns stored JPEG files into smaller ones and builds synthetic pictures in memory, with libjpeg
 * doing the coding and a nearest-neighbour pass giving the final size. scaledJpeg reads a file
 * through decodeScaled, resamples the RGB pixels and hands them to encode, the last step it shares
 * with placeholderJpeg and sampleJpeg. The two functions that drive libjpeg recover from its fatal
 * errors by a jump and report false or nullptr, which scaledJpeg turns into nullopt. jpegSize
 * stands apart: it walks the marker segments of a byte string and decodes no pixels.
 */
#include "testsvc/Imaging.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>

namespace vond::testsvc {

namespace {

// pub must stay the first member: libjpeg keeps a pointer to it, and onError casts that pointer
// back to the whole struct to reach jump.
struct ErrorManager {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

// libjpeg does not expect error_exit to return, and its default handler ends the process. This one
// jumps back into the function that called the library.
void onError(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  longjmp(err->jump, 1);
}

void onMessage(j_common_ptr) {}  // warnings of broken pictures are not ours to print

// Encodes RGB rows; plain C data only, so that a longjmp skips no destructor.
bool encodeRgb(const unsigned char* rgb, int w, int h, int quality, unsigned char** out,
               unsigned long* outLen) {
  jpeg_compress_struct c;
  ErrorManager err;
  c.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = onError;
  err.pub.output_message = onMessage;
  // setjmp gives 0 on the first pass and 1 after onError has jumped. It comes before
  // jpeg_create_compress because that call can already raise an error.
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&c);
    return false;
  }
  jpeg_create_compress(&c);
  jpeg_mem_dest(&c, out, outLen);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, so that is set first; the quality follows because the
  // defaults would overwrite it.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<unsigned char*>(rgb + static_cast<size_t>(c.next_scanline) * w * 3);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  return true;
}

std::string encode(const std::vector<unsigned char>& rgb, int w, int h) {
  unsigned char* mem = nullptr;
  unsigned long len = 0;
  bool ok = encodeRgb(rgb.data(), w, h, 85, &mem, &len);
  std::string out;
  if (ok && mem) out.assign(reinterpret_cast<char*>(mem), len);
  // The buffer was allocated by jpeg_mem_dest and is ours to free; a null mem is harmless here.
  free(mem);
  return out;
}

// Decodes with libjpeg's own downscaling, so a large picture never sits whole
// in memory. Returns a malloc'ed RGB buffer (caller frees) or nullptr.
unsigned char* decodeScaled(FILE* f, int maxSide, int* w, int* h) {
  jpeg_decompress_struct d;
  ErrorManager err;
  // Assigned after setjmp and read after a longjmp; without volatile its value in the error branch
  // would be indeterminate.
  unsigned char* volatile pixels = nullptr;
  d.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = onError;
  err.pub.output_message = onMessage;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&d);
    free(pixels);
    return nullptr;
  }
  jpeg_create_decompress(&d);
  jpeg_stdio_src(&d, f);
  jpeg_read_header(&d, TRUE);
  d.out_color_space = JCS_RGB;
  unsigned longer = d.image_width > d.image_height ? d.image_width : d.image_height;
  // Picks the largest of 1, 2, 4 and 8 that keeps the longer side at or above maxSide. For 4000
  // pixels and maxSide 960, 4000/4 = 1000 still passes and 4000/8 = 500 does not, so denom is 4.
  unsigned denom = 1;
  while (denom < 8 && longer / (denom * 2) >= static_cast<unsigned>(maxSide)) denom *= 2;
  d.scale_num = 1;
  d.scale_denom = denom;
  jpeg_start_decompress(&d);
  // The output size is known once decompression has started. The bound keeps the buffer at 20000 *
  // 20000 * 3 bytes or less and the sides within int.
  if (d.output_components != 3 || d.output_width == 0 || d.output_height == 0 ||
      d.output_width > 20000 || d.output_height > 20000) {
    jpeg_destroy_decompress(&d);
    return nullptr;
  }
  size_t stride = static_cast<size_t>(d.output_width) * 3;
  pixels = static_cast<unsigned char*>(malloc(stride * d.output_height));
  if (!pixels) {
    jpeg_destroy_decompress(&d);
    return nullptr;
  }
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = pixels + stride * d.output_scanline;
    jpeg_read_scanlines(&d, &row, 1);
  }
  *w = static_cast<int>(d.output_width);
  *h = static_cast<int>(d.output_height);
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return pixels;
}

}  // namespace

std::optional<std::string> scaledJpeg(const std::filesystem::path& src, int maxSide) {
  if (maxSide < 1) return std::nullopt;
  FILE* f = fopen(src.c_str(), "rb");
  if (!f) return std::nullopt;
  int w = 0, h = 0;
  unsigned char* pixels = decodeScaled(f, maxSide, &w, &h);
  fclose(f);
  if (!pixels) return std::nullopt;
  // A picture that already fits keeps its size and is not enlarged. One decoded to 1000x750
  // becomes 960x720 for maxSide 960; max(1, ...) keeps a very flat picture from losing its last
  // row.
  int longer = w > h ? w : h;
  int tw = w, th = h;
  if (longer > maxSide) {
    tw = std::max(1, static_cast<int>(static_cast<long long>(w) * maxSide / longer));
    th = std::max(1, static_cast<int>(static_cast<long long>(h) * maxSide / longer));
  }
  std::vector<unsigned char> out(static_cast<size_t>(tw) * th * 3);
  for (int y = 0; y < th; ++y) {
    // Since y < th, sy stays below h, so the copy reads inside the source; sx does the same for
    // columns.
    int sy = static_cast<int>(static_cast<long long>(y) * h / th);
    for (int x = 0; x < tw; ++x) {
      int sx = static_cast<int>(static_cast<long long>(x) * w / tw);
      std::memcpy(&out[(static_cast<size_t>(y) * tw + x) * 3],
                  &pixels[(static_cast<size_t>(sy) * w + sx) * 3], 3);
    }
  }
  free(pixels);
  std::string jpeg = encode(out, tw, th);
  if (jpeg.empty()) return std::nullopt;
  return jpeg;
}

std::string placeholderJpeg(int side) {
  if (side < 1) side = 1;
  std::vector<unsigned char> rgb(static_cast<size_t>(side) * side * 3, 0xb0);
  return encode(rgb, side, side);
}

std::string sampleJpeg(int width, int height, int seed) {
  std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      unsigned char* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
      // The divisor is at least 1, so a picture one pixel wide does not divide by zero. The seed
      // shifts each channel by a different step, and the mask wraps the sum into a byte.
      p[0] = static_cast<unsigned char>((x * 255 / std::max(1, width - 1) + seed * 40) & 0xff);
      p[1] = static_cast<unsigned char>((y * 255 / std::max(1, height - 1) + seed * 70) & 0xff);
      p[2] = static_cast<unsigned char>(((x + y) / 4 + seed * 90) & 0xff);
    }
  return encode(rgb, width, height);
}

std::optional<std::pair<int, int>> jpegSize(const std::string& b) {
  if (b.size() < 4 || static_cast<unsigned char>(b[0]) != 0xFF ||
      static_cast<unsigned char>(b[1]) != 0xD8)
    return std::nullopt;
  size_t i = 2;
  // The bound covers the furthest byte read below, b[i + 8].
  while (i + 9 < b.size()) {
    if (static_cast<unsigned char>(b[i]) != 0xFF) return std::nullopt;
    unsigned char m = static_cast<unsigned char>(b[i + 1]);
    // The length is big-endian and counts its own two bytes but not the two marker bytes, hence
    // the step of 2 + len. A segment of length 16 at offset 2 leads to offset 20.
    size_t len = (static_cast<unsigned char>(b[i + 2]) << 8) | static_cast<unsigned char>(b[i + 3]);
    // C4, C8 and CC lie in the same range but are not frame headers, so they are left out.
    if ((m >= 0xC0 && m <= 0xC3) || (m >= 0xC5 && m <= 0xC7) || (m >= 0xC9 && m <= 0xCB) ||
        (m >= 0xCD && m <= 0xCF)) {
      int h = (static_cast<unsigned char>(b[i + 5]) << 8) | static_cast<unsigned char>(b[i + 6]);
      int w = (static_cast<unsigned char>(b[i + 7]) << 8) | static_cast<unsigned char>(b[i + 8]);
      return std::make_pair(w, h);
    }
    i += 2 + len;
  }
  return std::nullopt;
}

}  // namespace vond::testsvc
