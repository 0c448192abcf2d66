#include "platform/ui/Renderer.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <list>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/media/BitmapContext.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DrawShadow.h"
#include "platform/ui/TableView.h"
#include "platform/core/RunLoop.h"

namespace vond::platform {

// RenderPainters.cpp: the looks of the layer's own classes.
void registerBuiltinPainters();

namespace {

struct PainterEntry {
  std::string className;
  Renderer::Painter painter;
  bool overlay = false;
};

std::mutex gPaintersMutex;
std::vector<PainterEntry>& painters() {
  static std::vector<PainterEntry> list;
  return list;
}
// The layer's own painters; those registered from outside are asked first.
std::vector<PainterEntry>& builtinPainters() {
  static std::vector<PainterEntry> list;
  return list;
}
thread_local bool gRegisteringBuiltins = false;

const Renderer::Painter* find(const std::vector<PainterEntry>& list, View& v, const std::string& own, bool overlay) {
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if (it->overlay == overlay && it->className == own) return &it->painter;
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if (it->overlay == overlay && v.isKindOf(it->className)) return &it->painter;
  return nullptr;
}

const Renderer::Painter* painterFor(View& v, bool overlay) {
  static std::once_flag once;
  std::call_once(once, [] {
    gRegisteringBuiltins = true;
    registerBuiltinPainters();
    gRegisteringBuiltins = false;
  });
  std::lock_guard lock(gPaintersMutex);
  std::string own = v.className();
  if (const Renderer::Painter* p = find(painters(), v, own, overlay)) return p;
  return find(builtinPainters(), v, own, overlay);
}

// Glyph outlines without hinting, so pictures are the same at every scale
// and golden images do not depend on the hinting setup.
void setupFontOptions(PangoContext* ctx) {
  cairo_font_options_t* o = cairo_font_options_create();
  cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
  pango_cairo_context_set_font_options(ctx, o);
  cairo_font_options_destroy(o);
}

// The layouts of the texts drawn lately, kept so that a text drawn again
// unchanged (every frame redraws the whole tree) is not broken into lines
// and shaped again. A layout is laid out for the transformation's scale
// (pango leaves out where it is moved to), so the key holds that scale
// with everything the layout is made from. One cache a thread, as pango
// objects are not shared between threads; the oldest entry goes first.
class LayoutCache {
 public:
  ~LayoutCache() {
    for (auto& e : entries_) g_object_unref(e.layout);
  }
  template <class Make>
  PangoLayout* find(cairo_t* cr, const std::string& text, const Font& font, int width, int height,
                    TextAlignment alignment, int lines, LineBreakMode mode, const Make& make) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    key_.clear();
    key_.append(font.description()).push_back('\0');
    char numbers[160];
    std::snprintf(numbers, sizeof numbers, "%d %d %d %d %d %.17g %.17g %.17g %.17g", width, height,
                  static_cast<int>(alignment), lines, static_cast<int>(mode), m.xx, m.xy, m.yx, m.yy);
    key_.append(numbers).push_back('\0');
    key_.append(text);
    if (auto it = index_.find(key_); it != index_.end()) {
      entries_.splice(entries_.begin(), entries_, it->second);
      return it->second->layout;
    }
    if (entries_.size() >= kCapacity) {
      index_.erase(entries_.back().key);
      g_object_unref(entries_.back().layout);
      entries_.pop_back();
    }
    entries_.push_front({key_, make()});
    index_.emplace(entries_.front().key, entries_.begin());
    return entries_.front().layout;
  }

