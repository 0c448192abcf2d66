#pragma once
// The photo grid: the pictures and sub-folders of one cloud folder as rows
// of framed thumbnails on a dark background. A tap on a sub-folder pushes
// the grid of that folder; a tap on a picture opens the photo viewer on all
// pictures of the folder.
//
// Every appearance lists the folder again on a thread of its own, asks for
// the thumbnail tickets of the pictures and fetches the small thumbnails
// into ".thumbcache" beside the folder's local copies: the first 12 entries
// at once (the page loader, on the listing's thread), the rest from one
// second later (the rest loader, on a thread of its own), the grid reloaded
// every 12 entries. Pictures on the device give a thumbnail of their own
// when the service has none. Leaving the grid stops both loaders at their
// next entry; a loader of an earlier listing stops when a newer one starts.
//
// Made by create() on the main thread. The listing and the loaders hold the
// grid weakly and share its entries and framed images under one lock; every
// view change is made on the main thread.
//
// The grid's own upload path (camera or multi-picker, copy, upload, history
// row) and its new-folder prompt are reached by no screen. uploadPhotoCanmra
// presents the single-pick camera picker, whose picked file goes to
// finishSelectUploadFile; uploadPhotoThumbs presents the grid multi-picker,
// which the grid only closes.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "client/LocalFileItem.h"
#include "client/RZHttpRequestDelegate.h"
#include "platform/core/WorkerThread.h"
#include "platform/media/Image.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TableViewController.h"
#include "screens/CellButton.h"
#include "screens/GLYImagePickerController.h"
#include "screens/PageInfo.h"
#include "shell/ToastAlertViewEx.h"
#include "shell/ZUIAlertView.h"

namespace vond {

class VondImagePreviewController : public platform::TableViewController,
                                   public RZHttpRequestDelegate,
                                   public ZUIAlertViewDelegate,
                                   public GLYImagePickerControllerDelegate {
 public:
  // The grid multi-picker of the upload path: the grid only closes it.
  void glyImagePickerControllerDidCancel(const std::shared_ptr<GLYImagePickerController>& picker) override;
  // Entries of the first page whose thumbnails are fetched right after the
  // listing; the rest follow this long after the page loader has ended.
  static constexpr unsigned kFirstFetched = 12;
  static constexpr double kRestLoaderDelay = 1.0;
  static constexpr double kPageLoaderMinimum = 0.5;
  static constexpr int kSlotTag = 1000;

  // initWithSvrForderID:localPath:. The caller sets the title.
  static std::shared_ptr<VondImagePreviewController> create(const std::string& svrFolderId,
                                                            const std::string& localPath);
  ~VondImagePreviewController() override;
  std::string className() const override { return "VondImagePreviewController"; }

  bool isMyPhotoDir() const { return isMyPhotoDir_; }
  void setIsMyPhotoDir(bool b) { isMyPhotoDir_ = b; }
  std::shared_ptr<platform::Label> loadingLabel() const { return loadingLabel_; }
  const std::string& svrFolderId() const { return svrFolderId_; }
  const std::string& localPath() const { return localPath_; }
  const PageInfo& pageInfo() const { return *pageInfo_; }

  // The entries in display order, and the ticket each was given.
  std::vector<LocalFileItemPtr> fileList() const;
  // Local paths and cloud ids of the pictures, as the viewer gets them.
  std::vector<std::string> imagePathList() const;
  std::vector<std::string> imageIdList() const;
  int numberOfRows() const { return numberOfRows_.load(); }
  int numberOfImagesInOneRow() const { return kNumberOfImageInOneRow_; }
  // A listing or a loader is still running (tests wait for none).
  bool isBusy() const;

  // A slot's button was pressed; the entry it shows is opened.
  void buttonPressed(CellButton& button);
  void imagePressedWithIndex(size_t index);

  // Operations nothing calls: a page load started when the page has entries
  // and none runs (else the loading toast goes); the entries loaded so far;
  // one row inserted or reloaded with the bottom animation; a reload.
  void loadImagesWithPageInfo();
  unsigned numberOfLoadedImagesAndFolders() const;
  void insertTableViewCell(platform::IndexPath path);
  void reloadTableViewCell(platform::IndexPath path);
  void reloadTableView();

  // The upload path (see the top of this file).
  void uploadPhotoCanmra();
  void uploadPhotoThumbs();
  void finishSelectUploadFile(const std::string& path);
  void uploadFileModel(const std::string& path);
  void writeRequestDidFinish(int result, const std::shared_ptr<const FileInfo3>& file,
                             const std::shared_ptr<const FileToken>& token) override;
  void setTableViewOffsetStart();
  void tableViewInsertToEnd();
  void popNewForlderAlerw();
  void alertViewDidSelectedOkButton(ZUIAlertView& alert) override;

  // The table.
  int numberOfRowsInSection(platform::TableView&, int) override;
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& table,
                                                                platform::IndexPath path) override;
  std::optional<double> heightForRowAtIndexPath(platform::TableView&, platform::IndexPath) override;
  std::optional<platform::IndexPath> willSelectRowAtIndexPath(platform::TableView& table,
                                                              platform::IndexPath path) override;
  void scrollViewDidScroll(platform::ScrollView& scrollView) override;

