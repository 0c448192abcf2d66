/*
 * Shows a list of pictures as side-by-side pages that can be swiped, zoomed, saved and deleted.
 * Five zoom views form a window around nCurIndex_, which resetPageView shifts as the page scroll
 * view moves. A page load normally decodes on a worker thread and hands its results to the main
 * thread; a missing file goes into downloadDic_, from which a repeating timer starts one fetch at
 * a time, and the page is then loaded again. Paths, ids and tickets are paired by position, so a
 * deletion cuts them at the same place.
 */
#include "screens/ImageScrollViewController.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>

#include "client/DatabaseManager.h"
#include "client/DatasourceManager.h"
#include "client/LocalFileItem.h"
#include "client/VondGlobalsCls.h"
#include "client/VondSvrManager.h"
#include "platform/core/FileManager.h"
#include "platform/core/Localized.h"
#include "platform/core/Log.h"
#include "platform/core/SafePath.h"
#include "platform/core/WorkerThread.h"
#include "platform/media/Analytics.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/ui/Application.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WeakSelf.h"
#include "shell/ToastAlertViewEx.h"
#include "shell/UIViewController_CustomTitle.h"
#include "shell/VondTabBarController.h"

namespace vond {

using namespace platform;
namespace fs = std::filesystem;

namespace {

// Added to the screen width to make one page's stride: on a screen 320 wide, pages start at 0,
// 340, 680, and the 20 between two pictures is seen only while swiping.
constexpr double kPageGap = 20;
constexpr double kMaximumZoom = 4.0;
constexpr double kDoubleTapZoom = 1.5;
constexpr double kAutoHideDelay = 5.0;
// Shares the tag space with the zoom views, whose tags are page numbers and go no lower than -2,
// so a search by this tag cannot hit a page.
constexpr int kSpinnerTag = -200;
// The window covers five pages, so six waiting entries mean that at least one lies outside it.
constexpr size_t kPendingTrimAt = 6;
constexpr const char* kPlaceholder = "images/miss_photo@2x.png";

std::atomic<int> gWorkers{0};

// A thread of its own for a load, fetch or save, counted while it runs.
void runOnThread(std::function<void()> body) {
  // Counted before the thread starts, so runningWorkers also includes a thread that has not begun
  // its body yet.
  ++gWorkers;
  WorkerThread::start([body = std::move(body)](WorkerThread&) {
    body();
    --gWorkers;
  });
}

std::string pageKey(int64_t page) { return std::to_string(page); }

// The local file a picture's path names, when it may be written: its name
// is one safe component and no link at its place leads out of its folder.
bool isWritablePicture(const std::string& path) {
  // An empty path is refused before the name check. Both the queueing of a missing page and the
  // code about to write the file ask this.
  fs::path p(path);
  return !path.empty() && safeJoin(p.parent_path(), p.filename().string()).has_value();
}

// The picture's list thumbnail: <folder>/.thumbcache/<name>.
std::optional<fs::path> thumbnailOf(const std::string& path) {
  fs::path p(path);
  return safeJoin(p.parent_path() / ".thumbcache", FileManager::displayName(p));
}

// The screen's bounds are taken as portrait and swapped here: 320 x 480 becomes 480 x 320 in
// landscape.
Size screenSizeIn(InterfaceOrientation o) {
  Size s = Screen::main().bounds().size;
  return isLandscape(o) ? Size{s.height, s.width} : s;
}

// The screen less the status bar while it shows, turned for the orientation
// (in landscape the bar takes its height from the portrait width).
Size applicationAreaIn(InterfaceOrientation o) {
  Size s = Screen::main().bounds().size;
  double bar = Application::shared().isStatusBarHidden() ? 0 : kStatusBarHeight;
  return isLandscape(o) ? Size{s.height, s.width - bar} : Size{s.width, s.height - bar};
}

// The bars while the viewer shows (black, see-through, with its toolbar), or
// as the screens below it have them (black, opaque, no toolbar).
void styleBars(NavigationController& nav, bool viewing) {
  nav.navigationBar()->setBarStyle(viewing ? BarStyle::BlackTranslucent : BarStyle::BlackOpaque);
  nav.navigationBar()->setTranslucent(viewing);
  nav.setToolbarHidden(!viewing);
  nav.toolbar()->setBarStyle(BarStyle::Black);
}

}  // namespace

// ------------------------------------------------------------ creation

std::shared_ptr<ImageScrollViewController> ImageScrollViewController::create(std::vector<std::string> imagePaths,
                                                                             std::vector<std::string> fileIds,
                                                                             uint32_t index, int32_t type) {
  // Two steps, because init hands out weak references to this object, and those need a shared_ptr
  // that already owns it; the constructor could not do that work.
  std::shared_ptr<ImageScrollViewController> viewer(
      new ImageScrollViewController(std::move(imagePaths), std::move(fileIds), index, type));
  viewer->init();
  return viewer;
}

ImageScrollViewController::ImageScrollViewController(std::vector<std::string> imagePaths,
                                                     std::vector<std::string> fileIds, uint32_t index, int32_t type)
    : imgPathList_(std::move(imagePaths)), imgFileIDs_(std::move(fileIds)), nCurIndex_(index), controlType_(type) {}

ImageScrollViewController::~ImageScrollViewController() {
  // The timer's block holds the viewer only weakly, so the timer does not keep it alive and has to
  // be stopped here.
  if (timer_) timer_->invalidate();
}

int ImageScrollViewController::runningWorkers() { return gWorkers.load(); }

void ImageScrollViewController::init() {
  Analytics::shared().event("myphoto", "MyImage");
  interfaceOrientation_ = Application::shared().statusBarOrientation();
  // The lists stay parallel: a longer one is cut to the shorter.
  size_t count = std::min(imgPathList_.size(), imgFileIDs_.size());
  imgPathList_.resize(count);
  imgFileIDs_.resize(count);
  // Tickets are paired with the ids by position; an answer of another
  // length pairs with nothing, and the viewer goes on without tickets.
  auto tokens = VondSvrManager::sharedManager().getThumbsTokens(imgFileIDs_, 0);
  // The token list stays unset unless its length matches, and tokenAt then answers null for each
  // page.
  if (tokens && tokens->size() == imgFileIDs_.size()) {
    imgTokensList_ = std::move(*tokens);
  } else if (tokens) {
    vlog("thumbnail tickets: %zu for %zu pictures, none used", tokens->size(), imgFileIDs_.size());
  }
  // An index past the end opens the first picture. With an empty list it also becomes 0, which is
  // why the title below has its own check.
  if (nCurIndex_ >= imgPathList_.size()) nCurIndex_ = 0;
  if (!imgPathList_.empty()) setCustomTitle(*this, FileManager::displayName(imgPathList_[nCurIndex_]));
  // The zoom views come first, because initPageView adds whatever the five slots hold to the page
  // scroll view.
  initImageViews();
  initPageView();
  view()->setBackgroundColor(Color::black());
}

void ImageScrollViewController::initImageViews() {
  try {
    // The arithmetic is signed so that pages before the first come out negative: at index 0 the
    // first two calls ask for -2 and -1 and get null. A slot left null, also by an exception, is
    // skipped by initPageView and tried again when the window moves.
    pastScrollView2_ = createScrollViewByIndex(static_cast<int32_t>(nCurIndex_) - 2);
    pastScrollView_ = createScrollViewByIndex(static_cast<int32_t>(nCurIndex_) - 1);
    currentScrollView_ = createScrollViewByIndex(static_cast<int32_t>(nCurIndex_));
    nextScrollView_ = createScrollViewByIndex(static_cast<int32_t>(nCurIndex_) + 1);
    nextScrollView2_ = createScrollViewByIndex(static_cast<int32_t>(nCurIndex_) + 2);
  } catch (const std::exception& e) {
    vlog("initImageViews: %s", e.what());
  }
}

void ImageScrollViewController::initPageView() {
  Size screen = screenSizeIn(interfaceOrientation_);
  // The scroll view is wider than the screen by the gap, because paging stops at multiples of its
  // own width.
  double pageWidth = screen.width + kPageGap;
  pageScrollView_ = std::make_shared<ScrollView>(Rect(0, 0, pageWidth, screen.height));
  pageScrollView_->setPagingEnabled(true);
  pageScrollView_->setDelegate(weakAs<ScrollViewDelegate>(*this));
  pageScrollView_->setContentSize({pageWidth * imgPathList_.size(), screen.height});
  // Set before the view is loaded below, since the first resetPageView reads the page back from
  // this offset.
  pageScrollView_->setContentOffset({pageWidth * nCurIndex_, 0});
  for (int o = -2; o <= 2; ++o)
    if (auto& z = *slot(o)) pageScrollView_->addSubview(z);
  view()->addSubview(pageScrollView_);  // loads the view: toolbar, timer, first reset
}

ImageScrollViewController::PageGeometry ImageScrollViewController::pageGeometry() const {
  // A snapshot by value, taken before a load starts, so that a worker thread never has to ask the
  // screen or the viewer. A rotation makes a snapshot out of date, but it also starts newer loads,
  // and the older ones are then ignored.
  PageGeometry g;
  g.screen = screenSizeIn(interfaceOrientation_);
  g.pageWidth = g.screen.width + kPageGap;
  g.appArea = applicationAreaIn(interfaceOrientation_);
  g.scale = Screen::main().scale();
  return g;
}

std::shared_ptr<ImageZoomView> ImageScrollViewController::createScrollViewByIndex(int32_t page) {
  // Null for a page outside the list, so slots near either end may be empty and their users check
  // for that.
  if (page < 0 || static_cast<size_t>(page) >= imgPathList_.size()) return nullptr;
  PageGeometry g = pageGeometry();
  auto z = std::make_shared<ImageZoomView>(Rect(g.pageWidth * page, 0, g.screen.width, g.screen.height));
  z->setTag(page);
  z->setDelegate(weakAs<ScrollViewDelegate>(*this));
  attachRecognizers(*z);
  // The view is returned without its picture; the load fills it in later on the main thread.
  refreshScrollViewByIndex(z, page);
  return z;
}

void ImageScrollViewController::attachRecognizers(ImageZoomView& z) {
  // Weak, because the viewer owns the zoom views and these hold the recognizers: a strong
  // reference would close a cycle and keep the viewer alive.
  std::weak_ptr<ImageScrollViewController> weak = sharedAs<ImageScrollViewController>(*this);
  auto single = std::make_shared<TapGestureRecognizer>([weak](GestureRecognizer&) {
    if (auto self = weak.lock()) self->handleSingleTap();
  });
  auto twice = std::make_shared<TapGestureRecognizer>([weak](GestureRecognizer& g) {
    if (auto self = weak.lock()) self->handleDoubleTap(g);
  });
  twice->setNumberOfTapsRequired(2);
  auto twoFingers = std::make_shared<TapGestureRecognizer>([weak](GestureRecognizer& g) {
    if (auto self = weak.lock()) self->handleTwoFingerTap(g);
  });
  twoFingers->setNumberOfTouchesRequired(2);
  z.addGestureRecognizer(single);
  z.addGestureRecognizer(twice);
  z.addGestureRecognizer(twoFingers);
}

// Returns the address of the member, not a copy, so that callers such as resetPageView can put a
// new view into the slot. Offsets other than -2 to 1 give the last slot, which is why zoomViewAt
// clamps first.
std::shared_ptr<ImageZoomView>* ImageScrollViewController::slot(int offset) {
  switch (offset) {
    case -2: return &pastScrollView2_;
    case -1: return &pastScrollView_;
    case 0: return &currentScrollView_;
    case 1: return &nextScrollView_;
    default: return &nextScrollView2_;
  }
}

std::shared_ptr<ImageZoomView> ImageScrollViewController::zoomViewAt(int offset) const {
  return *const_cast<ImageScrollViewController*>(this)->slot(std::clamp(offset, -2, 2));
}

// ------------------------------------------------------------ loading a page

Rect ImageScrollViewController::generateImageViewFrameByImageSize(Size image, Size area) {
  // Zero sizes are caught here, as the ratios below would divide by them.
  if (image.width <= 0 || image.height <= 0 || area.width <= 0 || area.height <= 0) {
    return {0, 0, area.width, area.height};  // nothing to fit: the whole area
  }
  // Compares shapes to find the side that limits the fit. A 4000 x 3000 picture in a 320 x 460
  // area is the wider one (1.33 against 0.70), so it takes the full width, is 320 * 3000 / 4000 =
  // 240 high and starts at y = 110.
  if (image.width / image.height >= area.width / area.height) {
    double h = area.width * image.height / image.width;
    return {0, (area.height - h) / 2, area.width, h};
  }
  // The height limits: 1000 x 2000 in 320 x 460 becomes 230 wide and starts at x = 45.
  double w = area.height * image.width / image.height;
  return {(area.width - w) / 2, 0, w, area.height};
}

void ImageScrollViewController::removeSpinner(View& view) {
  for (const auto& sub : view.subviews()) {
    if (sub->tag() != kSpinnerTag) continue;
    if (auto toast = std::dynamic_pointer_cast<ToastAlertViewEx>(sub)) {
      toast->destroy();
    } else {
      sub->removeFromSuperview();
    }
    // Leaves right after the removal, so the loop does not go on over a subview list that has just
    // changed.
    return;
  }
}

void ImageScrollViewController::refreshScrollViewByIndex(const std::shared_ptr<ImageZoomView>& view, int32_t page) {
  if (!view) return;
  runOnThread(makePageLoad(view, page));
}

// Does the same load on the calling thread, so the view is up to date on return; a rotation uses
// this to lay out its pages before it goes on.
void ImageScrollViewController::refreshScrollViewNow(const std::shared_ptr<ImageZoomView>& view, int32_t page) {
  if (!view) return;
  makePageLoad(view, page)();
}

std::function<void()> ImageScrollViewController::makePageLoad(const std::shared_ptr<ImageZoomView>& view,
                                                              int32_t page) {
  // Taken even when the page is out of range: it makes any load still running for this view
  // outdated, so a late result cannot put the former page's picture back into a view that was just
  // emptied.
  unsigned load = view->beginLoad();
  if (page < 0 || static_cast<size_t>(page) >= imgPathList_.size()) {
    view->imageView()->setImage({});
    return [] {};
  }
  std::weak_ptr<ImageScrollViewController> viewer = sharedAs<ImageScrollViewController>(*this);
  // Path and geometry are copied now, because a deletion may change the list while the worker
  // runs. Viewer and view are weak, so a slow decode does not keep a closed viewer alive.
  return [viewer, weakView = std::weak_ptr<ImageZoomView>(view), load, page, path = imgPathList_[page],
          geometry = pageGeometry()] { setImageAtIndex(viewer, weakView, load, page, path, geometry); };
}

void ImageScrollViewController::setImageAtIndex(const std::weak_ptr<ImageScrollViewController>& viewer,
                                                const std::weak_ptr<ImageZoomView>& weakView, unsigned load,
                                                int32_t page, const std::string& path,
                                                const PageGeometry& geometry) {
  // Runs while the viewer and this view's latest load are still there.
  auto onMain = [&](const std::function<void(ImageScrollViewController&, ImageZoomView&)>& change) {
    // The final true makes the caller wait, which lets the blocks use this function's locals by
    // reference. The load number is checked on the main thread in the same step as the change, so
    // the view cannot be given to another page in between.
    RunLoop::main().performOnMainThread(
        [&] {
          auto self = viewer.lock();
          auto z = weakView.lock();
          if (self && z && z->isLatestLoad(load)) change(*self, *z);
        },
        true);
  };
  // Read once, so that the spinner, the decode and the queueing below act on the same answer even
  // if the file arrives meanwhile.
  const bool present = FileManager::exists(path);

  // The thumbnail, a spinner over the placeholder when it does not decode,
  // the placeholder alone when there is none.
  Image shown;
  bool spinner = false;
  auto thumb = thumbnailOf(path);
  if (thumb && FileManager::exists(*thumb)) {
    ImageDecodeOptions upright;
    upright.upright = true;
    shown = Image::fromFile(*thumb, upright);
    spinner = shown.isNull();
  }
  // Noted before the placeholder is put in, after which shown no longer tells where the picture
  // came from.
  bool fromThumbnail = !shown.isNull();
  if (shown.isNull()) shown = imageNamed(kPlaceholder);
  Rect frame = generateImageViewFrameByImageSize({shown.size().width, shown.size().height}, geometry.appArea);
  onMain([&](ImageScrollViewController& self, ImageZoomView& z) {
    // A spinner is wanted only while the file is missing and its thumbnail exists but does not
    // decode. The search by tag keeps a repeated load from adding a second one.
    if (fromThumbnail || present) {
      removeSpinner(z);
    } else if (spinner && !z.viewWithTag(kSpinnerTag)) {
      ToastAlertViewEx::initProgressClearColorWithUI(z.shared_from_this(), "", kSpinnerTag);
    }
    // A recycled view gets its new place here: page 3 on a screen 320 wide goes to x = 340 * 3 =
    // 1020.
    z.setFrame({geometry.pageWidth * page, 0, geometry.screen.width, geometry.screen.height});
    // The smallest zoom makes the fitted frame just fill the view on one side. In a 320 x 480
    // view, a frame of 320 x 240 gives min(1, 2) = 1, and one of 230 x 460 gives min(1.39, 1.04) =
    // 1.04.
    double zoom = std::min(z.frame().width() / frame.width(), z.frame().height() / frame.height());
    // The zoom first, then the picture's frame at that zoom; a zoom set here
    // is no user's zoom ending.
    ++self.settingZoom_;
    z.setMinimumZoomScale(zoom);
    z.setMaximumZoomScale(kMaximumZoom);
    z.setZoomScale(zoom);
    --self.settingZoom_;
    z.setContentSize(frame.size);
    z.imageView()->setFrame(frame);
    z.imageView()->setImage(shown);
  });

  if (present) {
    // Decoded no larger than the screen shows it, turned upright once.
    ImageDecodeOptions o;
    // Frames are in points and decoding is in pixels, hence the screen scale: 320 points at scale
    // 2 ask for 640 pixels. Rounding up avoids a picture one pixel short.
    o.fitWidth = static_cast<int>(std::ceil(geometry.screen.width * geometry.scale));
    o.fitHeight = static_cast<int>(std::ceil(geometry.screen.height * geometry.scale));
    o.upright = true;
    Image picture = Image::fromFile(path, o);
    // A file that does not decode leaves the thumbnail or placeholder from the first step on show,
    // and is not queued for a fetch.
    if (picture.isNull()) return;
    double w = picture.pixelWidth(), h = picture.pixelHeight();
    Rect f = generateImageViewFrameByImageSize({w, h}, geometry.appArea);
    // The scale makes the picture's size in points match its frame: 640 x 480 pixels in a frame of
    // 320 x 240 get scale 2.
    Image wrapped = picture.withScale(std::min(w / f.width(), h / f.height()));
    onMain([&](ImageScrollViewController&, ImageZoomView& z) {
      z.setContentSize(f.size);
      z.imageView()->setFrame(f);
      z.imageView()->setImage(wrapped);
    });
    return;
  }
  // Missing: queued for a fetch (a name that may not be written never is),
  // by the main thread, which holds the viewer.
  if (!isWritablePicture(path)) return;
  RunLoop::main().post([viewer, weakView, page] {
    auto self = viewer.lock();
    if (!self) return;
    std::lock_guard<std::mutex> lock(self->mutex_);
    // A page already waiting keeps its entry, so loading it repeatedly does not fill the queue.
    self->downloadDic_.try_emplace(pageKey(page), Pending{static_cast<uint32_t>(page), weakView});
  });
}

// ------------------------------------------------------------ the queue

void ImageScrollViewController::updatePageLabel(size_t page) {
  if (labelPageInfo_)
    labelPageInfo_->setText(localizedFormat("rz_vond_img_page_format", {static_cast<int64_t>(page + 1),
                                                                        static_cast<int64_t>(imgPathList_.size())}));
}

std::vector<uint32_t> ImageScrollViewController::pendingPages() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<uint32_t> pages;
  for (const auto& [key, entry] : downloadDic_) pages.push_back(entry.page);
  return pages;
}

