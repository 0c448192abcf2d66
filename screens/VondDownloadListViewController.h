#pragma once
// The download tab: the downloads that wait or run (section 0, row 0 is the
// one the queue works on) and the history of finished ones (section 1), and
// the download queue itself: a repeating 0.2 s timer whose tick starts the
// next queued download, refreshes the running one's row, moves a finished
// one into the database history and the history list, parks a failed one at
// the end of the list and drops a cancelled one, and keeps the tab's badge.
//
// The lists are the transfer lists' own (DatasourceManager), shared with the
// folder screen, the loaders and the transfers' worker threads, so the
// table is reloaded whenever a list changes shape rather than updated row
// by row. Main thread; the loader's callback hands its reload to the main
// thread. The screen holds its timer; the timer holds the screen weakly, so
// the queue stops when the screen goes (or its view is unloaded).
#include <memory>
#include <optional>
#include <string>

#include "client/DatasourceManager.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Alert.h"
#include "platform/ui/DocumentInteraction.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace vond {

class VondDownloadListViewController : public platform::ViewController,
                                       public platform::TableViewDataSource,
                                       public platform::TableViewDelegate,
                                       public platform::ActionSheetDelegate,
                                       public platform::DocumentInteractionControllerDelegate,
                                       public DownloadDatasourceDelegate {
 public:
  static constexpr double kTickInterval = 0.2;
  static constexpr const char* kBadgeKey = "tabBarbadgeValue_Download";
  // The hand-off toast's view tag in the key window.
  static constexpr int kHandOffToastTag = -2;

  // init: the table, the view loaded (the queue starts), the transfer
  // lists' download delegate.
  static std::shared_ptr<VondDownloadListViewController> create();
  ~VondDownloadListViewController() override;
  std::string className() const override { return "VondDownloadListViewController"; }

  // Schedules the repeating tick when none runs, then ticks once at once.
  void timerFire();
  // One tick of the queue (the timer's action).
  void runloop();
  void notificationHandler(const platform::Notification& note);
  // From the loader's thread: the table is reloaded on the main thread.
  void initDownloadDatasourceDidFinished() override;

  // Row actions. A row's button hands over its index path and the item it
  // showed; section 0 acts on that item when it still waits.
  void popMenuWithRow(const platform::IndexPath& path, const LocalFileItemPtr& item);
  void cancel(const platform::IndexPath& path);
  void retry(const platform::IndexPath& path);
  void deleteFile(const platform::IndexPath& path);
  // A history row (the file sheet captures its item when it is shown).
  void openFileByPreview(int row);
  void openFileByOpenIn(int row);
  void openFileByPreview(const LocalFileItemPtr& item);
  void openFileByOpenIn(const LocalFileItemPtr& item);

  std::shared_ptr<platform::TableView> theTableView() const { return theTableView_; }
  std::shared_ptr<ItemList> waitDownloadList() const { return waitDownloadList_; }
  std::shared_ptr<ItemList> downloadList() const { return downloadList_; }
  std::shared_ptr<PathList> downloadImagePathList() const { return downloadImagePathList_; }
  std::shared_ptr<platform::Timer> timer() const { return timer_; }
  std::shared_ptr<platform::ActionSheet> downSheet() const { return downSheet_; }
  std::shared_ptr<platform::DocumentInteractionController> previewContrllor() const { return previewContrllor_; }

  // ---- View controller ----
  void viewDidLoad() override;
  void viewDidUnload() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) override;
  void willAnimateRotationToInterfaceOrientation(platform::InterfaceOrientation o, double duration) override;

  // ---- Table ----
  int numberOfSectionsInTableView(platform::TableView&) override { return 2; }
  int numberOfRowsInSection(platform::TableView&, int section) override;
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView&, platform::IndexPath p) override;
  bool canEditRowAtIndexPath(platform::TableView&, platform::IndexPath) override { return true; }
  void commitEditingStyle(platform::TableView&, platform::TableViewCellEditingStyle style,
                          platform::IndexPath p) override;
  std::optional<double> heightForRowAtIndexPath(platform::TableView&, platform::IndexPath) override { return 60; }
  std::optional<double> heightForHeaderInSection(platform::TableView&, int section) override;
  std::shared_ptr<platform::View> viewForHeaderInSection(platform::TableView&, int section) override;
  void didSelectRowAtIndexPath(platform::TableView&, platform::IndexPath p) override;

  // ---- Sheet and open-in ----
  void actionSheetDidDismissWithButtonIndex(platform::ActionSheet& sheet, int index) override;
  std::shared_ptr<platform::ViewController> viewControllerForPreview(
      platform::DocumentInteractionController&) override;
  void willBeginSendingToApplication(platform::DocumentInteractionController&, const std::string&) override;
  void didEndSendingToApplication(platform::DocumentInteractionController&, const std::string&) override;

 protected:
  VondDownloadListViewController() = default;

 private:
  void init();
  void takeLists();
  void writeBadge(std::optional<std::string> badge);
  platform::Rect tableFrame() const;
  LocalFileItemPtr itemAt(const platform::IndexPath& p) const;
  void retryAll();
  void showOpenInError();

  std::shared_ptr<platform::TableView> theTableView_;
  std::shared_ptr<ItemList> waitDownloadList_;
  std::shared_ptr<ItemList> downloadList_;
  std::shared_ptr<PathList> downloadImagePathList_;
  std::shared_ptr<platform::Timer> timer_;
  int indexRow_ = 0;
  LocalFileItemPtr sheetItem_;  // the history item the file sheet was shown for
  std::shared_ptr<platform::DocumentInteractionController> previewContrllor_;
  std::shared_ptr<platform::ActionSheet> downSheet_;
  platform::NotificationCenter::Token backgroundToken_ = 0, foregroundToken_ = 0;
};

}  // namespace vond
