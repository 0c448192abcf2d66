// The upload queue inside the whole application: after a sign-out it sends
// nothing, not even for the upload whose write was running; the next sign-in
// uploads the waiting photos, each once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/VondScreens.h"
#include "client/DatasourceManager.h"
#include "platform/core/FileManager.h"
#include "platform/core/Localized.h"
#include "platform/media/PhotoLibrary.h"
#include "screens/VondUploadListViewController.h"
#include "tests/client/DataFixture.h"
#include "tests/support/AppHarness.h"
#include "tests/support/TestService.h"

namespace vond::test {
namespace {

namespace fs = std::filesystem;

// Works by stalling the first photo's write, signing out while it hangs, and then reading the
// service's request log twice: once for the quiet period after the sign-out and once after the
// second sign-in.
TEST(UploadSignOutTest, NoUploadQueueRequestFollowsASignOutAndTheNextSignInUploadsEachOnce) {
  TestService svc;
  ASSERT_TRUE(svc.createAccount("alice", "pw-alice"));
  AppHarness::Options options;
  options.user = "alice";
  options.password = "pw-alice";
  AppHarness app(options);
  // VOND_PHOTOS must be set by this point, since a path cannot be built from a null pointer.
  const fs::path album = fs::path(std::getenv("VOND_PHOTOS")) / "Album";
  fs::create_directories(album);
  std::vector<std::string> urls;
  uint8_t shade = 30;
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
    // The shade goes 80, 130, 180, so the three pictures get different bodies and the value stays
    // within uint8_t.
    ASSERT_TRUE(platform::FileManager::writeAtomically(album / name, jpegBytes(64, 48, shade += 50)));
    urls.push_back("assets-library://asset/asset.JPG?id=" +
                   platform::PhotoLibrary::assetIdForRelativePath(std::string("Album/") + name) + "&ext=JPG");
  }
  app::installScreens();
  app.launch();
  ASSERT_TRUE(app.waitForTabs());
  auto& ui = app.ui();
  auto tabs = app.shownTabs();
  auto nav = std::dynamic_pointer_cast<platform::NavigationController>(tabs->viewControllers().at(1));
  ASSERT_NE(nav, nullptr);
  auto screen = std::dynamic_pointer_cast<VondUploadListViewController>(nav->viewControllers().front());
  ASSERT_NE(screen, nullptr);
  std::vector<platform::PhotoAssetPtr> assets;
  platform::PhotoLibrary library;
  for (const auto& u : urls)
    if (auto a = library.assetForURLNow(u)) assets.push_back(a);
  ASSERT_EQ(assets.size(), 3u);

  // The stall has to be in place before the pick, because picking is what fills the queue.
  ASSERT_TRUE(svc.injectFault("/write", TestService::Fault::Stall, 1500));
  screen->glyImagePickerControllerDidFinishPickingMediaWithInfo(nullptr, assets);
  auto waiting = DatasourceManager::sharedManager()->uploadWaitingList();
  ASSERT_EQ(waiting->size(), 3u);
  // Held separately from the list, so its state can still be polled if the queue changes.
  auto head = *waiting->front();
  // Both signs are needed: the item is marked uploading, and a node server has logged its query.
  ASSERT_TRUE(app.runUntil([&] {
    if (head->uploadType() != TransferStateUploading) return false;
    for (const auto& e : svc.requestLog())
      if (e.server.rfind("node", 0) == 0 && e.path.find("/query") != std::string::npos) return true;
    return false;
  }));
  ui.advance(0.3);  // its write is on its way, held by the stall
  // The test drops its own references to the old screens before signing out, so that it does not
  // keep them alive.
  screen.reset();
  nav.reset();

  tabs.reset();
  ASSERT_TRUE(app.signOutFromSettings());
  // Emptied only after the sign-out, so whatever is logged from here on arrived later.
  svc.clearLog();
  svc.clearFaults();
  ui.advance(3.0);
  // The predicate is never true, so this runs for the full 2.0 and its result is ignored.
  app.runUntil([] { return false; }, 2.0);
  for (const auto& e : svc.requestLog())
    EXPECT_FALSE(e.fault.empty()) << "after the sign-out: " << e.server << " " << e.path;  // only the stalled write

  // The next sign-in uploads all three, each body once.
  ASSERT_TRUE(app.signInWithForm("alice", "pw-alice"));
  ASSERT_TRUE(app.waitForTabs());
  auto lists = DatasourceManager::sharedManager();
  ASSERT_TRUE(app.runUntil([&] { return lists->uploadList()->size() == 3 && lists->uploadWaitingList()->empty(); },
                           30));
  // The log has not been cleared since the sign-out, so a photo closed successfully twice would
  // give 4.
  int closes = 0;
  for (const auto& e : svc.requestLog())
    if (e.path == "/3/closefile" && e.code == 0) ++closes;
  EXPECT_EQ(closes, 3);
  for (const auto& it : lists->uploadList()->snapshot())
    EXPECT_FALSE(svc.findId("alice", "/picture/iPhonePhoto/" + it->fileName()).empty()) << it->fileName();
  VondScreenFactory::install(nullptr);
}

}  // namespace
}  // namespace vond::test
