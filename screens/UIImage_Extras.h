#pragma once
// The picture operation of the media screens: a picture scaled to fill a
// size and cropped to it (aspect fill, centred). Any thread.
#include "platform/media/Image.h"

namespace vond {

// A new picture of exactly `size` points at the source's scale: the source
// drawn at the larger of the two scale factors, centred along the side that
// overflows, the rest cropped. A source of that size already is drawn as it
// is. The null image (and the log line "could not scale image") when no
// canvas can be made.
platform::Image imageByScalingAndCroppingForSize(const platform::Image& source, platform::ImageSize size);

}  // namespace vond
