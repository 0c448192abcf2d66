// The upload tab against the local stand-in: grid and single picks queued
// and uploaded by the screen's own tick, the states of the tick, the row
// button and swipe deletion, cancels, failures, camera shots and the dates
// of the rows.
#include <gtest/gtest.h>

#include <filesystem>

#include "client/DatabaseManager.h"
#include "client/VondGlobalsCls.h"
#include "platform/core/Digest.h"
#include "platform/core/Localized.h"
#include "platform/core/UserDefaults.h"
#include "platform/media/Database.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/ui/ImagePicker.h"
#include "platform/ui/NavigationController.h"
#include "screens/GLYImagePickerController.h"
#include "screens/VondSvrTableCell.h"
#include "screens/VondUploadListViewController.h"
#include "screens/ZUIImagePickerController.h"
#include "shell/UICustomButton.h"
#include "shell/VondTabBarController.h"
#include "tests/client/DataFixture.h"
#include "tests/screens/UploadTestSupport.h"
#include "tests/support/UiDriver.h"

namespace vond::test {
namespace {

namespace fs = std::filesystem;
using platform::FileManager;

class UploadListTest : public UploadScreenTest {};

// Follows one pick through the places it leaves a trace in: the badge, the service's request log,
// the history table, the files on disk and the marks of a reopened grid.
TEST_F(UploadListTest, GridPickOfThreePhotosIsUploadedIntoThePhotoFolder) {
  auto assets = addPhotos({"a.jpg", "b.jpg", "c.jpg"});
  ASSERT_EQ(assets.size(), 3u);
  screen->glyImagePickerControllerDidFinishPickingMediaWithInfo(nullptr, assets);
  // The first tick ran at once.
  EXPECT_EQ(nav->tabBarItem()->badgeValue(), std::optional<std::string>("3"));
  EXPECT_EQ(platform::UserDefaults::standard().stringForKey(VondUploadListViewController::kBadgeKey), "3");
  // Taken while the items still wait, because a finished item leaves this list. The shared
  // pointers keep the ids, hashes and paths readable for the checks further down.
  auto items = screen->uploadWaitingList()->snapshot();
  ASSERT_EQ(items.size(), 3u);
  ASSERT_TRUE(waitFor([&] { return screen->uploadWaitingList()->empty(); }, 60));

  const std::string parent = svc.findId(user, "/picture/iPhonePhoto");
  // Each upload in turn: open, node query, write, close; the open names the
  // photo folder as parent.
  std::vector<std::string> steps;
  // Folds the request log into a list of upload steps. Requests that belong to no upload step are
  // skipped, and repeats in a row count once.
  for (const auto& e : svc.requestLog()) {
    // Compares the tail of the path. The length is checked first because the sizes are unsigned: a
    // path shorter than the tail would otherwise give a huge start position.
    auto endsWith = [&](const char* tail) {
      const std::string t(tail);
      return e.path.size() >= t.size() && e.path.compare(e.path.size() - t.size(), t.size(), t) == 0;
    };
    std::string step;
    // Cutting two characters drops the "/3" prefix, so "/3/openwrite" becomes "/openwrite" and
    // matches the short names in the expected list.
    if (e.path == "/3/openwrite" || e.path == "/3/closefile")
      step = e.path.substr(2);
    else if (e.server.rfind("node", 0) == 0 && (endsWith("/query") || endsWith("/write")))
      step = e.path.substr(e.path.rfind('/'));
    // A body sent in several pieces logs "/write" more than once in a row, and that still has to
    // read as one step. The next file's "/openwrite" follows a "/closefile" and is therefore kept.
    if (step.empty() || (!steps.empty() && steps.back() == step)) continue;
    steps.push_back(step);
    if (step == "/openwrite") {
      EXPECT_NE(e.fields.find(parent), std::string::npos) << e.fields;
    }
  }
  std::vector<std::string> expected;
  // Three rounds of four steps make twelve entries. Because the order is compared too, two uploads
  // running side by side would fail here, even with the right number of requests.
  for (int i = 0; i < 3; ++i) expected.insert(expected.end(), {"/openwrite", "/query", "/write", "/closefile"});
  EXPECT_EQ(steps, expected);

  DatabaseManager db;
  std::vector<LocalFileItemPtr> history;
  db.getUploadFileList(history);
  ASSERT_EQ(history.size(), 3u);
  for (const auto& it : items) {
    SCOPED_TRACE(it->fileName());
    const std::string onService = svc.findId(user, "/picture/iPhonePhoto/" + it->fileName());
    ASSERT_FALSE(onService.empty());
    EXPECT_EQ(it->fileID(), onService);
    // The waiting copy is read after its upload, so it has to outlive the upload. It is the
    // reference for the size and hash on the service and for the hash kept in the item.
    auto copy = FileManager::readFile(it->fileWaitUploadPath());
    ASSERT_TRUE(copy);
    auto record = onServiceRecord(parent, it->fileName());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->hash(), platform::md5Hex(*copy));
    EXPECT_EQ(static_cast<size_t>(record->fsize()), copy->size());
    EXPECT_EQ(fs::path(it->fileSavePath()).parent_path(), fs::path(lists->localPicturePath()));
    EXPECT_TRUE(fs::exists(it->fileSavePath()));
    EXPECT_EQ(it->fileHash(), platform::md5Hex(*copy));
  }
  // The history is newest first: the last upload on top, each with its own id.
  auto shown = screen->uploadList()->snapshot();
  ASSERT_EQ(shown.size(), 3u);
  // Items were queued as 0, 1, 2 and uploaded in that order, each finished one going on top, so
  // the history reads 2, 1, 0. Comparing pointers shows that the queue's own items moved over, not
  // copies of them.
  EXPECT_EQ(shown[0], items[2]);
  EXPECT_EQ(shown[2], items[0]);
  // Longer than one 0.2 s tick, so a tick meets the empty list and takes the badge away. The tab
  // then has no badge value, while the stored one becomes an empty string.
  ui.advance(0.3);
  EXPECT_EQ(nav->tabBarItem()->badgeValue(), std::nullopt);
  EXPECT_EQ(platform::UserDefaults::standard().stringForKey(VondUploadListViewController::kBadgeKey), "");

