/*
 * Works out a drawing rectangle that covers the wanted size, then draws once into a canvas of that
 * size, whose edges do the cropping.
 */
#include "screens/UIImage_Extras.h"

#include "platform/core/Log.h"
#include "platform/media/BitmapContext.h"

namespace vond {

platform::Image imageByScalingAndCroppingForSize(const platform::Image& source, platform::ImageSize size) {
  const platform::ImageSize have = source.size();
  double x = 0, y = 0, w = size.width, h = size.height;
  if (!(have == size) && have.width > 0 && have.height > 0) {
    const double fx = size.width / have.width, fy = size.height / have.height;
    // A 400x200 source into 100x100 has fx 0.25 and fy 0.5, so f is 0.5, w 200, h 100 and x -50.
    const double f = fx > fy ? fx : fy;
    w = have.width * f;
    h = have.height * f;
    if (fx > fy)
      y = (size.height - h) / 2;
    else if (fx < fy)
      x = (size.width - w) / 2;
  }
  auto ctx = source ? platform::BitmapContext::createImageContext(size, /*opaque=*/false, source.scale()) : nullptr;
  if (!ctx) {
    platform::vlog("could not scale image");
    return {};
  }
  ctx->drawImage(source, x, y, w, h);
  return ctx->makeImage();
}

}  // namespace vond
