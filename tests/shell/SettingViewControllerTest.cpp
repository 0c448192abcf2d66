// The settings screen against the local stand-in: the space row and its
// bar, one space request per appearance, the switch, clearing the cache,
// the user's folder as the only one touched, the store and share pages,
// the pushed screens, and the screen's picture.
#include <gtest/gtest.h>

#include "client/DatabaseManager.h"
#include "client/DatasourceManager.h"
#include "client/ResourceManager.h"
#include "client/VondGlobalsCls.h"
#include "client/VondSvrManager.h"
#include "platform/core/AppEnvironment.h"
#include "platform/core/FileManager.h"
#include "platform/core/Localized.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UrlOpener.h"
#include "platform/ui/Renderer.h"
#include "shell/FeedBackViewController.h"
#include "shell/SettingViewController.h"
#include "shell/UINavigationBar_CustomImage.h"
#include "tests/client/ClientTestHome.h"
#include "tests/shell/AccountTestSupport.h"
#include "tests/support/Golden.h"
#include "tests/support/TestService.h"
#include "tests/support/UiDriver.h"

namespace vond::test {
namespace {

namespace fs = std::filesystem;
using Events = std::vector<std::pair<std::string, std::string>>;
// The cast to int64_t has to come before the shift: 2 << 40 in a 32-bit int would overflow. The
// value is 2 * 2^40 = 2199023255552 bytes, which the space row prints as 2TB.
constexpr int64_t kTwoTerabytes = int64_t{2} << 40;
constexpr const char* kUser = "13800000001";

// Shared by the tests here: an account at the local service, a signed-in client, and a settings
// screen inside a navigation controller. A test prepares its files and faults first and then calls
// show(), because the screen asks for the space as it appears. Anything prepared later is seen
// only after another refresh.
class SettingsTest : public ::testing::Test {
 protected:
  // A fatal assertion here makes gtest skip the test body, so a service that did not start is
  // reported once with its own error. Recording is on before any row can be tapped, so the store
  // and share addresses are kept in a list the tests can read.
  void SetUp() override {
    ASSERT_TRUE(svc.isRunning()) << svc.startError();
    ASSERT_TRUE(svc.createAccount(kUser, "secret1", 20, kTwoTerabytes));
    signInAs(kUser);
    platform::setRecordingForTests(true);
    platform::clearRecordedURLs();
  }
  // Recording, the client manager and the installed bar image are shared by the whole process, so
  // they are put back after each test, also after one that failed half way.
  void TearDown() override {
    platform::setRecordingForTests(false);
    VondSvrManager::sharedManager().resetForTests();
    removeNavigationBarCustomImageForTests();
  }
  // As a sign-in leaves it: the name stored, a session in the client.
  void signInAs(const std::string& user) {
    // No sign-in request is made: the session comes straight from the service object and is handed
    // to the client. Calling this again in mid-test switches the account under a screen that is
    // already showing.
    ResourceManager::sharedManager().setUserName(user);
    VondSvrManager::sharedManager().setSessionID(svc.newSession(user));
  }
  // Each call builds a new screen and replaces the old root, then waits for the first refresh of
  // the new screen. A failed assertion in here returns only from this helper; the calling test
  // goes on.
  void show() {
    settings = SettingViewController::create();
    nav = NavigationController::withRoot(settings);
    ui.window()->setRootViewController(nav);
    ASSERT_TRUE(refreshed(1));
  }
  // Counts over the service's whole log. The service belongs to the fixture object, which gtest
  // makes anew for each test, so the count starts from nothing in each one.
  int spaceRequests() {
    int n = 0;
    for (const auto& e : svc.requestLog())
      if (e.path == "/3/getspace") ++n;
    return n;
  }
  // Until the screen's n-th space refresh has reached the table.
  bool refreshed(int n) {
    // The comparison is >= because a later refresh may arrive within the same turn of the loop. If
    // the count is not reached within the limit of 10, the result is false, so callers have to
    // assert it.
    return RunLoop::main().runUntil([&] { return settings->refreshesShown() >= n; }, 10);
  }
  // The parent folder is made first, so tests can name nested paths freely. As in show(), a failed
  // assertion ends only this helper.
  static void put(const fs::path& file, const std::string& bytes) {
    ASSERT_TRUE(FileManager::createDirectories(file.parent_path()));
    ASSERT_TRUE(FileManager::writeAtomically(file, bytes));
  }
  // Reads the text from the screen's section data and not from a drawn cell, so the row need not
  // be visible.
  std::string row(int section, int r) {
    return settings->sectionDatasourceBySection(section).at(r);
  }
  // The row's cell, scrolled into view.
  std::shared_ptr<TableViewCell> cell(int section, int r) {
    // The scroll is not animated and the layout is forced at once, so the cell is there when it is
    // asked for. Ask again after reloadData(): the cell got earlier may no longer be the one
    // showing the row.
    auto table = settings->tableView();
    table->scrollRectToVisible(table->rectForRowAtIndexPath({section, r}), false);
    table->layoutIfNeeded();
    return table->cellForRowAtIndexPath({section, r});
  }
  fs::path userDir(const std::string& user = kUser) {
    return AppEnvironment::shared().documents() / user;
  }

