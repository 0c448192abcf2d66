#include "app/VondScreens.h"

#include <memory>

#include "screens/VondDownloadListViewController.h"
#include "screens/VondImagePreviewController.h"
#include "screens/VondSvrListViewController.h"

namespace vond::app {

std::shared_ptr<platform::ViewController> VondScreens::photoGridScreen(const std::string& folderId,
                                                                       const std::string& localPath) {
  return VondImagePreviewController::create(folderId, localPath);
}

std::shared_ptr<platform::ViewController> VondScreens::cloudFolderScreen(const std::string& folderId,
                                                                         const std::string& localPath, int partition,
                                                                         std::optional<int> tableListType) {
  auto screen = VondSvrListViewController::initWithSvrForderID(folderId, localPath, partition);
  // A home folder opened from the home index lists as that home folder
  // and scrolls, as a folder pushed from the root does.
  if (tableListType) {
    screen->setTableListType(*tableListType);
    screen->tableView()->setScrollEnabled(true);
  }
  return screen;
}

std::shared_ptr<platform::ViewController> VondScreens::downloadListScreen() {
  return VondDownloadListViewController::create();
}

void installScreens() { VondScreenFactory::install(std::make_shared<VondScreens>()); }

}  // namespace vond::app
