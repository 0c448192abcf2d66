// Drawing through DrawContext in a view's drawRect: shadows, pattern fills
// anchored at the view's origin, and one-line truncated text.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/ui/DrawShadow.h"
#include "platform/ui/Renderer.h"
#include "tests/ui/RenderTestSupport.h"

namespace vond::platform::testing {
namespace {

class Canvas : public View {
 public:
  explicit Canvas(const Rect& frame, std::function<void(DrawContext&)> draw) : View(frame), draw_(std::move(draw)) {
    setBackgroundColor(Color::whiteColor());
  }
  bool hasCustomDrawing() const override { return true; }
  void drawRect(DrawContext& dc, const Rect&) override { draw_(dc); }

 private:
  std::function<void(DrawContext&)> draw_;
};

Image solid(int w, int h, Rgba c) {
  std::vector<uint8_t> px;
  for (int i = 0; i < w * h; ++i) px.insert(px.end(), {c.r, c.g, c.b, c.a});
  return Image::fromRgba(w, h, px.data(), size_t(w) * 4);
}

Image draw(double scale, Size size, std::function<void(DrawContext&)> fn) {
  auto v = std::make_shared<Canvas>(Rect(0, 0, size.width, size.height), std::move(fn));
  return Renderer(scale).render(*v);
}

using DrawContextTest = RenderFixture;

TEST_F(DrawContextTest, ShadowFallsBelowTheImageUntilItIsTurnedOff) {
  Image red = solid(10, 10, {255, 0, 0, 255});
  Image pic = draw(1, {60, 30}, [&](DrawContext& dc) {
    dc.setShadow({0, 1}, 2, Color::black());
    dc.drawImage(red, Rect(5, 5, 10, 10));
    dc.clearShadow();
    dc.drawImage(red, Rect(35, 5, 10, 10));
  });
  // Under the shadowed picture: grey below its bottom edge, darker just
  // below than further down, nothing far away.
  Rgba justBelow = pic.pixel(10, 15), further = pic.pixel(10, 18), far = pic.pixel(10, 27);
  EXPECT_LT(justBelow.g, 200);
  EXPECT_EQ(justBelow.r, justBelow.g);  // black shadow on white: grey
  EXPECT_GT(further.g, justBelow.g);
  EXPECT_EQ(far.g, 255);
  // The offset pushes it down: less above the picture than below it.
  EXPECT_GT(pic.pixel(10, 4).g, justBelow.g);
  // The picture itself stays on top of its shadow.
  EXPECT_EQ(pic.pixel(10, 10), (Rgba{255, 0, 0, 255}));
  // The second picture, drawn after clearShadow, casts none.
  EXPECT_EQ(pic.pixel(40, 15), (Rgba{255, 255, 255, 255}));
  EXPECT_EQ(pic.pixel(40, 4), (Rgba{255, 255, 255, 255}));
}

TEST_F(DrawContextTest, ShadowScalesWithTheContext) {
  auto shadowed = [&](DrawContext& dc) {
    dc.setShadow({0, 3}, 0.1, Color::black());
    dc.fillRect(Rect(5, 5, 10, 10), Color::rgba(1, 0, 0));
  };
  Image one = draw(1, {30, 30}, shadowed), two = draw(2, {30, 30}, shadowed);
  // A sharp shadow 3 points down: rows 15-17 at scale 1, pixel rows 30-35 at scale 2.
  EXPECT_LT(one.pixel(10, 17).g, 60);
  EXPECT_EQ(one.pixel(10, 19).g, 255);
  EXPECT_LT(two.pixel(20, 35).g, 60);
  EXPECT_EQ(two.pixel(20, 38).g, 255);
}

TEST_F(DrawContextTest, BlurSpreadsCoverageEvenlyAndKeepsItsSum) {
  constexpr int kW = 21, kStride = 24;
  std::vector<uint8_t> buf(kStride * kW, 0);
  buf[10 * kStride + 10] = 255;
  std::vector<uint8_t> copy = buf;
  blurCoverage(copy.data(), kW, kW, kStride, 0);
  EXPECT_EQ(copy, buf);  // no blur, no change
  blurCoverage(buf.data(), kW, kW, kStride, 1.0);
  int sum = 0;
  for (int y = 0; y < kW; ++y)
    for (int x = 0; x < kW; ++x) sum += buf[y * kStride + x];
  EXPECT_NEAR(sum, 255, 25);  // rounding of many small values
  EXPECT_LT(buf[10 * kStride + 10], 255);
  EXPECT_EQ(buf[10 * kStride + 9], buf[10 * kStride + 11]);
  EXPECT_EQ(buf[9 * kStride + 10], buf[11 * kStride + 10]);
  EXPECT_EQ(buf[10 * kStride + 9], buf[9 * kStride + 10]);
  EXPECT_GT(buf[10 * kStride + 9], buf[10 * kStride + 8]);
  EXPECT_EQ(buf[0], 0);
}

TEST_F(DrawContextTest, PatternFillTilesFromTheViewsOrigin) {
  // A 2 x 1 pattern, red then blue: a fill starting at x 1 shows blue
  // first, because the tiling is anchored at the view's origin.
  std::vector<uint8_t> px = {255, 0, 0, 255, 0, 0, 255, 255};
  Image pattern = Image::fromRgba(2, 1, px.data(), 8);
  Image pic = draw(1, {10, 4}, [&](DrawContext& dc) { dc.fillRect(Rect(1, 1, 6, 2), Color::patternImage(pattern)); });
  EXPECT_EQ(pic.pixel(1, 1), (Rgba{0, 0, 255, 255}));
  EXPECT_EQ(pic.pixel(2, 1), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(pic.pixel(3, 2), (Rgba{0, 0, 255, 255}));
  EXPECT_EQ(pic.pixel(0, 1), (Rgba{255, 255, 255, 255}));  // outside the rectangle
}

// Columns and rows of the picture that hold ink (anything not white).
struct Ink {
  int minX = 1 << 30, maxX = -1, minY = 1 << 30, maxY = -1;
};
Ink inkOf(const Image& pic) {
  Ink ink;
  for (int y = 0; y < pic.pixelHeight(); ++y)
    for (int x = 0; x < pic.pixelWidth(); ++x)
      if (pic.pixel(x, y).g < 200) {
        ink.minX = std::min(ink.minX, x), ink.maxX = std::max(ink.maxX, x);
        ink.minY = std::min(ink.minY, y), ink.maxY = std::max(ink.maxY, y);
      }
  return ink;
}

TEST_F(DrawContextTest, TextLineIsCutAtItsRectangleAndStartsAtItsTop) {
  const std::string text = "A long tab title that cannot fit";
  Font font = Font::named("HelveticaNeue-Bold", 10);
  Rect r(10, 20, 40, 14);
  auto line = [&](LineBreakMode mode) {
    return draw(1, {120, 60}, [&](DrawContext& dc) {
      dc.drawTextLine(text, r, font, Color::black(), TextAlignment::Center, mode);
    });
  };
  Image tailPic = line(LineBreakMode::TailTruncation);
  Ink tail = inkOf(tailPic);
  ASSERT_GE(tail.maxX, 0) << "nothing drawn";
  EXPECT_GE(tail.minX, 10);
  EXPECT_LE(tail.maxX, 50);
  EXPECT_GE(tail.minY, 20);
  EXPECT_LE(tail.maxY, 33);  // one line
  EXPECT_LE(tail.minY, 24);  // from the top, not centred in a taller box
  // Cut at the tail the line keeps the text's beginning; cut at the head it
  // keeps its end: two different pictures within the same rectangle.
  Image headPic = line(LineBreakMode::HeadTruncation);
  Ink head = inkOf(headPic);
  EXPECT_GE(head.minX, 10);
  EXPECT_LE(head.maxX, 50);
  EXPECT_NE(tailPic.pngData(), headPic.pngData());
}

}  // namespace
}  // namespace vond::platform::testing