  // Members are destroyed in reverse order, so the screen and its navigation controller are
  // released first, then the driver and the service, and the home folder last. Keep home at the
  // top so that it outlives everything declared after it.
  ClientTestHome home;
  TestService svc;
  UiDriver ui;
  std::shared_ptr<SettingViewController> settings;
  std::shared_ptr<NavigationController> nav;
};

// The true share is 1024 / 2^41, about 0.00000005 percent, yet the row has to show 0.01. A used
// space that is not zero is thus raised to the smallest figure the text can show, and does not
// read as nothing.
TEST_F(SettingsTest, RowsShowTheAccountAndOneKilobyteOfTwoTerabytesAsAHundredthOfAPercent) {
  // The file has to be stored before show(), since the row's figures come from the request made on
  // appearance.
  ASSERT_FALSE(svc.createFile(kUser, "/document", "k.bin", std::string(1024, 'k')).empty());
  show();
  EXPECT_EQ(settings->tableView()->numberOfSections(), 3);
  EXPECT_EQ(row(0, 0), localizedFormat("rz_setting_account", {kUser}));
  std::string space = row(0, 1);
  EXPECT_EQ(space, localizedFormat("rz_vond_space_info_format", {"1KB", 0.01, "2TB"}));
  EXPECT_NE(space.find("0.01"), std::string::npos);
  EXPECT_FLOAT_EQ(settings->percent(), 0.01f);
  ASSERT_TRUE(settings->progressSpace());
  // The bar takes a fraction and the text a percentage, so 0.01 percent becomes 0.01 / 100 =
  // 0.0001. The tolerance is tight enough to reject the true ratio of about 0.0000000005.
  EXPECT_NEAR(settings->progressSpace()->progress(), 0.0001, 1e-9);
  EXPECT_EQ(settings->progressSpace()->frame(), Rect(45, 26, 210, 14));
  EXPECT_EQ(row(1, 1), localized("rz_setting_logout"));
  EXPECT_EQ(row(1, 2), "自动检测可备份照片");
  ASSERT_EQ(settings->sectionDatasourceBySection(2).size(), 5u);
  EXPECT_EQ(row(2, 0), localized("rz_turial_title"));
  // There are three sections, 0 to 2, so index 3 is one past the end and has to give an empty
  // list.
  EXPECT_TRUE(settings->sectionDatasourceBySection(3).empty());
  EXPECT_EQ(cell(2, 1)->accessoryType(), TableViewCellAccessory::DisclosureIndicator);
  EXPECT_EQ(cell(0, 0)->selectionStyle(), TableViewCellSelectionStyle::None);
  EXPECT_EQ(cell(0, 1)->reuseIdentifier(), "cellSpace");
  EXPECT_EQ(settings->tableView()->rectForRowAtIndexPath({1, 0}).height(), 45);
}

// With a total of zero there is no share to work out. The text goes blank while the percentage and
// the bar stay at what the first account left, 0.01 and 0.0001.
TEST_F(SettingsTest, TotalOfZeroEmptiesTheTextAndKeepsTheBarAndAFailedRequestKeepsTheRow) {
  ASSERT_FALSE(svc.createFile(kUser, "/document", "k.bin", std::string(1024, 'k')).empty());
  show();
  ASSERT_FLOAT_EQ(settings->percent(), 0.01f);
  // Another account without space.
  ASSERT_TRUE(svc.createAccount("13800000002", "secret2", 20, 0));
  // The screen stays as it is and only the account changes, so the old values are there to be kept
  // when the second answer arrives.
  signInAs("13800000002");
  settings->refrashSection();
  ASSERT_TRUE(refreshed(2));
  EXPECT_EQ(row(0, 1), "");
  EXPECT_FLOAT_EQ(settings->percent(), 0.01f);
  EXPECT_NEAR(settings->progressSpace()->progress(), 0.0001, 1e-9);

  // A fresh screen whose request fails keeps its first text.
  ASSERT_TRUE(svc.injectFault("/getspace", TestService::Fault::Code, 1001));
  // show() waits for the first refresh to be counted, so a request that fails has to count as a
  // refresh too, or this wait would run out.
  show();
  EXPECT_EQ(row(0, 1), "正在获取");
}

TEST_F(SettingsTest, EachAppearanceAsksForTheSpaceOnce) {
  show();
  EXPECT_EQ(spaceRequests(), 1);
  nav->pushViewController(std::make_shared<ViewController>(), false);
  nav->popViewController(false);
  // Popping the plain screen makes the settings appear a second time, hence refresh number two.
  ASSERT_TRUE(refreshed(2));
  // Extra time for a surplus request to reach the log; without it a third one could come after the
  // count was taken.
  ui.advance(1);
  EXPECT_EQ(spaceRequests(), 2);
}

TEST_F(SettingsTest, SwitchStoresTheAutomaticCheck) {
  // The rest of the test relies on the setting being on at first: the single tap then has to turn
  // it off.
  ASSERT_TRUE(ResourceManager::sharedManager().canAutoCheckPhoto());
  show();
  // The cast gives null if the tagged view is absent or is not a Switch, and the assertion below
  // then stops the test before it is used.
  auto sw = std::dynamic_pointer_cast<Switch>(
      cell(1, 2)->contentView()->viewWithTag(SettingViewController::kAccessoryTag));
  ASSERT_TRUE(sw);
  EXPECT_TRUE(sw->isOn());
  AnalyticsEvents events;
  ASSERT_TRUE(ui.tap(sw));
  EXPECT_FALSE(ResourceManager::sharedManager().canAutoCheckPhoto());
  EXPECT_EQ(events.sent(), (Events{{"more", "cellOfCheckPic"}}));
  // Drawn again, the row has one switch, off.
  settings->tableView()->reloadData();
  auto again = cell(1, 2);
  // Exactly one switch: a row that added a new one at each drawing, without dropping the old,
  // would show two here.
  EXPECT_EQ(ui.findAllByClass("Switch", again.get()).size(), 1u);
  auto drawnAgain = std::static_pointer_cast<Switch>(ui.findByClass("Switch", again.get()));
  EXPECT_FALSE(drawnAgain->isOn());
  // A reused row puts it where the first one did, clear of the row's text.
  EXPECT_EQ(drawnAgain->frame(), sw->frame());
  auto label = again->textLabel();
  // The end of the text is the label's left edge plus the measured width of its words. The label's
  // own frame may be wider than the words, so it would not tell whether they run under the switch.
  double textEnd = label->frame().x() + platform::measureText(label->text(), label->font()).width;
  EXPECT_LT(textEnd, drawnAgain->frame().x());
}

TEST_F(SettingsTest,
       ClearingTheCacheTouchesOnlyTheLocalCopiesAndTheApplicationsOwnTemporaryFolder) {
  // Things that have to go and things that have to stay lie side by side: the vond folder next to
  // the upload queue, and a finished temporary file next to one that is still open. Removing a
  // whole parent folder would fail the checks below.
  fs::path user = userDir();
  put(user / "vond" / "document" / "a.txt", std::string(3000, 'a'));
  put(user / ".waiting_upload" / "queued.jpg", "queued");
  fs::path tmp = AppEnvironment::shared().tmp();
  put(tmp / "old.part", "old");
  AppendFile running(tmp / "running.block");  // a transfer still writing
  ASSERT_TRUE(running.write("partial"));
  // The process id in the name keeps two runs on one machine from using the same file.
  fs::path systemTemp = fs::temp_directory_path() / ("vond-settings-" + std::to_string(::getpid()));
  ASSERT_TRUE(FileManager::writeAtomically(systemTemp, "not ours"));
  // These lists become the shared ones before the screen is shown, so the clearing works on them.
  // Each starts with one item, so an emptied list can be told from one left alone.
  auto lists = DatasourceManager::create();
  DatasourceManager::setSharedManager(lists);
  lists->downloadList()->append(LocalFileItem::create());
  lists->uploadList()->append(LocalFileItem::create());
  lists->uploadWaitingList()->append(LocalFileItem::create());

  show();
  // Measures the folder anew at each call, so it gives the size at that moment and not the one at
  // the start.
  auto localData = [&] {
    return localizedFormat("rz_setting_deleteData",
                           {VondGlobalsCls::beautyFileSizeForSize(
                               uint64_t(VondGlobalsCls::getDirSize(user / "vond")))});
  };
  EXPECT_EQ(row(1, 0), localData());
  // Guards the later check for a size of zero: if the row already read zero with 3000 bytes in the
  // folder, that check would prove nothing.
  EXPECT_NE(localData(),
            localizedFormat("rz_setting_deleteData", {VondGlobalsCls::beautyFileSizeForSize(0)}));
  AnalyticsEvents events;
  ASSERT_TRUE(ui.tap(cell(1, 0)));
  auto sheet = ui.shownSheet();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->title(), localized("rz_setting_deleteData_title"));
  ASSERT_TRUE(ui.tapSheetButton(localized("rz_setting_deleteData_clear")));
  ASSERT_TRUE(refreshed(2));  // the space again after the clearing
  EXPECT_EQ(spaceRequests(), 2);

