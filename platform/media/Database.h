#pragma once
// A small wrapper over one SQLite connection. Values always travel as bound
// parameters ("?" placeholders), never spliced into the SQL text. A statement
// that finds the file busy or locked by another connection is retried after
// short waits until busyRetryTimeout() has passed, then fails with a log line.
// A connection belongs to its owner and is used on the thread that opened it.
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace vond::platform {

// One parameter value: null, a 64-bit integer, a double or a text.
class SqlValue {
 public:
  using Storage = std::variant<std::nullptr_t, int64_t, double, std::string>;
  SqlValue() : v_(nullptr) {}
  SqlValue(std::nullptr_t) : v_(nullptr) {}
  SqlValue(int32_t i) : v_(int64_t{i}) {}
  SqlValue(int64_t i) : v_(i) {}
  SqlValue(uint32_t i) : v_(int64_t{i}) {}
  SqlValue(long long i) : v_(static_cast<int64_t>(i)) {}
  SqlValue(uint64_t i) : v_(static_cast<int64_t>(i)) {}  // sizes; stored as signed 64-bit
  SqlValue(bool b) : v_(int64_t{b ? 1 : 0}) {}
  SqlValue(double d) : v_(d) {}
  SqlValue(std::string s) : v_(std::move(s)) {}
  SqlValue(std::string_view s) : v_(std::string(s)) {}
  SqlValue(const char* s) : v_(s ? Storage(std::string(s)) : Storage(nullptr)) {}
  // An absent optional text binds as null.
  SqlValue(const std::optional<std::string>& s) : v_(s ? Storage(*s) : Storage(nullptr)) {}
  const Storage& storage() const { return v_; }
  bool isNull() const { return std::holds_alternative<std::nullptr_t>(v_); }

 private:
  Storage v_;
};

using SqlArgs = std::vector<SqlValue>;

class Database;
struct CachedStatement;

// Rows of one query. It steps the statement it was given; when it is closed
// (or destroyed) the statement goes back to the connection's cache. A result
// set must not be used after its Database is closed (it then reads as ended).
class ResultSet {
 public:
  ResultSet() = default;
  ~ResultSet();
  ResultSet(ResultSet&& o) noexcept;
  ResultSet& operator=(ResultSet&& o) noexcept;
  ResultSet(const ResultSet&) = delete;
  ResultSet& operator=(const ResultSet&) = delete;

  // False when the query failed to start (no statement at all).
  bool isValid() const { return stmt_ != nullptr; }
  // Steps to the next row; false at the end or on an error (hadError()).
  bool next();
  bool hadError() const { return error_; }
  void close();

  int columnCount() const;
  std::string columnName(int index) const;
  // Index of a result column by name, ignoring case; -1 when absent.
  int columnIndex(std::string_view name) const;

  // By column name (ignoring case) or index. A null or absent column reads
  // as "" or 0.
  bool columnIsNull(std::string_view name) const;
  std::string stringForColumn(std::string_view name) const;
  std::optional<std::string> optionalStringForColumn(std::string_view name) const;  // nullopt for null
  int64_t longLongIntForColumn(std::string_view name) const;
  int32_t intForColumn(std::string_view name) const;
  double doubleForColumn(std::string_view name) const;
  bool boolForColumn(std::string_view name) const { return longLongIntForColumn(name) != 0; }

  bool columnIsNull(int index) const;
  std::string stringForColumn(int index) const;
  std::optional<std::string> optionalStringForColumn(int index) const;
  int64_t longLongIntForColumn(int index) const;
  int32_t intForColumn(int index) const;
  double doubleForColumn(int index) const;

 private:
  friend class Database;
  explicit ResultSet(std::shared_ptr<CachedStatement> stmt);
  bool hasRow(int index) const;
  void buildColumnMap() const;

  std::shared_ptr<CachedStatement> stmt_;
  bool row_ = false;
  bool done_ = false;
  bool error_ = false;
  mutable std::map<std::string, int> columns_;  // lower-cased name -> index
  mutable bool columnsBuilt_ = false;
};

class Database {
 public:
  explicit Database(std::filesystem::path file);
  ~Database();  // closes
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Opens the file, creating it when absent (its folder must exist).
  bool open();
  bool close();
  bool isOpen() const { return db_ != nullptr; }

  void setShouldCacheStatements(bool on);
  bool shouldCacheStatements() const { return cache_; }
  // How long a busy or locked database is retried before a statement fails.
  void setBusyRetryTimeout(double seconds) { busyTimeout_ = seconds; }
  double busyRetryTimeout() const { return busyTimeout_; }

  // One statement with its parameters; true when it ran to completion.
  bool executeUpdate(std::string_view sql, const SqlArgs& args = {});
  bool executeUpdate(std::string_view sql, std::initializer_list<SqlValue> args) {
    return executeUpdate(sql, SqlArgs(args));
  }
  // One query; check next() for rows. An invalid result set when the
  // statement could not be prepared or the parameters do not fit it.
  ResultSet executeQuery(std::string_view sql, const SqlArgs& args = {});
  ResultSet executeQuery(std::string_view sql, std::initializer_list<SqlValue> args) {
    return executeQuery(sql, SqlArgs(args));
  }
  // The first column of the first row as an integer (counts); nullopt when
  // the query fails or yields no row.
  std::optional<int64_t> int64ForQuery(std::string_view sql, const SqlArgs& args = {});
  // Several statements without parameters (schema scripts).
  bool executeStatements(std::string_view sql);

  bool beginTransaction();           // deferred
  bool beginImmediateTransaction();  // takes the write lock at once
  bool commit();
  bool rollback();
  bool inTransaction() const;

  bool tableExists(std::string_view table);
  bool columnExists(std::string_view table, std::string_view column);

  int64_t lastInsertRowId() const;
  int changes() const;
  int lastErrorCode() const;
  std::string lastErrorMessage() const;

  // Empties the statement cache; statements that result sets still use are
  // finalized when those close.
  void clearCachedStatements();

 private:
  friend class ResultSet;
  std::shared_ptr<CachedStatement> prepare(std::string_view sql, const SqlArgs& args);
  bool bindAll(sqlite3_stmt* stmt, const SqlArgs& args, std::string_view sql);
  void release(const std::shared_ptr<CachedStatement>& stmt);
  // sqlite3_step with the busy retry; returns the last result code.
  int stepWithRetry(sqlite3_stmt* stmt, std::string_view what);
  bool waitWhileBusy(double started, int attempt, int rc, std::string_view what);
  void checkThread(const char* op);

  std::filesystem::path path_;
  sqlite3* db_ = nullptr;
  bool cache_ = false;
  double busyTimeout_ = 4.0;
  std::thread::id owner_;
  bool warnedThread_ = false;
  std::map<std::string, std::vector<std::shared_ptr<CachedStatement>>, std::less<>> cached_;
  std::vector<std::weak_ptr<CachedStatement>> live_;  // every statement handed out
};

}  // namespace vond::platform
