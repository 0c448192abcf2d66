// The photo grid against the local stand-in: which entries it shows and in
// which order, the tickets it asks for and gives out, the order and timing of
// its thumbnail fetches, leaving and coming back, tickets that cannot be
// paired, hostile names, and how it looks.
#include <gtest/gtest.h>

#include <regex>

#include "platform/core/Localized.h"
#include "platform/ui/Renderer.h"
#include "screens/VondImagePreviewController.h"
#include "shell/UIViewController_CustomTitle.h"
#include "tests/screens/PhotoFixture.h"
#include "tests/support/Golden.h"

namespace vond::test {
namespace {

using platform::Rgba;
using Names = std::vector<std::string>;

constexpr Rgba kRed{220, 30, 30, 255}, kGreen{30, 200, 60, 255}, kBlue{40, 60, 220, 255};
constexpr int kPictureBit = 0x100;

class PhotoGridTest : public PhotoScreensTest {
 protected:
  void SetUp() override {
    PhotoScreensTest::SetUp();
    parent = folder("grid");
    gridLocal = local / "grid";
  }
  void TearDown() override {
    if (grid) runUntil([&] { return !grid->isBusy(); });
    PhotoScreensTest::TearDown();
  }
  std::string picture(const std::string& name, Rgba colour, int width = 120, bool marked = true,
                      bool unchecked = false) {
    TestService::FileOptions o;
    o.prop = marked ? kPictureBit : 0;
    o.uncheckedName = unchecked;
    std::string body = solidJpeg(width, 90, colour, 10 * static_cast<int>(sizeOf.size() + 1));
    sizeOf[name] = static_cast<int64_t>(body.size());
    return svc.createFile(kUser, parent, name, body, o);
  }
  std::shared_ptr<VondImagePreviewController> openGrid() {
    grid = VondImagePreviewController::create(parent, gridLocal.string());
    setCustomTitle(*grid, "grid");
    nav->pushViewController(grid, false);
    return grid;
  }
  // Waits for the listing, the page loader and (after its delay) the rest loader.
  void loadAll() { ASSERT_TRUE(runUntil([&] { return !grid->isBusy(); })); }
  Names shown() {
    Names out;
    for (const auto& e : grid->fileList()) out.push_back(e->fileName());
    return out;
  }
  // The ids of the last ticket request, in the order sent.
  Names ticketIdsSent() {
    Names ids;
    for (const auto& e : svc.requestLog()) {
      if (!e.path.ends_with("/openthumbs")) continue;
      ids.clear();
      std::regex id("fileIds: \"([^\"]*)\"");
      for (std::sregex_iterator it(e.fields.begin(), e.fields.end(), id), end; it != end; ++it) ids.push_back((*it)[1]);
    }
    return ids;
  }
  // The thumbnail reads (kind 1), each named by the picture its ticket is for.
  Names thumbnailReads() {
    Names out;
    for (int64_t size : readsOfKind(1)) {
      std::string name = "?";
      for (const auto& [n, s] : sizeOf)
        if (s == size) name = n;
      out.push_back(name);
    }
    return out;
  }
  platform::Rgba thumbnailColour(const std::string& name) {
    auto img = platform::Image::fromFile(gridLocal / ".thumbcache" / name);
    return img ? img.pixel(img.pixelWidth() / 2, img.pixelHeight() / 2) : Rgba{};
  }
  static bool near(Rgba a, Rgba b) {
    return std::abs(a.r - b.r) < 40 && std::abs(a.g - b.g) < 40 && std::abs(a.b - b.b) < 40;
  }

