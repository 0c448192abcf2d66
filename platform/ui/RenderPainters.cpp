// The looks of the layer's own classes. Each painter draws in the view's
// own coordinates after its background; subviews (a button's title label
// and image view, a cell's content view) are drawn by the tree walk.
#include <cairo.h>

#include <cmath>

#include "platform/ui/Controls.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Alert.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace vond::platform {

namespace {

// Shared by the text caret, the lower end of the progress fill and the detail disclosure disc.
const Color kTint = Color::rgba(0.16, 0.50, 0.83);
const Color kSelectionBlue = Color::rgba(0.02, 0.46, 0.91);

// Takes the frame's size with the origin fixed at zero, so it carries no scroll offset. The table
// and text view painters apply contentOffset themselves.
Rect localBounds(const View& v) { return {0, 0, v.frame().width(), v.frame().height()}; }

// Replaces the context's current source colour, so callers that go on drawing set their own again.
// A radius of 0 gives plain corners.
void fill(cairo_t* cr, const Rect& r, const Color& c, double radius = 0) {
  Renderer::setColor(cr, c);
  Renderer::roundedRect(cr, r, radius);
  cairo_fill(cr);
}

// Cairo centres a line on its path, so the path is moved in by half the width to keep the border
// inside r. A 1 wide border on a 100 wide rect runs along 0.5 and 99.5 and covers 0 to 1 and 99 to
// 100.
void stroke(cairo_t* cr, const Rect& r, const Color& c, double width, double radius = 0) {
  Renderer::setColor(cr, c);
  cairo_set_line_width(cr, width);
  Renderer::roundedRect(cr, r.insetBy(width / 2, width / 2), radius);
  cairo_stroke(cr);
}

// The pattern's end points are r's top and bottom in the current coordinates, so the colours span
// exactly this rect wherever it lies.
void verticalGradient(cairo_t* cr, const Rect& r, const Color& top, const Color& bottom, double radius = 0) {
  cairo_pattern_t* p = cairo_pattern_create_linear(0, r.minY(), 0, r.maxY());
  cairo_pattern_add_color_stop_rgba(p, 0, top.r, top.g, top.b, top.a);
  cairo_pattern_add_color_stop_rgba(p, 1, bottom.r, bottom.g, bottom.b, bottom.a);
  cairo_set_source(cr, p);
  Renderer::roundedRect(cr, r, radius);
  cairo_fill(cr);
  // The context took its own reference in cairo_set_source, so this drops just the one held here.
  cairo_pattern_destroy(p);
}

// A right-pointing arrow whose tip is at x + 1 and whose arms start at x - 4, 5 above and below
// cy. Callers place it by a point near the tip, not by its centre.
void chevron(cairo_t* cr, double x, double cy, const Color& c) {
  Renderer::setColor(cr, c);
  cairo_set_line_width(cr, 3);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
  cairo_move_to(cr, x - 4, cy - 5);
  cairo_line_to(cr, x + 1, cy);
  cairo_line_to(cr, x - 4, cy + 5);
  cairo_stroke(cr);
}

void paintLabel(cairo_t* cr, View& v, Renderer&) {
  auto& l = static_cast<Label&>(v);
  if (l.text().empty()) return;
  Rect r = localBounds(l);
  // Disabled outranks every other text colour, the highlighted one included.
  Color c = l.isEnabled() ? l.currentTextColor() : Color::white(0.55);
  // The shadow goes first so that the text lies over it. Highlighted labels drop it.
  if (l.shadowColor() && !l.isHighlighted()) {
    Renderer::drawText(cr, l.text(), r.offsetBy(l.shadowOffset().width, l.shadowOffset().height), l.font(),
                       *l.shadowColor(), l.textAlignment(), l.numberOfLines(), l.lineBreakMode());
  }
  Renderer::drawText(cr, l.text(), r, l.font(), c, l.textAlignment(), l.numberOfLines(), l.lineBreakMode());
}

void paintImageView(cairo_t* cr, View& v, Renderer&) {
  auto& iv = static_cast<ImageView&>(v);
  Renderer::drawImage(cr, iv.currentImage(), localBounds(iv), iv.contentMode());
}

void paintButton(cairo_t* cr, View& v, Renderer&) {
  auto& b = static_cast<Button&>(v);
  Rect r = localBounds(b);
  Image bg = b.currentBackgroundImage();
  // A background image replaces the built-in rounded look. A button with neither paints nothing
  // here and shows just its subviews.
  if (!bg.isNull()) {
    Renderer::drawImage(cr, bg, r);
  } else if (b.buttonType() == ButtonType::RoundedRect) {
    // The fill stops half a unit inside r, under the middle of the 1 wide border, so no fill
    // colour shows outside the border's edge.
    fill(cr, r.insetBy(0.5, 0.5), b.isHighlighted() ? kSelectionBlue : Color::whiteColor(), 9);
    stroke(cr, r, Color::white(0.6), 1, 9);
  }
}

// Drawn over the button's subviews, so that the icon and caption a button
// holds look pressed or disabled with its picture.
void paintButtonOverlay(cairo_t* cr, View& v, Renderer&) {
  auto& b = static_cast<Button&>(v);
  if (b.buttonType() != ButtonType::Custom) return;
  Rect r = localBounds(b);
  bool hasBackground = !b.currentBackgroundImage().isNull();
  // Darkening covers the whole bounds, so it needs a picture to act on: a custom button with a
  // title alone is left as it is. The disabled veil below asks for a background image in
  // particular; an icon does not count.
  if (b.isHighlighted() && b.adjustsImageWhenHighlighted() && (hasBackground || !b.currentImage().isNull()))
    fill(cr, r, Color::rgba(0, 0, 0, 0.25));
  if (!b.isEnabled() && hasBackground) fill(cr, r, Color::rgba(1, 1, 1, 0.35));
}

void paintTextField(cairo_t* cr, View& v, Renderer&) {
  auto& f = static_cast<TextField&>(v);
  Rect r = localBounds(f);
  switch (f.borderStyle()) {
    case TextBorderStyle::RoundedRect:
      fill(cr, r, Color::whiteColor(), 6);
      stroke(cr, r, Color::white(0.65), 1, 6);
      break;
    case TextBorderStyle::Line:
      stroke(cr, r, Color::black(), 1);
      break;
    case TextBorderStyle::Bezel:
      fill(cr, r, Color::whiteColor());
      stroke(cr, r, Color::white(0.45), 2);
      break;
    case TextBorderStyle::None:
      break;
  }
  // Bordered fields keep 7 free on each side. A 200 wide one gives text from 7 to 193.
  double inset = f.borderStyle() == TextBorderStyle::None ? 0 : 7;
  Rect textRect(inset, 0, r.width() - 2 * inset, r.height());
  // The button takes its room out of textRect before text and caret are placed, so this block has
  // to come first. In a 200 wide bordered field the disc is centred at 184 and starts at 176,
  // while the text now ends at 171.
  if (f.isClearButtonShown()) {
    double cx = r.width() - inset - 9, cy = r.height() / 2;
    Renderer::setColor(cr, Color::white(0.7));
    cairo_arc(cr, cx, cy, 8, 0, 2 * M_PI);
    cairo_fill(cr);
    Renderer::setColor(cr, Color::whiteColor());
    cairo_set_line_width(cr, 1.8);
    cairo_move_to(cr, cx - 3.5, cy - 3.5);
    cairo_line_to(cr, cx + 3.5, cy + 3.5);
    cairo_move_to(cr, cx + 3.5, cy - 3.5);
    cairo_line_to(cr, cx - 3.5, cy + 3.5);
    cairo_stroke(cr);
    textRect.size.width -= 22;
  }
  std::string shown = f.displayText();
  // Stays at its default when there is no text, since the placeholder's size is not stored: the
  // caret of an empty field goes by the alignment alone.
  Size used;
  if (shown.empty()) {
    if (!f.placeholder().empty())
      Renderer::drawText(cr, f.placeholder(), textRect, f.font(), Color::white(0.7), f.textAlignment());
  } else {
    // While editing, the end of a long text stays in view (the caret's side).
    LineBreakMode mode = f.isEditing() ? LineBreakMode::HeadTruncation : LineBreakMode::TailTruncation;
    used = Renderer::drawText(cr, shown, textRect, f.font(), f.textColor(), f.textAlignment(), 1, mode);
  }
  // The caret stands where the drawn text ends. For centred text that is half the text's width
  // right of the middle: with the middle at 100 and text 40 wide, x is 120 and the bar covers 121
  // to 123. Right-aligned text ends at the rect's edge whatever its width.
  if (f.isEditing() && f.isFirstResponder()) {
    double x = textRect.x() + used.width;
    if (f.textAlignment() == TextAlignment::Center) x = textRect.midX() + used.width / 2;
    if (f.textAlignment() == TextAlignment::Right) x = textRect.maxX();
    double h = f.font().lineHeight();
    fill(cr, Rect(x + 1, (r.height() - h) / 2, 2, h), kTint);
  }
}

void paintTextView(cairo_t* cr, View& v, Renderer&) {
  auto& t = static_cast<TextView&>(v);
  Point off = t.contentOffset();
  // An 8 wide margin on each side, moved against the scroll offset: scrolled down by 100, the text
  // starts at y = -92. The height is the larger of content and frame, so long text is not limited
  // to the visible part.
  Rect r(8 - off.x, 8 - off.y, t.frame().width() - 16, std::max(t.contentSize().height, t.frame().height()));
  Renderer::drawText(cr, t.text(), r, t.font(), t.textColor(), t.textAlignment(), 0, LineBreakMode::WordWrap, false);
}

void paintSwitch(cairo_t* cr, View& v, Renderer&) {
  auto& s = static_cast<Switch&>(v);
  // The switch is drawn at 79 by 27 at most, from the top left corner; a larger frame leaves the
  // rest empty and a smaller one shrinks the track.
  Rect r(0, 0, std::min(79.0, s.frame().width()), std::min(27.0, s.frame().height()));
  double radius = r.height() / 2;
  if (s.isOn()) verticalGradient(cr, r, Color::rgba(0.0, 0.40, 0.85), Color::rgba(0.25, 0.60, 0.98), radius);
  else verticalGradient(cr, r, Color::white(0.86), Color::white(0.98), radius);
  stroke(cr, r, Color::white(0.6), 1, radius);
  double knob = r.height() - 2;
  // One unit is left free around the knob. At full size the knob is 25 wide and sits at x = 1 when
  // off and at 79 - 25 - 1 = 53 when on.
  double kx = s.isOn() ? r.maxX() - knob - 1 : 1;
  verticalGradient(cr, Rect(kx, 1, knob, knob), Color::white(0.98), Color::white(0.85), knob / 2);
  stroke(cr, Rect(kx, 1, knob, knob), Color::white(0.55), 1, knob / 2);
}

void paintProgress(cairo_t* cr, View& v, Renderer&) {
  auto& p = static_cast<ProgressView&>(v);
  Rect r = localBounds(p);
  // The bar's thickness is capped by style and centred in the view, so a taller frame adds empty
  // space rather than a thicker track.
  double h = std::min(r.height(), p.style() == ProgressViewStyle::Bar ? 11.0 : 9.0);
  Rect track(0, (r.height() - h) / 2, r.width(), h);
  double radius = h / 2;
  verticalGradient(cr, track, Color::white(0.78), Color::white(0.92), radius);
  double w = r.width() * std::clamp(p.progress(), 0.0, 1.0);
  // A fill narrower than its height could not hold the round ends, so it is widened to h: 3% of a
  // 100 wide, 9 high track draws 9, not 3. At half a unit or less nothing is drawn, which keeps
  // zero progress empty.
  if (w > 0.5) verticalGradient(cr, Rect(0, track.y(), std::max(w, h), h), Color::rgba(0.3, 0.6, 0.95), kTint, radius);
}

void paintSpinner(cairo_t* cr, View& v, Renderer&) {
  auto& a = static_cast<ActivityIndicator&>(v);
  Rect r = localBounds(a);
  Color c = a.style() == ActivityIndicatorStyle::Gray ? Color::white(0.35) : Color::whiteColor();
  double radius = std::min(r.width(), r.height()) / 2;
  // The centre becomes the origin for the spokes; the restore at the end also undoes the line cap
  // and width.
  cairo_save(cr);
  cairo_translate(cr, r.midX(), r.midY());
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  // Scales with the size but keeps a floor of 2: a 20 wide spinner has radius 10 and spokes 2.2
  // thick, while one of radius 8 would get 1.76 and uses 2.
  cairo_set_line_width(cr, std::max(2.0, radius * 0.22));
  for (int i = 0; i < 12; ++i) {
    // Opacity climbs from 0.25 at the first spoke to 1 at the twelfth, times the colour's own
    // alpha, which gives the ring its fading tail.
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a * (0.25 + 0.75 * i / 11.0));
    // Spokes are 30 degrees apart. Angle 0 points right and y grows downward, so they run
    // clockwise, the fourth pointing down.
    double ang = i * M_PI / 6;
    cairo_move_to(cr, std::cos(ang) * radius * 0.5, std::sin(ang) * radius * 0.5);
    cairo_line_to(cr, std::cos(ang) * radius * 0.9, std::sin(ang) * radius * 0.9);
    cairo_stroke(cr);
  }
  cairo_restore(cr);
}

