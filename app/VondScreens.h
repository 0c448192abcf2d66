#pragma once
// The program's screen factory: what the shell opens of the file, transfer
// and media screens, made with screens/. Installed at start-up.
#include "shell/VondScreenFactory.h"

namespace vond::app {

class VondScreens : public VondScreenFactory {
  // Each screen not built yet keeps the shell's placeholder: plug a screen
  // in by overriding its operation here.
 public:
  std::shared_ptr<platform::ViewController> photoGridScreen(const std::string& folderId,
                                                            const std::string& localPath) override;
  std::shared_ptr<platform::ViewController> cloudFolderScreen(const std::string& folderId,
                                                              const std::string& localPath, int partition,
                                                              std::optional<int> tableListType) override;
  std::shared_ptr<platform::ViewController> downloadListScreen() override;
  std::shared_ptr<platform::ViewController> uploadListScreen() override;
  std::shared_ptr<platform::NavigationController> newPhotosPicker(
      const std::vector<platform::PhotoAssetPtr>& assets, const std::shared_ptr<platform::ViewController>& uploadList,
      const std::map<std::string, std::string>& uploadedNames) override;
  bool deliverPickedPhotos(const std::shared_ptr<platform::ViewController>& uploadList,
                           const std::vector<platform::PhotoAssetPtr>& assets) override;
};

// Installs VondScreens as the shell's factory.
void installScreens();

}  // namespace vond::app
