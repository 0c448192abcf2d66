// The download tab and its queue against the local stand-in: a tap that
// queues a download and the ticks that run it into the history, a failed
// read parked behind a queued one and retried, the swap behind a failed
// head, the tab's badge, cancels and deletes, opening what was downloaded,
// and the queue's mends (a user's cancel wins, the lists reloaded after a
// sign-in keep the running download, cancelled items behind a failed head).
#include <chrono>

#include "client/DatabaseManager.h"
#include "platform/core/Digest.h"
#include "platform/core/UserDefaults.h"
#include "platform/media/Database.h"
#include "screens/DocumentViewers.h"
#include "tests/screens/ScreenFixture.h"

namespace vond::test {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

class DownloadQueueTest : public ScreenTest {
 protected:
  std::optional<std::string> badge() { return downloadNav->tabBarItem()->badgeValue(); }
  std::optional<std::string> storedBadge() {
    return platform::UserDefaults::standard().stringForKey(VondDownloadListViewController::kBadgeKey);
  }
  // Waits for the folder screen to show `name`, then taps it and lets the icon fly.
  bool tapToQueue(VondSvrListViewController& screen, const std::string& name) {
    if (!listed(screen) || !cellNamed(*screen.tableView(), name)) return false;
    if (!ui.tap(cellNamed(*screen.tableView(), name))) return false;
    ui.advance(0.5 + 1e-6);
    return true;
  }
  // A waiting item made the way the folder screen queues one.
  LocalFileItemPtr waitingItem(const std::string& name, int state) {
    auto it = LocalFileItem::initWithLocalPath(vondDir().string());
    it->setFileName(name);
    it->setFileID("id-" + name);
    it->setFileSavePath((vondDir() / name).string());
    it->setLocalID(LocalFileItem::generateLocalIDWithPath(it->fileSavePath()));
    it->setUploadType(state);
    it->setLogType(LogTypeDownload);
    it->setIsDown(true);
    DatabaseManager db;
    db.insertWaitDownloadFileItem(*it);
    return it;
  }
  std::vector<int> states(const std::shared_ptr<ItemList>& list) {
    std::vector<int> out;
    for (const auto& e : list->snapshot()) out.push_back(e->uploadType());
    return out;
  }
  size_t waitRows() {
    DatabaseManager db;
    std::vector<LocalFileItemPtr> rows;
    db.getWaitDownloadList(rows);
    return rows.size();
  }
};

TEST_F(DownloadQueueTest, TappingAFileQueuesItAndTheTicksRunItIntoTheHistory) {
  const std::string body(150000, 'x');
  svc.createFile(user, "/document", "x.pdf", body);
  // A read that takes a moment keeps state 6 long enough to be seen.
  ASSERT_TRUE(svc.injectFault("/read", TestService::Fault::Stall, 300));
  auto screen = showFolder("/document");
  ASSERT_TRUE(listed(*screen) && cellNamed(*screen->tableView(), "x.pdf"));
  // The tap comes just after a tick, as it does when the listing is quick (a
  // slow one leaves the clock wherever the last timer put it): the steps
  // below count the queue's ticks from the tap.
  ui.advance(downloads->timer()->fireTime() - platform::RunLoop::main().now());
  ASSERT_TRUE(ui.tap(cellNamed(*screen->tableView(), "x.pdf")));
  // The icon flies for 0.5 s; only then is the download queued.
  ui.advance(0.4);
  EXPECT_TRUE(lists->downloadWaitingList()->empty());
  EXPECT_NE(ui.findByClass("UIAnimationImageView"), nullptr);
  ui.advance(0.1 + 1e-6);
  auto waiting = lists->downloadWaitingList()->snapshot();
  ASSERT_EQ(waiting.size(), 1u);
  auto item = waiting[0];
  EXPECT_EQ(item->uploadType(), TransferStateQueuedDownload);
  EXPECT_EQ(item->logType(), LogTypeDownload);
  EXPECT_EQ(item->fileSavePath(), (vondDir() / "document/x.pdf").string());
  EXPECT_EQ(waitRows(), 1u);

  // The next tick shows the badge and starts it: 7, then 6, then 1.
  std::vector<int> seen{item->uploadType()};
  ui.advance(0.2);
  EXPECT_EQ(badge(), std::optional<std::string>("1"));
  EXPECT_EQ(storedBadge(), std::optional<std::string>("1"));
  ASSERT_TRUE(waitFor([&] {
    if (seen.back() != item->uploadType()) seen.push_back(item->uploadType());
    return lists->downloadWaitingList()->empty();
  }));
  EXPECT_EQ(seen, (std::vector<int>{TransferStateQueuedDownload, TransferStateDownloading, TransferStateDone}));
  EXPECT_EQ(platform::FileManager::readFile(vondDir() / "document/x.pdf"), body);
  EXPECT_EQ(names(lists->downloadList()->snapshot()), Names{"x.pdf"});
  {
    DatabaseManager db;
    std::vector<LocalFileItemPtr> history;
    db.getDownloadFileList(history);
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0]->logType(), LogTypeDownload);
    EXPECT_EQ(history[0]->fileName(), "x.pdf");
  }
  EXPECT_EQ(waitRows(), 0u);
  EXPECT_EQ(badge(), std::nullopt);
  EXPECT_EQ(storedBadge(), std::optional<std::string>(""));
  // The folder row now offers to view it.
  ui.settle();
  EXPECT_EQ(cellNamed(*screen->tableView(), "x.pdf")->cellStatusType(), VondSvrTableCell::CellStatusView);

  // The history row opens the document viewer on the download tab.
  tabs->setSelectedIndex(2);
  ui.settle();
  auto row = cellNamed(*downloads->theTableView(), "x.pdf");
  ASSERT_NE(row, nullptr);
  ASSERT_TRUE(ui.tap(row));
  ui.settle();
  ASSERT_NE(downloadNav->topViewController(), downloads);
  EXPECT_TRUE(isDocumentViewer(*downloadNav->topViewController()));
  EXPECT_TRUE(downloadNav->topViewController()->hidesBottomBarWhenPushed());
}

