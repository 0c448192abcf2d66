/*
 * Describes fonts and measures text with Pango. All measuring, line height included, goes through
 * one shared layout guarded by a mutex. That layout keeps its settings between calls, so
 * measureText sets each property it depends on every time.
 */
#include "platform/ui/Font.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <mutex>

namespace vond::platform {

// The part after the last dash is the face: "Serif-BoldItalic" gives the family "Serif" in bold,
// and the italic is not kept. A name without a dash is the family as it stands.
Font Font::named(const std::string& name, double size) {
  Font f{name, size, false};
  auto dash = name.rfind('-');
  if (dash != std::string::npos) {
    std::string face = name.substr(dash + 1);
    f.family = name.substr(0, dash);
    f.bold = face.find("Bold") != std::string::npos;
  }
  return f;
}

// The size is rounded here, 13.6 becoming "14px", while measureText uses the exact size.
std::string Font::description() const {
  return family + (bold ? " Bold " : " ") + std::to_string(int(std::lround(pointSize))) + "px";
}

// Takes the measurer's lock through measureText, so it must not be called with that lock held.
double Font::lineHeight() const { return measureText("Ag", *this, 0, 1).height; }

namespace {

// One measuring context for the process (pango objects are not thread-safe).
struct Measurer {
  std::mutex mutex;
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  PangoLayout* layout = nullptr;
  Measurer() {
    // Nothing is drawn on this one-pixel surface; it exists because a layout needs a cairo
    // context.
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cr = cairo_create(surface);
    layout = pango_cairo_create_layout(cr);
  }
};

Measurer& measurer() {
  static Measurer* m = new Measurer();  // lives to the end of the process
  return *m;
}

}  // namespace

Size measureText(const std::string& text, const Font& font, double maxWidth, int lines, LineBreakMode mode) {
  auto& m = measurer();
  std::lock_guard lock(m.mutex);
  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, font.family.c_str());
  pango_font_description_set_weight(desc, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_absolute_size(desc, font.pointSize * PANGO_SCALE);
  pango_layout_set_font_description(m.layout, desc);
  pango_font_description_free(desc);
  // Empty text is measured as a space to obtain the height of a line; its width is reported as 0
  // below.
  pango_layout_set_text(m.layout, text.empty() ? " " : text.c_str(), -1);
  // A `lines` value of 0 means no line limit, and a `maxWidth` of 0 or less means no width limit.
  // A single line with a width limit is ellipsized instead of wrapped.
  bool wrap = maxWidth > 0 && lines != 1;
  pango_layout_set_width(m.layout, maxWidth > 0 ? int(maxWidth * PANGO_SCALE) : -1);
  pango_layout_set_wrap(m.layout, mode == LineBreakMode::CharacterWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
  pango_layout_set_ellipsize(m.layout, wrap || maxWidth <= 0 ? PANGO_ELLIPSIZE_NONE : PANGO_ELLIPSIZE_END);
  pango_layout_set_height(m.layout, lines > 0 ? -lines : -1);
  // Pango applies the line limit only while ellipsizing, so tail truncation turns it on for
  // wrapped text too: with 2 lines, the overflow is cut at the end of the second.
  if (lines > 0 && maxWidth > 0 && mode == LineBreakMode::TailTruncation)
    pango_layout_set_ellipsize(m.layout, PANGO_ELLIPSIZE_END);
  int w = 0, h = 0;
  pango_layout_get_pixel_size(m.layout, &w, &h);
  double width = text.empty() ? 0 : w;
  if (maxWidth > 0) width = std::min(width, maxWidth);
  return {std::ceil(width), double(h)};
}

}  // namespace vond::platform
