// The folder and download screens inside the whole application: the
// program's factory puts the root folder into the first tab and the download
// list into the third once the user is signed in.
#include <gtest/gtest.h>

#include "app/VondScreens.h"
#include "platform/core/AppEnvironment.h"
#include "screens/VondDownloadListViewController.h"
#include "screens/VondSvrListViewController.h"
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

}  // namespace
}  // namespace vond::test