  // Reopened, the grid marks all three as uploaded.
  auto grid = openGrid(lists->svrAssetDict());
  ASSERT_EQ(grid->glyAssets().size(), 3u);
  for (const auto& tile : grid->glyAssets()) {
    EXPECT_TRUE(tile->isUploaded());
    EXPECT_FALSE(tile->overlayView2()->isHidden());
  }
}

// One tick over a waiting list of these states (no network needed).
TEST_F(UploadListTest, TheTickSwapsParksAndDropsByState) {
  // One row of the table: the states put into the list, the states after one tick, and the badge
  // text stored by it. In these rows 0 is a failed item not yet parked, 5 a parked one waiting for
  // its retry, 4 a queued, 3 a ready and 8 a cancelled one.
  struct Case {
    const char* what;
    std::vector<int> before;
    std::vector<int> after;  // states in list order after one tick
    std::optional<std::string> badge;  // nullopt: the stored badge is left alone
  } cases[] = {
      {"single failed", {0}, {5}, "1"},
      {"failed head swaps with a queued item", {5, 4}, {4, 5}, std::nullopt},
      {"ready item found behind two failed", {5, 5, 3}, {3, 5, 5}, std::nullopt},
      {"only failed items", {5, 5}, {5, 5}, "2"},
      {"cancelled head is dropped", {8, 4}, {4}, "1"},
      // Cancelled items behind a failed head leave and are not counted.
      {"cancelled behind a failed head", {5, 8, 8}, {5}, "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<LocalFileItemPtr> items;
    for (size_t i = 0; i < c.before.size(); ++i) items.push_back(waitingItem("s" + std::to_string(i) + ".jpg", c.before[i]));
    screen->uploadWaitingList()->assign(items);
    // A text that cannot be a count tells a tick that leaves the stored badge alone from one that
    // writes the same number again.
    platform::UserDefaults::standard().setString(VondUploadListViewController::kBadgeKey, "unchanged");
    // Calls the tick directly, without running the loop, so the states read next are those after
    // exactly this one pass.
    screen->runloop();
    std::vector<int> states;
    for (const auto& it : screen->uploadWaitingList()->snapshot()) states.push_back(it->uploadType());
    EXPECT_EQ(states, c.after);
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey(VondUploadListViewController::kBadgeKey),
              c.badge.value_or("unchanged"));
  }
  // The swap keeps the items themselves: [5, 4] -> [4, 5].
  auto failed = waitingItem("f.jpg", TransferStateWaitingRetry), queued = waitingItem("q.jpg", TransferStateCancelled);
  queued->setUploadType(TransferStateQueuedUpload);
  screen->uploadWaitingList()->assign({failed, queued});
  screen->runloop();
  // Compares the pointers. The states alone would look the same if the two items had stayed in
  // place and traded their state values.
  EXPECT_EQ(screen->uploadWaitingList()->snapshot(), (std::vector<LocalFileItemPtr>{queued, failed}));

  // The row button of a failed row retries every failed item.
  auto f1 = waitingItem("r1.jpg", TransferStateWaitingRetry), f2 = waitingItem("r2.jpg", TransferStateWaitingRetry);
  screen->uploadWaitingList()->assign({f1, f2});
  // This tick finds two failed items and nothing to run, so it leaves them parked and sets the
  // badge to 2.
  screen->runloop();
  EXPECT_EQ(nav->tabBarItem()->badgeValue(), std::optional<std::string>("2"));
  screen->tableView()->reloadData();
  // Section 1 holds the waiting items. The button of its second row is pressed, yet the first item
  // is queued again as well, and each item's retry count goes up by one.
  auto cell = std::dynamic_pointer_cast<VondSvrTableCell>(screen->tableView()->cellForRowAtIndexPath({1, 1}));
  ASSERT_TRUE(cell);
  cell->onClickDownAndView();
  EXPECT_EQ(f1->uploadType(), TransferStateQueuedUpload);
  EXPECT_EQ(f2->uploadType(), TransferStateQueuedUpload);
  EXPECT_EQ(f1->retryCount(), 1);
  EXPECT_EQ(f2->retryCount(), 1);
  // Takes the two queued items out again, so that no later tick tries to upload them.
  screen->uploadWaitingList()->clear();
}

// Besides its 0.2 s timer the queue ticks as soon as the loop has handled
// what changed its head, so the line never waits for the timer: no loop time
// passes in these turns.
TEST_F(UploadListTest, TheQueueTicksAtOnceWhenItsHeadChangesAndOnlyThen) {
  auto& loop = platform::RunLoop::main();
  // The loop's clock at the start. Each turn below is a runFor(0), which handles what is due
  // without moving the clock, so the 0.2 s timer cannot be what brings the ticks.
  const double start = loop.now();
  auto states = [&] {
    std::vector<int> out;
    for (const auto& it : screen->uploadWaitingList()->snapshot()) out.push_back(it->uploadType());
    return out;
  };
  // Two cancelled items ahead of a failed one leave tick after tick.
  screen->uploadWaitingList()->assign({waitingItem("c1.jpg", TransferStateCancelled),
                                       waitingItem("c2.jpg", TransferStateCancelled),
                                       waitingItem("f.jpg", TransferStateFailed)});
  // The call by hand is a single tick. The further ones, which drop the other cancelled item and
  // park the failed one as waiting for its retry, have to come from within runFor(0).
  screen->runloop();
  loop.runFor(0);
  EXPECT_EQ(states(), std::vector<int>{TransferStateWaitingRetry});
  // Nothing changes now: work on the loop brings no tick.
  const uint64_t ticks = screen->tickCount();
  // An empty callback gives the loop something to handle without touching the queue. The unchanged
  // tick count shows that a tick follows a change of the head and not mere activity on the loop.
  loop.post([] {});
  loop.runFor(0);
  EXPECT_EQ(screen->tickCount(), ticks);

  // An upload's result arriving on the main loop is finalized in that turn.
  auto running = waitingItem("r.jpg", TransferStateUploading);
  screen->uploadWaitingList()->assign({running});
  // This tick sees the item while it still uploads, so the change to done that follows happens to
  // a head the queue already knows.
  screen->runloop();
  // Stands in for a transfer's result. The item is captured by reference, which holds because
  // runFor(0) runs the callback before this scope ends.
  loop.post([&] { running->setUploadType(TransferStateDone); });
  loop.runFor(0);
  EXPECT_TRUE(screen->uploadWaitingList()->empty());
  ASSERT_FALSE(screen->uploadList()->empty());
  EXPECT_EQ(screen->uploadList()->snapshot().front(), running);
  EXPECT_EQ(loop.now(), start);

  // A stopped queue does not tick at all.
  screen->viewDidUnload();
  // A cancelled head would be dropped by the first tick to see it, so finding it still in the list
  // proves that none ran.
  screen->uploadWaitingList()->assign({waitingItem("c3.jpg", TransferStateCancelled)});
  loop.post([] {});
  loop.runFor(0);
  EXPECT_EQ(states(), std::vector<int>{TransferStateCancelled});
  screen->uploadWaitingList()->clear();
}

// Cancels between the node query and the end of the write, then checks that the row, its copy and
// its wait-table entry go and that the transfer's late end changes nothing.
TEST_F(UploadListTest, CancelDuringASlowWriteSendsNoCloseAndTheNextTickRemovesRowAndCopy) {
  auto assets = addPhotos({"slow.jpg"});
  // The stall holds the write open long enough for the cancel to fall before the close.
  ASSERT_TRUE(svc.injectFault("/write", TestService::Fault::Stall, 4000));
  screen->glyImagePickerControllerDidFinishPickingMediaWithInfo(nullptr, assets);
  // Holding the item itself lets the test go on reading its state after the row has left the list.
  auto item = *screen->uploadWaitingList()->front();
  ASSERT_TRUE(waitFor(
      [&] {
        // The uploading state alone does not tell how far the transfer has come. The logged node
        // query does: the open is over by then and the write is next.
        if (item->uploadType() != TransferStateUploading) return false;
        for (const auto& e : svc.requestLog())
          if (e.server.rfind("node", 0) == 0 && e.path.find("/query") != std::string::npos) return true;
        return false;
      },
      20));
  ui.advance(0.1);  // the write is under way
  // The path is noted and the copy checked before the cancel, so that its absence later really is
  // a removal.
  const std::string copy = item->fileWaitUploadPath();
  ASSERT_TRUE(fs::exists(copy));
  screen->tableView()->reloadData();
  auto cell = std::dynamic_pointer_cast<VondSvrTableCell>(screen->tableView()->cellForRowAtIndexPath({1, 0}));
  ASSERT_TRUE(cell);
  // The same row button that retries a failed item cancels a running one.
  cell->onClickDownAndView();
  EXPECT_EQ(item->uploadType(), TransferStateCancelled);
  // The small addition keeps rounding from leaving the clock just short of the timer's next tick.
  ui.advance(VondUploadListViewController::kTickSeconds + 1e-6);
  EXPECT_TRUE(screen->uploadWaitingList()->empty());
  EXPECT_FALSE(fs::exists(copy));
  {
    // The wait table has to be empty as well, since a row left there would bring the upload back
    // when the lists are next loaded.
    DatabaseManager db;
    std::vector<LocalFileItemPtr> waiting;
    db.getWaitUploadList(waiting);
    EXPECT_TRUE(waiting.empty());
  }
  // A late result does not bring the cancel back.
  ASSERT_TRUE(waitFor([] { return !VondSvrManager::sharedManager().isInDownOrUploadProcess(); }, 20));
  // Once the worker has ended, its result may still be queued on the main loop. Running the loop
  // delivers it, and the state must stay cancelled.
  ui.advance(0.5);
  EXPECT_EQ(item->uploadType(), TransferStateCancelled);
  EXPECT_TRUE(requests("/3/closefile").empty());
  EXPECT_TRUE(screen->uploadList()->empty());
}

// A cancel while the asset's copy is being made wins over the copy's end.
TEST_F(UploadListTest, CancelBeforeTheCopyEndsLeavesNoCopyBehind) {
  auto assets = addPhotos({"quick.jpg"});
  screen->glyImagePickerControllerDidFinishPickingMediaWithInfo(nullptr, assets);
  auto item = *screen->uploadWaitingList()->front();
  // Nothing has run the loop since the pick, so the copy's end cannot have been handled yet. A
  // wait placed here would lose the moment this test is about.
  ASSERT_TRUE(item->isSavingFile());  // the first tick started the copy
  screen->deleteFile({1, 0});
  ASSERT_EQ(item->uploadType(), TransferStateCancelled);
  // The flag falls when the copy has ended. That end must not turn the cancelled item into one
  // that is ready to upload.
  ASSERT_TRUE(waitFor([&] { return !item->isSavingFile(); }, 20));
  EXPECT_EQ(item->uploadType(), TransferStateCancelled);
  // Half a second covers two ticks of 0.2 s, enough for the cancelled item to be dropped and its
  // finished copy to be deleted.
  ui.advance(0.5);
  EXPECT_TRUE(screen->uploadWaitingList()->empty());
  EXPECT_FALSE(fs::exists(item->fileWaitUploadPath()));
}

TEST_F(UploadListTest, AFileTheServiceAlreadyHasCountsAsDoneAndWithoutNetworkTheNextFails) {
  auto assets = addPhotos({"there.jpg", "later.jpg"});
  // The open is answered with code 2002, which the queue takes to mean that the file is there
  // already. The item then goes to the history like a finished one, but with an empty id and hash,
  // as no record came with the answer.
  ASSERT_TRUE(svc.injectFault("/openwrite", TestService::Fault::Code, 2002));
  screen->glyImagePickerControllerDidFinishPickingMediaWithInfo(nullptr, {assets[0]});
  auto first = *screen->uploadWaitingList()->front();
  ASSERT_TRUE(waitFor([&] { return screen->uploadWaitingList()->empty(); }, 30));
  ASSERT_EQ(screen->uploadList()->size(), 1u);
  EXPECT_EQ(first->fileID(), "");  // no record came back
  EXPECT_EQ(first->fileHash(), "");
  {
    DatabaseManager db;
    std::vector<LocalFileItemPtr> history;
    db.getUploadFileList(history);
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0]->fileName(), first->fileName());
  }
  // With the service stopped, requests get no answer at all, which is a different failure from an
  // error code. The second item has to stay in the waiting list for a retry and must not reach the
  // history.
  svc.stop();
  screen->glyImagePickerControllerDidFinishPickingMediaWithInfo(nullptr, {assets[1]});
  auto second = *screen->uploadWaitingList()->front();
  ASSERT_TRUE(waitFor([&] { return second->uploadType() == TransferStateWaitingRetry; }, 60));
  EXPECT_EQ(screen->uploadList()->size(), 1u);
  EXPECT_EQ(screen->uploadWaitingList()->size(), 1u);
}