// One tick of the timer: refreshes the page label, trims the queue, and starts a fetch if none is
// running. isDownding_ is set here under the lock and cleared by fetchFinished, or by startFetch
// when the page no longer exists, so each start is matched by a release.
void ImageScrollViewController::runloop() {
  updatePageLabel(nCurIndex_);
  Pending chosen;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (downloadDic_.size() >= kPendingTrimAt) {
      // Drops at most one entry a tick, the first in the map's order that is not being fetched. A
      // dropped page is queued again when it is next loaded and still missing.
      for (auto it = downloadDic_.begin(); it != downloadDic_.end(); ++it) {
        if (static_cast<int64_t>(it->second.page) != downloadingIndex_) {
          downloadDic_.erase(it);
          break;
        }
      }
    }
    if (isDownding_ || downloadDic_.empty()) return;
    isDownding_ = true;
    // Nearest first: the page on show, then the next, the previous, and then any. With page 4 on
    // show and 2 and 5 waiting, 5 is taken. The sum is done in 64 bits so that page 0 looks for
    // "-1", which is never queued, and does not wrap around.
    auto it = downloadDic_.find(pageKey(nCurIndex_));
    if (it == downloadDic_.end()) it = downloadDic_.find(pageKey(int64_t{nCurIndex_} + 1));
    if (it == downloadDic_.end()) it = downloadDic_.find(pageKey(int64_t{nCurIndex_} - 1));
    if (it == downloadDic_.end()) it = downloadDic_.begin();
    chosen = it->second;
    downloadingIndex_ = static_cast<int32_t>(chosen.page);
  }
  // Called after the lock is released, since startFetch may take the same mutex itself and
  // std::mutex cannot be locked twice by one thread.
  startFetch(chosen);
}

