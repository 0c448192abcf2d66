// The small media pieces: the movie player screen on the recording backend,
// the scale-and-crop picture operation and the picture cell view.
#include <gtest/gtest.h>

#include "platform/core/NotificationCenter.h"
#include "platform/media/BitmapContext.h"
#include "platform/ui/Alert.h"
#include "platform/ui/MoviePlayer.h"
#include "screens/ImageCellView.h"
#include "screens/UIImage_Extras.h"
#include "screens/VondMoviePlayerController.h"
#include "tests/support/UiDriver.h"

namespace vond::test {
namespace {

using platform::Image;
using platform::MovieFinishReason;

// Fixture for the player tests. SetUp installs a factory that keeps a shared pointer to each
// recording backend it hands out, so a test can read the calls a player made and end playback
// itself with finish(). The window's root is a plain controller for players to be presented on.
class MoviePlayerScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::setMovieBackendFactory([this] {
      auto b = std::make_shared<platform::RecordingMovieBackend>();
      backends.push_back(b);
      return b;
    });
    root = std::make_shared<platform::ViewController>();
    ui.window()->setRootViewController(root);
    ui.settle();
  }
  // The factory lambda captures this fixture, so it has to be removed before the fixture is
  // destroyed; otherwise a later player would call into a dead object.
  void TearDown() override { platform::setMovieBackendFactory(nullptr); }
  std::shared_ptr<VondMoviePlayerController> present(const std::string& url) {
    auto player = VondMoviePlayerController::initWithStreamUrl(url);
    root->presentModalViewController(player, false);
    ui.settle();
    return player;
  }
  UiDriver ui;
  std::shared_ptr<platform::ViewController> root;
  std::vector<std::shared_ptr<platform::RecordingMovieBackend>> backends;
};

TEST_F(MoviePlayerScreenTest, PlaysFullScreenAndClosesOnlyOnAUserExitOrAnError) {
  struct Case {
    MovieFinishReason reason;
    std::string error;
    bool closes, alert;
  } cases[] = {
      {MovieFinishReason::PlaybackEnded, "", false, false},
      {MovieFinishReason::UserExited, "", true, false},
      {MovieFinishReason::PlaybackError, "bad stream", true, true},
      {MovieFinishReason::PlaybackError, "", true, false},  // no error to show
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.reason));
    // Drops the previous case's backend, so backends[0] belongs to this case's player and the size
    // check proves that one player opens exactly one backend.
    backends.clear();
    auto& app = platform::Application::shared();
    // Starts from a style other than the BlackTranslucent the player sets, so the check after
    // closing can tell a restored style from one left behind.
    app.setStatusBarStyle(platform::StatusBarStyle::BlackOpaque);
    auto player = present("http://127.0.0.1:9/m.mp4");
    ASSERT_EQ(backends.size(), 1u);
    EXPECT_EQ(backends[0]->calls.front(), "open http://127.0.0.1:9/m.mp4 2");
    EXPECT_EQ(player->playUrl(), "http://127.0.0.1:9/m.mp4");
    EXPECT_EQ(player->moviePlayerController()->controlStyle(), platform::MovieControlStyle::Fullscreen);
    EXPECT_EQ(player->moviePlayerController()->view()->frame(), platform::Screen::main().bounds());
    EXPECT_TRUE(app.isStatusBarHidden());
    EXPECT_EQ(app.statusBarStyle(), platform::StatusBarStyle::BlackTranslucent);
    backends[0]->finish(c.reason, c.error);
    ui.settle();
    EXPECT_EQ(root->presentedViewController() == nullptr, c.closes);
    EXPECT_EQ(ui.shownAlert() != nullptr, c.alert);
    if (c.alert) {
      EXPECT_EQ(ui.shownAlert()->title(), "Error");
      EXPECT_EQ(ui.buttonTitles(*ui.shownAlert()), std::vector<std::string>{"OK"});
      // The alert has to be gone before the next case, which expects none and would otherwise find
      // this one.
      EXPECT_TRUE(ui.tapAlertButton("OK"));
    }
    if (c.closes) {
      EXPECT_FALSE(app.isStatusBarHidden());
      EXPECT_EQ(app.statusBarStyle(), platform::StatusBarStyle::BlackOpaque);
    } else {
      // A movie that simply ended leaves its player presented, so it is dismissed by hand to give
      // the next case a bare root.
      root->dismissModalViewController(false);
      ui.settle();
    }
  }
}