TEST_F(UploadListTest, SwipeDeletionRemovesWaitingAndHistoryRows) {
  // The item is put into the list by hand and not picked, so the test has to provide the folder,
  // the copy and the table row that a pick would have left.
  fs::create_directories(home.waitingDir());
  auto waiting = waitingItem("w.jpg", TransferStateQueuedUpload);
  FileManager::writeAtomically(waiting->fileWaitUploadPath(), "copy");
  {
    DatabaseManager db;
    // Without a stored row the check for empty tables at the end would hold even if the deletion
    // never touched the database.
    db.insertWaitUploadFileItem(*waiting);
  }
  auto done = waitingItem("h.jpg", TransferStateDone);
  done->setLogType(LogTypeUpload);
  {
    DatabaseManager db;
    db.insertUploadFileItem(*done);
  }
  screen->uploadWaitingList()->assign({waiting});
  screen->uploadList()->assign({done});
  auto& table = *screen->tableView();
  // Section 1 is the waiting list and section 2 the history. No loop time passes before the
  // checks, so the row and its copy have to go within the call and not at a later tick.
  screen->commitEditingStyle(table, platform::TableViewCellEditingStyle::Delete, {1, 0});
  EXPECT_TRUE(screen->uploadWaitingList()->empty());
  EXPECT_FALSE(fs::exists(waiting->fileWaitUploadPath()));
  screen->commitEditingStyle(table, platform::TableViewCellEditingStyle::Delete, {2, 0});
  EXPECT_TRUE(screen->uploadList()->empty());
  DatabaseManager db;
  std::vector<LocalFileItemPtr> rows;
  db.getWaitUploadList(rows);
  db.getUploadFileList(rows);
  EXPECT_TRUE(rows.empty());
  // Both lists are empty by now, so the answer depends on the section alone: 0 cannot be edited, 1
  // and 2 can.
  EXPECT_FALSE(screen->canEditRowAtIndexPath(table, {0, 0}));
  EXPECT_TRUE(screen->canEditRowAtIndexPath(table, {1, 0}));
  EXPECT_TRUE(screen->canEditRowAtIndexPath(table, {2, 0}));
}

