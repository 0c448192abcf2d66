/*
 * Keeps one user's transfer queues and history in an SQLite file. Construction opens and, where
 * needed, creates or migrates that file; a failure before it is open leaves db_ null, and every
 * later call then does nothing or answers false. A transfer waits as a row in one of two wait
 * tables and ends as a row in UploadFileLog, which holds both directions apart by logType. Rows
 * are found mostly by the local id, derived from an item's save path, so the methods that
 * recompute it also change the item they are given. The finish methods move a transfer from queue
 * to history in one transaction.
 */
#include "client/DatabaseManager.h"

#include "platform/core/AppEnvironment.h"
#include "platform/media/Database.h"
#include "platform/core/FileManager.h"
#include "platform/core/Log.h"
#include "platform/media/PhotoLibrary.h"
#include "client/ResourceManager.h"
#include "platform/core/RunLoop.h"
#include "platform/core/SafePath.h"

namespace vond {

namespace fs = std::filesystem;
using platform::SqlArgs;
using platform::SqlValue;

namespace {

// The id column holds the item's fileID here, while localID holds the id made from savepath; in
// the wait tables the column id is the local one. logType is 1 for an upload and 0 for a download;
// adding 2 hides the row (see updateLogTypeState).
constexpr const char* kCreateHistory =
    "CREATE TABLE IF NOT EXISTS UploadFileLog (id text, localID text, name text, parent_id text, hash text, "
    "savepath text, fsize long, modify_time long, logType int)";
// These serve the localID lookups, the newest-first order and the logType filter of the history
// queries. UploadFileLog_id covers localID, not the column id.
constexpr const char* kHistoryIndexes[] = {
    "CREATE INDEX IF NOT EXISTS UploadFileLog_id ON UploadFileLog (localID)",
    "CREATE INDEX IF NOT EXISTS UploadFileLog_modifyt_ime ON UploadFileLog (modify_time)",
    "CREATE INDEX IF NOT EXISTS UploadFileLog_logType ON UploadFileLog (logType)",
};
// No column is declared unique, so the insert method itself has to look for an existing id.
// asset_url is NULL for an item without an asset.
constexpr const char* kCreateWaitUpload =
    "CREATE TABLE IF NOT EXISTS WaitUploadFileLog2 (id text, name text, parent_id text, hash text, savepath text, "
    "fsize long, modify_time long, uploadType int, waituploadpath text, asset_url text, partitionID int)";
// Here id is the local id and fileID is kept beside it, so that a queued download still knows
// which file to ask for after a restart.
constexpr const char* kCreateWaitDownload =
    "CREATE TABLE IF NOT EXISTS WaitDownloadFileLog (id text, fileID text, name text, parent_id text, hash text, "
    "savepath text, fsize long, modify_time long, uploadType int, waituploadpath text, partitionID int)";
// The queued uploads of the 1.0 schema; kept empty, nothing reads it.
constexpr const char* kCreateLegacyWaitUpload =
    "CREATE TABLE IF NOT EXISTS WaitUploadFileLog (id text, name text, parent_id text, hash text, savepath text, "
    "fsize long, modify_time long, uploadType int, waituploadpath text)";
// Needed only by migrate() when it adds columns to an old history table; createSchema() makes
// neither the legacy table nor these indexes.
constexpr const char* kLegacyIndexes[] = {
    "CREATE INDEX IF NOT EXISTS WaitUploadFileLog_id ON WaitUploadFileLog (id)",
    "CREATE INDEX IF NOT EXISTS WaitUploadFileLog_modify_time ON WaitUploadFileLog (modify_time)",
    "CREATE INDEX IF NOT EXISTS WaitUploadFileLog_uploadType ON WaitUploadFileLog (uploadType)",
};

// A null db and a query without a value both count as 0. Callers may therefore pass db_.get()
// without asking isOpen() first, but they cannot tell "no such row" from "could not ask".
int64_t countOf(platform::Database* db, std::string_view sql, const SqlArgs& args) {
  if (!db) return 0;
  return db->int64ForQuery(sql, args).value_or(0);
}

// Writes the new id into the item and also returns it, so the caller's SQL uses exactly the value
// the item now carries.
std::string recompute(LocalFileItem& item) {
  std::string id = LocalFileItem::generateLocalIDWithPath(item.fileSavePath());
  item.setLocalID(id);
  return id;
}


}  // namespace

// Nothing is thrown or returned for a missing user or a file that will not open; callers learn of
// it through isOpen().
DatabaseManager::DatabaseManager() { openAndPrepare(); }

// Defined here because the header only forward-declares platform::Database, and unique_ptr needs
// the complete type to delete it.
DatabaseManager::~DatabaseManager() = default;

bool DatabaseManager::isOpen() const { return db_ && db_->isOpen(); }

// Every early return before db_ is assigned leaves the manager closed. The member is set only
// after open() has succeeded, so a non-null db_ has been opened.
void DatabaseManager::openAndPrepare() {
  auto user = ResourceManager::sharedManager().userName();
  if (!user) {
    platform::vlog("transfer database: no user signed in");
    return;
  }
  // The user name becomes a folder name under Documents; a name safeJoin gives no path for gets no
  // database.
  auto folder = platform::safeJoin(platform::AppEnvironment::shared().documents(), *user);
  if (!folder) return;
  path_ = *folder / "vond.db";
  if (!platform::FileManager::exists(*folder) && !platform::FileManager::createDirectories(*folder)) return;
  // Has to be asked before open(), which can create the file and would make a new database look
  // like an old one.
  const bool existed = platform::FileManager::exists(path_);
  auto db = std::make_unique<platform::Database>(path_);
  if (!db->open()) return;
  db->setShouldCacheStatements(true);
  db_ = std::move(db);
  // A file without the history table, such as one left behind before its schema was written, is
  // treated as new. The CREATE statements all say IF NOT EXISTS, so tables already there are kept.
  if (!existed || !db_->tableExists("UploadFileLog")) {
    if (createSchema()) ResourceManager::sharedManager().setCurDbVer(static_cast<float>(kSchemaVersion));
    return;
  }
  migrate();
}

// The call stands before "&& ok" so that each statement still runs after an earlier one has
// failed; the other way round, the first failure would skip the rest. The result is true only if
// all succeeded.
bool DatabaseManager::createSchema() {
  bool ok = db_->executeUpdate(kCreateHistory);
  for (const char* sql : kHistoryIndexes) ok = db_->executeUpdate(sql) && ok;
  ok = db_->executeUpdate(kCreateWaitUpload) && ok;
  ok = db_->executeUpdate(kCreateWaitDownload) && ok;
  return ok;
}

// Each file is looked at on its own: the version setting is one for all
// users, so a file that lacks the 1.2 columns or tables is brought up to
// date whatever the setting says.
bool DatabaseManager::migrate() {
  ResourceManager& rm = ResourceManager::sharedManager();
  const bool oldColumns = !db_->columnExists("UploadFileLog", "logType") || !db_->columnExists("UploadFileLog", "localID");
  const bool missingTables = !db_->tableExists("WaitUploadFileLog2") || !db_->tableExists("WaitDownloadFileLog");
  // The version is handed over as a float, and 1.2 as a float is about 1.20000005. The margin of
  // 1e-6 absorbs such rounding, while an older 1.0 or 1.1 still falls below the limit and goes on
  // to the migration.
  if (!oldColumns && !missingTables && static_cast<double>(rm.curDbVer()) >= kSchemaVersion - 1e-6) return true;

  // SQLite puts ALTER and CREATE under the transaction too, so the rollback below restores the old
  // tables as well as the old rows.
  bool ok = db_->beginImmediateTransaction();
  if (oldColumns) {
    platform::vlog("run Db Update Ver 1.0");
    // Each column is checked by itself, because ADD COLUMN fails for a column that already exists
    // and would spoil the whole migration.
    if (!db_->columnExists("UploadFileLog", "logType"))
      ok = db_->executeUpdate("ALTER TABLE UploadFileLog ADD COLUMN logType int") && ok;
    if (!db_->columnExists("UploadFileLog", "localID"))
      ok = db_->executeUpdate("ALTER TABLE UploadFileLog ADD COLUMN localID text") && ok;
    // A newly added column is NULL in the old rows, and NULL matches no "logType = ?" query.
    // Setting 1 makes the rows show up as uploads.
    ok = db_->executeUpdate("UPDATE UploadFileLog SET logType = 1") && ok;
    // All rows are collected first and the result set is closed at the end of the block, so no
    // cursor is walking the table while it is updated. The rowid identifies each row, since
    // nothing declares id unique.
    std::vector<std::pair<int64_t, std::string>> rows;
    {
      auto rs = db_->executeQuery("SELECT rowid, id, savepath FROM UploadFileLog");
      while (rs.next()) rows.emplace_back(rs.longLongIntForColumn("rowid"), rs.stringForColumn("savepath"));
      if (rs.hadError()) ok = false;
    }
    // Uses the same function as recompute(), so later lookups by local id find these migrated
    // rows.
    for (const auto& [rowid, savepath] : rows)
      ok = db_->executeUpdate("UPDATE UploadFileLog SET localID = ? WHERE rowid = ?",
                              {LocalFileItem::generateLocalIDWithPath(savepath), rowid}) &&
           ok;
    ok = db_->executeUpdate(kCreateLegacyWaitUpload) && ok;
    for (const char* sql : kLegacyIndexes) ok = db_->executeUpdate(sql) && ok;
  }
  ok = db_->executeUpdate(kCreateWaitUpload) && ok;
  // A file made by createSchema() has no such table, and a DELETE on a missing table would fail
  // and roll everything back.
  if (db_->tableExists("WaitUploadFileLog")) ok = db_->executeUpdate("DELETE FROM WaitUploadFileLog") && ok;
  ok = db_->executeUpdate(kCreateWaitDownload) && ok;
  if (!ok) {
    db_->rollback();
    platform::vlog("transfer database: migration of %s failed", path_.c_str());
    return false;
  }
  if (!db_->commit()) return false;
  // Raised only after the commit. After a failure the setting stays as it was and the next manager
  // to open the file tries again.
  rm.setCurDbVer(static_cast<float>(kSchemaVersion));
  return true;
}

// ---- Loaders ----

namespace {

// The columns both waiting tables share.
void readWaitRow(platform::ResultSet& rs, LocalFileItem& item) {
  // The ids are left to the callers, because the tables differ: both set the local id from the
  // column id, and the download loader also reads fileID.
  item.setFileName(rs.stringForColumn("name"));
  item.setFileParentID(rs.stringForColumn("parent_id"));
  item.setFileHash(rs.stringForColumn("hash"));
  item.setFileSavePath(rs.stringForColumn("savepath"));
  // SQLite integers are signed 64-bit values, so sizes and times are cast back to the unsigned
  // type the item uses.
  item.setFileSize(static_cast<uint64_t>(rs.longLongIntForColumn("fsize")));
  item.setFileModifyTime(static_cast<uint64_t>(rs.longLongIntForColumn("modify_time")));
  item.setUploadType(rs.intForColumn("uploadType"));
  item.setFileWaitUploadPath(rs.stringForColumn("waituploadpath"));
  item.setPartitionID(rs.intForColumn("partitionID"));
}

}  // namespace

void DatabaseManager::getWaitUploadList(std::vector<LocalFileItemPtr>& list) {
  if (!isOpen()) return;
  auto rs = db_->executeQuery(
      "SELECT id, name, parent_id, hash, savepath, fsize, modify_time, uploadtype, waituploadpath, asset_url, "
      "partitionid FROM WaitUploadFileLog2 ORDER BY modify_time DESC");
  while (rs.next()) {
    auto item = LocalFileItem::create();
    item->setLocalID(rs.stringForColumn("id"));
    readWaitRow(rs, *item);
    auto url = rs.optionalStringForColumn("asset_url");
    item->setStrAssetUrl(url);
    list.push_back(item);
    if (url) {
      // Answered on the main thread; the item is listed before that.
      platform::PhotoLibrary library;
      // Both callbacks hold the item by shared pointer, so it outlives the caller's list if the
      // answer comes late. A failed lookup only leaves the asset null; the item stays listed.
      library.assetForURL(
          *url,
          [item](platform::PhotoAssetPtr a) {
            item->setAsset(a);
            if (a) item->setImageThumbs(a->thumbnail());
          },
          [item](const std::string&) { item->setAsset(nullptr); });
    }
  }
}

void DatabaseManager::getWaitDownloadList(std::vector<LocalFileItemPtr>& list) {
  if (!isOpen()) return;
  auto rs = db_->executeQuery(
      "SELECT id, fileID, name, parent_id, hash, savepath, fsize, modify_time, uploadtype, waituploadpath, "
      "partitionid FROM WaitDownloadFileLog ORDER BY modify_time DESC");
  while (rs.next()) {
    auto item = LocalFileItem::create();
    item->setLocalID(rs.stringForColumn("id"));
    item->setFileID(rs.stringForColumn("fileID"));
    readWaitRow(rs, *item);
    list.push_back(std::move(item));
  }
}

// Only rows with exactly this logType are loaded. Hidden rows carry 2 or 3 and so appear in
// neither history list.
void DatabaseManager::loadHistory(std::vector<LocalFileItemPtr>& list, int logType) {
  if (!isOpen()) return;
  auto rs = db_->executeQuery(
      "SELECT id, localID, name, parent_id, hash, savepath, fsize, modify_time, logType FROM UploadFileLog "
      "WHERE logType = ? ORDER BY modify_time DESC",
      {logType});
  // Column positions once; every row is read by position after that.
  const int cId = rs.columnIndex("id"), cLocal = rs.columnIndex("localID"), cName = rs.columnIndex("name"),
            cParent = rs.columnIndex("parent_id"), cHash = rs.columnIndex("hash"), cSave = rs.columnIndex("savepath"),
            cSize = rs.columnIndex("fsize"), cTime = rs.columnIndex("modify_time"), cLog = rs.columnIndex("logType");
  while (rs.next()) {
    auto item = LocalFileItem::create();
    LocalFileItem& it = *item;  // not shared yet: filled without its lock
    const std::string id = rs.stringForColumn(cId), local = rs.stringForColumn(cLocal),
                      name = rs.stringForColumn(cName), parent = rs.stringForColumn(cParent),
                      hash = rs.stringForColumn(cHash), save = rs.stringForColumn(cSave);
    it.fields_.unshared().texts.assign({{LocalFileItem::kFileID, id},
                                        {LocalFileItem::kLocalID, local},
                                        {LocalFileItem::kFileName, name},
                                        {LocalFileItem::kFileParentID, parent},
                                        {LocalFileItem::kFileHash, hash},
                                        {LocalFileItem::kFileSavePath, save}});
    // Relaxed stores are enough here, as no other thread can see the item before it is put in the
    // list.
    it.fileSize_.store(static_cast<uint64_t>(rs.longLongIntForColumn(cSize)), std::memory_order_relaxed);
    it.fileModifyTime_.store(static_cast<uint64_t>(rs.longLongIntForColumn(cTime)), std::memory_order_relaxed);
    it.logType_.store(rs.intForColumn(cLog), std::memory_order_relaxed);
    list.push_back(std::move(item));
  }
}

void DatabaseManager::getUploadFileList(std::vector<LocalFileItemPtr>& list) { loadHistory(list, LogTypeUpload); }
void DatabaseManager::getDownloadFileList(std::vector<LocalFileItemPtr>& list) {
  loadHistory(list, LogTypeDownload);
}

// ---- Wait tables ----

bool DatabaseManager::insertWaitUploadFileItem(LocalFileItem& item) {
  if (!isOpen()) return false;
  // The id is taken as the item has it, not recomputed, so it must be set beforehand. If it is
  // already queued, the existing row stays untouched and the result is false.
  const std::string id = item.localID();
  if (countOf(db_.get(), "SELECT count(*) FROM WaitUploadFileLog2 WHERE id = ?", {id}) > 0) return false;
  // The asset's URL text, so the asset can be found again after a restart.
  SqlValue url = nullptr;
  // An item without an asset or without URLs stores NULL, which getWaitUploadList reads back as no
  // URL and then skips the lookup. Otherwise the first of the asset's URLs is kept.
  if (auto a = item.asset()) {
    auto urls = a->urls();
    if (!urls.empty()) url = urls.front().second;
  }
  return db_->executeUpdate(
      "INSERT INTO WaitUploadFileLog2 (id, name, parent_id, hash, savepath, fsize, modify_time, uploadType, "
      "waituploadpath, asset_url, partitionID) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {id, item.fileName(), item.fileParentID(), item.fileHash(), item.fileSavePath(), item.fileSize(),
       item.fileModifyTime(), item.uploadType(), item.fileWaitUploadPath(), url, item.partitionID()});
}

