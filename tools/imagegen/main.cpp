// vond-imagegen: draws the application's bundled pictures with cairo, each at
// 1x ("name.png") and 2x ("name@2x.png"), into a resource folder:
//   vond-imagegen <resources-dir>
// The pictures are the project's own: flat, blue-grey shapes that read well
// at 30 to 50 points, plus plain gradients for backgrounds and panels.
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Builds a table of named pictures, each a size in points with a closure that paints it, and
// renders each entry to two PNG files. The shape functions take a centre, a side s and usually a
// colour and work in fractions of s, so one routine serves many sizes. Small factories such as
// icon, tiled and doc bind a shape and its colours into a closure that needs only the context,
// width and height. render makes a new cairo context per file, scales it and calls the closure, so
// drawing code stays in points. Within one closure the context is shared: colour, line width, caps
// and font stay as they are until something sets them again.
struct Rgb {
  double r, g, b;
};
// Channels are fractions from 0 to 1, as cairo takes them, not 0 to 255.
constexpr Rgb kBlue{0.16, 0.50, 0.83};
constexpr Rgb kDarkBlue{0.09, 0.30, 0.55};
constexpr Rgb kLightBlue{0.78, 0.88, 0.97};
constexpr Rgb kGrey{0.55, 0.58, 0.62};
constexpr Rgb kLightGrey{0.90, 0.91, 0.93};
constexpr Rgb kWhite{1, 1, 1};
constexpr Rgb kGreen{0.20, 0.65, 0.32};
constexpr Rgb kRed{0.85, 0.22, 0.20};
constexpr Rgb kOrange{0.95, 0.58, 0.13};
constexpr Rgb kYellow{0.98, 0.78, 0.25};
constexpr Rgb kPurple{0.52, 0.34, 0.72};

using Draw = std::function<void(cairo_t*, double w, double h)>;

// The name may hold a subfolder, as "images/photo" does; render creates it. draw receives w and h
// in points whatever the output scale.
struct Picture {
  std::string name;  // below the resource root, without ".png"
  double w, h;       // points
  Draw draw;
};

// Replaces the current source, a gradient included. Cairo reads the source when it fills or
// strokes, so this may come before or after the path is built but must precede the painting call.
void set(cairo_t* cr, Rgb c, double a = 1) { cairo_set_source_rgba(cr, c.r, c.g, c.b, a); }

// Only adds the outline to the path; the caller chooses the colour and fills it.
void roundRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  // Half the shorter side is the largest radius whose corner arcs still fit: a 30 by 20 box takes
  // at most 10, which gives fully round ends.
  r = std::min(r, std::min(w, h) / 2);
  // Without a new subpath, cairo_arc would first draw a line from any point left in the path. It
  // also lets book place two boxes in one path and fill them together.
  cairo_new_sub_path(cr);
  // Y grows downwards, so -M_PI / 2 is the top and rising angles run clockwise on screen. Each
  // later arc is joined to the one before by a line, and those lines are the straight edges.
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// Paints the whole w by h box from the origin; a applies evenly to both colour stops.
void vgradient(cairo_t* cr, double w, double h, Rgb top, Rgb bottom, double a = 1) {
  cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, h);
  cairo_pattern_add_color_stop_rgba(p, 0, top.r, top.g, top.b, a);
  cairo_pattern_add_color_stop_rgba(p, 1, bottom.r, bottom.g, bottom.b, a);
  cairo_set_source(cr, p);
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_fill(cr);
  // The context took its own reference in cairo_set_source, so this drops only the local one.
  cairo_pattern_destroy(p);
}

// Centres the inked area of the string on (cx, cy), not its advance width or baseline.
void text(cairo_t* cr, const char* s, double cx, double cy, double size, Rgb c, bool bold = true) {
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_text_extents_t e;
  cairo_text_extents(cr, s, &e);
  set(cr, c);
  // The bearings are the offsets from the text origin to the ink's top left corner. With cx 50,
  // width 20 and x_bearing 1, the origin goes to 39 and the ink spans 40 to 60.
  cairo_move_to(cr, cx - e.width / 2 - e.x_bearing, cy - e.height / 2 - e.y_bearing);
  cairo_show_text(cr, s);
}

// Shapes in a unit box of side s centred at (cx, cy).
void folder(cairo_t* cr, double cx, double cy, double s, Rgb c) {
  // The folder is 0.76 s high, hence the start 0.38 s above the centre. For a 40-point icon s is
  // 32, so x is 4, y is 7.84 and h is 24.32.
  double x = cx - s / 2, y = cy - s * 0.38, w = s, h = s * 0.76;
  set(cr, c);
  roundRect(cr, x, y, w * 0.45, h * 0.3, s * 0.06);
  cairo_fill(cr);
  // The body starts at 0.14 h while the tab reaches down to 0.3 h, so the overlap hides the tab's
  // lower edge and leaves no gap between them.
  roundRect(cr, x, y + h * 0.14, w, h * 0.86, s * 0.07);
  cairo_fill(cr);
  set(cr, kWhite, 0.25);
  cairo_rectangle(cr, x, y + h * 0.32, w, s * 0.03);
  cairo_fill(cr);
}

