/*
 * Shows the waiting downloads (section 0) and the finished ones (section 1), and drives the
 * waiting list from a repeating timer. A tick acts on the state of the list's head: it starts it,
 * refreshes its cell, moves it to the history, sends it to the back or drops it. Several row
 * actions just change an item's state and leave the rest to a later tick. The lists belong with
 * DatasourceManager and can change between a reload and a tap, so row lookups may come back empty
 * and buttons carry their item along with the position.
 */
#include "screens/VondDownloadListViewController.h"

#include "client/DatabaseManager.h"
#include "client/VondGlobalsCls.h"
#include "client/VondNotifications.h"
#include "platform/core/FileManager.h"
#include "platform/core/Localized.h"
#include "platform/core/UserDefaults.h"
#include "platform/media/Analytics.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/MoviePlayer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WeakSelf.h"
#include "screens/DocumentViewers.h"
#include "screens/VondSvrTableCell.h"
#include "shell/ToastAlertViewEx.h"
#include "shell/UIViewController_CustomTitle.h"
#include "shell/VondTabBarController.h"

namespace vond {

using platform::IndexPath;
using platform::Rect;
using platform::localized;

namespace {

constexpr double kHeaderHeight = 24;

// What a row's button hands back: where the row was and what it showed.
struct RowRef {
  IndexPath path;
  LocalFileItemPtr item;
};

bool isPadLandscape() {
  return platform::Screen::main().isPad() && platform::isLandscape(platform::Application::shared().statusBarOrientation());
}

// Kind 7 counts as a picture here and again in the switch of openFileByPreview. The two must
// agree, or a tapped picture could be missing from the list handed to the photo viewer.
bool isImageKind(int kind) { return kind == FILE_TYPE_IMAGE || kind == 7; }
bool isVideoKind(int kind) { return kind == FILE_TYPE_MOVIE || kind == FILE_TYPE_VIDEO; }

std::shared_ptr<platform::View> sectionHeader(const std::string& text) {
  const double width = platform::Screen::main().bounds().width();
  auto bar = std::make_shared<platform::View>(Rect(0, 0, width, kHeaderHeight));
  bar->setBackgroundColor(platform::Color::white(61.0 / 255, 1.0));
  auto label = std::make_shared<platform::Label>(Rect(0, 0, width, kHeaderHeight));
  label->setBackgroundColor(platform::Color::clear());
  label->setTextColor(platform::Color::whiteColor());
  label->setFont(platform::Font::systemFont(15));
  label->setText(text);
  bar->addSubview(label);
  return bar;
}

}  // namespace

// Construction takes two steps because init() hands out weak references to the controller, and
// these need a shared_ptr that already owns it. Inside the constructor they would be empty.
std::shared_ptr<VondDownloadListViewController> VondDownloadListViewController::create() {
  std::shared_ptr<VondDownloadListViewController> vc(new VondDownloadListViewController());
  vc->init();
  return vc;
}

// The table has to exist before view() is called, because loading the view runs viewDidLoad, which
// adds the table, takes the lists and runs the first tick.
void VondDownloadListViewController::init() {
  theTableView_ = std::make_shared<platform::TableView>(tableFrame(), platform::TableViewStyle::Plain);
  theTableView_->setDataSource(platform::weakAs<platform::TableViewDataSource>(*this));
  theTableView_->setTableDelegate(platform::weakAs<platform::TableViewDelegate>(*this));
  theTableView_->setRowHeight(VondSvrTableCell::kRowHeight);
  view();  // viewDidLoad puts the table in and starts the queue
  if (auto lists = DatasourceManager::sharedManager())
    lists->setDownloadDelegate(platform::weakAs<DownloadDatasourceDelegate>(*this));
}

// The timer and the observers are registered outside this object, so they are withdrawn here. A
// token of 0 means not registered, which is also what viewDidUnload leaves behind.
VondDownloadListViewController::~VondDownloadListViewController() {
  if (timer_) timer_->invalidate();
  for (auto token : {backgroundToken_, foregroundToken_})
    if (token) platform::NotificationCenter::defaultCenter().removeObserver(token);
}

Rect VondDownloadListViewController::tableFrame() const {
  if (!platform::Screen::main().isPad()) return {0, 0, 320, 367};
  return isPadLandscape() ? Rect(0, 0, 1024, 655) : Rect(0, 0, 768, 911);
}

// ---- Life cycle ----

void VondDownloadListViewController::takeLists() {
  // Without a manager the screen gets empty lists of its own, so the three pointers are never null
  // after this call and the rest of the class uses them unchecked.
  auto lists = DatasourceManager::sharedManager();
  downloadList_ = lists ? lists->downloadList() : std::make_shared<ItemList>();
  waitDownloadList_ = lists ? lists->downloadWaitingList() : std::make_shared<ItemList>();
  downloadImagePathList_ = lists ? lists->downloadImagePathList() : std::make_shared<PathList>();
}

void VondDownloadListViewController::viewDidLoad() {
  // A view loaded again after a memory warning gets the same table.
  if (theTableView_->superview() != view()) view()->addSubview(theTableView_);
  // The lists must be taken before timerFire(), which runs a tick at once, and the tick
  // dereferences waitDownloadList_.
  takeLists();
  timerFire();
  auto& center = platform::NotificationCenter::defaultCenter();
  const void* sender = platform::Application::shared().delegate().get();
  // The handler holds the controller weakly, so a registered observer neither keeps the screen
  // alive nor calls into one that has gone.
  std::weak_ptr<ViewController> weak = weak_from_this();
  auto handler = [weak](const platform::Notification& n) {
    if (auto self = std::static_pointer_cast<VondDownloadListViewController>(weak.lock())) self->notificationHandler(n);
  };
  // The token checks keep a second viewDidLoad without an unload in between from registering
  // twice, which would run the handler twice for one notification.
  if (!backgroundToken_) backgroundToken_ = center.addObserver(kNotificationApplicationWillEnterBackground, sender, handler);
  if (!foregroundToken_) foregroundToken_ = center.addObserver(kNotificationApplicationWillEnterForward, sender, handler);
}

// Undoes what viewDidLoad set up. Clearing the tokens and the timer matters as much as removing
// them: viewDidLoad and timerFire create new ones only where they find none. Until the view is
// loaded again no tick runs, so the waiting list stands still.
void VondDownloadListViewController::viewDidUnload() {
  auto& center = platform::NotificationCenter::defaultCenter();
  for (auto* token : {&backgroundToken_, &foregroundToken_}) {
    if (*token) center.removeObserver(*token);
    *token = 0;
  }
  if (timer_) timer_->invalidate();
  timer_.reset();
}

void VondDownloadListViewController::viewWillAppear(bool) {
  setCustomTitle(*this, localized("rz_download_tab_text"));
  if (auto* nav = navigationController()) {
    nav->navigationBar()->setBarStyle(platform::BarStyle::BlackTranslucent);
    nav->navigationBar()->setTranslucent(false);
    nav->setToolbarHidden(true);
  }
  platform::Application::shared().setStatusBarHidden(false);
  if (downloadList_->empty() && waitDownloadList_->empty())
    ToastAlertViewEx::initMessageWithUI(view(), localized("rz_norecord_download"));
  if (platform::Screen::main().isPad()) theTableView_->setFrame(tableFrame());
  theTableView_->reloadData();
}

void VondDownloadListViewController::viewWillDisappear(bool) { setHidesBottomBarWhenPushed(false); }

bool VondDownloadListViewController::shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) {
  // Being asked has a side effect: the global landscape permission is withdrawn whatever the
  // answer is.
  gAllowLandscape = false;
  if (platform::Screen::main().isPad()) return platform::isPortrait(o);
  return o == platform::InterfaceOrientation::Portrait;
}

