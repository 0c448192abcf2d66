/*
 * Holds the one shared display profile in atomics, starting from the device's idiom and limiting
 * scale to 1 or 2.
 */
#include "platform/core/DisplayProfile.h"

namespace vond::platform {

DisplayProfile& DisplayProfile::main() {
  static DisplayProfile profile;
  return profile;
}

DisplayProfile::DisplayProfile() : idiom_(Device::idiom()) {}

void DisplayProfile::set(DeviceIdiom idiom, double scale) {
  idiom_.store(idiom);
  scale_.store(scale >= 2 ? 2 : 1);
}

}  // namespace vond::platform
