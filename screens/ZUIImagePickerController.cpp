/*
 * Runs one image pick as its own delegate. A pick is copied, marked with whether it came from the
 * camera and queued for the caller's action, then the picker closes, along with its popover if
 * that still exists.
 */
#include "screens/ZUIImagePickerController.h"

#include "platform/core/RunLoop.h"
#include "platform/ui/WeakSelf.h"
#include "shell/VondTabBarController.h"

namespace vond {

std::shared_ptr<ZUIImagePickerController> ZUIImagePickerController::create() {
  auto picker = std::make_shared<ZUIImagePickerController>();
  // Set here rather than in a constructor: a weak pointer to the picker can be made only once a
  // shared_ptr owns it.
  picker->setDelegate(weakAs<platform::ImagePickerControllerDelegate>(*picker));
  return picker;
}

void ZUIImagePickerController::didFinishPickingMediaWithInfo(platform::ImagePickerController& picker,
                                                             const platform::ImagePickInfo& info) {
  platform::ImagePickInfo d = info;
  d[kIsCameraUploadFile] = picker.sourceType() == platform::ImagePickerSourceType::Camera;
  if (finishedSelectAction_) {
    // The task holds its own copies of action and pick, so it needs nothing from the picker when
    // it runs.
    auto action = finishedSelectAction_;
    platform::RunLoop::main().post([action, d] { action(d); });
  }
  dismissModalViewController(true);
  if (auto pop = myPopViewController_.lock()) pop->dismiss(false);
}

void ZUIImagePickerController::imagePickerControllerDidCancel(platform::ImagePickerController&) {
  dismissModalViewController(true);
}

bool ZUIImagePickerController::shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) {
  gAllowLandscape = false;
  return o == platform::InterfaceOrientation::Portrait;
}

}  // namespace vond