// The frame follows the orientation passed in, whereas tableFrame() reads the status bar's. The
// sizes are the same pair as there and have to be changed together.
void VondDownloadListViewController::willAnimateRotationToInterfaceOrientation(platform::InterfaceOrientation o,
                                                                               double) {
  if (platform::Screen::main().isPad())
    theTableView_->setFrame(platform::isLandscape(o) ? Rect(0, 0, 1024, 655) : Rect(0, 0, 768, 911));
  theTableView_->reloadData();
}

void VondDownloadListViewController::notificationHandler(const platform::Notification& note) {
  // Going to the background the transfer lists stop the running download
  // themselves; coming back they have queued every waiting one again.
  if (note.name != kNotificationApplicationWillEnterForward) return;
  // The lists are fetched again before the tick, so that it works on the ones the manager holds
  // now and not on pointers taken before the app went to the background.
  takeLists();
  timerFire();
}

// The reload is posted to the main thread without waiting, so the caller may be on another thread
// and is not held up. If the screen has gone by the time the block runs, nothing happens.
void VondDownloadListViewController::initDownloadDatasourceDidFinished() {
  std::weak_ptr<ViewController> weak = weak_from_this();
  platform::RunLoop::main().performOnMainThread(
      [weak] {
        if (auto self = std::static_pointer_cast<VondDownloadListViewController>(weak.lock()))
          self->theTableView_->reloadData();
      },
      /*waitUntilDone=*/false);
}

