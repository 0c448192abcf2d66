// The home index screen: its buttons open the home folders through the
// shell's screen factory, with the home folder's kind and title when the
// name matches exactly.
#include <gtest/gtest.h>

#include "client/ResourceManager.h"
#include "client/VondSvrManager.h"
#include "platform/core/AppEnvironment.h"
#include "platform/core/Localized.h"
#include "shell/VondIndexViewController.h"
#include "shell/VondScreenFactory.h"
#include "tests/client/ClientTestHome.h"
#include "tests/support/TestService.h"
#include "tests/support/UiDriver.h"

namespace vond::test {
namespace {

// Records what it was asked to open.
class RecordingFactory : public VondScreenFactory {
 public:
  // A request as the index screen made it. The type is optional so that a folder opened without a
  // kind can be told from one with a kind number.
  struct Opened {
    std::string kind, folderId, localPath;
    int partition = -1;
    std::optional<int> type;
  };
  // A plain controller is enough as the answer: the index screen can push it, and the tests read
  // from it the title it was given.
  std::shared_ptr<platform::ViewController> cloudFolderScreen(const std::string& folderId,
                                                              const std::string& localPath, int partition,
                                                              std::optional<int> type) override {
    opened.push_back({"folder", folderId, localPath, partition, type});
    return std::make_shared<platform::ViewController>();
  }
  std::shared_ptr<platform::ViewController> photoGridScreen(const std::string& folderId,
                                                            const std::string& localPath) override {
    // The grid call passes no partition and no type, so 0 and nullopt only fill the record and say
    // nothing about the caller.
    opened.push_back({"grid", folderId, localPath, 0, std::nullopt});
    return std::make_shared<platform::ViewController>();
  }
  std::vector<Opened> opened;
};

std::string titleOf(platform::ViewController& c) {
  // The title is read from a label used as the title view. Another kind of view, or none, gives ""
  // and fails the comparison.
  auto label = std::dynamic_pointer_cast<platform::Label>(c.navigationItem()->titleView());
  return label ? label->text() : "";
}

class IndexScreenTest : public ::testing::Test {
 protected:
  static constexpr const char* kUser = "13900000002";
  void SetUp() override {
    ASSERT_TRUE(svc.isRunning()) << svc.startError();
    // The account has to exist before newSession() can open a session for it below.
    ASSERT_TRUE(svc.createAccount(kUser, "pw-index"));
    // The manager is shared by the whole process, so it is reset before the new session ID is set
    // and again in TearDown; no session passes from one test to the next.
    VondSvrManager::sharedManager().resetForTests();
    VondSvrManager::sharedManager().setSessionID(svc.newSession(kUser));
    ResourceManager::sharedManager().setUserName(std::string(kUser));
    // Installed before any test calls open(), so each folder the screen opens goes to the
    // recorder.
    VondScreenFactory::install(factory);
  }
  void TearDown() override {
    // Later tests must not reach this test's recorder through the shared factory.
    VondScreenFactory::install(nullptr);
    VondSvrManager::sharedManager().resetForTests();
  }
  // Called by the tests and not by SetUp, because two of them must first change what the service
  // will answer: a renamed folder and a failing listing.
  std::shared_ptr<VondIndexViewController> open() {
    // No folder ID or path is passed in. The first test shows what the screen then works with: "/"
    // on the server and the user's own folder on the device.
    auto index = VondIndexViewController::create("", "", 0);
    nav = platform::NavigationController::withRoot(index);
    ui.window()->setRootViewController(nav);
    ui.settle();
    return index;
  }
  ClientTestHome home;
  TestService svc;
  UiDriver ui;
  std::shared_ptr<RecordingFactory> factory = std::make_shared<RecordingFactory>();
  std::shared_ptr<platform::NavigationController> nav;
};

TEST_F(IndexScreenTest, HomeFolderButtonsOpenTheirFoldersWithKindAndTitle) {
  auto index = open();
  // The local root is the documents folder, then the user name, then "vond"; each opened folder
  // adds its own name to this path.
  const std::string vond = (platform::AppEnvironment::shared().documents() / kUser / "vond").string();
  EXPECT_EQ(index->svrFolderId(), "/");
  EXPECT_EQ(index->localPath(), vond);
  struct Case {
    const char* button;  // the label's key
    const char* folder;
    std::optional<int> type;
  } cases[] = {{"rz_vond_dir_my_music", "music", 4},
               {"rz_vond_dir_my_video", "video", 5},
               {"rz_vond_dir_my_document", "document", 1},
               {"rz_vond_dir_my_file", "file", 2}};
  // All rounds use the same index screen, so the test also shows that a button still works after
  // an earlier folder was opened and left.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    // Emptied in each round, so a size of 1 below means that this tap opened exactly one screen.
    factory->opened.clear();
    ASSERT_TRUE(ui.tapText(platform::localized(c.button)));
    ui.settle();
    ASSERT_EQ(factory->opened.size(), 1u);
    const auto& o = factory->opened[0];
    EXPECT_EQ(o.kind, "folder");
    // The screen must pass on the ID the server gave the folder, not its path, so the expected
    // value is looked up by path.
    EXPECT_EQ(o.folderId, svc.findId(kUser, std::string("/") + c.folder));
    EXPECT_EQ(o.localPath, vond + "/" + c.folder);
    EXPECT_EQ(o.partition, 0);
    EXPECT_EQ(o.type, c.type);
    EXPECT_EQ(titleOf(*nav->topViewController()), platform::localized(c.button));
    // Back to the index screen without animation, so that its buttons are on top for the next
    // round.
    nav->popViewController(false);
    ui.settle();
  }
  factory->opened.clear();
  ASSERT_TRUE(ui.tapText(platform::localized("rz_vond_dir_my_picture")));
  ui.settle();
  ASSERT_EQ(factory->opened.size(), 1u);
  // The picture folder is the exception: it goes to the photo grid and not to the folder screen,
  // though its title is set in the same way.
  EXPECT_EQ(factory->opened[0].kind, "grid");
  EXPECT_EQ(factory->opened[0].folderId, svc.findId(kUser, "/picture"));
  EXPECT_EQ(factory->opened[0].localPath, vond + "/picture");
  EXPECT_EQ(titleOf(*nav->topViewController()), platform::localized("rz_vond_dir_my_picture"));
}

TEST_F(IndexScreenTest, AFolderNamedMusicWithACapitalKeepsItsNameAndGetsNoKind) {
  // Renamed before the screen opens, so its first listing already holds "Music". The button still
  // finds the folder, but the name is not an exact match for "music", so it gets neither the kind
  // 4 nor the translated title.
  ASSERT_TRUE(VondSvrManager::sharedManager().renameSvrProc(svc.findId(kUser, "/music"), "Music", 0));
  open();
  ASSERT_TRUE(ui.tapText(platform::localized("rz_vond_dir_my_music")));
  ui.settle();
  ASSERT_EQ(factory->opened.size(), 1u);
  EXPECT_EQ(factory->opened[0].type, std::nullopt);
  EXPECT_EQ(titleOf(*nav->topViewController()), "Music");
}

TEST_F(IndexScreenTest, ARootThatListsNothingLeavesEveryButtonWithoutEffect) {
  // Both listings have to fail. With a count of 1 the second would succeed and the buttons would
  // have folders to open.
  svc.injectFault("/list", TestService::Fault::Status, 500, 2);  // asked twice
  open();
  // The results of the taps are left unread, since the test is about what the taps open and not
  // whether they land.
  for (const char* key : {"rz_vond_dir_my_picture", "rz_vond_dir_my_music", "rz_vond_dir_my_file"})
    ui.tapText(platform::localized(key));
  ui.settle();
  EXPECT_TRUE(factory->opened.empty());
  // The factory could stay unused while something else was pushed, so the top controller is
  // checked as well.
  EXPECT_EQ(nav->topViewController()->className(), "VondIndexViewController");
}

}  // namespace
}  // namespace vond::test
