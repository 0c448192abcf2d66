// Picture operations: scaling, framed thumbnails, saving, previews and
// thumbnails, checked by their pixel sizes and colours.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/AppEnvironment.h"
#include "tests/client/ClientTestHome.h"
#include "platform/core/FileManager.h"
#include "platform/media/Image.h"
#include "client/VondGlobalsCls.h"
#include "platform/ui/Screen.h"

namespace vond {
namespace {

namespace fs = std::filesystem;
using G = VondGlobalsCls;
using platform::Image;
using platform::Rgba;

// Runs the picture helpers on single-colour pictures and checks the results by their size, format
// and sampled pixels. Pictures are built in memory, written to a temporary home as JPEG where a
// helper takes a path, or served over loopback HTTP where it takes a URL. Colours are compared
// with a tolerance because JPEG coding and scaling shift them slightly. Preview sizes depend on
// the shared screen profile, so the fixture sets the same phone profile before and after each of
// its tests.
Image solid(int w, int h, Rgba c, double scale = 1.0) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < px.size(); i += 4) {
    px[i] = c.r;
    px[i + 1] = c.g;
    px[i + 2] = c.b;
    px[i + 3] = c.a;
  }
  return Image::fromRgba(w, h, px.data(), static_cast<size_t>(w) * 4, scale);
}

// Each channel, alpha included, may differ by the tolerance. The default leaves room for JPEG
// loss; lossless results are checked with 0 or 2.
bool near(Rgba a, Rgba b, int tolerance = 12) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance &&
         std::abs(a.a - b.a) <= tolerance;
}

constexpr Rgba kRed{220, 30, 40, 255};
constexpr Rgba kWhite{255, 255, 255, 255};
constexpr Rgba kBlack{0, 0, 0, 255};

class PictureTest : public ::testing::Test {
 protected:
  // The screen is shared by the whole process, and a preview case switches it to a pad, so the
  // profile is set again on both sides of a test.
  void SetUp() override { platform::Screen::main().setProfile(platform::DeviceIdiom::Phone, 1); }
  void TearDown() override { platform::Screen::main().setProfile(platform::DeviceIdiom::Phone, 1); }
  // Uses EXPECT because a function returning a value cannot use ASSERT; the path is returned even
  // when the write failed.
  fs::path writeJpeg(const std::string& name, int w, int h) {
    fs::path p = home.dir() / name;
    EXPECT_TRUE(platform::FileManager::writeAtomically(p, solid(w, h, kRed).jpegData(0.9)));
    return p;
  }
  static Image read(const fs::path& p) { return Image::fromFile(p); }

  test::ClientTestHome home;
};

TEST_F(PictureTest, ScaleDrawsAtTheSizeInPointsAndKeepsTheScaleFactor) {
  Image big = solid(40, 20, kRed, 2.0);  // 20 x 10 points
  // The target is in points: 30 x 15 at a scale factor of 2 makes the 60 x 30 pixels expected
  // below.
  Image s = G::scaleImage(big, {30, 15});
  ASSERT_FALSE(s.isNull());
  EXPECT_EQ(s.scale(), 2.0);
  EXPECT_EQ(s.pixelWidth(), 60);
  EXPECT_EQ(s.pixelHeight(), 30);
  EXPECT_TRUE(near(s.pixel(30, 15), kRed));
  EXPECT_TRUE(G::scaleImage(Image(), {10, 10}).isNull());
  // A side of zero leaves nothing to draw and gives a null picture.
  EXPECT_TRUE(G::scaleImage(big, {0, 10}).isNull());
}

// Results for an 80 x 80 box with a border of 4. A 100 x 200 picture has 72 x 72 points left
// inside, is scaled by 72/200 = 0.36 to 36 x 72, and the border makes the whole 44 x 80. The frame
// shrinks to the picture instead of filling the box.
struct FrameCase {
  int w, h;
  double scale;
  int frameW, frameH;  // points of the result
  int innerW, innerH;  // points of the picture inside the frame
};

class PhotoFrameTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(PhotoFrameTest, PictureFittedInsideAWhiteFrameWithABlackOutline) {
  const FrameCase c = GetParam();
  Image framed = G::addPhotoFrame(solid(c.w, c.h, kRed, c.scale), 80, 80, 4);
  ASSERT_FALSE(framed.isNull());
  EXPECT_EQ(framed.scale(), c.scale);
  EXPECT_EQ(framed.size().width, c.frameW);
  EXPECT_EQ(framed.size().height, c.frameH);
  // Turns points into pixels, so the same positions serve both densities. On a frame 44 points
  // wide, 43.5 is pixel 43 at single density and 87 at double, the last column in both.
  auto px = [&](double x, double y) { return framed.pixel(int(x * c.scale), int(y * c.scale)); };
  const double midX = c.frameW / 2.0, midY = c.frameH / 2.0;
  // The outline on all four edges, the white band between it and the
  // picture, the picture itself from 4 points in.
  EXPECT_TRUE(near(px(0, midY), kBlack));
  EXPECT_TRUE(near(px(c.frameW - 0.5, midY), kBlack));
  EXPECT_TRUE(near(px(midX, 0), kBlack));
  EXPECT_TRUE(near(px(midX, c.frameH - 0.5), kBlack));
  EXPECT_TRUE(near(px(2.5, midY), kWhite));
  EXPECT_TRUE(near(px(midX, c.frameH - 2.5), kWhite));
  EXPECT_TRUE(near(px(4.5, midY), kRed));
  // Half a point inside the picture's far edge: with a width of 36 this is 39.5, while the white
  // band begins at 40. Together with the sample at 4.5 it pins the picture's width and not just
  // its colour.
  EXPECT_TRUE(near(px(4 + c.innerW - 0.5, midY), kRed));
  EXPECT_TRUE(near(px(midX, 4 + c.innerH - 0.5), kRed));
  EXPECT_TRUE(near(px(midX, midY), kRed));
}

INSTANTIATE_TEST_SUITE_P(Shapes, PhotoFrameTest,
                         ::testing::Values(FrameCase{100, 200, 1.0, 44, 80, 36, 72},   // tall
                                           FrameCase{200, 100, 1.0, 80, 44, 72, 36},   // wide
                                           FrameCase{50, 50, 1.0, 80, 80, 72, 72},     // square, enlarged
                                           FrameCase{200, 400, 2.0, 44, 80, 36, 72}));  // double density

TEST_F(PictureTest, PhotoFrameRefusesWhatCannotBeDrawn) {
  EXPECT_TRUE(G::addPhotoFrame(Image(), 80, 80, 4).isNull());
  EXPECT_TRUE(G::addPhotoFrame(solid(10, 10, kRed), 8, 8, 4).isNull());  // nothing left inside the frame
}

TEST_F(PictureTest, SaveWritesPngOrJpegByTheNameAndMakesTheFolder) {
  Image pic = solid(30, 20, kRed);
  fs::path dir = home.dir() / "out" / "deeper";
  ASSERT_TRUE(G::saveImage(pic, "a.PNG", dir));
  ASSERT_TRUE(G::saveImage(pic, "b.jpg", dir));
  ASSERT_TRUE(G::saveImage(pic, "c", dir));
  // Looks at the bytes on disk and not at the name. A file that was not written reads as empty and
  // fails the comparison.
  auto format = [&](const char* name) {
    return platform::sniffImageFormat(platform::FileManager::readFile(dir / name).value_or(""));
  };
  EXPECT_EQ(format("a.PNG"), platform::ImageFormat::Png);
  EXPECT_EQ(format("b.jpg"), platform::ImageFormat::Jpeg);
  // A name without an extension is saved as JPEG.
  EXPECT_EQ(format("c"), platform::ImageFormat::Jpeg);
  Image back = read(dir / "a.PNG");
  EXPECT_EQ(back.pixelWidth(), 30);
  // PNG loses nothing, so the colour must come back exactly.
  EXPECT_TRUE(near(back.pixel(10, 10), kRed, 0));

  // Without a folder: Documents of the application's home.
  ASSERT_TRUE(G::saveImage(pic, "home.png"));
  EXPECT_TRUE(platform::FileManager::exists(platform::AppEnvironment::shared().documents() / "home.png"));

  // Nothing without a picture or a name, and no name that leaves the folder.
  EXPECT_FALSE(G::saveImage(Image(), "x.png", dir));
  EXPECT_FALSE(G::saveImage(pic, "", dir));
  EXPECT_FALSE(G::saveImage(pic, "../escaped.png", dir));
  EXPECT_FALSE(G::saveImage(pic, "..", dir));
  // This is where "../escaped.png" would have landed, so the refusal is checked on the disk and
  // not only by the return value.
  EXPECT_FALSE(platform::FileManager::exists(dir.parent_path() / "escaped.png"));
}

