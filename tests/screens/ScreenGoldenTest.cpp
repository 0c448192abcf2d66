// Golden pictures of the folder and download screens as the user sees them
// inside the tabs (phone, scale 1, the application's bar image): the root, a
// folder of mixed rows, and the download list with a running and a failed
// download above the history.
#include <chrono>

#include "client/DatabaseManager.h"
#include "platform/ui/Renderer.h"
#include "tests/client/DataFixture.h"
#include "tests/screens/ScreenFixture.h"
#include "tests/support/Golden.h"
#include "shell/UINavigationBar_CustomImage.h"

namespace vond::test {
namespace {

namespace fs = std::filesystem;

class ScreenGoldenTest : public ScreenTest {
 protected:
  // Every bar draws the application's image, as the program sets it up.
  void SetUp() override {
    ScreenTest::SetUp();
    installNavigationBarCustomImage();
  }
  void TearDown() override {
    removeNavigationBarCustomImageForTests();
    ScreenTest::TearDown();
  }
  // Fixed dates, so the pictures do not depend on the day they are drawn.
  static int64_t may2013(int day) {
    using namespace std::chrono;
    return duration_cast<milliseconds>(sys_days(year(2013) / 5 / day).time_since_epoch()).count() + 12 * 3600 * 1000;
  }
  std::string dated(const std::string& parent, const std::string& name, const std::string& body, int day) {
    TestService::FileOptions o;
    o.opTime = may2013(day);
    return svc.createFile(user, parent, name, body, o);
  }
  void expectTabsMatch(const std::string& name) {
    ui.settle();
    Application::shared().layoutWindows();
    expectMatchesGolden(platform::Renderer(1).render(*tabs->view()), VOND_GOLDEN_DIR, name);
  }
};

TEST_F(ScreenGoldenTest, RootFolder) {
  auto root = showRoot();
  ASSERT_EQ(root->fileList().size(), 5u);
  expectTabsMatch("folder_root");
}

TEST_F(ScreenGoldenTest, FolderWithMixedRows) {
  const std::string docs = svc.findId(user, "/document");
  svc.createFolder(user, docs, "Reports");
  dated(docs, "manual.pdf", std::string(250000, 'p'), 2);
  dated(docs, "notes.txt", "notes", 3);
  dated(docs, "running.doc", std::string(80000, 'r'), 4);
  dated(docs, "failed.xls", std::string(40000, 'f'), 5);
  fs::create_directories(vondDir() / "document");
  platform::FileManager::writeAtomically(vondDir() / "document/notes.txt", "notes");
  auto screen = showFolder("/document");
  ASSERT_EQ(screen->fileList().size(), 5u);
  // One of its files downloads, another failed: the folder rows draw them
  // as files not yet on the device (the download tab shows their state).
  for (const auto& e : screen->fileList()) {
    if (e->fileName() == "running.doc") e->setUploadType(TransferStateDownloading);
    if (e->fileName() == "failed.xls") e->setUploadType(TransferStateWaitingRetry);
  }
  screen->tableView()->reloadData();
  expectTabsMatch("folder_mixed_rows");
}

TEST_F(ScreenGoldenTest, DownloadListWithBothSections) {
  showTabs(std::make_shared<platform::ViewController>());
  auto item = [&](const std::string& name, int state, uint64_t size, int day) {
    auto it = LocalFileItem::initWithLocalPath(vondDir().string());
    it->setFileName(name);
    it->setFileID("id-" + name);
    it->setFileSize(size);
    it->setFileModifyTime(static_cast<uint64_t>(may2013(day)));
    it->setFileSavePath((vondDir() / name).string());
    it->setLocalID(LocalFileItem::generateLocalIDWithPath(it->fileSavePath()));
    it->setUploadType(state);
    it->setIsDown(true);
    return it;
  };
  // The head downloads (no transfer runs: its row only shows the progress).
  auto running = item("movie.mp4", TransferStateDownloading, 52428800, 6);
  running->setProgress(0.42f);
  auto failed = item("sheet.xls", TransferStateWaitingRetry, 40960, 5);
  auto queued = item("slides.ppt", TransferStateQueuedDownload, 1048576, 4);
  lists->downloadWaitingList()->assign({running, failed, queued});
  fs::create_directories(vondDir());
  auto done = item("report.pdf", TransferStateDone, 250000, 2);
  auto photo = item("beach.jpg", TransferStateDone, 4321, 1);
  platform::FileManager::writeAtomically(done->fileSavePath(), "pdf");
  platform::FileManager::writeAtomically(photo->fileSavePath(), jpegBytes(60, 40, 30));
  // The photo's list thumbnail is there already (nothing is fetched).
  fs::create_directories(vondDir() / ".thumbcache");
  platform::FileManager::writeAtomically(vondDir() / ".thumbcache/beach.jpg", jpegBytes(60, 40, 30));
  lists->downloadList()->assign({done, photo});
  tabs->setSelectedIndex(2);
  ui.settle();
  expectTabsMatch("download_list");
}

}  // namespace
}  // namespace vond::test
