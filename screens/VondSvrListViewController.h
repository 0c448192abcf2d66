#pragma once
// The cloud folder screen: one cloud folder as a table of file rows. The
// first tab holds the screen of the root "/" (local folder
// Documents/<user>/vond, partition 0); opening a folder pushes a screen of
// its own. The screen lists its folder on every appearance (the listing's
// service calls run on the main thread) and holds no entries between
// appearances; the root shows only the five home folders and keeps them in
// the offline cache "homedata.plist". A tap opens a folder, opens or plays a
// file, or queues its download with the icon flying to the download tab;
// the row button offers open, download again, open in, play and delete.
//
// Main thread, except the appearance threads (they only schedule a listing)
// and the video-thumbnail fetch, which hand their view changes to the main
// thread through a weak reference to the screen: work that ends after the
// screen has gone touches nothing.
//
// Names from the service are never paths of their own: every local file is
// made by localFileOf() (a safe join under the screen's local folder); an
// entry whose name is no safe component is shown, and nothing is written,
// opened or deleted on the device for it. Row actions keep the entry they
// were offered for (the row sheet, the delete prompt and the flying icon),
// not a row number a listing may have moved.
#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/LocalFileItem.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/WorkerThread.h"
#include "platform/ui/Alert.h"
#include "platform/ui/DocumentInteraction.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "shell/UIAnimationImageView.h"
#include "shell/ZUIAlertView.h"

namespace vond {

class VondSvrTableCell;

class VondSvrListViewController : public platform::ViewController,
                                  public platform::TableViewDataSource,
                                  public platform::TableViewDelegate,
                                  public platform::ActionSheetDelegate,
                                  public platform::DocumentInteractionControllerDelegate,
                                  public platform::PullRefreshHeaderDelegate,
                                  public ZUIAlertViewDelegate,
                                  public AnimationDelegate,
                                  public VondDownloadThunmbsnailDelegate {
 public:
  // Which home folder a listing belongs to; only 0 changes the listing.
  enum SvrListType : int {
    SvrListTypeHome = 0,
    SvrListTypeDocument = 1,
    SvrListTypeFile = 2,
    SvrListTypeMusic = 4,
    SvrListTypeVideo = 5,
  };
  static constexpr double kPullLimit = 90;              // the table is not pulled further
  static constexpr double kRefreshHeaderDelay = 3.0;    // the refresh header's loading state
  static constexpr int kHandOffToastTag = -2;

  // init: the table and the title; no folder yet (initFileList fills in the root).
  static std::shared_ptr<VondSvrListViewController> create();
  // initWithSvrForderID:localPath:partitionID: schedules the first listing.
  static std::shared_ptr<VondSvrListViewController> initWithSvrForderID(const std::string& folderId,
                                                                         const std::string& localPath,
                                                                         int partitionID);
  ~VondSvrListViewController() override;
  std::string className() const override { return "VondSvrListViewController"; }

  // ---- Listing ----
  // Fills in the root folder and its local folder when unset, then
  // refrashFileList.
  void initFileList();
  // Schedules one listing on the main thread unless one is scheduled or
  // running. Any thread.
  void refrashFileList(const std::string& folderId);
  // The listing itself (main thread): the service's entries, then showListing.
  void refrashFileListProc(const std::string& folderId);
  // The rows of the service's entries of this folder, by the listing's
  // rules; the home-folder cache, the table, the video thumbnails and the
  // space texts follow them.
  void showListing(std::vector<LocalFileItemPtr> entries);
  // Fetches the list thumbnails of these videos on a thread of its own.
  void downVideoThumbs(std::vector<LocalFileItemPtr> entries);
  void refreshThreadList();
  void releaseList();
  void notificationHandler(const platform::Notification& note);
  void thumbsNailDidDownloadFinish(const std::shared_ptr<LocalFileItem>& item) override;
  void reloadTableViewDataSource();
  void doneLoadingTableViewData();
  void setTableViewOffsetEnd();
  void doFirstTimeTask();

  // ---- Rows and actions (Rows.cpp) ----
  void openFileByPreview(const LocalFileItemPtr& entry);
  void openFileByOpenIn(const LocalFileItemPtr& entry);
  // The row button: the row sheet for the entry.
  void popMenuWithRow(const LocalFileItemPtr& entry);
  // The delete prompt for the entry.
  void deleteFile(const LocalFileItemPtr& entry);
  // Queues the download (the flying icon first), or says why not.
  void downloadFileModel(const LocalFileItemPtr& entry);
  void tipIsDownloading();
  void tipHasDownloaded();
  // The icon arrived: userinfo is the entry; the download is queued.
  void animationDidFinishWithUserInfo(const std::any& userinfo) override;
  void downloadAgain(const LocalFileItemPtr& entry);
  void popNewForlderAlerw();
  void alertViewDidSelectedOkButton(ZUIAlertView& alert) override;
  void clearCurrentMusicCell();
  void tableViewInsertToEnd();
  void tableViewDelCell(const platform::IndexPath& path);

  // ---- Properties ----
  const std::string& svrFolderId() const { return svrFolderId_; }
  const std::string& localPath() const { return localPath_; }
  int partitionID() const { return partitionID_; }
  int tableListType() const { return tableListType_; }
  void setTableListType(int t) { tableListType_ = t; }
  const std::vector<LocalFileItemPtr>& fileList() const { return fileList_; }
  const std::vector<LocalFileItemPtr>& imageList() const { return imageList_; }
  std::shared_ptr<platform::TableView> tableView() const { return tableView_; }
  std::shared_ptr<platform::PullRefreshHeaderView> refreshHeaderView() const { return refreshHeaderView_; }
  bool isReloading() const { return reloading_; }
  bool isInitList() const { return isInitList_->load(); }
  const std::vector<std::shared_ptr<platform::WorkerThread>>& threadList() const { return threadList_; }
  // Optional labels a holder of the screen may set for the space and count texts.
  std::shared_ptr<platform::Label> labelSpace() const { return labelSpace_; }
  void setLabelSpace(std::shared_ptr<platform::Label> l) { labelSpace_ = std::move(l); }
  std::shared_ptr<platform::Label> labelFileCount() const { return labelFileCount_; }
  void setLabelFileCount(std::shared_ptr<platform::Label> l) { labelFileCount_ = std::move(l); }
  std::shared_ptr<platform::ActionSheet> downSheet() const { return downSheet_; }
  std::shared_ptr<platform::ActionSheet> undownSheet() const { return undownSheet_; }
  std::shared_ptr<platform::DocumentInteractionController> previewContrllor() const { return previewContrllor_; }
  // The local file of an entry of this folder; nullopt for a name that is
  // no safe path component.
  std::optional<std::filesystem::path> localFileOf(const LocalFileItem& entry) const;
  // A file is on the device when its local file exists.
  bool isOnDevice(const LocalFileItem& entry) const;

  // ---- View controller ----
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  void viewDidUnload() override;
  bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) override;
  void willAnimateRotationToInterfaceOrientation(platform::InterfaceOrientation o, double duration) override;

