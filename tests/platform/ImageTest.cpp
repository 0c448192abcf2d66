// Image codecs, orientation, scaling and cropping, EXIF, and the bitmap
// context, checked pixel by pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <fstream>

#include "tests/platform/MediaFixtures.h"
#include "tests/platform/MediaTestSupport.h"
#include "platform/media/BitmapContext.h"
#include "platform/media/Exif.h"
#include "platform/media/Image.h"

namespace vond::platform {
namespace {

using testing_media::halves;

constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kBlue{0, 0, 255, 255};
constexpr Rgba kGreen{0, 255, 0, 255};
constexpr Rgba kWhite{255, 255, 255, 255};

::testing::AssertionResult near(Rgba got, Rgba want, int tolerance) {
  // The tolerance holds for each channel by itself and is not summed: with 12, (243, 12, 12, 255)
  // still passes for red, while one channel off by 13 fails.
  auto d = [](int a, int b) { return std::abs(a - b); };
  if (d(got.r, want.r) <= tolerance && d(got.g, want.g) <= tolerance && d(got.b, want.b) <= tolerance &&
      d(got.a, want.a) <= tolerance) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "got (" << int(got.r) << "," << int(got.g) << "," << int(got.b) << ","
                                       << int(got.a) << ") want (" << int(want.r) << "," << int(want.g) << ","
                                       << int(want.b) << "," << int(want.a) << ")";
}

// 16 x 16 in four solid quadrants: red, green / blue, white; the lower right
// quadrant half transparent.
Image quadrants() {
  std::vector<uint8_t> px(16 * 16 * 4);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      // The colour is kept straight, not multiplied by alpha, so half-transparent white is 255 in
      // all three colours with alpha 128.
      Rgba c = y < 8 ? (x < 8 ? kRed : kGreen) : (x < 8 ? kBlue : Rgba{255, 255, 255, 128});
      uint8_t* p = &px[(y * 16 + x) * 4];
      p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
    }
  }
  return Image::fromRgba(16, 16, px.data(), 16 * 4);
}

TEST(ImageCodecTest, PngRoundTripKeepsEveryPixel) {
  Image img = quadrants();
  std::string png = img.pngData();
  ASSERT_FALSE(png.empty());
  EXPECT_EQ(sniffImageFormat(png), ImageFormat::Png);
  Image back = Image::decode(png);
  ASSERT_TRUE(back);
  ASSERT_EQ(back.pixelWidth(), 16);
  ASSERT_EQ(back.pixelHeight(), 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) EXPECT_TRUE(near(back.pixel(x, y), img.pixel(x, y), 1)) << x << "," << y;
  EXPECT_TRUE(near(back.pixel(12, 12), Rgba{255, 255, 255, 128}, 1));
}

TEST(ImageCodecTest, JpegRoundTripIsCloseAndQualityChangesSize) {
  Image img = halves(32, 16, kRed, kBlue);
  std::string best = img.jpegData(1.0);
  std::string worst = img.jpegData(0.1);
  ASSERT_FALSE(best.empty());
  EXPECT_EQ(sniffImageFormat(best), ImageFormat::Jpeg);
  EXPECT_LT(worst.size(), best.size());
  Image back = Image::decode(best);
  ASSERT_TRUE(back);
  EXPECT_EQ(back.pixelWidth(), 32);
  EXPECT_EQ(back.pixelHeight(), 16);
  // JPEG is lossy and blurs most near edges, so the samples lie well away from the colour change
  // at x = 16 and may be off by 12.
  EXPECT_TRUE(near(back.pixel(3, 8), kRed, 12));
  EXPECT_TRUE(near(back.pixel(28, 8), kBlue, 12));
  // A smaller decode for thumbnails keeps at least the asked size.
  ImageDecodeOptions small;
  // A quarter of 32 x 16 is 8 x 4, whose shorter side is just the 4 asked for; an eighth would
  // leave 2.
  small.minimumDimension = 4;
  Image reduced = Image::decode(best, small);
  ASSERT_TRUE(reduced);
  EXPECT_EQ(reduced.pixelWidth(), 8);
  EXPECT_EQ(reduced.pixelHeight(), 4);
}