 private:
  static constexpr size_t kCapacity = 512;
  struct Entry {
    std::string key;
    PangoLayout* layout;
  };
  std::list<Entry> entries_;
  std::unordered_map<std::string_view, std::list<Entry>::iterator> index_;
  std::string key_;
};

LayoutCache& layoutCache() {
  thread_local LayoutCache cache;
  return cache;
}

// cairo drawing for views' drawRect hooks; while a shadow is set, each
// drawing goes through drawWithShadow with the rectangle it covers.
class CairoDrawContext : public DrawContext {
 public:
  explicit CairoDrawContext(cairo_t* cr) : cr_(cr) {}
  void setShadow(Size offset, double blur, const Color& color) override { shadow_ = {offset, blur, color}; }
  void clearShadow() override { shadow_.reset(); }
  void fillRect(const Rect& r, const Color& c) override {
    run(r, [&](cairo_t* cr) {
      Renderer::setColor(cr, c);
      cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
      cairo_fill(cr);
    });
  }
  void strokeRect(const Rect& r, const Color& c, double lineWidth) override {
    run(r.insetBy(-lineWidth, -lineWidth), [&](cairo_t* cr) {
      Renderer::setColor(cr, c);
      cairo_set_line_width(cr, lineWidth);
      cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
      cairo_stroke(cr);
    });
  }
  void drawLine(Point a, Point b, const Color& c, double lineWidth) override {
    Rect box(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y));
    run(box.insetBy(-lineWidth, -lineWidth), [&](cairo_t* cr) {
      Renderer::setColor(cr, c);
      cairo_set_line_width(cr, lineWidth);
      cairo_move_to(cr, a.x, a.y);
      cairo_line_to(cr, b.x, b.y);
      cairo_stroke(cr);
    });
  }
  void fillPolygon(const std::vector<Point>& pts, const Color& c) override {
    if (pts.empty()) return;
    double x0 = pts[0].x, y0 = pts[0].y, x1 = x0, y1 = y0;
    for (const Point& p : pts) x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    run(Rect(x0, y0, x1 - x0, y1 - y0), [&](cairo_t* cr) {
      Renderer::setColor(cr, c);
      cairo_move_to(cr, pts[0].x, pts[0].y);
      for (size_t i = 1; i < pts.size(); ++i) cairo_line_to(cr, pts[i].x, pts[i].y);
      cairo_close_path(cr);
      cairo_fill(cr);
    });
  }
  void drawImage(const Image& image, const Rect& r, double alpha) override {
    run(r, [&](cairo_t* cr) { Renderer::drawImage(cr, image, r, ContentMode::ScaleToFill, alpha); });
  }
  void drawText(const std::string& text, const Rect& r, const Font& font, const Color& c,
                TextAlignment alignment) override {
    run(r, [&](cairo_t* cr) {
      Renderer::drawText(cr, text, r, font, c, alignment, 0, LineBreakMode::WordWrap, false);
    });
  }
  void drawTextLine(const std::string& text, const Rect& r, const Font& font, const Color& c,
                    TextAlignment alignment, LineBreakMode mode) override {
    run(r, [&](cairo_t* cr) { Renderer::drawText(cr, text, r, font, c, alignment, 1, mode, false); });
  }
  void* native() override { return cr_; }

 private:
  template <class Draw>
  void run(const Rect& covered, const Draw& draw) {
    if (shadow_) drawWithShadow(cr_, *shadow_, covered, draw);
    else draw(cr_);
  }
  cairo_t* cr_;
  std::optional<ShadowStyle> shadow_;
};

bool intersectsClip(cairo_t* cr, const Rect& r) {
  double x0, y0, x1, y1;
  cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
  return r.minX() < x1 && r.maxX() > x0 && r.minY() < y1 && r.maxY() > y0;
}

// A rectangle of whole device pixels.
struct PixelBox {
  long x0, y0, x1, y1;
};

// The rect in device pixels when the current transformation only scales
// and moves, and every edge lands on a pixel boundary.
std::optional<PixelBox> alignedPixels(cairo_t* cr, const Rect& r) {
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  if (m.xy != 0 || m.yx != 0 || m.xx <= 0 || m.yy <= 0) return std::nullopt;
  double x0 = r.minX(), y0 = r.minY(), x1 = r.maxX(), y1 = r.maxY();
  cairo_user_to_device(cr, &x0, &y0);
  cairo_user_to_device(cr, &x1, &y1);
  // Far below cairo's 1/256 of a pixel, so the edge is exactly on the pixel.
  auto whole = [](double v, long* out) {
    double n = std::round(v);
    if (std::abs(v - n) > 1e-6) return false;
    *out = static_cast<long>(n);
    return true;
  };
  PixelBox b{};
  if (!whole(x0, &b.x0) || !whole(y0, &b.y0) || !whole(x1, &b.x1) || !whole(y1, &b.y1)) return std::nullopt;
  return b;
}