// A label gives a coloured band with white text across the page; a null label gives four text
// lines in the band colour instead.
void document(cairo_t* cr, double cx, double cy, double s, Rgb band, const char* label) {
  double w = s * 0.74, h = s * 0.94, x = cx - w / 2, y = cy - h / 2, fold = w * 0.3;
  cairo_move_to(cr, x, y);
  cairo_line_to(cr, x + w - fold, y);
  cairo_line_to(cr, x + w, y + fold);
  cairo_line_to(cr, x + w, y + h);
  cairo_line_to(cr, x, y + h);
  cairo_close_path(cr);
  set(cr, kWhite);
  // Keeps the path after filling, so the stroke below outlines the same page without building it
  // again.
  cairo_fill_preserve(cr);
  set(cr, kGrey);
  cairo_set_line_width(cr, s * 0.04);
  cairo_stroke(cr);
  // The turned-down corner is an L inside the slanted edge; it still uses the grey and the line
  // width set for the outline.
  cairo_move_to(cr, x + w - fold, y);
  cairo_line_to(cr, x + w - fold, y + fold);
  cairo_line_to(cr, x + w, y + fold);
  cairo_stroke(cr);
  if (label) {
    set(cr, band);
    // The band sticks out 0.06 s past the page on both sides. It covers 0.52 h to 0.82 h, so its
    // middle is the 0.67 h at which the label is centred.
    cairo_rectangle(cr, x - s * 0.06, y + h * 0.52, w + s * 0.12, h * 0.3);
    cairo_fill(cr);
    text(cr, label, cx, y + h * 0.67, s * 0.2, kWhite);
  } else {
    set(cr, band);
    // The lines lie at 0.40, 0.53, 0.66 and 0.79 of the page height, below the folded corner.
    for (int i = 0; i < 4; ++i) {
      cairo_rectangle(cr, x + w * 0.15, y + h * (0.4 + 0.13 * i), w * 0.7, s * 0.04);
      cairo_fill(cr);
    }
  }
}

// Only the frame takes the caller's colour; sky, sun and hill keep fixed colours, so the function
// still fits the signature the factories expect.
void picture(cairo_t* cr, double cx, double cy, double s, Rgb frame) {
  double w = s * 0.9, h = s * 0.72, x = cx - w / 2, y = cy - h / 2;
  set(cr, frame);
  roundRect(cr, x, y, w, h, s * 0.07);
  cairo_fill(cr);
  set(cr, kLightBlue);
  cairo_rectangle(cr, x + s * 0.06, y + s * 0.06, w - s * 0.12, h - s * 0.12);
  cairo_fill(cr);
  set(cr, kYellow);
  cairo_arc(cr, x + w * 0.72, y + h * 0.33, s * 0.08, 0, 2 * M_PI);
  cairo_fill(cr);
  set(cr, kGreen);
  // The hill stands on the lower edge of the inset sky, 0.06 s above the frame's own edge, so the
  // frame stays visible all round.
  cairo_move_to(cr, x + s * 0.06, y + h - s * 0.06);
  cairo_line_to(cr, x + w * 0.35, y + h * 0.42);
  cairo_line_to(cr, x + w * 0.6, y + h - s * 0.06);
  cairo_close_path(cr);
  cairo_fill(cr);
}

// Adds a triangle with its tip 0.38 s to the right and its base 0.3 s to the left, so (cx, cy) is
// not its exact centroid.
void playTriangle(cairo_t* cr, double cx, double cy, double s, Rgb c) {
  set(cr, c);
  cairo_move_to(cr, cx - s * 0.3, cy - s * 0.36);
  cairo_line_to(cr, cx + s * 0.38, cy);
  cairo_line_to(cr, cx - s * 0.3, cy + s * 0.36);
  cairo_close_path(cr);
  cairo_fill(cr);
}

void film(cairo_t* cr, double cx, double cy, double s, Rgb c) {
  double w = s * 0.9, h = s * 0.7, x = cx - w / 2, y = cy - h / 2;
  set(cr, c);
  roundRect(cr, x, y, w, h, s * 0.06);
  cairo_fill(cr);
  set(cr, kWhite);
  for (int i = 0; i < 5; ++i) {
    // The strip splits into five slots of 0.16 s, since (0.9 s - 0.1 s) / 5 is 0.16 s; each hole
    // is 0.09 s wide and starts 0.02 s into its slot.
    double fx = x + s * 0.05 + i * (w - s * 0.1) / 5 + s * 0.02;
    cairo_rectangle(cr, fx, y + s * 0.04, s * 0.09, s * 0.07);
    cairo_rectangle(cr, fx, y + h - s * 0.11, s * 0.09, s * 0.07);
  }
  cairo_fill(cr);
  // The triangle's centroid lies about 0.073 of its size left of the given centre. At size 0.36 s
  // that is 0.026 s, which the shift of 0.03 s roughly cancels.
  playTriangle(cr, cx + s * 0.03, cy, s * 0.36, kWhite);
}

// The stem, beam and second stem are one open stroke, with a filled oval head at the foot of each
// stem.
void note(cairo_t* cr, double cx, double cy, double s, Rgb c) {
  set(cr, c);
  cairo_set_line_width(cr, s * 0.08);
  cairo_move_to(cr, cx - s * 0.12, cy + s * 0.25);
  cairo_line_to(cr, cx - s * 0.12, cy - s * 0.32);
  cairo_line_to(cr, cx + s * 0.3, cy - s * 0.42);
  cairo_line_to(cr, cx + s * 0.3, cy + s * 0.15);
  cairo_stroke(cr);
  cairo_save(cr);
  cairo_translate(cr, cx - s * 0.22, cy + s * 0.27);
  // Stretching the axes turns the circle into an oval 0.26 s wide and 0.2 s high. Path points are
  // stored already transformed, so restoring before the fill keeps the oval and undoes only the
  // scale and shift.
  cairo_scale(cr, 1.3, 1);
  cairo_arc(cr, 0, 0, s * 0.1, 0, 2 * M_PI);
  cairo_restore(cr);
  cairo_fill(cr);
  cairo_save(cr);
  cairo_translate(cr, cx + s * 0.2, cy + s * 0.17);
  cairo_scale(cr, 1.3, 1);
  cairo_arc(cr, 0, 0, s * 0.1, 0, 2 * M_PI);
  cairo_restore(cr);
  cairo_fill(cr);
}