void paintPageControl(cairo_t* cr, View& v, Renderer&) {
  auto& p = static_cast<PageControl&>(v);
  int n = p.numberOfPages();
  if (n <= 0 || (n == 1 && p.hidesForSinglePage())) return;
  Rect r = localBounds(p);
  // Centres the row of dots: three pages around 100 put them at 84, 100 and 116. The product is a
  // double, so an even count keeps its half step, and two pages give 92 and 108.
  double step = 16, x0 = r.midX() - step * (n - 1) / 2;
  for (int i = 0; i < n; ++i) {
    Renderer::setColor(cr, i == p.currentPage() ? Color::whiteColor() : Color::white(1, 0.35));
    cairo_arc(cr, x0 + i * step, r.midY(), 3.5, 0, 2 * M_PI);
    cairo_fill(cr);
  }
}

// Tables: the cells are opaque subviews, so separators and the rounded
// ends of grouped sections are drawn over them.
void overlayTable(cairo_t* cr, View& v, Renderer&) {
  auto& t = static_cast<TableView&>(v);
  Rect r = localBounds(t);
  Point off = t.contentOffset();
  bool grouped = t.style() == TableViewStyle::Grouped;
  cairo_save(cr);
  // From here on drawing is in content coordinates, the ones rectForRowAtIndexPath is used in.
  cairo_translate(cr, -off.x, -off.y);
  // The part of the content on screen, in the same coordinates as the section boxes tested against
  // it below.
  Rect visible = r.offsetBy(off.x, off.y);
  if (t.separatorStyle() != TableViewCellSeparatorStyle::None) {
    // Goes through the visible rows alone, so the cost does not grow with the table's length.
    for (const auto& path : t.indexPathsForVisibleRows()) {
      Rect row = t.rectForRowAtIndexPath(path);
      if (grouped) {
        // The last row of a section gets no separator, because the box's border already closes it
        // there.
        if (path.row + 1 >= t.numberOfRowsInSection(path.section)) continue;
        fill(cr, Rect(row.x(), row.maxY() - 1, row.width(), 1), Color::white(0.67));
      } else {
        fill(cr, Rect(0, row.maxY() - 1, r.width(), 1), t.separatorColor());
      }
    }
  }
  if (grouped) {
    const double radius = 8;
    for (int s = 0; s < t.numberOfSections(); ++s) {
      int rows = t.numberOfRowsInSection(s);
      // Without rows there is no box, and the last row's index below would be -1.
      if (rows == 0) continue;
      Rect first = t.rectForRowAtIndexPath({s, 0});
      Rect last = t.rectForRowAtIndexPath({s, rows - 1});
      Rect box(first.x(), first.y(), first.width(), last.maxY() - first.y());
      // Sections scrolled out of view are skipped, though the loop still passes over each section.
      if (!box.intersects(visible)) continue;
      // The corners outside the rounded box take the table's background
      // again: painted over, or, over a clear one, cut out of the cells'
      // layer so that what lies behind the table shows.
      bool cut = Renderer::seeThrough(t.backgroundColor());
      if (cut)
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
      else
        Renderer::setColor(cr, t.backgroundColor(), 0, 0);
      // The plain rectangle and the rounded box share one path. Under the even-odd rule the area
      // inside both counts twice and stays untouched, so just the four corner slivers are filled.
      cairo_rectangle(cr, box.x(), box.y(), box.width(), box.height());
      Renderer::roundedRect(cr, box, radius);
      cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
      cairo_fill(cr);
      // Fill rule and operator are context state, so both go back to the defaults before the
      // border. A border drawn with CLEAR would erase instead of paint.
      cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
      cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
      // Comes after the corners, which would otherwise paint over parts of the border.
      stroke(cr, box, Color::white(0.67), 1, radius);
    }
  }
  cairo_restore(cr);
}

