/*
 * Runs SQL on one SQLite connection and hands rows back through result sets. executeUpdate and
 * executeQuery go through prepare, which reuses an idle cached statement or compiles a new one,
 * binds the arguments and marks it in use; stepWithRetry then steps it, and release puts it back
 * or finalizes it. A ResultSet shares ownership of its statement while live_ holds weak
 * references, so close can finalize statements that result sets still hold. executeStatements
 * bypasses the cache and compiles its script piece by piece.
 */
#include "platform/media/Database.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <chrono>

#include "platform/core/Log.h"

namespace vond::platform {

// One compiled statement, shared by the cache and whoever is running it. stmt is null once
// finalized; code that finalizes it early must null it, or the destructor would finalize it a
// second time.
struct CachedStatement {
  sqlite3_stmt* stmt = nullptr;
  Database* owner = nullptr;  // cleared when the connection closes
  std::string sql;
  // Set by prepare and cleared by release. The same SQL started again while a result set is still
  // reading gets a second statement instead of resetting the first.
  bool inUse = false;
  bool cached = false;
  ~CachedStatement() {
    if (stmt) sqlite3_finalize(stmt);
  }
};

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// SQL text for log lines: values are never part of it, but keep lines short.
std::string shortSql(std::string_view sql) {
  std::string s(sql.substr(0, 160));
  std::replace(s.begin(), s.end(), '\n', ' ');
  return s;
}

double monotonicSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Extended result codes keep the primary code in their low byte: SQLITE_BUSY_SNAPSHOT is 517, and
// 517 & 0xff is 5, SQLITE_BUSY. The mask makes such variants count as busy too.
bool isBusy(int rc) {
  int primary = rc & 0xff;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

}  // namespace

// ---- ResultSet ----

ResultSet::ResultSet(std::shared_ptr<CachedStatement> stmt) : stmt_(std::move(stmt)) {}

ResultSet::~ResultSet() { close(); }

ResultSet::ResultSet(ResultSet&& o) noexcept
    : stmt_(std::move(o.stmt_)),
      row_(o.row_),
      done_(o.done_),
      error_(o.error_),
      columns_(std::move(o.columns_)),
      columnsBuilt_(o.columnsBuilt_) {
  o.row_ = false;
  o.done_ = true;
}

ResultSet& ResultSet::operator=(ResultSet&& o) noexcept {
  if (this != &o) {
    close();
    stmt_ = std::move(o.stmt_);
    row_ = o.row_;
    done_ = o.done_;
    error_ = o.error_;
    columns_ = std::move(o.columns_);
    columnsBuilt_ = o.columnsBuilt_;
    o.row_ = false;
    o.done_ = true;
  }
  return *this;
}

// Closing twice does nothing, as the first call empties stmt_. The local pointer keeps the
// statement alive during release, and a null owner means the statement is already finalized.
void ResultSet::close() {
  if (!stmt_) return;
  std::shared_ptr<CachedStatement> s = std::move(stmt_);
  stmt_.reset();
  row_ = false;
  done_ = true;
  if (s->owner) s->owner->release(s);
}

bool ResultSet::next() {
  row_ = false;
  // done_ prevents a further step, because sqlite3_step on a finished statement would start the
  // query over and yield its first row again.
  if (!stmt_ || done_ || !stmt_->stmt || !stmt_->owner) return false;
  int rc = stmt_->owner->stepWithRetry(stmt_->stmt, stmt_->sql);
  if (rc == SQLITE_ROW) {
    row_ = true;
    return true;
  }
  done_ = true;
  if (rc != SQLITE_DONE) error_ = true;
  return false;
}

int ResultSet::columnCount() const {
  return stmt_ && stmt_->stmt ? sqlite3_column_count(stmt_->stmt) : 0;
}

std::string ResultSet::columnName(int index) const {
  if (!stmt_ || !stmt_->stmt || index < 0 || index >= columnCount()) return "";
  const char* n = sqlite3_column_name(stmt_->stmt, index);
  return n ? n : "";
}

void ResultSet::buildColumnMap() const {
  if (columnsBuilt_) return;
  columnsBuilt_ = true;
  int n = columnCount();
  for (int i = 0; i < n; ++i) columns_.emplace(lower(columnName(i)), i);  // first of duplicates wins
}

int ResultSet::columnIndex(std::string_view name) const {
  buildColumnMap();
  auto it = columns_.find(lower(name));
  return it == columns_.end() ? -1 : it->second;
}

// Gate for the value getters: before the first next(), after the last row and for index -1 from an
// unknown name it is false, so columnIsNull answers true and the getters return their empty value
// without touching SQLite.
bool ResultSet::hasRow(int index) const {
  return row_ && stmt_ && stmt_->stmt && index >= 0 && index < columnCount();
}

bool ResultSet::columnIsNull(int index) const {
  return !hasRow(index) || sqlite3_column_type(stmt_->stmt, index) == SQLITE_NULL;
}

std::optional<std::string> ResultSet::optionalStringForColumn(int index) const {
  if (columnIsNull(index)) return std::nullopt;
  // sqlite3_column_text comes first because it may convert the value to UTF-8 text;
  // sqlite3_column_bytes then gives the length of that text. Using the length keeps embedded zero
  // bytes.
  const unsigned char* t = sqlite3_column_text(stmt_->stmt, index);
  int len = sqlite3_column_bytes(stmt_->stmt, index);
  if (!t) return std::string();
  return std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(len));
}

