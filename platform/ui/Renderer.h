#pragma once
// Draws the view tree with cairo and pango at scale 1 or 2. Each view
// paints its background (rounded by its corner radius), its own looks (the
// painter of its class), its drawRect hook, its subviews and its border, in
// that order, clipped when it clips or masks. A view outside the area being
// drawn is skipped, so a long table costs only what is on screen.
// The window's picture adds the status bar and, while text input has focus,
// the keyboard area.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/View.h"

typedef struct _cairo cairo_t;

namespace vond::platform {

class Window;

struct RenderStats {
  int viewsDrawn = 0;   // views painted
  int viewsSkipped = 0; // views outside the drawn area
  int viewsAnimating = 0;  // visible views between the two ends of a view animation
};

class Renderer {
 public:
  // scale <= 0: the main screen's scale.
  explicit Renderer(double scale = 0);
  double scale() const { return scale_; }

  // The view and its subtree as a picture of the view's size (points) at
  // the renderer's scale; the view's own position is ignored.
  Image render(View& root);
  // The window's picture: its tree, then the status bar while it shows and
  // the keyboard while text input has focus.
  Image renderWindow(Window& window);
  // Paints the view (at its frame in the current user space) into cr.
  void drawView(cairo_t* cr, View& view);
  const RenderStats& stats() const { return stats_; }

  // The looks of a class of views, drawn in the view's own coordinates
  // (origin at its top left, the content offset not applied) after the
  // background. Painters of classes registered later win over earlier ones,
  // so a subclass registered after its base gets its own looks.
  using Painter = std::function<void(cairo_t*, View&, Renderer&)>;
  static void registerPainter(const std::string& className, Painter painter);
  // The painters registered from outside for that class (plain and
  // overlay) go; the layer's own looks for it come back.
  static void removePainters(const std::string& className);
  // Drawn over the subviews, below the border (separators, badges). A
  // grouped table whose background lets what lies behind show (seeThrough)
  // draws its cells and its overlay in a layer of their own, so the overlay
  // can cut the sections' corners out of the cells (CAIRO_OPERATOR_CLEAR).
  static void registerOverlayPainter(const std::string& className, Painter painter);
  static bool seeThrough(const Color& background) { return !background.isPattern() && background.a < 1; }

  // Text in a rectangle: wrapped or truncated as the mode says, at most
  // `lines` lines (0: any), vertically centred; returns the size it took.
  static Size drawText(cairo_t* cr, const std::string& text, const Rect& r, const Font& font, const Color& color,
                       TextAlignment alignment, int lines = 1,
                       LineBreakMode mode = LineBreakMode::TailTruncation, bool centreVertically = true);
  // The image drawn into the rectangle as the content mode places it.
  static void drawImage(cairo_t* cr, const Image& image, const Rect& r, ContentMode mode = ContentMode::ScaleToFill,
                        double alpha = 1);
  static void setColor(cairo_t* cr, const Color& c, double originX = 0, double originY = 0);
  static void roundedRect(cairo_t* cr, const Rect& r, double radius);

 private:
  void paint(cairo_t* cr, View& view);
  double scale_;
  RenderStats stats_;
  // The last picture's pixels, drawn into again once nobody else holds them.
  std::shared_ptr<cairo_surface_t> frame_;
};

// The picture as a PNG file; false when it cannot be written.
bool writePng(const Image& image, const std::filesystem::path& file);
// A PNG of the window at this moment (for tests and the test driver).
bool snapshotWindow(Window& window, const std::filesystem::path& file, double scale = 0);

}  // namespace vond::platform
