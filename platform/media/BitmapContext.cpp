/*
 * Draws shapes, images and masks with cairo into a surface in memory and hands the result out as a
 * copy, a mask, single pixels or raw rows. The fill and stroke colours and the alpha are kept in
 * the object, and applyColor() turns them into a cairo source just before painting; path, clip,
 * matrix and blend operator live in the cairo context. saveState() and restoreState() therefore
 * save both sides together. Methods that read the pixels flush the surface first, and a caller who
 * writes through data() calls markDirty() afterwards.
 */
#include "platform/media/BitmapContext.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/media/ImageCodecs.h"

namespace vond::platform {

namespace {

cairo_operator_t toOperator(BlendMode m) {
  switch (m) {
    case BlendMode::Normal: return CAIRO_OPERATOR_OVER;
    case BlendMode::Copy: return CAIRO_OPERATOR_SOURCE;
    case BlendMode::Difference: return CAIRO_OPERATOR_DIFFERENCE;
    case BlendMode::Clear: return CAIRO_OPERATOR_CLEAR;
  }
  return CAIRO_OPERATOR_OVER;
}

uint8_t luminance(uint8_t r, uint8_t g, uint8_t b) {
  // The weights add up to 1000 and the 500 rounds to nearest: white stays 255, and pure red gives
  // 76745 / 1000 = 76.
  return static_cast<uint8_t>((299 * r + 587 * g + 114 * b + 500) / 1000);
}

// The source pattern of an image as shown, mapped onto the rect.
cairo_pattern_t* imagePattern(const Image& shown, double x, double y, double w, double h) {
  cairo_pattern_t* p = cairo_pattern_create_for_surface(shown.cairoSurface());
  cairo_matrix_t m;
  // Pattern space is pixels of the image; user space is the rect.
  cairo_matrix_init_translate(&m, x, y);
  cairo_matrix_scale(&m, w / shown.pixelWidth(), h / shown.pixelHeight());
  // The matrix so far leads from image pixels to the rect, but cairo wants the way from user space
  // to the pattern. For an image 200 pixels wide in a rect at x 10 with width 100, pixel 40 lands
  // at 30; inverted, 30 leads back to 40.
  cairo_matrix_invert(&m);
  cairo_pattern_set_matrix(p, &m);
  cairo_pattern_set_filter(p, CAIRO_FILTER_GOOD);
  // Repeating the edge pixels keeps filtering from blending in transparency at the border; callers
  // limit the area themselves.
  cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
  return p;
}

}  // namespace

std::unique_ptr<BitmapContext> BitmapContext::create(int pixelWidth, int pixelHeight, Format format, double scale) {
  // Written as !(scale > 0), the test turns away NaN as well.
  if (pixelWidth <= 0 || pixelHeight <= 0 || pixelWidth > 32767 || pixelHeight > 32767 || !(scale > 0)) return nullptr;
  // Both formats take four bytes a pixel; in RGB24 the upper byte carries no alpha.
  cairo_surface_t* s = cairo_image_surface_create(format == Format::Grey ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32,
                                                  pixelWidth, pixelHeight);
  // On failure cairo returns an object in an error state, not null, so the status is tested and
  // the object still has to be destroyed.
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  cairo_t* cr = cairo_create(s);
  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return nullptr;
  }
  std::unique_ptr<BitmapContext> c(new BitmapContext());
  c->surface_ = s;
  c->cr_ = cr;
  c->width_ = pixelWidth;
  c->height_ = pixelHeight;
  c->scale_ = scale;
  c->format_ = format;
  c->saved_ = std::make_unique<std::vector<Saved>>();
  // From here on user units are points: at scale 2 a line of width 1 is two pixels wide.
  cairo_scale(cr, scale, scale);
  cairo_set_line_width(cr, 1.0);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
  return c;
}