TEST_F(DownloadQueueTest, FailedReadIsParkedBehindTheNextAndRetried) {
  svc.createFile(user, "/document", "a.txt", std::string(20000, 'a'));
  svc.createFile(user, "/document", "b.txt", std::string(20000, 'b'));
  ASSERT_TRUE(svc.injectFault("/read", TestService::Fault::Status, 500));
  auto screen = showFolder("/document");
  ASSERT_TRUE(tapToQueue(*screen, "a.txt"));
  ASSERT_TRUE(tapToQueue(*screen, "b.txt"));
  auto waiting = lists->downloadWaitingList();
  ASSERT_TRUE(waitFor([&] {
    auto w = waiting->snapshot();
    return w.size() == 2 && w[0]->fileName() == "b.txt" && w[1]->uploadType() == TransferStateWaitingRetry;
  }));
  EXPECT_FALSE(fs::exists(vondDir() / "document/a.txt"));
  ASSERT_TRUE(waitFor([&] { return waiting->size() == 1; }));
  EXPECT_EQ(names(lists->downloadList()->snapshot()), Names{"b.txt"});
  auto a = *waiting->front();
  EXPECT_EQ(a->uploadType(), TransferStateWaitingRetry);
  EXPECT_EQ(badge(), std::optional<std::string>("1"));

  // The failed row shows the retry button; a tap retries it.
  tabs->setSelectedIndex(2);
  ui.settle();
  auto row = cellNamed(*downloads->theTableView(), "a.txt");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->cellStatusType(), VondSvrTableCell::CellStatusStopped);
  EXPECT_EQ(row->fileSizeLabel()->text(), localized("rz_vond_svr_cell_down_err"));
  ASSERT_TRUE(ui.tap(row->btnOperation()));
  // Queued again. The tap's turn of the loop may hold a tick that starts it,
  // and the small loopback read may even be over before the tap returns:
  // the loop keeps running the transfer's callbacks while they come quickly.
  EXPECT_TRUE(a->uploadType() == TransferStateQueuedDownload || a->uploadType() == TransferStateDownloading ||
              a->uploadType() == TransferStateDone)
      << a->uploadType();
  EXPECT_EQ(a->retryCount(), 1);
  ASSERT_TRUE(waitFor([&] { return waiting->empty(); }));
  EXPECT_EQ(a->uploadType(), TransferStateDone);
  EXPECT_EQ(platform::FileManager::readFile(vondDir() / "document/a.txt"), std::string(20000, 'a'));
}