// Dates are the calendar year: 30 December 2024 lies in week 1 of 2025.
TEST_F(UploadListTest, RowDatesShowTheCalendarYear) {
  // A format using the year of the week would print 2025-12-30 for this moment, while the calendar
  // year gives 2024-12-30. Most other days of the year would not show the difference.
  const uint64_t dec30 = 1735560000;  // 2024-12-30 12:00 UTC
  auto head = waitingItem("head.jpg", TransferStateWaitingRetry);
  auto second = waitingItem("second.jpg", TransferStateWaitingRetry);
  auto past = waitingItem("past.jpg", TransferStateDone);
  for (auto& it : {head, second, past}) it->setFileModifyTime(dec30);
  screen->uploadWaitingList()->assign({head, second});
  screen->uploadList()->assign({past});
  screen->tableView()->reloadData();
  // The second waiting row and the first history row, so that the date is checked in both
  // sections.
  for (platform::IndexPath p : {platform::IndexPath{1, 1}, platform::IndexPath{2, 0}}) {
    auto cell = std::dynamic_pointer_cast<VondSvrTableCell>(screen->tableView()->cellForRowAtIndexPath(p));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->dateLabel()->text(), "2024-12-30");
  }
  screen->uploadWaitingList()->clear();
  screen->uploadList()->clear();
}

