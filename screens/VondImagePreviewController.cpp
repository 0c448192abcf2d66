/*
 * Shows one server folder as a table of thumbnail buttons; a tap opens a subfolder's own grid or
 * the picture viewer. A listing runs on a worker: it asks the server, orders the entries,
 * publishes them under mutex_ and reloads the table, then passes to the page loader, whose end on
 * the main thread starts a second worker for the remaining thumbnails. Every listing has a number
 * from listing_, and steps with an older number give up at their next check. Workers keep a weak
 * pointer to the grid and hold it only for short stretches. An upload copies the picked file into
 * the local folder, inserts a provisional entry, sends it from a worker, and settles or removes
 * the entry in writeRequestDidFinish.
 */
#include "screens/VondImagePreviewController.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "client/DatabaseManager.h"
#include "client/VondGlobalsCls.h"
#include "client/VondSvrManager.h"
#include "platform/core/FileManager.h"
#include "platform/core/Localized.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/SafePath.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WeakSelf.h"
#include "platform/core/AppEnvironment.h"
#include "screens/ImageScrollViewController.h"
#include "screens/WorkerHold.h"
#include "screens/ZUIImagePickerController.h"
#include "shell/UIViewController_CustomTitle.h"
#include "shell/VondTabBarController.h"

namespace vond {

using namespace platform;
namespace fs = std::filesystem;

namespace {

constexpr const char* kMyPhotoDir = "iPhonePhoto";
constexpr const char* kRecycleDir = "recycle";
// Bit tested in an entry's prop(): an image file without it is left out of the grid.
constexpr int kPictureProp = 0x100;
constexpr double kFooterHeight = 40;
// Seconds between putting the picked file into the list and starting to send it.
constexpr double kUploadDelay = 0.8;
// Seconds before a picked file tries again to enter the list while a listing is still running.
constexpr double kListingWaitStep = 0.5;

Color lightTextColor() { return Color::white(1.0, 0.6); }

// Rounds up, so a part-filled page counts: 41 entries at 40 a page give (41 + 39) / 40 = 2, and no
// entries give 0. The grid's row count uses it too, with the pictures per row as page size. A page
// size of 0 returns 0 instead of dividing by it.
unsigned pagesOf(size_t entries, int pageSize) {
  return pageSize > 0 ? static_cast<unsigned>((entries + pageSize - 1) / pageSize) : 0;
}

// The application window, where the grid's toasts go.
std::shared_ptr<View> windowView() {
  // Null when there is no key window, so callers test the result before they show a toast.
  Window* w = Application::shared().keyWindow();
  return w ? w->shared_from_this() : nullptr;
}

// The dialog members keep their pointer after destroy(), so a non-null pointer alone does not mean
// the toast is on screen; having a superview does.
bool isUp(const std::shared_ptr<ToastAlertViewEx>& toast) { return toast && toast->superview() != nullptr; }

}  // namespace

// ------------------------------------------------------------ creation

std::shared_ptr<VondImagePreviewController> VondImagePreviewController::create(const std::string& svrFolderId,
                                                                               const std::string& localPath) {
  std::shared_ptr<VondImagePreviewController> grid(new VondImagePreviewController(svrFolderId, localPath));
  // init() runs once the shared_ptr owns the object, because a shared reference to itself cannot
  // be taken inside the constructor.
  grid->init();
  return grid;
}

VondImagePreviewController::VondImagePreviewController(const std::string& svrFolderId, const std::string& localPath)
    : TableViewController(TableViewStyle::Plain), svrFolderId_(svrFolderId), localPath_(localPath) {}

// The workers have a weak pointer to the grid, so those still running find nothing at their next
// hold and end without touching it.
VondImagePreviewController::~VondImagePreviewController() {
  bIsExit_ = true;
  for (auto& t : threadList_) t->cancel();
}

void VondImagePreviewController::init() {
  // Made before the view loads, since the scroll and cell code dereference pageInfo_ without a
  // null test.
  pageInfo_ = std::make_shared<PageInfo>();
  // The pad gets 4 or 5 pictures of 144 points a row and 40 a page; other devices keep the
  // members' initial values. The sizes are set before tableView() because row heights and slots
  // are computed from them.
  if (Screen::main().isPad()) {
    kNumberOfImageInOneRow_ = isPortrait(Application::shared().statusBarOrientation()) ? 4 : 5;
    kWidthOfImage_ = kHeightOfImage_ = 144;
    kNumberOfOnePageCotain_ = 40;
    kWidthPhotoFrame_ = 6;
  }
  toInterfaceOrientation_ = Application::shared().statusBarOrientation();
  auto table = tableView();  // loads the view
  table->setSeparatorStyle(TableViewCellSeparatorStyle::None);
  table->setBackgroundColor(Color::white(0.1, 1.0));
  // The label is a subview of the table, so it scrolls with the rows, and placeFooter must move it
  // each time the content height changes.
  loadingLabel_ = std::make_shared<Label>(Rect(0, table->contentSize().height, table->bounds().width(), kFooterHeight));
  loadingLabel_->setTextColor(Color::whiteColor());
  loadingLabel_->setTextAlignment(TextAlignment::Center);
  loadingLabel_->setBackgroundColor(Color::clear());
  loadingLabel_->setHidden(true);
  table->addSubview(loadingLabel_);
}

// ------------------------------------------------------------ reading

std::vector<LocalFileItemPtr> VondImagePreviewController::fileList() const {
  // Returns a copy, so callers can walk the list without holding mutex_ while a worker replaces
  // it. The copy shares the entries themselves with the grid.
  std::lock_guard<std::mutex> lock(mutex_);
  return fileList_;
}

std::vector<std::string> VondImagePreviewController::imagePathList() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return imgPathList_;
}

std::vector<std::string> VondImagePreviewController::imageIdList() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return imgIdList_;
}

// running_ counts the workers and also the delays between them, so the grid still reads as busy
// while the next stage is only scheduled.
bool VondImagePreviewController::isBusy() const { return running_.load() > 0; }

// Takes no lock and reads no list. Without a local folder both paths stay empty; a folder entry
// never gets a thumbnail path. A name safeJoin refuses leaves its path empty, and callers must
// test for that.
VondImagePreviewController::EntryPaths VondImagePreviewController::joinPaths(const LocalFileItem& entry) const {
  EntryPaths p;
  if (localPath_.empty()) return p;
  p.local = safeJoin(localPath_, entry.fileName());
  if (!isFolder(entry)) p.thumb = safeJoin(fs::path(localPath_) / ".thumbcache", entry.fileName());
  return p;
}

