// Pictures of the upload tab: the header's four buttons, a running row with
// its progress, a failed row and a history row; and the asset grid with the
// check and uploaded marks.
#include <gtest/gtest.h>

#include "platform/ui/Renderer.h"
#include "tests/screens/UploadTestSupport.h"
#include "tests/support/Golden.h"

namespace vond::test {
namespace {

// Each picture on the phone and on the pad; goldens are "<name>_<device>".
class UploadGoldenTest : public UploadScreenTest, public ::testing::WithParamInterface<DeviceIdiom> {
 protected:
  UploadGoldenTest() : UploadScreenTest(GetParam()) {}
  void expectGolden(const std::string& name) {
    expectMatchesGolden(platform::Renderer(1).renderWindow(*ui.window()), VOND_GOLDEN_DIR,
                        name + (GetParam() == DeviceIdiom::Pad ? "_pad" : "_phone"));
  }
};

TEST_P(UploadGoldenTest, UploadListWithARunningAFailedAndAFinishedUpload) {
  screen->viewDidUnload();  // no ticks: the rows stay as set
  const uint64_t day = 1735560000;  // 2024-12-30
  auto running = waitingItem("running.jpg", TransferStateUploading);
  running->setFileSize(2400000);
  running->setProgress(0.4f);
  auto failed = waitingItem("failed.jpg", TransferStateWaitingRetry);
  failed->setFileModifyTime(day);
  auto done = waitingItem("holiday.jpg", TransferStateDone);
  done->setFileSize(1536000);
  done->setFileModifyTime(day);
  screen->uploadWaitingList()->assign({running, failed});
  screen->uploadList()->assign({done});
  screen->tableView()->reloadData();
  ui.settle();
  expectGolden("upload_list");
  screen->uploadWaitingList()->clear();
  screen->uploadList()->clear();
}

TEST_P(UploadGoldenTest, AssetGridWithCheckAndUploadedMarks) {
  auto assets = addPhotos({"g1.jpg", "g2.jpg", "g3.jpg", "g4.jpg", "g5.jpg", "g6.jpg"});
  NameDict uploaded;
  for (size_t i : {1u, 4u}) uploaded[GLYAssetTablePicker::uploadNameForAsset(*assets[i])] = "";
  auto grid = openGrid(uploaded);
  ASSERT_TRUE(grid);
  grid->glyAssets()[0]->toggleSelection();
  grid->glyAssets()[4]->toggleSelection();
  ui.settle();
  expectGolden("asset_grid");
}

INSTANTIATE_TEST_SUITE_P(Devices, UploadGoldenTest, ::testing::Values(DeviceIdiom::Phone, DeviceIdiom::Pad),
                         [](const ::testing::TestParamInfo<DeviceIdiom>& i) {
                           return i.param == DeviceIdiom::Pad ? "Pad" : "Phone";
                         });

}  // namespace
}  // namespace vond::test
