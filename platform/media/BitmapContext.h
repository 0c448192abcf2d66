#pragma once
// A drawing canvas over its own pixel buffer (a cairo image surface): RGBA,
// 8 bits per component with premultiplied alpha, or 8-bit grey. Coordinates
// are points with the origin at the top left and y growing downwards; one
// point is `scale` pixels. Paths are consumed by the fill or stroke that
// draws them.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/media/Image.h"

typedef struct _cairo cairo_t;

namespace vond::platform {

struct DrawColor {
  double r = 0, g = 0, b = 0, a = 1;
  static DrawColor white() { return {1, 1, 1, 1}; }
  static DrawColor black() { return {0, 0, 0, 1}; }
  static DrawColor grey(double v, double alpha = 1) { return {v, v, v, alpha}; }
  static DrawColor clear() { return {0, 0, 0, 0}; }
};

// The one rounded-rectangle path of the platform (bitmap contexts and the
// view renderer): a closed sub-path added to cr's current path, the radius
// capped at half the shorter side; a radius of 0 or less gives a rectangle.
void addRoundedRectPath(cairo_t* cr, double x, double y, double w, double h, double radius);

enum class LineJoin { Miter, Round, Bevel };
enum class FillRule { Winding, EvenOdd };
// Normal paints over; Copy replaces what is there; Difference subtracts
// colours (white turns what it covers into its inverse).
enum class BlendMode { Normal, Copy, Difference, Clear };

class BitmapContext {
 public:
  enum class Format { Rgba, Grey };

  // A transparent (RGBA) or black (grey) canvas of that many pixels; nullptr
  // when its memory cannot be had.
  static std::unique_ptr<BitmapContext> create(int pixelWidth, int pixelHeight, Format format = Format::Rgba,
                                               double scale = 1.0);
  // A canvas sized in points (pixels = points x scale, rounded up); an opaque
  // one starts white instead of transparent.
  static std::unique_ptr<BitmapContext> createImageContext(ImageSize points, bool opaque, double scale);

  ~BitmapContext();
  BitmapContext(const BitmapContext&) = delete;
  BitmapContext& operator=(const BitmapContext&) = delete;

  int pixelWidth() const { return width_; }
  int pixelHeight() const { return height_; }
  double scale() const { return scale_; }
  ImageSize size() const { return {width_ / scale_, height_ / scale_}; }
  Format format() const { return format_; }

  void saveState();
  void restoreState();
  void setFillColor(const DrawColor& c) { fill_ = c; }
  void setStrokeColor(const DrawColor& c) { stroke_ = c; }
  void setLineWidth(double w);
  void setLineJoin(LineJoin j);
  void setBlendMode(BlendMode m);
  void setAlpha(double a) { alpha_ = a; }
  void translate(double dx, double dy);
  void scaleBy(double sx, double sy);

  void fillRect(double x, double y, double w, double h);
  void strokeRect(double x, double y, double w, double h);
  void clearRect(double x, double y, double w, double h);

  void beginPath();
  void moveTo(double x, double y);
  void lineTo(double x, double y);
  void addRect(double x, double y, double w, double h);
  // Angles in radians, clockwise on screen when clockwise is true.
  void addArc(double cx, double cy, double radius, double startAngle, double endAngle, bool clockwise);
  void addRoundedRect(double x, double y, double w, double h, double radius);
  void closePath();
  void fillPath(FillRule rule = FillRule::Winding);
  void strokePath();
  void clipToPath(FillRule rule = FillRule::Winding);
  // Keeps what the canvas holds only where the mask (stretched over the
  // rect) paints; elsewhere it becomes transparent.
  void keepOnlyUnderMask(const Image& mask, double x, double y, double w, double h);

  // The picture as shown (its orientation applied) stretched over the rect,
  // with a smoothing filter.
  void drawImage(const Image& image, double x, double y, double w, double h);
  // Paints the fill colour wherever the mask paints.
  void fillMask(const Image& mask, double x, double y, double w, double h);

  // A copy of the canvas at its scale (grey canvases give opaque grey).
  Image makeImage() const;
  // An image mask of a grey canvas (dark paints, light hides); of an RGBA
  // canvas, of its luminance over black.
  Image makeMask() const;

  // Straight-alpha colour of a pixel (grey canvases read r = g = b).
  Rgba pixel(int x, int y) const;
  // The pixel buffer: cairo ARGB32 words (RGBA) or RGB24 words (grey).
  uint8_t* data();
  int bytesPerRow() const;
  void markDirty();  // after writing through data()
  cairo_t* cairo() { return cr_; }

 private:
  BitmapContext() = default;
  void applyColor(const DrawColor& c);

  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  int width_ = 0, height_ = 0;
  double scale_ = 1.0;
  Format format_ = Format::Rgba;
  DrawColor fill_ = DrawColor::black();
  DrawColor stroke_ = DrawColor::black();
  double alpha_ = 1.0;
  struct Saved {
    DrawColor fill, stroke;
    double alpha;
  };
  std::unique_ptr<std::vector<Saved>> saved_;
};

}  // namespace vond::platform