std::unique_ptr<BitmapContext> BitmapContext::createImageContext(ImageSize points, bool opaque, double scale) {
  if (!(scale > 0)) scale = 1.0;
  if (!(points.width > 0) || !(points.height > 0)) return nullptr;
  // Parts of a pixel are rounded up, but the tiny deduction keeps floating-point noise from adding
  // one: 100 points at scale 1.1 come to 110.00000000000001 and still give 110, while 10.2 points
  // at scale 2 give 21.
  double pw = std::ceil(points.width * scale - 1e-9), ph = std::ceil(points.height * scale - 1e-9);
  if (pw > 32767 || ph > 32767) return nullptr;
  auto c = create(static_cast<int>(pw), static_cast<int>(ph), Format::Rgba, scale);
  // A new surface starts out transparent, so opaque means laying white over all of it. The save
  // and restore keep the point scale for later drawing.
  if (c && opaque) {
    cairo_save(c->cr_);
    cairo_identity_matrix(c->cr_);
    cairo_set_source_rgb(c->cr_, 1, 1, 1);
    cairo_paint(c->cr_);
    cairo_restore(c->cr_);
  }
  return c;
}

BitmapContext::~BitmapContext() {
  if (cr_) cairo_destroy(cr_);
  if (surface_) cairo_surface_destroy(surface_);
}

void BitmapContext::applyColor(const DrawColor& c) {
  double a = std::clamp(c.a * alpha_, 0.0, 1.0);
  if (format_ == Format::Grey) {
    // The same weights as in luminance(), so a colour has about the same grey whether it is mixed
    // here or read back by makeMask().
    double v = 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
    cairo_set_source_rgba(cr_, v, v, v, a);
  } else {
    cairo_set_source_rgba(cr_, c.r, c.g, c.b, a);
  }
}

void BitmapContext::saveState() {
  cairo_save(cr_);
  saved_->push_back({fill_, stroke_, alpha_});
}

void BitmapContext::restoreState() {
  // A restore without a matching save would put the cairo context into an error state, after which
  // it draws nothing more.
  if (saved_->empty()) return;
  cairo_restore(cr_);
  fill_ = saved_->back().fill;
  stroke_ = saved_->back().stroke;
  alpha_ = saved_->back().alpha;
  saved_->pop_back();
}

void BitmapContext::setLineWidth(double w) { cairo_set_line_width(cr_, std::max(0.0, w)); }

void BitmapContext::setLineJoin(LineJoin j) {
  cairo_set_line_join(cr_, j == LineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                           : j == LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                  : CAIRO_LINE_JOIN_MITER);
}

void BitmapContext::setBlendMode(BlendMode m) { cairo_set_operator(cr_, toOperator(m)); }
void BitmapContext::translate(double dx, double dy) { cairo_translate(cr_, dx, dy); }
void BitmapContext::scaleBy(double sx, double sy) {
  // A factor of 0 gives a matrix that cannot be inverted, which cairo also answers with a lasting
  // error.
  if (sx != 0 && sy != 0) cairo_scale(cr_, sx, sy);
}

void BitmapContext::fillRect(double x, double y, double w, double h) {
  // This drops any path begun with moveTo() or addRect(); strokeRect() and clearRect() do the
  // same.
  cairo_new_path(cr_);
  cairo_rectangle(cr_, x, y, w, h);
  applyColor(fill_);
  cairo_fill(cr_);
}

void BitmapContext::strokeRect(double x, double y, double w, double h) {
  cairo_new_path(cr_);
  cairo_rectangle(cr_, x, y, w, h);
  applyColor(stroke_);
  cairo_stroke(cr_);
}

void BitmapContext::clearRect(double x, double y, double w, double h) {
  cairo_save(cr_);
  cairo_new_path(cr_);
  cairo_rectangle(cr_, x, y, w, h);
  // Set between save and restore, so the blend mode chosen by the caller is back afterwards.
  cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
  cairo_fill(cr_);
  cairo_restore(cr_);
}

