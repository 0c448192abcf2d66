// Sign-out from the settings tab of the signed-in application, against the
// local stand-in: what each choice keeps and removes, that the running
// transfer stops and the tabs go with their screens before anything of the
// user's is removed, that no sign-in follows, and the analytics events.
#include <gtest/gtest.h>

#include <algorithm>

#include "client/DatabaseManager.h"
#include "client/DatasourceManager.h"
#include "client/LocalFileItem.h"
#include "client/ResourceManager.h"
#include "client/VondSvrManager.h"
#include "platform/core/AppEnvironment.h"
#include "platform/core/FileManager.h"
#include "platform/core/Localized.h"
#include "shell/RegisterViewController.h"
#include "shell/SettingViewController.h"
#include "tests/support/AppHarness.h"
#include "tests/support/TestService.h"

namespace vond::test {
namespace {

namespace fs = std::filesystem;
using platform::localized;

// Signs a user in through the whole application, signs out from the settings tab and checks what
// is left in the settings, on disk, on screen and in the service's log. SetUp brings the
// application to the settings screen, signOut taps the row and one answer of the sheet, and the
// tests then look at the results. The fixture's own pointers keep the tabs and the settings screen
// alive, so a test that checks their release must reset them first. The last test stands outside
// the fixture and starts with nobody signed in.
class SignOutTest : public ::testing::Test {
 protected:
  // Signs in with a password and no session, so the launch accounts for one /login request. A
  // failed ASSERT here keeps the test body from running.
  void SetUp() override {
    ASSERT_TRUE(svc.isRunning()) << svc.startError();
    ASSERT_TRUE(svc.createAccount("alice", "pw-alice", 20));
    AppHarness::Options o;
    o.user = "alice";
    o.password = "pw-alice";
    app = std::make_unique<AppHarness>(o);
    app->launch();
    ASSERT_TRUE(app->waitForTabs());
    tabs = app->shownTabs();
    // Lets the transition to the tabs finish before another tab is selected. Index 3 is the
    // settings tab.
    app->ui().settle();
    tabs->userSelect(3);
    auto nav = std::dynamic_pointer_cast<NavigationController>(tabs->selectedViewController());
    ASSERT_TRUE(nav);
    settings = std::dynamic_pointer_cast<SettingViewController>(nav->viewControllers().front());
    ASSERT_TRUE(settings);
    // Waits for the first refresh of the screen, so that sign-out starts from a loaded settings
    // page.
    ASSERT_TRUE(app->runUntil([&] { return settings->refreshesShown() > 0; }));
  }
  // The sign-out row, then one of its two answers.
  void signOut(const std::string& answerKey) {
    auto table = settings->tableView();
    // Cells are made during layout, so without this the row might have no cell to tap yet.
    table->layoutIfNeeded();
    // An ASSERT in a helper leaves only the helper. Callers therefore wrap signOut in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    ASSERT_TRUE(app->ui().tap(table->cellForRowAtIndexPath({1, 1})));
    auto sheet = app->ui().shownSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(app->ui().buttonTitles(*sheet),
              (std::vector<std::string>{localized("rz_setting_logout_delete_data"),
                                        localized("rz_setting_logout_only"),
                                        localized("rz_common_alert_cancel")}));
    ASSERT_TRUE(app->ui().tapSheetButton(localized(answerKey)));
  }
  // Matches the path alone or behind "/3": asking for "/read" finds both "/read" and "/3/read".
  std::vector<TestService::LogEntry> requestsTo(const std::string& path) {
    std::vector<TestService::LogEntry> out;
    for (auto& e : svc.requestLog())
      if (e.path == path || e.path == "/3" + path) out.push_back(e);
    return out;
  }
  // Gives the sign-in paths in the order of the log, so its size can be compared before and after
  // a sign-out.
  std::vector<std::string> signInRequests() {
    std::vector<std::string> out;
    for (const auto& e : svc.requestLog())
      if (e.path == "/login" || e.path == "/relogin") out.push_back(e.path);
    return out;
  }
  // Returns the events from the first occurrence of the given one to the end, which drops those of
  // the launch. If the event never came, the list is empty and the comparison fails.
  std::vector<std::string> eventsFrom(const std::string& first) {
    auto all = app->analytics();
    auto it = std::find(all.begin(), all.end(), first);
    return {it, all.end()};
  }