TEST_F(MoviePlayerScreenTest, FileSourceAndRotationFrames) {
  auto player = VondMoviePlayerController::initWithMovieFile("file:///tmp/clip.mp4");
  // The backend already exists here, before anything is presented: creating the controller is
  // enough to open the movie.
  ASSERT_EQ(backends.size(), 1u);
  EXPECT_EQ(backends[0]->calls.front(), "open file:///tmp/clip.mp4 1");
  const auto b = platform::Screen::main().bounds();
  EXPECT_EQ(player->view()->frame(), b);
  player->willRotateToInterfaceOrientation(platform::InterfaceOrientation::LandscapeLeft, 0.3);
  // The screen bounds in b are still portrait, so the landscape frame is b with its sides swapped:
  // 320 x 480 would become 480 x 320.
  EXPECT_EQ(player->moviePlayerController()->view()->frame(), platform::Rect(0, 0, b.height(), b.width()));
  player->willRotateToInterfaceOrientation(platform::InterfaceOrientation::Portrait, 0.3);
  EXPECT_EQ(player->moviePlayerController()->view()->frame(), b);
  EXPECT_TRUE(player->shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation::LandscapeRight));
  // An unloaded view no longer hears its player's end.
  root->presentModalViewController(player, false);
  ui.settle();
  player->viewDidUnload();
  // The same user exit closes a loaded player in the test above, so a player still presented shows
  // that unloading cut the connection.
  backends[0]->finish(MovieFinishReason::UserExited);
  ui.settle();
  EXPECT_NE(root->presentedViewController(), nullptr);
}

// Columns of a picture coloured by their x, so the drawn position can be read back.
Image ramp(int w, int h) {
  std::vector<uint8_t> rgba(size_t(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
      // Red carries x and green carries y, one byte each, so positions are unambiguous only up to
      // 256 pixels a side; the 200 x 100 source fits.
      p[0] = uint8_t(x);
      p[1] = uint8_t(y);
      p[2] = 0;
      p[3] = 255;
    }
  return Image::fromRgba(w, h, rgba.data(), size_t(w) * 4);
}

TEST(ScaleAndCropTest, FillsTheSizeKeepingTheMiddle) {
  const Image src = ramp(200, 100);
  struct Case {
    platform::ImageSize size;
    // Source pixel expected at output (0, 0) and at the output's centre.
    int x0, y0, cx, cy;
  } cases[] = {
      {{100, 100}, 50, 0, 100, 50},  // drawn 200 x 100 at x = -50
      {{400, 100}, 0, 25, 100, 50},  // drawn 400 x 200 at y = -50
      {{200, 100}, 0, 0, 100, 50},   // already that size
  };
  // The larger of the two side ratios sets the scale, and the overflow is cut equally from both
  // ends. For 400 x 100 the ratios are 2 and 1, so the picture is drawn 400 x 200 and loses 50
  // rows at the top: output row 0 shows source row 50 / 2 = 25.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size.width);
    Image out = imageByScalingAndCroppingForSize(src, c.size);
    ASSERT_TRUE(out);
    EXPECT_EQ(out.size(), c.size);
    auto p0 = out.pixel(0, 0);
    // Resampling may blend neighbouring pixels, so a difference of up to 2 source pixels is
    // accepted.
    EXPECT_NEAR(p0.r, c.x0, 2);
    EXPECT_NEAR(p0.g, c.y0, 2);
    auto pc = out.pixel(int(c.size.width / 2), int(c.size.height / 2));
    EXPECT_NEAR(pc.r, c.cx, 2);
    EXPECT_NEAR(pc.g, c.cy, 2);
  }
  EXPECT_EQ(imageByScalingAndCroppingForSize(src.withScale(2), {50, 50}).scale(), 2);
  // An empty picture gives an empty result.
  EXPECT_FALSE(imageByScalingAndCroppingForSize(Image(), {10, 10}));
}

TEST(ImageCellViewTest, CarriesItsPropertiesAndDrawsNothing) {
  ImageCellView v({0, 0, 80, 80});
  EXPECT_EQ(v.titleLabel(), nullptr);
  EXPECT_FALSE(v.hasCustomDrawing());
  v.setMaxWidth(75);
  v.setMaxHeight(60);
  v.setShowTitle(true);
  v.setImageIconRef(ramp(4, 4));
  // The limits come back as they were set, independent of the 80 x 80 frame.
  EXPECT_EQ(v.maxWidth(), 75);
  EXPECT_EQ(v.maxHeight(), 60);
  EXPECT_TRUE(v.showTitle());
  EXPECT_TRUE(v.imageIconRef());
}

}  // namespace
}  // namespace vond::test