// The item's local id is rewritten even when the database is closed; the answer is then false.
bool DatabaseManager::isFileExistInWaitingUploadList(LocalFileItem& item) {
  const std::string id = recompute(item);
  return countOf(db_.get(), "SELECT count(*) FROM WaitUploadFileLog2 WHERE id = ?", {id}) > 0;
}

bool DatabaseManager::removeFromWaitingTableByFileId(const std::string& localId) {
  return isOpen() && db_->executeUpdate("DELETE FROM WaitUploadFileLog2 WHERE id = ?", {localId});
}

bool DatabaseManager::insertWaitDownloadFileItem(LocalFileItem& item) {
  if (!isOpen()) return false;
  // Duplicates are judged by the local id alone, so two queued rows may carry the same fileID.
  const std::string id = item.localID();
  if (countOf(db_.get(), "SELECT count(*) FROM WaitDownloadFileLog WHERE id = ?", {id}) > 0) return false;
  return db_->executeUpdate(
      "INSERT INTO WaitDownloadFileLog (id, fileID, name, parent_id, hash, savepath, fsize, modify_time, "
      "uploadType, waituploadpath, partitionID) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {id, item.fileID(), item.fileName(), item.fileParentID(), item.fileHash(), item.fileSavePath(),
       item.fileSize(), item.fileModifyTime(), item.uploadType(), item.fileWaitUploadPath(), item.partitionID()});
}