// The caller holds mutex_. The map is keyed by the entry's address and replaced together with the
// list; an entry that joined later, such as an upload, is not in it and has its paths worked out
// on the spot.
VondImagePreviewController::EntryPaths VondImagePreviewController::pathsOfLocked(const LocalFileItem& entry) const {
  if (auto it = entryPaths_.find(&entry); it != entryPaths_.end()) return it->second;
  return joinPaths(entry);
}

// Locks mutex_, which is not recursive, so neither this nor localFileOf or thumbnailPathOf, which
// call it, may be used while holding it; use pathsOfLocked there.
VondImagePreviewController::EntryPaths VondImagePreviewController::pathsOf(const LocalFileItem& entry) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pathsOfLocked(entry);
}

std::optional<fs::path> VondImagePreviewController::localFileOf(const LocalFileItem& entry) const {
  return pathsOf(entry).local;
}

std::optional<fs::path> VondImagePreviewController::thumbnailPathOf(const LocalFileItem& entry) const {
  if (isFolder(entry)) return std::nullopt;
  return pathsOf(entry).thumb;
}

std::optional<fs::path> VondImagePreviewController::cachedImagePathWithIndex(size_t index) const {
  LocalFileItemPtr entry;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (index >= fileList_.size()) return std::nullopt;
    // The entry is copied out so that the lock is gone before thumbnailPathOf takes it again.
    entry = fileList_[index];
  }
  return thumbnailPathOf(*entry);
}

// The caller holds mutex_. The two lists run in parallel: the same index means the same picture in
// both, so an entry that is skipped is skipped in both. The viewer receives them as a pair.
void VondImagePreviewController::generateImagePathAndImageIdList() {
  imgPathList_.clear();
  imgIdList_.clear();
  for (const auto& e : fileList_) {
    if (isFolder(*e) || VondGlobalsCls::fileTypeForFilePath(e->fileName()) != FILE_TYPE_IMAGE) continue;
    // A name that is no single path component gets no local file, so the
    // viewer never writes or deletes one for it.
    auto local = pathsOfLocked(*e).local;
    if (!local) continue;
    imgPathList_.push_back(local->string());
    imgIdList_.push_back(e->fileID());
  }
}

// Turns a grid index into a viewer index by matching ids, since folders shift the positions: with
// two folders before a.jpg and b.jpg, b.jpg is 3 in the grid and 1 in the viewer. Nothing is
// returned for a folder or for a picture without a local path, and the tap then opens nothing.
std::optional<size_t> VondImagePreviewController::indexOfSelectedImageWithFileListIndex(size_t index) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (index >= fileList_.size()) return std::nullopt;
  auto it = std::find(imgIdList_.begin(), imgIdList_.end(), fileList_[index]->fileID());
  if (it == imgIdList_.end()) return std::nullopt;
  return static_cast<size_t>(it - imgIdList_.begin());
}

// True while no newer listing has started. Workers test it before they publish or fetch, so an
// outdated one cannot overwrite newer results.
bool VondImagePreviewController::goesOn(unsigned listing) const { return listing_.load() == listing; }

double VondImagePreviewController::spaceBetweenImages() const {
  Size frame = Screen::main().applicationFrame().size;
  // The frame's shorter side is its portrait width.
  double portraitWidth = std::min(frame.width, frame.height), landscapeWidth = std::max(frame.width, frame.height);
  // Uses the orientation being rotated to, not the current one, so the layout fits the coming
  // width. A row has one gap more than it has pictures: 768 wide with 4 pictures of 144 leaves 192
  // for 5 gaps, 38.4 each.
  double s = isPortrait(toInterfaceOrientation_) ? portraitWidth : landscapeWidth;
  double r = kNumberOfImageInOneRow_ * kWidthOfImage_;
  return (s - r) / (kNumberOfImageInOneRow_ + 1);
}

Image VondImagePreviewController::framedThumbnail(const Image& thumbnail) const {
  return VondGlobalsCls::addPhotoFrame(thumbnail, kWidthOfImage_, kHeightOfImage_, kWidthPhotoFrame_);
}

// ------------------------------------------------------------ listing

void VondImagePreviewController::startListing() {
  // Taking a new number is what makes an earlier listing obsolete; its worker is not waited for.
  const unsigned listing = ++listing_;
  Weak weak = sharedAs<VondImagePreviewController>(*this);
  // Counted before the thread starts, so isBusy() has no moment of false in between; the worker
  // takes it back when the listing and its page loader are done.
  ++running_;
  // The title as shown (the custom title's label), for the listing's log line.
  std::string title;
  if (auto label = std::dynamic_pointer_cast<Label>(navigationItem()->titleView())) title = label->text();
  auto thread = WorkerThread::start([weak, listing, title](WorkerThread&) {
    initFileList(weak, listing, title);
    if (WorkerHold g(weak); g) --g->running_;
  });
  threadList_.push_back(thread);
}