ImageScrollViewController::TokenPtr ImageScrollViewController::tokenAt(size_t page) const {
  if (!imgTokensList_ || page >= imgTokensList_->size()) return nullptr;
  return (*imgTokensList_)[page];
}

void ImageScrollViewController::startFetch(const Pending& entry) {
  const size_t page = entry.page;
  if (page >= imgFileIDs_.size() || page >= imgPathList_.size()) {
    // A deletion shortened the lists.
    std::lock_guard<std::mutex> lock(mutex_);
    // The entry must go and the flag must be cleared, or the queue would stay blocked by a page
    // that can never finish.
    downloadDic_.erase(pageKey(page));
    isDownding_ = false;
    return;
  }
  std::weak_ptr<ImageScrollViewController> viewer = sharedAs<ImageScrollViewController>(*this);
  runOnThread([viewer, view = entry.view, page, id = imgFileIDs_[page], path = imgPathList_[page],
               token = tokenAt(page)] {
    auto& mgr = VondSvrManager::sharedManager();
    // Tries the ticket first; if that fails, it looks up the file's info by id, gets a URL from it
    // and makes the preview at the same path. The path is checked again here, just before it may
    // be written.
    if (isWritablePicture(path) && !mgr.getFileWithFileToken(token, path, kViewerSizeKind)) {
      auto info = mgr.infoSvrProc(id, 0);
      std::optional<std::string> url = info ? mgr.getFileUrlByFileInfo(*info, 0) : std::nullopt;
      if (url) VondGlobalsCls::sharedManager().generatePreviewImageFromUrl(*url, path);
    }
    // Posted whether or not the file was had, because fetchFinished is what frees the queue for
    // the next page.
    RunLoop::main().post([viewer, view, page] {
      if (auto self = viewer.lock()) self->fetchFinished(static_cast<uint32_t>(page), view);
    });
  });
}

