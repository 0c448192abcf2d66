#pragma once
// Pictures made by the tests themselves: solid blocks encoded by our own
// encoders, an EXIF block built byte by byte, a GIF written with giflib and
// bitmaps assembled by hand.
#include <gif_lib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/media/Image.h"

namespace vond::testing_media {

inline void put16le(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xff);
  s += static_cast<char>((v >> 8) & 0xff);
}
inline void put32le(std::string& s, uint32_t v) {
  put16le(s, v & 0xffff);
  put16le(s, v >> 16);
}

// w x h pixels, the left half `left`, the right half `right` (opaque).
inline platform::Image halves(int w, int h, platform::Rgba left, platform::Rgba right) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const platform::Rgba& c = x < w / 2 ? left : right;
      uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
      p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
    }
  }
  return platform::Image::fromRgba(w, h, px.data(), static_cast<size_t>(w) * 4);
}

// An APP1 segment with IFD0 Orientation and, when given, the EXIF IFD's
// DateTimeOriginal ("YYYY:MM:DD HH:MM:SS").
inline std::string exifSegment(int orientation, const std::string& dateTimeOriginal = "") {
  std::string tiff = "II*";
  tiff += '\0';
  put32le(tiff, 8);                      // IFD0 at 8
  bool withDate = !dateTimeOriginal.empty();
  int entries = withDate ? 2 : 1;
  put16le(tiff, static_cast<uint32_t>(entries));
  put16le(tiff, 0x0112);                 // Orientation
  put16le(tiff, 3);                      // SHORT
  put32le(tiff, 1);
  put16le(tiff, static_cast<uint32_t>(orientation));
  put16le(tiff, 0);
  uint32_t exifIfd = 8 + 2 + 12 * entries + 4;
  if (withDate) {
    put16le(tiff, 0x8769);               // EXIF IFD pointer
    put16le(tiff, 4);                    // LONG
    put32le(tiff, 1);
    put32le(tiff, exifIfd);
  }
  put32le(tiff, 0);                      // no next IFD
  if (withDate) {
    uint32_t strAt = exifIfd + 2 + 12 + 4;
    put16le(tiff, 1);
    put16le(tiff, 0x9003);               // DateTimeOriginal
    put16le(tiff, 2);                    // ASCII
    put32le(tiff, 20);
    put32le(tiff, strAt);
    put32le(tiff, 0);
    tiff += dateTimeOriginal.substr(0, 19);
    tiff += '\0';
  }
  std::string body = std::string("Exif\0\0", 6) + tiff;
  std::string seg = "\xff\xe1";
  size_t len = body.size() + 2;
  seg += static_cast<char>((len >> 8) & 0xff);
  seg += static_cast<char>(len & 0xff);
  return seg + body;
}

// A JPEG of the image with the EXIF block placed right after the SOI marker.
inline std::string jpegWithExif(const platform::Image& img, int orientation, const std::string& date = "") {
  std::string jpeg = img.jpegData(0.95);
  return jpeg.substr(0, 2) + exifSegment(orientation, date) + jpeg.substr(2);
}

// A 4 x 3 GIF: palette red, green, blue, white; index 3 is transparent.
inline std::string smallGif(bool interlaced = false) {
  struct Sink {
    std::string bytes;
  } sink;
  auto write = [](GifFileType* g, const GifByteType* data, int len) -> int {
    static_cast<Sink*>(g->UserData)->bytes.append(reinterpret_cast<const char*>(data), static_cast<size_t>(len));
    return len;
  };
  int err = 0;
  GifFileType* g = EGifOpen(&sink, write, &err);
  if (!g) return {};
  GifColorType colors[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  ColorMapObject* map = GifMakeMapObject(4, colors);
  EGifSetGifVersion(g, true);
  EGifPutScreenDesc(g, 4, 3, 2, 0, map);
  GifByteType gce[4] = {1, 0, 0, 3};  // transparent colour index 3
  EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, 4, gce);
  EGifPutImageDesc(g, 0, 0, 4, 3, interlaced, nullptr);
  GifPixelType rows[3][4] = {{0, 1, 2, 3}, {1, 1, 1, 1}, {2, 2, 3, 0}};
  int order[3] = {0, 1, 2};
  if (interlaced) order[0] = 0, order[1] = 2, order[2] = 1;  // pass order for three rows
  for (int i = 0; i < 3; ++i) EGifPutLine(g, rows[order[i]], 4);
  EGifCloseFile(g, &err);
  GifFreeMapObject(map);
  return sink.bytes;
}

// A BMP file from its info header and pixel rows (already padded).
inline std::string bmpFile(const std::string& infoHeaderAndPalette, const std::string& pixels) {
  std::string f = "BM";
  put32le(f, static_cast<uint32_t>(14 + infoHeaderAndPalette.size() + pixels.size()));
  put32le(f, 0);
  put32le(f, static_cast<uint32_t>(14 + infoHeaderAndPalette.size()));
  return f + infoHeaderAndPalette + pixels;
}

inline std::string bmpInfoHeader(int32_t w, int32_t h, int bpp, uint32_t compression, uint32_t colors = 0) {
  std::string s;
  put32le(s, 40);
  put32le(s, static_cast<uint32_t>(w));
  put32le(s, static_cast<uint32_t>(h));
  put16le(s, 1);
  put16le(s, static_cast<uint32_t>(bpp));
  put32le(s, compression);
  put32le(s, 0);
  put32le(s, 2835);
  put32le(s, 2835);
  put32le(s, colors);
  put32le(s, 0);
  return s;
}

}  // namespace vond::testing_media