TEST(ImageCodecTest, GifFirstFrameWithTransparencyAndInterlacing) {
  // Both row orders must give the same picture. With three rows an interlaced GIF stores them as
  // 0, 2, 1, so the checks in rows 1 and 2 fail if the rows are taken as they come.
  for (bool interlaced : {false, true}) {
    std::string gif = testing_media::smallGif(interlaced);
    ASSERT_FALSE(gif.empty());
    std::string error;
    Image img = Image::decode(gif, {}, &error);
    ASSERT_TRUE(img) << error;
    ASSERT_EQ(img.pixelWidth(), 4);
    ASSERT_EQ(img.pixelHeight(), 3);
    EXPECT_EQ(img.pixel(0, 0), kRed);
    EXPECT_EQ(img.pixel(1, 0), kGreen);
    EXPECT_EQ(img.pixel(2, 0), kBlue);
    EXPECT_EQ(img.pixel(3, 0).a, 0);  // the transparent index
    EXPECT_EQ(img.pixel(2, 1), kGreen);
    EXPECT_EQ(img.pixel(1, 2), kBlue);
    EXPECT_EQ(img.pixel(2, 2).a, 0);
    EXPECT_EQ(img.pixel(3, 2), kRed);
  }
}

TEST(ImageCodecTest, BitmapsOfEachDepthDecode) {
  using namespace testing_media;
  // 24 bits, bottom-up, 3 x 2: rows padded to 12 bytes.
  std::string px24;
  const Rgba bottom[3] = {kRed, kGreen, kBlue}, top[3] = {kWhite, kRed, kGreen};
  // A positive height means that the bottom row is stored first, so pixel (0, 0) comes from the
  // second row written. Within a pixel the bytes run blue, green, red.
  for (const Rgba* row : {bottom, top}) {
    for (int x = 0; x < 3; ++x) px24 += {static_cast<char>(row[x].b), static_cast<char>(row[x].g), static_cast<char>(row[x].r)};
    px24.append(3, '\0');
  }
  Image b24 = Image::decode(bmpFile(bmpInfoHeader(3, 2, 24, 0), px24));
  ASSERT_TRUE(b24);
  EXPECT_EQ(b24.pixel(0, 0), kWhite);
  EXPECT_EQ(b24.pixel(2, 1), kBlue);

  // 8 bits with a palette, top-down (negative height).
  std::string pal8 = bmpInfoHeader(2, -2, 8, 0, 2);
  put32le(pal8, 0x00ff0000);  // index 0: red (B, G, R, 0 in memory)
  put32le(pal8, 0x000000ff);  // index 1: blue
  // The explicit length 4 keeps the zero bytes, at which a plain literal would end. The rows are
  // red, blue and then blue, blue, each padded to four bytes; read bottom-up, pixel (0, 0) would
  // be blue.
  std::string px8 = std::string("\x00\x01\x00\x00", 4) + std::string("\x01\x01\x00\x00", 4);
  Image b8 = Image::decode(bmpFile(pal8, px8));
  ASSERT_TRUE(b8);
  EXPECT_EQ(b8.pixel(0, 0), kRed);
  EXPECT_EQ(b8.pixel(1, 0), kBlue);
  EXPECT_EQ(b8.pixel(0, 1), kBlue);

  // 1 bit, 9 pixels wide (two bytes of bits, padded to four).
  std::string pal1 = bmpInfoHeader(9, 1, 1, 0, 2);
  put32le(pal1, 0x00000000);
  put32le(pal1, 0x00ffffff);
  // The highest bit is the leftmost pixel: 0xA0 is 1010 0000, so pixels 0 and 2 are white and 1 is
  // black, and the top bit of 0x80 is pixel 8.
  Image b1 = Image::decode(bmpFile(pal1, std::string("\xA0\x80\x00\x00", 4)));
  ASSERT_TRUE(b1);
  EXPECT_EQ(b1.pixel(0, 0), kWhite);
  EXPECT_EQ(b1.pixel(1, 0), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(b1.pixel(2, 0), kWhite);
  EXPECT_EQ(b1.pixel(8, 0), kWhite);

  // 32 bits with bit fields and alpha.
  std::string bf = bmpInfoHeader(1, 1, 32, 3);
  put32le(bf, 0x0000ff00);  // red
  put32le(bf, 0x00ff0000);  // green
  put32le(bf, 0xff000000);  // blue
  std::string px32;
  put32le(px32, 0x00ff00ffu);  // blue 0, green 255, red 0, low byte unused
  Image b32 = Image::decode(bmpFile(bf, px32));
  ASSERT_TRUE(b32);
  EXPECT_EQ(b32.pixel(0, 0), kGreen);
}

TEST(ImageCodecTest, BadFilesFailClearly) {
  using namespace testing_media;
  std::string png = quadrants().pngData();
  std::string jpeg = halves(16, 16, kRed, kBlue).jpegData(0.9);
  std::string gif = smallGif();
  // Two rows of 3 * 3 bytes padded to 12 make 24, so this bitmap is complete and its cut versions
  // below fail just for what is missing.
  std::string bmp = bmpFile(bmpInfoHeader(3, 2, 24, 0), std::string(24, '\0'));
  // The header claims 900 million pixels, 3.6 GB at four bytes each, with 16 bytes behind it. The
  // file has to be refused with an error however little data follows.
  std::string huge = bmpFile(bmpInfoHeader(30000, 30000, 24, 0), std::string(16, '\0'));
  std::string rle = bmpFile(bmpInfoHeader(2, 2, 8, 1), std::string(16, '\0'));
  // Some cuts follow the formats: 8 bytes are the whole PNG signature, 13 the GIF header with its
  // screen descriptor, and 20 end inside the BMP info header, which starts at byte 14.
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"text", "hello, this is not a picture"},
      {"png signature only", png.substr(0, 8)},
      {"png cut in half", png.substr(0, png.size() / 2)},
      {"jpeg markers only", jpeg.substr(0, 4)},
      {"jpeg header only", jpeg.substr(0, 120)},
      {"gif header only", gif.substr(0, 13)},
      {"gif cut", gif.substr(0, gif.size() - 6)},
      {"bmp pixels missing", bmp.substr(0, bmp.size() - 3)},
      {"bmp too large", huge},
      {"bmp run-length", rle},
      {"bmp header only", bmp.substr(0, 20)},
  };
  for (const auto& [name, bytes] : cases) {
    // A fresh string for each case, so that the message of one cannot stand in for a missing
    // message of the next.
    std::string error;
    Image img = Image::decode(bytes, {}, &error);
    EXPECT_FALSE(img) << name;
    EXPECT_FALSE(error.empty()) << name;
  }
  ImageDecodeOptions tiny;
  tiny.maxPixels = 100;
  std::string error;
  EXPECT_FALSE(Image::decode(png, tiny, &error));
  EXPECT_EQ(error, "image too large");
  EXPECT_FALSE(Image::fromFile("/nonexistent/picture.png", {}, &error));
}

