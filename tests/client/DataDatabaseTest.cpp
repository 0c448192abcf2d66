// The transfer database: the schema made from nothing, the migrations, the
// round trip of every table and the duplicate rules of the inserts.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/client/DataFixture.h"
#include "client/DatabaseManager.h"
#include "platform/media/Database.h"
#include "platform/core/Digest.h"

namespace vond::test {
namespace {

namespace fs = std::filesystem;

// Tests DatabaseManager against real SQLite files in a home of their own. Some tests read back
// what the manager wrote, through its loaders or a plain platform::Database; the migration tests
// first build an older file by hand and then construct a manager, which upgrades it on opening.
// The stored version setting and the current user name are shared through ResourceManager, so
// their order relative to the constructor matters. The last two tests form a pair: one is run as a
// child and killed, the other loads what it left.
std::string sqliteSchema(const fs::path& db) {
  std::string cmd = "sqlite3 '" + db.string() + "' .schema";
  std::string out;
  // If the tool cannot be run, the text stays empty and the comparison with the expected schema
  // fails.
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

LocalFileItemPtr item(const std::string& name, const std::string& savePath, uint64_t time) {
  auto it = LocalFileItem::create();
  it->setFileID("id-" + name);
  it->setFileName(name);
  it->setFileParentID("parent-" + name);
  it->setFileHash("hash-" + name);
  it->setFileSavePath(savePath);
  // The local id depends on the save path alone, so two items with one path count as the same
  // transfer, whatever their names.
  it->setLocalID(LocalFileItem::generateLocalIDWithPath(savePath));
  // Too large for 32 bits, so a size cut short on its way through a table would show in the round
  // trip.
  it->setFileSize(1234567890123ull);
  it->setFileModifyTime(time);
  return it;
}

class TransferDatabaseTest : public DataTest {
 protected:
  DataHome home;
};

TEST_F(TransferDatabaseTest, NewDatabaseHasTheExactSchemaAndVersion) {
  // Not even the user's folder exists yet, so the constructor has to create it along with the
  // file.
  ASSERT_FALSE(fs::exists(home.userDir()));
  DatabaseManager db;
  ASSERT_TRUE(db.isOpen());
  EXPECT_EQ(db.path(), home.userDir() / "vond.db");
  EXPECT_FLOAT_EQ(ResourceManager::sharedManager().curDbVer(), 1.2f);
  // Compared as text, so the order of the statements, the column order and the spacing count too.
  // A change to the manager's CREATE statements has to be repeated here.
  const std::string expected =
      "CREATE TABLE UploadFileLog (id text, localID text, name text, parent_id text, hash text, savepath text, "
      "fsize long, modify_time long, logType int);\n"
      "CREATE INDEX UploadFileLog_id ON UploadFileLog (localID);\n"
      "CREATE INDEX UploadFileLog_modifyt_ime ON UploadFileLog (modify_time);\n"
      "CREATE INDEX UploadFileLog_logType ON UploadFileLog (logType);\n"
      "CREATE TABLE WaitUploadFileLog2 (id text, name text, parent_id text, hash text, savepath text, fsize long, "
      "modify_time long, uploadType int, waituploadpath text, asset_url text, partitionID int);\n"
      "CREATE TABLE WaitDownloadFileLog (id text, fileID text, name text, parent_id text, hash text, savepath "
      "text, fsize long, modify_time long, uploadType int, waituploadpath text, partitionID int);\n";
  EXPECT_EQ(sqliteSchema(db.path()), expected);
}

// A 1.0 file: history without logType and localID, no wait tables.
void writeVersion10(const fs::path& file, const std::vector<std::string>& savePaths, bool withWait11 = false) {
  fs::create_directories(file.parent_path());
  platform::Database raw(file);
  ASSERT_TRUE(raw.open());
  ASSERT_TRUE(raw.executeUpdate(
      "CREATE TABLE UploadFileLog (id text, name text, parent_id text, hash text, savepath text, fsize long, "
      "modify_time long)"));
  int n = 0;
  for (const auto& p : savePaths) {
    // Row n gets id "f" plus n, size n and time 100 + n, so a later path is a newer row: two paths
    // get the times 100 and 101.
    ASSERT_TRUE(raw.executeUpdate("INSERT INTO UploadFileLog (id, name, savepath, fsize, modify_time) VALUES (?, ?, ?, ?, ?)",
                                  {std::string("f") + std::to_string(n), fs::path(p).filename().string(), p, n, 100 + n}));
    ++n;
  }
  // Turns the file into the 1.1 form: the history gains its two columns and the old queue table
  // holds one row, whose loss the migration test can then see.
  if (withWait11) {
    ASSERT_TRUE(raw.executeUpdate("ALTER TABLE UploadFileLog ADD COLUMN logType int"));
    ASSERT_TRUE(raw.executeUpdate("ALTER TABLE UploadFileLog ADD COLUMN localID text"));
    ASSERT_TRUE(raw.executeUpdate(
        "CREATE TABLE WaitUploadFileLog (id text, name text, parent_id text, hash text, savepath text, fsize long, "
        "modify_time long, uploadType int, waituploadpath text)"));
    ASSERT_TRUE(raw.executeUpdate("INSERT INTO WaitUploadFileLog (id, name) VALUES ('x', 'queued.jpg')"));
  }
}

TEST_F(TransferDatabaseTest, Version10FileIsMigrated) {
  const fs::path file = home.userDir() / "vond.db";
  const std::vector<std::string> paths = {"/d/vond/picture/a.jpg", "/d/vond/video/b.mov"};
  writeVersion10(file, paths);
  {
    // Constructing the manager performs the migration. The block ends before the file is opened
    // directly, so the checks below read what it left on disk.
    DatabaseManager db;
    ASSERT_TRUE(db.isOpen());
    std::vector<LocalFileItemPtr> uploads;
    db.getUploadFileList(uploads);
    ASSERT_EQ(uploads.size(), 2u);  // every old row counts as an upload
    // The old rows had no localID; the migration fills it with the MD5 of the save path, the value
    // that new items of that path are compared by.
    for (const auto& u : uploads) EXPECT_EQ(u->localID(), platform::md5Hex(u->fileSavePath()));
    // The second path was written with time 101 and the first with 100.
    EXPECT_EQ(uploads[0]->fileSavePath(), paths[1]);  // newest first
  }
  EXPECT_FLOAT_EQ(ResourceManager::sharedManager().curDbVer(), 1.2f);
  platform::Database raw(file);
  ASSERT_TRUE(raw.open());
  EXPECT_TRUE(raw.tableExists("WaitUploadFileLog2"));
  EXPECT_TRUE(raw.tableExists("WaitDownloadFileLog"));
  // The older queue table is created as well, empty and with three indexes, although this file
  // never had one.
  EXPECT_TRUE(raw.tableExists("WaitUploadFileLog"));
  EXPECT_EQ(raw.int64ForQuery("SELECT count(*) FROM WaitUploadFileLog"), 0);
  EXPECT_EQ(raw.int64ForQuery("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = 'WaitUploadFileLog'"), 3);
  EXPECT_EQ(raw.int64ForQuery("SELECT count(*) FROM UploadFileLog WHERE logType = 1"), 2);
}

TEST_F(TransferDatabaseTest, OlderFileOfAnotherUserIsMigratedAfterTheSettingReads12) {
  { DatabaseManager first; }  // alice's new file: the setting now reads 1.2
  // The version setting already reads 1.2 from the first user's file, while this user's file is
  // still in the 1.0 form. The upgrade therefore has to go by the tables in the file; trusting the
  // setting would leave the columns and wait tables absent.
  ResourceManager::sharedManager().setUserName("bob");
  writeVersion10(home.userDir() / "vond.db", {"/d/b/x.jpg"});
  DatabaseManager db;
  std::vector<LocalFileItemPtr> uploads;
  db.getUploadFileList(uploads);
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0]->localID(), platform::md5Hex("/d/b/x.jpg"));
  auto wait = LocalFileItem::create();
  wait->setLocalID("w");
  // Succeeds only if the migration has made the waiting table.
  EXPECT_TRUE(db.insertWaitUploadFileItem(*wait));
}

TEST_F(TransferDatabaseTest, Version11FileGetsTheWaitTablesAndLosesItsOldQueue) {
  // The setting is put back to 1.1 to agree with the file built next, before any manager opens it.
  ResourceManager::sharedManager().setCurDbVer(1.1f);
  writeVersion10(home.userDir() / "vond.db", {"/d/a.jpg"}, /*withWait11=*/true);
  { DatabaseManager db; }
  platform::Database raw(home.userDir() / "vond.db");
  ASSERT_TRUE(raw.open());
  EXPECT_TRUE(raw.tableExists("WaitUploadFileLog2"));
  EXPECT_TRUE(raw.tableExists("WaitDownloadFileLog"));
  // The row "queued.jpg" is gone but its table stays; the old queue is not carried over into
  // WaitUploadFileLog2.
  EXPECT_EQ(raw.int64ForQuery("SELECT count(*) FROM WaitUploadFileLog"), 0);
  EXPECT_FLOAT_EQ(ResourceManager::sharedManager().curDbVer(), 1.2f);
}

TEST_F(TransferDatabaseTest, HostileTextsRoundTripThroughEveryTable) {
  // The quote and parenthesis would end a literal if the text were pasted into a statement, and
  // the line break, the percent signs and the non-ASCII characters test the rest of the way. It
  // has to come back unchanged as plain data.
  const std::string hostile = "x'); DROP TABLE UploadFileLog; --\"照片\n%s%n";
  DatabaseManager db;
  auto up = item(hostile, "/d/" + hostile, 10);
  up->setLogType(LogTypeUpload);
  up->setUploadType(TransferStateQueuedUpload);
  up->setFileWaitUploadPath("/w/" + hostile);
  // The added "d" gives the download its own id, name and path, so the lookups and removals below
  // concern the upload alone.
  auto down = item(hostile + "d", "/d/" + hostile + "d", 20);
  down->setUploadType(TransferStateQueuedDownload);
  EXPECT_TRUE(db.insertWaitUploadFileItem(*up));
  EXPECT_TRUE(db.insertWaitDownloadFileItem(*down));
  EXPECT_TRUE(db.insertUploadFileItem(*up));
  EXPECT_TRUE(db.insertDownloadFileItem(*down));

  std::vector<LocalFileItemPtr> waitUp, waitDown, histUp, histDown;
  db.getWaitUploadList(waitUp);
  db.getWaitDownloadList(waitDown);
  db.getUploadFileList(histUp);
  db.getDownloadFileList(histDown);
  ASSERT_EQ(waitUp.size(), 1u);
  ASSERT_EQ(waitDown.size(), 1u);
  ASSERT_EQ(histUp.size(), 1u);
  ASSERT_EQ(histDown.size(), 1u);
  EXPECT_EQ(waitUp[0]->fileName(), hostile);
  EXPECT_EQ(waitUp[0]->fileWaitUploadPath(), "/w/" + hostile);
  EXPECT_EQ(waitUp[0]->uploadType(), TransferStateQueuedUpload);
  EXPECT_EQ(waitUp[0]->fileSize(), 1234567890123ull);
  EXPECT_FALSE(waitUp[0]->strAssetUrl());  // null asset_url
  EXPECT_EQ(waitDown[0]->fileID(), "id-" + hostile + "d");
  EXPECT_EQ(waitDown[0]->uploadType(), TransferStateQueuedDownload);
  EXPECT_EQ(histUp[0]->fileParentID(), "parent-" + hostile);
  EXPECT_EQ(histUp[0]->fileHash(), "hash-" + hostile);
  EXPECT_EQ(histDown[0]->fileSavePath(), "/d/" + hostile + "d");
  EXPECT_TRUE(db.fileExistInDatabase(hostile));
  EXPECT_TRUE(db.isFileExistInWaitingUploadList(*up));
  // Despite its name this call is given the localID, while removeByFileId below takes the file id
  // and acts on the history. The two keys are not interchangeable.
  EXPECT_TRUE(db.removeFromWaitingTableByFileId(up->localID()));
  EXPECT_FALSE(db.isFileExistInWaitingUploadList(*up));
  EXPECT_TRUE(db.removeByFileId("id-" + hostile));
  histUp.clear();
  db.getUploadFileList(histUp);
  EXPECT_TRUE(histUp.empty());
}

TEST_F(TransferDatabaseTest, DuplicateRulesOfTheInserts) {
  DatabaseManager db;
  auto a = item("a.jpg", "/d/a.jpg", 10);
  a->setLogType(LogTypeUpload);
  EXPECT_TRUE(db.insertUploadFileItem(*a));
  a->setFileModifyTime(99);
  // False here means that no new row was added, not that the call failed: the time of the existing
  // row becomes 99, as the loader shows.
  EXPECT_FALSE(db.insertUploadFileItem(*a));  // updates the first row
  std::vector<LocalFileItemPtr> ups;
  db.getUploadFileList(ups);
  ASSERT_EQ(ups.size(), 1u);
  EXPECT_EQ(ups[0]->fileModifyTime(), 99u);

  auto d = item("b.jpg", "/d/b.jpg", 10);
  d->setLogType(LogTypeDownloadHidden);
  EXPECT_TRUE(db.insertDownloadFileItem(*d));
  d->setLogType(LogTypeDownload);
  // For downloads the log type is part of what makes a duplicate, so one path can have a hidden
  // and a visible row at once.
  EXPECT_TRUE(db.insertDownloadFileItem(*d));  // another logType: a second row
  EXPECT_TRUE(db.isFileExistInDownloadList(*d));

  auto w = item("c.jpg", "/d/c.jpg", 10);
  EXPECT_TRUE(db.insertWaitDownloadFileItem(*w));
  // A second insert of a waiting download is refused, so a transfer queued twice stays one row and
  // a single delete removes it.
  EXPECT_FALSE(db.insertWaitDownloadFileItem(*w));
  EXPECT_TRUE(db.isFileExistInWaitingDownloadList(*w));
  EXPECT_TRUE(db.deleteWaitDownloadFileItem(*w));
  EXPECT_FALSE(db.isFileExistInWaitingDownloadList(*w));
}

// Every loader answers newest first, whatever order the rows were written in.
TEST_F(TransferDatabaseTest, LoadersDeliverTheirRowsNewestFirst) {
  DatabaseManager db;
  // Neither rising nor falling, so rows returned in the order of writing (20, 30, 10) or its
  // reverse (10, 30, 20) both fail the check for 30, 20, 10.
  for (uint64_t t : {20, 30, 10}) {
    const std::string n = std::to_string(t);
    auto up = item("u" + n + ".jpg", "/d/u" + n + ".jpg", t);
    up->setLogType(LogTypeUpload);
    auto down = item("d" + n + ".txt", "/d/d" + n + ".txt", t);
    down->setLogType(LogTypeDownload);
    ASSERT_TRUE(db.insertUploadFileItem(*up));
    ASSERT_TRUE(db.insertDownloadFileItem(*down));
    ASSERT_TRUE(db.insertWaitUploadFileItem(*up));
    ASSERT_TRUE(db.insertWaitDownloadFileItem(*down));
  }
  using Loader = void (DatabaseManager::*)(std::vector<LocalFileItemPtr>&);
  const struct {
    const char* name;
    Loader load;
    char first;  // of the names: uploads "u", downloads "d"
  } loaders[] = {
      {"upload history", &DatabaseManager::getUploadFileList, 'u'},
      {"download history", &DatabaseManager::getDownloadFileList, 'd'},
      {"waiting uploads", &DatabaseManager::getWaitUploadList, 'u'},
      {"waiting downloads", &DatabaseManager::getWaitDownloadList, 'd'},
  };
  for (const auto& l : loaders) {
    std::vector<LocalFileItemPtr> rows;
    (db.*l.load)(rows);
    std::vector<uint64_t> order;
    for (const auto& r : rows) {
      order.push_back(r->fileModifyTime());
      // Each loader must give its own kind only, although both histories share the table
      // UploadFileLog.
      EXPECT_EQ(r->fileName()[0], l.first) << l.name;
    }
    EXPECT_EQ(order, (std::vector<uint64_t>{30, 20, 10})) << l.name;
  }
}

TEST_F(TransferDatabaseTest, NameDictAndHidingTheHistory) {
  DatabaseManager db;
  auto up = item("up.jpg", "/d/up.jpg", 1);
  up->setLogType(LogTypeUpload);
  auto down = item("down.jpg", "/d/down.jpg", 2);
  down->setLogType(LogTypeDownload);
  db.insertUploadFileItem(*up);
  db.insertDownloadFileItem(*down);
  // Hides the history without deleting it: both lists come back empty afterwards, yet the name
  // dictionary still knows the upload.
  EXPECT_TRUE(db.updateLogTypeState());
  std::map<std::string, std::string> names;
  db.getUploadFileNameDict(names);
  EXPECT_EQ(names, (std::map<std::string, std::string>{{"up.jpg", ""}}));  // hidden uploads, never downloads
  std::vector<LocalFileItemPtr> ups, downs;
  db.getUploadFileList(ups);
  db.getDownloadFileList(downs);
  EXPECT_TRUE(ups.empty());
  EXPECT_TRUE(downs.empty());
}

TEST_F(TransferDatabaseTest, NoUserGivesAManagerThatDoesNothing) {
  // Without a user there is no file to open. The manager can still be used: inserts answer false
  // and the loader leaves the vector empty, so callers need no check of their own.
  ResourceManager::sharedManager().setUserName(std::nullopt);
  DatabaseManager db;
  EXPECT_FALSE(db.isOpen());
  auto a = item("a", "/d/a", 1);
  EXPECT_FALSE(db.insertUploadFileItem(*a));
  std::vector<LocalFileItemPtr> ups;
  db.getUploadFileList(ups);
  EXPECT_TRUE(ups.empty());
}

// The writer half of the next test, run in a process of its own: it queues
// transfers and is killed before it could close anything.
TEST_F(TransferDatabaseTest, QueueingProcessThatGetsKilled) {
  // Only the parent test sets this variable. In an ordinary run it is absent and the test skips
  // itself; otherwise it would kill the whole test binary.
  const char* parentHome = getenv("VOND_DATA_TEST_KILLED_WRITER");
  if (!parentHome) GTEST_SKIP() << "runs only as the child of the next test";
  setenv("VOND_HOME", parentHome, 1);  // the parent's home, not this fixture's
  platform::AppEnvironment::shared().reload();
  platform::UserDefaults::resetForTests();
  ResourceManager::sharedManager().setUserName("alice");
  DatabaseManager db;
  auto u1 = item("u1.jpg", "/d/u1.jpg", 30);
  u1->setUploadType(TransferStateQueuedUpload);
  auto u2 = item("u2.mov", "/d/u2.mov", 20);
  u2->setUploadType(TransferStateReadyToUpload);
  auto d1 = item("d1.txt", "/d/d1.txt", 10);
  d1->setUploadType(TransferStateQueuedDownload);
  bool ok = db.insertWaitUploadFileItem(*u1) && db.insertWaitUploadFileItem(*u2) && db.insertWaitDownloadFileItem(*d1);
  // Leaves at once with a status of its own, so the parent sees an exit and not a death by
  // SIGKILL, and fails.
  if (!ok) _exit(3);
  // The manager is still alive here and its destructor never runs, so the rows must already be in
  // the file when each insert returns.
  raise(SIGKILL);
}

// A process that queued transfers and was killed: the next run's loaders
// give back both waiting lists with their states.
TEST_F(TransferDatabaseTest, KilledProcessLeavesTheWaitingListsToTheNextRun) {
  { DatabaseManager db; }
  // Names exactly one test, so that the child does not run this one and start further children.
  std::string filter = "--gtest_filter=TransferDatabaseTest.QueueingProcessThatGetsKilled";
  std::string self = fs::read_symlink("/proc/self/exe").string();
  char* argv[] = {self.data(), filter.data(), nullptr};
  std::vector<std::string> envText;
  for (char** e = environ; *e; ++e) envText.emplace_back(*e);
  envText.push_back("VOND_DATA_TEST_KILLED_WRITER=" + home.dir().string());
  std::vector<char*> envp;
  // Pointers are collected only once envText is complete, because adding to it could move the
  // strings.
  for (auto& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // Insists on the signal: a child that skipped its test or exited with 3 would otherwise pass for
  // one that had queued its transfers.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

  // Loads as a fresh start would, from the file alone; nothing of the child's items exists in this
  // process.
  auto lists = DatasourceManager::create();
  lists->initUploadDatasource();
  lists->waitForLoaders();
  lists->initDownloadDatasource();
  lists->waitForLoaders();
  auto up = lists->uploadWaitingList()->snapshot();
  ASSERT_EQ(up.size(), 2u);
  // Newest first again: u1.jpg was stored with time 30 and u2.mov with 20.
  EXPECT_EQ(up[0]->fileName(), "u1.jpg");
  EXPECT_EQ(up[0]->uploadType(), TransferStateQueuedUpload);
  // The child set no local path and the waiting table has no column for one, so the loader
  // supplies it: the picture folder for the .jpg and the video folder for the .mov.
  EXPECT_EQ(up[0]->localPath(), lists->localPicturePath());
  EXPECT_EQ(up[1]->uploadType(), TransferStateReadyToUpload);
  EXPECT_EQ(up[1]->localPath(), lists->localVideoPath());
  // Only the picture's save path is in this list; the waiting video is left out.
  EXPECT_EQ(lists->uploadImagePathList()->snapshot(), std::vector<std::string>{"/d/u1.jpg"});
  auto down = lists->downloadWaitingList()->snapshot();
  ASSERT_EQ(down.size(), 1u);
  EXPECT_EQ(down[0]->uploadType(), TransferStateQueuedDownload);
  EXPECT_EQ(down[0]->localID(), platform::md5Hex("/d/d1.txt"));
}

}  // namespace
}  // namespace vond::test