void paintCell(cairo_t* cr, View& v, Renderer&) {
  auto& c = static_cast<TableViewCell&>(v);
  Rect r = localBounds(c);
  // Selection and highlight look alike, and the None style suppresses both. The flag also turns
  // the arrow and the check mark white below, to stand out from the blue or gray.
  bool shown = (c.isSelected() || c.isHighlighted()) && c.selectionStyle() != TableViewCellSelectionStyle::None;
  // A cell with its own selected background view gets no gradient, but its accessory still changes
  // colour.
  if (shown && !c.selectedBackgroundView()) {
    if (c.selectionStyle() == TableViewCellSelectionStyle::Gray)
      verticalGradient(cr, r, Color::white(0.75), Color::white(0.6));
    else
      verticalGradient(cr, r, Color::rgba(0.02, 0.55, 0.96), Color::rgba(0.0, 0.36, 0.90));
  }
  // A custom accessory view takes the place of the drawn one, and a delete confirmation hides it.
  if (!c.accessoryView() && !c.showingDeleteConfirmation()) {
    double cy = r.height() / 2;
    switch (c.accessoryType()) {
      case TableViewCellAccessory::DisclosureIndicator:
        chevron(cr, r.width() - 14, cy, shown ? Color::whiteColor() : Color::white(0.5));
        break;
      case TableViewCellAccessory::DetailDisclosureButton:
        Renderer::setColor(cr, kTint);
        // In a 320 wide cell the disc is centred at 298 and reaches from 287 to 309. The arrow is
        // placed at 300, so it spans 296 to 301, about the disc's middle.
        cairo_arc(cr, r.width() - 22, cy, 11, 0, 2 * M_PI);
        cairo_fill(cr);
        chevron(cr, r.width() - 20, cy, Color::whiteColor());
        break;
      case TableViewCellAccessory::Checkmark:
        Renderer::setColor(cr, shown ? Color::whiteColor() : Color::rgba(0.2, 0.3, 0.5));
        cairo_set_line_width(cr, 3);
        cairo_move_to(cr, r.width() - 28, cy);
        cairo_line_to(cr, r.width() - 22, cy + 6);
        cairo_line_to(cr, r.width() - 12, cy - 7);
        cairo_stroke(cr);
        break;
      case TableViewCellAccessory::None:
        break;
    }
  }
}