// Runs on the worker. The grid is held only while its members are read or written, so a slow
// server call does not keep a closed screen alive.
void VondImagePreviewController::initFileList(const Weak& grid, unsigned listing, const std::string& title) {
  std::string folderId, localPath;
  bool descending = false;
  {
    WorkerHold g(grid);
    if (!g) return;
    // Makes finishSelectUploadFile wait, because an entry inserted now would be lost when the new
    // list is published. A superseded listing returns without clearing it and leaves that to the
    // newer one.
    g->isInitList_ = true;
    std::lock_guard<std::mutex> lock(g->mutex_);
    // A fresh PageInfo rather than a reset one: a page loader from an earlier listing still holds
    // the old object and goes on writing its progress there.
    g->pageInfo_ = std::make_shared<PageInfo>();
    // numberOfRows_ keeps its old value until the new list is in, so the table may ask for rows
    // without entries; cellForRowAtIndexPath leaves those slots blank and disabled.
    g->fileList_.clear();
    g->entryPaths_.clear();
    g->imageDic_.clear();
    folderId = g->svrFolderId_;
    localPath = g->localPath_;
    descending = g->isMyPhotoDir_;
  }
  auto& loop = RunLoop::main();
  loop.post([] { Application::shared().setNetworkActivityIndicatorVisible(true); });
  auto& mgr = VondSvrManager::sharedManager();
  // A call that returns no list is handled like an empty folder: the later steps still run and
  // publish an empty grid.
  std::vector<LocalFileItemPtr> sorted = mgr.listSvrProc(folderId, 0, localPath).value_or(std::vector<LocalFileItemPtr>{});
  loop.post([] { Application::shared().setNetworkActivityIndicatorVisible(false); });

  // Folders first in the reply's order, then the files by name.
  std::stable_partition(sorted.begin(), sorted.end(), [](const LocalFileItemPtr& e) { return isFolder(*e); });
  // The folders are already in front, so this finds where the files begin and the sort leaves the
  // folders alone. Only the grid marked as the photo folder sorts descending: a.jpg, b.jpg becomes
  // b.jpg, a.jpg.
  auto files = std::find_if(sorted.begin(), sorted.end(), [](const LocalFileItemPtr& e) { return !isFolder(*e); });
  std::stable_sort(files, sorted.end(), [descending](const LocalFileItemPtr& a, const LocalFileItemPtr& b) {
    return descending ? b->fileName() < a->fileName() : a->fileName() < b->fileName();
  });
  if (sorted.empty()) {
    loop.post([grid] {
      if (auto g = grid.lock(); g && g->waitingDialog_) g->waitingDialog_->destroy();
    });
  }

  // ["iPhonePhoto", the other folders, the pictures marked as such].
  std::vector<LocalFileItemPtr> list;
  std::vector<std::string> ticketIds;
  // Counts the folders except "iPhonePhoto", which has a ticket id of its own. The offset works
  // because of that: with iPhonePhoto, folders A and B and picture x, the list is [iPhonePhoto, A,
  // B, x], the ids are [iPhonePhoto, x] and the count is 2, so x at index 2 + 1 takes the second
  // ticket.
  int numberOfDir = 0;
  for (const auto& e : sorted) {
    if (isFolder(*e)) {
      if (e->fileName() == kRecycleDir) continue;
      if (e->fileName() == kMyPhotoDir) {
        list.insert(list.begin(), e);
        ticketIds.insert(ticketIds.begin(), e->fileID());
      } else {
        list.push_back(e);
        ++numberOfDir;
      }
    } else if (VondGlobalsCls::fileTypeForFilePath(e->fileName()) == FILE_TYPE_IMAGE && (e->prop() & kPictureProp)) {
      list.push_back(e);
      ticketIds.push_back(e->fileID());
    }
  }

  // Tickets are paired with the ids by position, from the last folder on;
  // an answer of another length pairs with nothing.
  auto tokens = mgr.getThumbsTokens(ticketIds, 0);
  if (tokens && tokens->size() == ticketIds.size()) {
    for (size_t k = 0; k < tokens->size() && numberOfDir + k < list.size(); ++k)
      list[numberOfDir + k]->setFileToken((*tokens)[k]);
  } else if (tokens) {
    vlog("thumbnail tickets: %zu for %zu entries, none used", tokens->size(), ticketIds.size());
  }
  // Thumbnails are written into this folder later, so it has to exist before the list is
  // published. A failure is only logged and the listing goes on.
  if (!localPath.empty()) {
    std::error_code ec;
    fs::create_directories(fs::path(localPath) / ".thumbcache", ec);
    if (ec) vlog("%s 缓存文件夹创建失败：%s", "initFileList", ec.message().c_str());
  }

  {
    WorkerHold g(grid);
    // The server calls may have outlasted this listing; if a newer one has begun, its list must
    // not be replaced by this one.
    if (!g || !g->goesOn(listing)) return;
    std::map<const LocalFileItem*, EntryPaths> paths;
    // Worked out before the lock is taken, so the main thread is not held up. The addresses used
    // as keys stay valid when the list is moved below, because the vector holds pointers to the
    // entries.
    for (const auto& e : list) paths[e.get()] = g->joinPaths(*e);
    std::lock_guard<std::mutex> lock(g->mutex_);
    g->entryPaths_ = std::move(paths);
    g->fileList_ = std::move(list);
    g->numberOfDir_ = numberOfDir;
    g->pageInfo_->total = static_cast<unsigned>(g->fileList_.size());
    g->generateImagePathAndImageIdList();
    // Set together with the list under the lock: 9 entries at 4 a row make 3 rows.
    g->numberOfRows_ = static_cast<int>(pagesOf(g->fileList_.size(), g->kNumberOfImageInOneRow_));
    g->isInitList_ = false;
  }
  vlog("%s", title.c_str());
  if (WorkerHold g(grid); g) g->reloadOnMain(true);
  // Comes after the waited-for reload, so the waiting toast stays until the new rows have been
  // handed to the table.
  loop.performOnMainThread(
      [grid] {
        if (auto g = grid.lock(); g && g->waitingDialog_) g->waitingDialog_->destroy();
      },
      true);
  loadImagesWithPageInfoThreadMethod(grid, listing);
}

// With wait set, the caller blocks until the main thread has reloaded. It must not hold mutex_
// then: the reload can ask for cells, which lock the same mutex, and both threads would wait for
// ever.
void VondImagePreviewController::reloadOnMain(bool wait) {
  Weak weak = sharedAs<VondImagePreviewController>(*this);
  RunLoop::main().performOnMainThread(
      [weak] {
        if (auto g = weak.lock()) g->tableView()->reloadData();
      },
      wait);
}

// Tries the cheapest source first: a thumbnail already on disk, then the server by the entry's
// ticket, then the full picture if it is stored locally. When all fail no file is left, so a later
// listing tries again. It does network and file work and is called from workers without mutex_
// held.
void VondImagePreviewController::fetchThumbnail(const LocalFileItemPtr& entry) {
  auto thumb = thumbnailPathOf(*entry);
  if (!thumb || FileManager::exists(*thumb)) return;
  if (VondSvrManager::sharedManager().getFileWithFileToken(entry->fileToken(), thumb->string(), 1)) return;
  auto local = localFileOf(*entry);
  if (local && FileManager::exists(*local)) VondGlobalsCls::generateThumbImageFromPath(*local, *thumb);
}

// ------------------------------------------------------------ the loaders

