#pragma once
// The profile of the display the application draws on: a phone of 320x480
// points or a pad of 768x1024, at scale 1 or 2. It starts as Device::idiom()
// at scale 1; the window backend and tests choose another through the view
// layer's Screen, which keeps its profile here, so that code below the view
// layer (picture sizing) reads the same one. Safe from any thread.

#include <atomic>

#include "platform/core/Device.h"

namespace vond::platform {

class DisplayProfile {
 public:
  static DisplayProfile& main();

  DeviceIdiom idiom() const { return idiom_.load(); }
  double scale() const { return scale_.load(); }
  // A scale of 2 or more is 2; anything less is 1.
  void set(DeviceIdiom idiom, double scale);

  // Portrait size in points.
  double width() const { return idiom() == DeviceIdiom::Pad ? 768 : 320; }
  double height() const { return idiom() == DeviceIdiom::Pad ? 1024 : 480; }

  DisplayProfile(const DisplayProfile&) = delete;
  DisplayProfile& operator=(const DisplayProfile&) = delete;

 private:
  DisplayProfile();
  std::atomic<DeviceIdiom> idiom_;
  std::atomic<double> scale_{1};
};

}  // namespace vond::platform