bool DatabaseManager::deleteWaitDownloadFileItem(LocalFileItem& item) {
  return isOpen() && db_->executeUpdate("DELETE FROM WaitDownloadFileLog WHERE id = ?", {item.localID()});
}

bool DatabaseManager::removeFromWaitingDownloadByFileId(const std::string& localId) {
  return isOpen() && db_->executeUpdate("DELETE FROM WaitDownloadFileLog WHERE id = ?", {localId});
}

// Only uploadType is written. The row is found by the id of the present save path, so it must have
// been queued under that same id.
bool DatabaseManager::updateWaitUploadFileItem(LocalFileItem& item) {
  const std::string id = recompute(item);
  return isOpen() &&
         db_->executeUpdate("UPDATE WaitUploadFileLog2 SET uploadType = ? WHERE id = ?", {item.uploadType(), id});
}

bool DatabaseManager::updateWaitDownloadFileItem(LocalFileItem& item) {
  const std::string id = recompute(item);
  return isOpen() &&
         db_->executeUpdate("UPDATE WaitDownloadFileLog SET uploadType = ? WHERE id = ?", {item.uploadType(), id});
}

// Deletes by the id the item carries now, without recomputing it, unlike the update above.
bool DatabaseManager::deleteWaitUploadFileItem(LocalFileItem& item) {
  return isOpen() && db_->executeUpdate("DELETE FROM WaitUploadFileLog2 WHERE id = ?", {item.localID()});
}