void camera(cairo_t* cr, double cx, double cy, double s, Rgb c) {
  set(cr, c);
  roundRect(cr, cx - s * 0.45, cy - s * 0.25, s * 0.9, s * 0.6, s * 0.08);
  cairo_fill(cr);
  roundRect(cr, cx - s * 0.15, cy - s * 0.36, s * 0.3, s * 0.15, s * 0.04);
  cairo_fill(cr);
  set(cr, kWhite);
  // A white disc with a smaller one in the body colour on top leaves a white ring 0.08 s thick
  // around the lens.
  cairo_arc(cr, cx, cy + s * 0.05, s * 0.2, 0, 2 * M_PI);
  cairo_fill(cr);
  set(cr, c);
  cairo_arc(cr, cx, cy + s * 0.05, s * 0.12, 0, 2 * M_PI);
  cairo_fill(cr);
}

// Here s is the diameter, so callers sizing a shape inside the disc can take a fraction of the
// same value.
void circleButton(cairo_t* cr, double cx, double cy, double s, Rgb c) {
  set(cr, c);
  cairo_arc(cr, cx, cy, s / 2, 0, 2 * M_PI);
  cairo_fill(cr);
}

// The arms span a square of side s, and the round caps add half of lw beyond each end. The line
// width is separate so that callers can choose it independently of the size.
void cross(cairo_t* cr, double cx, double cy, double s, Rgb c, double lw) {
  set(cr, c);
  cairo_set_line_width(cr, lw);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_move_to(cr, cx - s / 2, cy - s / 2);
  cairo_line_to(cr, cx + s / 2, cy + s / 2);
  cairo_move_to(cr, cx + s / 2, cy - s / 2);
  cairo_line_to(cr, cx - s / 2, cy + s / 2);
  cairo_stroke(cr);
}

void downArrow(cairo_t* cr, double cx, double cy, double s, Rgb c) {
  set(cr, c);
  cairo_set_line_width(cr, s * 0.16);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_move_to(cr, cx, cy - s * 0.4);
  cairo_line_to(cr, cx, cy + s * 0.3);
  // Shaft and head are two subpaths of one stroke. The shaft stops 0.02 s above the tip of the
  // head, within the line's thickness, so they merge.
  cairo_move_to(cr, cx - s * 0.3, cy);
  cairo_line_to(cr, cx, cy + s * 0.32);
  cairo_line_to(cr, cx + s * 0.3, cy);
  cairo_stroke(cr);
}

// Draws the down arrow turned by half a turn, so a change to downArrow changes both.
void upArrow(cairo_t* cr, double cx, double cy, double s, Rgb c) {
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_rotate(cr, M_PI);
  // The translation has already moved the origin to the centre, so the arrow is drawn at (0, 0)
  // and turns about its own middle.
  downArrow(cr, 0, 0, s, c);
  cairo_restore(cr);
}

// One stroke through three points, with the short arm on the left; the round join softens the
// lower corner.
void check(cairo_t* cr, double cx, double cy, double s, Rgb c) {
  set(cr, c);
  cairo_set_line_width(cr, s * 0.16);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_move_to(cr, cx - s * 0.35, cy);
  cairo_line_to(cr, cx - s * 0.08, cy + s * 0.27);
  cairo_line_to(cr, cx + s * 0.38, cy - s * 0.27);
  cairo_stroke(cr);
}

void eye(cairo_t* cr, double cx, double cy, double s, Rgb c) {
  set(cr, c);
  cairo_set_line_width(cr, s * 0.1);
  cairo_move_to(cr, cx - s * 0.45, cy);
  // The control points sit 0.35 s above the centre, but a curve with both at that height peaks at
  // three quarters of it, about 0.26 s. The second curve runs back right to left as the mirror
  // image.
  cairo_curve_to(cr, cx - s * 0.2, cy - s * 0.35, cx + s * 0.2, cy - s * 0.35, cx + s * 0.45, cy);
  cairo_curve_to(cr, cx + s * 0.2, cy + s * 0.35, cx - s * 0.2, cy + s * 0.35, cx - s * 0.45, cy);
  cairo_stroke(cr);
  cairo_arc(cr, cx, cy, s * 0.13, 0, 2 * M_PI);
  cairo_fill(cr);
}

void pauseBars(cairo_t* cr, double cx, double cy, double s, Rgb c) {
  set(cr, c);
  // Each bar is 0.2 s wide and the gap from -0.1 s to 0.1 s matches it.
  cairo_rectangle(cr, cx - s * 0.3, cy - s * 0.35, s * 0.2, s * 0.7);
  cairo_rectangle(cr, cx + s * 0.1, cy - s * 0.35, s * 0.2, s * 0.7);
  cairo_fill(cr);
}

void retryArrow(cairo_t* cr, double cx, double cy, double s, Rgb c) {
  set(cr, c);
  cairo_set_line_width(cr, s * 0.14);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  // The arc runs clockwise from -54 to 270 degrees, a sweep of 324, and leaves a 36-degree gap
  // just right of the top.
  cairo_arc(cr, cx, cy, s * 0.32, -M_PI * 0.3, M_PI * 1.5);
  cairo_stroke(cr);
  // This is the start point of the arc, at -54 degrees; the arrowhead is built around it, so the
  // angle and radius here must match those of the arc.
  double ax = cx + s * 0.32 * std::cos(-M_PI * 0.3), ay = cy + s * 0.32 * std::sin(-M_PI * 0.3);
  cairo_move_to(cr, ax + s * 0.2, ay - s * 0.05);
  cairo_line_to(cr, ax - s * 0.04, ay + s * 0.2);
  cairo_line_to(cr, ax - s * 0.12, ay - s * 0.15);
  cairo_close_path(cr);
  cairo_fill(cr);
}