void VondImagePreviewController::loadImagesWithPageInfoThreadMethod(const Weak& grid, unsigned listing) {
  auto& loop = RunLoop::main();
  const double start = loop.now();
  std::shared_ptr<PageInfo> info;
  size_t first = 0, last = 0;
  {
    WorkerHold g(grid);
    if (!g) return;
    g->isLoading_ = true;
    std::lock_guard<std::mutex> lock(g->mutex_);
    info = g->pageInfo_;
    const size_t pageSize = static_cast<size_t>(g->kNumberOfOnePageCotain_);
    // Pages count from 1. With 95 entries at 40 a page, page 1 covers 0 to 39, page 2 covers 40 to
    // 79, and page 3 starts at 80 and is cut at 95. Page 0 gives an empty range.
    first = info->page > 0 ? (info->page - 1) * pageSize : 0;
    last = std::min<size_t>(info->page * pageSize, info->total);
  }
  loop.post([grid] {
    if (auto g = grid.lock()) g->loadingLabel_->setText(localized("rz_image_view_loading_text"));
  });
  for (size_t index = first; index < last; ++index) {
    // Taken anew for each entry, so the screen can go away between two fetches and the loop then
    // ends.
    WorkerHold g(grid);
    if (!g) return;
    info->loadingIndex = static_cast<unsigned>(index - first);
    LocalFileItemPtr entry;
    {
      std::lock_guard<std::mutex> lock(g->mutex_);
      // The list can be shorter than when the range was worked out, for instance after a new
      // listing cleared it.
      if (index >= g->fileList_.size()) break;
      entry = g->fileList_[index];
    }
    // Only the first kFirstFetched entries are fetched here, to fill the top of the grid soon;
    // loadUndownImageFirstTime carries on from that index.
    if (!g->bIsExit_ && g->goesOn(listing) && index < kFirstFetched && !isFolder(*entry)) g->fetchThumbnail(entry);
  }
  // The page loader takes at least its minimum; its end is the main
  // thread's, on the run loop's clock.
  const double rest = std::max(0.0, kPageLoaderMinimum - (loop.now() - start));
  WorkerHold g(grid);
  if (!g) return;
  // Counted before the delay is scheduled, because the calling worker takes back its own count as
  // soon as this returns.
  ++g->running_;
  loop.postAfter(rest, [grid, listing] {
    auto g = grid.lock();
    if (!g) return;
    // Taken back before the listing check; otherwise a superseded loader would leave the grid busy
    // for good.
    --g->running_;
    if (!g->goesOn(listing)) return;
    size_t entries = g->fileList().size();
    // Marks every page as loaded: 95 entries at 40 give page 3, after which scrollViewDidScroll no
    // longer returns early and can show the footer.
    g->pageInfo_->page = pagesOf(entries, g->kNumberOfOnePageCotain_);
    g->isLoading_ = false;
    g->loadingLabel_->setHidden(true);
    if (g->waitingDialog_) g->waitingDialog_->destroy();
    if (!g->bIsExit_) g->tableView()->reloadData();
    // Follows the reload because the footer's place comes from the table's content height. The
    // label was hidden just above, so this moves it without showing it.
    g->placeFooter(!g->loadingLabel_->isHidden(), g->loadingLabel_->text());
    // Covers both the delay and the worker after it; the worker takes it back at its end.
    ++g->running_;
    RunLoop::main().postAfter(kRestLoaderDelay, [grid, listing, entries] {
      auto g = grid.lock();
      if (!g) return;
      auto thread = WorkerThread::start([grid, listing, entries](WorkerThread&) {
        loadUndownImageFirstTime(grid, listing, entries);
        if (WorkerHold g(grid); g) --g->running_;
      });
      g->threadList_.push_back(thread);
    });
  });
}

// Fetches, decodes and frames the thumbnails after the first kFirstFetched and puts them into
// imageDic_, so the main thread finds them ready when it draws a cell. It ends early when the
// screen is leaving, is gone, or a newer listing has begun.
void VondImagePreviewController::loadUndownImageFirstTime(const Weak& grid, unsigned listing, size_t count) {
  for (size_t i = kFirstFetched; i < count; ++i) {
    WorkerHold g(grid);
    if (!g || g->bIsExit_ || !g->goesOn(listing)) return;
    LocalFileItemPtr entry;
    {
      std::lock_guard<std::mutex> lock(g->mutex_);
      if (i >= g->fileList_.size()) break;
      entry = g->fileList_[i];
    }
    if (isFolder(*entry)) continue;
    g->fetchThumbnail(entry);
    if (g->bIsExit_) return;
    // imageDic_ is keyed by the file id, so an entry without one has no key of its own and is left
    // to the cell.
    if (!entry->fileID().empty()) {
      if (auto thumb = g->thumbnailPathOf(*entry)) {
        ImageDecodeOptions upright;
        upright.upright = true;
        Image picture = Image::fromFile(*thumb, upright);
        if (!picture.isNull()) {
          Image framed = g->framedThumbnail(picture);
          // Locked for the store alone; decoding and framing stay outside, so cells being drawn do
          // not wait for them.
          std::lock_guard<std::mutex> lock(g->mutex_);
          if (!framed.isNull()) g->imageDic_[entry->fileID()] = framed;
        }
      }
    }
    // Shows progress batch by batch: were kFirstFetched 20, the table would reload after indexes
    // 39, 59 and so on. A folder at such an index skips the reload; the one at the end covers what
    // is left.
    if (i % kFirstFetched == kFirstFetched - 1) g->reloadOnMain(true);
  }
  WorkerHold g(grid);
  if (!g || !g->goesOn(listing)) return;
  const size_t entries = g->fileList().size();
  const unsigned pages = pagesOf(entries, g->kNumberOfOnePageCotain_);
  g->pageInfo_->page = pages;
  // The footer otherwise appears on scrolling, and a list of one page may be too short to scroll,
  // so it is shown from here.
  if (pages <= 1) {
    RunLoop::main().performOnMainThread(
        [grid, entries] {
          if (auto g = grid.lock())
            g->placeFooter(true, localizedFormat("rz_image_view_dir_detail_format", {static_cast<int64_t>(entries)}));
        },
        true);
  }
  g->reloadOnMain(true);
}

// Puts the label right under the last row, so it belongs after a reload. The table's own width
// stands in while the content has none. The label is brought to the front so that rows do not
// cover it.
void VondImagePreviewController::placeFooter(bool shown, const std::string& text) {
  auto table = tableView();
  loadingLabel_->setFrame({0, table->contentSize().height, table->contentSize().width > 0 ? table->contentSize().width
                                                                                          : table->bounds().width(),
                           kFooterHeight});
  loadingLabel_->setText(text);
  loadingLabel_->setHidden(!shown);
  table->bringSubviewToFront(loadingLabel_.get());
}

// ------------------------------------------------------------ the rows

int VondImagePreviewController::numberOfRowsInSection(TableView&, int) { return numberOfRows_.load(); }