bool DatabaseManager::isFileExistInWaitingDownloadList(LocalFileItem& item) {
  const std::string id = recompute(item);
  return countOf(db_.get(), "SELECT count(*) FROM WaitDownloadFileLog WHERE id = ?", {id}) > 0;
}

// ---- History ----

namespace {
// Does not look for an existing row: the callers count first and insert only when there is none.
// The item's localID must be final by then, because later lookups depend on it.
bool insertHistory(platform::Database& db, LocalFileItem& item) {
  return db.executeUpdate(
      "INSERT INTO UploadFileLog (id, localID, name, parent_id, hash, savepath, fsize, modify_time, logType) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {item.fileID(), item.localID(), item.fileName(), item.fileParentID(), item.fileHash(), item.fileSavePath(),
       item.fileSize(), item.fileModifyTime(), item.logType()});
}
}  // namespace

bool DatabaseManager::insertUploadFileItem(LocalFileItem& item) {
  if (!isOpen()) return false;
  const std::string id = recompute(item);
  // Hidden rows count as well. If a file's row was hidden with logType 3 and the file is uploaded
  // again with logType 1, the update sets the row back to 1 and it shows again, with the result
  // false because nothing was inserted.
  if (countOf(db_.get(), "SELECT count(*) FROM UploadFileLog WHERE localID = ?", {id}) > 0) {
    updateUploadFileItem(item);
    return false;
  }
  return insertHistory(*db_, item);
}

