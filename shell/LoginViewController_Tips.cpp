// The sign-in screen's new-photo tips: after the tabs are presented and at
// each return to the foreground it looks for photos newer than the last
// offer and slides a bar in over the tab bar. The scan, the bar and its
// picker are built with the upload screens; until then the scan does
// nothing and going to the background has no bar to remove.
#include "client/VondNotifications.h"
#include "shell/LoginViewController.h"

namespace vond {

using namespace platform;

void LoginViewController::checkNewPhotos() {}

void LoginViewController::notificationHandler(const Notification& n) {
  if (n.name == kNotificationApplicationWillEnterForward) checkNewPhotos();
}

}  // namespace vond