// Whether painting the view's background can be left out because its
// subviews paint every pixel the background touches with an opaque colour
// at full coverage before anything else of theirs: such a subview is shown
// at alpha 1, not animating, and has a solid opaque background with square
// corners on whole pixels. Whatever the background (or anything drawn
// between it and the subviews) left in those pixels is then replaced, so
// the picture is the same either way.
bool backgroundCovered(cairo_t* cr, View& view, const Rect& local) {
  const auto& subs = view.subviews();
  if (subs.empty() || subs.size() > 64) return false;
  // The pixels the background touches: its rect widened to whole pixels.
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  if (m.xy != 0 || m.yx != 0 || m.xx <= 0 || m.yy <= 0) return false;
  double ax = local.minX(), ay = local.minY(), bx = local.maxX(), by = local.maxY();
  cairo_user_to_device(cr, &ax, &ay);
  cairo_user_to_device(cr, &bx, &by);
  const PixelBox area{static_cast<long>(std::floor(ax + 1e-6)), static_cast<long>(std::floor(ay + 1e-6)),
                      static_cast<long>(std::ceil(bx - 1e-6)), static_cast<long>(std::ceil(by - 1e-6))};
  if (area.x1 <= area.x0 || area.y1 <= area.y0) return true;
  Point origin = view.bounds().origin;
  std::vector<PixelBox> boxes;
  for (const auto& s : subs) {
    const View& v = *s;
    const Color& c = v.backgroundColor();
    if (v.isHidden() || v.alpha() < 1 || v.currentAnimation() || c.isPattern() || c.a < 1 || v.cornerRadius() != 0)
      continue;
    Rect f = v.frame().offsetBy(-origin.x, -origin.y);
    if (f.isEmpty()) continue;
    if (auto b = alignedPixels(cr, f)) {
      PixelBox clipped{std::max(b->x0, area.x0), std::max(b->y0, area.y0), std::min(b->x1, area.x1),
                       std::min(b->y1, area.y1)};
      if (clipped.x1 > clipped.x0 && clipped.y1 > clipped.y0) boxes.push_back(clipped);
    }
  }
  if (boxes.empty()) return false;
  // Every band between two horizontal edges must be covered edge to edge.
  std::vector<long> ys{area.y0, area.y1};
  for (const auto& b : boxes) ys.push_back(b.y0), ys.push_back(b.y1);
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  std::vector<std::pair<long, long>> spans;
  for (size_t i = 0; i + 1 < ys.size(); ++i) {
    long y = ys[i];
    if (y < area.y0 || y >= area.y1) continue;
    spans.clear();
    for (const auto& b : boxes)
      if (b.y0 <= y && b.y1 > y) spans.emplace_back(b.x0, b.x1);
    std::sort(spans.begin(), spans.end());
    long reach = area.x0;
    for (const auto& [x0, x1] : spans) {
      if (x0 > reach) break;
      reach = std::max(reach, x1);
    }
    if (reach < area.x1) return false;
  }
  return true;
}

// Whether the root view's background, painted first, replaces every pixel
// of a picture of pw x ph pixels.
bool coversPicture(cairo_t* cr, View& root, int pw, int ph) {
  const Color& c = root.backgroundColor();
  if (root.isHidden() || root.alpha() < 1 || root.currentAnimation() || c.isPattern() || c.a < 1 ||
      root.cornerRadius() != 0)
    return false;
  auto b = alignedPixels(cr, root.frame());
  return b && b->x0 <= 0 && b->y0 <= 0 && b->x1 >= pw && b->y1 >= ph;
}

}  // namespace

Renderer::Renderer(double scale) : scale_(scale > 0 ? scale : Screen::main().scale()) {}

