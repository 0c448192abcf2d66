/*
 * Draws a row of equal tiles and turns touches on them into a selection. Both recognizers made in
 * create() feed handleTap, which maps the touch's x to an item and passes it to setSelectedItem;
 * that stores the item, asks for a redraw and then tells the delegate. Drawing works from the
 * stored items, selection and masks alone, so a change to one of these needs setNeedsDisplay. The
 * bar holds its selection, delegate and long-press recognizer weakly, and selecting needs a bar
 * owned by a shared_ptr.
 */
#include "shell/TATabBar.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "platform/media/BitmapContext.h"
#include "platform/ui/ImageNamed.h"

namespace vond {

using namespace platform;

namespace {

constexpr double kMinimumPressDuration = 0.3;

// The integer reading of a text as the platform's intValue: leading blanks,
// an optional sign, the digits up to the first other character; 0 without
// digits, limited to the int range.
long long intValueOf(const std::string& s) {
  errno = 0;
  long long v = std::strtoll(s.c_str(), nullptr, 10);
  // strtoll already stops at the long long limits; this narrows further, so "99999999999" reads as
  // 2147483647 rather than wrapping.
  return std::clamp<long long>(v, INT_MIN, INT_MAX);
}

}  // namespace

TATabBar::TATabBar(const Rect& frame) : View(frame) {
  setBackgroundColor(Color::black());
  setAutoresizingMask(FlexibleRightMargin | FlexibleBottomMargin);
}

std::shared_ptr<TATabBar> TATabBar::create(const Rect& frame) {
  auto bar = std::make_shared<TATabBar>(frame);
  std::weak_ptr<TATabBar> weak = bar;
  // The bar is captured weakly because the recognizers carrying this action are handed to the bar
  // itself; a strong capture could keep it alive through its own recognizers.
  auto action = [weak](GestureRecognizer& g) {
    if (auto b = weak.lock()) b->handleTap(g);
  };
  bar->addGestureRecognizer(std::make_shared<TapGestureRecognizer>(action));
  auto press = std::make_shared<LongPressGestureRecognizer>(action);
  press->setMinimumPressDuration(kMinimumPressDuration);
  bar->addGestureRecognizer(press);
  bar->longPress_ = press;
  return bar;
}

// Leaves the selection alone and does not tell the delegate. A selected item missing from the new
// list simply highlights no tile.
void TATabBar::setItems(std::vector<std::shared_ptr<TabBarItem>> items) {
  items_ = std::move(items);
  setNeedsDisplay();
}

// The item is stored before the delegate hears of it, so a delegate that reads selectedItem() gets
// the new one. Membership in the list is not checked.
void TATabBar::setSelectedItem(const std::shared_ptr<TabBarItem>& item) {
  selectedItem_ = item;
  setNeedsDisplay();
  fireDidSelectItem();
}

// The local strong pointer keeps the bar alive through the call, even if the delegate drops its
// last other reference.
void TATabBar::fireDidSelectItem() {
  auto d = delegate_.lock();
  if (!d) return;
  auto self = std::static_pointer_cast<TATabBar>(shared_from_this());
  d->taTabBarDidSelectItem(*self, selectedItem());
}

// With four items on a 320-point bar each tile is 80 wide: x = 170 gives floor(2.125) = 2, x = 320
// gives 4, limited to 3, and a negative x gives 0.
int TATabBar::itemIndexAtX(double x) const {
  if (items_.empty() || frame().width() <= 0) return -1;
  double itemWidth = frame().width() / items_.size();
  int i = static_cast<int>(std::floor(x / itemWidth));
  return std::clamp(i, 0, static_cast<int>(items_.size()) - 1);
}

void TATabBar::handleTap(GestureRecognizer& g) {
  bool pressBegan =
      dynamic_cast<LongPressGestureRecognizer*>(&g) && g.state() == GestureState::Began;
  bool tapEnded = dynamic_cast<TapGestureRecognizer*>(&g) && g.state() == GestureState::Ended;
  // A press that has begun owns its touch: the release that ends it is no tap.
  if (auto press = longPress_.lock(); tapEnded && press && press->hasRecognized()) tapEnded = false;
  // One touch passes through several recognizer states; just these two select, so a single press
  // does not notify the delegate repeatedly.
  if (!pressBegan && !tapEnded) return;
  int i = itemIndexAtX(g.locationInView(this).x);
  if (i < 0) return;
  auto keep = shared_from_this();  // the delegate may let the bar go
  setSelectedItem(items_[i]);
}

Image TATabBar::tabBarImage(const Image& icon, const Image& fill) {
  if (!icon) return {};
  ImageSize size = icon.size();
  double scale = icon.scale();
  // The shape turns dark on white.
  auto shape = BitmapContext::createImageContext(size, false, scale);
  if (!shape) return {};
  shape->setBlendMode(BlendMode::Copy);
  shape->drawImage(icon, 0, 0, size.width, size.height);
  // Difference against white inverts: an opaque white icon pixel becomes 1 - 1 = 0, dark, while a
  // transparent one takes the plain white. That is the polarity the mask below needs.
  shape->setBlendMode(BlendMode::Difference);
  shape->setFillColor(DrawColor::white());
  shape->fillRect(0, 0, size.width, size.height);
  // The fill, centred on an opaque canvas of the icon's size.
  auto tinted = BitmapContext::createImageContext(size, true, scale);
  if (!tinted) return {};
  // A fill larger than the icon gets a negative offset and is cropped evenly: 50 points wide over
  // a 30-point icon starts at -10.
  if (fill) {
    ImageSize f = fill.size();
    tinted->drawImage(fill, (size.width - f.width) / 2, (size.height - f.height) / 2, f.width,
                      f.height);
  }
  // Dark paints, light hides.
  auto grey =
      BitmapContext::create(shape->pixelWidth(), shape->pixelHeight(), BitmapContext::Format::Grey);
  if (!grey) return {};
  // The grey copy is measured in pixels, not points, so at scale 2 a 30-point icon is masked with
  // 60 pixels of detail.
  grey->drawImage(shape->makeImage(), 0, 0, grey->pixelWidth(), grey->pixelHeight());
  tinted->keepOnlyUnderMask(grey->makeMask(), 0, 0, size.width, size.height);
  return tinted->makeImage();
}

// Only the number is tested, but the whole text is kept: "12 new" reads as 12 and is shown
// unchanged, while "100" becomes "...".
TATabBar::BadgeLayout TATabBar::badgeLayout(const std::string& value) {
  long long v = intValueOf(value);
  if (v >= -99 && v <= 99) return {value, 5};
  return {"...", 2};
}

void TATabBar::drawRect(DrawContext& dc, const Rect&) {
  Rect b = bounds();
  dc.fillRect(b, Color::patternImage(imageNamed("images/tabbar_bg_unselected.png")));
  if (items_.empty()) return;
  double itemWidth = b.width() / items_.size();
  auto selected = selectedItem();
  for (size_t i = 0; i < items_.size(); ++i) {
    const auto& item = items_[i];
    double x = i * itemWidth;
    bool isSelected = item == selected;
    if (isSelected)
      dc.fillRect(Rect(x, 1, itemWidth, b.height() - 1),
                  Color::patternImage(imageNamed("images/tabbar_bg_selected.png")));
    Image icon = tabBarImage(item->image(), isSelected ? selectedImageMask_ : unselectedImageMask_);
    if (icon) {
      double h = item->image().size().height;
      // For a 30-point icon the top is ((49 - 30) - 3) / 2 - 0.2 * 30 = 2, which leaves room for
      // the title starting at 31.
      ImageSize s = icon.size();
      dc.drawImage(icon, Rect(x + (itemWidth - s.width) / 2, ((kHeight - h) - 3) / 2 - 0.2 * h,
                              s.width, s.height));
    }
    dc.drawTextLine(item->title(), Rect(x, 31, itemWidth, 14),
                    Font::named("HelveticaNeue-Bold", 10), Color::white(isSelected ? 0.2 : 0.4),
                    TextAlignment::Center, LineBreakMode::TailTruncation);
    if (const auto& badge = item->badgeValue()) {
      Image tips = imageNamed("images/tab_notif_tips.png");
      ImageSize t = tips.size();
      double badgeWidth = t.width - 5;
      // The badge starts 8 points right of the tile's centre: for the second 80-point tile, 80 +
      // 40 + 8 = 128.
      double badgeX = x + itemWidth / 2 + 8;
      BadgeLayout layout = badgeLayout(*badge);
      dc.setShadow({0, 1}, 2, Color::black());
      dc.drawImage(tips, Rect(badgeX, 3, badgeWidth, t.height - 5));
      // Cleared before the text, or the badge's digits and the following tiles would be drawn with
      // the shadow too.
      dc.clearShadow();
      dc.drawTextLine(layout.text, Rect(badgeX, layout.top, badgeWidth, 12),
                      Font::named("HelveticaNeue-Bold", 12), Color::whiteColor(),
                      TextAlignment::Center, LineBreakMode::TailTruncation);
    }
  }
}

std::string TATabBar::describe() const {
  std::string s = "TATabBar " + describeFrame() + " items=" + std::to_string(items_.size());
  auto sel = selectedItem();
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i] == sel) s += " selected=" + std::to_string(i);
  return s;
}

}  // namespace vond