void BitmapContext::beginPath() { cairo_new_path(cr_); }
void BitmapContext::moveTo(double x, double y) { cairo_move_to(cr_, x, y); }
void BitmapContext::lineTo(double x, double y) { cairo_line_to(cr_, x, y); }
void BitmapContext::addRect(double x, double y, double w, double h) { cairo_rectangle(cr_, x, y, w, h); }
void BitmapContext::closePath() { cairo_close_path(cr_); }

void BitmapContext::addArc(double cx, double cy, double r, double a0, double a1, bool clockwise) {
  // With y growing downwards, increasing angles turn clockwise on screen.
  if (clockwise) {
    cairo_arc(cr_, cx, cy, r, a0, a1);
  } else {
    cairo_arc_negative(cr_, cx, cy, r, a0, a1);
  }
}

void addRoundedRectPath(cairo_t* cr, double x, double y, double w, double h, double r) {
  // The radius is held to half the shorter side: a 100 by 20 rect asked for 30 gets 10, and its
  // short ends become half circles.
  r = std::min(r, std::min(w, h) / 2);
  if (r <= 0) {
    cairo_rectangle(cr, x, y, w, h);
    return;
  }
  const double pi = 3.14159265358979323846;
  // Without a new sub-path, cairo would draw a line from the current point to the first corner.
  // Between the four arcs such lines are wanted: they form the straight sides.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -pi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, pi / 2);
  cairo_arc(cr, x + r, y + h - r, r, pi / 2, pi);
  cairo_arc(cr, x + r, y + r, r, pi, 3 * pi / 2);
  cairo_close_path(cr);
}

void BitmapContext::addRoundedRect(double x, double y, double w, double h, double r) {
  addRoundedRectPath(cr_, x, y, w, h, r);
}

