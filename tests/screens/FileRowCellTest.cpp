// The file row: what each transfer state shows, the progress text, the kind
// icons and badges, and the action button.
#include <gtest/gtest.h>

#include "client/LocalFileItem.h"
#include "client/MusicOnlinePlayer.h"
#include "platform/core/Localized.h"
#include "platform/media/BitmapContext.h"
#include "platform/ui/ImageNamed.h"
#include "screens/VondSvrTableCell.h"
#include "tests/support/UiDriver.h"

namespace vond::test {
namespace {

using platform::Image;
using platform::localized;

// Each test makes its cell and LocalFileItem directly and reads the outcome from the cell's own
// views, so no transfer or queue is involved. The language is pinned to English; the tests then
// compare against localized() keys rather than literal texts.
class FileRowCellTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::setLanguageForTests("en"); }
  // The language and the player's file ID are shared by the whole process. If the ID stayed set, a
  // later test asking for the icon of an item with that ID would get the playing icon.
  void TearDown() override {
    platform::setLanguageForTests("");
    MusicOnlinePlayer::sharedManager().setFileID(std::nullopt);
  }
  static std::shared_ptr<VondSvrTableCell> makeCell() {
    return VondSvrTableCell::initWithStyle(platform::TableViewCellStyle::Subtitle, VondSvrTableCell::kReuseIdentifier);
  }
  // The file ID is always "id-" plus the name; the icon tests depend on this when they mark
  // "a.mp3" as playing by setting "id-a.mp3".
  static LocalFileItemPtr item(const std::string& name, int state, bool isDown = false) {
    auto it = LocalFileItem::initWithLocalPath("/d");
    it->setFileName(name);
    it->setFileID("id-" + name);
    it->setUploadType(state);
    it->setIsDown(isDown);
    return it;
  }
  // With scale 1, as the badge test passes it, points and pixels coincide, so size() and pixel()
  // can share the same coordinates.
  static Image solid(double w, double h, double scale, platform::DrawColor c) {
    auto ctx = platform::BitmapContext::createImageContext({w, h}, true, scale);
    ctx->setFillColor(c);
    ctx->fillRect(0, 0, w, h);
    return ctx->makeImage();
  }
  // Compares the surfaces, not their pixels: it holds only while the button uses the very surface
  // that imageNamed hands out for that name.
  static bool sameButtonImage(VondSvrTableCell& cell, const char* name) {
    return cell.btnOperation()->backgroundImageForState(platform::StateNormal).cairoSurface() ==
           platform::imageNamed(name).cairoSurface();
  }
  // Must stay above ui: members are initialised in the order of declaration, and ui reads idiom in
  // its initialiser.
  platform::DeviceIdiom idiom = platform::DeviceIdiom::Phone;
  UiDriver ui{idiom};
};

TEST_F(FileRowCellTest, NewRowIsADownloadRowWithTheLayoutOfItsIdiom) {
  for (auto idiom : {platform::DeviceIdiom::Phone, platform::DeviceIdiom::Pad}) {
    // The profile has to be set before makeCell, since the frames expected below are those of a
    // cell built under that idiom.
    platform::Screen::main().setProfile(idiom, 1);
    auto cell = makeCell();
    const bool pad = idiom == platform::DeviceIdiom::Pad;
    EXPECT_EQ(cell->frame().height(), 60);
    EXPECT_EQ(cell->cellStatusType(), VondSvrTableCell::CellStatusDownload);
    EXPECT_TRUE(sameButtonImage(*cell, "images/cell_down.png"));
    EXPECT_TRUE(cell->progressDown()->isHidden());
    EXPECT_FALSE(cell->isCancelRequest());
    EXPECT_EQ(cell->btnOperation()->frame(), pad ? platform::Rect(720, 0, 38, 60) : platform::Rect(280, 0, 38, 60));
    EXPECT_EQ(cell->titleLabel()->frame(), pad ? platform::Rect(50, 5, 610, 30) : platform::Rect(50, 5, 200, 30));
    EXPECT_EQ(cell->titleLabel()->font().pointSize, 16);
    EXPECT_EQ(cell->textLabel()->text(), "1");
    EXPECT_TRUE(cell->textLabel()->isHidden());
    // Back to front as the row is drawn: the empty image first, the title last.
    auto subs = cell->contentView()->subviews();
    // An assert, not an expect: with fewer than six subviews the read of subs[5] would run past
    // the end.
    ASSERT_GE(subs.size(), 6u);
    EXPECT_EQ(subs[0], cell->cellBackImage());
    EXPECT_EQ(subs[5], cell->titleLabel());
  }
}

