#pragma once
// What the shell opens of the file, transfer and media screens. Those live
// above the shell (screens/), so the shell names them only through this
// interface; the program installs its implementation at start-up
// (app/VondScreens.cpp), and a test may install its own.
//
// Until an implementation is installed, and for every screen it does not
// make yet, the default answers a plain controller titled like the screen
// (makePlaceholderScreen) or nothing. Main thread.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/media/PhotoLibrary.h"
#include "platform/ui/ViewController.h"

namespace vond {

class VondScreenFactory {
 public:
  virtual ~VondScreenFactory() = default;

  // The installed factory, else the default one.
  static VondScreenFactory& current();
  // nullptr puts the default back.
  static void install(std::shared_ptr<VondScreenFactory> factory);

  // The cloud folder screen of a folder (the root is "/") with its local
  // folder and partition; tableListType is the home folder's kind when the
  // home index opens it (1 document, 2 file, 4 music, 5 video).
  virtual std::shared_ptr<platform::ViewController> cloudFolderScreen(
      const std::string& folderId, const std::string& localPath, int partition,
      std::optional<int> tableListType);
  // The upload and download list screens (tabs 1 and 2).
  virtual std::shared_ptr<platform::ViewController> uploadListScreen();
  virtual std::shared_ptr<platform::ViewController> downloadListScreen();
  // The photo grid of a cloud folder and its local folder.
  virtual std::shared_ptr<platform::ViewController> photoGridScreen(const std::string& folderId,
                                                                    const std::string& localPath);
  // The grid multi-picker holding these assets, in this order, for the
  // upload list screen (which receives the pick), marking the names already
  // uploaded; ready to present. nullptr when there is none.
  virtual std::shared_ptr<platform::NavigationController> newPhotosPicker(
      const std::vector<platform::PhotoAssetPtr>& assets,
      const std::shared_ptr<platform::ViewController>& uploadList,
      const std::map<std::string, std::string>& uploadedNames);
  // Hands the upload list screen a pick of these assets, as the grid
  // picker's Done does (the test host's "pick N photos"); false when the
  // upload list cannot take one.
  virtual bool deliverPickedPhotos(const std::shared_ptr<platform::ViewController>& uploadList,
                                   const std::vector<platform::PhotoAssetPtr>& assets);
};

// A plain controller whose navigation title is `title` (the custom title),
// with an empty white view: the stand-in for a screen not built yet.
std::shared_ptr<platform::ViewController> makePlaceholderScreen(const std::string& title);

}  // namespace vond