// ---- The queue ----

void VondDownloadListViewController::timerFire() {
  // The repeating timer is made once and reused by later calls. Its block holds the controller
  // weakly, so the timer does not keep the screen alive.
  if (!timer_) {
    std::weak_ptr<ViewController> weak = weak_from_this();
    timer_ = platform::Timer::scheduled(kTickInterval, true, [weak](platform::Timer&) {
      if (auto self = std::static_pointer_cast<VondDownloadListViewController>(weak.lock())) self->runloop();
    });
  }
  // Runs a tick now instead of waiting for the first interval to pass.
  timer_->fire();
}

// Shows the badge and stores it in the user defaults, where no badge is written as an empty
// string. Inside a navigation controller the tab item is that controller's, otherwise the screen's
// own. The stored copy has to be written first, since the last line moves the text away.
void VondDownloadListViewController::writeBadge(std::optional<std::string> badge) {
  std::shared_ptr<platform::TabBarItem> item = navigationController() ? navigationController()->tabBarItem() : tabBarItem();
  platform::UserDefaults::standard().setString(kBadgeKey, badge.value_or(""));
  item->setBadgeValue(std::move(badge));
}

// One step of the queue, taken on the state of the head item. At most one state change is handled
// per tick, so a finished head is moved out now and its successor is started by a later tick.
// Apart from the empty list and the swap below, which return early, a tick ends by bringing the
// badge up to date.
void VondDownloadListViewController::runloop() {
  ItemList& waiting = *waitDownloadList_;
  auto head = waiting.front();
  if (!head) {
    writeBadge(std::nullopt);
    return;
  }
  // This shared copy keeps the item alive for the whole tick, even after it has been taken out of
  // the list.
  const LocalFileItemPtr item = *head;
  const int state = item->uploadType();  // read once: workers change it
  bool reload = false;
  switch (state) {
    case TransferStateFailed:
      // A failed item goes to the back so that it does not block the others. With A failed and B
      // queued, this tick leaves B, A, and the next one starts B. A then waits until retryAll()
      // queues it again.
      item->setUploadType(TransferStateWaitingRetry);
      waiting.moveToEnd(item);
      reload = true;
      break;
    case TransferStateDone: {
      // The history row and the wait-table row change in one step: a crash in
      // between would download it again.
      DatabaseManager().finishDownloadFileItem(*item);
      // Finished items go in at the front, so the latest download is the first row of the history.
      downloadList_->insert(0, item);
      waiting.remove(item);
      reload = true;
      break;
    }
    case TransferStateWaitingRetry: {
      // Cancelled items behind a failed head would wait there for good:
      // they go now (with their rows) and are not counted.
      std::vector<LocalFileItemPtr> dropped;
      // Cancelled items are only collected while the list is locked. Their database rows are
      // deleted afterwards, which keeps the lock short for the other threads that use the list.
      waiting.withLock([&](std::vector<LocalFileItemPtr>& items) {
        for (auto it = items.begin(); it != items.end();) {
          if ((*it)->uploadType() == TransferStateCancelled) {
            dropped.push_back(*it);
            it = items.erase(it);
          } else {
            ++it;
          }
        }
      });
      if (!dropped.empty()) {
        DatabaseManager db;
        for (const auto& d : dropped) db.removeFromWaitingDownloadByFileId(d->localID());
        reload = true;
      }
      // A queued one further back goes first.
      const bool swapped = waiting.withLock([&](std::vector<LocalFileItemPtr>& items) {
        // Looks for the first queued item behind the head and swaps the two. From A (waiting for
        // retry), B (cancelled), C (queued), B has been dropped above, and the swap gives C, A.
        // The next tick finds C at the head and starts it. Without this step a head waiting for
        // retry would hold up every queued item behind it.
        for (size_t k = 1; k < items.size(); ++k)
          if (items[k]->uploadType() == TransferStateQueuedDownload) {
            if (items[0] != item) return false;  // the list moved meanwhile
            std::swap(items[0], items[k]);
            return true;
          }
        return false;
      });
      if (swapped) {
        // This path leaves before the common reload below, so it has to reload the table itself.
        theTableView_->reloadData();
        return;  // no badge update
      }
      break;
    }
    case TransferStateDownloading:
      // Only the progress of the top row changes here, so its cell is refreshed in place rather
      // than reloading the table on each tick. When there is no such cell the cast gives null and
      // the step is skipped.
      if (auto cell = std::dynamic_pointer_cast<VondSvrTableCell>(theTableView_->cellForRowAtIndexPath({0, 0})))
        cell->refreshFromFileItem(*item);
      break;
    case TransferStateQueuedDownload:
      // This is the only place in the class that starts a download, so items run from the head of
      // the list, one after another.
      item->beginDownload();
      break;
    case TransferStateCancelled: {
      DatabaseManager db;
      // The wait-table row goes together with the list entry; a row left behind would outlive the
      // cancelled item in the database.
      db.removeFromWaitingDownloadByFileId(item->localID());
      waiting.remove(item);
      reload = true;
      break;
    }
    default:
      break;
  }
  if (reload) theTableView_->reloadData();
  // Counts what is still to be done, with items waiting for a retry included and cancelled ones
  // left out. One downloading, one cancelled and one queued item give the badge "2".
  size_t count = 0;
  waiting.forEach([&](const LocalFileItemPtr& e) {
    if (e->uploadType() != TransferStateCancelled) ++count;
  });
  if (count > 0)
    writeBadge(platform::formatText("%d", {static_cast<int>(count)}));
  else
    writeBadge(std::nullopt);
}