void house(cairo_t* cr, double cx, double cy, double s, Rgb c) {
  set(cr, c);
  cairo_move_to(cr, cx, cy - s * 0.42);
  cairo_line_to(cr, cx + s * 0.45, cy);
  cairo_line_to(cr, cx + s * 0.32, cy);
  cairo_line_to(cr, cx + s * 0.32, cy + s * 0.4);
  cairo_line_to(cr, cx + s * 0.1, cy + s * 0.4);
  // The outline goes up and over here to leave the doorway out of the fill, so whatever lies
  // behind shows through it.
  cairo_line_to(cr, cx + s * 0.1, cy + s * 0.12);
  cairo_line_to(cr, cx - s * 0.1, cy + s * 0.12);
  cairo_line_to(cr, cx - s * 0.1, cy + s * 0.4);
  cairo_line_to(cr, cx - s * 0.32, cy + s * 0.4);
  cairo_line_to(cr, cx - s * 0.32, cy);
  cairo_line_to(cr, cx - s * 0.45, cy);
  cairo_close_path(cr);
  cairo_fill(cr);
}

void dots(cairo_t* cr, double cx, double cy, double s, Rgb c) {
  set(cr, c);
  for (int i = -1; i <= 1; ++i) {
    // Each dot is filled before the next is added; otherwise cairo_arc would join one circle to
    // the next by a line. Centres 0.33 s apart with radius 0.12 s leave gaps of 0.09 s.
    cairo_arc(cr, cx + i * s * 0.33, cy, s * 0.12, 0, 2 * M_PI);
    cairo_fill(cr);
  }
}

void gear(cairo_t* cr, double cx, double cy, double s, Rgb c) {
  set(cr, c);
  for (int i = 0; i < 8; ++i) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_rotate(cr, i * M_PI / 4);
    // Each tooth is drawn pointing up and turned in steps of 45 degrees. It reaches in to 0.25 s
    // from the centre, under the disc of radius 0.3 s, so no seam shows.
    cairo_rectangle(cr, -s * 0.08, -s * 0.45, s * 0.16, s * 0.2);
    cairo_fill(cr);
    cairo_restore(cr);
  }
  cairo_arc(cr, cx, cy, s * 0.3, 0, 2 * M_PI);
  cairo_fill(cr);
  set(cr, kWhite);
  cairo_arc(cr, cx, cy, s * 0.12, 0, 2 * M_PI);
  cairo_fill(cr);
}

void person(cairo_t* cr, double cx, double cy, double s, Rgb c) {
  set(cr, c);
  cairo_arc(cr, cx, cy - s * 0.17, s * 0.2, 0, 2 * M_PI);
  cairo_fill(cr);
  // From M_PI to 2 * M_PI is the upper half on screen; the fill closes it along the bottom. The
  // shoulders begin at 0.07 s below the centre and the head ends at 0.03 s, leaving a narrow gap.
  cairo_arc(cr, cx, cy + s * 0.45, s * 0.38, M_PI, 2 * M_PI);
  cairo_fill(cr);
}

void bubble(cairo_t* cr, double cx, double cy, double s, Rgb c) {
  set(cr, c);
  roundRect(cr, cx - s * 0.45, cy - s * 0.38, s * 0.9, s * 0.6, s * 0.14);
  cairo_fill(cr);
  // The tail starts at 0.2 s, just above the bubble's lower edge at 0.22 s, so the two overlap.
  // The fill closes the open triangle by itself.
  cairo_move_to(cr, cx - s * 0.2, cy + s * 0.2);
  cairo_line_to(cr, cx - s * 0.3, cy + s * 0.42);
  cairo_line_to(cr, cx, cy + s * 0.2);
  cairo_fill(cr);
}

void star(cairo_t* cr, double cx, double cy, double s, Rgb c) {
  set(cr, c);
  for (int i = 0; i < 10; ++i) {
    // Ten corners at steps of 36 degrees, starting straight up: even ones are tips at 0.47 s, odd
    // ones the notches at 0.2 s.
    double r = (i % 2 ? 0.2 : 0.47) * s, a = -M_PI / 2 + i * M_PI / 5;
    if (i == 0)
      cairo_move_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
    else
      cairo_line_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
  }
  cairo_close_path(cr);
  cairo_fill(cr);
}

void share(cairo_t* cr, double cx, double cy, double s, Rgb c) {
  set(cr, c);
  cairo_set_line_width(cr, s * 0.08);
  cairo_move_to(cr, cx + s * 0.3, cy - s * 0.3);
  cairo_line_to(cr, cx - s * 0.3, cy);
  cairo_line_to(cr, cx + s * 0.3, cy + s * 0.3);
  cairo_stroke(cr);
  // The offsets repeat the two ends and the bend of the line above, so the discs sit on it; move
  // both together.
  for (auto [x, y] : {std::pair{0.3, -0.3}, {-0.3, 0.0}, {0.3, 0.3}}) {
    cairo_arc(cr, cx + x * s, cy + y * s, s * 0.13, 0, 2 * M_PI);
    cairo_fill(cr);
  }
}

void trash(cairo_t* cr, double cx, double cy, double s, Rgb c) {
  set(cr, c);
  // The lid covers -0.33 s to -0.23 s, the handle rests directly on it, and the can starts at -0.2
  // s, leaving a 0.03 s slit under the lid.
  cairo_rectangle(cr, cx - s * 0.38, cy - s * 0.33, s * 0.76, s * 0.1);
  cairo_rectangle(cr, cx - s * 0.12, cy - s * 0.43, s * 0.24, s * 0.1);
  cairo_fill(cr);
  cairo_move_to(cr, cx - s * 0.3, cy - s * 0.2);
  cairo_line_to(cr, cx + s * 0.3, cy - s * 0.2);
  cairo_line_to(cr, cx + s * 0.24, cy + s * 0.45);
  cairo_line_to(cr, cx - s * 0.24, cy + s * 0.45);
  cairo_close_path(cr);
  cairo_fill(cr);
}

void power(cairo_t* cr, double cx, double cy, double s, Rgb c) {
  set(cr, c);
  cairo_set_line_width(cr, s * 0.12);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  // The arc runs from -54 to 234 degrees, leaving a 72-degree opening centred on the top for the
  // upright line.
  cairo_arc(cr, cx, cy + s * 0.04, s * 0.34, -M_PI * 0.3, M_PI * 1.3);
  cairo_stroke(cr);
  cairo_move_to(cr, cx, cy - s * 0.45);
  cairo_line_to(cr, cx, cy);
  cairo_stroke(cr);
}