TEST_F(UploadListTest, ReloadAfterSignInKeepsTheRunningUploadOnce) {
  auto assets = addPhotos({"keep.jpg"});
  // Keeps the upload running while the lists are loaded again underneath it.
  ASSERT_TRUE(svc.injectFault("/write", TestService::Fault::Stall, 2000));
  screen->glyImagePickerControllerDidFinishPickingMediaWithInfo(nullptr, assets);
  auto item = *screen->uploadWaitingList()->front();
  ASSERT_TRUE(waitFor([&] { return item->uploadType() == TransferStateUploading; }, 20));
  // Loads the lists from the database, where the running upload has a row too, as after a sign-in.
  lists->initUploadDatasource();
  lists->waitForLoaders();
  // The list must hold the very same object, once. A second one made from the table row would be
  // uploaded again, and a replaced one would miss the result of the running transfer.
  EXPECT_EQ(screen->uploadWaitingList()->snapshot(), std::vector<LocalFileItemPtr>{item});
  ASSERT_TRUE(waitFor([&] { return screen->uploadWaitingList()->empty(); }, 30));
  EXPECT_EQ(screen->uploadList()->size(), 1u);
  // One close request in the log confirms that the file was sent a single time.
  EXPECT_EQ(requests("/3/closefile").size(), 1u);
}