  // The view and rotation.
  void viewDidLoad() override;
  void viewDidUnload() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) override;
  void willRotateToInterfaceOrientation(platform::InterfaceOrientation o, double duration) override;
  void didRotateFromInterfaceOrientation(platform::InterfaceOrientation o) override;

 protected:
  VondImagePreviewController(const std::string& svrFolderId, const std::string& localPath);

 private:
  using Weak = std::weak_ptr<VondImagePreviewController>;
  // An entry's local file and thumbnail, joined once per listing (none for
  // a name that is no path component).
  struct EntryPaths {
    std::optional<std::filesystem::path> local, thumb;
  };

  void init();
  // The listing thread's body, then the page loader on the same thread.
  static void initFileList(const Weak& grid, unsigned listing, const std::string& title);
  static void loadImagesWithPageInfoThreadMethod(const Weak& grid, unsigned listing);
  static void loadUndownImageFirstTime(const Weak& grid, unsigned listing, size_t count);
  // Fetches entry i's thumbnail when it is missing (a local copy makes one
  // when the service gives none).
  void fetchThumbnail(const LocalFileItemPtr& entry);
  // Whether loaders of this listing should go on.
  bool goesOn(unsigned listing) const;
  void reloadOnMain(bool wait);
  void startListing();

  std::optional<std::filesystem::path> cachedImagePathWithIndex(size_t index) const;
  std::optional<std::filesystem::path> thumbnailPathOf(const LocalFileItem& entry) const;
  std::optional<std::filesystem::path> localFileOf(const LocalFileItem& entry) const;
  EntryPaths pathsOf(const LocalFileItem& entry) const;
  EntryPaths pathsOfLocked(const LocalFileItem& entry) const;  // mutex_ held
  EntryPaths joinPaths(const LocalFileItem& entry) const;
  double spaceBetweenImages() const;
  void generateImagePathAndImageIdList();  // under mutex_
  std::optional<size_t> indexOfSelectedImageWithFileListIndex(size_t index) const;
  void releaseList();
  void refreshThreadList();
  void placeFooter(bool shown, const std::string& text);
  static bool isFolder(const LocalFileItem& entry) { return entry.type() == "d"; }
  platform::Image framedThumbnail(const platform::Image& thumbnail) const;

  std::string svrFolderId_, localPath_;
  bool isMyPhotoDir_ = false;
  int kNumberOfImageInOneRow_ = 3;
  int kWidthOfImage_ = 96, kHeightOfImage_ = 96;
  int kNumberOfOnePageCotain_ = 30;
  int kWidthPhotoFrame_ = 4;
  platform::InterfaceOrientation toInterfaceOrientation_ = platform::InterfaceOrientation::Portrait;
  std::shared_ptr<platform::Label> loadingLabel_;
  std::shared_ptr<ToastAlertViewEx> waitingDialog_, uploadDialog_;
  std::vector<std::shared_ptr<platform::WorkerThread>> threadList_;
  std::atomic<int> numberOfRows_{0};
  int uploadIndex_ = 0;
  bool isUpload_ = false;

  std::atomic<bool> bIsExit_{false};
  std::atomic<bool> isLoading_{false};
  std::atomic<bool> isInitList_{false};
  // Each listing is numbered; loaders of an older one stop.
  std::atomic<unsigned> listing_{0};
  std::atomic<int> running_{0};  // listing and loader threads running

  mutable std::mutex mutex_;  // the fields below
  std::vector<LocalFileItemPtr> fileList_;
  std::vector<std::string> imgPathList_, imgIdList_;
  std::map<std::string, platform::Image> imageDic_;  // by cloud id: the framed thumbnail
  std::map<const LocalFileItem*, EntryPaths> entryPaths_;
  std::shared_ptr<PageInfo> pageInfo_;
  int numberOfDir_ = 0;
};

}  // namespace vond
