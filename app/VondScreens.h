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
};

// Installs VondScreens as the shell's factory.
void installScreens();

}  // namespace vond::app
