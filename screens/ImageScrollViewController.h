#pragma once
// The full-screen photo viewer: the pictures of a list, one a page on a
// horizontally paging view, each page zoomable. A page shows the picture's
// thumbnail (or a placeholder) at once and the picture itself once it is on
// the device; missing pictures are fetched in the viewer's size from the
// block nodes by the viewer's own queue, one at a time, the page on screen
// first. The toolbar saves the current picture to the saved-photos album or
// deletes it.
//
// Two modes (controlType): 0, local copies of finished transfers with their
// local ids (the upload and download lists); 1, cloud files at their place in
// the local mirror with their cloud ids (the folder screen, the photo grid).
//
// Made by create() on the main thread, which asks the file server for the
// thumbnail tickets (a blocking request) and loads the view, so the queue
// timer runs from then on; the opener pushes it with the tab bar hidden.
// Page loads, fetches and saves run on threads of their own that hold the
// viewer weakly: one that ends after the viewer has gone touches nothing of
// it (a fetched picture stays on the device). Every view change is made on
// the main thread.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/RunLoop.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"
#include "common2.msg.h"
#include "screens/ImageZoomView.h"

namespace vond {

class ImageScrollViewController : public platform::ViewController,
                                  public platform::ScrollViewDelegate,
                                  public platform::ActionSheetDelegate {
 public:
  // Page index "none" of the page most recently taken for fetching.
  static constexpr int32_t kNoPage = INT32_MAX;
  // The thumbnail kind the viewer fetches (viewer size) and the full file's.
  static constexpr int kViewerSizeKind = 51;
  static constexpr int kFullSizeKind = 0;

  // initWithImagePaths:fileIds:index:type:. An index outside the list opens
  // on the first picture.
  static std::shared_ptr<ImageScrollViewController> create(std::vector<std::string> imagePaths,
                                                           std::vector<std::string> fileIds, uint32_t index,
                                                           int32_t type);
  ~ImageScrollViewController() override;
  std::string className() const override { return "ImageScrollViewController"; }

  int32_t controlType() const { return controlType_; }
  void setControlType(int32_t t) { controlType_ = t; }

  // Toolbar actions.
  void saveImage();
  void popDeleteSheet();
  // Runs on the main thread; true when the picture was deleted.
  bool deleteMethod(uint32_t page);

  // A timer action nothing schedules: on its third call in the process it
  // fades the view in the timer's user info out, removes it and stops the timer.
  static void hideGesture(platform::Timer& timer);

  // The paging view's offset in pages.
  double currentPageIndex() const;
  uint32_t currentPage() const { return nCurIndex_; }
  const std::vector<std::string>& imagePaths() const { return imgPathList_; }
  const std::vector<std::string>& fileIds() const { return imgFileIDs_; }
  std::shared_ptr<platform::ScrollView> pageScrollView() const { return pageScrollView_; }
  // The zoom view of page current + offset (-2 to 2), nullptr where none is.
  std::shared_ptr<ImageZoomView> zoomViewAt(int offset) const;
  std::shared_ptr<platform::Label> labelPageInfo() const { return labelPageInfo_; }
  // Page indices waiting for a fetch, in the queue's order.
  std::vector<uint32_t> pendingPages() const;

  // Threads of the viewers (loads, fetches, saves) still running, in the
  // whole process: tests wait for none before they end.
  static int runningWorkers();

  // View and rotation callbacks.
  void viewDidLoad() override;
  void viewDidUnload() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) override;
  void willRotateToInterfaceOrientation(platform::InterfaceOrientation o, double duration) override;

  // Scroll views: the paging view and the zoom views.
  void scrollViewDidScroll(platform::ScrollView& scrollView) override;
  void scrollViewDidEndDecelerating(platform::ScrollView& scrollView) override;
  std::shared_ptr<platform::View> viewForZoomingInScrollView(platform::ScrollView& scrollView) override;
  void scrollViewDidEndZooming(platform::ScrollView& scrollView, platform::View* view, double scale) override;
  void actionSheetClickedButtonAtIndex(platform::ActionSheet& sheet, int index) override;

