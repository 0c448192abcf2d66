#pragma once
// Decoded pictures. An Image is an immutable value sharing its pixels: a
// cairo image surface, 8 bits per component, premultiplied alpha (cairo's
// ARGB32), or an 8-bit coverage mask. Sizes in points are pixels divided by
// the scale factor; the orientation says how the stored pixels are turned for
// display (the stored pixels stay as they were decoded).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

typedef struct _cairo_surface cairo_surface_t;

namespace vond::platform {

// How stored pixels are shown; the numbering of the phone platform's image
// orientation (the EXIF values 1 to 8 map onto it with orientationFromExif).
enum class ImageOrientation : int {
  Up = 0,
  Down = 1,           // turned 180 degrees
  Left = 2,           // turned 90 degrees counter-clockwise for display
  Right = 3,          // turned 90 degrees clockwise for display
  UpMirrored = 4,
  DownMirrored = 5,
  LeftMirrored = 6,
  RightMirrored = 7,
};
ImageOrientation orientationFromExif(int exifOrientation);  // Up for unknown values
int exifFromOrientation(ImageOrientation o);

enum class ImageFormat { Unknown, Jpeg, Png, Gif, Bmp };
ImageFormat sniffImageFormat(std::string_view bytes);

struct ImageSize {
  double width = 0;
  double height = 0;
  bool operator==(const ImageSize&) const = default;
};

// Straight (not premultiplied) colour of one pixel.
struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 0;
  bool operator==(const Rgba&) const = default;
};

struct ImageDecodeOptions {
  // Larger pictures are refused instead of allocated (about 320 MB).
  int64_t maxPixels = int64_t{80} * 1024 * 1024;
  // A JPEG may be decoded at 1/2, 1/4 or 1/8 of its size as long as both
  // sides stay at least this long (thumbnails); 0 decodes at full size.
  int minimumDimension = 0;
  // The box, in pixels, the picture is shown fitted into. A JPEG is then
  // decoded at the smallest of 1/8, 1/4, 1/2 and 1 of its size that still
  // gives the fitted picture (turned as its EXIF orientation says) all its
  // pixels, so a photo is never decoded at full size only to be shrunk.
  // Either side 0: no box (minimumDimension decides).
  int fitWidth = 0;
  int fitHeight = 0;
  // The EXIF orientation of a JPEG becomes the image's orientation.
  bool applyExifOrientation = true;
  // The pixels are turned once, as the orientation says, while decoding:
  // the image comes back Up, so drawing it turns nothing.
  bool upright = false;
};

class Image {
 public:
  Image() = default;  // the null image

  // nullptr-like result (and *error set) for anything that does not decode.
  static Image decode(std::string_view bytes, const ImageDecodeOptions& options = {},
                      std::string* error = nullptr);
  static Image fromFile(const std::filesystem::path& file, const ImageDecodeOptions& options = {},
                        std::string* error = nullptr);
  // Straight-alpha RGBA bytes, 4 per pixel.
  static Image fromRgba(int width, int height, const uint8_t* rgba, size_t bytesPerRow, double scale = 1.0);
  // An image mask from 8-bit grey samples: dark paints, light hides.
  static Image maskFromGrey(int width, int height, const uint8_t* grey, size_t bytesPerRow);
  // Takes over a cairo image surface (ARGB32, RGB24 or A8).
  static Image fromCairoSurface(cairo_surface_t* adopted, double scale = 1.0,
                                ImageOrientation orientation = ImageOrientation::Up);

  bool isNull() const { return !buf_; }
  explicit operator bool() const { return buf_ != nullptr; }

  int pixelWidth() const;   // of the stored pixels
  int pixelHeight() const;
  double scale() const { return scale_; }
  ImageOrientation orientation() const { return orientation_; }
  // Points as shown: orientation applied, divided by the scale.
  ImageSize size() const;
  bool isMask() const;

  Image withScale(double scale) const;
  Image withOrientation(ImageOrientation orientation) const;

  // Straight-alpha colour of a stored pixel (a mask reads as black with its
  // coverage as alpha); transparent black outside the image.
  Rgba pixel(int x, int y) const;

  // Pixels turned as the orientation says; orientation Up, same scale.
  Image upright() const;
  // The upright picture drawn at that pixel size with a smoothing filter.
  Image scaled(int pixelWidth, int pixelHeight) const;
  // A rectangle of the upright picture in pixels, clipped to it; null when
  // nothing is left.
  Image cropped(int x, int y, int width, int height) const;
  // This picture's alpha multiplied by the mask (stretched to its size).
  Image maskedBy(const Image& mask) const;

  // The upright picture encoded; quality 0.0 to 1.0. Empty on failure.
  std::string jpegData(double quality) const;
  std::string pngData() const;

  cairo_surface_t* cairoSurface() const;
  const uint8_t* data() const;
  int bytesPerRow() const;

  struct Buffer;

 private:
  std::shared_ptr<Buffer> buf_;
  double scale_ = 1.0;
  ImageOrientation orientation_ = ImageOrientation::Up;
};

}  // namespace vond::platform