void Renderer::registerPainter(const std::string& className, Painter painter) {
  std::lock_guard lock(gPaintersMutex);
  (gRegisteringBuiltins ? builtinPainters() : painters()).push_back({className, std::move(painter), false});
}

void Renderer::removePainters(const std::string& className) {
  std::lock_guard lock(gPaintersMutex);
  std::erase_if(painters(), [&](const PainterEntry& e) { return e.className == className; });
}

void Renderer::registerOverlayPainter(const std::string& className, Painter painter) {
  std::lock_guard lock(gPaintersMutex);
  (gRegisteringBuiltins ? builtinPainters() : painters()).push_back({className, std::move(painter), true});
}

void Renderer::setColor(cairo_t* cr, const Color& c, double ox, double oy) {
  if (c.isPattern()) {
    cairo_pattern_t* p = cairo_pattern_create_for_surface(c.pattern.cairoSurface());
    cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
    cairo_matrix_t m;
    // Pattern space is the image's pixels: one point is `scale` of them.
    double s = c.pattern.scale() > 0 ? c.pattern.scale() : 1;
    cairo_matrix_init_scale(&m, s, s);
    cairo_matrix_translate(&m, -ox, -oy);
    cairo_pattern_set_matrix(p, &m);
    cairo_set_source(cr, p);
    cairo_pattern_destroy(p);
  } else {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
  }
}

void Renderer::roundedRect(cairo_t* cr, const Rect& r, double radius) {
  addRoundedRectPath(cr, r.x(), r.y(), r.width(), r.height(), radius);
}

Size Renderer::drawText(cairo_t* cr, const std::string& text, const Rect& r, const Font& font, const Color& color,
                        TextAlignment alignment, int lines, LineBreakMode mode, bool centreVertically) {
  if (text.empty() || r.width() <= 0) return {};
  PangoEllipsizeMode ell = PANGO_ELLIPSIZE_NONE;
  switch (mode) {
    case LineBreakMode::TailTruncation: ell = PANGO_ELLIPSIZE_END; break;
    case LineBreakMode::HeadTruncation: ell = PANGO_ELLIPSIZE_START; break;
    case LineBreakMode::MiddleTruncation: ell = PANGO_ELLIPSIZE_MIDDLE; break;
    default: break;
  }
  const int width = static_cast<int>(r.width() * PANGO_SCALE);
  const int height = static_cast<int>(r.height() * PANGO_SCALE);
  PangoLayout* layout = layoutCache().find(cr, text, font, width, height, alignment, lines, mode, [&] {
    PangoLayout* made = pango_cairo_create_layout(cr);
    setupFontOptions(pango_layout_get_context(made));
    pango_layout_context_changed(made);
    PangoFontDescription* fd = pango_font_description_from_string(font.description().c_str());
    pango_layout_set_font_description(made, fd);
    pango_font_description_free(fd);
    pango_layout_set_text(made, text.c_str(), -1);
    pango_layout_set_width(made, width);
    pango_layout_set_alignment(made, alignment == TextAlignment::Center  ? PANGO_ALIGN_CENTER
                                     : alignment == TextAlignment::Right ? PANGO_ALIGN_RIGHT
                                                                          : PANGO_ALIGN_LEFT);
    pango_layout_set_wrap(made, mode == LineBreakMode::CharacterWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
    pango_layout_set_ellipsize(made, ell);
    if (lines == 1 && ell == PANGO_ELLIPSIZE_NONE) {
      pango_layout_set_width(made, -1);  // one line, cut by the clip
    } else if (lines > 0) {
      pango_layout_set_height(made, -lines);
    } else if (ell != PANGO_ELLIPSIZE_NONE) {
      pango_layout_set_height(made, height);
    }
    return made;
  });
  int pw = 0, ph = 0;
  pango_layout_get_size(layout, &pw, &ph);
  double w = pw / double(PANGO_SCALE), h = ph / double(PANGO_SCALE);
  double x = r.x(), y = r.y();
  if (lines == 1 && ell == PANGO_ELLIPSIZE_NONE) {
    if (alignment == TextAlignment::Center) x += (r.width() - w) / 2;
    else if (alignment == TextAlignment::Right) x += r.width() - w;
  }
  if (centreVertically) y += (r.height() - h) / 2;
  cairo_save(cr);
  setColor(cr, color, r.x(), r.y());
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout);
  cairo_restore(cr);
  return {std::min(w, r.width()), h};
}

