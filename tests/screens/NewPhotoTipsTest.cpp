// The new-photo tips over the main tabs: the scan, the bar's text and its
// timer, the tap that opens the pre-filled grid for the upload list, the
// close button, the background, the settings switch, and no bar or picker
// when the tabs are not presented.
#include <gtest/gtest.h>

#include "app/VondScreens.h"
#include "client/ResourceManager.h"
#include "platform/core/Localized.h"
#include "platform/ui/TabBarController.h"
#include "shell/VondNewPhotoTips.h"
#include "shell/VondScreenFactory.h"
#include "tests/screens/UploadTestSupport.h"

namespace vond::test {
namespace {

class NewPhotoTipsTest : public UploadScreenTest {
 protected:
  void SetUp() override {
    UploadScreenTest::SetUp();
    if (HasFatalFailure()) return;
    VondScreenFactory::install(std::make_shared<app::VondScreens>());
    VondNewPhotoTips::resetTimerCounterForTests();
    tabs = std::make_shared<platform::TabBarController>();
    tabs->setViewControllers({platform::NavigationController::withRoot(makePlaceholderScreen("home")), nav});
    ui.window()->setRootViewController(tabs);
    tips = VondNewPhotoTips::create([this] { return presented ? tabs : nullptr; });
    ResourceManager::sharedManager().setAutoCheckPhoto(true);
    ResourceManager::sharedManager().setLastUploadPhotoTimestamp(0);
    ui.settle();
  }
  void TearDown() override {
    VondScreenFactory::install(nullptr);
    UploadScreenTest::TearDown();
  }
  static platform::Notification note(const char* name) {
    platform::Notification n;
    n.name = name;
    return n;
  }
  std::shared_ptr<View> bar() const { return tabs->view()->viewWithTag(VondNewPhotoTips::kTipsViewTag); }
  bool scanned(size_t n) {
    return waitFor([&] { return tips->assets().size() == n && VondNewPhotoTips::timerCounter() != 0; }, 10);
  }

  std::shared_ptr<platform::TabBarController> tabs;
  std::shared_ptr<VondNewPhotoTips> tips;
  bool presented = true;
};

TEST_F(NewPhotoTipsTest, NewPhotosAreOfferedForNineTicksThenTenInLaterShowings) {
  addPhotos({"n1.jpg", "n2.jpg", "n3.jpg"});
  tips->checkNewPhotos();
  ASSERT_TRUE(scanned(3));
  ASSERT_TRUE(bar());
  auto label = std::dynamic_pointer_cast<platform::Label>(bar()->viewWithTag(VondNewPhotoTips::kLabelTag));
  ASSERT_TRUE(label);
  EXPECT_EQ(label->text(), platform::localizedFormat("rz_login_set_upload_tip", {3}));
  EXPECT_GT(ResourceManager::sharedManager().lastUploadPhotoTimestamp(), 1.0e9);
  EXPECT_EQ(VondNewPhotoTips::timerCounter(), 1);  // the first tick came at once
  ui.advance(1.0 + 1e-6);
  EXPECT_FALSE(bar()->isHidden());
  ui.advance(6.0);
  EXPECT_EQ(VondNewPhotoTips::timerCounter(), 8);
  EXPECT_FALSE(bar()->isHidden());
  ui.advance(1.0 + 0.3 + 1e-6);
  EXPECT_EQ(VondNewPhotoTips::timerCounter(), 9);
  EXPECT_TRUE(bar()->isHidden());

  // Going to the background removes the bar; the next showing lasts ten ticks.
  tips->notificationHandler(note(kNotificationApplicationWillEnterBackground));
  EXPECT_FALSE(bar());
  ResourceManager::sharedManager().setLastUploadPhotoTimestamp(0);
  tips->notificationHandler(note(kNotificationApplicationWillEnterForward));
  ASSERT_TRUE(waitFor([&] { return VondNewPhotoTips::timerCounter() == 10; }, 10));
  ui.advance(1.0 + 1e-6);
  EXPECT_FALSE(bar()->isHidden());
  ui.advance(7.0);
  EXPECT_EQ(VondNewPhotoTips::timerCounter(), 8);
  EXPECT_FALSE(bar()->isHidden());
  ui.advance(1.0 + 0.3 + 1e-6);
  EXPECT_TRUE(bar()->isHidden());
}

TEST_F(NewPhotoTipsTest, ATapOpensThePreFilledGridForTheUploadListWithoutCancel) {
  addPhotos({"t1.jpg", "t2.jpg", "t3.jpg"});
  tips->checkNewPhotos();
  ASSERT_TRUE(scanned(3));
  ui.advance(1.0 + 1e-6);
  auto label = bar()->viewWithTag(VondNewPhotoTips::kLabelTag);
  ui.tap(label);
  ui.settle();
  auto picker = presentedPicker();
  ASSERT_TRUE(picker);
  auto grid = std::dynamic_pointer_cast<GLYAssetTablePicker>(picker->topViewController());
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->glyAssets().size(), 3u);
  ASSERT_TRUE(grid->navigationItem()->rightBarButtonItem());
  EXPECT_EQ(grid->navigationItem()->rightBarButtonItem()->systemItem(), platform::BarButtonSystemItem::Done);
  EXPECT_FALSE(ui.findByText(platform::localized("rz_upload_select_navigation_root_title")));
  EXPECT_TRUE(bar()->isHidden());  // slid out a second later