bool DatabaseManager::finishUploadFileItem(LocalFileItem& item) {
  // An immediate transaction takes SQLite's write lock at once, so no other connection can add a
  // row between the count and the insert below.
  if (!isOpen() || !db_->beginImmediateTransaction()) return false;
  // Done before both statements, so that the wait row and the history row are addressed by the
  // same id.
  const std::string id = recompute(item);
  bool ok = db_->executeUpdate("DELETE FROM WaitUploadFileLog2 WHERE id = ?", {id});
  if (ok)
    ok = countOf(db_.get(), "SELECT count(*) FROM UploadFileLog WHERE localID = ?", {id}) > 0 ? updateUploadFileItem(item)
                                                                                            : insertHistory(*db_, item);
  if (!ok || !db_->commit()) {
    // A failed COMMIT can leave the transaction open, for instance when the database is busy,
    // while other errors have already ended it. Hence the question before rolling back.
    if (db_->inTransaction()) db_->rollback();
    return false;
  }
  return true;
}

bool DatabaseManager::insertDownloadFileItem(LocalFileItem& item) {
  if (!isOpen()) return false;
  // The logType is part of the test, so an upload row for the same local file does not pass for an
  // earlier download. The local id is used as the item carries it.
  if (countOf(db_.get(), "SELECT count(*) FROM UploadFileLog WHERE logType = ? AND localID = ?",
              {item.logType(), item.localID()}) > 0) {
    updateUploadFileItem(item);
    return false;
  }
  return insertHistory(*db_, item);
}