void infoMark(cairo_t* cr, double cx, double cy, double s, Rgb c, const char* mark) {
  circleButton(cr, cx, cy, s, c);
  text(cr, mark, cx, cy, s * 0.62, kWhite);
}

// A full disc at 35 percent opacity shows the whole, with an opaque wedge of the same colour on
// top.
void pie(cairo_t* cr, double cx, double cy, double s, Rgb c) {
  set(cr, c, 0.35);
  cairo_arc(cr, cx, cy, s * 0.45, 0, 2 * M_PI);
  cairo_fill(cr);
  set(cr, c);
  cairo_move_to(cr, cx, cy);
  // From -90 to 144 degrees is 234 degrees, or 65 percent of the circle. The line from the centre
  // to the arc's start comes from the preceding move.
  cairo_arc(cr, cx, cy, s * 0.45, -M_PI / 2, M_PI * 0.8);
  cairo_close_path(cr);
  cairo_fill(cr);
}

// A cloud: a base with round ends and two bumps on it, each its own closed
// shape, so both sides end in curves.
void backup(cairo_t* cr, double cx, double cy, double s, Rgb c) {
  set(cr, c);
  roundRect(cr, cx - s * 0.42, cy, s * 0.84, s * 0.28, s * 0.14);
  // The base and both bumps run the same way round, so under cairo's default winding rule their
  // overlaps stay filled; reversing one would cut holes there.
  cairo_new_sub_path(cr);
  cairo_arc(cr, cx - s * 0.17, cy + s * 0.02, s * 0.2, 0, 2 * M_PI);
  cairo_new_sub_path(cr);
  cairo_arc(cr, cx + s * 0.11, cy - s * 0.05, s * 0.26, 0, 2 * M_PI);
  cairo_fill(cr);
  upArrow(cr, cx, cy + s * 0.05, s * 0.45, kWhite);
}

void book(cairo_t* cr, double cx, double cy, double s, Rgb c) {
  set(cr, c);
  // The two pages end and begin 0.02 s either side of the centre, and that uncovered strip is the
  // spine.
  roundRect(cr, cx - s * 0.42, cy - s * 0.38, s * 0.4, s * 0.76, s * 0.05);
  roundRect(cr, cx + s * 0.02, cy - s * 0.38, s * 0.4, s * 0.76, s * 0.05);
  cairo_fill(cr);
}

// A light rounded tile behind an icon (settings rows, index grid).
void tile(cairo_t* cr, double w, double h, Rgb c) {
  set(cr, c);
  roundRect(cr, w * 0.04, h * 0.04, w * 0.92, h * 0.92, std::min(w, h) * 0.2);
  cairo_fill(cr);
}

// Binds a shape to a colour, centred and sized to frac of the shorter side: a 30-point picture
// gives s = 24. The closure runs after this function has returned, so it captures by value.
Draw icon(void (*shape)(cairo_t*, double, double, double, Rgb), Rgb c, double frac = 0.8) {
  return
      [=](cairo_t* cr, double w, double h) { shape(cr, w / 2, h / 2, std::min(w, h) * frac, c); };
}

// Here the colour goes to the tile and the shape is white, the reverse of icon. The shape takes
// 0.6 of the side, 18 points in a 30-point tile.
Draw tiled(void (*shape)(cairo_t*, double, double, double, Rgb), Rgb c) {
  return [=](cairo_t* cr, double w, double h) {
    tile(cr, w, h, c);
    shape(cr, w / 2, h / 2, std::min(w, h) * 0.6, kWhite);
  };
}

// Only the label pointer is captured, not its text, so the string must live until the picture is
// rendered; string literals do.
Draw doc(Rgb band, const char* label) {
  return [=](cairo_t* cr, double w, double h) {
    document(cr, w / 2, h / 2, std::min(w, h) * 0.9, band, label);
  };
}

// The colour changes only with height, so a picture made this way looks the same when stretched
// sideways.
Draw background(Rgb top, Rgb bottom) {
  return [=](cairo_t* cr, double w, double h) { vgradient(cr, w, h, top, bottom); };
}

Draw panel(double alpha) {
  return [=](cairo_t* cr, double w, double h) {
    set(cr, {0.08, 0.09, 0.11}, alpha);
    // The radius is a fixed 10 points, so the small and the big tip panels have equal corners.
    roundRect(cr, 0, 0, w, h, 10);
    cairo_fill(cr);
  };
}

// In a 38 by 60 cell the shorter side gives a disc of about 27.4 points and a shape of about 15,
// centred in the full height.
Draw cellButton(void (*shape)(cairo_t*, double, double, double, Rgb), Rgb c) {
  return [=](cairo_t* cr, double w, double h) {
    double s = std::min(w, h) * 0.72;
    circleButton(cr, w / 2, h / 2, s, c);
    shape(cr, w / 2, h / 2, s * 0.55, kWhite);
  };
}

// Adapts cross to the signature the factories take by deriving the line width from s, so the
// strokes thicken with the size.
void crossShape(cairo_t* cr, double cx, double cy, double s, Rgb c) {
  cross(cr, cx, cy, s * 0.7, c, s * 0.16);
}

// The photo grid's tiles stand on its black page and carry their caption
// (light grey) over their lower edge: a dark tile keeps the caption legible.
constexpr Rgb kTileGrey{0.20, 0.21, 0.24};

Draw thumbFrame(bool mine) {
  return [=](cairo_t* cr, double w, double h) {
    set(cr, kTileGrey);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_fill(cr);
    folder(cr, w / 2, h / 2, std::min(w, h) * 0.62, mine ? kOrange : kBlue);
    // The small photo is shifted down by 0.04 h, 3 points on a 75-point tile, to sit on the
    // folder's body instead of across its tab.
    if (mine) picture(cr, w / 2, h / 2 + h * 0.04, std::min(w, h) * 0.3, kWhite);
  };
}