// Navigation bars and toolbars: the background image when set, else a
// gradient of the bar style (tinted when a tint colour is set).
void paintBar(cairo_t* cr, View& v, Renderer&) {
  auto& b = static_cast<Bar&>(v);
  Rect r = localBounds(b);
  // The image is the whole look: the return skips the gradient and the dark bottom line, and
  // translucency is not applied.
  if (!b.backgroundImage().isNull()) {
    Renderer::drawImage(cr, b.backgroundImage(), r);
    return;
  }
  // Goes into both ends of the gradient but not into the bottom line, which has its own alpha.
  double a = b.isTranslucent() ? 0.75 : 1;
  if (const auto& tint = b.tintColor()) {
    const Color& t = *tint;
    // The top is the tint lightened by 0.25 per channel and capped at 1, so 0.5 becomes 0.75 and
    // 0.9 becomes 1. The tint's own alpha is not used; the bar's translucency decides.
    verticalGradient(cr, r, Color::rgba(std::min(1.0, t.r + 0.25), std::min(1.0, t.g + 0.25), std::min(1.0, t.b + 0.25), a),
                     Color::rgba(t.r, t.g, t.b, a));
  } else if (b.barStyle() == BarStyle::Default) {
    verticalGradient(cr, r, Color::rgba(0.69, 0.74, 0.80, a), Color::rgba(0.43, 0.52, 0.63, a));
  } else {
    verticalGradient(cr, r, Color::rgba(0.25, 0.25, 0.25, a), Color::rgba(0.0, 0.0, 0.0, a));
  }
  fill(cr, Rect(0, r.maxY() - 1, r.width(), 1), Color::rgba(0, 0, 0, 0.35));
}