bool DatabaseManager::finishDownloadFileItem(LocalFileItem& item) {
  if (!isOpen() || !db_->beginImmediateTransaction()) return false;
  // The count uses the id the item came with, and either branch runs inside the transaction, so
  // the history row becomes visible to others only together with the removal of the wait row.
  bool ok = countOf(db_.get(), "SELECT count(*) FROM UploadFileLog WHERE logType = ? AND localID = ?",
                    {item.logType(), item.localID()}) > 0
                ? updateUploadFileItem(item)
                : insertHistory(*db_, item);
  // The update recomputes the local id; the wait row is found by the id as it is now.
  if (ok) ok = db_->executeUpdate("DELETE FROM WaitDownloadFileLog WHERE id = ?", {item.localID()});
  if (!ok || !db_->commit()) {
    if (db_->inTransaction()) db_->rollback();
    return false;
  }
  return true;
}

// Writes the type and the time only; name, hash, size and the other columns keep what the insert
// stored.
bool DatabaseManager::updateUploadFileItem(LocalFileItem& item) {
  const std::string id = recompute(item);
  return isOpen() && db_->executeUpdate("UPDATE UploadFileLog SET logType = ?, modify_time = ? WHERE localID = ?",
                                        {item.logType(), item.fileModifyTime(), id});
}

