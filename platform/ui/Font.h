#pragma once
// Fonts by family and size, and text measurement through pango (the same
// layout the renderer draws with).
#include <string>

#include "platform/ui/Geometry.h"

namespace vond::platform {

struct Font {
  std::string family = "Sans";  // the system font
  double pointSize = 17;
  bool bold = false;

  static Font systemFont(double size) { return {"Sans", size, false}; }
  static Font boldSystemFont(double size) { return {"Sans", size, true}; }
  // A named font; a name ending in "-Bold" asks for the bold face.
  static Font named(const std::string& name, double size);
  // The pango description text, e.g. "Sans Bold 17px".
  std::string description() const;
  double lineHeight() const;
  bool operator==(const Font&) const = default;
};

enum class LineBreakMode { WordWrap, CharacterWrap, Clip, HeadTruncation, TailTruncation, MiddleTruncation };

// The size the text takes: at most maxWidth wide (<= 0: unbounded) and at
// most `lines` lines (0: any number).
Size measureText(const std::string& text, const Font& font, double maxWidth = 0, int lines = 1,
                 LineBreakMode mode = LineBreakMode::TailTruncation);

}  // namespace vond::platform