void Renderer::drawImage(cairo_t* cr, const Image& imageIn, const Rect& r, ContentMode mode, double alpha) {
  if (imageIn.isNull() || r.isEmpty()) return;
  Image image = imageIn.orientation() == ImageOrientation::Up ? imageIn : imageIn.upright();
  ImageSize sz = image.size();
  if (sz.width <= 0 || sz.height <= 0) return;
  double w = sz.width, h = sz.height, x = r.x(), y = r.y();
  switch (mode) {
    case ContentMode::ScaleToFill:
    case ContentMode::Redraw:
      w = r.width();
      h = r.height();
      break;
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill: {
      double k = mode == ContentMode::ScaleAspectFit ? std::min(r.width() / w, r.height() / h)
                                                     : std::max(r.width() / w, r.height() / h);
      w *= k;
      h *= k;
      x += (r.width() - w) / 2;
      y += (r.height() - h) / 2;
      break;
    }
    default: {
      bool left = mode == ContentMode::Left || mode == ContentMode::TopLeft || mode == ContentMode::BottomLeft;
      bool right = mode == ContentMode::Right || mode == ContentMode::TopRight || mode == ContentMode::BottomRight;
      bool top = mode == ContentMode::Top || mode == ContentMode::TopLeft || mode == ContentMode::TopRight;
      bool bottom = mode == ContentMode::Bottom || mode == ContentMode::BottomLeft || mode == ContentMode::BottomRight;
      x += left ? 0 : right ? r.width() - w : (r.width() - w) / 2;
      y += top ? 0 : bottom ? r.height() - h : (r.height() - h) / 2;
      break;
    }
  }
  cairo_save(cr);
  cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
  cairo_clip(cr);
  cairo_translate(cr, x, y);
  cairo_scale(cr, w / image.pixelWidth(), h / image.pixelHeight());
  if (image.isMask()) {
    cairo_set_source_rgba(cr, 0, 0, 0, alpha);
    cairo_mask_surface(cr, image.cairoSurface(), 0, 0);
  } else {
    cairo_set_source_surface(cr, image.cairoSurface(), 0, 0);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_rectangle(cr, 0, 0, image.pixelWidth(), image.pixelHeight());
    cairo_clip(cr);
    cairo_paint_with_alpha(cr, alpha);
  }
  cairo_restore(cr);
}

void Renderer::drawView(cairo_t* cr, View& view) {
  if (view.isHidden() || view.alpha() <= 0.01) return;
  const bool animating = view.currentAnimation().has_value();
  Rect frame = animating ? view.presentationFrame(RunLoop::main().now()) : view.frame();
  // Counted before the clip test: a view moving in from outside is drawn later.
  if (animating) ++stats_.viewsAnimating;
  // A view that clips, or has nothing below it, draws nothing outside its
  // frame: skip it when the frame is outside the area being drawn.
  if ((view.clipsToBounds() || view.subviews().empty()) && !intersectsClip(cr, frame)) {
    ++stats_.viewsSkipped;
    return;
  }
  ++stats_.viewsDrawn;
  cairo_save(cr);
  cairo_translate(cr, frame.x(), frame.y());
  bool group = view.alpha() < 0.999;
  if (group) cairo_push_group(cr);
  paint(cr, view);
  if (group) {
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, view.alpha());
  }
  cairo_restore(cr);
}

