/*
 * Builds the concrete screens the shell asks for through its factory interface, handing them back
 * as base-class pointers. The longer path is photo upload: newPhotosPicker wraps given assets in a
 * ready-filled grid whose delegate is the upload list, and deliverPickedPhotos gives photos to
 * that list with no picker at all. Both check first that the screen passed in is the type
 * uploadListScreen makes. installScreens has to run before the shell asks for a screen, or the
 * shell's placeholders are used.
 */
#include "app/VondScreens.h"

#include <memory>

#include "platform/ui/WeakSelf.h"
#include "screens/GLYImagePickerController.h"
#include "screens/VondDownloadListViewController.h"
#include "screens/VondImagePreviewController.h"
#include "screens/VondSvrListViewController.h"
#include "screens/VondUploadListViewController.h"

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
    // Without a type the screen keeps the list type and scrolling that initWithSvrForderID left it
    // with.
    screen->setTableListType(*tableListType);
    screen->tableView()->setScrollEnabled(true);
  }
  return screen;
}

std::shared_ptr<platform::ViewController> VondScreens::downloadListScreen() {
  return VondDownloadListViewController::create();
}

std::shared_ptr<platform::ViewController> VondScreens::uploadListScreen() {
  return VondUploadListViewController::create();
}

std::shared_ptr<platform::NavigationController> VondScreens::newPhotosPicker(
    const std::vector<platform::PhotoAssetPtr>& assets, const std::shared_ptr<platform::ViewController>& uploadList,
    const std::map<std::string, std::string>& uploadedNames) {
  auto screen = std::dynamic_pointer_cast<VondUploadListViewController>(uploadList);
  // The cast gives null for a null pointer as well as for another kind of screen, so a caller must
  // be ready for a null picker.
  if (!screen) return nullptr;
  // The grid is the root, filled beforehand: no album is read and no marks
  // are computed, and Done is the only way out.
  auto grid = GLYAssetTablePicker::create();
  std::vector<std::shared_ptr<GLYAsset>> tiles;
  for (const auto& a : assets) {
    auto tile = GLYAsset::initWithAsset(a);
    tile->setParent(grid);
    tiles.push_back(tile);
  }
  grid->setGlyAssets(std::move(tiles));
  // The picker is built around the grid, so the grid can be given its parent only after this.
  auto picker = GLYImagePickerController::initWithRootViewController(grid);
  grid->setParent(picker);
  grid->setDictFilteItems(uploadedNames);
  picker->setDelegate(weakAs<GLYImagePickerControllerDelegate>(*screen));
  return picker;
}

bool VondScreens::deliverPickedPhotos(const std::shared_ptr<platform::ViewController>& uploadList,
                                      const std::vector<platform::PhotoAssetPtr>& assets) {
  auto screen = std::dynamic_pointer_cast<VondUploadListViewController>(uploadList);
  if (!screen) return false;
  // The same delegate method a picker would report to, called directly; the picker argument is
  // null because none was shown.
  screen->glyImagePickerControllerDidFinishPickingMediaWithInfo(nullptr, assets);
  return true;
}

void installScreens() { VondScreenFactory::install(std::make_shared<VondScreens>()); }

}  // namespace vond::app
