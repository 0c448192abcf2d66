// The upload queue: the screen's 0.2 s tick over the waiting list (item 0
// is the one worked on), the row button that cancels or retries, swipe
// deletion and the return to the foreground. Main thread.
#include <set>

#include "client/DatabaseManager.h"
#include "platform/core/FileManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/WeakSelf.h"
#include "screens/VondSvrTableCell.h"
#include "screens/VondUploadListViewController.h"

namespace vond {

using platform::FileManager;
using platform::IndexPath;

void VondUploadListViewController::timerFire() {
  if (timer_) return;
  auto weak = weakAs<VondUploadListViewController>(*this);
  timer_ = platform::Timer::scheduled(kTickSeconds, true, [weak](platform::Timer&) {
    if (auto self = weak.lock()) self->runloop();
  });
  if (!idleObserver_)
    idleObserver_ = platform::RunLoop::main().addIdleObserver([weak] {
      if (auto self = weak.lock()) self->tickOnChange();
    });
  timer_->fire();
}

bool VondUploadListViewController::headChanged() const {
  auto head = uploadWaitingList_->front().value_or(nullptr);
  return head != actedOn_.lock() || (head && head->uploadType() != actedState_);
}

void VondUploadListViewController::tickOnChange() {
  if (timer_ && headChanged()) runloop();  // else stopped, or nothing new to act on
}

void VondUploadListViewController::dropWaitingItem(const LocalFileItemPtr& item) {
  {
    DatabaseManager db;
    db.removeFromWaitingTableByFileId(item->localID());
  }
  const std::string copy = item->fileWaitUploadPath();
  if (!copy.empty() && FileManager::exists(copy)) FileManager::removeItem(copy);
  uploadWaitingList_->remove(item);
}

void VondUploadListViewController::finalizeUpload(const LocalFileItemPtr& item) {
  item->saveImageThumb();
  item->saveOriFile();
  item->setLocalID(LocalFileItem::generateLocalIDWithPath(item->fileSavePath()));
  // This upload's own ticket and record: the service client's last ones may
  // belong to another transfer by now. A file the service already had comes
  // without a record (no server id) and keeps the hash of its own ticket.
  auto token = item->uploadedFileToken();
  if (!token) token = item->fileToken();
  auto info = item->uploadedFileInfo();
  item->setFileHash(token && token->hasFileHash() ? token->fileHash() : "");
  item->setLogType(LogTypeUpload);
  item->setFileID(info && info->hasId() ? info->id() : "");
  // The wait-table row and the history row change in one step: a crash in
  // between would lose the upload from both.
  DatabaseManager db;
  db.finishUploadFileItem(*item);
  if (auto lists = DatasourceManager::sharedManager())
    lists->insertToUploadList(item);
  else
    uploadList_->insertFrontUnless(item, [&](const LocalFileItemPtr& o) { return o->localID() == item->localID(); });
  uploadWaitingList_->remove(item);
}

bool VondUploadListViewController::retrySwap() {
  // Cancelled items behind a failed head would never reach index 0: drop them.
  for (const auto& it : uploadWaitingList_->snapshot())
    if (it->uploadType() == TransferStateCancelled) dropWaitingItem(it);
  bool swapped = uploadWaitingList_->withLock([](std::vector<LocalFileItemPtr>& items) {
    for (size_t k = 0; k < items.size(); ++k) {
      int s = items[k]->uploadType();
      if (s == TransferStateQueuedUpload || s == TransferStateReadyToUpload) {
        if (k == 0) return false;
        std::swap(items[0], items[k]);
        return true;
      }
    }
    return false;
  });
  return swapped;
}

void VondUploadListViewController::runloop() {
  ++ticks_;
  tick();
  // The tick put another item at the head (it finished, dropped, parked or
  // swapped one): that one is acted on next, after what already waits.
  if (timer_ && !followUpPosted_ && headChanged()) {
    followUpPosted_ = true;
    auto weak = weakAs<VondUploadListViewController>(*this);
    platform::RunLoop::main().post([weak] {
      if (auto self = weak.lock()) {
        self->followUpPosted_ = false;
        self->tickOnChange();
      }
    });
  }
}

void VondUploadListViewController::tick() {
  navigationItem()->setRightBarButtonItem(nullptr);
  actedOn_.reset();
  if (auto head = uploadWaitingList_->front()) {
    auto item = *head;
    bool reload = false;
    // What the tick itself leaves the head in; any other change (the copy or
    // the upload ended, a cancel) brings the next tick at once.
    actedOn_ = item;
    actedState_ = item->uploadType();
    auto refreshRow0 = [&] {
      if (!isViewLoaded()) return;
      if (auto cell = std::dynamic_pointer_cast<VondSvrTableCell>(tableView()->cellForRowAtIndexPath({1, 0})))
        cell->refreshFromFileItem(*item);
    };
    switch (item->uploadType()) {
      case TransferStateFailed:
        item->setUploadType(TransferStateWaitingRetry);
        actedState_ = TransferStateWaitingRetry;
        uploadWaitingList_->moveToEnd(item);
        reload = true;
        break;
      case TransferStateDone:
        finalizeUpload(item);
        reload = true;
        break;
      case TransferStateUploading:
        refreshRow0();
        break;
      case TransferStateReadyToUpload:
        item->beginUpload();
        actedState_ = TransferStateUploading;
        break;
      case TransferStateQueuedUpload:
        refreshRow0();
        item->saveFile();
        break;
      case TransferStateWaitingRetry:
        if (retrySwap()) {
          if (isViewLoaded()) tableView()->reloadData();
          return;
        }
        reload = true;  // cancelled items may have left
        break;
      case TransferStateCancelled:
        dropWaitingItem(item);
        reload = true;
        break;
      default:
        break;
    }
    if (reload && isViewLoaded()) tableView()->reloadData();
  }
  // Items the user cancelled are on their way out and not counted.
  size_t count = 0;
  uploadWaitingList_->forEach([&](const LocalFileItemPtr& it) {
    if (it->uploadType() != TransferStateCancelled) ++count;
  });
  updateBadge(count);
  const size_t history = uploadList_->size();
  if (history != historyCount_) {
    if (isViewLoaded()) tableView()->reloadData();
    historyCount_ = history;
  }
}

void VondUploadListViewController::updateBadge(size_t count) {
  std::string text = count > 0 ? std::to_string(count) : "";
  if (auto nav = navigationController())
    nav->tabBarItem()->setBadgeValue(count > 0 ? std::optional<std::string>(text) : std::nullopt);
  platform::UserDefaults::standard().setString(kBadgeKey, text);
}

void VondUploadListViewController::cancel(const std::any& fileInfoIndexRow) {
  if (auto row = std::any_cast<int>(&fileInfoIndexRow)) deleteFile(IndexPath{1, *row});
}

void VondUploadListViewController::deleteFile(IndexPath p) {
  if (p.section == 2) {
    auto item = uploadList_->at(static_cast<size_t>(p.row)).value_or(nullptr);
    if (!item) return;
    {
      DatabaseManager db;
      db.removeByLocalId(item->localID());
    }
    uploadList_->remove(item);
    tableView()->reloadData();
    return;
  }
  if (p.section != 1) return;
  auto item = uploadWaitingList_->at(static_cast<size_t>(p.row)).value_or(nullptr);
  if (!item) return;
  switch (item->uploadType()) {
    case TransferStateUploading:
      item->stopRequest();
      item->setUploadType(TransferStateCancelled);
      break;
    case TransferStateWaitingRetry:
      uploadWaitingList_->forEach([](const LocalFileItemPtr& it) {
        if (it->uploadType() == TransferStateWaitingRetry) {
          it->setUploadType(TransferStateQueuedUpload);
          it->setRetryCount(it->retryCount() + 1);
        }
      });
      tableView()->reloadData();
      break;
    default:
      item->setUploadType(TransferStateCancelled);
      break;
  }
}

void VondUploadListViewController::commitEditingStyle(platform::TableView&, platform::TableViewCellEditingStyle style,
                                                      IndexPath p) {
  if (style != platform::TableViewCellEditingStyle::Delete) return;
  if (p.section == 1) {
    auto item = uploadWaitingList_->at(static_cast<size_t>(p.row)).value_or(nullptr);
    if (item && item->uploadType() != TransferStateUploading) {
      dropWaitingItem(item);
      tableView()->reloadData();
      return;
    }
  }
  deleteFile(p);
}

void VondUploadListViewController::notificationHandler(const platform::Notification& n) {
  if (n.name != kNotificationApplicationWillEnterForward) return;
  if (auto lists = DatasourceManager::sharedManager()) {
    uploadWaitingList_ = lists->uploadWaitingList();
    uploadList_ = lists->uploadList();
  }
  timerFire();
}

}  // namespace vond