TEST(ImageTest, ScalingKeepsColoursAndSizesInPoints) {
  Image img = halves(40, 20, kRed, kBlue).withScale(2.0);
  EXPECT_EQ(img.size(), (ImageSize{20, 10}));
  // scaled() takes pixels, not points: 8 x 4 pixels come out, and the scale of 2 is carried over.
  Image small = img.scaled(8, 4);
  ASSERT_TRUE(small);
  EXPECT_EQ(small.pixelWidth(), 8);
  EXPECT_EQ(small.pixelHeight(), 4);
  EXPECT_EQ(small.scale(), 2.0);
  // Away from the border between the halves the colours are exact, also at
  // the picture's edges.
  for (int y = 0; y < 4; ++y) {
    // Five source columns make one here: column 2 covers 10 to 14 and column 5 covers 25 to 29.
    // Columns 3 and 4 touch the border at 20 and are left out, as a filter may mix the colours
    // there.
    EXPECT_TRUE(near(small.pixel(0, y), kRed, 1));
    EXPECT_TRUE(near(small.pixel(2, y), kRed, 1));
    EXPECT_TRUE(near(small.pixel(5, y), kBlue, 1));
    EXPECT_TRUE(near(small.pixel(7, y), kBlue, 1));
  }
  Image big = halves(2, 2, kRed, kBlue).scaled(20, 10);
  EXPECT_TRUE(near(big.pixel(0, 0), kRed, 1));
  EXPECT_TRUE(near(big.pixel(19, 9), kBlue, 1));
  EXPECT_FALSE(img.scaled(0, 5));
}

