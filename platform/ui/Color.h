#pragma once
// Colours: straight RGBA components 0..1, or a pattern that tiles an image.
#include "platform/media/Image.h"

namespace vond::platform {

struct Color {
  double r = 0, g = 0, b = 0, a = 0;
  Image pattern;  // a pattern colour tiles this image; r..a are then unused

  static Color rgba(double r, double g, double b, double a = 1) { return {r, g, b, a, {}}; }
  static Color white(double w, double a = 1) { return {w, w, w, a, {}}; }
  static Color clear() { return {}; }
  static Color black() { return rgba(0, 0, 0); }
  static Color whiteColor() { return rgba(1, 1, 1); }
  static Color gray() { return white(0.5); }
  static Color lightGray() { return white(2.0 / 3); }
  static Color darkGray() { return white(1.0 / 3); }
  static Color red() { return rgba(1, 0, 0); }
  static Color blue() { return rgba(0, 0, 1); }
  static Color patternImage(const Image& image) { return {0, 0, 0, 1, image}; }

  bool isPattern() const { return !pattern.isNull(); }
  bool isClear() const { return !isPattern() && a <= 0; }
  bool operator==(const Color& o) const {
    return r == o.r && g == o.g && b == o.b && a == o.a && pattern.cairoSurface() == o.pattern.cairoSurface();
  }
};

}  // namespace vond::platform