// One row a state: what the row shows after refreshFromFileItem, from a row
// that had everything shown.
TEST_F(FileRowCellTest, EachTransferStateShowsItsRow) {
  const platform::Color red = platform::Color::rgba(213.0 / 255, 0, 0, 1.0);
  // The state alone does not decide the row. For WaitingRetry isDown picks the download or the
  // upload error text, and for QueuedUpload saving turns a plain waiting row into a transferring
  // one with bar and cancel button.
  struct Row {
    const char* what;
    int state;
    bool isDown, saving;
    bool barShown, sizeShown, dateShown, buttonShown;
    // The loop compares the text only where this is filled.
    std::string sizeText;  // "" = untouched ("before")
    // -1 means the refresh leaves the status alone, so the loop expects CellStatusDownload, which
    // a new cell starts with.
    int status;
    const char* image;  // nullptr = untouched
  } rows[] = {
      {"done", TransferStateDone, true, false, false, true, true, true, "", VondSvrTableCell::CellStatusView,
       "images/cell_view.png"},
      {"uploading", TransferStateUploading, false, false, true, false, true, true, "",
       VondSvrTableCell::CellStatusTransferring, "images/cell_cancel.png"},
      {"ready to upload", TransferStateReadyToUpload, false, false, false, false, true, false, "", -1, nullptr},
      {"upload queued", TransferStateQueuedUpload, false, false, false, true, false, false,
       "rz_loading_set_progress_upload_format", -1, nullptr},
      {"upload queued, copying", TransferStateQueuedUpload, false, true, true, false, true, true, "",
       VondSvrTableCell::CellStatusTransferring, "images/cell_cancel.png"},
      {"download failed", TransferStateWaitingRetry, true, false, false, true, false, true, "rz_vond_svr_cell_down_err",
       VondSvrTableCell::CellStatusStopped, "images/cell_retry.png"},
      {"upload failed", TransferStateWaitingRetry, false, false, false, true, false, true,
       "rz_vond_svr_cell_upload_err", VondSvrTableCell::CellStatusStopped, "images/cell_retry.png"},
      {"downloading", TransferStateDownloading, true, false, true, false, true, true, "",
       VondSvrTableCell::CellStatusTransferring, "images/cell_cancel.png"},
      {"download queued", TransferStateQueuedDownload, true, false, false, true, false, true,
       "rz_loading_set_progress_download_format", -1, nullptr},
      {"failed", TransferStateFailed, true, false, false, true, true, true, "", -1, nullptr},
      {"cancelled", TransferStateCancelled, true, false, false, true, true, true, "", -1, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    auto cell = makeCell();
    cell->fileSizeLabel()->setText("before");
    // A new cell has its bar hidden. Showing it first means that the rows with barShown false pass
    // only if the refresh really hides it.
    cell->progressDown()->setHidden(false);
    auto it = item("a.bin", r.state, r.isDown);
    it->setIsSavingFile(r.saving);
    cell->refreshFromFileItem(*it);
    EXPECT_EQ(!cell->progressDown()->isHidden(), r.barShown);
    EXPECT_EQ(!cell->fileSizeLabel()->isHidden(), r.sizeShown);
    EXPECT_EQ(!cell->dateLabel()->isHidden(), r.dateShown);
    EXPECT_EQ(!cell->btnOperation()->isHidden(), r.buttonShown);
    if (!r.sizeText.empty()) {
      EXPECT_EQ(cell->fileSizeLabel()->text(), localized(r.sizeText));
    }
    EXPECT_EQ(cell->cellStatusType(), r.status < 0 ? VondSvrTableCell::CellStatusDownload : r.status);
    EXPECT_TRUE(sameButtonImage(*cell, r.image ? r.image : "images/cell_down.png"));
    // Compares two truth values, so it checks both ways: the size text is red in WaitingRetry, for
    // upload and download alike, and not red in the other states.
    EXPECT_EQ(cell->fileSizeLabel()->textColor() == red, r.state == TransferStateWaitingRetry);
  }
}

TEST_F(FileRowCellTest, ProgressTextIsClampedAndShowsTheSpeed) {
  // Percentages are cut, not rounded: 0.999 gives 99%. Values outside 0 to 1 are clamped, so 1.3
  // gives 100% and -0.2 gives 0%. Speeds are divided by 1024: 2048 shows as 2KB/s without
  // decimals, 1536 as 1.50KB/s.
  struct Case {
    float progress, speed;
    std::string text;
  } cases[] = {
      {0.5f, 2048, "50%  2KB/s"}, {1.3f, 0, "100%  0KB/s"}, {-0.2f, 1536, "0%  1.50KB/s"}, {0.999f, 0, "99%  0KB/s"}};
  for (const auto& c : cases) {
    auto cell = makeCell();
    // Speed goes in first, so that the text left by the later setProgress call can hold both
    // values.
    cell->setSpeed(c.speed);
    cell->setProgress(c.progress);
    EXPECT_EQ(cell->dateLabel()->text(), c.text);
    EXPECT_TRUE(cell->fileSizeLabel()->isHidden());
    EXPECT_TRUE(cell->detailTextLabel()->isHidden());
    EXPECT_FALSE(cell->progressDown()->isHidden());
  }
  // A running download starts from 0 % at speed 0 with its queued text.
  auto cell = makeCell();
  // A leftover speed that changeToCancelBtn must reset; otherwise the new transfer would open with
  // the figure of an earlier one.
  cell->setSpeed(5000);
  cell->changeToCancelBtn(true);
  EXPECT_EQ(cell->dateLabel()->text(), "0%  0KB/s");
  EXPECT_EQ(cell->fileSizeLabel()->text(), localized("rz_loading_set_progress_download_format"));
  EXPECT_EQ(cell->speed(), 0);
}

TEST_F(FileRowCellTest, KindIconsByName) {
  struct Case {
    const char* name;
    const char* icon;
  } cases[] = {
      {"a.jpg", "images/ft_image.png"},   {"a.mp4", "images/ft_video.png"},     {"a.avi", "images/ft_video.png"},
      {"a.txt", "images/ft_text.png"},    {"a.pdf", "images/ft_pdf.png"},       {"a.mp3", "images/ft_audio.png"},
      {"a.doc", "images/ft_doc.png"},     {"a.xls", "images/ft_excel.png"},     {"a.ppt", "images/ft_ppt.png"},
      {"a.xyz", "images/ft_defaultfile.png"}, {"noextension", "images/ft_defaultfile.png"},
  };
  for (const auto& c : cases) EXPECT_EQ(VondSvrTableCell::iconNameForItem(*item(c.name, 0)), c.icon) << c.name;
  // Only the item whose ID matches the player's gets the playing icon; b.mp3 has "id-b.mp3" and
  // keeps the plain audio icon.
  MusicOnlinePlayer::sharedManager().setFileID(std::string("id-a.mp3"));
  EXPECT_EQ(VondSvrTableCell::iconNameForItem(*item("a.mp3", 0)), "images/ft_audio_play.png");
  EXPECT_EQ(VondSvrTableCell::iconNameForItem(*item("b.mp3", 0)), "images/ft_audio.png");
}

TEST_F(FileRowCellTest, BadgesSitAtTheBottomRightByTheActualSizes) {
  const Image badgeD = platform::imageNamed("images/ft_thumbImage_d.png");
  const Image badgeF = platform::imageNamed("images/ft_thumbImage_f.png");
  ASSERT_TRUE(badgeD);
  // Both badges are walked with this one size, so the two images need the same dimensions.
  const double bw = badgeD.size().width, bh = badgeD.size().height;
  // The offset is side minus badge size. For a badge 16 wide, say, side 38 gives 22, while side 10
  // gives -6 and the badge's first six columns fall outside the base.
  for (double side : {38.0, 10.0}) {
    SCOPED_TRACE(side);
    const Image base = solid(side, side, 1, {0, 0, 1, 1});
    for (bool finished : {true, false}) {
      auto cell = makeCell();
      finished ? cell->setImageDownedImage(base) : cell->setImageFailedImage(base);
      const Image& got = cell->imageView()->image();
      // The badge must not enlarge the picture; the asserts also keep the pixel reads below within
      // the image.
      ASSERT_EQ(got.size().width, side);
      ASSERT_EQ(got.size().height, side);
      const Image& mark = finished ? badgeD : badgeF;
      // Every opaque badge pixel that falls inside the base shows as it is
      // (the badge's bottom-right corner on the base's); the top left keeps
      // the base when the badge does not reach it.
      const int ox = int(side - bw), oy = int(side - bh);
      int compared = 0;
      for (int my = 0; my < int(bh); ++my)
        for (int mx = 0; mx < int(bw); ++mx)
          if (mark.pixel(mx, my).a == 255 && ox + mx >= 0 && oy + my >= 0) {
            // Only pixels with alpha 255 are compared, because translucent ones blend with the
            // blue base and would match neither image.
            EXPECT_EQ(got.pixel(ox + mx, oy + my), mark.pixel(mx, my)) << mx << "," << my;
            ++compared;
          }
      // Without this the loops would pass unnoticed if no opaque badge pixel landed inside the
      // base.
      EXPECT_GT(compared, 0);
      if (side > bw) {
        EXPECT_EQ(got.pixel(0, 0), (platform::Rgba{0, 0, 255, 255}));
      }
    }
  }
  // Folders and the playing music icon take no badge.
  auto cell = makeCell();
  auto folder = item("Docs", 0);
  MusicOnlinePlayer::sharedManager().setFileID(std::string("id-p.mp3"));
  cell->setImageViewByFileTypeFinishWithLocalFileItem(*item("p.mp3", 0));
  // Surface identity tells whether a badge was drawn: an unbadged icon is the shared named image
  // itself, a badged one is a different surface.
  EXPECT_EQ(cell->imageView()->image().cairoSurface(), platform::imageNamed("images/ft_audio_play.png").cairoSurface());
  cell->setImageViewByFileTypeFailWithLocalFileItem(*item("a.pdf", 0));
  EXPECT_NE(cell->imageView()->image().cairoSurface(), platform::imageNamed("images/ft_pdf.png").cairoSurface());
  // Runs on the cell that just got the failed badge, so it also shows that the plain call replaces
  // a badged picture.
  cell->setImageViewByFileTypeWithLocalFileItem(*item("a.pdf", 0));
  EXPECT_EQ(cell->imageView()->image().cairoSurface(), platform::imageNamed("images/ft_pdf.png").cairoSurface());
}

TEST_F(FileRowCellTest, ButtonTapPerformsTheActionWithTheRowObject) {
  auto root = std::make_shared<platform::ViewController>();
  // The cell must hang in the window's view tree and be laid out before the driver can tap its
  // button.
  ui.window()->setRootViewController(root);
  auto cell = makeCell();
  cell->setFrame({0, 100, 320, 60});
  root->view()->addSubview(cell);
  ui.settle();
  EXPECT_TRUE(ui.tap(cell->btnOperation()));  // no action: nothing happens
  std::vector<int> got;
  cell->setFileInfoIndexRow(7);
  // The row object must hold exactly an int: any_cast throws std::bad_any_cast for any other type,
  // even another integer type.
  cell->setViewFileAction([&](const std::any& row) { got.push_back(std::any_cast<int>(row)); });
  EXPECT_TRUE(ui.tap(cell->btnOperation()));
  // One entry, from the second tap: the tap made before the action was set is not delivered later.
  EXPECT_EQ(got, std::vector<int>{7});
}

}  // namespace
}  // namespace vond::test