// A history row that cannot be written (a crash between the two steps
// looks the same) keeps the upload's wait-table row, so the next sign-in
// finds it again; that upload is then recognised as already on the service.
TEST_F(UploadListTest, AFinishedUploadLeavesTheWaitTableOnlyTogetherWithItsHistoryRow) {
  auto assets = addPhotos({"once.jpg"});
  const fs::path file = DatabaseManager().path();
  // Opens a connection of its own for each statement and closes it on return, so the test does not
  // keep the file open while the screen works with it.
  auto sql = [&](const char* statement) {
    platform::Database db(file);
    return db.open() && db.executeUpdate(statement);
  };
  // The trigger aborts each insert into the history table and leaves the other tables writable, so
  // just the second half of finishing an upload fails.
  ASSERT_TRUE(sql("CREATE TRIGGER no_history BEFORE INSERT ON UploadFileLog BEGIN SELECT RAISE(ABORT, 'full'); END"));
  screen->glyImagePickerControllerDidFinishPickingMediaWithInfo(nullptr, assets);
  // The list on screen empties although the history row could not be written. The difference shows
  // up in the tables alone.
  ASSERT_TRUE(waitFor([&] { return screen->uploadWaitingList()->empty(); }, 30));
  std::vector<LocalFileItemPtr> waiting, history;
  {
    DatabaseManager db;
    db.getWaitUploadList(waiting);
    db.getUploadFileList(history);
  }
  ASSERT_EQ(waiting.size(), 1u);
  const std::string name = waiting[0]->fileName();
  EXPECT_TRUE(history.empty());

  ASSERT_TRUE(sql("DROP TRIGGER no_history"));
  // Plays the next sign-in: the row left in the wait table becomes a queue item again, and this
  // time its history row can be written.
  lists->initUploadDatasource();
  lists->waitForLoaders();
  ASSERT_TRUE(waitFor([&] { return screen->uploadWaitingList()->empty(); }, 30));
  {
    DatabaseManager db;
    // Drops the item from the first reading, so that the check below speaks of the table as it is
    // now.
    waiting.clear();
    db.getWaitUploadList(waiting);
    db.getUploadFileList(history);
  }
  EXPECT_TRUE(waiting.empty());
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0]->fileName(), name);
  EXPECT_EQ(screen->uploadList()->size(), 1u);
  EXPECT_EQ(requests("/3/closefile").size(), 1u);  // the body went once
}

// A finished video's kept copy is its waiting copy under a second name (its
// bytes are not written again), and keeps them when the waiting copy is
// later written anew or removed.
TEST_F(UploadListTest, AFinishedVideoKeepsItsBytesApartFromItsWaitingCopy) {
  const std::string bytes = std::string(100000, 'v') + "end";
  ASSERT_TRUE(FileManager::writeAtomically(home.photos() / "Album" / "clip.mov", bytes));
  // The asset's id is derived from its path inside the library, so the path given here has to be
  // the one the file was just written to.
  auto video = platform::PhotoLibrary().assetForURLNow(
      "assets-library://asset/asset.MOV?id=" + platform::PhotoLibrary::assetIdForRelativePath("Album/clip.mov") +
      "&ext=MOV");
  ASSERT_TRUE(video);
  screen->glyImagePickerControllerDidFinishPickingMediaWithInfo(nullptr, {video});
  auto items = screen->uploadWaitingList()->snapshot();
  ASSERT_EQ(items.size(), 1u);
  ASSERT_TRUE(waitFor([&] { return screen->uploadWaitingList()->empty(); }, 30));
  ASSERT_EQ(screen->uploadList()->size(), 1u);
  const std::string saved = items[0]->fileSavePath(), waiting = items[0]->fileWaitUploadPath();
  EXPECT_EQ(fs::path(saved).parent_path(), fs::path(lists->localVideoPath()));
  EXPECT_EQ(FileManager::readFile(saved), bytes);
  // True when both names lead to the same file on disk, which is how the test sees that the bytes
  // were not written a second time.
  EXPECT_TRUE(fs::equivalent(saved, waiting));
  // An atomic write puts a new file in place of the name. Writing into the existing file would
  // change the kept copy as well, because the two names share their bytes.
  ASSERT_TRUE(FileManager::writeAtomically(waiting, "a later copy"));
  EXPECT_EQ(FileManager::readFile(saved), bytes);
  // Removing one name leaves the bytes alone for as long as another name still refers to them.
  ASSERT_TRUE(FileManager::removeItem(waiting));
  EXPECT_EQ(FileManager::readFile(saved), bytes);
}