// Runs on the main thread after each fetch. If the file is still missing, the reload at the end
// puts the page into the queue again, so a failed page is retried while its view still shows it.
void ImageScrollViewController::fetchFinished(uint32_t page, const std::weak_ptr<ImageZoomView>& weakView) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    downloadDic_.erase(pageKey(page));
    isDownding_ = false;
  }
  // The view may be gone by now; the queue has already been released above, so leaving here blocks
  // nothing.
  auto z = weakView.lock();
  if (!z) return;
  removeSpinner(*z);
  // Shown only where the view still shows that page; a recycled view's
  // page finds the file when it is loaded again.
  if (z->tag() == static_cast<int>(page)) refreshScrollViewByIndex(z, static_cast<int32_t>(page));
}

// ------------------------------------------------------------ the view

void ImageScrollViewController::viewDidLoad() {
  const bool pad = Screen::main().isPad();
  labelPageInfo_ = std::make_shared<Label>(pad ? Rect(100, 0, 200, 40) : Rect(100, 0, 100, 40));
  labelPageInfo_->setTextAlignment(TextAlignment::Center);
  labelPageInfo_->setTextColor(Color::whiteColor());
  labelPageInfo_->setFont(Font::systemFont(14));
  labelPageInfo_->setBackgroundColor(Color::clear());
  std::weak_ptr<ImageScrollViewController> weak = sharedAs<ImageScrollViewController>(*this);
  auto save = std::make_shared<BarButtonItem>(imageNamed("images/save_photo.png"), BarButtonItemStyle::Plain,
                                              [weak](BarButtonItem&) {
                                                if (auto self = weak.lock()) self->saveImage();
                                              });
  auto space = [] { return std::make_shared<BarButtonItem>(BarButtonSystemItem::FlexibleSpace); };
  auto label = std::make_shared<BarButtonItem>(labelPageInfo_);
  auto trash = std::make_shared<BarButtonItem>(BarButtonSystemItem::Trash, [weak](BarButtonItem&) {
    if (auto self = weak.lock()) self->popDeleteSheet();
  });
  if (pad) {
    setToolbarItems({space(), save, label, trash, space()});
  } else {
    setToolbarItems({save, space(), label, space(), trash});
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The queue starts idle with each loaded view, before the timer that reads these two fields
    // exists.
    isDownding_ = false;
    downloadingIndex_ = kNoPage;
  }
  timer_ = Timer::scheduled(0.2, true, [weak](Timer&) {
    if (auto self = weak.lock()) self->runloop();
  });
  // Runs the first tick at once, so the label and a first fetch need not wait 0.2 seconds.
  timer_->fire();
  resetPageView();
}