TEST_F(DownloadQueueTest, QueuedItemBehindAFailedHeadGoesFirstWithoutABadgeWrite) {
  showTabs(std::make_shared<platform::ViewController>());
  auto waiting = lists->downloadWaitingList();
  auto f1 = waitingItem("f1.txt", TransferStateWaitingRetry), f2 = waitingItem("f2.txt", TransferStateWaitingRetry),
       q = waitingItem("q.txt", TransferStateQueuedDownload);
  waiting->assign({f1, f2, q});
  platform::UserDefaults::standard().setString(VondDownloadListViewController::kBadgeKey, "untouched");
  downloads->runloop();
  EXPECT_EQ(waiting->snapshot(), (std::vector<LocalFileItemPtr>{q, f2, f1}));
  EXPECT_EQ(storedBadge(), std::optional<std::string>("untouched"));
  // [5] alone: nothing changes, the badge says 1.
  waiting->assign({f1});
  downloads->runloop();
  EXPECT_EQ(waiting->snapshot(), std::vector<LocalFileItemPtr>{f1});
  EXPECT_EQ(badge(), std::optional<std::string>("1"));
}

TEST_F(DownloadQueueTest, SecondTapOnAQueuedFileSaysItIsQueued) {
  svc.createFile(user, "/document", "q.txt", "queued");
  // A stalled read keeps it in the queue.
  ASSERT_TRUE(svc.injectFault("/read", TestService::Fault::Stall, 3000));
  auto screen = showFolder("/document");
  ASSERT_TRUE(tapToQueue(*screen, "q.txt"));
  ASSERT_TRUE(ui.tap(cellNamed(*screen->tableView(), "q.txt")));
  ui.advance(0.1);
  EXPECT_NE(ui.findByText(localized("RZ_SVRLIST_TIP_HAS_DOWNLOADED")), nullptr);
  EXPECT_EQ(lists->downloadWaitingList()->size(), 1u);
}

TEST_F(DownloadQueueTest, WaitingRowsOfferTheirActionsAndEmptyListsSayNoRecord) {
  showTabs(std::make_shared<platform::ViewController>());
  tabs->setSelectedIndex(2);
  ui.settle();
  EXPECT_NE(ui.findByText(localized("rz_norecord_download")), nullptr);
  EXPECT_EQ(downloads->heightForHeaderInSection(*downloads->theTableView(), 0), 0);
  EXPECT_EQ(downloads->viewForHeaderInSection(*downloads->theTableView(), 1), nullptr);

  // A queued row further back shows no button; a swipe removes it and its row.
  auto waiting = lists->downloadWaitingList();
  // A head marked downloading (without a transfer) keeps the ticks to refreshing its row.
  auto head = waitingItem("h.txt", TransferStateDownloading), back = waitingItem("b.txt", TransferStateQueuedDownload);
  waiting->assign({head, back});
  downloads->theTableView()->reloadData();
  ui.settle();
  EXPECT_EQ(downloads->heightForHeaderInSection(*downloads->theTableView(), 1), 24);
  EXPECT_NE(ui.findByText(localized("rz_vond_upload_recent_download")), nullptr);
  EXPECT_TRUE(cellNamed(*downloads->theTableView(), "b.txt")->btnOperation()->isHidden());
  downloads->commitEditingStyle(*downloads->theTableView(), platform::TableViewCellEditingStyle::Delete, {0, 1});
  EXPECT_EQ(waiting->snapshot(), std::vector<LocalFileItemPtr>{head});
  EXPECT_EQ(waitRows(), 1u);
}

