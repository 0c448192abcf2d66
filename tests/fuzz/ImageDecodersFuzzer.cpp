// libFuzzer target over the picture decoders and the EXIF reader. The first
// input byte picks a format signature put in front of the rest, so every
// decoder sees mostly well-started files; whatever decodes is turned, scaled
// and read back. Nothing may crash, read out of bounds or allocate beyond the
// decoder's pixel limit.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/media/Exif.h"
#include "platform/media/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vond::platform;
  if (size < 1) return 0;
  static const std::string_view kPrefixes[] = {"", "\xff\xd8\xff", "\x89PNG\r\n\x1a\n", "GIF89a", "BM"};
  std::string bytes(kPrefixes[data[0] % 5]);
  bytes.append(reinterpret_cast<const char*>(data + 1), size - 1);

  ImageDecodeOptions o;
  o.maxPixels = 1 << 20;  // keeps each run short
  o.minimumDimension = (data[0] / 5) % 3 == 1 ? 16 : 0;
  if ((data[0] / 5) % 3 == 2) {
    o.fitWidth = 24, o.fitHeight = 16;  // a screen box, turned pixels
    o.upright = true;
  }
  std::string error;
  Image img = Image::decode(bytes, o, &error);
  if (!img) {
    if (error.empty()) std::abort();  // a failure always says why
  } else {
    if (img.pixelWidth() <= 0 || img.pixelHeight() <= 0) std::abort();
    if (int64_t{img.pixelWidth()} * img.pixelHeight() > o.maxPixels) std::abort();
    Image up = img.upright();
    volatile uint32_t sum = 0;
    for (int y = 0; y < up.pixelHeight(); y += 7) sum = sum + up.pixel(y % up.pixelWidth(), y).a;
    Image small = up.scaled(8, 8);
    if (!small || small.pixel(7, 7).a > 255) std::abort();
  }
  if (auto exif = readExif(bytes)) {
    if (exif->orientation < 0 || exif->orientation > 8) std::abort();
  }
  return 0;
}