// Source size, device and expected size in pixels. On the phone the box is 640 x 960: 3000 x 2000
// is scaled by 640/3000 to 640 x 426.67, rounded to 427, and 700 x 1000 is limited by its height,
// 960/1000, giving 672 x 960. Pictures that already fit, such as 600 x 400 or 500 x 960, keep
// their size.
struct PreviewCase {
  int w, h;
  bool pad;
  int outW, outH;
};

// Takes the temporary home, writeJpeg and the resetting of the screen profile from PictureTest and
// adds only the parameter.
class PreviewFromPathTest : public PictureTest, public ::testing::WithParamInterface<PreviewCase> {};

TEST_P(PreviewFromPathTest, FitsIntoTwiceTheScreenAndKeepsSmallPictures) {
  const PreviewCase c = GetParam();
  // Must come before the preview is made, since the box is taken from the current screen. The
  // fixture puts the phone profile back afterwards.
  if (c.pad) platform::Screen::main().setProfile(platform::DeviceIdiom::Pad, 2);  // points count, not pixels
  fs::path src = writeJpeg("src.jpg", c.w, c.h);
  fs::path dst = home.dir() / "preview.jpg";
  G::generatePreviewImageFromPath(src, dst);
  std::string bytes = platform::FileManager::readFile(dst).value_or("");
  EXPECT_EQ(platform::sniffImageFormat(bytes), platform::ImageFormat::Jpeg);
  Image out = Image::decode(bytes);
  ASSERT_FALSE(out.isNull());
  EXPECT_EQ(out.pixelWidth(), c.outW);
  EXPECT_EQ(out.pixelHeight(), c.outH);
  EXPECT_TRUE(near(out.pixel(c.outW / 2, c.outH / 2), kRed));
}

INSTANTIATE_TEST_SUITE_P(Sizes, PreviewFromPathTest,
                         ::testing::Values(PreviewCase{3000, 2000, false, 640, 427},
                                           PreviewCase{600, 400, false, 600, 400},
                                           PreviewCase{2000, 3000, false, 640, 960},
                                           PreviewCase{500, 960, false, 500, 960},
                                           PreviewCase{700, 1000, false, 672, 960},
                                           PreviewCase{3000, 2000, true, 1536, 1024}));

// Covers both ways of having no picture: no file at all, and a file whose .jpg name hides plain
// text.
TEST_F(PictureTest, PreviewAndThumbnailWriteNothingWithoutAPicture) {
  fs::path dst = home.dir() / "out.jpg";
  G::generatePreviewImageFromPath(home.dir() / "missing.jpg", dst);
  G::generateThumbImageFromPath(home.dir() / "missing.jpg", dst);
  EXPECT_FALSE(platform::FileManager::exists(dst));
  fs::path text = home.dir() / "not-a-picture.jpg";
  ASSERT_TRUE(platform::FileManager::writeAtomically(text, "hello, not a JPEG"));
  G::generatePreviewImageFromPath(text, dst);
  G::generateThumbImageFromPath(text, dst);
  EXPECT_FALSE(platform::FileManager::exists(dst));
}

