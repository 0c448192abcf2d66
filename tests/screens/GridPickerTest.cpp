// The grid multi-picker over the folder-backed photo library: albums, tiles
// and rows, the uploaded marks, select all, select the not uploaded, Done
// and the grid handed in ready (the new-photo set-up).
#include <gtest/gtest.h>

#include "client/ResourceManager.h"
#include "platform/core/Localized.h"
#include "tests/screens/UploadTestSupport.h"

namespace vond::test {
namespace {

// Keeps each delivered pick as its own entry, so the size of the outer list counts the calls and
// an empty pick can be told from no call.
struct SpyDelegate : GLYImagePickerControllerDelegate {
  void glyImagePickerControllerDidFinishPickingMediaWithInfo(const std::shared_ptr<GLYImagePickerController>&,
                                                             const std::vector<platform::PhotoAssetPtr>& a) override {
    picks.push_back(a);
  }
  std::vector<std::vector<platform::PhotoAssetPtr>> picks;
};

class GridPickerTest : public UploadScreenTest {
 protected:
  std::vector<platform::PhotoAssetPtr> fivePhotos() { return addPhotos({"1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg"}); }
  static std::string titleOf(GLYAssetTablePicker& grid) {
    auto label = std::dynamic_pointer_cast<platform::Label>(grid.navigationItem()->titleView());
    // Yields an empty string if the title view is missing or is no label, so a comparison fails
    // instead of crashing.
    return label ? label->text() : "";
  }
  // Lists the selected state of the tiles in their order, so one comparison covers both which are
  // selected and which are not.
  static std::vector<bool> selection(const GLYAssetTablePicker& grid) {
    std::vector<bool> out;
    for (const auto& t : grid.glyAssets()) out.push_back(t->selected());
    return out;
  }
};

TEST_F(GridPickerTest, SelectAllAlternatesAndSelectRestTakesExactlyTheNotUploaded) {
  auto assets = fivePhotos();
  ASSERT_EQ(assets.size(), 5u);
  NameDict uploaded;
  // Photos 0, 2 and 3 count as uploaded and 1 and 4 as new. The dictionary is looked up by upload
  // name; its values are left empty here.
  for (size_t i : {0u, 2u, 3u}) uploaded[GLYAssetTablePicker::uploadNameForAsset(*assets[i])] = "";
  auto grid = openGrid(uploaded);
  ASSERT_TRUE(grid);
  ASSERT_EQ(grid->glyAssets().size(), 5u);
  EXPECT_TRUE(grid->selectRestItem()->isEnabled());
  EXPECT_TRUE(grid->doneItem()->isEnabled());
  EXPECT_EQ(grid->numberOfRowsInSection(*grid->tableView(), 0), 2);  // 4 and 1 on the phone
  // Five tiles at four to a row leave a single tile in the second row, which must come back short
  // and not read past the end.
  EXPECT_EQ(grid->assetsForIndexPath({0, 1}).size(), 1u);
  std::vector<bool> marks, expectedMarks, notUploaded;
  for (const auto& t : grid->glyAssets()) {
    marks.push_back(!t->overlayView2()->isHidden());
    // The expectation is worked out from each tile's own asset, not from its index, so it holds
    // whatever order the grid gives the tiles.
    const bool was = uploaded.count(GLYAssetTablePicker::uploadNameForAsset(*t->asset())) > 0;
    expectedMarks.push_back(was);
    notUploaded.push_back(!was);
  }
  EXPECT_EQ(marks, expectedMarks);

  // A tap on a tile selects it; the title counts.
  ui.tap(grid->glyAssets()[1]);
  EXPECT_EQ(grid->totalSelected(), 1);
  EXPECT_EQ(titleOf(*grid),
            platform::localizedFormat("rz_upload_select_navigation_detail_title2", {1}));
  // One tile is already selected. Select all has to add the other four; flipping each tile would
  // leave that one out.
  grid->selectAll();
  EXPECT_EQ(selection(*grid), std::vector<bool>(5, true));
  grid->selectAll();
  EXPECT_EQ(selection(*grid), std::vector<bool>(5, false));
  EXPECT_EQ(titleOf(*grid), platform::localized("rz_upload_select_navigation_detail_title"));

  grid->selectRest();
  EXPECT_EQ(selection(*grid), notUploaded);
  // A second call finds all the tiles not yet uploaded selected and clears them, just as select
  // all does.
  grid->selectRest();
  EXPECT_EQ(selection(*grid), std::vector<bool>(5, false));
  EXPECT_EQ(grid->totalSelected(), 0);
}

TEST_F(GridPickerTest, DoneWithNothingSelectedStoresTheTimeAndDeliversAnEmptyPick) {
  fivePhotos();
  auto grid = openGrid({});
  ASSERT_TRUE(grid);
  auto picker = presentedPicker();
  ASSERT_TRUE(picker);
  auto spy = std::make_shared<SpyDelegate>();
  // Takes the place of the delegate set when the grid was opened, so the pick lands in the spy and
  // not in the upload list.
  picker->setDelegate(spy);
  // Reset to zero so that a later non-zero value must have been stored by Done.
  ResourceManager::sharedManager().setLastUploadPhotoTimestamp(0);
  grid->doneAction();
  ui.settle();
  ASSERT_EQ(spy->picks.size(), 1u);
  EXPECT_TRUE(spy->picks[0].empty());
  // Unix time in seconds passed 1.0e9 in 2001, so the present time lies above the bound and the
  // zero set earlier fails it.
  EXPECT_GT(ResourceManager::sharedManager().lastUploadPhotoTimestamp(), 1.0e9);
  EXPECT_FALSE(presentedPicker());
}

TEST_F(GridPickerTest, DoneHandsTheSelectedAssetsToTheUploadListInTileOrder) {
  auto assets = fivePhotos();
  auto grid = openGrid({});
  ASSERT_TRUE(grid);
  // Tile 3 is selected before tile 1, yet 1 is expected first in the queue: the order of the tiles
  // counts, not that of the taps.
  grid->glyAssets()[3]->toggleSelection();
  grid->glyAssets()[1]->toggleSelection();
  // The first upload waits at the service, so that both are still listed
  // when looked at (small photos can otherwise be sent meanwhile).
  ASSERT_TRUE(svc.injectFault("/write", TestService::Fault::Stall, 1500));
  grid->doneAction();
  ui.settle();
  auto queued = screen->uploadWaitingList()->snapshot();
  ASSERT_EQ(queued.size(), 2u);
  EXPECT_EQ(queued[0]->fileName(), GLYAssetTablePicker::uploadNameForAsset(*grid->glyAssets()[1]->asset()));
  EXPECT_EQ(queued[1]->fileName(), GLYAssetTablePicker::uploadNameForAsset(*grid->glyAssets()[3]->asset()));
  EXPECT_FALSE(presentedPicker());
  // Lets the uploads finish before the test ends, as the stalled one would otherwise still be
  // running during the teardown.
  waitFor([&] { return screen->uploadWaitingList()->empty(); });
}

// The new-photo set-up: the grid is the root with its tiles handed in.
TEST_F(GridPickerTest, AGridHandedInIsReadyWithoutMarksAndWithoutCancel) {
  auto assets = fivePhotos();
  auto grid = GLYAssetTablePicker::create();
  std::vector<std::shared_ptr<GLYAsset>> tiles;
  for (const auto& a : assets) {
    auto t = GLYAsset::initWithAsset(a);
    // With no album loading the tiles, the test makes the links itself: each tile to its grid and,
    // further down, the grid to its picker.
    t->setParent(grid);
    tiles.push_back(t);
  }
  grid->setGlyAssets(tiles);
  auto picker = GLYImagePickerController::initWithRootViewController(grid);
  grid->setParent(picker);
  NameDict all;
  for (const auto& a : assets) all[GLYAssetTablePicker::uploadNameForAsset(*a)] = "";
  // Each photo is entered as uploaded, so if this set-up drew marks, all five tiles would show
  // one; the last check expects none.
  grid->setDictFilteItems(all);
  screen->presentModalViewController(picker, false);
  ui.settle();
  EXPECT_EQ(picker->type(), 0);
  EXPECT_TRUE(grid->doneItem()->isEnabled());
  // Done can be used at once because the tiles are already there, but selecting the not uploaded
  // stays off in this set-up.
  EXPECT_FALSE(grid->selectRestItem()->isEnabled());
  ASSERT_TRUE(grid->navigationItem()->rightBarButtonItem());
  EXPECT_EQ(grid->navigationItem()->rightBarButtonItem()->systemItem(), platform::BarButtonSystemItem::Done);
  EXPECT_EQ(grid->navigationItem()->leftBarButtonItem(), nullptr);
  // The tiles were handed in, so no loading title may be left on the screen.
  EXPECT_FALSE(ui.findByText(platform::localized("rz_upload_select_loading_title")));
  for (const auto& t : grid->glyAssets()) EXPECT_TRUE(t->overlayView2()->isHidden());
}

}  // namespace
}  // namespace vond::test