// ---- Table ----

LocalFileItemPtr VondDownloadListViewController::itemAt(const IndexPath& p) const {
  if (p.row < 0) return nullptr;
  const auto& list = p.section == 0 ? waitDownloadList_ : p.section == 1 ? downloadList_ : nullptr;
  if (!list) return nullptr;
  return list->at(static_cast<size_t>(p.row)).value_or(nullptr);
}

int VondDownloadListViewController::numberOfRowsInSection(platform::TableView&, int section) {
  if (section == 0) return static_cast<int>(waitDownloadList_->size());
  if (section == 1) return static_cast<int>(downloadList_->size());
  return 0;
}

// Both headers depend on the waiting list alone. When it is empty the history stands without a
// header, and viewForHeaderInSection uses the same test so that height and view agree.
std::optional<double> VondDownloadListViewController::heightForHeaderInSection(platform::TableView&, int) {
  return waitDownloadList_->empty() ? 0 : kHeaderHeight;
}

std::shared_ptr<platform::View> VondDownloadListViewController::viewForHeaderInSection(platform::TableView&,
                                                                                      int section) {
  if (waitDownloadList_->empty()) return nullptr;
  return sectionHeader(localized(section == 0 ? "rz_vond_upload_my_downloading" : "rz_vond_upload_recent_download"));
}