  std::string parent;
  fs::path gridLocal;
  std::map<std::string, int64_t> sizeOf;
  std::shared_ptr<VondImagePreviewController> grid;
};

TEST_F(PhotoGridTest, ShowsMyPhotosFolderFirstThenFoldersThenMarkedPicturesWithTheirOwnTickets) {
  svc.createFolder(kUser, parent, "recycle");
  std::string album = svc.createFolder(kUser, parent, "Album");
  std::string mine = svc.createFolder(kUser, parent, "iPhonePhoto");
  svc.createFile(kUser, parent, "notes.txt", "text");
  std::string b = picture("b.jpg", kBlue, 130);
  std::string a = picture("a.jpg", kRed, 120);
  picture("c.jpg", kGreen, 140, /*marked=*/false);
  svc.clearLog();
  openGrid();
  loadAll();
  EXPECT_EQ(shown(), (Names{"iPhonePhoto", "Album", "a.jpg", "b.jpg"}));
  EXPECT_EQ(ticketIdsSent(), (Names{mine, a, b}));
  auto list = grid->fileList();
  // The ticket of "iPhonePhoto" (the service gives a folder none) went to
  // Album; each picture got its own, so each thumbnail is its own picture.
  EXPECT_EQ(list[0]->fileToken(), nullptr);
  ASSERT_NE(list[1]->fileToken(), nullptr);
  EXPECT_EQ(list[1]->fileToken()->signKey(), "");
  ASSERT_NE(list[2]->fileToken(), nullptr);
  EXPECT_EQ(list[2]->fileToken()->fileSize(), sizeOf["a.jpg"]);
  EXPECT_EQ(list[3]->fileToken()->fileSize(), sizeOf["b.jpg"]);
  EXPECT_TRUE(near(thumbnailColour("a.jpg"), kRed));
  EXPECT_TRUE(near(thumbnailColour("b.jpg"), kBlue));
  EXPECT_EQ(grid->imageIdList(), (Names{a, b}));
  EXPECT_EQ(grid->numberOfRows(), 2);

  // A picture's tap opens the viewer on that picture among the folder's.
  ui.settle();
  auto slot = grid->tableView()->cellForRowAtIndexPath({0, 0})->contentView()->viewWithTag(1000 + 2);
  ASSERT_TRUE(ui.tap(slot));
  ui.settle();
  auto viewer = std::dynamic_pointer_cast<ImageScrollViewController>(nav->topViewController());
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(viewer->currentPage(), 0u);
  EXPECT_EQ(viewer->fileIds(), (Names{a, b}));
  nav->popViewController(false);
  ui.settle();
  (void)album;
}

TEST_F(PhotoGridTest, FirstTwelveThumbnailsFirstTheRestAfterTheDelayOnlyWhatIsMissingOnReturn) {
  Names names;
  for (int i = 0; i < 31; ++i) {
    char n[16];
    std::snprintf(n, sizeof n, "p%02d.jpg", i);
    names.push_back(n);
    picture(n, i % 2 ? kRed : kBlue, 100 + i);
  }
  svc.clearLog();
  openGrid();
  ASSERT_TRUE(waitReal([&] { return thumbnailReads().size() == 12; }));
  EXPECT_EQ(thumbnailReads(), Names(names.begin(), names.begin() + 12));
  EXPECT_EQ(grid->numberOfRows(), 11);
  EXPECT_EQ(grid->tableView()->numberOfRowsInSection(0), 11);
  // The page loader ends half a second after it began; the rest loader
  // starts a second after that.
  ui.advance(0.5 + 1e-6);
  ui.advance(0.9);
  EXPECT_EQ(thumbnailReads().size(), 12u);
  // The next fetches are slow; the grid is left while they run.
  svc.injectFault("/read", TestService::Fault::Stall, 300, 2);
  ui.advance(0.1 + 1e-6);
  nav->popViewController(false);
  ui.settle();
  ASSERT_TRUE(waitReal([&] { return !grid->isBusy(); }));
  const size_t atLeave = thumbnailReads().size();
  EXPECT_LE(atLeave, 14u);  // what was under way when the grid went
  ui.advance(2.0);
  EXPECT_EQ(thumbnailReads().size(), atLeave);

  // Back again: listed anew, and only the missing thumbnails are fetched.
  nav->pushViewController(grid, false);
  loadAll();
  Names reads = thumbnailReads();
  EXPECT_EQ(reads.size(), 31u);
  Names sorted = reads;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, names);
  // Scrolled to the end the footer counts the pictures.
  for (int i = 0; i < 3; ++i) ui.scroll(grid->tableView(), {0, 300});
  EXPECT_FALSE(grid->loadingLabel()->isHidden());
  EXPECT_EQ(grid->loadingLabel()->text(), platform::localizedFormat("rz_image_view_dir_detail_format", {int64_t{31}}));
}

TEST_F(PhotoGridTest, TicketsOfAnotherCountAreNotUsedAndLocalCopiesGiveTheirOwnThumbnails) {
  picture("a.jpg", kRed);
  picture("b.jpg", kBlue);
  fs::create_directories(gridLocal);
  platform::FileManager::writeAtomically(gridLocal / "a.jpg", solidJpeg(200, 150, kGreen));
  svc.clearLog();
  svc.injectFault("/openthumbs", TestService::Fault::DropLast);
  openGrid();
  loadAll();
  EXPECT_TRUE(readsOfKind(1).empty());
  EXPECT_EQ(grid->fileList()[0]->fileToken(), nullptr);
  EXPECT_TRUE(near(thumbnailColour("a.jpg"), kGreen));  // made from the copy on the device
  EXPECT_FALSE(fs::exists(gridLocal / ".thumbcache" / "b.jpg"));
}

TEST_F(PhotoGridTest, NamesThatAreNoPathComponentWriteNothingAndOpenNothing) {
  picture("../evil.jpg", kRed, 120, true, /*unchecked=*/true);
  picture("a/b.jpg", kBlue, 121, true, true);
  picture("good.jpg", kGreen, 122);
  openGrid();
  loadAll();
  EXPECT_EQ(shown().size(), 3u);
  EXPECT_EQ(grid->imagePathList(), (Names{(gridLocal / "good.jpg").string()}));
  // Only the good picture's thumbnail was written, and nothing outside the grid's folder.
  EXPECT_EQ(filesBelow(home.dir() / "Documents" / kUser / "vond"), (Names{"picture/grid/.thumbcache/good.jpg"}));
  auto list = grid->fileList();
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i]->fileName() == "good.jpg") continue;
    grid->imagePressedWithIndex(i);
    ui.settle();
    EXPECT_EQ(nav->topViewController(), grid) << list[i]->fileName();
  }
}

