// The sign-in screen's new-photo tips: after the tabs are presented and at
// each return to the foreground it looks for photos newer than the last
// offer and slides a bar in over the tab bar (VondNewPhotoTips), only while
// the main tabs are the controller this screen presents.
#include "client/VondNotifications.h"
#include "shell/LoginViewController.h"
#include "platform/ui/TabBarController.h"
#include "shell/vondAppDelegate.h"

namespace vond {

using namespace platform;

void LoginViewController::checkNewPhotos() {
  if (!newPhotoTips_) {
    std::weak_ptr<ViewController> weak = weak_from_this();
    newPhotoTips_ = VondNewPhotoTips::create([weak]() -> std::shared_ptr<TabBarController> {
      auto self = weak.lock();
      auto app = vondAppDelegate::shared();
      if (!self || !app) return nullptr;
      auto tabs = std::dynamic_pointer_cast<TabBarController>(app->tabBarController());
      return tabs && self->presentedViewController() == tabs ? tabs : nullptr;
    });
  }
  newPhotoTips_->checkNewPhotos();
}

void LoginViewController::notificationHandler(const Notification& n) {
  if (n.name == kNotificationApplicationWillEnterForward)
    checkNewPhotos();
  else if (newPhotoTips_)
    newPhotoTips_->notificationHandler(n);
}

}  // namespace vond
