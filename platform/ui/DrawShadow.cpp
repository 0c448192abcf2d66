/*
 * Paints a blurred, tinted copy of a drawing's coverage and then the drawing itself on top. The
 * drawing is first rendered into an 8-bit mask sized in device pixels, the mask is blurred in
 * place, and the shadow colour is painted through it at the offset. Since the callback runs once
 * for the mask and once for the real context, it must draw only to the context it is given and
 * give the same result both times.
 */
#include "platform/ui/DrawShadow.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vond::platform {

void blurCoverage(uint8_t* data, int width, int height, int stride, double sigma) {
  if (sigma <= 0 || width <= 0 || height <= 0) return;
  // The kernel is cut off at three standard deviations: a sigma of 2 gives a radius of 6 and 13
  // weights.
  int radius = std::max(1, static_cast<int>(std::ceil(sigma * 3)));
  std::vector<double> kernel(2 * radius + 1);
  double sum = 0;
  for (int i = -radius; i <= radius; ++i) sum += kernel[i + radius] = std::exp(-(i * i) / (2 * sigma * sigma));
  // Weights adding up to 1 keep solid areas at full coverage away from the edges.
  for (double& k : kernel) k /= sum;
  // Separable: rows into a float buffer, then columns back into the bytes.
  std::vector<float> rows(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    const uint8_t* line = data + static_cast<size_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      double v = 0;
      for (int i = std::max(-radius, -x); i <= std::min(radius, width - 1 - x); ++i)
        v += kernel[i + radius] * line[x + i];
      rows[static_cast<size_t>(y) * width + x] = static_cast<float>(v);
    }
  }
  for (int x = 0; x < width; ++x) {
    for (int y = 0; y < height; ++y) {
      double v = 0;
      for (int i = std::max(-radius, -y); i <= std::min(radius, height - 1 - y); ++i)
        v += kernel[i + radius] * rows[static_cast<size_t>(y + i) * width + x];
      data[static_cast<size_t>(y) * stride + x] = static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
    }
  }
}

void drawWithShadow(cairo_t* cr, const ShadowStyle& shadow, const Rect& bounds,
                    const std::function<void(cairo_t*)>& draw) {
  const Color& c = shadow.color;
  if (c.isPattern() || c.a <= 0 || bounds.isEmpty()) {
    draw(cr);
    return;
  }
  // Lengths in device pixels: the shadow follows the context's scale.
  double ox = shadow.offset.width, oy = shadow.offset.height;
  cairo_user_to_device_distance(cr, &ox, &oy);
  // The blur is measured along the user x axis, and taking the vector's length makes it
  // independent of rotation. At scale 2 a blur of 4 becomes 8 pixels, sigma 4 and a margin of 13.
  double bx = std::max(0.0, shadow.blur), by = 0;
  cairo_user_to_device_distance(cr, &bx, &by);
  double blurPx = std::hypot(bx, by);
  double sigma = blurPx / 2;
  double margin = std::ceil(sigma * 3) + 1;

  // The drawing's device rectangle, widened by the blur's reach.
  double xs[4] = {bounds.minX(), bounds.maxX(), bounds.minX(), bounds.maxX()};
  double ys[4] = {bounds.minY(), bounds.minY(), bounds.maxY(), bounds.maxY()};
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  // All four corners are transformed, because under rotation any of them can be the outermost.
  for (int i = 0; i < 4; ++i) {
    cairo_user_to_device(cr, &xs[i], &ys[i]);
    x0 = std::min(x0, xs[i]), x1 = std::max(x1, xs[i]);
    y0 = std::min(y0, ys[i]), y1 = std::max(y1, ys[i]);
  }
  int left = static_cast<int>(std::floor(x0 - margin)), top = static_cast<int>(std::floor(y0 - margin));
  int width = static_cast<int>(std::ceil(x1 + margin)) - left, height = static_cast<int>(std::ceil(y1 + margin)) - top;
  // The mask takes about one byte per pixel and is limited to 64 Mi pixels; 8192 by 8192 is just
  // allowed. The product is computed in 64 bits so that it cannot overflow int. Beyond the limit
  // the drawing appears without its shadow.
  if (width <= 0 || height <= 0 || int64_t{width} * height > int64_t{64} * 1024 * 1024) {
    draw(cr);
    return;
  }

  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
  if (cairo_surface_status(mask) == CAIRO_STATUS_SUCCESS) {
    cairo_t* m = cairo_create(mask);
    cairo_matrix_t ctm;
    cairo_get_matrix(cr, &ctm);
    // Translating before applying the matrix makes the shift count in device pixels, so device
    // point (left, top) lands on the mask's first pixel.
    cairo_translate(m, -left, -top);
    cairo_transform(m, &ctm);
    draw(m);
    cairo_destroy(m);
    // Cairo requires a flush before its pixels are accessed directly and mark_dirty after they are
    // changed.
    cairo_surface_flush(mask);
    blurCoverage(cairo_image_surface_get_data(mask), width, height, cairo_image_surface_get_stride(mask), sigma);
    cairo_surface_mark_dirty(mask);

    cairo_save(cr);
    // Mask position and offset are already in device pixels, so the user matrix must not apply to
    // them again.
    cairo_identity_matrix(cr);
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
    cairo_mask_surface(cr, mask, left + ox, top + oy);
    cairo_restore(cr);
  }
  cairo_surface_destroy(mask);
  draw(cr);
}

}  // namespace vond::platform