void Renderer::paint(cairo_t* cr, View& view) {
  Rect local(0, 0, view.frame().width(), view.frame().height());
  double radius = view.cornerRadius();
  if (view.clipsToBounds()) {
    roundedRect(cr, local, radius);
    cairo_clip(cr);
  }
  const Color& bg = view.backgroundColor();
  const Painter* overlay = painterFor(view, true);
  auto* table = overlay ? dynamic_cast<TableView*>(&view) : nullptr;
  bool layer = table && table->style() == TableViewStyle::Grouped && seeThrough(bg);
  // In a layer of their own the subviews replace nothing below it (the
  // overlay cuts holes through which the background shows).
  if (!bg.isClear() && (layer || !backgroundCovered(cr, view, local))) {
    setColor(cr, bg);
    roundedRect(cr, local, radius);
    cairo_fill(cr);
  }
  if (const Painter* p = painterFor(view, false)) (*p)(cr, view, *this);
  if (layer) cairo_push_group(cr);
  Point origin = view.bounds().origin;
  cairo_save(cr);
  cairo_translate(cr, -origin.x, -origin.y);
  if (view.hasCustomDrawing()) {
    cairo_save(cr);
    CairoDrawContext dc(cr);
    view.drawRect(dc, view.bounds());
    cairo_restore(cr);
  }
  // Subviews may change while one of them lays out; walk a copy.
  std::vector<std::shared_ptr<View>> subs = view.subviews();
  for (auto& s : subs) drawView(cr, *s);
  cairo_restore(cr);
  if (overlay) (*overlay)(cr, view, *this);
  if (layer) {
    cairo_pop_group_to_source(cr);
    cairo_paint(cr);
  }
  if (view.borderWidth() > 0) {
    double bw = view.borderWidth();
    setColor(cr, view.borderColor());
    cairo_set_line_width(cr, bw);
    roundedRect(cr, local.insetBy(bw / 2, bw / 2), std::max(0.0, radius - bw / 2));
    cairo_stroke(cr);
  }
}

Image Renderer::render(View& root) {
  stats_ = {};
  Size sz = root.frame().size;
  int pw = std::max(1, static_cast<int>(std::ceil(sz.width * scale_)));
  int ph = std::max(1, static_cast<int>(std::ceil(sz.height * scale_)));
  // The last picture's pixels are drawn over again when nobody holds that
  // picture any more (the reference left is ours), which saves making and
  // zeroing a new one every frame.
  cairo_surface_t* surface = frame_.get();
  bool reused = surface && cairo_surface_get_reference_count(surface) == 1 &&
                cairo_image_surface_get_width(surface) == pw && cairo_image_surface_get_height(surface) == ph;
  if (!reused) {
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
    frame_.reset(surface, cairo_surface_destroy);
  }
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, scale_, scale_);
  cairo_translate(cr, -root.frame().x(), -root.frame().y());
  root.layoutTree();
  // Pixels left from the last picture need clearing, unless the root's own
  // opaque background covers every one of them (then nothing below it shows).
  if (reused && !coversPicture(cr, root, pw, ph)) {
    cairo_surface_flush(surface);
    std::memset(cairo_image_surface_get_data(surface), 0,
                static_cast<size_t>(cairo_image_surface_get_stride(surface)) * static_cast<size_t>(ph));
    cairo_surface_mark_dirty(surface);
  }
  drawView(cr, root);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  return Image::fromCairoSurface(cairo_surface_reference(surface), scale_);
}

