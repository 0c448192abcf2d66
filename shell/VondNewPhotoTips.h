#pragma once
// The new-photo tips: after the main tabs are presented and at each return
// to the foreground, the photo library is scanned for photos newer than the
// time stored when photos were last offered; when there are some, a tips
// bar (view tag -1) slides in above the tab bar offering to upload them,
// and a tap opens the grid multi-picker pre-filled with them on behalf of
// the upload list (tab 1), through the screen factory.
//
// The scan and the bar run only while the tabs are presented: the tabs'
// getter answers the presented tab bar controller or nullptr (before a
// sign-in, or after another screen such as the registration replaced them).
// The sign-in screen owns one and forwards the two application
// notifications. Main thread.
#include <functional>
#include <memory>
#include <vector>

#include "client/VondAssetManager.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TabBarController.h"
#include "shell/UITipsView.h"

namespace vond {

class VondNewPhotoTips : public VondAssetManagerDelegate, public std::enable_shared_from_this<VondNewPhotoTips> {
 public:
  static constexpr int kTipsViewTag = -1;
  static constexpr int kLabelTag = 1;
  using TabsGetter = std::function<std::shared_ptr<platform::TabBarController>()>;

  static std::shared_ptr<VondNewPhotoTips> create(TabsGetter presentedTabs);

  void checkNewPhotos();
  // Foreground: a scan; background: the bar goes and the library data are released.
  void notificationHandler(const platform::Notification& n);
  std::shared_ptr<UITipsView> generateTipsView();
  void enumerateLibraryDidFinishWithGroups(const std::vector<platform::PhotoGroupPtr>& groups) override;
  void enumerateGroupDidFinish(const platform::PhotoGroupPtr& group,
                               const std::vector<platform::PhotoAssetPtr>& assets) override;
  void runloop();
  void popUploadNewPhotosController();
  void tipsViewCancel(const std::shared_ptr<platform::Button>& button);

  const std::vector<platform::PhotoAssetPtr>& assets() const { return assets_; }
  // The counter shared by every showing of the bar (process-wide).
  static int timerCounter();
  static void resetTimerCounterForTests();

 private:
  explicit VondNewPhotoTips(TabsGetter tabs) : tabs_(std::move(tabs)) {}
  std::shared_ptr<UITipsView> shownBar() const;
  void slideOut(double delay);

  TabsGetter tabs_;
  std::vector<platform::PhotoAssetPtr> assets_;
  int groupsCount_ = 0, tempGroupsCount_ = 0;
  std::shared_ptr<platform::Timer> timer_;
};

}  // namespace vond