TEST(ImageTest, CroppingTakesTheRectangleClippedToThePicture) {
  Image img = quadrants();
  Image tr = img.cropped(8, 0, 8, 8);
  ASSERT_TRUE(tr);
  EXPECT_EQ(tr.pixelWidth(), 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(tr.pixel(x, y), kGreen);
  Image corner = img.cropped(12, 12, 100, 100);
  ASSERT_TRUE(corner);
  EXPECT_EQ(corner.pixelWidth(), 4);
  EXPECT_EQ(corner.pixelHeight(), 4);
  EXPECT_TRUE(near(corner.pixel(0, 0), Rgba{255, 255, 255, 128}, 1));
  // Both rectangles miss the picture: column 16 is one past the last, and -10 + 5 ends at -5.
  // Nothing is left to crop, so the result is empty.
  EXPECT_FALSE(img.cropped(16, 0, 4, 4));
  EXPECT_FALSE(img.cropped(-10, -10, 5, 5));
}

// Where the stored pixel (0, 0) of a 4 x 2 picture is shown.
struct OrientationCase {
  ImageOrientation orientation;
  int exif;
  // Position in the upright picture, which is 2 x 4 for the turned cases, so y can go up to 3.
  int x, y;
};

TEST(ImageTest, EveryOrientationTurnsThePixelsAsShown) {
  // With value 6 the picture is turned clockwise: the stored top left corner moves to the top
  // right, (1, 0) in the 2 x 4 result. Values 5 to 8 swap the sides. Up and LeftMirrored both
  // leave the marker at (0, 0) and are told apart by the size.
  const OrientationCase cases[] = {
      {ImageOrientation::Up, 1, 0, 0},           {ImageOrientation::UpMirrored, 2, 3, 0},
      {ImageOrientation::Down, 3, 3, 1},         {ImageOrientation::DownMirrored, 4, 0, 1},
      {ImageOrientation::LeftMirrored, 5, 0, 0}, {ImageOrientation::Right, 6, 1, 0},
      {ImageOrientation::RightMirrored, 7, 1, 3}, {ImageOrientation::Left, 8, 0, 3},
  };
  std::vector<uint8_t> px(4 * 2 * 4, 255);  // white, the marker at (0, 0) red
  px[1] = px[2] = 0;
  Image stored = Image::fromRgba(4, 2, px.data(), 16);
  for (const auto& c : cases) {
    EXPECT_EQ(orientationFromExif(c.exif), c.orientation);
    EXPECT_EQ(exifFromOrientation(c.orientation), c.exif);
    Image shown = stored.withOrientation(c.orientation);
    bool turned = c.exif >= 5;
    EXPECT_EQ(shown.size(), turned ? (ImageSize{2, 4}) : (ImageSize{4, 2}));
    Image up = shown.upright();
    ASSERT_EQ(up.pixelWidth(), turned ? 2 : 4);
    EXPECT_EQ(up.orientation(), ImageOrientation::Up);
    EXPECT_EQ(up.pixel(c.x, c.y), kRed) << c.exif;
    // Exactly one red pixel shows that the marker was moved and not copied.
    int reds = 0;
    for (int y = 0; y < up.pixelHeight(); ++y)
      for (int x = 0; x < up.pixelWidth(); ++x) reds += up.pixel(x, y) == kRed;
    EXPECT_EQ(reds, 1);
  }
  EXPECT_EQ(orientationFromExif(0), ImageOrientation::Up);
  EXPECT_EQ(orientationFromExif(9), ImageOrientation::Up);
}

TEST(ImageTest, ExifOrientationAndDateOfAJpegMadeHere) {
  std::string jpeg = testing_media::jpegWithExif(halves(64, 32, kRed, kBlue), 6, "2021:03:04 05:06:07");
  auto exif = readExif(jpeg);
  ASSERT_TRUE(exif);
  EXPECT_EQ(exif->orientation, 6);
  ASSERT_TRUE(exif->dateTaken);
  std::tm tm{};
  // tm counts years from 1900 and months from 0, so 121 and 2 mean March 2021. The EXIF text names
  // no time zone and is read as local time; -1 lets mktime find out about daylight saving.
  tm.tm_year = 121, tm.tm_mon = 2, tm.tm_mday = 4, tm.tm_hour = 5, tm.tm_min = 6, tm.tm_sec = 7, tm.tm_isdst = -1;
  EXPECT_EQ(std::chrono::system_clock::to_time_t(*exif->dateTaken), std::mktime(&tm));

  // Decoding takes the orientation; the stored pixels stay as they were.
  Image img = Image::decode(jpeg);
  ASSERT_TRUE(img);
  EXPECT_EQ(img.orientation(), ImageOrientation::Right);
  EXPECT_EQ(img.pixelWidth(), 64);
  EXPECT_EQ(img.size(), (ImageSize{32, 64}));
  // Turned clockwise for display: the left (red) half is on top.
  Image up = img.upright();
  // Stored (x, y) moves to (31 - y, x), so row 4 comes from stored column 4 and row 60 from column
  // 60, on either side of the border at 32.
  EXPECT_TRUE(near(up.pixel(16, 4), kRed, 16));
  EXPECT_TRUE(near(up.pixel(16, 60), kBlue, 16));
  // Encoding writes the picture as shown.
  Image again = Image::decode(img.pngData());
  // A width of 32 with orientation Up means that the turn is now in the pixels; keeping the
  // orientation as well would turn the picture twice.
  EXPECT_EQ(again.pixelWidth(), 32);
  EXPECT_EQ(again.orientation(), ImageOrientation::Up);

  ImageDecodeOptions raw;
  raw.applyExifOrientation = false;
  EXPECT_EQ(Image::decode(jpeg, raw).orientation(), ImageOrientation::Up);

  EXPECT_EQ(readExif(testing_media::jpegWithExif(halves(8, 8, kRed, kBlue), 9))->orientation, 0);
  // A date of zeros is no date. It must not cost the orientation, which stands in the same block.
  auto noDate = readExif(testing_media::jpegWithExif(halves(8, 8, kRed, kBlue), 3, "0000:00:00 00:00:00"));
  ASSERT_TRUE(noDate);
  EXPECT_EQ(noDate->orientation, 3);
  EXPECT_FALSE(noDate->dateTaken);
  EXPECT_FALSE(readExif(halves(8, 8, kRed, kBlue).jpegData(0.9)));

  // From a file, also when the EXIF block follows the JFIF segment.
  testing_media::TempDir dir;
  std::string plain = halves(16, 8, kRed, kBlue).jpegData(0.9);
  // The length at bytes 4 and 5 is big-endian and counts itself but not the marker, so the segment
  // ends at 4 plus the length: 20 for a length of 16. The casts keep bytes above 127 from turning
  // negative.
  size_t app0End = 4 + ((static_cast<unsigned char>(plain[4]) << 8) | static_cast<unsigned char>(plain[5]));
  ASSERT_EQ(static_cast<unsigned char>(plain[3]), 0xe0);
  std::string later = plain.substr(0, app0End) + testing_media::exifSegment(8, "2019:12:31 23:59:58") + plain.substr(app0End);
  for (const auto& [name, bytes] : {std::pair{"first.jpg", jpeg}, std::pair{"later.jpg", later}}) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read.
    std::ofstream(dir.path() / name, std::ios::binary) << bytes;
    auto fromFile = readExifFile(dir.path() / name);
    ASSERT_TRUE(fromFile) << name;
    EXPECT_TRUE(fromFile->dateTaken);
  }
  EXPECT_EQ(readExifFile(dir.path() / "later.jpg")->orientation, 8);
  EXPECT_EQ(Image::fromFile(dir.path() / "later.jpg").orientation(), ImageOrientation::Left);
  std::ofstream(dir.path() / "plain.jpg", std::ios::binary) << plain;
  EXPECT_FALSE(readExifFile(dir.path() / "plain.jpg"));
  EXPECT_FALSE(readExifFile(dir.path() / "missing.jpg"));
  EXPECT_FALSE(readExif("garbage that is not a jpeg"));
}