// Sizes are taken from w and h alone, so the same closure serves the 75- and the 140-point
// picture.
Draw missing() {
  return [](cairo_t* cr, double w, double h) {
    set(cr, kTileGrey);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_fill(cr);
    picture(cr, w / 2, h / 2, std::min(w, h) * 0.55, kGrey);
    cross(cr, w * 0.72, h * 0.72, std::min(w, h) * 0.14, kRed, std::min(w, h) * 0.05);
  };
}

// n is the page number counted from 1. The caption pointer is kept as it is, so it needs the same
// lifetime as the label in doc.
Draw tutorialPage(int n, void (*shape)(cairo_t*, double, double, double, Rgb),
                  const char* caption) {
  return [=](cairo_t* cr, double w, double h) {
    vgradient(cr, w, h, kLightBlue, kWhite);
    circleButton(cr, w / 2, h * 0.4, w * 0.5, kBlue);
    shape(cr, w / 2, h * 0.4, w * 0.3, kWhite);
    text(cr, caption, w / 2, h * 0.72, w * 0.07, kDarkBlue);
    // One dot per tutorial page, four in all; dot i stands for the current page when i + 1 equals
    // n and is then opaque blue. Adding a page means changing this count too.
    for (int i = 0; i < 4; ++i) {
      set(cr, i + 1 == n ? kBlue : kGrey, i + 1 == n ? 1 : 0.5);
      // The factors -1.5 to 1.5 place the centres 24 and 8 points either side of the middle, which
      // keeps the row centred.
      cairo_arc(cr, w / 2 + (i - 1.5) * 16, h * 0.85, 4, 0, 2 * M_PI);
      cairo_fill(cr);
    }
  };
}