void paintTabBar(cairo_t* cr, View& v, Renderer&) {
  Rect r = localBounds(v);
  // The light line drawn next covers the gradient's first unit, so the order matters.
  verticalGradient(cr, r, Color::white(0.22), Color::white(0.05));
  fill(cr, Rect(0, 0, r.width(), 1), Color::white(0.35));
}

// The image's shape (its alpha) filled with one colour, as tab items show.
void drawTinted(cairo_t* cr, const Image& imageIn, const Rect& r, const Color& c) {
  // An empty rect would give a scale of 0, which Cairo rejects by putting the context into an
  // error state that stops later drawing too.
  if (imageIn.isNull() || r.isEmpty()) return;
  // The mask below reads the surface's pixels directly, so a picture with another orientation is
  // turned upright first.
  Image image = imageIn.orientation() == ImageOrientation::Up ? imageIn : imageIn.upright();
  cairo_save(cr);
  // The clip is set before translate and scale, while coordinates are still the view's own.
  cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
  cairo_clip(cr);
  cairo_translate(cr, r.x(), r.y());
  // Maps the image's pixels onto r, each axis by itself: 60 pixels across a 30 wide rect scale by
  // 0.5. A rect of other proportions stretches the picture.
  cairo_scale(cr, r.width() / image.pixelWidth(), r.height() / image.pixelHeight());
  Renderer::setColor(cr, c);
  // Just the surface's alpha counts here; its colours are replaced by the source colour set above.
  cairo_mask_surface(cr, image.cairoSurface(), 0, 0);
  cairo_restore(cr);
}