  // ---- Table and scrolling ----
  int numberOfRowsInSection(platform::TableView&, int) override { return static_cast<int>(fileList_.size()); }
  std::optional<double> heightForRowAtIndexPath(platform::TableView&, platform::IndexPath) override { return 60; }
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView&, platform::IndexPath p) override;
  void didSelectRowAtIndexPath(platform::TableView&, platform::IndexPath p) override;
  bool canEditRowAtIndexPath(platform::TableView&, platform::IndexPath) override { return svrFolderId_ != "/"; }
  platform::TableViewCellEditingStyle editingStyleForRowAtIndexPath(platform::TableView&, platform::IndexPath) override;
  void commitEditingStyle(platform::TableView&, platform::TableViewCellEditingStyle style,
                          platform::IndexPath p) override;
  void scrollViewDidScroll(platform::ScrollView& sv) override;
  void scrollViewDidEndDragging(platform::ScrollView& sv, bool willDecelerate) override;
  // The pull-to-refresh header's three questions.
  void refreshHeaderDidTriggerRefresh(platform::PullRefreshHeaderView&) override;
  bool refreshHeaderDataSourceIsLoading(platform::PullRefreshHeaderView&) override { return reloading_; }
  std::optional<double> refreshHeaderDataSourceLastUpdated(platform::PullRefreshHeaderView&) override;

  // ---- Sheets and open-in ----
  void actionSheetDidDismissWithButtonIndex(platform::ActionSheet& sheet, int index) override;
  std::shared_ptr<platform::ViewController> viewControllerForPreview(
      platform::DocumentInteractionController&) override;
  void willBeginSendingToApplication(platform::DocumentInteractionController&, const std::string&) override;
  void didEndSendingToApplication(platform::DocumentInteractionController&, const std::string&) override;

 protected:
  VondSvrListViewController() = default;

 private:
  void init();
  platform::Rect tableFrame() const;
  void writeSpaceTexts();
  void reloadUnlessListing();
  std::optional<size_t> rowOf(const LocalFileItemPtr& entry) const;
  void configureFolderRow(VondSvrTableCell& cell, const LocalFileItem& entry);
  void configureFileRow(VondSvrTableCell& cell, const LocalFileItemPtr& entry);
  void openFolder(const LocalFileItemPtr& entry);
  // Removes an entry's traces from the transfer lists and the database and
  // cancels its download when one waits or runs.
  void cleanUp(const LocalFileItemPtr& entry);
  void deleteLocalCopy(const LocalFileItemPtr& entry);
  void deleteOnService(const LocalFileItemPtr& entry, bool fromOnDevicePrompt);
  void queueDownload(const LocalFileItemPtr& entry);
  std::optional<std::string> addressOf(const LocalFileItemPtr& entry);
  void pushViewer(std::shared_ptr<platform::ViewController> viewer);
  void showOpenInError();
  void showNetworkTips();
  platform::View* sheetHost();

  // Listing state.
  std::string svrFolderId_;
  std::string localPath_;
  int partitionID_ = 0;
  int tableListType_ = SvrListTypeHome;
  std::vector<LocalFileItemPtr> fileList_, imageList_;
  std::shared_ptr<platform::TableView> tableView_;
  std::shared_ptr<platform::PullRefreshHeaderView> refreshHeaderView_;
  bool reloading_ = false;
  // Shared with the appearance threads, which only test and set it.
  std::shared_ptr<std::atomic<bool>> isInitList_ = std::make_shared<std::atomic<bool>>(false);
  // Bumped when the screen disappears: a listing scheduled before is dropped.
  unsigned listingGeneration_ = 0;
  std::vector<std::shared_ptr<platform::WorkerThread>> threadList_;
  std::shared_ptr<platform::Label> labelSpace_, labelFileCount_;
  platform::NotificationCenter::Token downloadToken_ = 0;

  // Row-action state.
  int indexRow_ = -1;
  bool bfileTypeVideo_ = false;
  LocalFileItemPtr sheetEntry_;   // the entry the row sheet was shown for
  LocalFileItemPtr deleteEntry_;  // the entry the delete prompt was shown for
  std::shared_ptr<platform::ActionSheet> downSheet_, undownSheet_;
  bool undownSheetPlayable_ = false;
  std::shared_ptr<platform::ActionSheet> deleteDownSheet_, deleteUnDownSheet_;
  std::shared_ptr<platform::DocumentInteractionController> previewContrllor_;
};

}  // namespace vond