void ImageScrollViewController::viewDidUnload() {
  // Stopped before the queue state is reset, so that no tick starts a fetch for an unloaded view.
  if (timer_) timer_->invalidate();
  timer_.reset();
  setToolbarItems({});
  std::lock_guard<std::mutex> lock(mutex_);
  isDownding_ = false;
  downloadingIndex_ = kNoPage;
}

void ImageScrollViewController::viewWillAppear(bool) {
  // Counted up on both appearing and disappearing, so a delayed hide from scheduleAutoHide can
  // tell that the viewer has left the screen since, even if it is back.
  ++appearance_;
  Application::shared().setStatusBarHidden(false);
  if (auto* nav = navigation()) styleBars(*nav, true);
  for (int o = -2; o <= 2; ++o)
    if (auto& z = *slot(o)) z->setDelegate(weakAs<ScrollViewDelegate>(*this));
  // Stands only until the next timer tick, where updatePageLabel writes the real numbers.
  if (labelPageInfo_) labelPageInfo_->setText("0/0");
}

void ImageScrollViewController::viewWillDisappear(bool) {
  ++appearance_;
  // Zoom events of the five views are not wanted once the viewer leaves; viewWillAppear sets the
  // delegates again. The page scroll view keeps its own.
  for (int o = -2; o <= 2; ++o)
    if (auto& z = *slot(o)) z->setDelegate({});
}

void ImageScrollViewController::viewDidDisappear(bool) {
  Application::shared().setStatusBarHidden(false);
  VondGlobalsCls::sharedManager().setAutoHide(false);
  if (auto* nav = navigation()) styleBars(*nav, false);
}

// ------------------------------------------------------------ paging

