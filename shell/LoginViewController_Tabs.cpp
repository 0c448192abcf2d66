// The sign-in screen's second duty: the main tab interface presented over
// it after a sign-in, and the registration screen behind its button.
#include "client/ResourceManager.h"
#include "client/VondNotifications.h"
#include "platform/core/AppEnvironment.h"
#include "platform/core/Localized.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/SafePath.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/NavigationController.h"
#include "shell/LoginViewController.h"
#include "shell/ShellScreens.h"
#include "shell/UINavigationBar_CustomImage.h"
#include "shell/UIViewController_CustomTitle.h"
#include "shell/VondScreenFactory.h"
#include "shell/VondTabBarController.h"
#include "shell/vondAppDelegate.h"

namespace vond {

using namespace platform;

namespace {

// Gives a screen its own navigation stack, so each tab keeps its own place, and applies the bar
// look the four tabs share.
std::shared_ptr<NavigationController> tab(std::shared_ptr<ViewController> screen,
                                          const char* titleKey, const char* image) {
  auto nav = NavigationController::withRoot(std::move(screen));
  auto bar = nav->navigationBar();
  bar->setBarStyle(BarStyle::Black);
  bar->setTintColor(Color::rgba(167 / 255.0, 176 / 255.0, 193 / 255.0, 1.0));
  drawBackgroundInIOS5(*bar);
  nav->setTabBarItem(std::make_shared<TabBarItem>(localized(titleKey), imageNamed(image), 0));
  return nav;
}

}  // namespace

// The order matters. Both refusals come before the notification, so observers do not hear of a
// sign-in that shows no tabs. checkNewPhotos comes last because its tips bar looks for tabs that
// are both the app delegate's controller and the one presented here.
void LoginViewController::createRootView() {
  if (forcedUpdate_) {
    // This build may no longer be used: the tabs stay away for the run.
    showMessage("rz_update_alert_force_title");
    return;
  }
  std::string user = ResourceManager::sharedManager().userName().value_or("");
  auto userFolder = safeJoin(AppEnvironment::shared().documents(), user);
  // safeJoin gives nothing for a name it will not use as a path component; without this check the
  // dereference below would have no value to read.
  if (!userFolder) {
    vlog("createRootView: the user name is no folder name; the tabs are not shown");
    return;
  }
  NotificationCenter::defaultCenter().post(kNotificationVondLoginSuccess, nullptr);
  auto tabs = std::make_shared<VondTabBarController>();
  auto& screens = VondScreenFactory::current();
  // Local files are kept per user: the name "user1" gives the folder user1/vond under the
  // documents folder.
  std::string localPath = (*userFolder / "vond").string();
  auto home = tab(screens.cloudFolderScreen("/", localPath, 0, std::nullopt), "rz_index_tab_text",
                  "images/tabbar_item_home.png");
  auto uploads =
      tab(screens.uploadListScreen(), "rz_upload_tab_text", "images/tabbar_item_upload.png");
  auto downloads =
      tab(screens.downloadListScreen(), "rz_download_tab_text", "images/tabbar_item_download.png");
  auto settings = tab(makeSettingsScreen(), "rz_setting_tab_text", "images/tabbar_item_more.png");
  // In the navigation controllers' own title views, which no bar shows.
  setCustomTitle(*uploads, localized("rz_vond_dir_my_upload"));
  setCustomTitle(*downloads, localized("rz_vond_dir_my_download"));
  tabs->setViewControllers({home, uploads, downloads, settings});
  // Replaces whatever controller the delegate held, such as the registration screen's navigation
  // controller set by onclickRegButton.
  if (auto app = vondAppDelegate::shared()) app->setTabBarController(tabs);
  vlog("createRootView: presenting the main tabs");
  presentModalViewController(tabs, true);
  checkNewPhotos();
}

void LoginViewController::onclickRegButton() {
  auto nav = NavigationController::withRoot(makeRegisterScreen());
  nav->navigationBar()->setBarStyle(BarStyle::Black);
  nav->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
  // The registration screen takes the same slot as the main tabs. It is no TabBarController, so
  // the cast in the new-photo tips yields null and no bar slides in over it.
  if (auto app = vondAppDelegate::shared()) app->setTabBarController(nav);
  presentModalViewController(nav, true);
}

}  // namespace vond