// Cells are recycled between the two sections, so whatever an earlier row may have left in a cell
// has to be set again or cleared here, on each path.
std::shared_ptr<platform::TableViewCell> VondDownloadListViewController::cellForRowAtIndexPath(platform::TableView& table,
                                                                                             IndexPath p) {
  auto cell = std::dynamic_pointer_cast<VondSvrTableCell>(
      table.dequeueReusableCellWithIdentifier(VondSvrTableCell::kReuseIdentifier));
  if (!cell)
    cell = VondSvrTableCell::initWithStyle(platform::TableViewCellStyle::Subtitle, VondSvrTableCell::kReuseIdentifier);
  if (platform::Screen::main().isPad()) {
    const bool landscape = isPadLandscape();
    cell->btnOperation()->setFrame(landscape ? Rect(976, 0, 38, 60) : Rect(720, 0, 38, 60));
    cell->dateLabel()->setFrame(landscape ? Rect(906, 36, 100, 12) : Rect(650, 36, 100, 12));
    cell->progressDown()->setFrame(landscape ? Rect(50, 38, 850, 14) : Rect(50, 38, 590, 14));
  }
  // The list may have changed since the row count was asked (a loader or
  // the tick): a row beyond its end shows empty until the next reload.
  LocalFileItemPtr item = itemAt(p);
  if (!item) {
    cell->titleLabel()->setText("");
    cell->fileSizeLabel()->setText("");
    cell->dateLabel()->setText("");
    cell->btnOperation()->setHidden(true);
    cell->imageView()->setImage({});
    // An empty row drops the action too, since the recycled cell could still hold the one of the
    // row it showed before.
    cell->setViewFileAction({});
    return cell;
  }
  const bool history = p.section == 1;
  if (history) {
    cell->btnOperation()->setHidden(false);
    cell->fileSizeLabel()->setHidden(false);
    cell->changeToViewBtn();
  } else {
    // Among the waiting rows only the first has a button, as that is the item the tick works on:
    // popMenuWithRow cancels it while it downloads and retries it while it waits for that.
    cell->btnOperation()->setHidden(p.row != 0);
  }
  cell->refreshFromFileItem(*item);
  cell->titleLabel()->setText(item->fileName());
  cell->fileSizeLabel()->setText(VondGlobalsCls::beautyFileSizeForSize(item->fileSize()));
  cell->dateLabel()->setText(VondSvrTableCell::dateText(item->fileModifyTime()));
  std::weak_ptr<ViewController> weak = weak_from_this();
  // The cell hands back an untyped value. The pointer form of any_cast gives null instead of
  // throwing when it holds something other than a RowRef, and the tap is then ignored.
  cell->setViewFileAction([weak](const std::any& row) {
    auto self = std::static_pointer_cast<VondDownloadListViewController>(weak.lock());
    if (const auto* ref = std::any_cast<RowRef>(&row); self && ref) self->popMenuWithRow(ref->path, ref->item);
  });
  // The item travels with the position because rows shift as downloads finish. After an insert at
  // the top of the history, row 0 has become row 1, but the item still names the file the user
  // saw.
  cell->setFileInfoIndexRow(RowRef{p, item});
  cell->setSelectionStyle(platform::TableViewCellSelectionStyle::Blue);

  platform::Image thumb;
  const int kind = VondGlobalsCls::fileTypeForFilePath(item->fileName());
  if (isImageKind(kind) || isVideoKind(kind)) {
    // A thumbnail that is not on the device yet is requested, and the row shows the icon of its
    // file type for now. A file that exists but cannot be read as a picture also leaves the icon
    // in place.
    if (auto path = item->thumbPath()) {
      if (!platform::FileManager::exists(*path))
        item->downLoadThumbsnail();
      else if (auto picture = platform::imageWithContentsOfFile(*path))
        thumb = VondGlobalsCls::addPhotoFrame(picture, 38, 38, 0);
    }
  }
  if (history) {
    cell->fileSizeLabel()->setTextColor(platform::Color::darkGray());
    if (thumb)
      cell->setImageDownedImage(thumb);
    else
      cell->setImageViewByFileTypeFinishWithLocalFileItem(*item);
  } else {
    cell->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
    if (thumb)
      cell->imageView()->setImage(thumb);
    else if (item->uploadType() == TransferStateWaitingRetry)
      cell->setImageViewByFileTypeFailWithLocalFileItem(*item);
    else
      cell->setImageViewByFileTypeWithLocalFileItem(*item);
  }
  cell->refreshFromFileItem(*item);
  return cell;
}

void VondDownloadListViewController::didSelectRowAtIndexPath(platform::TableView& table, IndexPath p) {
  if (p.section == 1) openFileByPreview(p.row);
  table.deselectRowAtIndexPath(p, true);
}

// A waiting item that is not downloading is removed here at once, from the database and from the
// list. A running one goes through deleteFile, which stops it first and leaves the removal to the
// tick; history rows are deleted there as well.
void VondDownloadListViewController::commitEditingStyle(platform::TableView&, platform::TableViewCellEditingStyle style,
                                                        IndexPath p) {
  if (style != platform::TableViewCellEditingStyle::Delete) return;
  if (p.section == 0) {
    auto item = itemAt(p);
    if (item && item->uploadType() != TransferStateDownloading) {
      {
        DatabaseManager db;
        db.deleteWaitDownloadFileItem(*item);
      }
      waitDownloadList_->remove(item);
      theTableView_->reloadData();
      return;
    }
  }
  deleteFile(p);
}

// ---- Row actions ----