double ImageScrollViewController::currentPageIndex() const {
  // Answers in fractions of a page: offset 850 at width 340 is 2.5. Without a page view or a width
  // it answers 0, which avoids dividing by zero; callers still check against the list, as it may
  // be empty.
  if (!pageScrollView_ || pageScrollView_->bounds().width() <= 0) return 0;
  return pageScrollView_->contentOffset().x / pageScrollView_->bounds().width();
}

void ImageScrollViewController::resetPageView() {
  // Changing the zoom or the views below may cause scroll events that lead back here; the flag
  // turns such nested calls away. Each way out has to clear it, or paging would stop for good.
  if (isReseting_) return;
  isReseting_ = true;
  if (currentScrollView_) currentScrollView_->setZoomScale(currentScrollView_->minimumZoomScale(), true);
  double index = currentPageIndex();
  if (index < 0 || static_cast<size_t>(index) >= imgPathList_.size()) {
    isReseting_ = false;
    return;
  }
  // The cast cuts off the fraction. Coming from page 1, an offset of 1.6 is still page 1 and the
  // window moves on reaching 2.0, while an offset of 0.4 is already page 0.
  const uint32_t n = static_cast<uint32_t>(index);
  setCustomTitle(*this, FileManager::displayName(imgPathList_[n]));
  updatePageLabel(n);
  // After a deletion the same index names another picture, so all five views are loaded again, the
  // one on show first.
  if (n == nCurIndex_ && isDelete_) {
    for (int o : {0, -1, -2, 1, 2})
      if (auto& z = *slot(o)) refreshScrollViewByIndex(z, static_cast<int32_t>(nCurIndex_) + o);
  }
  if (n != nCurIndex_) {
    const int step = n > nCurIndex_ ? 1 : -1;
    nCurIndex_ = n;
    // The window moves one slot; the view that falls off one end comes
    // back at the other for the next page.
    std::shared_ptr<ImageZoomView> recycled;
    if (step > 0) {
      recycled = std::move(pastScrollView2_);
      pastScrollView2_ = std::move(pastScrollView_);
      pastScrollView_ = std::move(currentScrollView_);
      currentScrollView_ = std::move(nextScrollView_);
      nextScrollView_ = std::move(nextScrollView2_);
      nextScrollView2_ = std::move(recycled);
    } else {
      recycled = std::move(nextScrollView2_);
      nextScrollView2_ = std::move(nextScrollView_);
      nextScrollView_ = std::move(currentScrollView_);
      currentScrollView_ = std::move(pastScrollView_);
      pastScrollView_ = std::move(pastScrollView2_);
      pastScrollView2_ = std::move(recycled);
    }
    // The slot that received the recycled view: 2 going forward, -2 going back. It alone needs a
    // load, as the other views keep their pictures, unless a deletion has shifted the pages.
    const int recycledSlot = 2 * step;
    for (int o = -2; o <= 2; ++o) {
      auto& z = *slot(o);
      const int32_t page = static_cast<int32_t>(nCurIndex_) + o;
      if (z) {
        z->setTag(page);
        // Beyond either end of the list this load only empties the view, which waits there until
        // the window moves back.
        if (o == recycledSlot || isDelete_) refreshScrollViewByIndex(z, page);
      } else if ((z = createScrollViewByIndex(page))) {
        pageScrollView_->addSubview(z);
      }
    }
  }
  isDelete_ = false;
  isReseting_ = false;
}

void ImageScrollViewController::scrollViewDidScroll(ScrollView& scrollView) {
  if (&scrollView != pageScrollView_.get()) return;
  double offset = currentPageIndex() - nCurIndex_;
  // Events during a rotation are ignored, because offset and width do not match then: page 3 at
  // 340 a page is offset 1020, which at a new width of 500 reads as 2.04 and would look like page
  // 2.
  if ((offset < -0.5 || offset > 0.5) && interfaceOrientation() == interfaceOrientation_) resetPageView();
}

void ImageScrollViewController::scrollViewDidEndDecelerating(ScrollView& scrollView) {
  if (&scrollView == pageScrollView_.get()) autoHiddenNavigationBar();
}

// ------------------------------------------------------------ zoom

std::shared_ptr<View> ImageScrollViewController::viewForZoomingInScrollView(ScrollView& scrollView) {
  if (auto* z = dynamic_cast<ImageZoomView*>(&scrollView)) return z->imageView();
  return nullptr;
}

void ImageScrollViewController::scrollViewDidEndZooming(ScrollView& scrollView, View* view, double scale) {
  // Leaves out zooms set by a page load, the nudge below and the page scroll view, so what remains
  // is a zoom of a picture.
  if (settingZoom_ > 0 || nudging_ || !view || &scrollView == pageScrollView_.get()) return;
  // The picture centred on each axis where it is smaller than the view.
  Rect bounds = scrollView.bounds();
  Rect f = view->frame();
  // A picture 160 wide in a view 320 wide starts at x = 80; one at least as wide as the view
  // starts at 0 and can be scrolled.
  double x = f.width() < bounds.width() ? (bounds.width() - f.width()) / 2 : 0;
  double y = f.height() < bounds.height() ? (bounds.height() - f.height()) / 2 : 0;
  view->setFrame({x, y, f.width(), f.height()});
  // A nudge of the zoom and back makes the scroll view take the new frame;
  // the two animated zooms end without another round of this.
  nudging_ = true;
  scrollView.setZoomScale(scale + 0.01, true);
  scrollView.setZoomScale(scale, true);
  std::weak_ptr<ImageScrollViewController> weak = sharedAs<ImageScrollViewController>(*this);
  // The flag outlasts the zoom animation by a little, so that the late end events of both zooms
  // still find it set.
  RunLoop::main().postAfter(ScrollView::kScrollAnimationDuration + 0.05, [weak] {
    if (auto self = weak.lock()) self->nudging_ = false;
  });
}