std::string ResultSet::stringForColumn(int index) const {
  return optionalStringForColumn(index).value_or(std::string());
}

int64_t ResultSet::longLongIntForColumn(int index) const {
  return columnIsNull(index) ? 0 : sqlite3_column_int64(stmt_->stmt, index);
}

int32_t ResultSet::intForColumn(int index) const {
  return static_cast<int32_t>(longLongIntForColumn(index));
}

double ResultSet::doubleForColumn(int index) const {
  return columnIsNull(index) ? 0.0 : sqlite3_column_double(stmt_->stmt, index);
}

bool ResultSet::columnIsNull(std::string_view name) const { return columnIsNull(columnIndex(name)); }
std::string ResultSet::stringForColumn(std::string_view name) const { return stringForColumn(columnIndex(name)); }
std::optional<std::string> ResultSet::optionalStringForColumn(std::string_view name) const {
  return optionalStringForColumn(columnIndex(name));
}
int64_t ResultSet::longLongIntForColumn(std::string_view name) const {
  return longLongIntForColumn(columnIndex(name));
}
int32_t ResultSet::intForColumn(std::string_view name) const { return intForColumn(columnIndex(name)); }
double ResultSet::doubleForColumn(std::string_view name) const { return doubleForColumn(columnIndex(name)); }

// ---- Database ----

Database::Database(std::filesystem::path file) : path_(std::move(file)) {}

Database::~Database() { close(); }

bool Database::open() {
  if (db_) return true;
  owner_ = std::this_thread::get_id();
  warnedThread_ = false;
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    vlog("database: cannot open %s: %s", path_.c_str(), db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    if (db) sqlite3_close(db);
    return false;
  }
  db_ = db;
  return true;
}

bool Database::close() {
  if (!db_) return true;
  // Every statement handed out, cached or held by a live result set, is
  // finalized here so the connection can close.
  for (auto& w : live_) {
    if (auto s = w.lock()) {
      if (s->stmt) sqlite3_finalize(s->stmt);
      // Nulling both fields detaches result sets that outlive the connection: next() then returns
      // false, and their close() has no owner to call.
      s->stmt = nullptr;
      s->owner = nullptr;
    }
  }
  live_.clear();
  cached_.clear();
  // sqlite3_close refuses while statements remain unfinalized, hence the loop above. If it still
  // fails, the message is read before sqlite3_close_v2 gives up the handle, and the result is
  // false although the Database counts as closed.
  int rc = sqlite3_close(db_);
  if (rc != SQLITE_OK) {
    vlog("database: close of %s failed: %s", path_.c_str(), sqlite3_errmsg(db_));
    sqlite3_close_v2(db_);
  }
  db_ = nullptr;
  return rc == SQLITE_OK;
}

void Database::setShouldCacheStatements(bool on) {
  cache_ = on;
  if (!on) clearCachedStatements();
}

// Idle statements lose their last owner when the map is cleared, and their destructor finalizes
// them. For one still in use, the cleared flag tells release to finalize it rather than keep it.
void Database::clearCachedStatements() {
  for (auto& [sql, list] : cached_) {
    for (auto& s : list) s->cached = false;
  }
  cached_.clear();
}

void Database::checkThread(const char* op) {
  if (warnedThread_ || std::this_thread::get_id() == owner_) return;
  warnedThread_ = true;
  vlog("database: %s of %s on a thread other than the one that opened it", op, path_.c_str());
}