bool DatabaseManager::removeByFileId(const std::string& fileId) {
  // In this table id is the item's fileID, so every history row of that file goes, whatever its
  // local copy.
  return isOpen() && db_->executeUpdate("DELETE FROM UploadFileLog WHERE id = ?", {fileId});
}

bool DatabaseManager::removeByLocalId(const std::string& localId) {
  return isOpen() && db_->executeUpdate("DELETE FROM UploadFileLog WHERE localID = ?", {localId});
}

bool DatabaseManager::removeDownloadByLocalId(const std::string& localId) {
  return isOpen() && db_->executeUpdate("DELETE FROM UploadFileLog WHERE localID = ? AND logType = ?",
                                        {localId, int32_t{LogTypeDownload}});
}

void DatabaseManager::getUploadFileNameDict(std::map<std::string, std::string>& dict) {
  if (!isOpen()) return;
  // The low bit marks an upload: 1 and 3 pass, 0 and 2 do not. Rows with the same name end up as
  // one key.
  auto rs = db_->executeQuery("SELECT name FROM UploadFileLog WHERE (logType & 1) = 1");
  while (rs.next()) dict[rs.stringForColumn("name")] = "";
}

// Hiding adds 2 and keeps the low bit, so the direction survives: 0 becomes 2 and 1 becomes 3. A
// second call finds nothing left to change. Both updates run even if the first one fails.
bool DatabaseManager::updateLogTypeState() {
  if (!isOpen()) return false;
  bool a = db_->executeUpdate("UPDATE UploadFileLog SET logType = 2 WHERE logType = 0");
  bool b = db_->executeUpdate("UPDATE UploadFileLog SET logType = 3 WHERE logType = 1");
  return a && b;
}

// The table holds both directions, so the download history and the hidden rows go too; the wait
// tables are not touched.
bool DatabaseManager::removeAllObjectsInUploadList() {
  return isOpen() && db_->executeUpdate("DELETE FROM UploadFileLog");
}

// Only visible downloads count, since a hidden one has logType 2. The item's local id is used as
// it stands.
bool DatabaseManager::isFileExistInDownloadList(LocalFileItem& item) {
  return countOf(db_.get(), "SELECT count(*) FROM UploadFileLog WHERE logType = 0 AND localID = ?",
                 {item.localID()}) > 0;
}

// Asks the tables one after another and stops at the first hit. Hidden history rows count too, and
// a closed database answers false.
bool DatabaseManager::fileExistInDatabase(const std::string& name) {
  for (const char* sql : {"SELECT count(*) FROM WaitUploadFileLog2 WHERE name = ?",
                          "SELECT count(*) FROM UploadFileLog WHERE name = ?",
                          "SELECT count(*) FROM WaitDownloadFileLog WHERE name = ?"})
    if (countOf(db_.get(), sql, {name}) > 0) return true;
  return false;
}

}  // namespace vond