void BitmapContext::fillPath(FillRule rule) {
  cairo_set_fill_rule(cr_, rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  applyColor(fill_);
  // Filling uses up the path, as stroking does in strokePath(); to do both, the path has to be
  // built twice.
  cairo_fill(cr_);
}

void BitmapContext::strokePath() {
  applyColor(stroke_);
  cairo_stroke(cr_);
}

void BitmapContext::clipToPath(FillRule rule) {
  cairo_set_fill_rule(cr_, rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  // A clip can only shrink the one in force and uses up the path. To undo it, put saveState()
  // before and restoreState() after.
  cairo_clip(cr_);
}

void BitmapContext::keepOnlyUnderMask(const Image& mask, double x, double y, double w, double h) {
  if (!mask || w <= 0 || h <= 0) return;
  Image shown = mask.upright();
  cairo_save(cr_);
  cairo_pattern_t* p = imagePattern(shown, x, y, w, h);
  cairo_pattern_set_extend(p, CAIRO_EXTEND_NONE);  // nothing is kept outside the rect
  cairo_set_source_rgba(cr_, 0, 0, 0, 1);
  // Multiplies what is already drawn by the mask's coverage. This operator also acts where the
  // mask has nothing, so the area outside the rect is emptied; a clip to the rect, as in
  // drawImage(), would leave it standing.
  cairo_set_operator(cr_, CAIRO_OPERATOR_DEST_IN);
  cairo_mask(cr_, p);
  cairo_pattern_destroy(p);
  cairo_restore(cr_);
}

void BitmapContext::drawImage(const Image& image, double x, double y, double w, double h) {
  if (!image || w <= 0 || h <= 0) return;
  Image shown = image.upright();
  if (!shown) return;
  cairo_save(cr_);
  cairo_new_path(cr_);
  cairo_rectangle(cr_, x, y, w, h);
  // Needed because the pattern repeats its edge pixels beyond the rect.
  cairo_clip(cr_);
  cairo_pattern_t* p = imagePattern(shown, x, y, w, h);
  if (shown.isMask()) {
    // A mask drawn as an image paints black where it covers.
    cairo_set_source_rgba(cr_, 0, 0, 0, alpha_);
    cairo_mask(cr_, p);
  } else {
    cairo_set_source(cr_, p);
    cairo_paint_with_alpha(cr_, std::clamp(alpha_, 0.0, 1.0));
  }
  cairo_pattern_destroy(p);
  cairo_restore(cr_);
}

void BitmapContext::fillMask(const Image& mask, double x, double y, double w, double h) {
  if (!mask || w <= 0 || h <= 0) return;
  Image shown = mask.upright();
  cairo_save(cr_);
  cairo_new_path(cr_);
  cairo_rectangle(cr_, x, y, w, h);
  cairo_clip(cr_);
  // The colour is the source here, and the mask below only decides how much of it arrives at each
  // pixel.
  applyColor(fill_);
  cairo_pattern_t* p = imagePattern(shown, x, y, w, h);
  cairo_mask(cr_, p);
  cairo_pattern_destroy(p);
  cairo_restore(cr_);
}

Image BitmapContext::makeImage() const {
  cairo_surface_flush(surface_);
  cairo_surface_t* dst = codecs::newArgbSurface(width_, height_);
  if (!dst) return Image();
  unsigned char* d = cairo_image_surface_get_data(dst);
  const unsigned char* s = cairo_image_surface_get_data(surface_);
  int ds = cairo_image_surface_get_stride(dst), ss = cairo_image_surface_get_stride(surface_);
  for (int y = 0; y < height_; ++y) {
    // Copied row by row, since the two surfaces may have different strides.
    std::memcpy(d + static_cast<size_t>(y) * ds, s + static_cast<size_t>(y) * ss, static_cast<size_t>(width_) * 4);
    if (format_ == Format::Grey) {
      auto* row = reinterpret_cast<uint32_t*>(d + static_cast<size_t>(y) * ds);
      // The upper byte of an RGB24 pixel is undefined, but the copy reads it as alpha, so it is
      // set to opaque.
      for (int x = 0; x < width_; ++x) row[x] |= 0xff000000u;
    }
  }
  cairo_surface_mark_dirty(dst);
  return Image::fromCairoSurface(dst, scale_);
}

Image BitmapContext::makeMask() const {
  cairo_surface_flush(surface_);
  std::vector<uint8_t> grey(static_cast<size_t>(width_) * height_);
  const unsigned char* s = cairo_image_surface_get_data(surface_);
  int ss = cairo_image_surface_get_stride(surface_);
  for (int y = 0; y < height_; ++y) {
    const unsigned char* p = s + static_cast<size_t>(y) * ss;
    // In memory the bytes run blue, green, red. Colours are stored multiplied by alpha, so a fully
    // transparent pixel counts as black.
    for (int x = 0; x < width_; ++x, p += 4) grey[static_cast<size_t>(y) * width_ + x] = luminance(p[2], p[1], p[0]);
  }
  return Image::maskFromGrey(width_, height_, grey.data(), static_cast<size_t>(width_));
}

Rgba BitmapContext::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
  cairo_surface_flush(surface_);
  const unsigned char* p = cairo_image_surface_get_data(surface_) +
                           static_cast<size_t>(y) * cairo_image_surface_get_stride(surface_) + x * 4;
  uint8_t a = format_ == Format::Grey ? 255 : p[3];
  // Divides the alpha back out of the stored colour, rounding to nearest: a stored 64 at alpha 128
  // gives (64 * 255 + 64) / 128 = 128. Alpha 0 gives 0 and avoids the division.
  auto un = [a](uint8_t c) -> uint8_t { return a == 0 ? 0 : static_cast<uint8_t>(std::min(255, (c * 255 + a / 2) / a)); };
  return Rgba{un(p[2]), un(p[1]), un(p[0]), a};
}

// The memory belongs to the surface, so the pointer must not outlive this object.
uint8_t* BitmapContext::data() {
  cairo_surface_flush(surface_);
  return cairo_image_surface_get_data(surface_);
}

// Without this call, cairo may go on using what it remembers of the pixels from before a direct
// write.
void BitmapContext::markDirty() { cairo_surface_mark_dirty(surface_); }

// Step from row to row by this value, not by the width: cairo chooses the stride.
int BitmapContext::bytesPerRow() const { return cairo_image_surface_get_stride(surface_); }

}  // namespace vond::platform