TEST_F(UploadListTest, ForegroundTakesTheListsAgainAndKeepsOneTimer) {
  EXPECT_TRUE(screen->isTimerRunning());
  auto fresh = std::make_shared<ItemList>();
  // The manager now has another list than the one the screen took earlier. The notification has to
  // make the screen fetch it again, or it would go on working through the old one.
  lists->setUploadWaitingList(fresh);
  platform::NotificationCenter::defaultCenter().post(kNotificationApplicationWillEnterForward);
  EXPECT_EQ(screen->uploadWaitingList(), fresh);
  EXPECT_TRUE(screen->isTimerRunning());
  screen->viewDidUnload();
  EXPECT_FALSE(screen->isTimerRunning());
}

// The upload list and the single picker write the landscape flag off, the
// list also as it appears; each turns only to the portraits it allows.
TEST_F(UploadListTest, TheUploadScreensKeepLandscapeOff) {
  using O = platform::InterfaceOrientation;
  auto picker = ZUIImagePickerController::create();
  struct Case {
    const char* what;
    // The call to make on the screen. The appearance case returns a fixed true, so what counts
    // there is the flag check alone.
    std::function<bool()> ask;
    bool allowed;
  } cases[] = {
      {"list, landscape", [&] { return screen->shouldAutorotateToInterfaceOrientation(O::LandscapeLeft); }, false},
      {"list, portrait", [&] { return screen->shouldAutorotateToInterfaceOrientation(O::Portrait); }, true},
      {"list appears", [&] { screen->viewWillAppear(false); return true; }, true},
      {"picker, portrait", [&] { return picker->shouldAutorotateToInterfaceOrientation(O::Portrait); }, true},
      {"picker, upside down",
       [&] { return picker->shouldAutorotateToInterfaceOrientation(O::PortraitUpsideDown); }, false},
      {"picker, landscape", [&] { return picker->shouldAutorotateToInterfaceOrientation(O::LandscapeRight); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Set anew for each case, so that every call has to write the flag off itself and cannot
    // profit from the case before it.
    gAllowLandscape = true;
    EXPECT_EQ(c.ask(), c.allowed);
    EXPECT_FALSE(gAllowLandscape);
  }
}

// Feeds the screen camera shots without going through a picker, and provides the album folder in
// which a shot that could not be uploaded is kept.
class CameraUploadTest : public UploadScreenTest {
 protected:
  void TearDown() override {
    // The camera folder is a static setting that outlives the test. Left in place, it would give a
    // camera to later tests in the same process.
    platform::ImagePickerController::setCameraFolder({});
    UploadScreenTest::TearDown();
  }
  platform::ImagePickInfo cameraShot() {
    platform::ImagePickInfo info;
    // The values are read back with any_cast, which wants the exact stored type, hence the
    // explicit std::string.
    info[platform::kImagePickerControllerMediaType] = std::string(platform::kMediaTypeImage);
    info[platform::kImagePickerControllerOriginalImage] = platform::Image::decode(jpegBytes(40, 30, 77));
    // This flag makes the upload a camera upload, which is handled differently when it fails: the
    // shot goes to the saved album and does not wait for a retry.
    info[ZUIImagePickerController::kIsCameraUploadFile] = true;
    return info;
  }
  fs::path album() const { return home.photos() / platform::PhotoLibrary::kSavedPhotosAlbumName; }
};

TEST_F(CameraUploadTest, CameraButtonsNeedACamera) {
  EXPECT_FALSE(screen->cameraButton()->isEnabled());
  EXPECT_FALSE(screen->recordButton()->isEnabled());
  // Called directly, since the button is disabled. The method checks for a camera itself and
  // answers with an alert.
  screen->uploadPhotoCanmra();
  ASSERT_TRUE(ui.shownAlert());
  EXPECT_EQ(ui.shownAlert()->message(), "当前设备不支持拍照");
  ui.tapAlertButton("确定");

  fs::create_directories(home.dir() / "camera");
  platform::ImagePickerController::setCameraFolder(home.dir() / "camera");
  // The fixture's screen was made while there was no camera, so a new one is made now that the
  // folder is set.
  auto withCamera = VondUploadListViewController::create();
  EXPECT_TRUE(withCamera->cameraButton()->isEnabled());
  EXPECT_TRUE(withCamera->recordButton()->isEnabled());
  // Unloads the extra screen, so that it does not go on ticking over the same lists as the
  // fixture's screen.
  withCamera->viewDidUnload();
}

TEST_F(CameraUploadTest, AFailedCameraUploadGoesToTheSavedAlbumAndLeaves) {
  // The failure comes at the last step, when the body has been sent already, so the upload has
  // gone its whole way before it is given up.
  ASSERT_TRUE(svc.injectFault("/closefile", TestService::Fault::Code, 5));
  auto item = screen->finishSelectUploadFileMethod(cameraShot());
  ASSERT_TRUE(item);
  EXPECT_TRUE(item->isCameraUploadFile());
  // The shot is written to its waiting copy within the call, so the item is ready at once. A
  // library asset is still being copied after its first tick.
  EXPECT_EQ(item->uploadType(), TransferStateReadyToUpload);
  EXPECT_FALSE(item->isSavingFile());
  const std::string copy = item->fileWaitUploadPath();
  ASSERT_TRUE(fs::exists(copy));
  // An ordinary failed upload would stay in this list for a retry. The failed shot leaves it, and
  // the one file in the album has taken the place of the waiting copy.
  ASSERT_TRUE(waitFor([&] { return screen->uploadWaitingList()->empty(); }, 30));
  ASSERT_TRUE(fs::is_directory(album()));
  EXPECT_EQ(FileManager::contentsOfDirectory(album()).size(), 1u);
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_TRUE(screen->uploadList()->empty());
}

// When the album cannot take the shot either, the shot stays as a failed
// upload with its copy.
TEST_F(CameraUploadTest, ACameraShotTheAlbumCannotTakeStaysFailedWithItsCopy) {
  // The library makes the album folder when it first looks (on a thread of
  // its own): replace it until a file stands there.
  for (int i = 0; i < 100 && !fs::is_regular_file(album()); ++i) {
    // Each round clears the path, puts a plain file there and lets the loop run before the
    // condition looks again. If the library makes its folder in between, another round follows, up
    // to 100.
    fs::remove_all(album());
    FileManager::writeAtomically(album(), "not a folder");
    ui.advance(0.01);
  }
  ASSERT_TRUE(fs::is_regular_file(album()));
  ASSERT_TRUE(svc.injectFault("/closefile", TestService::Fault::Code, 5));
  auto item = screen->finishSelectUploadFileMethod(cameraShot());
  ASSERT_TRUE(item);
  // Neither the service nor the album has taken the shot, so it waits for a retry. Its waiting
  // copy must stay, because the picture is stored nowhere else.
  ASSERT_TRUE(waitFor([&] { return item->uploadType() == TransferStateWaitingRetry; }, 30));
  EXPECT_EQ(screen->uploadWaitingList()->size(), 1u);
  EXPECT_TRUE(fs::exists(item->fileWaitUploadPath()));
}

TEST_F(CameraUploadTest, SinglePickerMarksCameraShotsAndReportsLater) {
  auto assets = addPhotos({"lib.jpg"});
  fs::create_directories(home.dir() / "camera");
  // Gives the camera folder a picture, so that the camera source can be chosen.
  FileManager::copyItem(assets[0]->filePath(), home.dir() / "camera" / "shot.jpg");
  platform::ImagePickerController::setCameraFolder(home.dir() / "camera");
  for (auto source : {platform::ImagePickerSourceType::PhotoLibrary, platform::ImagePickerSourceType::Camera,
                      platform::ImagePickerSourceType::SavedPhotosAlbum}) {
    SCOPED_TRACE(static_cast<int>(source));
    auto picker = ZUIImagePickerController::create();
    // Empty until the action is called, which lets the test see that the pick is not reported
    // within pickAsset itself.
    std::optional<platform::ImagePickInfo> got;
    picker->setFinishedSelectAction([&](const platform::ImagePickInfo& info) { got = info; });
    picker->setSourceType(source);
    nav->presentModalViewController(picker, false);
    picker->pickAsset(assets[0]);
    EXPECT_FALSE(got);  // on a later pass of the run loop
    ui.settle();
    ASSERT_TRUE(got);
    // The flag has to be there for each source, false for the library and the album: at() throws
    // if the key is missing.
    EXPECT_EQ(std::any_cast<bool>(got->at(ZUIImagePickerController::kIsCameraUploadFile)),
              source == platform::ImagePickerSourceType::Camera);
    EXPECT_EQ(nav->presentedViewController(), nullptr);
  }
  // Cancel, and a pick without an action: nothing reported, the picker closes.
  auto picker = ZUIImagePickerController::create();
  bool told = false;
  picker->setFinishedSelectAction([&](const platform::ImagePickInfo&) { told = true; });
  nav->presentModalViewController(picker, false);
  picker->cancel();
  ui.settle();
  EXPECT_FALSE(told);
  EXPECT_EQ(nav->presentedViewController(), nullptr);
  // No action is set on this picker. A pick still has to close it, with nobody to report to.
  auto silent = ZUIImagePickerController::create();
  nav->presentModalViewController(silent, false);
  silent->pickAsset(assets[0]);
  ui.settle();
  EXPECT_EQ(nav->presentedViewController(), nullptr);
}

}  // namespace
}  // namespace vond::test
