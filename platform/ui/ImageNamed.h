#pragma once
// Images of the application's bundle by name: "images/x.png" below the
// resource root; on scale 2 an "x@2x.png" beside it is preferred; a name
// without an extension tries ".png". A missing image gives the null Image
// and one log line. Loaded images are cached by name and scale.
#include <string>

#include "platform/media/Image.h"

namespace vond::platform {

Image imageNamed(const std::string& name);
// Same lookup, never cached (for pictures that change on disk).
Image imageWithContentsOfFile(const std::string& path);
void clearImageCache();

}  // namespace vond::platform
