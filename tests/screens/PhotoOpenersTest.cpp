// Where the photo screens are opened from: the root's "picture" folder
// opens the photo grid the program's factory makes, and a picture of the
// download history opens the viewer over the history's pictures (local
// copies with their local ids) at the tapped one.
#include "app/VondScreens.h"
#include "client/DatabaseManager.h"
#include "screens/ImageScrollViewController.h"
#include "screens/VondImagePreviewController.h"
#include "tests/screens/PhotoFixture.h"
#include "tests/screens/ScreenFixture.h"

namespace vond::test {
namespace {

using Names = std::vector<std::string>;

// Installs the program's screen factories on top of the common set-up, so that taps push real
// photo screens, and takes them away again afterwards.
class PhotoOpenersTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    app::installScreens();
  }
  void TearDown() override {
    // The image workers have to end first: waitFor runs the main loop, which the base TearDown
    // resets along with the session and the lists. A worker still going would carry on into the
    // next test.
    waitFor([] { return ImageScrollViewController::runningWorkers() == 0; });
    VondScreenFactory::install(nullptr);
    ScreenTest::TearDown();
  }
};

TEST_F(PhotoOpenersTest, TheRootsPictureFolderOpensThePhotoGrid) {
  auto root = showRoot();
  auto cell = cellNamed(*root->tableView(), localized("rz_vond_dir_my_picture"));
  ASSERT_NE(cell, nullptr);
  ASSERT_TRUE(ui.tap(cell));
  ui.settle();
  auto grid = std::dynamic_pointer_cast<VondImagePreviewController>(folderNav->topViewController());
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->svrFolderId(), svc.findId(user, "/picture"));
  EXPECT_EQ(grid->localPath(), (vondDir() / "picture").string());
  // Lets the grid finish its loading before the test ends, so that no work of its own is left for
  // TearDown.
  waitFor([&] { return !grid->isBusy(); });
}

TEST_F(PhotoOpenersTest, AHistoryPictureOpensTheViewerOverTheHistorysPictures) {
  const Names files = {"a.jpg", "notes.pdf", "b.jpg"};
  std::vector<std::string> localIds;
  {
    DatabaseManager db;
    for (size_t i = 0; i < files.size(); ++i) {
      const auto path = vondDir() / "document" / files[i];
      std::filesystem::create_directories(path.parent_path());
      platform::FileManager::writeAtomically(path, solidJpeg(30, 20, {200, 50, 50, 255}));
      auto item = LocalFileItem::create();
      item->setLogType(LogTypeDownload);
      item->setFileName(files[i]);
      item->setFileID("id-" + files[i]);
      item->setFileSavePath(path.string());
      item->setLocalID(LocalFileItem::generateLocalIDWithPath(path.string()));
      // The times rise with the index, a.jpg 1000, notes.pdf 1001 and b.jpg 1002, so newest first
      // is the reverse of the order in files.
      item->setFileModifyTime(1000 + i);
      db.insertDownloadFileItem(*item);
    }
  }
  showRoot();
  // The rows went straight into the database, so the lists must load them before the download tab
  // can show them.
  lists->initDownloadDatasource();
  lists->waitForLoaders();
  tabs->setSelectedIndex(2);
  ui.settle();
  ASSERT_TRUE(waitFor([&] { return cellNamed(*downloads->theTableView(), "a.jpg") != nullptr; }));
  ASSERT_TRUE(ui.tap(cellNamed(*downloads->theTableView(), "a.jpg")));
  ui.settle();
  auto viewer = std::dynamic_pointer_cast<ImageScrollViewController>(downloadNav->topViewController());
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(viewer->controlType(), 0);
  // Newest first, as the history lists them; the pictures only.
  const Names paths = {(vondDir() / "document/b.jpg").string(), (vondDir() / "document/a.jpg").string()};
  EXPECT_EQ(viewer->imagePaths(), paths);
  EXPECT_EQ(viewer->fileIds(), (Names{LocalFileItem::generateLocalIDWithPath(paths[0]),
                                      LocalFileItem::generateLocalIDWithPath(paths[1])}));
  // With the PDF left out the viewer holds b.jpg at 0 and a.jpg at 1. In the history a.jpg is the
  // third row, index 2, so the tapped row has to be mapped to the picture's own index.
  EXPECT_EQ(viewer->currentPage(), 1u);
  EXPECT_TRUE(viewer->hidesBottomBarWhenPushed());
}

}  // namespace
}  // namespace vond::test