// The part of the picture that fills the view at the given scale, around the centre. For a 320 x
// 480 view at scale 2 that is 160 x 240; around (100, 100) it starts at (20, -20).
Rect ImageScrollViewController::zoomRectForScale(double scale, Point center) const {
  Size size = currentScrollView_ ? currentScrollView_->frame().size : Size{};
  Size zoomed{size.width / scale, size.height / scale};
  return {center.x - zoomed.width / 2, center.y - zoomed.height / 2, zoomed.width, zoomed.height};
}

void ImageScrollViewController::handleDoubleTap(GestureRecognizer& g) {
  auto z = currentScrollView_;
  if (!z) return;
  // Above the smallest zoom a double tap goes back to it; at the smallest it zooms in by half, for
  // instance from 1 to 1.5.
  double target = z->zoomScale() > z->minimumZoomScale() ? z->minimumZoomScale() : z->zoomScale() * kDoubleTapZoom;
  // The touch in the picture's own (unzoomed) coordinates.
  Point p = g.locationInView(z->imageView().get());
  double zoom = z->zoomScale() > 0 ? z->zoomScale() : 1;
  z->zoomToRect(zoomRectForScale(target, {p.x / zoom, p.y / zoom}), true);
}

void ImageScrollViewController::handleTwoFingerTap(GestureRecognizer& g) {
  auto z = currentScrollView_;
  if (!z) return;
  Point p = g.locationInView(z->imageView().get());
  double zoom = z->zoomScale() > 0 ? z->zoomScale() : 1;
  // The reverse of the double tap's step: 1.5 goes back to 1.
  z->zoomToRect(zoomRectForScale(z->zoomScale() / kDoubleTapZoom, {p.x / zoom, p.y / zoom}), true);
}

// ------------------------------------------------------------ bars

void ImageScrollViewController::handleSingleTap() {
  auto& app = Application::shared();
  app.setStatusBarHidden(!app.isStatusBarHidden());
  auto* nav = navigation();
  if (!nav) return;
  nav->setNavigationBarHidden(!nav->isNavigationBarHidden());
  nav->setToolbarHidden(!nav->isToolbarHidden());
  // Only bars that were just brought in get a delayed hide; it still depends on getAutoHide when
  // it runs.
  if (!nav->isNavigationBarHidden()) scheduleAutoHide();
}

void ImageScrollViewController::scheduleAutoHide() {
  // The hide belongs to this appearance of this viewer: after it has gone,
  // or gone and come back, it does nothing.
  std::weak_ptr<ImageScrollViewController> weak = sharedAs<ImageScrollViewController>(*this);
  RunLoop::main().postAfter(kAutoHideDelay, [weak, appearance = appearance_] {
    auto self = weak.lock();
    if (self && self->appearance_ == appearance && self->isAppearing()) self->autoHiddenNavigationBar();
  });
}

void ImageScrollViewController::autoHiddenNavigationBar() {
  if (!VondGlobalsCls::sharedManager().getAutoHide()) return;
  Application::shared().setStatusBarHidden(true);
  if (auto* nav = navigation()) {
    nav->setNavigationBarHidden(true, true);
    nav->setToolbarHidden(true, true);
  }
}

void ImageScrollViewController::hideGesture(Timer& timer) {
  // Counted across the whole process, not per timer: the first two calls do nothing, and the third
  // removes the view and stops its timer.
  static std::atomic<int> calls{0};
  if (++calls != 3) return;
  // The pointer form of any_cast gives null for another type where the other form would throw, so
  // a timer without a view is merely stopped.
  auto view = std::any_cast<std::shared_ptr<View>>(&timer.userInfo());
  if (view && *view) {
    View::beginAnimations("fadeImageView");
    View::setAnimationDuration(0.3);
    View::setAnimationCurve(AnimationCurve::EaseOut);
    (*view)->setAlpha(0);
    View::commitAnimations();
    (*view)->removeFromSuperview();
  }
  timer.invalidate();
}

// ------------------------------------------------------------ rotation

bool ImageScrollViewController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation o) {
  // Being asked also sets this global flag, whatever the answer is.
  gAllowLandscape = true;
  if (Screen::main().isPad()) return true;
  return o != InterfaceOrientation::PortraitUpsideDown;
}

void ImageScrollViewController::willRotateToInterfaceOrientation(InterfaceOrientation o, double) {
  InterfaceOrientation old = interfaceOrientation_;
  // Stored before pageGeometry is read, which computes its sizes from this field.
  interfaceOrientation_ = o;
  // Turning between two portrait or two landscape positions keeps the sizes, so nothing needs
  // laying out.
  if (isLandscape(old) == isLandscape(o) || !pageScrollView_) return;
  PageGeometry g = pageGeometry();
  Rect f = pageScrollView_->frame();
  pageScrollView_->setFrame({f.x(), f.y(), g.pageWidth, g.screen.height});
  pageScrollView_->setContentSize({g.pageWidth * imgPathList_.size(), g.screen.height});
  // The offset is worked out from the page index, since the old offset belongs to the old page
  // width.
  pageScrollView_->setContentOffset({g.pageWidth * nCurIndex_, 0});
  for (int o2 : {0, -1, -2, 1, 2})
    if (auto& z = *slot(o2)) refreshScrollViewNow(z, static_cast<int32_t>(nCurIndex_) + o2);
  pageScrollView_->setPagingEnabled(true);
}

// ------------------------------------------------------------ save