// One pause of a retry loop; false tells the caller to give up. The time is checked before
// sleeping, so a timeout of 0 fails at the first busy answer.
bool Database::waitWhileBusy(double started, int attempt, int rc, std::string_view what) {
  if (monotonicSeconds() - started >= busyTimeout_) {
    vlog("database: %s busy for %.1f s, giving up (%d): %s", path_.filename().c_str(), busyTimeout_, rc,
         shortSql(what).c_str());
    return false;
  }
  // Short waits at first, so a lock released at once costs little.
  int micros = std::min(20 << std::min(attempt, 9), 10000);
  // The wait doubles from 20 microseconds: attempt 1 gives 40 and attempt 8 gives 5120, while
  // attempt 9 gives 10240, cut to 10000. Capping the shift at 9 keeps it from overflowing in a
  // long wait.
  std::this_thread::sleep_for(std::chrono::microseconds(micros));
  return true;
}

// Errors other than busy or locked are logged and returned at once. A busy code in the result
// means that the retry time ran out.
int Database::stepWithRetry(sqlite3_stmt* stmt, std::string_view what) {
  double started = monotonicSeconds();
  for (int attempt = 0;; ++attempt) {
    int rc = sqlite3_step(stmt);
    if (!isBusy(rc)) {
      if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        vlog("database: error %d (%s): %s", rc, sqlite3_errmsg(db_), shortSql(what).c_str());
      }
      return rc;
    }
    if (!waitWhileBusy(started, attempt, rc, what)) return rc;
  }
}

bool Database::bindAll(sqlite3_stmt* stmt, const SqlArgs& args, std::string_view sql) {
  int expected = sqlite3_bind_parameter_count(stmt);
  if (expected != static_cast<int>(args.size())) {
    vlog("database: statement takes %d parameters, %zu given: %s", expected, args.size(), shortSql(sql).c_str());
    return false;
  }
  for (size_t i = 0; i < args.size(); ++i) {
    int idx = static_cast<int>(i) + 1;
    int rc = SQLITE_OK;
    const auto& v = args[i].storage();
    if (const auto* s = std::get_if<std::string>(&v)) {
      // SQLITE_TRANSIENT makes SQLite copy the text. The arguments of executeQuery may be gone by
      // the time its result set is stepped, so a mere pointer would dangle.
      rc = sqlite3_bind_text64(stmt, idx, s->data(), s->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    } else if (const auto* n = std::get_if<int64_t>(&v)) {
      rc = sqlite3_bind_int64(stmt, idx, *n);
    } else if (const auto* d = std::get_if<double>(&v)) {
      rc = sqlite3_bind_double(stmt, idx, *d);
    } else {
      rc = sqlite3_bind_null(stmt, idx);
    }
    if (rc != SQLITE_OK) {
      vlog("database: binding parameter %d failed (%d): %s", idx, rc, shortSql(sql).c_str());
      return false;
    }
  }
  return true;
}

// Returns a statement bound and marked in use, which the caller has to pass to release, directly
// or through a ResultSet; null means a logged failure with nothing to release.
std::shared_ptr<CachedStatement> Database::prepare(std::string_view sql, const SqlArgs& args) {
  if (!db_) {
    vlog("database: %s is not open", path_.c_str());
    return nullptr;
  }
  checkThread("statement");
  std::shared_ptr<CachedStatement> s;
  if (cache_) {
    auto it = cached_.find(sql);
    if (it != cached_.end()) {
      for (auto& c : it->second) {
        if (!c->inUse && c->stmt) {
          s = c;
          break;
        }
      }
    }
  }
  if (!s) {
    sqlite3_stmt* raw = nullptr;
    double started = monotonicSeconds();
    for (int attempt = 0;; ++attempt) {
      int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &raw, nullptr);
      if (rc == SQLITE_OK) break;
      if (raw) sqlite3_finalize(raw);
      raw = nullptr;
      if (!isBusy(rc) || !waitWhileBusy(started, attempt, rc, sql)) {
        if (!isBusy(rc)) vlog("database: cannot prepare (%d: %s): %s", rc, sqlite3_errmsg(db_), shortSql(sql).c_str());
        return nullptr;
      }
    }
    if (!raw) {  // only white space or a comment
      vlog("database: empty statement");
      return nullptr;
    }
    s = std::make_shared<CachedStatement>();
    s->stmt = raw;
    s->owner = this;
    s->sql = std::string(sql);
    live_.erase(std::remove_if(live_.begin(), live_.end(), [](const auto& w) { return w.expired(); }), live_.end());
    live_.push_back(s);
    if (cache_) {
      s->cached = true;
      cached_[s->sql].push_back(s);
    }
  }
  s->inUse = true;
  sqlite3_reset(s->stmt);
  sqlite3_clear_bindings(s->stmt);
  if (!bindAll(s->stmt, args, sql)) {
    // Clears the in-use mark of a cached statement, which otherwise could not be lent again; an
    // uncached one is finalized.
    release(s);
    return nullptr;
  }
  return s;
}