  // Done with two of them queues those two on the upload list.
  grid->glyAssets()[0]->toggleSelection();
  grid->glyAssets()[2]->toggleSelection();
  grid->doneAction();
  ui.settle();
  EXPECT_FALSE(presentedPicker());
  EXPECT_EQ(screen->uploadWaitingList()->size() + screen->uploadList()->size(), 2u);
  waitFor([&] { return screen->uploadWaitingList()->empty(); });
}

TEST_F(NewPhotoTipsTest, NothingWithTheSwitchOffOrWithoutNewPhotos) {
  addPhotos({"o1.jpg"});
  ResourceManager::sharedManager().setAutoCheckPhoto(false);
  tips->checkNewPhotos();
  ui.advance(2.0);
  EXPECT_FALSE(bar());
  EXPECT_EQ(ResourceManager::sharedManager().lastUploadPhotoTimestamp(), 0);

  // A scan that finds nothing keeps the stored time.
  ResourceManager::sharedManager().setAutoCheckPhoto(true);
  ResourceManager::sharedManager().setLastUploadPhotoTimestamp(4.0e9);
  tips->checkNewPhotos();
  ui.advance(2.0);
  EXPECT_TRUE(tips->assets().empty());
  EXPECT_EQ(ResourceManager::sharedManager().lastUploadPhotoTimestamp(), 4.0e9);
  ASSERT_TRUE(bar());
  EXPECT_TRUE(bar()->isHidden());
}

TEST_F(NewPhotoTipsTest, TheCloseButtonIsDisabledAndTheBarSlidesOut) {
  addPhotos({"c1.jpg"});
  tips->checkNewPhotos();
  ASSERT_TRUE(scanned(1));
  ui.advance(1.0 + 1e-6);
  // The close button is the bar's last subview.
  auto close = std::dynamic_pointer_cast<platform::Button>(bar()->subviews().back());
  ASSERT_TRUE(close);
  close->sendActionsForControlEvents(platform::TouchUpInside);
  EXPECT_FALSE(close->isEnabled());
  ui.advance(0.3 + 1e-6);
  EXPECT_TRUE(bar()->isHidden());
}

// The count text stops short of the upload button, in both tables, on both
// devices, also for a count of four digits.
TEST_F(NewPhotoTipsTest, TheCountTextEndsBeforeTheUploadButton) {
  for (const char* language : {"zh", "en"}) {
    platform::setLanguageForTests(language);
    for (auto idiom : {platform::DeviceIdiom::Phone, platform::DeviceIdiom::Pad}) {
      platform::Screen::main().setProfile(idiom, 1);
      auto view = tips->generateTipsView();
      auto label = std::dynamic_pointer_cast<platform::Label>(view->viewWithTag(VondNewPhotoTips::kLabelTag));
      std::shared_ptr<platform::Button> upload;
      for (auto& v : view->subviews())
        if (auto b = std::dynamic_pointer_cast<platform::Button>(v); b && !b->currentTitle().empty()) upload = b;
      ASSERT_TRUE(label && upload);
      for (int count : {6, 1000}) {
        std::string text = platform::localizedFormat("rz_login_set_upload_tip", {count});
        double end = label->frame().x() + platform::measureText(text, label->font()).width;
        EXPECT_LT(end, upload->frame().x()) << language << " " << text;
      }
    }
  }
  platform::setLanguageForTests("");
  platform::Screen::main().setProfile(platform::DeviceIdiom::Phone, 1);
}

// After another screen replaced the tabs, neither scan nor tap reaches them.
TEST_F(NewPhotoTipsTest, NoScanAndNoPickerWhileTheTabsAreNotPresented) {
  addPhotos({"r1.jpg", "r2.jpg"});
  tips->checkNewPhotos();
  ASSERT_TRUE(scanned(2));
  presented = false;
  tips->popUploadNewPhotosController();
  ui.settle();
  EXPECT_FALSE(presentedPicker());
  tips->notificationHandler(note(kNotificationApplicationWillEnterBackground));
  ResourceManager::sharedManager().setLastUploadPhotoTimestamp(0);
  tips->notificationHandler(note(kNotificationApplicationWillEnterForward));
  ui.advance(2.0);
  EXPECT_EQ(ResourceManager::sharedManager().lastUploadPhotoTimestamp(), 0);  // no scan ran
}

}  // namespace
}  // namespace vond::test