void VondDownloadListViewController::popMenuWithRow(const IndexPath& path, const LocalFileItemPtr& shown) {
  indexRow_ = path.row;
  if (path.section == 1) {
    // The sheet stays open while the lists go on changing, so the chosen item is kept here and not
    // looked up by row when a button is pressed.
    sheetItem_ = shown ? shown : itemAt(path);
    // The sheet is built once and shown again for later rows; only sheetItem_ differs between
    // them.
    if (!downSheet_)
      downSheet_ = std::make_shared<platform::ActionSheet>("文件已下载", platform::weakAs<platform::ActionSheetDelegate>(*this),
                                                           std::string("取消"), std::nullopt,
                                                           std::vector<std::string>{"打开", "用其他程序打开"});
    if (auto* tabs = tabBarController())
      downSheet_->showFromTabBar(tabs->tabBar().get());
    else
      downSheet_->showInView(view().get());
    return;
  }
  if (path.section != 0) return;
  // The row's own item when it still waits, else whatever is at the row now.
  LocalFileItemPtr item = shown && waitDownloadList_->contains(shown) ? shown : itemAt(path);
  if (!item) return;
  const int state = item->uploadType();
  if (state == TransferStateDownloading)
    cancel(path);
  else if (state == TransferStateWaitingRetry)
    retry(path);
}

void VondDownloadListViewController::actionSheetDidDismissWithButtonIndex(platform::ActionSheet& sheet, int index) {
  if (&sheet != downSheet_.get() || index == sheet.cancelButtonIndex()) return;
  LocalFileItemPtr item = std::move(sheetItem_);
  if (!item) return;
  // The choice is recognised by the button's title, not its index. The two strings must stay
  // identical to those given to the sheet in popMenuWithRow, or the button does nothing.
  const std::string title = sheet.buttonTitleAtIndex(index);
  if (title == "打开")
    openFileByPreview(item);
  else if (title == "用其他程序打开")
    openFileByOpenIn(item);
}

void VondDownloadListViewController::cancel(const IndexPath& path) { deleteFile(path); }

// Puts the items that wait for a retry back in the queue and counts the attempt; others keep their
// state. Nothing is started here: the ticks pick the items up from the head.
void VondDownloadListViewController::retryAll() {
  waitDownloadList_->forEach([](const LocalFileItemPtr& e) {
    if (e->uploadType() == TransferStateWaitingRetry) {
      e->setUploadType(TransferStateQueuedDownload);
      e->setRetryCount(e->retryCount() + 1);
    }
  });
  theTableView_->reloadData();
}

// Retrying one waiting row retries all of them, as the row only serves to check the section.
void VondDownloadListViewController::retry(const IndexPath& path) {
  if (path.section == 0) retryAll();
}

void VondDownloadListViewController::deleteFile(const IndexPath& path) {
  auto item = itemAt(path);
  if (!item) return;
  if (path.section == 1) {
    {
      DatabaseManager db;
      db.removeByFileId(item->fileID());
    }
    downloadList_->remove(item);
    theTableView_->reloadData();
    return;
  }
  if (path.section != 0) return;
  switch (item->uploadType()) {
    case TransferStateDownloading:
      // The request is stopped before the state is set. The item stays in the list as cancelled,
      // and once it is at the head the tick removes it with its database row.
      item->stopRequest();
      item->setUploadType(TransferStateCancelled);
      break;
    case TransferStateWaitingRetry:
      retryAll();
      break;
    default:
      item->setUploadType(TransferStateCancelled);
      break;
  }
}

// ---- Opening ----

void VondDownloadListViewController::openFileByPreview(int row) {
  if (auto item = itemAt({1, row})) openFileByPreview(item);
}

// The row versions of the open methods look in the history only, as a waiting item has no finished
// file to open.
void VondDownloadListViewController::openFileByOpenIn(int row) {
  if (auto item = itemAt({1, row})) openFileByOpenIn(item);
}

void VondDownloadListViewController::showOpenInError() {
  auto parent = parentViewController();
  ToastAlertViewEx::initMessageWithUI(parent ? parent->view() : view(), localized("rz_vond_open_in_err"));
}