void Database::release(const std::shared_ptr<CachedStatement>& s) {
  if (!s) return;
  s->inUse = false;
  if (!s->stmt) return;
  // An unfinished query holds its read lock until it is reset, so this must happen even for a
  // statement that stays cached. Clearing the bindings drops the copied texts.
  sqlite3_reset(s->stmt);
  sqlite3_clear_bindings(s->stmt);
  if (!s->cached) {
    sqlite3_finalize(s->stmt);
    s->stmt = nullptr;
    s->owner = nullptr;
  }
}

bool Database::executeUpdate(std::string_view sql, const SqlArgs& args) {
  auto s = prepare(sql, args);
  if (!s) return false;
  int rc;
  // A statement that yields rows (a pragma) is run to its end.
  while ((rc = stepWithRetry(s->stmt, sql)) == SQLITE_ROW) {
  }
  release(s);
  return rc == SQLITE_DONE;
}

ResultSet Database::executeQuery(std::string_view sql, const SqlArgs& args) {
  auto s = prepare(sql, args);
  if (!s) return ResultSet();
  return ResultSet(std::move(s));
}

std::optional<int64_t> Database::int64ForQuery(std::string_view sql, const SqlArgs& args) {
  ResultSet rs = executeQuery(sql, args);
  if (!rs.next()) return std::nullopt;
  return rs.longLongIntForColumn(0);
}

// Runs the script one statement at a time and stops at the first failure. What ran earlier is not
// undone here, so a caller that needs all or nothing opens a transaction first.
bool Database::executeStatements(std::string_view sql) {
  if (!db_) {
    vlog("database: %s is not open", path_.c_str());
    return false;
  }
  checkThread("statements");
  std::string text(sql);
  const char* p = text.c_str();
  const char* end = p + text.size();
  while (p < end) {
    sqlite3_stmt* st = nullptr;
    const char* tail = nullptr;
    double started = monotonicSeconds();
    int rc;
    for (int attempt = 0;; ++attempt) {
      rc = sqlite3_prepare_v2(db_, p, static_cast<int>(end - p), &st, &tail);
      if (!isBusy(rc) || !waitWhileBusy(started, attempt, rc, p)) break;
    }
    if (rc != SQLITE_OK) {
      vlog("database: cannot prepare (%d: %s): %s", rc, sqlite3_errmsg(db_), shortSql(p).c_str());
      if (st) sqlite3_finalize(st);
      return false;
    }
    if (st) {
      while ((rc = stepWithRetry(st, p)) == SQLITE_ROW) {
      }
      sqlite3_finalize(st);
      if (rc != SQLITE_DONE) return false;
    }
    // tail points behind the statement just compiled; without progress the loop would not end.
    if (!tail || tail <= p) break;
    p = tail;
  }
  return true;
}

bool Database::beginTransaction() { return executeUpdate("begin deferred transaction"); }
bool Database::beginImmediateTransaction() { return executeUpdate("begin immediate transaction"); }
bool Database::commit() { return executeUpdate("commit transaction"); }
bool Database::rollback() { return executeUpdate("rollback transaction"); }
bool Database::inTransaction() const { return db_ && !sqlite3_get_autocommit(db_); }

bool Database::tableExists(std::string_view table) {
  auto n = int64ForQuery("select count(*) from sqlite_master where type = 'table' and lower(name) = lower(?)",
                         {SqlValue(table)});
  return n.value_or(0) > 0;
}

bool Database::columnExists(std::string_view table, std::string_view column) {
  auto n = int64ForQuery("select count(*) from pragma_table_info(?) where lower(name) = lower(?)",
                         {SqlValue(table), SqlValue(column)});
  return n.value_or(0) > 0;
}

int64_t Database::lastInsertRowId() const { return db_ ? sqlite3_last_insert_rowid(db_) : 0; }
int Database::changes() const { return db_ ? sqlite3_changes(db_) : 0; }
int Database::lastErrorCode() const { return db_ ? sqlite3_errcode(db_) : SQLITE_MISUSE; }
std::string Database::lastErrorMessage() const { return db_ ? sqlite3_errmsg(db_) : "not open"; }

}  // namespace vond::platform