 protected:
  ImageScrollViewController(std::vector<std::string> imagePaths, std::vector<std::string> fileIds, uint32_t index,
                            int32_t type);

 private:
  using TokenPtr = std::shared_ptr<const FileToken>;
  // The geometry a page load needs, taken on the main thread.
  struct PageGeometry {
    double pageWidth = 0;
    platform::Size screen;  // in the viewer's orientation
    platform::Size appArea;
    double scale = 1;
  };
  struct Pending {
    uint32_t page = 0;
    std::weak_ptr<ImageZoomView> view;
  };

  void init();
  void initImageViews();
  void initPageView();
  std::shared_ptr<ImageZoomView> createScrollViewByIndex(int32_t page);
  // Loads the page into the view on a thread of its own; a page outside the
  // list clears the view's picture instead.
  void refreshScrollViewByIndex(const std::shared_ptr<ImageZoomView>& view, int32_t page);
  // The same on the calling (main) thread, waiting for the picture.
  void refreshScrollViewNow(const std::shared_ptr<ImageZoomView>& view, int32_t page);
  std::function<void()> makePageLoad(const std::shared_ptr<ImageZoomView>& view, int32_t page);
  static void setImageAtIndex(const std::weak_ptr<ImageScrollViewController>& viewer,
                              const std::weak_ptr<ImageZoomView>& view, unsigned load, int32_t page,
                              const std::string& path, const PageGeometry& geometry);
  PageGeometry pageGeometry() const;
  static platform::Rect generateImageViewFrameByImageSize(platform::Size image, platform::Size appArea);
  static void removeSpinner(platform::View& view);

  void resetPageView();
  void runloop();
  void startFetch(const Pending& entry);
  void fetchFinished(uint32_t page, const std::weak_ptr<ImageZoomView>& view);
  platform::Rect zoomRectForScale(double scale, platform::Point center) const;
  void autoHiddenNavigationBar();
  void scheduleAutoHide();
  void handleSingleTap();
  void handleDoubleTap(platform::GestureRecognizer& g);
  void handleTwoFingerTap(platform::GestureRecognizer& g);
  void attachRecognizers(ImageZoomView& view);
  void updatePageLabel(size_t page);
  TokenPtr tokenAt(size_t page) const;
  void removeIndex(size_t page);
  std::shared_ptr<ImageZoomView>* slot(int offset);
  platform::NavigationController* navigation() const { return navigationController(); }

  std::shared_ptr<platform::ActionSheet> deleteSheet_;
  std::vector<std::string> imgPathList_;
  std::vector<std::string> imgFileIDs_;
  // nullopt when the ticket request failed or its answer could not be paired
  // with the ids.
  std::optional<std::vector<TokenPtr>> imgTokensList_;
  uint32_t nCurIndex_ = 0;
  std::shared_ptr<platform::Timer> timer_;
  bool isDelete_ = false;
  bool isReseting_ = false;
  platform::InterfaceOrientation interfaceOrientation_ = platform::InterfaceOrientation::Portrait;
  int32_t controlType_ = 0;
  std::shared_ptr<platform::ScrollView> pageScrollView_;
  std::shared_ptr<ImageZoomView> pastScrollView2_, pastScrollView_, currentScrollView_, nextScrollView_,
      nextScrollView2_;
  std::shared_ptr<platform::Label> labelPageInfo_;
  // Counts the appearances, so a delayed hide of the bars belongs to one.
  unsigned appearance_ = 0;
  // Zooms this viewer sets itself, and the nudge after a zoom, end without
  // the after-zoom step.
  int settingZoom_ = 0;
  bool nudging_ = false;

  mutable std::mutex mutex_;  // the three fields below
  std::map<std::string, Pending> downloadDic_;  // key: the page written "%d"
  bool isDownding_ = false;
  int32_t downloadingIndex_ = kNoPage;
};

}  // namespace vond