// Unlike the preview made from a path, a thumbnail also enlarges: 100 x 50 grows to 144 x 72,
// while 3000 x 2000 shrinks by 144/3000 to 144 x 96.
TEST_F(PictureTest, ThumbnailScalesTheLongerSideTo144) {
  const struct {
    int w, h, outW, outH;
  } cases[] = {{100, 50, 144, 72}, {50, 100, 72, 144}, {3000, 2000, 144, 96}, {60, 60, 144, 144}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    fs::path src = writeJpeg("t.jpg", c.w, c.h);
    // The same file is written again in each round. The expected sizes all differ, so a thumbnail
    // left from the round before would be noticed.
    fs::path dst = home.dir() / "thumb.jpg";
    G::generateThumbImageFromPath(src, dst);
    std::string bytes = platform::FileManager::readFile(dst).value_or("");
    EXPECT_EQ(platform::sniffImageFormat(bytes), platform::ImageFormat::Jpeg);
    Image out = Image::decode(bytes);
    ASSERT_FALSE(out.isNull());
    EXPECT_EQ(out.pixelWidth(), c.outW);
    EXPECT_EQ(out.pixelHeight(), c.outH);
    EXPECT_TRUE(near(out.pixel(c.outW / 2, c.outH / 2), kRed));
  }
}

// A loopback server answering POSTs of /pic with a picture, other paths with 404.
class PictureServer {
 public:
  // The handlers are registered and the port is bound before the thread starts, so url() is valid
  // once the constructor returns. The handlers hold a pointer to this object, which must therefore
  // stay where it is.
  explicit PictureServer(std::string body) : body_(std::move(body)) {
    server_.Post("/pic", [this](const httplib::Request&, httplib::Response& r) {
      ++hits;
      r.set_content(body_, "image/png");
    });
    server_.Post("/missing", [this](const httplib::Request&, httplib::Response& r) {
      ++hits;
      r.status = 404;
      // The body is the same picture as for /pic, so only the status can make a client turn this
      // reply down.
      r.set_content(body_, "image/png");
    });
    server_.set_keep_alive_max_count(1);  // stopping never waits for an idle connection
    // The system picks a free port, so several servers can run side by side, as in the test below.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() before the accept loop has begun would be lost and leave it running.
    for (int i = 0; i < 1000 && !server_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ~PictureServer() {
    // Stopping makes the accept loop return, which lets join() finish. The join is needed because
    // destroying a thread that is still joinable ends the process.
    server_.stop();
    thread_.join();
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  // Atomic because the handlers count on the server's threads while the test reads the value on
  // its own.
  std::atomic<int> hits{0};

 private:
  std::string body_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

// The same 600 x 400 picture that keeps its size when previewed from a path is enlarged here:
// 640/600 gives 640 x 426.67, rounded to 427.
TEST_F(PictureTest, PreviewFromUrlIsEnlargedToTheBoxAndWrittenAsPng) {
  PictureServer server(solid(600, 400, kRed).pngData());
  fs::path dst = home.dir() / "url-preview";
  G::sharedManager().generatePreviewImageFromUrl(server.url("/pic"), dst);
  std::string bytes = platform::FileManager::readFile(dst).value_or("");
  EXPECT_EQ(platform::sniffImageFormat(bytes), platform::ImageFormat::Png);
  Image out = Image::decode(bytes);
  ASSERT_FALSE(out.isNull());
  EXPECT_EQ(out.pixelWidth(), 640);
  EXPECT_EQ(out.pixelHeight(), 427);
  // The smaller tolerance fits PNG in and PNG out: only the scaling can have shifted the colour.
  EXPECT_TRUE(near(out.pixel(320, 200), kRed, 2));

  // A reply other than 200, or one that is no picture, writes nothing.
  fs::path none = home.dir() / "none";
  G::sharedManager().generatePreviewImageFromUrl(server.url("/missing"), none);
  EXPECT_FALSE(platform::FileManager::exists(none));
  PictureServer garbage("not a picture at all");
  G::sharedManager().generatePreviewImageFromUrl(garbage.url("/pic"), none);
  EXPECT_FALSE(platform::FileManager::exists(none));
  // Shows that each request reached its server exactly once, so the files are absent because the
  // replies were refused and not because a connection failed. Only POST handlers count, so the
  // method is checked as well.
  EXPECT_EQ(server.hits.load(), 2);
  EXPECT_EQ(garbage.hits.load(), 1);
}

}  // namespace
}  // namespace vond