// Reached by no screen yet (the pickers come with the uploads work), but
// whole: a file handed to the grid is uploaded into its folder, and the
// new-folder prompt makes a folder the next listing shows.
TEST_F(PhotoGridTest, AHandedFileIsUploadedIntoTheFolderAndThePromptMakesAFolder) {
  picture("a.jpg", kRed);
  openGrid();
  loadAll();
  const fs::path picked = home.dir() / "picked.jpg";
  platform::FileManager::writeAtomically(picked, solidJpeg(64, 48, kBlue));
  svc.clearLog();
  grid->finishSelectUploadFile(picked.string());
  ASSERT_TRUE(runUntil([&] { return requestsTo("/closefile") == 1; }));
  ASSERT_TRUE(runUntil([&] {
    auto list = grid->fileList();
    return std::any_of(list.begin(), list.end(),
                       [](const LocalFileItemPtr& e) { return e->fileName() == "picked.jpg" && !e->fileID().empty(); });
  }));
  EXPECT_EQ(platform::FileManager::readFile(gridLocal / "picked.jpg"), platform::FileManager::readFile(picked));
  EXPECT_FALSE(svc.findId(kUser, "/picture/grid/picked.jpg").empty());
  // Handed again: already listed, nothing is sent.
  svc.clearLog();
  grid->finishSelectUploadFile(picked.string());
  ui.settle();
  EXPECT_EQ(requestsTo("/openwrite"), 0);

  grid->popNewForlderAlerw();
  ui.settle();
  ASSERT_TRUE(ui.typeText("Trips"));
  ASSERT_TRUE(ui.tapAlertButton("确定"));
  loadAll();
  EXPECT_EQ(requestsTo("/mkdir"), 1);
  auto names = shown();
  EXPECT_NE(std::find(names.begin(), names.end(), "Trips"), names.end());
}

TEST_F(PhotoGridTest, LooksOnThePhone) {
  svc.createFolder(kUser, parent, "iPhonePhoto");
  svc.createFolder(kUser, parent, "Album");
  picture("a.jpg", kRed, 160);
  picture("b.jpg", kGreen, 90);
  picture("c.jpg", kBlue, 120);
  // A picture whose thumbnail does not decode shows the missing-photo image and its name.
  picture("d.jpg", kRed, 100);
  fs::create_directories(gridLocal / ".thumbcache");
  platform::FileManager::writeAtomically(gridLocal / ".thumbcache" / "d.jpg", "not a picture");
  openGrid();
  loadAll();
  ui.settle();
  expectMatchesGolden(platform::Renderer(1).renderWindow(*ui.window()), VOND_GOLDEN_DIR, "grid_phone");
}

}  // namespace
}  // namespace vond::test
