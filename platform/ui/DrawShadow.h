#pragma once
// Drop shadows of the cairo renderer's drawing context (DrawContext::setShadow):
// the coverage of one drawing, blurred and moved, painted under it. Used by
// the renderer on the thread that draws.
#include <cstdint>
#include <functional>

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

typedef struct _cairo cairo_t;

namespace vond::platform {

struct ShadowStyle {
  Size offset;       // points; y grows downwards
  double blur = 0;   // points; twice the standard deviation of the Gaussian, as the platform's shadows
  Color color;       // straight RGBA (a pattern colour casts no shadow)
};

// Runs draw(cr) with the shadow under what it paints. `bounds` (in cr's user
// space) holds everything draw paints; the shadow is cut by cr's clip.
void drawWithShadow(cairo_t* cr, const ShadowStyle& shadow, const Rect& bounds,
                    const std::function<void(cairo_t*)>& draw);

// Gaussian blur of 8-bit coverage in place: standard deviation `sigma`
// pixels, the outside counting as empty. sigma <= 0 leaves it as it is.
void blurCoverage(uint8_t* data, int width, int height, int stride, double sigma);

}  // namespace vond::platform