std::optional<double> VondImagePreviewController::heightForRowAtIndexPath(TableView&, IndexPath) {
  // One picture and one gap. Each slot starts half a gap down, so two rows are a full gap apart:
  // 38.4 + 144 = 182.4, with the picture from 19.2.
  return spaceBetweenImages() + kHeightOfImage_;
}

// Refuses to select rows, since taps belong to the buttons inside them.
std::optional<IndexPath> VondImagePreviewController::willSelectRowAtIndexPath(TableView& table, IndexPath path) {
  table.deselectRowAtIndexPath(path, false);
  return std::nullopt;
}

std::shared_ptr<TableViewCell> VondImagePreviewController::cellForRowAtIndexPath(TableView& table, IndexPath path) {
  static const std::string kReuse = "ImagePreviewCell";
  auto cell = table.dequeueReusableCellWithIdentifier(kReuse);
  if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, kReuse);
  cell->setSelectionStyle(TableViewCellSelectionStyle::None);
  const double space = spaceBetweenImages();
  const double rowHeight = space + kHeightOfImage_;
  auto content = cell->contentView();
  Rect cf = content->frame();
  content->setFrame({cf.x(), cf.y(), cf.width(), rowHeight});
  cell->setBackgroundColor(Color::clear());
  content->setBackgroundColor(Color::clear());

  // New slot buttons each time, all cleared first.
  const int perRow = kNumberOfImageInOneRow_;
  for (int c = 0; c < perRow; ++c)
    if (auto old = content->viewWithTag(kSlotTag + c)) old->removeFromSuperview();
  std::vector<std::shared_ptr<CellButton>> slots;
  Weak weak = sharedAs<VondImagePreviewController>(*this);
  for (int c = 0; c < perRow; ++c) {
    Rect slotFrame(space + c * (kWidthOfImage_ + space), space / 2, kWidthOfImage_, kHeightOfImage_);
    auto button = std::make_shared<CellButton>(slotFrame);
    button->setTag(kSlotTag + c);
    button->addTarget(
        [weak](Control& sender) {
          auto g = weak.lock();
          if (auto* b = dynamic_cast<CellButton*>(&sender); g && b) g->buttonPressed(*b);
        },
        TouchUpInside);
    // Slots start blank and disabled, and stay so if the loop below finds no entry for them.
    button->setImage({});
    button->setEnabled(false);
    button->labelTitle()->setHidden(true);
    content->addSubview(button);
    slots.push_back(button);
  }

  std::vector<LocalFileItemPtr> entries;
  unsigned total = 0;
  {
    // List and total are read under one lock so that they belong together; the drawing then works
    // on the copy.
    std::lock_guard<std::mutex> lock(mutex_);
    entries = fileList_;
    total = pageInfo_->total;
  }
  const bool pad = Screen::main().isPad();
  for (int c = 0; c < perRow; ++c) {
    auto& button = slots[c];
    // Row 2, column 1 at 4 a row is entry 9. buttonPressed works the same sum from the button's
    // path and tag, so the two must change together.
    const size_t index = static_cast<size_t>(path.row) * perRow + c;
    button->setIndexPath(path);
    auto title = button->labelTitle();
    if (index >= entries.size()) {
      title->setHidden(true);
      // The slots after this one are past the end too.
      break;
    }
    button->setEnabled(true);
    if (index >= total) {
      title->setHidden(true);
      button->setImage({});
      button->setEnabled(false);
      continue;
    }
    const LocalFileItem& e = *entries[index];
    Image image;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // A framed picture from an earlier draw or from the loader saves reading and decoding the
      // file again.
      if (auto it = imageDic_.find(e.fileID()); it != imageDic_.end()) image = it->second;
    }
    if (!image.isNull()) {
      title->setHidden(true);
    } else if (isFolder(e)) {
      const bool mine = e.fileName() == kMyPhotoDir;
      image = imageNamed(mine ? (pad ? "images/imageview_mydir_pad.png" : "images/imageview_mydir.png")
                              : (pad ? "images/imageview_dir_pad.png" : "images/imageview_dir.png"));
      title->setText(localizedFormat("rz_image_view_dir_title_format",
                                     {mine ? localized("rz_vond_dir_myphoto_title") : e.fileName(),
                                      static_cast<int64_t>(e.fileSize())}));
      title->setTextColor(mine ? Color::rgba(0, 207 / 255.0, 1) : lightTextColor());
      title->setHidden(false);
    } else {
      auto thumb = thumbnailPathOf(e);
      Image picture;
      if (thumb && FileManager::exists(*thumb)) {
        ImageDecodeOptions upright;
        upright.upright = true;
        picture = Image::fromFile(*thumb, upright);
      }
      if (!picture.isNull()) image = framedThumbnail(picture);
      if (!image.isNull()) {
        // Nothing more is cached once the screen is leaving.
        if (!bIsExit_) {
          std::lock_guard<std::mutex> lock(mutex_);
          imageDic_[e.fileID()] = image;
        }
        title->setText("");
        title->setHidden(true);
      } else {
        // The placeholder is not put into imageDic_, so the next draw looks for the thumbnail file
        // again.
        image = imageNamed(pad ? "images/miss_photo_ipad.png" : "images/miss_photo.png");
        title->setText(e.fileName());
        title->setTextColor(lightTextColor());
        title->setHidden(false);
      }
    }
    // The button takes the picture's size, centred in its slot; the title
    // keeps its place in the slot.
    Size is = image.isNull() ? Size{double(kWidthOfImage_), double(kHeightOfImage_)}
                             : Size{image.size().width, image.size().height};
    const double slotX = space + c * (kWidthOfImage_ + space), slotY = space / 2;
    // For a 100 by 60 picture in a 144 slot the button moves 22 right and 42 down. The title's
    // frame is relative to the button, so it is shifted back: x is -22 and y is 144 - 25 - 42 =
    // 77, which is again 119 below the slot's top.
    const double bx = slotX + (kWidthOfImage_ - is.width) / 2, by = slotY + (kHeightOfImage_ - is.height) / 2;
    button->setFrame({bx, by, is.width, is.height});
    title->setFrame({slotX - bx, slotY + kHeightOfImage_ - 25 - by, double(kWidthOfImage_), 20});
    button->setImage(image);
    button->bringSubviewToFront(title.get());
    button->setEnabled(true);
  }
  return cell;
}

// ------------------------------------------------------------ taps

