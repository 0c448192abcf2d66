// The folder and download screens inside the whole application: the
// program's factory puts the root folder into the first tab and the download
// list into the third once the user is signed in.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/VondScreens.h"
#include "client/DatasourceManager.h"
#include "platform/core/AppEnvironment.h"
#include "platform/core/FileManager.h"
#include "platform/core/Localized.h"
#include "screens/VondDownloadListViewController.h"
#include "screens/VondSvrListViewController.h"
#include "screens/VondSvrTableCell.h"
#include "tests/support/AppHarness.h"
#include "tests/support/TestService.h"

namespace vond::test {
namespace {

template <class T>
std::shared_ptr<T> tabRoot(VondTabBarController& tabs, size_t index) {
  auto nav = std::dynamic_pointer_cast<platform::NavigationController>(tabs.viewControllers().at(index));
  if (!nav || nav->viewControllers().empty()) return nullptr;
  return std::dynamic_pointer_cast<T>(nav->viewControllers().front());
}

TEST(AppTabsTest, FirstTabListsTheRootAndTheThirdRunsTheDownloadQueue) {
  TestService svc;
  ASSERT_TRUE(svc.createAccount("alice", "pw-alice"));
  AppHarness::Options options;
  options.user = "alice";
  options.password = "pw-alice";
  AppHarness app(options);
  app::installScreens();
  app.launch();
  ASSERT_TRUE(app.waitForTabs());
  auto tabs = app.shownTabs();
  ASSERT_EQ(tabs->viewControllers().size(), 4u);
  auto root = tabRoot<VondSvrListViewController>(*tabs, 0);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->svrFolderId(), "/");
  EXPECT_EQ(root->localPath(), (platform::AppEnvironment::shared().documents() / "alice" / "vond").string());
  EXPECT_EQ(root->partitionID(), 0);
  EXPECT_TRUE(app.runUntil([&] { return root->fileList().size() == 5; }));
  auto downloads = tabRoot<VondDownloadListViewController>(*tabs, 2);
  ASSERT_NE(downloads, nullptr);
  ASSERT_NE(downloads->timer(), nullptr);
  EXPECT_TRUE(downloads->timer()->isValid());
  VondScreenFactory::install(nullptr);
}

// After a sign-out the queue sends nothing, not even for the download that
// was running; signing in again picks the waiting downloads up, the one that
// was running included.
TEST(AppTabsTest, NoQueueRequestFollowsASignOutAndTheNextSignInResumes) {
  TestService svc;
  ASSERT_TRUE(svc.createAccount("alice", "pw-alice"));
  const std::string docs = svc.findId("alice", "/document");
  svc.createFile("alice", docs, "a.txt", std::string(30000, 'a'));
  svc.createFile("alice", docs, "b.txt", std::string(30000, 'b'));
  AppHarness::Options options;
  options.user = "alice";
  options.password = "pw-alice";
  AppHarness app(options);
  app::installScreens();
  app.launch();
  ASSERT_TRUE(app.waitForTabs());
  auto& ui = app.ui();
  auto tabs = app.shownTabs();
  auto root = tabRoot<VondSvrListViewController>(*tabs, 0);
  ASSERT_NE(root, nullptr);
  auto cellNamed = [&](VondSvrListViewController& screen, const std::string& title) -> std::shared_ptr<VondSvrTableCell> {
    for (const auto& p : screen.tableView()->indexPathsForVisibleRows())
      if (auto c = std::dynamic_pointer_cast<VondSvrTableCell>(screen.tableView()->cellForRowAtIndexPath(p)))
        if (c->titleLabel()->text() == title) return c;
    return nullptr;
  };
  const std::string documents = platform::localized("rz_vond_dir_my_document");
  ASSERT_TRUE(app.runUntil([&] { return cellNamed(*root, documents) != nullptr; }));
  ASSERT_TRUE(ui.tap(cellNamed(*root, documents)));
  ui.settle();
  auto nav = std::dynamic_pointer_cast<platform::NavigationController>(tabs->viewControllers()[0]);
  auto folder = std::dynamic_pointer_cast<VondSvrListViewController>(nav->topViewController());
  ASSERT_NE(folder, nullptr);
  ASSERT_TRUE(svc.injectFault("/read", TestService::Fault::Stall, 1500));
  for (const char* name : {"a.txt", "b.txt"}) {
    ASSERT_TRUE(app.runUntil([&] { return !folder->isInitList() && cellNamed(*folder, name) != nullptr; })) << name;
    ASSERT_TRUE(ui.tap(cellNamed(*folder, name))) << name;
    ui.advance(0.5 + 1e-6);
  }
  auto waiting = DatasourceManager::sharedManager()->downloadWaitingList();
  ASSERT_EQ(waiting->size(), 2u);
  auto a = *waiting->front();
  ASSERT_TRUE(app.runUntil([&] { return a->uploadType() == TransferStateDownloading; }));
  ui.advance(0.3);  // its read is on its way, held by the stall
  folder.reset();
  root.reset();

  tabs.reset();
  ASSERT_TRUE(app.signOutFromSettings());
  svc.clearLog();
  svc.clearFaults();
  ui.advance(3.0);
  app.runUntil([] { return false; }, 2.0);
  for (const auto& e : svc.requestLog())
    EXPECT_FALSE(e.fault.empty()) << "after the sign-out: " << e.server << " " << e.path;  // only the stalled read

  // The next sign-in downloads both.
  ASSERT_TRUE(app.signInWithForm("alice", "pw-alice"));
  ASSERT_TRUE(app.waitForTabs());
  const auto vond = platform::AppEnvironment::shared().documents() / "alice" / "vond" / "document";
  // The lists are emptied and loaded again after the sign-in, and a finished
  // download leaves the waiting list as its file takes its name: wait for both
  // files in the history.
  auto lists = DatasourceManager::sharedManager();
  ASSERT_TRUE(app.runUntil(
      [&] {
        return lists->downloadList()->size() == 2 && lists->downloadWaitingList()->empty() &&
               std::filesystem::exists(vond / "a.txt") && std::filesystem::exists(vond / "b.txt");
      },
      30))
      << [&] {
           std::string s;
           for (const auto& e : lists->downloadWaitingList()->snapshot())
             s += e->fileName() + " in state " + std::to_string(e->uploadType()) + "; ";
           return s;
         }();
  EXPECT_TRUE(platform::FileManager::readFile(vond / "a.txt") == std::string(30000, 'a'));
  EXPECT_TRUE(platform::FileManager::readFile(vond / "b.txt") == std::string(30000, 'b'));
  VondScreenFactory::install(nullptr);
}

}  // namespace
}  // namespace vond::test