// Pictures for the screen: decoded at the smallest scale that still gives
// the picture fitted into the box every pixel, the EXIF turn included.
TEST(ImageCodecTest, JpegForABoxDecodesAtTheSmallestScaleThatFillsIt) {
  const std::string wide = halves(800, 600, kRed, kBlue).jpegData(0.9);
  const std::string turned = testing_media::jpegWithExif(halves(800, 600, kRed, kBlue), 6);  // shown 600 x 800
  struct Case {
    const char* what;
    const std::string& jpeg;
    int boxW, boxH;
    int storedW, storedH;
  } cases[] = {
      {"no box", wide, 0, 0, 800, 600},
      {"one side only", wide, 320, 0, 800, 600},
      {"half fills a phone", wide, 320, 480, 400, 300},
      {"an eighth exactly", wide, 100, 100, 100, 75},
      {"one pixel more takes a quarter", wide, 101, 100, 200, 150},
      {"never above the file", wide, 2000, 2000, 800, 600},
      // Shown upright the picture is 600 x 800: 150 x 200 fits a 600 x 200 box.
      {"turned picture, box turned too", turned, 600, 200, 200, 150},
  };
  // For the 320 x 480 box the fitted picture is 320 x 240: a quarter, 200 x 150, is too small, so
  // half is taken. For the turned picture the box counts as 200 x 600 against the stored pixels;
  // left unturned it would ask for about 267 x 200 and so for half instead of a quarter.
  for (const Case& c : cases) {
    ImageDecodeOptions o;
    o.fitWidth = c.boxW;
    o.fitHeight = c.boxH;
    Image img = Image::decode(c.jpeg, o);
    ASSERT_TRUE(img) << c.what;
    EXPECT_EQ(img.pixelWidth(), c.storedW) << c.what;
    EXPECT_EQ(img.pixelHeight(), c.storedH) << c.what;
  }

  // Turned while decoding: an Up image of the shown size, red on top.
  ImageDecodeOptions o;
  o.fitWidth = 300;
  o.fitHeight = 400;
  o.upright = true;
  Image up = Image::decode(turned, o);
  ASSERT_TRUE(up);
  EXPECT_EQ(up.orientation(), ImageOrientation::Up);
  // Half scale gives 400 x 300 stored pixels, which the turn makes 300 x 400, filling the box
  // exactly.
  EXPECT_EQ(up.pixelWidth(), 300);
  EXPECT_EQ(up.pixelHeight(), 400);
  EXPECT_TRUE(near(up.pixel(150, 40), kRed, 16));
  EXPECT_TRUE(near(up.pixel(150, 360), kBlue, 16));
  // Without an EXIF block, or for other formats, upright changes nothing.
  EXPECT_EQ(Image::decode(halves(8, 4, kRed, kBlue).pngData(), o).pixelWidth(), 8);
}