void VondImagePreviewController::buttonPressed(CellButton& button) {
  const size_t index =
      static_cast<size_t>(button.indexPath().row) * kNumberOfImageInOneRow_ + (button.tag() - kSlotTag);
  // The list may have shrunk since the cell was drawn, so the index is checked against the present
  // one.
  if (index < fileList().size()) imagePressedWithIndex(index);
}

void VondImagePreviewController::imagePressedWithIndex(size_t index) {
  auto entries = fileList();
  if (index >= entries.size()) return;
  const LocalFileItemPtr& e = entries[index];
  auto* nav = navigationController();
  if (!nav) return;
  if (isFolder(*e)) {
    auto local = localFileOf(*e);
    if (!local) return;  // a name that is no path component opens nothing
    // The subgrid's local folder lies inside this one, so the local tree follows the server's.
    auto sub = create(e->fileID(), local->string());
    const bool mine = e->fileName() == kMyPhotoDir;
    setCustomTitle(*sub, mine ? localized("rz_vond_dir_myphoto_title") : e->fileName());
    // Set before the push, since the subgrid's listing starts when it appears and reads this for
    // its sort order.
    sub->setIsMyPhotoDir(mine);
    nav->pushViewController(sub, true);
    return;
  }
  std::vector<std::string> paths, ids;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Built again from fileList_ because an upload puts its path and id at the front of these
    // lists at different times; this makes them parallel once more before the viewer gets them.
    generateImagePathAndImageIdList();
    paths = imgPathList_;
    ids = imgIdList_;
  }
  // Called after the lock has ended, since it takes mutex_ itself.
  auto position = indexOfSelectedImageWithFileListIndex(index);
  if (!position) return;
  auto viewer = ImageScrollViewController::create(paths, ids, static_cast<uint32_t>(*position), 1);
  viewer->setHidesBottomBarWhenPushed(true);
  nav->pushViewController(viewer, true);
}

// ------------------------------------------------------------ the view

void VondImagePreviewController::viewDidLoad() {
  if (auto* nav = navigationController()) nav->setToolbarHidden(true);
  toInterfaceOrientation_ = Application::shared().statusBarOrientation();
}

void VondImagePreviewController::viewDidUnload() { setToolbarItems({}); }

void VondImagePreviewController::viewWillAppear(bool animated) {
  TableViewController::viewWillAppear(animated);
  gAllowLandscape = false;
  // Leaving set this; it has to be false before viewDidAppear starts a listing, or the loaders
  // would fetch nothing.
  bIsExit_ = false;
  if (auto* nav = navigationController()) {
    nav->navigationBar()->setBarStyle(BarStyle::BlackTranslucent);
    nav->navigationBar()->setTranslucent(false);
    nav->setToolbarHidden(true);
  }
  auto table = tableView();
  table->setSeparatorStyle(TableViewCellSeparatorStyle::None);
  Application::shared().setStatusBarHidden(false);
  table->setBackgroundColor(Color::white(0.1, 1.0));
  if (!isUpload_) loadingLabel_->setHidden(true);
}

void VondImagePreviewController::viewDidAppear(bool) {
  // A listing would clear the list and with it the entry being uploaded, so none starts while
  // isUpload_ is set. Otherwise each appearance lists the folder afresh.
  if (isUpload_) return;
  // The waiting toast is for an empty grid; coming back to one that still has entries refreshes it
  // without covering it.
  if (!isUp(waitingDialog_) && !isUp(uploadDialog_) && fileList().empty()) {
    if (auto window = windowView())
      waitingDialog_ = ToastAlertViewEx::initProgressClearColorWithUI(window, localized("rz_image_view_loading_text"));
  }
  startListing();
}

void VondImagePreviewController::viewWillDisappear(bool) {
  Application::shared().setNetworkActivityIndicatorVisible(false);
  if (auto* nav = navigationController()) nav->navigationBar()->setBarStyle(BarStyle::Black);
  setHidesBottomBarWhenPushed(false);
  // Read by the workers between entries: the loaders stop fetching, and the page loader's end
  // skips its reload.
  bIsExit_ = true;
  if (!isUpload_) releaseList();
  if (uploadDialog_) uploadDialog_->destroy();
  if (waitingDialog_) waitingDialog_->destroy();
}

void VondImagePreviewController::viewDidDisappear(bool) {
  if (!isUpload_) loadingLabel_->setHidden(true);
}

// Cancels without waiting, and drops only finished threads, so one that is still winding down
// stays in the list until a later call. The worker bodies ignore their thread argument; what they
// test is bIsExit_, the listing number and the weak pointer.
void VondImagePreviewController::releaseList() {
  for (auto& t : threadList_)
    if (t->isExecuting()) t->cancel();
  refreshThreadList();
  if (waitingDialog_) waitingDialog_->destroy();
  loadingLabel_->setHidden(true);
}

void VondImagePreviewController::refreshThreadList() {
  std::erase_if(threadList_, [](const std::shared_ptr<WorkerThread>& t) { return t->isFinished(); });
}

void VondImagePreviewController::scrollViewDidScroll(ScrollView&) {
  const unsigned page = pageInfo_->page, total = pageInfo_->total;
  const unsigned pageSize = static_cast<unsigned>(kNumberOfOnePageCotain_);
  // Returns while pages are still to come: at 40 a page with 95 entries, page 2 gives 81 < 95 and
  // returns, page 3 gives 121 and goes on to the footer. With page 0 nothing is loaded yet, so the
  // label is moved but not shown.
  if (page * pageSize + 1 < total) return;
  if (page * pageSize != 0) loadingLabel_->setHidden(false);
  placeFooter(!loadingLabel_->isHidden(),
              localizedFormat("rz_image_view_dir_detail_format", {static_cast<int64_t>(fileList().size())}));
}

// ------------------------------------------------------------ rotation

bool VondImagePreviewController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation o) {
  gAllowLandscape = false;
  if (Screen::main().isPad()) return o == InterfaceOrientation::Portrait || o == InterfaceOrientation::PortraitUpsideDown;
  return o == InterfaceOrientation::Portrait;
}

void VondImagePreviewController::willRotateToInterfaceOrientation(InterfaceOrientation o, double) {
  toInterfaceOrientation_ = o;
  if (Screen::main().isPad()) kNumberOfImageInOneRow_ = isPortrait(o) ? 4 : 5;
  // The columns change with the orientation, so the rows must too: 9 entries take 3 rows at 4 a
  // row and 2 at 5. The reload follows when the rotation has ended.
  numberOfRows_ = static_cast<int>(pagesOf(fileList().size(), kNumberOfImageInOneRow_));
}

