#pragma once
// The platform's image picker as a self-contained single pick: it is its
// own delegate and hands the pick (the platform's information plus
// "isCameraUploadFile") to the caller's finished action, on a later pass of
// the main run loop, after it has begun to close itself. A cancel closes it
// and reports nothing. One picker serves one pick; the presentation keeps it
// alive. Main thread.
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/ImagePicker.h"
#include "platform/ui/Popover.h"

namespace vond {

class ZUIImagePickerController : public platform::ImagePickerController,
                                 public platform::ImagePickerControllerDelegate {
 public:
  static constexpr const char* kIsCameraUploadFile = "isCameraUploadFile";  // bool

  // init: an empty picker that is its own delegate.
  static std::shared_ptr<ZUIImagePickerController> create();
  std::string className() const override { return "ZUIImagePickerController"; }

  // Target and action in one (holding the target weakly is the caller's
  // business); unset: the pick is dropped and the picker still closes.
  void setFinishedSelectAction(std::function<void(const platform::ImagePickInfo&)> a) {
    finishedSelectAction_ = std::move(a);
  }
  // The pad's popover, closed with the picker when set.
  void setMyPopViewController(std::weak_ptr<platform::Popover> p) { myPopViewController_ = std::move(p); }

  void didFinishPickingMediaWithInfo(platform::ImagePickerController& picker,
                                     const platform::ImagePickInfo& info) override;
  void imagePickerControllerDidCancel(platform::ImagePickerController& picker) override;
  bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) override;

 private:
  std::function<void(const platform::ImagePickInfo&)> finishedSelectAction_;
  std::weak_ptr<platform::Popover> myPopViewController_;
};

}  // namespace vond