// Nothing is painted here; the entries hold closures that render runs later. Names become output
// paths, so they must be unique, or a later picture would overwrite an earlier one.
std::vector<Picture> pictures() {
  std::vector<Picture> p;
  auto add = [&](std::string name, double w, double h, Draw d) {
    p.push_back({std::move(name), w, h, std::move(d)});
  };
  const std::string I = "images/";

  // Bars, rows and backgrounds.
  add(I + "navigationbar_bg", 320, 44, [](cairo_t* cr, double w, double h) {
    vgradient(cr, w, h, {0.22, 0.56, 0.88}, kDarkBlue);
    set(cr, kWhite, 0.3);
    // A translucent light line one point high along the top edge, two pixels in the 2x file.
    cairo_rectangle(cr, 0, 0, w, 1);
    cairo_fill(cr);
  });
  add(I + "tabbar_bg_unselected", 8, 49, background({0.20, 0.22, 0.25}, {0.08, 0.09, 0.10}));
  add(I + "tabbar_bg_selected", 8, 49, background({0.30, 0.34, 0.40}, {0.16, 0.18, 0.22}));
  add(I + "tab_notif_tips", 30, 20, [](cairo_t* cr, double w, double h) {
    set(cr, kWhite);
    roundRect(cr, 0, 0, w, h, h / 2);
    cairo_fill(cr);
    set(cr, kRed);
    // The red pill is inset by 1.5 points and its radius shrinks by the same amount, from 10 to
    // 8.5, so the white rim is equally wide round the ends.
    roundRect(cr, 1.5, 1.5, w - 3, h - 3, h / 2 - 1.5);
    cairo_fill(cr);
  });
  add(I + "tabbar_item_home", 30, 30, icon(house, kWhite));
  add(I + "tabbar_item_upload", 30, 30, icon(upArrow, kWhite));
  add(I + "tabbar_item_download", 30, 30, icon(downArrow, kWhite));
  add(I + "tabbar_item_more", 30, 30, icon(dots, kWhite));
  add(I + "cell_bg", 8, 60, background(kWhite, {0.93, 0.94, 0.96}));
  add(I + "tableview_bg", 16, 16, [](cairo_t* cr, double w, double h) {
    set(cr, {0.92, 0.93, 0.95});
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_fill(cr);
    set(cr, {0.88, 0.89, 0.92});
    // Two diagonally opposite quarters are darker, which gives a checkerboard of 8-point squares
    // that continues without a break when the picture is repeated.
    cairo_rectangle(cr, 0, 0, w / 2, h / 2);
    cairo_rectangle(cr, w / 2, h / 2, w / 2, h / 2);
    cairo_fill(cr);
  });
  add(I + "tableview_bg_pad", 16, 16, [](cairo_t* cr, double w, double h) {
    set(cr, {0.92, 0.93, 0.95});
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_fill(cr);
  });
  add(I + "view_bg", 320, 480, background(kWhite, kLightBlue));
  add(I + "loginBG", 320, 480, background(kLightBlue, kWhite));
  add(I + "loginBG_pad", 768, 1024, background(kLightBlue, kWhite));
  add(I + "loginBG_pad_landscape", 1024, 768, background(kLightBlue, kWhite));
  add(I + "registerBG_ipad", 768, 1024, background(kLightBlue, kWhite));
  add(I + "loadlogo", 320, 232, [](cairo_t* cr, double w, double h) {
    backup(cr, w / 2, h * 0.42, h * 0.55, kBlue);
    text(cr, "vond", w / 2, h * 0.82, h * 0.14, kDarkBlue);
  });
  add(I + "loginBtnBg", 320, 51, [](cairo_t* cr, double w, double h) {
    // The gradient is set up by hand because vgradient fills a full rectangle, while this one must
    // fill a rounded shape.
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgb(g, 0, 0.25, 0.62, 0.95);
    cairo_pattern_add_color_stop_rgb(g, 1, kBlue.r, kBlue.g, kBlue.b);
    // The margins of 10 points at the sides and 4 above and below stay transparent, leaving a 300
    // by 43 button in the 320 by 51 picture.
    roundRect(cr, 10, 4, w - 20, h - 8, 8);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    // The sign-in button has no title of its own: its picture carries it.
    cairo_select_font_face(cr, "WenQuanYi Zen Hei", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, h * 0.4);
    // The centring is the same as in text, repeated here because that function selects its own
    // font.
    cairo_text_extents_t e;
    cairo_text_extents(cr, "\u767b\u5f55", &e);
    set(cr, kWhite);
    cairo_move_to(cr, w / 2 - e.width / 2 - e.x_bearing, h / 2 - e.height / 2 - e.y_bearing);
    cairo_show_text(cr, "\u767b\u5f55");
  });
  add(I + "button_bg", 160, 79, background(kWhite, kLightGrey));
  add(I + "button_bg_highlight", 160, 79, background(kLightBlue, {0.65, 0.80, 0.95}));

  // Toasts and tips.
  add(I + "tips_small_bg", 284, 50, panel(0.8));
  add(I + "tips_big_bg", 284, 140, panel(0.8));
  add(I + "tips_notice", 44, 44,
      [](cairo_t* cr, double w, double h) { infoMark(cr, w / 2, h / 2, w * 0.9, kOrange, "!"); });
  // Light, so the bar's label (black, the label's default) and the blue
  // upload title read on it; a hairline parts it from the view above.
  add(I + "tips_bg", 8, 44, [](cairo_t* cr, double w, double h) {
    vgradient(cr, w, h, {0.99, 0.99, 1.0}, {0.87, 0.90, 0.94});
    set(cr, kGrey);
    // Half a point is one full pixel at 2x; at 1x it covers half a pixel and comes out fainter.
    cairo_rectangle(cr, 0, 0, w, 0.5);
    cairo_fill(cr);
  });
  // Left of centre: the phone's bar puts its label 35 points in, over the
  // icon's right edge.
  add(I + "tips_icon", 44, 44,
      [](cairo_t* cr, double w, double h) { infoMark(cr, w * 0.4, h / 2, w * 0.5, kBlue, "i"); });
  add(I + "toast_cancle", 80, 80, cellButton(crossShape, kGrey));

  // Row buttons of the transfer cells.
  add(I + "cell_down", 38, 60, cellButton(downArrow, kBlue));
  add(I + "cell_cancel", 38, 60, cellButton(crossShape, kGrey));
  add(I + "cell_view", 38, 60, cellButton(eye, kGreen));
  add(I + "cell_stop", 38, 60, cellButton(pauseBars, kOrange));
  add(I + "cell_retry", 38, 60, cellButton(retryArrow, kRed));

  // File kinds.
  add(I + "ft_folder", 40, 40, icon(folder, kBlue));
  add(I + "ft_folder_mydir", 40, 40, icon(folder, kOrange));
  add(I + "ft_image", 40, 40, icon(picture, kGreen));
  add(I + "ft_video", 40, 40, icon(film, kPurple));
  add(I + "ft_audio", 40, 40, icon(note, kRed));
  add(I + "ft_audio_play", 40, 40, [](cairo_t* cr, double w, double h) {
    note(cr, w * 0.42, h / 2, w * 0.8, kRed);
    // Painted after the note, so the small triangle lies over it in the lower right corner.
    playTriangle(cr, w * 0.82, h * 0.78, w * 0.3, kGreen);
  });
  add(I + "ft_text", 40, 40, doc(kGrey, nullptr));
  add(I + "ft_pdf", 40, 40, doc(kRed, "PDF"));
  add(I + "ft_doc", 40, 40, doc(kBlue, "DOC"));
  add(I + "ft_excel", 40, 40, doc(kGreen, "XLS"));
  add(I + "ft_ppt", 40, 40, doc(kOrange, "PPT"));
  add(I + "ft_defaultfile", 40, 40, doc(kLightGrey, nullptr));
  add(I + "ft_thumbImage_d", 16, 16, [](cairo_t* cr, double w, double h) {
    circleButton(cr, w / 2, h / 2, w, kGreen);
    check(cr, w / 2, h / 2, w * 0.6, kWhite);
  });
  add(I + "ft_thumbImage_f", 16, 16,
      [](cairo_t* cr, double w, double h) { infoMark(cr, w / 2, h / 2, w, kRed, "!"); });
  add(I + "type_doc", 40, 40, [](cairo_t* cr, double w, double h) {
    folder(cr, w / 2, h / 2, w * 0.9, kBlue);
    // The folder's body runs from about 10.2 to 33.7 points, with its middle near 21.9. At 0.56 h
    // the emblem is centred at 22.4, on the body and not on body plus tab; the other type_
    // pictures use the same height.
    document(cr, w / 2, h * 0.56, w * 0.4, kBlue, nullptr);
  });
  add(I + "type_music", 40, 40, [](cairo_t* cr, double w, double h) {
    folder(cr, w / 2, h / 2, w * 0.9, kRed);
    note(cr, w / 2, h * 0.56, w * 0.4, kWhite);
  });
  add(I + "type_video", 40, 40, [](cairo_t* cr, double w, double h) {
    folder(cr, w / 2, h / 2, w * 0.9, kPurple);
    playTriangle(cr, w / 2, h * 0.56, w * 0.35, kWhite);
  });
  add(I + "type_photo", 40, 40, [](cairo_t* cr, double w, double h) {
    folder(cr, w / 2, h / 2, w * 0.9, kGreen);
    picture(cr, w / 2, h * 0.56, w * 0.42, kWhite);
  });
  add(I + "type_file", 40, 40, [](cairo_t* cr, double w, double h) {
    folder(cr, w / 2, h / 2, w * 0.9, kOrange);
    dots(cr, w / 2, h * 0.56, w * 0.4, kWhite);
  });

  // Home index.
  add(I + "index_thumbs_defalult", 320, 200, background({0.35, 0.55, 0.75}, {0.15, 0.30, 0.50}));
  add(I + "index_thumbs_defalult_pad", 768, 480,
      background({0.35, 0.55, 0.75}, {0.15, 0.30, 0.50}));
  add(I + "index_album", 320, 50, [](cairo_t* cr, double w, double h) {
    // Both ends are black, so this is no visible gradient but an even veil at 45 percent opacity.
    vgradient(cr, w, h, {0, 0, 0}, {0, 0, 0}, 0.45);
  });
  add(I + "index_album_pad", 768, 100, [](cairo_t* cr, double w, double h) {
    vgradient(cr, w, h, {0, 0, 0}, {0, 0, 0}, 0.45);
  });
  add(I + "index_music", 48, 48, tiled(note, kRed));
  add(I + "index_video", 48, 48, tiled(film, kPurple));
  add(I + "index_doc", 48, 48, tiled(book, kBlue));
  add(I + "index_file", 48, 48, tiled(folder, kOrange));

  // Upload choices and the photo viewer.
  add(I + "uploadPicture", 50, 50, icon(picture, kBlue));
  add(I + "uploadVideo", 50, 50, icon(film, kBlue));
  add(I + "photo", 50, 50, icon(camera, kBlue));
  add(I + "video", 50, 50, [](cairo_t* cr, double w, double h) {
    camera(cr, w / 2, h / 2, w * 0.8, kBlue);
    circleButton(cr, w * 0.8, h * 0.22, w * 0.22, kRed);
  });
  // At 0.7 the arrow is 21 points, against 24 with the default share.
  add(I + "save_photo", 30, 30, icon(downArrow, kWhite, 0.7));
  add(I + "miss_photo", 75, 75, missing());
  add(I + "miss_photo_ipad", 140, 140, missing());
  add(I + "imageview_dir", 75, 75, thumbFrame(false));
  add(I + "imageview_mydir", 75, 75, thumbFrame(true));
  add(I + "imageview_dir_pad", 140, 140, thumbFrame(false));
  add(I + "imageview_mydir_pad", 140, 140, thumbFrame(true));

  // Settings rows.
  add(I + "setting_account", 30, 30, tiled(person, kBlue));
  add(I + "setting_space", 30, 30, tiled(pie, kGreen));
  add(I + "setting_deldata", 30, 30, tiled(trash, kRed));
  add(I + "setting_logout", 30, 30, tiled(power, kGrey));
  add(I + "setting_backup", 30, 30, tiled(backup, kBlue));
  add(I + "setting_tourial", 30, 30, tiled(book, kOrange));
  add(I + "setting_feedback", 30, 30, tiled(bubble, kGreen));
  add(I + "setting_comment", 30, 30, tiled(star, kYellow));
  add(I + "setting_share", 30, 30, tiled(share, kPurple));
  add(I + "setting_about", 30, 30, [](cairo_t* cr, double w, double h) {
    // Written out because tiled accepts only a shape function, and this mark is a letter.
    tile(cr, w, h, kGrey);
    text(cr, "i", w / 2, h / 2, h * 0.6, kWhite);
  });

  // Tutorial pages.
  add(I + "turial1", 320, 416, tutorialPage(1, backup, "Store"));
  add(I + "turial2", 320, 416, tutorialPage(2, upArrow, "Upload"));
  add(I + "turial3", 320, 416, tutorialPage(3, downArrow, "Download"));
  add(I + "turial4", 320, 416, tutorialPage(4, picture, "Photos"));

  // Grid picker overlays: the check mark of a chosen tile and the mark of one already uploaded.
  add("GlyImagePicker/Overlay", 75, 75, [](cairo_t* cr, double w, double h) {
    set(cr, kWhite, 0.35);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_fill(cr);
    // With its centre 14 points in and a radius of 11, the disc stays 3 points clear of the right
    // and lower edges.
    circleButton(cr, w - 14, h - 14, 22, kBlue);
    check(cr, w - 14, h - 14, 14, kWhite);
  });
  add("GlyImagePicker/Overlay2", 75, 75, [](cairo_t* cr, double, double) {
    // The opposite corner from the check mark, spanning 3 to 25 points against 50 to 72, so both
    // overlays can lie on one tile without covering each other's mark.
    circleButton(cr, 14, 14, 22, kGreen);
    upArrow(cr, 14, 14, 13, kWhite);
  });
  (void)gear;
  return p;
}