void paintTabBarButton(cairo_t* cr, View& v, Renderer&) {
  auto& b = static_cast<TabBarButton&>(v);
  // The item is dereferenced without a test, so a button must have its item before it is painted.
  const TabBarItem& item = *b.item();
  bool on = b.isSelected();
  if (on) fill(cr, localBounds(b).insetBy(2, 1), Color::white(1, 0.16), 4);
  // Disabled is tested first, so a selected but disabled item still gets the dim ink, though its
  // backing plate is drawn and its title is white.
  Color ink = !item.isEnabled() ? Color::white(0.3) : on ? Color::rgba(0.38, 0.72, 1.0) : Color::white(0.6);
  drawTinted(cr, item.image(), b.imageRect(), ink);
  if (!item.title().empty())
    Renderer::drawText(cr, item.title(), b.titleRect(), TabBarButton::titleFont(),
                       on ? Color::whiteColor() : ink, TextAlignment::Center);
  const auto& badge = item.badgeValue();
  Rect pill = b.badgeRect();
  // No badge value means no pill, whereas an empty string is a value: it draws the pill without
  // text.
  if (!badge || pill.isEmpty()) return;
  double h = pill.height();
  fill(cr, pill, Color::whiteColor(), h / 2);
  // The red part lies 1.5 inside the white pill, leaving a white rim. Its radius shrinks by the
  // same amount so that the curves stay parallel: a 20 high pill uses 10 outside and 8.5 inside.
  verticalGradient(cr, pill.insetBy(1.5, 1.5), Color::rgba(0.95, 0.35, 0.35), Color::rgba(0.75, 0.0, 0.0),
                   h / 2 - 1.5);
  if (!badge->empty())
    Renderer::drawText(cr, *badge, pill, TabBarButton::badgeFont(), Color::whiteColor(), TextAlignment::Center);
}

