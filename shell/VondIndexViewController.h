#pragma once
// A home screen of five large buttons over the root cloud folder: the photo
// album (the home folder "picture"), opened in the photo grid, and the home
// folders "music", "video", "document" and "file", opened in the cloud
// folder screen; both through the shell's screen factory. No screen of the
// system presents it.
//
// Made by create() on the main thread; it lists its folder once in its
// life, on a later turn of the main loop. A tap before the listing is back,
// or on a folder the root does not hold, does nothing.
#include <memory>
#include <string>
#include <vector>

#include "client/LocalFileItem.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ViewController.h"

namespace vond {

class VondIndexViewController : public platform::ViewController {
 public:
  // initWithSvrForderID:localPath:partitionID:. An empty folder id means
  // "/", an empty local folder Documents/<user name>/vond.
  static std::shared_ptr<VondIndexViewController> create(const std::string& svrFolderId,
                                                         const std::string& localPath, int partitionID);
  std::string className() const override { return "VondIndexViewController"; }

  const std::string& svrFolderId() const { return svrFolderId_; }
  const std::string& localPath() const { return localPath_; }
  int partitionID() const { return partitionID_; }
  const std::vector<LocalFileItemPtr>& fileList() const { return fileList_; }

  // The first folder of that name, ignoring letter case; nullptr when none.
  static LocalFileItemPtr getFileInfoByName(const std::string& name, const std::vector<LocalFileItemPtr>& list);

  void theAlbumButtonOnClick();
  void theMusicButtonOnClick() { allTheButtonRepondEvents("music"); }
  void theVideoButtonOnClick() { allTheButtonRepondEvents("video"); }
  void theDocButtonOnClick() { allTheButtonRepondEvents("document"); }
  void theFileButtonOnClick() { allTheButtonRepondEvents("file"); }
  void allTheButtonRepondEvents(const std::string& name);

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) override;

 protected:
  VondIndexViewController(const std::string& svrFolderId, const std::string& localPath, int partitionID);

 private:
  void initFileList();
  void refrashFileList(const std::string& folderId);
  void refrashFileListProc(const std::string& folderId);
  void createButtonAlbumWith(const platform::Rect& bounds);
  void createButtonWith(const platform::Rect& frame);

  std::string svrFolderId_, localPath_;
  std::vector<LocalFileItemPtr> fileList_;
  int partitionID_ = 0;
  bool isInitList_ = false;
};

}  // namespace vond