void VondImagePreviewController::didRotateFromInterfaceOrientation(InterfaceOrientation) {
  tableView()->reloadData();
}

void VondImagePreviewController::loadImagesWithPageInfo() {
  const unsigned pageSize = static_cast<unsigned>(kNumberOfOnePageCotain_);
  // Loads when the current page begins before the end of the list: page 2 at 40 a page gives 41 <
  // 95. The sum is unsigned, so page 0 wraps to a huge number and starts nothing.
  if ((pageInfo_->page - 1) * pageSize + 1 < pageInfo_->total && !isLoading_) {
    // Set here and not only in the worker, so a second call before the thread runs starts no
    // second loader.
    isLoading_ = true;
    Weak weak = sharedAs<VondImagePreviewController>(*this);
    ++running_;
    // Uses the current listing number without raising it, so the loader belongs to the list on
    // show and stops with it.
    threadList_.push_back(WorkerThread::start([weak, listing = listing_.load()](WorkerThread&) {
      loadImagesWithPageInfoThreadMethod(weak, listing);
      if (WorkerHold g(weak); g) --g->running_;
    }));
  } else if (waitingDialog_) {
    waitingDialog_->destroy();
  }
}

unsigned VondImagePreviewController::numberOfLoadedImagesAndFolders() const {
  // Entries of the earlier pages plus the progress in this one: page 2 at 40 a page with
  // loadingIndex 5 gives 45. Needs page to be at least 1.
  return (pageInfo_->page - 1) * static_cast<unsigned>(kNumberOfOnePageCotain_) + pageInfo_->loadingIndex;
}

void VondImagePreviewController::insertTableViewCell(IndexPath path) {
  tableView()->insertRowsAtIndexPaths({path}, TableViewRowAnimation::Bottom);
}

void VondImagePreviewController::reloadTableViewCell(IndexPath path) {
  tableView()->reloadRowsAtIndexPaths({path}, TableViewRowAnimation::Bottom);
}

void VondImagePreviewController::reloadTableView() { tableView()->reloadData(); }

// ------------------------------------------------------------ the upload path

void VondImagePreviewController::uploadPhotoCanmra() {
  // Set before the picker covers the screen: it keeps viewWillDisappear from releasing the workers
  // and viewDidAppear from listing again.
  isUpload_ = true;
  auto picker = ZUIImagePickerController::create();
  Weak weak = sharedAs<VondImagePreviewController>(*this);
  picker->setFinishedSelectAction([weak](const platform::ImagePickInfo& info) {
    auto g = weak.lock();
    if (!g) return;
    // A movie comes as a file; a photo as a picture, written to the private
    // temporary folder under the name a pick gets.
    std::string path;
    if (auto it = info.find(platform::kImagePickerControllerMediaURL); it != info.end())
      if (auto url = std::any_cast<std::string>(&it->second)) path = url->rfind("file://", 0) == 0 ? url->substr(7) : *url;
    if (path.empty())
      if (auto it = info.find(platform::kImagePickerControllerOriginalImage); it != info.end())
        if (auto image = std::any_cast<platform::Image>(&it->second)) {
          const std::string name = VondGlobalsCls::getFileNameByURL("", "JPG");
          if (VondGlobalsCls::saveImage(*image, name, platform::AppEnvironment::shared().tmp()))
            path = (platform::AppEnvironment::shared().tmp() / name).string();
        }
    if (!path.empty()) g->finishSelectUploadFile(path);
  });
  picker->setMediaTypes({platform::kMediaTypeImage});
  picker->setSourceType(platform::ImagePickerSourceType::Camera);
  presentModalViewController(picker, true);
}

void VondImagePreviewController::uploadPhotoThumbs() {
  isUpload_ = true;
  auto album = GLYAlbumPickerController::create(0);
  auto picker = GLYImagePickerController::initWithRootViewController(album);
  // The picker is built around the album, so the album can only learn of its picker afterwards.
  album->setParent(picker);
  picker->setDelegate(weakAs<GLYImagePickerControllerDelegate>(*this));
  presentModalViewController(picker, true);
}

void VondImagePreviewController::glyImagePickerControllerDidCancel(const std::shared_ptr<GLYImagePickerController>&) {
  dismissModalViewController(true);
}

// Takes a picked file from either picker. The copies come first, then the checks that may put it
// off or refuse it, then the provisional entry and the delayed send. A name safeJoin refuses ends
// it before anything is written.
void VondImagePreviewController::finishSelectUploadFile(const std::string& path) {
  const std::string name = FileManager::displayName(path);
  auto local = safeJoin(localPath_, name);
  auto thumb = safeJoin(fs::path(localPath_) / ".thumbcache", name);
  if (!local || !thumb) return;
  FileManager::createDirectories(local->parent_path());
  FileManager::createDirectories(thumb->parent_path());
  // The picked file itself serves as its thumbnail, so the grid can draw the new entry at once and
  // fetchThumbnail finds nothing to do. Existing files are not overwritten.
  if (!FileManager::exists(*thumb)) FileManager::copyItem(path, *thumb);
  if (!FileManager::exists(*local)) FileManager::copyItem(path, *local);
  Weak weak = sharedAs<VondImagePreviewController>(*this);
  // The file goes into the list the running listing is making.
  if (isInitList_) {
    RunLoop::main().postAfter(kListingWaitStep, [weak, path] {
      if (auto g = weak.lock()) g->finishSelectUploadFile(path);
    });
    return;
  }
  auto window = windowView();
  for (const auto& e : fileList()) {
    // A name already in the list is not sent again.
    if (e->fileName() != name) continue;
    if (window) ToastAlertViewEx::initMessageWithUI(window, localized("rz_vond_svr_cell_has_upload"));
    return;
  }
  if (window)
    uploadDialog_ = ToastAlertViewEx::initProgressWithUI(
        window, localizedFormat("rz_loading_set_progress_upload_file_format", {name}));
  setTableViewOffsetStart();
  auto item = LocalFileItem::create();
  item->setFileName(name);
  item->setFileParentID(svrFolderId_);
  struct stat st {};
  if (::stat(local->c_str(), &st) == 0) item->setFileModifyTime(static_cast<uint64_t>(st.st_mtime) * 1000);
  item->setFileSize(static_cast<uint64_t>(FileManager::fileSize(*local)));
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Placed after the counted folders, at the position writeRequestDidFinish looks at, and
    // limited to the list's size. uploadIndex_ remembers it so that a failed upload can be taken
    // out again.
    size_t at = std::min<size_t>(static_cast<size_t>(numberOfDir_), fileList_.size());
    fileList_.insert(fileList_.begin() + static_cast<std::ptrdiff_t>(at), item);
    uploadIndex_ = static_cast<int>(at);
    pageInfo_->total = static_cast<unsigned>(fileList_.size());
    // The path goes in front now; its id follows at the front of imgIdList_ once the server has
    // given one.
    imgPathList_.insert(imgPathList_.begin(), local->string());
  }
  RunLoop::main().postAfter(kUploadDelay, [weak, file = local->string()] {
    if (auto g = weak.lock()) g->uploadFileModel(file);
  });
}