// Modal panels: their own colour and corners come from the view; a white
// rim and a gloss over the top make them read as alerts.
void overlayPanel(cairo_t* cr, View& v, Renderer&) {
  Rect r = localBounds(v);
  double radius = v.cornerRadius();
  // The gloss fades over the top 30 units whatever the panel's height. Below that Cairo extends
  // the last stop, which is fully transparent, so the rest of the panel is unchanged.
  cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, 30);
  cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 0.25);
  cairo_pattern_add_color_stop_rgba(p, 1, 1, 1, 1, 0.0);
  cairo_set_source(cr, p);
  Renderer::roundedRect(cr, r, radius);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  stroke(cr, r, Color::white(1, 0.85), 2, radius);
}

// A sheet rising from the bottom: a light line along its top edge.
void overlaySheet(cairo_t* cr, View& v, Renderer&) {
  // The line is straight and spans the full width, so on a sheet with rounded corners it would
  // cross them.
  if (v.cornerRadius() > 0) return;
  fill(cr, Rect(0, 0, v.frame().width(), 1), Color::white(1, 0.45));
}

}  // namespace

// Connects the painters to class names and has to run before the views are rendered. A painter
// casts its view with static_cast and no check, so each name must belong to the class its function
// expects; a wrong pair is undefined behaviour. A new class with its own look needs an entry here.
void registerBuiltinPainters() {
  Renderer::registerPainter("Label", paintLabel);
  Renderer::registerPainter("ImageView", paintImageView);
  Renderer::registerPainter("Button", paintButton);
  Renderer::registerOverlayPainter("Button", paintButtonOverlay);
  Renderer::registerPainter("TextField", paintTextField);
  Renderer::registerPainter("TextView", paintTextView);
  Renderer::registerPainter("Switch", paintSwitch);
  Renderer::registerPainter("ProgressView", paintProgress);
  Renderer::registerPainter("ActivityIndicator", paintSpinner);
  Renderer::registerPainter("PageControl", paintPageControl);
  // Registered as an overlay because the opaque cells would cover anything drawn beforehand; the
  // alert and the sheet also draw over their contents.
  Renderer::registerOverlayPainter("TableView", overlayTable);
  Renderer::registerPainter("TableViewCell", paintCell);
  // Registered under the base class's name: NavigationBar and Toolbar have class names of their
  // own but answer true to isKindOf("Bar").
  Renderer::registerPainter("Bar", paintBar);
  Renderer::registerPainter("TabBar", paintTabBar);
  Renderer::registerPainter("TabBarButton", paintTabBarButton);
  Renderer::registerOverlayPainter("AlertView", overlayPanel);
  Renderer::registerOverlayPainter("ActionSheet", overlaySheet);
}

}  // namespace vond::platform