  // Members are destroyed in reverse order, so the application goes before the service it talks
  // to. Keep svc first.
  TestService svc;
  std::unique_ptr<AppHarness> app;
  std::shared_ptr<TabBarController> tabs;
  std::shared_ptr<SettingViewController> settings;
};

TEST_F(SignOutTest, OnlyKeepsTheNameForgetsTheSecretsAndTakesTheTabsAwayWithoutSigningInAgain) {
  std::weak_ptr<TabBarController> weakTabs = tabs;
  std::weak_ptr<SettingViewController> weakSettings = settings;
  auto before = signInRequests().size();
  ASSERT_NO_FATAL_FAILURE(signOut("rz_setting_logout_only"));
  // The fixture's own references have to go, or the weak pointers below could never expire.
  tabs.reset();
  settings.reset();
  auto& stored = ResourceManager::sharedManager();
  EXPECT_EQ(stored.userName(), "alice");
  EXPECT_EQ(stored.userPassword(), std::nullopt);
  EXPECT_EQ(stored.vondSessionID(), std::nullopt);
  EXPECT_TRUE(VondSvrManager::sharedManager().sessionID().empty());
  EXPECT_FALSE(app->shownTabs());
  EXPECT_EQ(app->delegate()->tabBarController(), nullptr);
  // Gives the dismissal time to release the screens, and an automatic sign-in time to show itself
  // if there were one.
  app->ui().advance(5);
  EXPECT_TRUE(weakTabs.expired());  // the tabs and their screens are gone
  EXPECT_TRUE(weakSettings.expired());
  EXPECT_FALSE(app->login()->isAutoLogin());
  EXPECT_EQ(signInRequests().size(), before);  // no automatic sign-in follows
  // Sign-out is purely local: no request tells the service about it.
  EXPECT_TRUE(requestsTo("/logout").empty());
  // The form shows the kept name and an empty password.
  EXPECT_FALSE(app->login()->viewLoginUI()->isHidden());
  EXPECT_EQ(app->login()->textUserField()->text(), "alice");
  EXPECT_EQ(app->login()->textPassField()->text(), "");
  EXPECT_EQ(
      eventsFrom("more/cellOfLogoutAccount"),
      (std::vector<std::string>{"more/cellOfLogoutAccount", "more_cellOfdeleteAccount",
                                "more_alertOfTheSecondIndex", "logoutAlert/logoutLoginState"}));
}

TEST_F(SignOutTest,
       DeleteLeavesOnlyAnEmptyDatabaseInThatUsersFolderAndNoOtherUsersFolderIsTouched) {
  fs::path docs = AppEnvironment::shared().documents();
  // Covers a document, a thumbnail, a hidden upload folder and a plist for alice, with two files
  // of bob's as the control. Each file contains its own relative path, so an untouched one can be
  // recognised by its content.
  for (const char* f :
       {"alice/vond/document/a.txt", "alice/vond/document/.thumbcache/a.txt",
        "alice/.waiting_upload/p.jpg", "alice/homedata.plist", "bob/vond.db", "bob/vond/b.txt"}) {
    ASSERT_TRUE(FileManager::createDirectories((docs / f).parent_path()));
    ASSERT_TRUE(FileManager::writeAtomically(docs / f, f));
  }
  {
    // The block closes this database before the sign-out removes the file under it.
    DatabaseManager db;  // alice's, with a history row
    auto item = LocalFileItem::create();
    item->setFileName("a.txt");
    item->setFileSavePath((docs / "alice/vond/document/a.txt").string());
    ASSERT_TRUE(db.insertDownloadFileItem(*item));
  }
  ASSERT_NO_FATAL_FAILURE(signOut("rz_setting_logout_delete_data"));
  app->ui().advance(1);
  // The planted files are gone and just a database is left. The empty lists read below show that
  // it is not the old one with its history row.
  EXPECT_EQ(FileManager::contentsOfDirectory(docs / "alice"),
            (std::vector<std::string>{"vond.db"}));
  EXPECT_EQ(ResourceManager::sharedManager().userName(), std::nullopt);
  EXPECT_EQ(ResourceManager::sharedManager().userPassword(), std::nullopt);
  EXPECT_EQ(FileManager::readFile(docs / "bob/vond.db"), "bob/vond.db");
  EXPECT_EQ(FileManager::readFile(docs / "bob/vond/b.txt"), "bob/vond/b.txt");
  {
    ResourceManager::sharedManager().setUserName("alice");  // to open her new database
    DatabaseManager db;
    std::vector<LocalFileItemPtr> rows;
    db.getDownloadFileList(rows);
    db.getUploadFileList(rows);
    db.getWaitUploadList(rows);
    db.getWaitDownloadList(rows);
    EXPECT_TRUE(rows.empty());
    // Puts the name back to none, because the checks below expect an empty form and no further
    // sign-in.
    ResourceManager::sharedManager().setUserName(std::nullopt);
  }
  EXPECT_FALSE(app->shownTabs());
  app->ui().advance(5);
  // The 5 s have passed, so a sign-in started by the sign-out would have been counted.
  EXPECT_TRUE(signInRequests().size() == 1u);  // the launch's only
  EXPECT_EQ(app->login()->textUserField()->text(), "");
  EXPECT_EQ(
      eventsFrom("more/cellOfLogoutAccount"),
      (std::vector<std::string>{"more/cellOfLogoutAccount", "more_cellOfdeleteAccount",
                                "more_alertOfTheFirstIndex", "logoutAlert/logoutAndClearData"}));
}

TEST_F(SignOutTest, TheRunningDownloadStopsAndIsNotFinishedAfterwards) {
  std::string docs = svc.findId("alice", "/document");
  ASSERT_FALSE(svc.createFile("alice", docs, "big.bin", std::string(256 * 1024, 'b')).empty());
  fs::path folder = AppEnvironment::shared().documents() / "alice" / "vond" / "document";
  auto entries =
      VondSvrManager::sharedManager().listSvrProc<LocalFileItem>(docs, 0, folder.string());
  ASSERT_TRUE(entries && entries->size() == 1u);
  auto item = entries->front();
  // The item is prepared by hand: it needs its save path and the queued state before it joins the
  // waiting list and is started.
  item->setFileSavePath((folder / "big.bin").string());
  item->setUploadType(TransferStateQueuedDownload);
  // The block node holds its answer back, so the download is running at sign-out.
  ASSERT_TRUE(svc.injectFault("/read", TestService::Fault::Stall, 1500));
  auto lists = DatasourceManager::sharedManager();
  ASSERT_TRUE(lists);
  lists->downloadWaitingList()->insert(0, item);
  item->beginDownload();
  // The wait ends on either sign of a started download. The assertion after it insists on the
  // running state, since a sign-out before that would test nothing.
  ASSERT_TRUE(app->runUntil([&] {
    return !requestsTo("/read").empty() || item->uploadType() == TransferStateDownloading;
  }));
  ASSERT_EQ(item->uploadType(), TransferStateDownloading);
  ASSERT_NO_FATAL_FAILURE(signOut("rz_setting_logout_only"));
  // The condition is never true, so this runs for the full 3 s and its result says nothing.
  app->runUntil([] { return false; }, 3);  // past the held answer
  // The test still holds the item, so its state can be read after the tabs and lists have gone.
  // Neither the final state, the file nor a /closefile request may appear once the held answer
  // arrives.
  EXPECT_NE(item->uploadType(), TransferStateDone);
  EXPECT_FALSE(FileManager::exists(folder / "big.bin"));
  EXPECT_TRUE(requestsTo("/closefile").empty());
}

// Registration through the sign-in screen: after a success and the finish
// button the sign-in form shows the new account.
TEST(RegisterFromSignInTest, SignInFormShowsTheRegisteredAccount) {
  TestService svc;
  AppHarness app;
  app.launch();
  auto login = app.login();
  ResourceManager::sharedManager().setRegSwitch(true);
  login->viewWillAppear(false);
  ASSERT_TRUE(app.ui().tap(login->btnRegButoon()));
  // The sheet has to finish its transition before its fields and buttons are used.
  app.ui().settle();
  auto nav = std::dynamic_pointer_cast<NavigationController>(login->presentedViewController());
  ASSERT_TRUE(nav);
  auto reg = std::dynamic_pointer_cast<RegisterViewController>(nav->viewControllers().front());
  ASSERT_TRUE(reg);
  reg->textUserField()->setText("13900000001");
  reg->textPassField()->setText("secret9");
  reg->textRePassField()->setText("secret9");
  // Calls the button's handler directly. The half second after it leaves time for the reply and
  // the change to the success page.
  reg->onclickRegester();
  app.ui().advance(0.5);
  ASSERT_FALSE(reg->viewProcessUI()->isHidden());  // the success page
  ASSERT_TRUE(app.ui().tap(reg->navigationItem()->rightBarButtonItem()->barView()));
  app.ui().settle();
  EXPECT_EQ(login->presentedViewController(), nullptr);
  // Nothing was typed into the sign-in form, so both values must have come from the registration
  // screen.
  EXPECT_EQ(login->textUserField()->text(), "13900000001");
  EXPECT_EQ(login->textPassField()->text(), "secret9");
}

}  // namespace
}  // namespace vond::test
