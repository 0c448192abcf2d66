// The cloud folder screen: creation, life cycle, the listing, the video
// thumbnails, pull to refresh, rotation and the space texts. The rows and
// their actions are in VondSvrListViewController_Rows.cpp.
#include "screens/VondSvrListViewController.h"

#include <chrono>

#include "client/ResourceManager.h"
#include "client/VondGlobalsCls.h"
#include "client/VondSvrManager.h"
#include "client/VondTaskManager.h"
#include "platform/core/AppEnvironment.h"
#include "platform/core/FileManager.h"
#include "platform/core/Localized.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/SafePath.h"
#include "platform/media/Image.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WeakSelf.h"
#include "screens/FolderListing.h"
#include "shell/ToastAlertViewEx.h"
#include "shell/UIViewController_CustomTitle.h"
#include "shell/VondTabBarController.h"

namespace vond {

namespace fs = std::filesystem;
using platform::Rect;
using platform::localized;

namespace {

// Documents/<user name>, or nullopt without a usable user name.
std::optional<fs::path> userFolder() {
  // A missing user name and one that safeJoin refuses both end as nullopt. Callers then go without
  // the home cache and the default local folder.
  auto user = ResourceManager::sharedManager().userName();
  if (!user) return std::nullopt;
  return platform::safeJoin(platform::AppEnvironment::shared().documents(), *user);
}

bool statusBarPortrait() { return platform::isPortrait(platform::Application::shared().statusBarOrientation()); }

// The cast is unchecked: it holds because the weak pointers passed in come from weak_from_this()
// of this class. The result is null once the screen has gone, so callers test it before use.
std::shared_ptr<VondSvrListViewController> lockScreen(const std::weak_ptr<platform::ViewController>& weak) {
  return std::static_pointer_cast<VondSvrListViewController>(weak.lock());
}

}  // namespace

// ---- Creation ----

std::shared_ptr<VondSvrListViewController> VondSvrListViewController::create() {
  // init() runs only after the shared_ptr owns the screen. It hands out weak references to the
  // screen, and those would be empty if they were taken in the constructor.
  std::shared_ptr<VondSvrListViewController> vc(new VondSvrListViewController());
  vc->init();
  return vc;
}

std::shared_ptr<VondSvrListViewController> VondSvrListViewController::initWithSvrForderID(const std::string& folderId,
                                                                                           const std::string& localPath,
                                                                                           int partitionID) {
  // The view is already loaded when the folder is filled in, but no listing has started.
  // initFileList comes last because it reads these members. The listing itself runs later from the
  // main run loop and reads tableListType_ then, so a caller on the main thread can still set the
  // type after this returns.
  auto vc = create();
  vc->localPath_ = localPath;
  vc->svrFolderId_ = folderId;
  vc->partitionID_ = partitionID;
  vc->initFileList();
  return vc;
}

VondSvrListViewController::~VondSvrListViewController() {
  if (downloadToken_) platform::NotificationCenter::defaultCenter().removeObserver(downloadToken_);
  // The thread bodies do not test for cancellation; what keeps them off a destroyed screen is
  // their weak reference.
  for (auto& t : threadList_)
    if (t->isExecuting()) t->cancel();
}

Rect VondSvrListViewController::tableFrame() const {
  // One fixed frame is enough for the phone, because shouldAutorotateToInterfaceOrientation allows
  // only portrait there.
  if (!platform::Screen::main().isPad()) return {0, 0, 320, 366};
  return statusBarPortrait() ? Rect(0, 0, 768, 911) : Rect(0, 0, 1024, 655);
}

void VondSvrListViewController::init() {
  // The table has to exist before view() is called below, since viewDidLoad uses it without a null
  // test.
  tableView_ = std::make_shared<platform::TableView>(tableFrame(), platform::TableViewStyle::Plain);
  // The root shows at most the five home folders; a pushed screen turns
  // scrolling on.
  tableView_->setScrollEnabled(false);
  // The screen owns the table, so the table gets weak references back; strong ones would keep both
  // alive for good.
  tableView_->setTableDelegate(platform::weakAs<platform::TableViewDelegate>(*this));
  tableView_->setDataSource(platform::weakAs<platform::TableViewDataSource>(*this));
  tableView_->setRowHeight(60);
  tableView_->setSeparatorStyle(platform::TableViewCellSeparatorStyle::None);
  tableView_->setBackgroundColor(platform::Color::patternImage(platform::imageNamed("images/cell_bg.png")));
  tableView_->setClipsToBounds(true);
  view();  // viewDidLoad puts the table in
  tableListType_ = SvrListTypeHome;
  setCustomTitle(*this, localized("rz_main_title"));
}

// ---- Life cycle ----

void VondSvrListViewController::viewDidLoad() {
  // init makes the table before it loads the view; a view loaded again
  // after a memory warning gets the same table.
  if (tableView_->superview() != view()) view()->addSubview(tableView_);
  // The header sits directly above the first row, out of sight until the table is pulled down:
  // with the phone's table height of 366 its frame starts at y = -366. In landscape its width is
  // taken from the view's height.
  if (!refreshHeaderView_) {
    const double h = tableView_->frame().height();
    const Rect f = view()->frame();
    const double w = statusBarPortrait() ? f.width() : f.height();
    refreshHeaderView_ = std::make_shared<platform::PullRefreshHeaderView>(Rect(0, -h, w, h));
    refreshHeaderView_->setDelegate(platform::weakAs<platform::PullRefreshHeaderDelegate>(*this));
  }
  // The token guards against a second registration when the view is loaded again. viewDidUnload
  // sets it back to 0, so the next load registers anew.
  if (!downloadToken_) {
    std::weak_ptr<ViewController> weak = weak_from_this();
    downloadToken_ = platform::NotificationCenter::defaultCenter().addObserver(
        kNotificationDownloadSuccess, nullptr, [weak](const platform::Notification& n) {
          // Posted on the main thread by the finished download.
          if (auto self = lockScreen(weak)) self->notificationHandler(n);
        });
  }
  // After an unload the header is a new object without a parent, while the table is the same one
  // as before.
  if (!refreshHeaderView_->superview()) tableView_->addSubview(refreshHeaderView_);
  refreshHeaderView_->refreshLastUpdatedDate();
  tableView_->reloadData();
}

void VondSvrListViewController::viewWillAppear(bool) {
  gAllowLandscape = false;
  // The orientation may have changed since the table was last laid out, so the frame is worked out
  // again.
  if (platform::Screen::main().isPad()) tableView_->setFrame(tableFrame());
  if (!VondGlobalsCls::sharedManager().examineNetWorkStatus()) showNetworkTips();
  platform::Application::shared().setStatusBarHidden(false);
  if (auto* nav = navigationController()) {
    nav->setNavigationBarHidden(false, true);
    nav->setToolbarHidden(true);
    nav->navigationBar()->setTranslucent(false);
  }
}

void VondSvrListViewController::viewDidAppear(bool) {
  // Handles of finished threads go first, so the list does not grow by one with each call.
  refreshThreadList();
  // The thread only schedules the listing: it touches nothing but the flag
  // it shares with the screen, and holds the screen weakly.
  auto flag = isInitList_;
  const std::string folderId = svrFolderId_.empty() ? "/" : svrFolderId_;
  // Read here on the main thread, because the member is a plain unsigned that the worker must not
  // touch.
  const unsigned generation = listingGeneration_;
  std::weak_ptr<ViewController> weak = weak_from_this();
  auto t = platform::WorkerThread::start([flag, folderId, generation, weak](platform::WorkerThread&) {
    // exchange returns the old value, so true means a listing is already scheduled or running and
    // this one gives up. That is the usual case when initWithSvrForderID has scheduled the first
    // listing and it has not finished yet.
    if (flag->exchange(true)) return;
    platform::RunLoop::main().post([flag, folderId, generation, weak] {
      auto self = lockScreen(weak);
      if (!self || self->listingGeneration_ != generation) {
        // The flag was taken for a listing that will not run. Left set, it would block later ones.
        if (self) flag->store(false);
        return;
      }
      self->refrashFileListProc(folderId);
    });
  });
  threadList_.push_back(std::move(t));
}

void VondSvrListViewController::viewDidDisappear(bool) { releaseList(); }

void VondSvrListViewController::viewDidUnload() {
  refreshHeaderView_.reset();
  if (downloadToken_) platform::NotificationCenter::defaultCenter().removeObserver(downloadToken_);
  downloadToken_ = 0;
}

void VondSvrListViewController::refreshThreadList() {
  // Threads still running stay in the list, so that releaseList can cancel them.
  threadList_.erase(std::remove_if(threadList_.begin(), threadList_.end(), [](const auto& t) { return t->isFinished(); }),
                    threadList_.end());
}

void VondSvrListViewController::releaseList() {
  for (auto& t : threadList_)
    if (t->isExecuting()) t->cancel();
  threadList_.clear();
  fileList_.clear();
  imageList_.clear();
  if (tableView_) tableView_->reloadData();  // no rows left from before while away
  // A listing scheduled before this point finds another generation and is dropped.
  ++listingGeneration_;
  // The dropped listing may still be waiting in the run loop. Clearing the flag lets the next
  // appearance schedule its own without waiting: a block that carries generation 4 finds 5 and
  // returns.
  isInitList_->store(false);
}

void VondSvrListViewController::notificationHandler(const platform::Notification&) {
  // The notification's content is not used; the whole table is asked for its rows again.
  if (tableView_) tableView_->reloadData();
}

void VondSvrListViewController::thumbsNailDidDownloadFinish(const std::shared_ptr<LocalFileItem>&) {
  std::weak_ptr<ViewController> weak = weak_from_this();
  // The table may be changed only on the main thread, so the reload is handed over whatever thread
  // the thumbnail finished on.
  platform::RunLoop::main().performOnMainThread(
      [weak] {
        if (auto self = lockScreen(weak)) self->tableView_->reloadData();
      },
      /*waitUntilDone=*/false);
}

// ---- Listing ----

void VondSvrListViewController::initFileList() {
  // A screen made without a folder lists the root. One made for a folder
  // keeps the local folder it was given: none for a folder whose name is no
  // safe path component, so nothing of it is written to the device.
  if (svrFolderId_.empty()) {
    svrFolderId_ = std::string(1, '/');  // GCC 12 warns (-Wrestrict) on assigning the literal
    if (localPath_.empty())
      if (auto user = userFolder()) localPath_ = (*user / "vond").string();
  }
  // Pull to refresh comes through here too. By then the folder id is set, so the defaults above
  // are skipped and only the listing is scheduled.
  refrashFileList(svrFolderId_);
}

void VondSvrListViewController::refrashFileList(const std::string& folderId) {
  // Taking the flag here is a promise to release it: refrashFileListProc does so at its end, and
  // the generation test below does so for a dropped listing.
  if (isInitList_->exchange(true)) return;
  const unsigned generation = listingGeneration_;
  std::weak_ptr<ViewController> weak = weak_from_this();
  auto flag = isInitList_;
  // Posted, not called, because the service calls block: the caller finishes its own work first.
  platform::RunLoop::main().post([weak, flag, folderId, generation] {
    auto self = lockScreen(weak);
    if (!self) return;
    if (self->listingGeneration_ != generation) {
      flag->store(false);
      return;
    }
    self->refrashFileListProc(folderId);
  });
}

// Expects isInitList_ to be held by the caller and clears it as the last step. Everything in
// between runs in one go on the main thread, which is busy until the service has answered.
void VondSvrListViewController::refrashFileListProc(const std::string& folderId) {
  fileList_.clear();
  imageList_.clear();
  if (tableListType_ == SvrListTypeHome && !VondGlobalsCls::sharedManager().examineNetWorkStatus()) {
    // The cached home folders show before the service calls below.
    auto user = userFolder();
    if (user && platform::FileManager::exists(*user / "homedata.plist"))
      fileList_ = readHomeFolderCache(*user / "homedata.plist", localPath_);
    tableView_->reloadData();
  }

  auto& svr = VondSvrManager::sharedManager();
  auto listing = svr.listSvrProc<LocalFileItem>(folderId, partitionID_, localPath_);
  // A failed or empty first answer is asked for once more, so a folder that really is empty costs
  // two calls. The second answer is final.
  if (!listing || listing->empty()) listing = svr.listSvrProc<LocalFileItem>(folderId, partitionID_, localPath_);
  // A failure becomes an empty list here, so below this point it looks the same as an empty
  // folder.
  showListing(listing ? std::move(*listing) : std::vector<LocalFileItemPtr>{});
  isInitList_->store(false);
}

void VondSvrListViewController::showListing(std::vector<LocalFileItemPtr> entries) {
  const bool home = tableListType_ == SvrListTypeHome;
  // Must be taken now: entries is moved from below, and its size says nothing after that.
  const bool listed = !entries.empty();
  std::vector<LocalFileItemPtr> missingThumbs;
  if (home && listed) {
    // The listed home folders replace the cached ones shown meanwhile.
    fileList_ = homeFolderRows(entries, platform::weakAs<VondDownloadThunmbsnailDelegate>(*this));
  } else {
    FolderRows rows = arrangeFolder(std::move(entries), localPath_);
    // refrashFileListProc empties the list beforehand, so it holds rows here only when the home
    // cache was read. Adding to them, not replacing them, keeps the cached folders on screen when
    // the service returned nothing.
    if (fileList_.empty())
      fileList_ = std::move(rows.fileList);
    else
      fileList_.insert(fileList_.end(), rows.fileList.begin(), rows.fileList.end());
    imageList_ = std::move(rows.imageList);
    missingThumbs = std::move(rows.missingVideoThumbs);
  }
  // Only a listing with entries, made while the network test passes, reaches the cache. An empty
  // answer therefore cannot wipe the folders kept for offline use.
  if (home && listed && VondGlobalsCls::sharedManager().examineNetWorkStatus()) {
    auto user = userFolder();
    if (user && platform::FileManager::createDirectories(*user)) writeHomeFolderCache(*user / "homedata.plist", fileList_);
  }
  tableView_->reloadData();
  // Comes after the reload, so the rows show at once and their pictures follow when the thread is
  // done.
  if (!missingThumbs.empty()) downVideoThumbs(std::move(missingThumbs));
  // The space and count texts keep their old content when the service manager reports an error.
  if (VondSvrManager::sharedManager().errCode() == 0) writeSpaceTexts();
}

void VondSvrListViewController::downVideoThumbs(std::vector<LocalFileItemPtr> entries) {
  std::weak_ptr<ViewController> weak = weak_from_this();
  // The thread owns its copy of the list, so releaseList may clear the screen's rows meanwhile.
  // Its handle is not put in threadList_, so leaving the screen does not cancel it, and the
  // thumbnails it writes are there for the next visit.
  platform::WorkerThread::start([entries = std::move(entries), weak](platform::WorkerThread&) {
    for (const auto& e : entries) {
      platform::vlog("downVideoThumbs %s", e->fileName().c_str());
      auto url = VondSvrManager::sharedManager().getFileUrlByFileInfo(*e, 61, e->partitionID());
      // An entry without an address is skipped and the rest go on.
      if (!url) continue;
      platform::HttpRequest request;
      request.url = *url;
      auto response = platform::HttpClient::send(request);
      auto thumb = e->thumbPath();
      platform::vlog("downVideoThumbs %s", thumb ? thumb->c_str() : "(none)");
      // The body must decode as an image, so an error page that arrives as a completed response is
      // not stored as a thumbnail. The atomic write keeps a row from reading a half-written file.
      if (thumb && response.completed && !response.body.empty() && platform::Image::decode(response.body))
        platform::FileManager::writeAtomically(*thumb, response.body);
    }
    // One reload serves the whole batch, instead of one for each picture.
    platform::RunLoop::main().performOnMainThread(
        [weak] {
          if (auto self = lockScreen(weak)) self->tableView_->reloadData();
        },
        /*waitUntilDone=*/true);
  });
}

void VondSvrListViewController::writeSpaceTexts() {
  auto info = VondSvrManager::sharedManager().vondUserInfo();
  // A total of 0 would give no useful share, so the label keeps its text.
  if (info && info->totalPersistSpace() != 0) {
    // 1,073,741,824,000 bytes, too large for 32 bits, hence the int64_t before the shift.
    constexpr int64_t kLeast = int64_t{1000} << 30;
    const int64_t used = info->usedPersistSpace() + info->usedTransferSpace();
    // Smaller accounts are shown with this least total, and the percentage follows it: 250 GiB
    // used of a real 500 GiB reads as 25 percent, not 50.
    const int64_t total = info->totalPersistSpace() < kLeast ? kLeast : info->totalPersistSpace();
    double percent = static_cast<double>(used) * 100 / static_cast<double>(total);
    // Keeps a little use from reading as none: 10 MiB of 1000 GiB is about 0.001 percent and
    // becomes 0.01. Nothing used stays 0.
    if (used > 0 && percent < 0.01) percent = 0.01;
    const std::string text = platform::localizedFormat(
        "rz_vond_space_info_format",
        {VondGlobalsCls::beautyFileSizeForSize(static_cast<uint64_t>(std::max<int64_t>(used, 0))), percent,
         VondGlobalsCls::beautyFileSizeForSize(static_cast<uint64_t>(total))});
    if (labelSpace_) labelSpace_->setText(text);
  }
  // Counts the rows now in the list, folders included, so it has to run after showListing has
  // filled them.
  if (tableListType_ != SvrListTypeHome && labelFileCount_)
    labelFileCount_->setText(
        platform::localizedFormat("rz_vond_svr_cell_dir_detail_format_3", {static_cast<long long>(fileList_.size())}));
}

// ---- Pull to refresh ----

void VondSvrListViewController::scrollViewDidScroll(platform::ScrollView& sv) {
  // An offset of -130 is put back to -90. If setting it brings another scroll call, -90 is no
  // longer below the limit, so that call does not set it again. The header is told afterwards and
  // sees the limited offset.
  if (sv.contentOffset().y < -kPullLimit) sv.setContentOffset({sv.contentOffset().x, -kPullLimit});
  if (refreshHeaderView_) refreshHeaderView_->scrollViewDidScroll(sv);
}

void VondSvrListViewController::scrollViewDidEndDragging(platform::ScrollView& sv, bool) {
  if (refreshHeaderView_) refreshHeaderView_->scrollViewDidEndDragging(sv);
}

void VondSvrListViewController::refreshHeaderDidTriggerRefresh(platform::PullRefreshHeaderView&) {
  reloadTableViewDataSource();
  std::weak_ptr<ViewController> weak = weak_from_this();
  // The header's loading state lasts a fixed time and is not tied to the end of the listing. If a
  // listing is already under way, initFileList starts no other, but the header still runs its
  // course.
  platform::RunLoop::main().postAfter(kRefreshHeaderDelay, [weak] {
    if (auto self = lockScreen(weak)) self->doneLoadingTableViewData();
  });
}

std::optional<double> VondSvrListViewController::refreshHeaderDataSourceLastUpdated(platform::PullRefreshHeaderView&) {
  using namespace std::chrono;
  // Seconds since the epoch at the moment of asking; no time of the last listing is stored.
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

void VondSvrListViewController::reloadTableViewDataSource() {
  // This flag answers the header's question whether loading is going on. It is separate from
  // isInitList_, which guards the listing.
  reloading_ = true;
  initFileList();
}

void VondSvrListViewController::doneLoadingTableViewData() {
  reloading_ = false;
  // The view may have been unloaded during the delay, which leaves no header to tell.
  if (refreshHeaderView_ && tableView_) refreshHeaderView_->dataSourceDidFinishLoading(*tableView_);
}

// ---- Rotation and scrolling ----

bool VondSvrListViewController::shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) {
  gAllowLandscape = false;
  if (platform::Screen::main().isPad()) return true;
  return o == platform::InterfaceOrientation::Portrait;
}

void VondSvrListViewController::willAnimateRotationToInterfaceOrientation(platform::InterfaceOrientation o, double) {
  // The frame follows the orientation passed in, not the status bar that tableFrame() reads. The
  // sizes are the same as there and have to be changed together.
  if (platform::Screen::main().isPad())
    tableView_->setFrame(platform::isPortrait(o) ? Rect(0, 0, 768, 911) : Rect(0, 0, 1024, 655));
  tableView_->reloadData();
}

void VondSvrListViewController::setTableViewOffsetEnd() {
  const bool pad = platform::Screen::main().isPad();
  // few is the row count from which the table scrolls, shown the number of rows taken to fit on
  // screen. On the phone, 10 rows of height 60 give an offset of 60 * (10 - 6.5) = 210, while 7
  // rows go back to the top.
  const double few = pad ? 21 : 8, shown = pad ? 19.5 : 6.5;
  const double n = static_cast<double>(fileList_.size());
  if (n < few)
    tableView_->setContentOffset({0, 0}, true);
  else
    tableView_->setContentOffset({0, tableView_->rowHeight() * (n - shown)}, true);
}

void VondSvrListViewController::doFirstTimeTask() {
  // The first-time setting is cleared only when tryMobileVersion() returns true; otherwise it
  // stays as it was.
  if (VondTaskManager::sharedManager().tryMobileVersion()) ResourceManager::sharedManager().setFirstTimeTryMobile(false);
}

}  // namespace vond
