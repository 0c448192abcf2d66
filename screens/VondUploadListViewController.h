#pragma once
// The upload tab: four header buttons (photo library, video library, take a
// photo, record a video), the uploads that wait or run (row 0 is the one the
// queue works on) and the history of finished uploads. The screen turns
// picks into queued items of the transfer lists' waiting list and drives
// that list with its own 0.2 s timer (the upload queue,
// VondUploadListViewController_Queue.cpp), from the moment its view loads
// (in create(), at sign-in) until the view unloads, whichever tab is shown.
// Besides the timer's ticks, a tick also runs as soon as the main loop has
// handled the event that changed the head (its copy or its upload ended, it
// left the list), so that the line does not stand idle until the next 0.2 s.
//
// Main thread only, except initUploadDatasourceDidFinished (the loader's
// thread) and the copy of a single pick (a thread of its own); both change
// lists and views only through the main thread. The lists are the transfer
// lists' own objects, never copies.
#include <any>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/DatasourceManager.h"
#include "client/LocalFileItem.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/ui/ImagePicker.h"
#include "platform/ui/TableViewController.h"
#include "screens/GLYImagePickerController.h"

namespace vond {

class UICustomButton;

class VondUploadListViewController : public platform::TableViewController,
                                     public UploadDatasourceDelegate,
                                     public GLYImagePickerControllerDelegate {
 public:
  static constexpr const char* kReuseIdentifier = "VondUploadListCell";
  static constexpr const char* kBadgeKey = "tabBarbadgeValue_Upload";
  static constexpr double kTickSeconds = 0.2;

  // init: loads the view (which starts the queue), takes the transfer
  // lists' upload lists and becomes their upload delegate.
  static std::shared_ptr<VondUploadListViewController> create();
  ~VondUploadListViewController() override;
  std::string className() const override { return "VondUploadListViewController"; }

  void viewDidLoad() override;
  void viewDidUnload() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) override;
  void willRotateToInterfaceOrientation(platform::InterfaceOrientation o, double duration) override;
  void willAnimateRotationToInterfaceOrientation(platform::InterfaceOrientation o, double duration) override;

  // ---- Table ----
  int numberOfSectionsInTableView(platform::TableView&) override { return 3; }
  int numberOfRowsInSection(platform::TableView&, int section) override;
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView&, platform::IndexPath p) override;
  std::optional<double> heightForRowAtIndexPath(platform::TableView&, platform::IndexPath) override { return 60; }
  std::optional<double> heightForHeaderInSection(platform::TableView&, int section) override;
  std::shared_ptr<platform::View> viewForHeaderInSection(platform::TableView&, int section) override;
  void didSelectRowAtIndexPath(platform::TableView&, platform::IndexPath p) override;
  bool canEditRowAtIndexPath(platform::TableView&, platform::IndexPath p) override { return p.section != 0; }
  void commitEditingStyle(platform::TableView&, platform::TableViewCellEditingStyle style,
                          platform::IndexPath p) override;

  // ---- Picks ----
  void uploadPhotoThumbs();
  void uploadVideoThumbs();
  void uploadPhotoCanmra();
  void uploadVideoCanmra();
  // The single picker's finished action: the copy runs on a thread of its own.
  void finishSelectUploadFile(const platform::ImagePickInfo& info);
  // The copy itself (any thread but the main one; the list change is done on
  // the main thread, waiting). Returns the queued item, nullptr for none.
  LocalFileItemPtr finishSelectUploadFileMethod(const platform::ImagePickInfo& info);
  // GLYImagePickerControllerDelegate (main thread).
  void glyImagePickerControllerDidFinishPickingMediaWithInfo(
      const std::shared_ptr<GLYImagePickerController>& picker,
      const std::vector<platform::PhotoAssetPtr>& assets) override;
  void glyImagePickerControllerDidCancel(const std::shared_ptr<GLYImagePickerController>& picker) override;
  // One asset queued (main thread).
  void finishSelectUploadFileAsset(const platform::PhotoAssetPtr& asset);
  bool checkAndUpdateWaitingUploadDirectory();

  // UploadDatasourceDelegate (the loader's thread).
  void initUploadDatasourceDidFinished() override;
  void createTips();
  void refreshNavigationRightButton();
  // Opens a history row.
  void openFileByPreview(int row);

  // ---- Queue (VondUploadListViewController_Queue.cpp) ----
  void timerFire();
  void runloop();
  // The main loop's idle moment: a tick when the head is another item, or in
  // another state, than the last tick left it in.
  void tickOnChange();
  // The row button of a waiting row (the cell's row number).
  void cancel(const std::any& fileInfoIndexRow);
  void deleteFile(platform::IndexPath p);
  void notificationHandler(const platform::Notification& n);

  // ---- Reading (tests) ----
  std::shared_ptr<ItemList> uploadWaitingList() const { return uploadWaitingList_; }
  std::shared_ptr<ItemList> uploadList() const { return uploadList_; }
  std::shared_ptr<platform::View> theSectionView() const { return theSectionView_; }
  std::shared_ptr<UICustomButton> cameraButton() const { return cameraButton_; }
  std::shared_ptr<UICustomButton> recordButton() const { return recordButton_; }
  std::shared_ptr<UICustomButton> photoButton() const { return photoButton_; }
  std::shared_ptr<UICustomButton> videoButton() const { return videoButton_; }
  bool isTimerRunning() const { return timer_ != nullptr; }
  uint64_t tickCount() const { return ticks_; }  // ticks run so far
  bool isLocationServiceOpen() const { return isLocationServiceOpen_; }

 protected:
  VondUploadListViewController();

 private:
  void init();
  void createButtonWith(const platform::Rect& bounds);
  std::shared_ptr<platform::View> headerBar(const std::string& key) const;
  void presentLibraryPicker(int gridType, const char* mediaType);
  void presentCameraPicker(const char* mediaType, const char* unsupported);
  void reloadOnMain();
  void updateBadge(size_t count);
  static bool cameraAvailable();
  // Removes an item that will not upload: its wait-table row, its copy and its entry.
  void dropWaitingItem(const LocalFileItemPtr& item);
  void finalizeUpload(const LocalFileItemPtr& item);
  // The retry swap; true when it swapped.
  bool retrySwap();
  void loadUploadImage();

  std::shared_ptr<ItemList> uploadWaitingList_, uploadList_;
  std::shared_ptr<PathList> uploadImagePathList_;
  std::shared_ptr<platform::View> theSectionView_;
  std::shared_ptr<UICustomButton> photoButton_, videoButton_, cameraButton_, recordButton_;
  std::shared_ptr<platform::BarButtonItem> thumbButtonItem_, camoraButtonItem_;
  bool isLocationServiceOpen_ = false;
  bool isInit_ = false;
  platform::InterfaceOrientation toInterfaceOrientation_ = platform::InterfaceOrientation::Portrait;
  double timeStamp_ = 0;
  std::shared_ptr<platform::Timer> timer_;
  size_t historyCount_ = 0;
  uint64_t ticks_ = 0;
  uint64_t idleObserver_ = 0;
  // The head the last tick looked at and the state the tick left it in.
  std::weak_ptr<LocalFileItem> actedOn_;
  int actedState_ = -1;
  bool followUpPosted_ = false;
  bool headChanged() const;
  void tick();  // runloop's work
  std::vector<platform::NotificationCenter::Token> observers_;
};

}  // namespace vond