void ImageScrollViewController::saveImage() {
  Analytics::shared().event("myphoto", "MyImageSave");
  ToastAlertViewEx::initMessageWithUI(view(), localized("rz_vond_photo_save_result"));
  double index = currentPageIndex();
  if (index < 0 || static_cast<size_t>(index) >= imgPathList_.size() ||
      static_cast<size_t>(index) >= imgFileIDs_.size())
    return;
  const size_t n = static_cast<size_t>(index);
  // The worker gets copies and no reference to the viewer, so the save goes on after the viewer is
  // closed or the lists change.
  runOnThread([path = imgPathList_[n], id = imgFileIDs_[n], token = tokenAt(n)] {
    if (!FileManager::exists(path)) return;
    auto& mgr = VondSvrManager::sharedManager();
    auto info = mgr.infoSvrProc(id, 0);
    // Without an answer from the server the size counts as 0, so the local file is taken as it is.
    const int64_t cloudSize = info ? info->fsize() : 0;
    // The local file may be the smaller one fetched for viewing. If it has fewer bytes than the
    // server reports, the full file is fetched to the same path and read from there below.
    if (FileManager::fileSize(path) < cloudSize) {
      // Only the full file is saved: when it cannot be had, nothing is.
      if (!isWritablePicture(path) || !mgr.getFileWithFileToken(token, path, kFullSizeKind)) return;
    }
    Image picture = Image::fromFile(path);
    if (picture.isNull()) return;
    PhotoLibrary().saveImage(picture);
  });
}

// ------------------------------------------------------------ delete

void ImageScrollViewController::popDeleteSheet() {
  double index = currentPageIndex();
  if (index < 0 || static_cast<size_t>(index) >= imgPathList_.size()) return;
  const std::string& path = imgPathList_[static_cast<size_t>(index)];
  // Without a local file no sheet appears, so nothing can be deleted from here until the file has
  // arrived.
  if (!FileManager::exists(path)) return;
  deleteSheet_ = std::make_shared<ActionSheet>(
      localizedFormat("rz_vond_svr_sheet_delete_title", {FileManager::displayName(path)}),
      weakAs<ActionSheetDelegate>(*this), localized("rz_common_alert_cancel"), std::nullopt,
      std::vector<std::string>{localized("rz_vond_svr_sheet_delete_file")});
  auto* nav = navigation();
  deleteSheet_->showFromToolbar(nav ? nav->toolbar().get() : nullptr);
}

void ImageScrollViewController::actionSheetClickedButtonAtIndex(ActionSheet& sheet, int index) {
  if (&sheet != deleteSheet_.get() || index == sheet.cancelButtonIndex()) return;
  double page = currentPageIndex();
  if (page < 0 || !deleteMethod(static_cast<uint32_t>(page))) return;
  // With no picture left there is no page to show, so the viewer closes.
  if (imgPathList_.empty()) {
    if (auto* nav = navigation()) nav->popViewController(true);
    return;
  }
  // Set before the size and offset change, since the scrolling they cause may already reach
  // resetPageView, which needs the flag to reload all five views.
  isDelete_ = true;
  PageGeometry g = pageGeometry();
  pageScrollView_->setContentSize({g.pageWidth * imgPathList_.size(), pageScrollView_->contentSize().height});
  // The last picture gone, the new last one is shown.
  if (currentPageIndex() >= static_cast<double>(imgPathList_.size())) {
    pageScrollView_->setContentOffset({g.pageWidth * (imgPathList_.size() - 1), 0});
  }
  resetPageView();
}

// Erases the same position from each list to keep them paired. The caller must have checked the
// page against paths and ids; the tickets may be absent.
void ImageScrollViewController::removeIndex(size_t page) {
  imgPathList_.erase(imgPathList_.begin() + static_cast<std::ptrdiff_t>(page));
  imgFileIDs_.erase(imgFileIDs_.begin() + static_cast<std::ptrdiff_t>(page));
  if (imgTokensList_ && page < imgTokensList_->size())
    imgTokensList_->erase(imgTokensList_->begin() + static_cast<std::ptrdiff_t>(page));
}

bool ImageScrollViewController::deleteMethod(uint32_t page) {
  Analytics::shared().event("myphoto", "MyImageDelete");
  if (page >= imgFileIDs_.size() || page >= imgPathList_.size()) return false;
  // Copied, because removeIndex erases the list entries.
  const std::string id = imgFileIDs_[page];
  const std::string path = imgPathList_[page];
  const std::string localId = LocalFileItem::generateLocalIDWithPath(path);
  auto lists = DatasourceManager::sharedManager();
  // Type 0 deletes without asking the server and uses the picture's id as the database's local id;
  // the upload list goes by the id made from the path.
  if (controlType_ == 0) {
    if (FileManager::exists(path)) FileManager::removeItem(path);
    bool removed = DatabaseManager().removeByLocalId(id);
    removeIndex(page);
    if (lists) lists->removeObjectsFromUploadByID(localId);
    ToastAlertViewEx::initMessageWithUI(view(), localized("rz_vond_photo_del_result"));
    return removed;
  }
  if (controlType_ == 1) {
    // The server goes first: if it refuses, the file, the database and the lists are all left as
    // they were.
    if (!VondSvrManager::sharedManager().deleteSvrProc(id, 0)) return false;
    if (FileManager::exists(path)) FileManager::removeItem(path);
    if (lists) lists->removeAssetDictForKey(FileManager::displayName(path));
    DatabaseManager().removeByFileId(id);
    removeIndex(page);
    if (lists) lists->removeObjectsFromUploadByID(localId);
    ToastAlertViewEx::initMessageWithUI(view(), localized("rz_vond_photo_del_result"));
    return true;
  }
  // Any other type deletes nothing.
  return false;
}

}  // namespace vond