bool render(const Picture& pic, double scale, const fs::path& out) {
  // Points become whole pixels, 30 by 20 at scale 2 giving 60 by 40; rounding keeps a product just
  // below a whole number from losing a pixel.
  int pw = int(std::lround(pic.w * scale)), ph = int(std::lround(pic.h * scale));
  // A new ARGB surface starts fully transparent, so whatever the closure leaves unpainted stays so
  // in the PNG.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
  cairo_t* cr = cairo_create(s);
  // Must come before the drawing: shapes and text are then drawn afresh at the target resolution
  // instead of being enlarged from the 1x picture.
  cairo_scale(cr, scale, scale);
  pic.draw(cr, pic.w, pic.h);
  // The surface has its own reference in s, so it outlives the context and can still be written.
  cairo_destroy(cr);
  // The PNG writer does not create folders; an existing folder is left as it is.
  fs::create_directories(out.parent_path());
  // A surface that could not be created is caught here as well, since cairo returns an error
  // object instead of null and writing it yields its status.
  bool ok = cairo_surface_write_to_png(s, out.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  if (!ok) std::fprintf(stderr, "vond-imagegen: cannot write %s\n", out.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vond-imagegen <resources-dir>\n");
    return 2;
  }
  fs::path root = argv[1];
  bool ok = true;
  for (const Picture& pic : pictures()) {
    // The &= does not short-circuit, so a failed file does not stop the rest from being rendered;
    // one failure is enough for exit code 1.
    ok &= render(pic, 1, root / (pic.name + ".png"));
    ok &= render(pic, 2, root / (pic.name + "@2x.png"));
  }
  return ok ? 0 : 1;
}