// Picks the viewer by the kind derived from the file name: the movie player for video and music,
// the photo viewer for pictures, the document viewer for documents. Other kinds get the error
// toast. The file is opened from its save path on the device.
void VondDownloadListViewController::openFileByPreview(const LocalFileItemPtr& item) {
  const int kind = VondGlobalsCls::fileTypeForFilePath(item->fileName());
  const std::string save = item->fileSavePath();
  auto push = [this](std::shared_ptr<platform::ViewController> vc) {
    if (!vc) return;
    vc->setHidesBottomBarWhenPushed(true);
    if (auto* nav = navigationController()) nav->pushViewController(std::move(vc), true);
  };
  switch (kind) {
    case FILE_TYPE_VIDEO:
    case FILE_TYPE_MOVIE:
    case FILE_TYPE_MUSIC:
      platform::Analytics::shared().event("openFileByPreview", VondGlobalsCls::getStringFromFileType(kind));
      platform::presentMoviePlayerViewController(
          *this, std::make_shared<platform::MoviePlayerViewController>(fileUrlForPath(save)));
      return;
    case FILE_TYPE_IMAGE:
    case 7: {
      platform::Analytics::shared().event("openFileByPreview", VondGlobalsCls::getStringFromFileType(kind));
      std::vector<std::string> paths, ids;
      // The photo viewer pages through all pictures of the history, so paths and ids are gathered
      // in one pass and stay paired by position.
      downloadList_->forEach([&](const LocalFileItemPtr& e) {
        if (isImageKind(VondGlobalsCls::fileTypeForFilePath(e->fileName()))) {
          paths.push_back(e->fileSavePath());
          ids.push_back(e->localID());
        }
      });
      downloadImagePathList_->assign(paths);
      // The start page is the item's place among the pictures, not its table row. With a.jpg,
      // b.pdf and c.jpg in the history, opening c.jpg gives the paths a.jpg and c.jpg and the
      // index 1. If no path matches, the viewer opens on the first picture.
      int index = 0;
      for (size_t i = 0; i < paths.size(); ++i)
        if (paths[i] == save) {
          index = static_cast<int>(i);
          break;
        }
      push(makePhotoViewer(paths, ids, index, 0));
      return;
    }
    case FILE_TYPE_DOC:
    case FILE_TYPE_PPT:
    case FILE_TYPE_PDF:
    case FILE_TYPE_EXCEL:
    case FILE_TYPE_TXT:
      platform::Analytics::shared().event("openFileByPreview", VondGlobalsCls::getStringFromFileType(kind));
      VondGlobalsCls::sharedManager().setAutoHide(true);
      push(makeDocumentViewer(save));
      return;
    default:
      showOpenInError();
      return;
  }
}

void VondDownloadListViewController::openFileByOpenIn(const LocalFileItemPtr& item) {
  platform::Analytics::shared().event("open_In", "openFileByOpenIn");
  // The controller is kept in a member because its menu and the hand-off callbacks outlast this
  // method; a local one would be released on return.
  previewContrllor_ = platform::DocumentInteractionController::interactionControllerWithURL(
      fileUrlForPath(item->fileSavePath()));
  previewContrllor_->setDelegate(platform::weakAs<platform::DocumentInteractionControllerDelegate>(*this));
  const Rect b = view()->bounds();
  // A false result means the menu was not shown, so the user is told with a toast instead. The
  // anchor is an empty rectangle at the middle of the view.
  if (!previewContrllor_->presentOpenInMenuFromRect({b.midX(), b.midY(), 0, 0}, theTableView_.get(), false))
    showOpenInError();
}

std::shared_ptr<platform::ViewController> VondDownloadListViewController::viewControllerForPreview(
    platform::DocumentInteractionController&) {
  return shared_from_this();
}

void VondDownloadListViewController::willBeginSendingToApplication(platform::DocumentInteractionController&,
                                                                   const std::string&) {
  platform::Window* window = platform::Application::shared().keyWindow();
  if (!window) return;
  // The toast goes on the key window and is not stored. Its tag is the only link to it, and
  // didEndSendingToApplication uses that to find it and take it down.
  auto toast = ToastAlertViewEx::initFileProgressWithUI(window->self(), "请稍后", "正在用其他应用打开文件");
  toast->setTag(kHandOffToastTag);
}

void VondDownloadListViewController::didEndSendingToApplication(platform::DocumentInteractionController&,
                                                                const std::string&) {
  platform::Window* window = platform::Application::shared().keyWindow();
  if (!window) return;
  // If no view carries the tag, or it is not a toast, the cast gives null and nothing is
  // destroyed.
  if (auto toast = std::dynamic_pointer_cast<ToastAlertViewEx>(window->viewWithTag(kHandOffToastTag))) toast->destroy();
}

}  // namespace vond