void VondImagePreviewController::uploadFileModel(const std::string& path) {
  Weak weak = sharedAs<VondImagePreviewController>(*this);
  // This worker is not added to threadList_, so releaseList and the destructor do not cancel an
  // upload when the screen is left.
  WorkerThread::start([weak, path, folderId = svrFolderId_](WorkerThread&) {
    WorkerHold g(weak);
    if (!g) return;
    std::weak_ptr<RZHttpRequestDelegate> result = weakAs<RZHttpRequestDelegate>(*g);
    // The hold was needed only to get the delegate; it ends here so that a long upload does not
    // keep the screen alive. The delegate is weak as well.
    g.release();
    VondSvrManager::sharedManager().writeFileSvrProc(folderId, FileManager::displayName(path),
                                                     static_cast<uint64_t>(FileManager::fileSize(path)), "", {},
                                                     result, path, 0);
    // The flag is used by the view methods on the main thread, so it is cleared there, after the
    // send call has returned.
    RunLoop::main().post([weak] {
      if (auto g = weak.lock()) g->isUpload_ = false;
    });
  });
}

// On success the provisional entry gets the server's id and the file is recorded in the database;
// on failure or cancel the entry and its path are removed again. The lock is taken in short blocks
// so that it is free when the table reloads and asks for cells.
void VondImagePreviewController::writeRequestDidFinish(int result, const std::shared_ptr<const FileInfo3>& file,
                                                       const std::shared_ptr<const FileToken>&) {
  if (uploadDialog_) uploadDialog_->destroy();
  auto window = windowView();
  if (result == TransferResultSucceeded) {
    std::string name, local;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (static_cast<size_t>(numberOfDir_) < fileList_.size() && file) fileList_[numberOfDir_]->setFileID(file->id());
      if (static_cast<size_t>(numberOfDir_) < fileList_.size()) name = fileList_[numberOfDir_]->fileName();
    }
    if (auto path = safeJoin(localPath_, name)) local = path->string();
    // Without the server's file data or a usable local path no database record is written.
    if (file && !local.empty()) {
      auto record = LocalFileItem::create();
      record->setLocalID(LocalFileItem::generateLocalIDWithPath(local));
      record->setFileID(file->id());
      record->setFileName(file->name());
      record->setFileHash(file->hash());
      record->setFileParentID(file->parentId());
      record->setFileSize(static_cast<uint64_t>(FileManager::fileSize(local)));
      record->setFileSavePath(local);
      struct stat st {};
      if (::stat(local.c_str(), &st) == 0) record->setFileModifyTime(static_cast<uint64_t>(st.st_mtime));
      DatabaseManager().insertUploadFileItem(*record);
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (file) imgIdList_.insert(imgIdList_.begin(), file->id());
      pageInfo_->total = static_cast<unsigned>(fileList_.size());
      // A remainder of 1 means the new entry opened a row: going from 8 to 9 entries at 4 a row
      // adds the third, while the tenth adds none.
      if (pageInfo_->total % kNumberOfImageInOneRow_ == 1) ++numberOfRows_;
    }
    loadingLabel_->setText(localized("rz_image_view_loading_text"));
    Application::shared().setNetworkActivityIndicatorVisible(true);
    tableView()->reloadData();
    if (window) ToastAlertViewEx::initMessageWithUI(window, localized("rz_vond_svr_cell_upload_success"));
    return;
  }
  if (window)
    ToastAlertViewEx::initMessageWithUI(
        window, localized(result == TransferResultCancelled ? "rz_vond_svr_cell_upload_cancel" : "rz_vond_svr_cell_upload_err"));
  std::lock_guard<std::mutex> lock(mutex_);
  // Undoes what finishSelectUploadFile inserted: the entry at its remembered index and the path at
  // the front.
  if (static_cast<size_t>(uploadIndex_) < fileList_.size())
    fileList_.erase(fileList_.begin() + uploadIndex_);
  if (!imgPathList_.empty()) imgPathList_.erase(imgPathList_.begin());
  pageInfo_->total = static_cast<unsigned>(fileList_.size());
}

void VondImagePreviewController::setTableViewOffsetStart() {
  // Full rows taken up by folders, to scroll the new entry into view below them. On a pad 6 such
  // rows scroll by 1 row, otherwise 5 rows scroll by 2; with fewer the table goes to its top
  // without animation.
  const int d = numberOfDir_ / std::max(1, kNumberOfImageInOneRow_);
  auto table = tableView();
  double y = 0;
  if (Screen::main().isPad() && d >= 6) {
    y = table->rowHeight() * (d - 5);
  } else if (!Screen::main().isPad() && d >= 5) {
    y = (spaceBetweenImages() + kHeightOfImage_) * (d - 3);
  }
  table->setContentOffset({0, y}, y > 0);
  vlog("%f", y);
}

void VondImagePreviewController::tableViewInsertToEnd() { tableView()->reloadData(); }

void VondImagePreviewController::popNewForlderAlerw() {
  ZUIAlertView::initWithTitle("新建文件夹", "取消", "确定", weakAs<ZUIAlertViewDelegate>(*this))->show();
}

void VondImagePreviewController::alertViewDidSelectedOkButton(ZUIAlertView& alert) {
  const std::string text = alert.textField()->text();
  if (text.empty()) return;
  // An empty name or a refused folder changes nothing on screen.
  if (!VondSvrManager::sharedManager().mkDirSvrProc(svrFolderId_, text, 0)) return;
  // The old workers are cancelled before the folder is listed again; the new folder enters the
  // grid through that listing and is not inserted by hand.
  releaseList();
  if (!isUp(waitingDialog_) && !isUp(uploadDialog_)) {
    if (auto window = windowView())
      waitingDialog_ = ToastAlertViewEx::initProgressClearColorWithUI(window, localized("rz_image_view_loading_text"));
  }
  startListing();
}

}  // namespace vond