namespace {

// The rect filled with a top-to-bottom blend of two colours.
void verticalGradient(cairo_t* cr, const Rect& r, double r0, double g0, double b0, double r1, double g1, double b1) {
  cairo_pattern_t* p = cairo_pattern_create_linear(0, r.minY(), 0, r.maxY());
  cairo_pattern_add_color_stop_rgb(p, 0, r0, g0, b0);
  cairo_pattern_add_color_stop_rgb(p, 1, r1, g1, b1);
  cairo_set_source(cr, p);
  cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
  cairo_fill(cr);
  cairo_pattern_destroy(p);
}

void drawStatusBar(cairo_t* cr, const Rect& bar) {
  auto& app = Application::shared();
  bool dark = app.statusBarStyle() != StatusBarStyle::Default;
  Color fg = dark ? Color::whiteColor() : Color::black();
  if (dark) {
    Renderer::setColor(cr, app.statusBarStyle() == StatusBarStyle::BlackTranslucent ? Color::rgba(0, 0, 0, 0.5)
                                                                                     : Color::black());
    cairo_rectangle(cr, bar.x(), bar.y(), bar.width(), bar.height());
    cairo_fill(cr);
  } else {
    verticalGradient(cr, bar, 0.93, 0.93, 0.93, 0.75, 0.75, 0.75);
  }
  Font f = Font::boldSystemFont(12);
  Renderer::drawText(cr, "vond", bar.insetBy(6, 0), f, fg, TextAlignment::Left);
  Renderer::drawText(cr, app.statusBarTimeText(), bar, f, fg, TextAlignment::Center);
  // Battery.
  Rect cell(bar.maxX() - 30, bar.midY() - 4.5, 22, 9);
  Renderer::setColor(cr, fg);
  cairo_set_line_width(cr, 1);
  cairo_rectangle(cr, cell.x() + 0.5, cell.y() + 0.5, cell.width() - 1, cell.height() - 1);
  cairo_stroke(cr);
  cairo_rectangle(cr, cell.maxX(), cell.y() + 2.5, 2, 4);
  cairo_rectangle(cr, cell.x() + 2, cell.y() + 2, cell.width() - 6, cell.height() - 4);
  cairo_fill(cr);
  if (app.isNetworkActivityIndicatorVisible()) {
    Renderer::setColor(cr, fg);
    cairo_arc(cr, bar.x() + 48, bar.midY(), 4, 0, 1.5 * M_PI);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
  }
}

// A cap of the keyboard: rounded, with a darker edge below it, and its label.
void drawKey(cairo_t* cr, const Rect& key, const Color& cap, const std::string& label, const Font& f,
             const Color& ink) {
  Renderer::setColor(cr, Color::rgba(0, 0, 0, 0.4));
  Renderer::roundedRect(cr, key.offsetBy(0, 1), 5);
  cairo_fill(cr);
  Renderer::setColor(cr, cap);
  Renderer::roundedRect(cr, key, 5);
  cairo_fill(cr);
  if (!label.empty()) Renderer::drawText(cr, label, key, f, ink, TextAlignment::Center);
}

// The shift key's arrow, an outline pointing up, centred in the key.
void drawShiftGlyph(cairo_t* cr, const Rect& key, const Color& ink) {
  double s = std::min(key.width(), key.height()) * 0.42, cx = key.midX(), cy = key.midY();
  cairo_move_to(cr, cx, cy - s / 2);
  cairo_line_to(cr, cx + s / 2, cy);
  cairo_line_to(cr, cx + s / 4, cy);
  cairo_line_to(cr, cx + s / 4, cy + s / 2);
  cairo_line_to(cr, cx - s / 4, cy + s / 2);
  cairo_line_to(cr, cx - s / 4, cy);
  cairo_line_to(cr, cx - s / 2, cy);
  cairo_close_path(cr);
  Renderer::setColor(cr, ink);
  cairo_set_line_width(cr, 1.5);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr);
}

// The delete key's sign: a tag pointing left with a cross in it.
void drawDeleteGlyph(cairo_t* cr, const Rect& key, const Color& ink) {
  double h = std::min(key.width(), key.height()) * 0.36, w = h * 1.5;
  double x0 = key.midX() - w / 2, y0 = key.midY() - h / 2;
  cairo_move_to(cr, x0, key.midY());
  cairo_line_to(cr, x0 + h / 2, y0);
  cairo_line_to(cr, x0 + w, y0);
  cairo_line_to(cr, x0 + w, y0 + h);
  cairo_line_to(cr, x0 + h / 2, y0 + h);
  cairo_close_path(cr);
  Renderer::setColor(cr, ink);
  cairo_set_line_width(cr, 1.5);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr);
  double cx = x0 + h / 2 + (w - h / 2) / 2, cy = key.midY(), d = h * 0.2;
  cairo_move_to(cr, cx - d, cy - d);
  cairo_line_to(cr, cx + d, cy + d);
  cairo_move_to(cr, cx + d, cy - d);
  cairo_line_to(cr, cx - d, cy + d);
  cairo_stroke(cr);
}

