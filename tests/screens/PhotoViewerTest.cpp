// The photo viewer: its fetch queue, page counter and deletion against the
// local stand-in; paging with recycled zoom views; zoom steps; saving to the
// photo library; tickets that cannot be paired; the delayed hide of a viewer
// that has gone; and how a page looks.
#include <gtest/gtest.h>

#include "platform/core/Localized.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/ui/Application.h"
#include "platform/ui/Renderer.h"
#include "screens/VondImagePreviewController.h"
#include "shell/VondTabBarController.h"
#include "tests/screens/PhotoFixture.h"
#include "tests/support/Golden.h"

namespace vond::test {
namespace {

using platform::Rgba;

constexpr Rgba kRed{220, 30, 30, 255}, kGreen{30, 200, 60, 255}, kBlue{40, 60, 220, 255};

class PhotoViewerTest : public PhotoScreensTest {
 protected:
  // n pictures on the service in one folder (each of its own size, so a
  // ticket's file size tells them apart); their local paths and ids.
  void cloudPictures(int n) {
    std::string parent = folder("album" + std::to_string(++albums));
    const Rgba colours[] = {kRed, kGreen, kBlue};
    for (int i = 0; i < n; ++i) {
      std::string name = "p" + std::to_string(i) + ".jpg";
      std::string body = solidJpeg(400 + 40 * i, 300, colours[i % 3]);
      sizes.push_back(static_cast<int64_t>(body.size()));
      bodies.push_back(body);
      ids.push_back(svc.createFile(kUser, parent, name, body));
      paths.push_back((local / name).string());
    }
  }
  // The same pictures already on the device (no fetch needed).
  void localPictures(int n) {
    for (int i = 0; i < n; ++i) {
      std::string name = "l" + std::to_string(i) + ".jpg";
      platform::FileManager::writeAtomically(local / name, solidJpeg(300, 200, i % 2 ? kGreen : kRed));
      paths.push_back((local / name).string());
      ids.push_back("local-" + std::to_string(i));
    }
  }
  std::shared_ptr<platform::View> toolbarButton(const ImageScrollViewController& viewer, size_t item) {
    ui.settle();
    return viewer.toolbarItems().at(item)->barView();
  }
  void deleteShownPicture(const ImageScrollViewController& viewer) {
    ASSERT_TRUE(ui.tap(toolbarButton(viewer, 4)));
    ASSERT_TRUE(ui.tapSheetButton(platform::localized("rz_vond_svr_sheet_delete_file")));
    ui.settle();
  }
  std::vector<std::string> paths, ids, bodies;
  std::vector<int64_t> sizes;
  int albums = 0;
};

TEST_F(PhotoViewerTest, CloudPicturesAreFetchedPageOnScreenFirstAndDeletedUntilNoneIsLeft) {
  cloudPictures(3);
  svc.clearLog();
  auto viewer = openViewer(paths, ids, 1);
  // Every page loaded and queued before the first tick takes one.
  ASSERT_TRUE(waitReal([&] { return viewer->pendingPages().size() == 3; }));
  ASSERT_TRUE(runUntil([&] {
    return std::all_of(paths.begin(), paths.end(), [](const std::string& p) { return fs::exists(p); });
  }));
  ASSERT_TRUE(runUntil([&] { return viewer->pendingPages().empty(); }));
  EXPECT_EQ(readsOfKind(ImageScrollViewController::kViewerSizeKind), (std::vector<int64_t>{sizes[1], sizes[2], sizes[0]}));
  ui.advance(0.25);
  EXPECT_EQ(viewer->labelPageInfo()->text(), "2/3");
  // The fetched picture replaces the placeholder at the picture's own size.
  ASSERT_TRUE(runUntil([&] { return viewer->zoomViewAt(0)->imageView()->image().pixelWidth() == 440; }));

  svc.clearLog();
  deleteShownPicture(*viewer);
  EXPECT_EQ(requestsTo("/delete"), 1);
  EXPECT_FALSE(fs::exists(paths[1]));
  EXPECT_EQ(viewer->imagePaths(), (std::vector<std::string>{paths[0], paths[2]}));
  ui.advance(0.25);
  EXPECT_EQ(viewer->labelPageInfo()->text(), "2/2");
  EXPECT_EQ(nav->topViewController(), viewer);

  deleteShownPicture(*viewer);  // the last one: the new last is shown
  ui.advance(0.25);
  EXPECT_EQ(viewer->labelPageInfo()->text(), "1/1");
  EXPECT_EQ(viewer->currentPage(), 0u);
  deleteShownPicture(*viewer);
  EXPECT_EQ(requestsTo("/delete"), 3);
  EXPECT_EQ(nav->topViewController(), root);
}

TEST_F(PhotoViewerTest, PagingForwardReloadsOnlyTheRecycledViewAndDoubleTapsStepTheZoom) {
  localPictures(7);
  auto viewer = openViewer(paths, ids, 2, 0);
  ui.settle();
  std::vector<std::shared_ptr<ImageZoomView>> before;
  std::vector<unsigned> loads;
  for (int o = -2; o <= 2; ++o) {
    before.push_back(viewer->zoomViewAt(o));
    ASSERT_NE(before.back(), nullptr) << o;
    loads.push_back(before.back()->loads());
  }
  ui.drag({300, 240}, {20, 240});  // a swipe to the left turns the page
  ui.settle();
  ASSERT_EQ(viewer->currentPage(), 3u);
  // The window moved one slot; the view of page 0 came back as page 5.
  for (int o = -2; o <= 1; ++o) EXPECT_EQ(viewer->zoomViewAt(o), before[o + 3]) << o;
  EXPECT_EQ(viewer->zoomViewAt(2), before[0]);
  EXPECT_EQ(before[0]->tag(), 5);
  for (size_t i = 1; i < before.size(); ++i) EXPECT_EQ(before[i]->loads(), loads[i]) << i;
  EXPECT_EQ(before[0]->loads(), loads[0] + 1);

  auto z = viewer->zoomViewAt(0);
  ASSERT_TRUE(waitReal([&] { return z->imageView()->image().pixelWidth() == 300; }));
  const double minimum = z->minimumZoomScale();
  EXPECT_DOUBLE_EQ(z->zoomScale(), minimum);
  ui.tapPoint(ui.centerInWindow(*z), 2);
  ui.settle();
  EXPECT_DOUBLE_EQ(z->zoomScale(), minimum * 1.5);
  ui.tapPoint(ui.centerInWindow(*z), 2);
  ui.settle();
  EXPECT_DOUBLE_EQ(z->zoomScale(), minimum);
}

TEST_F(PhotoViewerTest, TurningToLandscapeLaysThePagesOutAgainAndOnlyTheViewerAllowsIt) {
  localPictures(3);
  gAllowLandscape = false;
  auto viewer = openViewer(paths, ids, 1, 0);
  ui.settle();
  ui.rotate(platform::InterfaceOrientation::LandscapeLeft);
  ui.settle();
  EXPECT_TRUE(gAllowLandscape);
  auto page = viewer->pageScrollView();
  EXPECT_EQ(page->frame().size, (platform::Size{480 + 20, 320}));
  EXPECT_EQ(page->contentSize(), (platform::Size{500 * 3, 320}));
  EXPECT_EQ(page->contentOffset(), (platform::Point{500, 0}));
  EXPECT_EQ(viewer->zoomViewAt(0)->frame(), (platform::Rect{500, 0, 480, 320}));
  EXPECT_EQ(viewer->currentPage(), 1u);
  // Back in portrait, and the other screens say no.
  ui.rotate(platform::InterfaceOrientation::Portrait);
  ui.settle();
  EXPECT_EQ(page->frame().size, (platform::Size{340, 480}));
  nav->popViewController(false);
  ui.settle();
  auto grid = VondImagePreviewController::create("/", local.string());
  EXPECT_FALSE(grid->shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation::LandscapeLeft));
  EXPECT_FALSE(gAllowLandscape);
}

TEST_F(PhotoViewerTest, SaveFetchesTheFullFileWhenTheCopyIsSmallerAndOnlyThenWritesTheAlbum) {
  const fs::path roll = home.dir() / "photos" / platform::PhotoLibrary::kSavedPhotosAlbumName;
  struct Case {
    const char* what;
    bool readFails;
    size_t albumFiles;
  } cases[] = {{"full file fetched", false, 1}, {"fetch fails", true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(roll);
    paths.clear(), ids.clear(), sizes.clear(), bodies.clear();
    cloudPictures(1);
    // A smaller copy than the cloud file is on the device already.
    platform::FileManager::writeAtomically(paths[0], solidJpeg(40, 30, kGreen));
    auto viewer = openViewer(paths, ids, 0);
    ui.settle();
    svc.clearLog();
    if (c.readFails) svc.injectFault("/read", TestService::Fault::Status, 500);
    ASSERT_TRUE(ui.tap(toolbarButton(*viewer, 0)));
    ASSERT_TRUE(waitReal([] { return ImageScrollViewController::runningWorkers() == 0; }));
    EXPECT_EQ(readsOfKind(ImageScrollViewController::kFullSizeKind).size(), 1u);
    EXPECT_EQ(filesBelow(roll).size(), c.albumFiles);
    if (!c.readFails) {
      EXPECT_EQ(platform::FileManager::readFile(paths[0]), bodies[0]);
    }
    nav->popViewController(false);
    ui.settle();
    fs::remove(paths[0]);
  }
}

TEST_F(PhotoViewerTest, TicketsOfAnotherCountAreNotUsedAndTheDirectAddressServesThePicture) {
  cloudPictures(2);
  svc.clearLog();
  svc.injectFault("/openthumbs", TestService::Fault::DropLast);
  auto viewer = openViewer(paths, ids, 0);
  ASSERT_TRUE(runUntil([&] { return fs::exists(paths[0]) && fs::exists(paths[1]); }));
  // No read by ticket: the information request and the direct address instead.
  EXPECT_TRUE(readsOfKind(ImageScrollViewController::kViewerSizeKind).empty());
  EXPECT_EQ(requestsTo("/info"), 2);
}

TEST_F(PhotoViewerTest, ADelayedHideOfAViewerThatHasGoneDoesNothing) {
  localPictures(1);
  VondGlobalsCls::sharedManager().setAutoHide(true);
  auto first = openViewer(paths, ids, 0, 0);
  ui.settle();
  auto z = first->zoomViewAt(0);
  ui.tapPoint(ui.centerInWindow(*z));  // bars hidden
  ui.advance(0.5);
  ui.tapPoint(ui.centerInWindow(*z));  // shown again: hidden 5 s later
  ASSERT_FALSE(nav->isNavigationBarHidden());
  ui.advance(1.0);
  nav->popViewController(false);
  ui.settle();
  // The next viewer is opened with the flag set, as the folder screen does.
  VondGlobalsCls::sharedManager().setAutoHide(true);
  auto second = openViewer(paths, ids, 0, 0);
  ui.advance(3.0);  // past the first viewer's 5 s
  EXPECT_FALSE(nav->isNavigationBarHidden());
  EXPECT_FALSE(nav->isToolbarHidden());
  EXPECT_FALSE(platform::Application::shared().isStatusBarHidden());
  // Its own tap-shown bars still hide after their 5 s.
  auto z2 = second->zoomViewAt(0);
  ui.tapPoint(ui.centerInWindow(*z2));
  ui.advance(0.5);
  ui.tapPoint(ui.centerInWindow(*z2));
  ui.advance(5.0 + 1e-6);
  EXPECT_TRUE(nav->isNavigationBarHidden());
}

TEST_F(PhotoViewerTest, APageShowsItsPlaceholderWithASpinnerThenThePicture) {
  // A thumbnail that does not decode, of a picture the service cannot give:
  // a spinner over the placeholder, for as long as the page is shown.
  fs::create_directories(local / ".thumbcache");
  platform::FileManager::writeAtomically(local / ".thumbcache" / "gone.jpg", "not a picture");
  auto viewer = openViewer({(local / "gone.jpg").string()}, {"no-such-id"}, 0);
  ui.advance(0.25);  // the counter's first tick; the fetch fails and is tried again
  ASSERT_TRUE(waitReal([&] { return viewer->zoomViewAt(0)->viewWithTag(-200) != nullptr; }));
  expectMatchesGolden(platform::Renderer(1).renderWindow(*ui.window()), VOND_GOLDEN_DIR, "viewer_placeholder");
  nav->popViewController(false);
  ui.settle();

  platform::FileManager::writeAtomically(local / "blue.jpg", solidJpeg(400, 300, kBlue));
  auto shown = openViewer({(local / "blue.jpg").string()}, {"blue-id"}, 0);
  ASSERT_TRUE(waitReal([&] { return shown->zoomViewAt(0)->imageView()->image().pixelWidth() == 400; }));
  ui.settle();
  EXPECT_EQ(shown->zoomViewAt(0)->viewWithTag(-200), nullptr);
  expectMatchesGolden(platform::Renderer(1).renderWindow(*ui.window()), VOND_GOLDEN_DIR, "viewer_picture");
}

}  // namespace
}  // namespace vond::test

namespace vond::test {
namespace {

TEST(PhotoViewerHideGestureTest, TheThirdCallInTheProcessFadesAndRemovesTheView) {
  UiDriver ui;
  auto view = std::make_shared<platform::View>(platform::Rect(0, 0, 50, 50));
  ui.window()->addSubview(view);
  auto timer = platform::Timer::scheduled(100, true, [](platform::Timer&) {},
                                          std::shared_ptr<platform::View>(view));
  for (int call = 1; call <= 2; ++call) {
    ImageScrollViewController::hideGesture(*timer);
    EXPECT_TRUE(view->superview()) << call;
    EXPECT_TRUE(timer->isValid()) << call;
  }
  ImageScrollViewController::hideGesture(*timer);
  EXPECT_FALSE(view->superview());
  EXPECT_EQ(view->alpha(), 0);
  EXPECT_FALSE(timer->isValid());
}

}  // namespace
}  // namespace vond::test