TEST(BitmapContextTest, FramedRectangleWithEvenOddFillAndStrokes) {
  auto ctx = BitmapContext::create(20, 10);
  ASSERT_TRUE(ctx);
  EXPECT_EQ(ctx->pixel(5, 5).a, 0);  // starts transparent
  ctx->setLineJoin(LineJoin::Round);
  ctx->setFillColor(DrawColor::white());
  ctx->beginPath();
  ctx->addRect(0, 0, 20, 10);
  ctx->fillPath(FillRule::EvenOdd);
  ctx->setStrokeColor(DrawColor::black());
  ctx->setLineWidth(2);
  // The frame is drawn after the fill, since both cover the edge pixels and the later one stays on
  // top.
  ctx->strokeRect(0, 0, 20, 10);
  EXPECT_EQ(ctx->pixel(10, 5), kWhite);
  EXPECT_EQ(ctx->pixel(0, 5), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(ctx->pixel(10, 9), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(ctx->pixel(1, 5), kWhite);  // a 2-point line on the edge covers one pixel inside
  // A picture drawn at an offset lands there at its own size.
  ctx->drawImage(halves(2, 2, kRed, kRed), 4, 3, 2, 2);
  EXPECT_EQ(ctx->pixel(4, 3), kRed);
  EXPECT_EQ(ctx->pixel(5, 4), kRed);
  EXPECT_EQ(ctx->pixel(6, 3), kWhite);
  EXPECT_EQ(ctx->pixel(4, 5), kWhite);
  Image img = ctx->makeImage();
  EXPECT_EQ(img.pixelWidth(), 20);
  EXPECT_EQ(img.pixel(10, 5), kWhite);
  // Drawing on after making the image leaves the image as it was.
  ctx->fillRect(0, 0, 20, 10);
  EXPECT_EQ(img.pixel(10, 5), kWhite);

  // Even-odd: a rectangle inside another leaves a hole.
  auto ring = BitmapContext::create(10, 10);
  ring->setFillColor(DrawColor::black());
  ring->beginPath();
  ring->addRect(0, 0, 10, 10);
  ring->addRect(3, 3, 4, 4);
  ring->fillPath(FillRule::EvenOdd);
  // Point (1, 1) lies in one rectangle, an odd count, and is painted; (5, 5) lies in both and
  // stays empty.
  EXPECT_EQ(ring->pixel(1, 1).a, 255);
  EXPECT_EQ(ring->pixel(5, 5).a, 0);
}

TEST(BitmapContextTest, LineJoinShapesTheOuterCorner) {
  auto corner = [](LineJoin join) {
    auto ctx = BitmapContext::create(24, 24);
    ctx->setStrokeColor(DrawColor::black());
    ctx->setLineWidth(6);
    ctx->setLineJoin(join);
    ctx->beginPath();
    ctx->moveTo(4, 15);
    ctx->lineTo(15, 15);
    ctx->lineTo(15, 4);
    ctx->strokePath();
    // With width 6 the outer edges run along x = 18 and y = 18, and a miter fills the corner up to
    // there. The centre of this pixel, (17.5, 17.5), is about 3.5 from the joint at (15, 15),
    // beyond the round join's radius of 3, and also beyond the bevel's line x + y = 33.
    return ctx->pixel(17, 17).a;
  };
  EXPECT_GT(corner(LineJoin::Miter), 200);
  EXPECT_LT(corner(LineJoin::Round), 128);
  EXPECT_LT(corner(LineJoin::Bevel), 128);
}

TEST(BitmapContextTest, ImageContextWithScaleDrawsTurnedImages) {
  auto ctx = BitmapContext::createImageContext({10, 20}, false, 2.0);
  ASSERT_TRUE(ctx);
  EXPECT_EQ(ctx->pixelWidth(), 20);
  EXPECT_EQ(ctx->pixelHeight(), 40);
  // A 40 x 20 picture turned clockwise fills the 10 x 20 point rect upright.
  Image turned = halves(40, 20, kRed, kBlue).withOrientation(ImageOrientation::Right);
  // In pixels the rect is 20 x 40, the same as the turned picture, so no colours need mixing and a
  // tolerance of 1 is enough.
  ctx->drawImage(turned, 0, 0, 10, 20);
  Image out = ctx->makeImage();
  EXPECT_EQ(out.scale(), 2.0);
  EXPECT_EQ(out.size(), (ImageSize{10, 20}));
  EXPECT_TRUE(near(out.pixel(10, 5), kRed, 1));
  EXPECT_TRUE(near(out.pixel(10, 35), kBlue, 1));

  auto opaque = BitmapContext::createImageContext({3, 3}, true, 1.0);
  EXPECT_EQ(opaque->pixel(1, 1), kWhite);
  EXPECT_FALSE(BitmapContext::createImageContext({0, 3}, false, 1.0));
  EXPECT_FALSE(BitmapContext::create(-1, 5));
}

TEST(BitmapContextTest, GreyMasksAndBlendModesTintAnIcon) {
  // The icon: a white square in the left half of a transparent canvas.
  auto icon = BitmapContext::create(8, 4);
  icon->setFillColor(DrawColor::white());
  icon->fillRect(0, 0, 4, 4);
  // Copy it into a canvas and turn white with difference: the shape dark on white.
  auto shape = BitmapContext::create(8, 4);
  shape->setBlendMode(BlendMode::Copy);
  shape->drawImage(icon->makeImage(), 0, 0, 8, 4);
  shape->setBlendMode(BlendMode::Difference);
  shape->setFillColor(DrawColor::white());
  // On the square this gives 255 - 255 = 0, black. Where the canvas was still transparent there is
  // nothing to subtract from, and the white is painted as it is.
  shape->fillRect(0, 0, 8, 4);
  // Render into a grey canvas and make a mask of it: dark paints, light hides.
  auto grey = BitmapContext::create(8, 4, BitmapContext::Format::Grey);
  grey->drawImage(shape->makeImage(), 0, 0, 8, 4);
  EXPECT_EQ(grey->pixel(1, 1).r, 0);
  EXPECT_EQ(grey->pixel(6, 1).r, 255);
  Image mask = grey->makeMask();
  ASSERT_TRUE(mask.isMask());
  EXPECT_EQ(mask.pixel(1, 1).a, 255);
  EXPECT_EQ(mask.pixel(6, 1).a, 0);

  // The fill painted through the mask.
  auto fill = BitmapContext::create(8, 4);
  fill->setFillColor(DrawColor{0, 0, 1, 1});
  fill->fillRect(0, 0, 8, 4);
  Image tinted = fill->makeImage().maskedBy(mask);
  EXPECT_EQ(tinted.pixel(1, 1), kBlue);
  EXPECT_EQ(tinted.pixel(6, 1).a, 0);

  // The same through the context's own mask operations.
  auto out = BitmapContext::create(8, 4);
  out->setFillColor(DrawColor{1, 0, 0, 1});
  out->fillMask(mask, 0, 0, 8, 4);
  EXPECT_EQ(out->pixel(2, 2), kRed);
  EXPECT_EQ(out->pixel(5, 2).a, 0);
  auto kept = BitmapContext::create(8, 4);
  kept->setFillColor(DrawColor{0, 1, 0, 1});
  kept->fillRect(0, 0, 8, 4);
  // Here the colour is painted first and the mask then removes what lies outside it, the reverse
  // of fillMask, which lets the paint through the mask to begin with.
  kept->keepOnlyUnderMask(mask, 0, 0, 8, 4);
  EXPECT_EQ(kept->pixel(2, 2), kGreen);
  EXPECT_EQ(kept->pixel(5, 2).a, 0);

  // A mask from grey samples as given.
  const uint8_t samples[4] = {0, 64, 192, 255};
  Image m = Image::maskFromGrey(4, 1, samples, 4);
  EXPECT_EQ(m.pixel(0, 0).a, 255);
  EXPECT_EQ(m.pixel(3, 0).a, 0);
  // 255 - 64 = 191: greys in between give partial cover and are not cut to on or off.
  EXPECT_EQ(m.pixel(1, 0).a, 191);

  auto diff = BitmapContext::create(2, 2);
  diff->setFillColor(DrawColor{1, 0, 0, 1});
  diff->fillRect(0, 0, 2, 2);
  diff->setBlendMode(BlendMode::Difference);
  diff->setFillColor(DrawColor::white());
  diff->fillRect(0, 0, 2, 2);
  // White over red gives 255 - 255 = 0 for red and 255 - 0 = 255 for the other two. Alpha is left
  // out of the subtraction; otherwise the pixel would become transparent.
  EXPECT_EQ(diff->pixel(0, 0), (Rgba{0, 255, 255, 255}));
}

}  // namespace
}  // namespace vond::platform
