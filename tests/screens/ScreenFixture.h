#pragma once
// The screens' test set-up: a fresh home with a signed-in user, the local
// stand-in with that account and a session the service client holds, the
// transfer lists, the UI driver on the virtual clock, recorded movie
// backends and open-in handlers, and English texts. The main tabs are
// stood in for by a tab bar of three navigation controllers (folder, an
// empty uploads tab, downloads), as the application arranges them.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "client/DatasourceManager.h"
#include "client/ResourceManager.h"
#include "client/VondSvrManager.h"
#include "platform/core/AppEnvironment.h"
#include "platform/core/FileManager.h"
#include "platform/core/Localized.h"
#include "platform/core/RunLoop.h"
#include "platform/net/Reachability.h"
#include "platform/ui/DocumentInteraction.h"
#include "platform/ui/MoviePlayer.h"
#include "screens/VondDownloadListViewController.h"
#include "screens/VondSvrListViewController.h"
#include "screens/VondSvrTableCell.h"
#include "tests/client/ClientTestHome.h"
#include "tests/support/TestService.h"
#include "tests/support/UiDriver.h"

namespace vond::test {

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::setLanguageForTests("en");
    platform::Reachability::setOverrideForTests(true);
    ResourceManager::sharedManager().setUserName(user);
    VondSvrManager::sharedManager().resetForTests();
    ASSERT_TRUE(svc.isRunning()) << svc.startError();
    ASSERT_TRUE(svc.createAccount(user, "pw-" + user));
    const std::string sid = svc.newSession(user);
    ASSERT_FALSE(sid.empty());
    VondSvrManager::sharedManager().setSessionID(sid);
    lists = DatasourceManager::create();
    DatasourceManager::setSharedManager(lists);
    platform::setMovieBackendFactory([this] {
      auto b = std::make_shared<platform::RecordingMovieBackend>();
      movies.push_back(b);
      return b;
    });
    handlers = std::make_shared<platform::RecordedOpenInHandlers>();
    platform::setOpenInHandlerSource(handlers);
    svc.clearLog();
  }
  void TearDown() override {
    // A download still running would hold the transfer slot into the next
    // test of the same process, whose queue would then never start.
    VondSvrManager::sharedManager().cancelReadRequest();
    waitFor([] { return !VondSvrManager::sharedManager().isInDownOrUploadProcess(); }, 20);
    tabs.reset();
    platform::setMovieBackendFactory(nullptr);
    platform::setOpenInHandlerSource(nullptr);
    platform::Reachability::setOverrideForTests(std::nullopt);
    platform::RunLoop::main().resetForTests();
    if (lists) lists->waitForLoaders();
    DatasourceManager::setSharedManager(nullptr);
    lists.reset();
    VondSvrManager::sharedManager().resetForTests();
    platform::setLanguageForTests("");
  }

  std::filesystem::path userDir() const { return platform::AppEnvironment::shared().documents() / user; }
  std::filesystem::path vondDir() const { return userDir() / "vond"; }

  // The main tabs: the folder screen as tab 0 and the download list as
  // tab 2 (made now, so its queue runs), each in its navigation controller.
  void showTabs(std::shared_ptr<platform::ViewController> folderRoot) {
    folderNav = platform::NavigationController::withRoot(std::move(folderRoot));
    downloads = VondDownloadListViewController::create();
    downloadNav = platform::NavigationController::withRoot(downloads);
    tabs = std::make_shared<platform::TabBarController>();
    tabs->setViewControllers({folderNav, platform::NavigationController::withRoot(std::make_shared<platform::ViewController>()),
                              downloadNav});
    ui.window()->setRootViewController(tabs);
    ui.settle();
  }
  // The root folder screen as the first tab makes it.
  std::shared_ptr<VondSvrListViewController> showRoot() {
    auto root = VondSvrListViewController::initWithSvrForderID("/", vondDir().string(), 0);
    showTabs(root);
    listed(*root);
    return root;
  }
  // A folder screen as a push from a home folder makes it (scrolling on,
  // an ordinary listing), shown as tab 0's root.
  std::shared_ptr<VondSvrListViewController> showFolder(const std::string& path) {
    auto screen = VondSvrListViewController::initWithSvrForderID(svc.findId(user, path), (vondDir() / path.substr(1)).string(), 0);
    screen->tableView()->setScrollEnabled(true);
    screen->setTableListType(VondSvrListViewController::SvrListTypeFile);
    showTabs(screen);
    listed(*screen);
    return screen;
  }

  // Runs the loop until done() holds, for at most `seconds` of real time:
  // the queue's repeating tick moves the virtual clock on much faster than
  // the stand-in answers.
  bool waitFor(const std::function<bool()>& done, double seconds = 30) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline)
      if (platform::RunLoop::main().runUntil(done, 0.5)) return true;
    return done();
  }
  // No listing is scheduled, running or about to be scheduled by an
  // appearance: the rows stay what they are until something happens.
  bool listed(const VondSvrListViewController& screen) {
    return waitFor([&] {
      for (const auto& t : screen.threadList())
        if (!t->isFinished()) return false;
      return !screen.isInitList();
    });
  }
  // The title texts of the table's rows on screen, top to bottom.
  static std::vector<std::string> rowTitles(platform::TableView& table) {
    std::vector<std::string> out;
    for (const auto& p : table.indexPathsForVisibleRows())
      if (auto cell = std::dynamic_pointer_cast<VondSvrTableCell>(table.cellForRowAtIndexPath(p)))
        out.push_back(cell->titleLabel()->text());
    return out;
  }
  std::shared_ptr<VondSvrTableCell> cellNamed(platform::TableView& table, const std::string& title) {
    for (const auto& p : table.indexPathsForVisibleRows())
      if (auto cell = std::dynamic_pointer_cast<VondSvrTableCell>(table.cellForRowAtIndexPath(p)))
        if (cell->titleLabel()->text() == title) return cell;
    return nullptr;
  }
  std::vector<TestService::LogEntry> requests(const std::string& path) {
    std::vector<TestService::LogEntry> out;
    for (auto& e : svc.requestLog())
      if (e.path == path) out.push_back(e);
    return out;
  }
  static std::vector<std::string> names(const std::vector<LocalFileItemPtr>& list) {
    std::vector<std::string> out;
    for (const auto& e : list) out.push_back(e->fileName());
    return out;
  }
  static std::string localized(const std::string& key) { return platform::localized(key); }

  std::string user = "alice";
  ClientTestHome home;
  TestService svc;
  UiDriver ui;
  std::shared_ptr<DatasourceManager> lists;
  std::vector<std::shared_ptr<platform::RecordingMovieBackend>> movies;
  std::shared_ptr<platform::RecordedOpenInHandlers> handlers;
  std::shared_ptr<platform::TabBarController> tabs;
  std::shared_ptr<platform::NavigationController> folderNav, downloadNav;
  std::shared_ptr<VondDownloadListViewController> downloads;
};

}  // namespace vond::test