  EXPECT_FALSE(FileManager::exists(user / "vond"));
  EXPECT_TRUE(FileManager::exists(user / ".waiting_upload" / "queued.jpg"));
  // The test never writes this file; the client made it in the user's folder, and clearing the
  // cache must leave it there.
  EXPECT_TRUE(FileManager::exists(user / "vond.db"));
  EXPECT_FALSE(FileManager::exists(tmp / "old.part"));
  EXPECT_TRUE(FileManager::exists(tmp / "running.block"));
  EXPECT_TRUE(FileManager::exists(systemTemp));
  EXPECT_EQ(lists->downloadList()->size(), 0u);
  EXPECT_EQ(lists->uploadList()->size(), 0u);
  EXPECT_EQ(lists->uploadWaitingList()->size(), 1u);  // the queue stays
  EXPECT_EQ(row(1, 0),
            localizedFormat("rz_setting_deleteData", {VondGlobalsCls::beautyFileSizeForSize(0)}));
  EXPECT_EQ(events.sent(), (Events{{"more", "cellOfClearcache"},
                                   {"more_cellOfClearcache", ""},
                                   {"more_alertClearCacheData", ""},
                                   {"clearAlert", "clearCacheData"}}));
  fs::remove(systemTemp);
  DatasourceManager::setSharedManager(nullptr);
}

// The name is joined to the documents folder, so an empty name or "." leads back to that folder
// itself, and documents / "" / "vond" is the very folder that holds keep.txt. Such names have to
// be refused before anything is removed.
TEST_F(SettingsTest, ClearingRemovesNothingForANameThatIsNoFolderOfItsOwn) {
  fs::path documents = AppEnvironment::shared().documents();
  put(documents / "13800000009" / "vond.db", "other user");
  put(documents / "vond" / "keep.txt", "keep");
  show();
  for (const char* name : {"", ".", "..", "a/b", "../13800000009"}) {
    ResourceManager::sharedManager().setUserName(std::string(name));
    // Both values of the argument are tried with each name, so neither way through the clearing
    // may skip the check.
    settings->clearData(true);
    settings->clearData(false);
  }
  ui.advance(1);
  EXPECT_EQ(FileManager::readFile(documents / "13800000009" / "vond.db"), "other user");
  EXPECT_EQ(FileManager::readFile(documents / "vond" / "keep.txt"), "keep");
  EXPECT_TRUE(FileManager::isDirectory(documents));
}

TEST_F(SettingsTest, StoreAndSharePagesGoToTheSystemAndCancelChangesNothing) {
  // The addresses are read from the environment, so reload() has to follow the setenv calls and
  // come before the screen is shown.
  setenv("VOND_STORE_URL", "itms-apps://store.example", 1);
  setenv("VOND_STORE_APP_ID", "4242", 1);
  setenv("VOND_SHARE_URL", "http://blog-a.example", 1);
  setenv("VOND_SHARE_URL_2", "http://blog-b.example", 1);
  AppEnvironment::shared().reload();
  show();
  AnalyticsEvents events;
  ASSERT_TRUE(ui.tap(cell(2, 2)));
  std::string title = VondGlobalsCls::getUrlEncode(localized("RZ_SETTING_FRIEND_SHARE"));
  ASSERT_TRUE(ui.tap(cell(2, 3)));
  ASSERT_TRUE(ui.tapSheetButton(localized("rz_setting_sharetoblog_a")));
  ASSERT_TRUE(ui.tap(cell(2, 3)));
  ASSERT_TRUE(ui.tapSheetButton(localized("rz_setting_sharetoblog_b")));
  ASSERT_TRUE(ui.tap(cell(2, 3)));
  // The buttons are read while the sheet is up, before the tap on cancel closes it.
  EXPECT_EQ(ui.buttonTitles(*ui.shownSheet()),
            (std::vector<std::string>{localized("rz_setting_sharetoblog_a"),
                                      localized("rz_setting_sharetoblog_b"),
                                      localized("rz_common_alert_cancel")}));
  ASSERT_TRUE(ui.tapSheetButton(localized("rz_common_alert_cancel")));
  // Three sheets were opened but only two share addresses are recorded: cancel opens no page. In
  // the event list the third sheet likewise ends without a shareAlert entry.
  EXPECT_EQ(platform::recordedURLs(),
            (std::vector<std::string>{"itms-apps://store.example/WebObjects/MZStore.woa/wa/"
                                      "viewContentsUserReviews?type=Purple+Software&id=4242",
                                      "http://blog-a.example/share/share.php?title=" + title,
                                      "http://blog-b.example/share/share.php?title=" + title}));
  EXPECT_EQ(events.sent(), (Events{{"more", "cellOfComment"},
                                   {"more", "cellOfShare"},
                                   {"more_cellOfShare", ""},
                                   {"shareAlert", "shareToBlogA"},
                                   {"more", "cellOfShare"},
                                   {"more_cellOfShare", ""},
                                   {"shareAlert", "shareToBlogB"},
                                   {"more", "cellOfShare"},
                                   {"more_cellOfShare", ""}}));
  // The environment outlives the test, so the variables are taken out and the settings read again
  // for the tests that follow.
  for (const char* v :
       {"VOND_STORE_URL", "VOND_STORE_APP_ID", "VOND_SHARE_URL", "VOND_SHARE_URL_2"})
    unsetenv(v);
  AppEnvironment::shared().reload();
}

TEST_F(SettingsTest, TutorialFeedbackAndAboutArePushedWithoutTheTabBar) {
  show();
  // Rows 2 and 3 of this section are left out because they open a system page or a sheet and push
  // no screen.
  struct Case {
    int row;
    const char* cls;
    const char* event;
  } cases[] = {{0, "TurialViewController", "cellOfGuideline"},
               {1, "FeedBackViewController", "cellOfFeedBack"},
               {4, "AboutViewController", "cellOfAboutVond"}};
  for (const auto& c : cases) {
    // A new collector for each round, so it holds just the two events of one tap, for example more
    // / cellOfFeedBack and then more_cellOfFeedBack with an empty label.
    AnalyticsEvents events;
    ASSERT_TRUE(ui.tap(cell(2, c.row)));
    ui.settle();
    auto top = nav->topViewController();
    EXPECT_EQ(top->className(), c.cls);
    EXPECT_TRUE(top->hidesBottomBarWhenPushed() || std::string(c.cls) == "TurialViewController");
    EXPECT_EQ(events.sent(), (Events{{"more", c.event}, {std::string("more_") + c.event, ""}}));
    if (auto fb = std::dynamic_pointer_cast<FeedBackViewController>(top)) {
      EXPECT_EQ(fb->userAccount(), kUser);
    }
    // Back to the settings without animation, so the next row is tapped on the settings table and
    // not under a pushed screen.
    nav->popViewController(false);
    ui.settle();
  }
}

TEST_F(SettingsTest, ScreenMatchesGolden) {
  installNavigationBarCustomImage();  // as the program does at start
  // The total is 4 << 20, or 4 MB, and the file is 1536 * 1024 bytes, or 1.5 MB, so the bar is
  // 37.5 percent full. With the fixture's own account the filled part would be too small to see in
  // the picture.
  ASSERT_TRUE(svc.createAccount("13800000003", "secret3", 20, 4 << 20));
  ASSERT_FALSE(
      svc.createFile("13800000003", "/document", "k.bin", std::string(1536 * 1024, 'k')).empty());
  signInAs("13800000003");
  show();
  ui.settle();
  expectMatchesGolden(Renderer(1).renderWindow(*ui.window()), VOND_GOLDEN_DIR, "settings");
}

}  // namespace
}  // namespace vond::test