// The keyboard: three rows of letters (shift and delete beside the last),
// then the 123 key, the space bar and return. Keys are a tenth of the width.
void drawKeyboard(cairo_t* cr, const Rect& kb) {
  verticalGradient(cr, kb, 0.62, 0.64, 0.68, 0.45, 0.47, 0.52);
  static const char* kRows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  const double rowH = kb.height() / 4, keyW = kb.width() / 10;
  const double padX = std::max(3.0, keyW * 0.07), padY = std::min(6.0, rowH * 0.12);
  const Font letters = Font::systemFont(std::min(rowH * 0.42, keyW * 0.62));
  const Font words = Font::systemFont(std::min(rowH * 0.3, keyW * 0.5));
  const Color cap = Color::white(0.98), side = Color::rgba(0.66, 0.69, 0.74), ink = Color::black();
  auto keyRect = [&](double x, int row, double w) {
    return Rect(x + padX, kb.y() + row * rowH + padY, w - 2 * padX, rowH - 2 * padY);
  };
  for (int row = 0; row < 3; ++row) {
    std::string keys = kRows[row];
    double x0 = kb.x() + (kb.width() - keyW * keys.size()) / 2;
    for (size_t i = 0; i < keys.size(); ++i)
      drawKey(cr, keyRect(x0 + i * keyW, row, keyW), cap, std::string(1, keys[i]), letters, ink);
  }
  const double sideW = keyW * 1.35;
  Rect shift = keyRect(kb.x(), 2, sideW), del = keyRect(kb.maxX() - sideW, 2, sideW);
  drawKey(cr, shift, side, "", words, ink);
  drawShiftGlyph(cr, shift, ink);
  drawKey(cr, del, side, "", words, ink);
  drawDeleteGlyph(cr, del, ink);
  const double retW = keyW * 2.4;
  drawKey(cr, keyRect(kb.x(), 3, sideW), side, "123", words, ink);
  drawKey(cr, keyRect(kb.x() + sideW, 3, kb.width() - sideW - retW), cap, "space", words, Color::white(0.35));
  drawKey(cr, keyRect(kb.maxX() - retW, 3, retW), Color::rgba(0.16, 0.50, 0.83), "return", words,
          Color::whiteColor());
}

}  // namespace

Image Renderer::renderWindow(Window& window) {
  Image base = render(window);
  cairo_surface_t* s = base.cairoSurface();
  if (!s) return base;
  cairo_t* cr = cairo_create(s);
  cairo_scale(cr, scale_, scale_);
  if (window.isKeyboardShown()) {
    // The input accessory view, when there is one, sits on top of the keys.
    Rect kb = window.keyboardFrame();
    auto* input = dynamic_cast<TextInput*>(window.firstResponder());
    if (auto acc = input ? input->inputAccessoryView() : nullptr) {
      double h = acc->frame().height();
      cairo_save(cr);
      cairo_translate(cr, kb.x() - acc->frame().x(), kb.y() - acc->frame().y());
      acc->layoutTree();
      drawView(cr, *acc);
      cairo_restore(cr);
      kb = Rect(kb.x(), kb.y() + h, kb.width(), kb.height() - h);
    }
    drawKeyboard(cr, kb);
  }
  if (!Application::shared().isStatusBarHidden()) {
    Rect bar = Application::shared().statusBarFrame();
    if (bar.isEmpty()) bar = Rect(0, 0, window.frame().width(), kStatusBarHeight);
    drawStatusBar(cr, bar);
  }
  cairo_destroy(cr);
  cairo_surface_mark_dirty(s);
  return base;
}

bool writePng(const Image& image, const std::filesystem::path& file) {
  if (image.isNull()) return false;
  std::string png = image.pngData();
  if (png.empty()) return false;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(png.data(), static_cast<std::streamsize>(png.size()));
  return static_cast<bool>(out);
}

bool snapshotWindow(Window& window, const std::filesystem::path& file, double scale) {
  Renderer r(scale);
  return writePng(r.renderWindow(window), file);
}

}  // namespace vond::platform
