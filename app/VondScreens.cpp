#include "app/VondScreens.h"

#include <memory>

#include "screens/VondImagePreviewController.h"

namespace vond::app {

std::shared_ptr<platform::ViewController> VondScreens::photoGridScreen(const std::string& folderId,
                                                                       const std::string& localPath) {
  return VondImagePreviewController::create(folderId, localPath);
}

void installScreens() { VondScreenFactory::install(std::make_shared<VondScreens>()); }

}  // namespace vond::app