// Mend c: a user's cancel wins, also over a result that arrives after it,
// and deleting a downloading entry stops its download for good.
TEST_F(DownloadQueueTest, UsersCancelWinsAndADeletedEntryIsNotWrittenBack) {
  svc.createFile(user, "/document", "c.txt", std::string(50000, 'c'));
  svc.createFile(user, "/document", "d.txt", std::string(50000, 'd'));
  auto screen = showFolder("/document");
  struct Case {
    const char* name;
    bool byDelete;  // from the folder screen's delete, else the download tab's cancel
  } cases[] = {{"c.txt", false}, {"d.txt", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(svc.injectFault("/read", TestService::Fault::Stall, 1500));
    tabs->setSelectedIndex(0);
    ui.settle();
    ASSERT_TRUE(tapToQueue(*screen, c.name));
    auto item = *lists->downloadWaitingList()->front();
    ASSERT_TRUE(waitFor([&] { return item->uploadType() == TransferStateDownloading; }))
        << item->fileName() << " in state " << item->uploadType() << ", " << lists->downloadWaitingList()->size()
        << " waiting";
    ui.advance(0.3);  // its read is on its way, held by the stall
    if (c.byDelete) {
      ASSERT_TRUE(ui.tap(cellNamed(*screen->tableView(), c.name)->btnOperation()));
      ASSERT_TRUE(ui.tapSheetButton(localized("rz_vond_svr_sheet_delete")));
      ui.settle();
      ASSERT_TRUE(ui.tapSheetButton(localized("rz_vond_svr_sheet_delete_file")));
      ui.advance(0.3);  // the prompt's choice arrives as it closes
    } else {
      tabs->setSelectedIndex(2);
      ui.settle();
      auto row = cellNamed(*downloads->theTableView(), c.name);
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(row->cellStatusType(), VondSvrTableCell::CellStatusTransferring);
      ASSERT_TRUE(ui.tap(row->btnOperation()));
    }
    EXPECT_EQ(item->uploadType(), TransferStateCancelled);
    // The stall ends and whatever the transfer reports comes in; then the
    // queue drops the item.
    ASSERT_TRUE(waitFor([&] { return lists->downloadWaitingList()->empty(); }));
    ui.advance(2.0);
    EXPECT_EQ(item->uploadType(), TransferStateCancelled);
    EXPECT_FALSE(fs::exists(vondDir() / "document" / c.name));
    EXPECT_TRUE(lists->downloadList()->empty());
    EXPECT_EQ(waitRows(), 0u);
    svc.clearFaults();
  }
}

// Mend d: the lists reloaded after a sign-in keep the running download and
// do not start it a second time.
TEST_F(DownloadQueueTest, ReloadAfterSignInKeepsTheRunningDownload) {
  svc.createFile(user, "/document", "r.txt", std::string(50000, 'r'));
  ASSERT_TRUE(svc.injectFault("/read", TestService::Fault::Stall, 1000));
  auto screen = showFolder("/document");
  ASSERT_TRUE(tapToQueue(*screen, "r.txt"));
  auto item = *lists->downloadWaitingList()->front();
  ASSERT_TRUE(waitFor([&] { return item->uploadType() == TransferStateDownloading; }));
  lists->initDownloadDatasource();
  lists->waitForLoaders();
  EXPECT_EQ(lists->downloadWaitingList()->snapshot(), std::vector<LocalFileItemPtr>{item});
  ASSERT_TRUE(waitFor([&] { return lists->downloadWaitingList()->empty(); }));
  ui.advance(1.0);
  EXPECT_EQ(requests("/3/openread").size(), 1u);
  EXPECT_EQ(names(lists->downloadList()->snapshot()), Names{"r.txt"});
}

// Mend e: cancelled items behind a failed head go, and are not counted.
TEST_F(DownloadQueueTest, CancelledItemsBehindAFailedHeadAreDroppedAndNotCounted) {
  showTabs(std::make_shared<platform::ViewController>());
  auto waiting = lists->downloadWaitingList();
  auto failed = waitingItem("f.txt", TransferStateWaitingRetry);
  auto c1 = waitingItem("c1.txt", TransferStateCancelled), c2 = waitingItem("c2.txt", TransferStateCancelled);
  waiting->assign({failed, c1, c2});
  ASSERT_EQ(waitRows(), 3u);
  downloads->runloop();
  EXPECT_EQ(waiting->snapshot(), std::vector<LocalFileItemPtr>{failed});
  EXPECT_EQ(badge(), std::optional<std::string>("1"));
  EXPECT_EQ(waitRows(), 1u);
}

// A wait-table row that cannot be deleted (a crash between the two steps
// looks the same) keeps the history row out too: the next run downloads the
// file again and then writes its one history row.
TEST_F(DownloadQueueTest, AFinishedDownloadEntersTheHistoryOnlyTogetherWithLeavingTheWaitTable) {
  showTabs(std::make_shared<platform::ViewController>());
  auto done = waitingItem("d.txt", TransferStateDone);
  auto sql = [file = DatabaseManager().path()](const char* statement) {
    platform::Database db(file);
    return db.open() && db.executeUpdate(statement);
  };
  auto historyRows = [] {
    std::vector<LocalFileItemPtr> rows;
    DatabaseManager().getDownloadFileList(rows);
    return rows.size();
  };
  ASSERT_TRUE(sql("CREATE TRIGGER keep_waiting BEFORE DELETE ON WaitDownloadFileLog "
                  "BEGIN SELECT RAISE(ABORT, 'busy'); END"));
  lists->downloadWaitingList()->assign({done});
  downloads->runloop();
  EXPECT_EQ(waitRows(), 1u);
  EXPECT_EQ(historyRows(), 0u);

  ASSERT_TRUE(sql("DROP TRIGGER keep_waiting"));
  lists->downloadWaitingList()->assign({done});
  downloads->runloop();
  EXPECT_EQ(waitRows(), 0u);
  EXPECT_EQ(historyRows(), 1u);
}

TEST_F(DownloadQueueTest, HistoryDeleteRemovesItsRowsButKeepsTheCopy) {
  showTabs(std::make_shared<platform::ViewController>());
  fs::create_directories(vondDir());
  platform::FileManager::writeAtomically(vondDir() / "h.txt", "kept");
  auto done = waitingItem("h.txt", TransferStateDone);
  {
    DatabaseManager db;
    db.insertDownloadFileItem(*done);
  }
  lists->downloadList()->assign({done});
  downloads->deleteFile({1, 0});
  EXPECT_TRUE(lists->downloadList()->empty());
  DatabaseManager db;
  std::vector<LocalFileItemPtr> history;
  db.getDownloadFileList(history);
  EXPECT_TRUE(history.empty());
  EXPECT_TRUE(fs::exists(vondDir() / "h.txt"));
}

// What a history row opens by its kind, and its file sheet's hand-over.
TEST_F(DownloadQueueTest, HistoryRowsOpenByKindAndHandTheirFileOver) {
  showTabs(std::make_shared<platform::ViewController>());
  tabs->setSelectedIndex(2);
  ui.settle();
  fs::create_directories(vondDir());
  auto history = [&](const std::string& name) {
    auto it = waitingItem(name, TransferStateDone);
    platform::FileManager::writeAtomically(it->fileSavePath(), "bytes of " + name);
    return it;
  };
  auto song = history("song mp3.mp3"), archive = history("a.zip"), notes = history("n.txt");
  lists->downloadList()->assign({song, archive, notes});
  downloads->theTableView()->reloadData();
  ui.settle();

  downloads->openFileByPreview(0);
  ui.settle();
  ASSERT_EQ(movies.size(), 1u);
  EXPECT_EQ(movies[0]->url, fileUrlForPath(song->fileSavePath()));
  EXPECT_NE(movies[0]->url.find("song%20mp3.mp3"), std::string::npos);
  movies[0]->finish(platform::MovieFinishReason::UserExited);
  ui.settle();
  downloads->openFileByPreview(1);  // no viewer takes a zip
  ui.advance(0.1);
  EXPECT_NE(ui.findByText(localized("rz_vond_open_in_err")), nullptr);
  ui.advance(2.5);

  // The row button's sheet: open in another application.
  handlers->setMimeType(".txt", "text/plain");
  handlers->addHandler({"org.example.Editor.desktop", "Editor", {"editor", "%f"}}, {"text/plain"});
  auto row = cellNamed(*downloads->theTableView(), "n.txt");
  ASSERT_NE(row, nullptr);
  ASSERT_TRUE(ui.tap(row->btnOperation()));
  ASSERT_NE(ui.shownSheet(), nullptr);
  EXPECT_EQ(ui.shownSheet()->title(), "文件已下载");
  ASSERT_TRUE(ui.tapSheetButton("用其他程序打开"));
  ui.settle();
  ASSERT_TRUE(ui.tapSheetButton("Editor"));
  ui.settle();
  ASSERT_EQ(handlers->launches.size(), 1u);
  EXPECT_EQ(handlers->launches[0].file, notes->fileSavePath());
  EXPECT_EQ(ui.window()->viewWithTag(VondDownloadListViewController::kHandOffToastTag), nullptr);
}

TEST_F(DownloadQueueTest, QueueStopsWhenTheScreenGoes) {
  showTabs(std::make_shared<platform::ViewController>());
  std::weak_ptr<platform::Timer> timer = downloads->timer();
  ASSERT_TRUE(timer.lock() && timer.lock()->isValid());
  auto queued = waitingItem("late.txt", TransferStateQueuedDownload);
  tabs.reset();
  downloadNav.reset();
  downloads.reset();
  ui.window()->setRootViewController(nullptr);
  lists->downloadWaitingList()->assign({queued});
  ui.advance(1.0);
  EXPECT_EQ(queued->uploadType(), TransferStateQueuedDownload);
  EXPECT_TRUE(requests("/3/openread").empty());
}

}  // namespace
}  // namespace vond::test
