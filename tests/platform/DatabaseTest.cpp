// The SQLite wrapper on real database files in a temporary folder.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <thread>

#include "tests/platform/MediaTestSupport.h"
#include "platform/media/Database.h"

namespace vond::platform {
namespace {

using testing_media::LogCapture;
using testing_media::TempDir;

// Each test gets its own fixture object, and with it a fresh folder and an empty database file.
// The member order matters: file_ is built from dir_ and db_ from file_, and destruction runs the
// other way, so the connection goes before the folder object does.
class DatabaseTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes the framework skip the test body, so the tests can take an open
  // database for granted.
  void SetUp() override { ASSERT_TRUE(db_.open()); }
  TempDir dir_;
  std::filesystem::path file_ = dir_.path() / "test.db";
  Database db_{file_};
};

TEST_F(DatabaseTest, HostileTextsAndNumbersRoundTripAsParameters) {
  ASSERT_TRUE(db_.executeStatements(
      "create table x (a text);"
      "create table t (name text, big long, small int, ratio double, extra text);"));
  const std::string texts[] = {
      "O'Brien",
      "\"quoted\" and 'single'",
      "'; DROP TABLE x;--",
      "Robert'); DROP TABLE t; --",
      "back\\slash % _ ? :name @p $v",
      "中文文件名.jpg",
      "emoji \xF0\x9F\x93\xB7 and accents \xC3\xA9\xC3\xA8",
      std::string(20000, 'z'),
      "",
  };
  // All nine rows use the same insert text, so with the cache on a value left bound from the row
  // before would show up in the comparison below.
  db_.setShouldCacheStatements(true);
  // Stays near the top of the 64-bit range (row 1 stores 9223372036854775799), where a detour
  // through a double would lose the last digits.
  int64_t big = std::numeric_limits<int64_t>::max() - 7;
  for (size_t i = 0; i < std::size(texts); ++i) {
    ASSERT_TRUE(db_.executeUpdate("insert into t (name, big, small, ratio, extra) values (?, ?, ?, ?, ?)",
                                  {texts[i], big - static_cast<int64_t>(i), int32_t{-2000000000} + static_cast<int32_t>(i),
                                   0.25 + static_cast<double>(i), nullptr}))
        << i;
  }
  // Two of the texts name these tables in a drop statement; a value run as SQL would show up here
  // as a missing table.
  EXPECT_TRUE(db_.tableExists("x"));
  EXPECT_TRUE(db_.tableExists("t"));
  size_t seen = 0;
  // Rows are only added, so rowid order is insertion order and the counter can serve as the index
  // into texts.
  ResultSet rs = db_.executeQuery("select rowid, * from t order by rowid");
  ASSERT_TRUE(rs.isValid());
  while (rs.next()) {
    // Must stay ahead of the comparisons: a surplus row would otherwise index past the end of the
    // array.
    ASSERT_LT(seen, std::size(texts));
    EXPECT_EQ(rs.stringForColumn("name"), texts[seen]);
    EXPECT_EQ(rs.longLongIntForColumn("big"), big - static_cast<int64_t>(seen));
    EXPECT_EQ(rs.intForColumn("small"), -2000000000 + static_cast<int32_t>(seen));
    EXPECT_DOUBLE_EQ(rs.doubleForColumn("ratio"), 0.25 + static_cast<double>(seen));
    EXPECT_TRUE(rs.columnIsNull("extra"));
    ++seen;
  }
  // The loop ends on the first false from next(). This check and the row count tell a complete
  // read from one cut short.
  EXPECT_FALSE(rs.hadError());
  EXPECT_EQ(seen, std::size(texts));
  // The texts also work as the values of a where clause.
  EXPECT_EQ(db_.int64ForQuery("select count(*) from t where name = ?", {texts[2]}), 1);
  // Bound as one value, the text equals no stored name, although it begins with one that is
  // stored.
  EXPECT_EQ(db_.int64ForQuery("select count(*) from t where name = ?", {"O'Brien' or '1'='1"}), 0);
}

TEST_F(DatabaseTest, ColumnsAreFoundByNameWithoutRegardToCaseAndNullsReadEmpty) {
  ASSERT_TRUE(db_.executeUpdate("create table w (id text, partitionID int, fsize long, note text)"));
  // 5000000000 does not fit in 32 bits, so fsize comes back right only if both the binding and the
  // read are 64 bits wide.
  ASSERT_TRUE(db_.executeUpdate("insert into w (id, partitionID, fsize, note) values (?, ?, ?, ?)",
                                {"a", 3, int64_t{5000000000}, nullptr}));
  ResultSet rs = db_.executeQuery("select id, partitionid, FSIZE, note from w");
  ASSERT_TRUE(rs.next());
  EXPECT_EQ(rs.intForColumn("partitionID"), 3);
  EXPECT_EQ(rs.intForColumn("PARTITIONID"), 3);
  EXPECT_EQ(rs.longLongIntForColumn("fsize"), 5000000000);
  EXPECT_EQ(rs.stringForColumn("ID"), "a");
  // Null and absent columns read as empty values.
  EXPECT_EQ(rs.stringForColumn("note"), "");
  // stringForColumn gives "" for a null; the optional form is the one that keeps a null apart from
  // a stored empty text.
  EXPECT_FALSE(rs.optionalStringForColumn("note").has_value());
  EXPECT_EQ(rs.longLongIntForColumn("note"), 0);
  EXPECT_EQ(rs.stringForColumn("no_such_column"), "");
  EXPECT_EQ(rs.intForColumn("no_such_column"), 0);
  // Not found has to be -1, because 0 is the index of the first column.
  EXPECT_EQ(rs.columnIndex("nothing"), -1);
  EXPECT_FALSE(rs.next());
  // Reading after the end gives empty values, not stale ones.
  EXPECT_EQ(rs.stringForColumn("id"), "");

  EXPECT_TRUE(db_.columnExists("w", "PartitionId"));
  EXPECT_FALSE(db_.columnExists("w", "logType"));
  EXPECT_FALSE(db_.columnExists("missing_table", "id"));
}

TEST_F(DatabaseTest, WrongParameterCountsAndBadSqlFailWithoutRunning) {
  ASSERT_TRUE(db_.executeUpdate("create table t (a text, b text)"));
  LogCapture log;
  // SQLite treats an unbound parameter as NULL, so one value for two marks would store a
  // half-filled row if the counts were not compared before the statement runs.
  EXPECT_FALSE(db_.executeUpdate("insert into t (a, b) values (?, ?)", {"only one"}));
  EXPECT_FALSE(db_.executeUpdate("insert into t (a, b) values (?, ?)", {"1", "2", "3"}));
  EXPECT_FALSE(db_.executeQuery("select * from t where a = ?").isValid());
  EXPECT_FALSE(db_.executeUpdate("insert into nowhere values (1)"));
  EXPECT_TRUE(log.contains("parameters"));
  // None of the refused inserts may have left a row, not even the one whose first value could have
  // been bound.
  EXPECT_EQ(db_.int64ForQuery("select count(*) from t"), 0);
}

TEST_F(DatabaseTest, CachedStatementsServeNestedQueriesOfTheSameText) {
  db_.setShouldCacheStatements(true);
  ASSERT_TRUE(db_.executeUpdate("create table t (k int, v text)"));
  // Stores the pairs (0, "0"), (1, "10") and (2, "20"), so that each value tells which row was
  // read.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(db_.executeUpdate("insert into t (k, v) values (?, ?)", {i, std::to_string(i * 10)}));
  const char* q = "select v from t where k >= ? order by k";
  // The outer query walks all three rows while each inner one finds only k = 2, hence "0/20",
  // "10/20", "20/20". If both used one statement, binding 2 for the inner query would disturb the
  // outer walk.
  ResultSet outer = db_.executeQuery(q, {0});
  std::vector<std::string> pairs;
  while (outer.next()) {
    // The same text while the outer statement is still stepping.
    ResultSet inner = db_.executeQuery(q, {2});
    ASSERT_TRUE(inner.next());
    pairs.push_back(outer.stringForColumn("v") + "/" + inner.stringForColumn("v"));
  }
  EXPECT_EQ(pairs, (std::vector<std::string>{"0/20", "10/20", "20/20"}));
  // A closed result set's statement is reused with fresh bindings.
  outer.close();
  // With 1 bound the first row is "10"; a binding left from the earlier queries would give "0" or
  // "20" instead.
  ResultSet again = db_.executeQuery(q, {1});
  ASSERT_TRUE(again.next());
  EXPECT_EQ(again.stringForColumn(0), "10");
}

TEST_F(DatabaseTest, TransactionsCommitAndRollBack) {
  ASSERT_TRUE(db_.executeUpdate("create table t (a int)"));
  ASSERT_TRUE(db_.beginTransaction());
  EXPECT_TRUE(db_.inTransaction());
  ASSERT_TRUE(db_.executeUpdate("insert into t values (?)", {1}));
  ASSERT_TRUE(db_.rollback());
  EXPECT_FALSE(db_.inTransaction());
  EXPECT_EQ(db_.int64ForQuery("select count(*) from t"), 0);
  ASSERT_TRUE(db_.beginImmediateTransaction());
  ASSERT_TRUE(db_.executeUpdate("insert into t values (?)", {2}));
  ASSERT_TRUE(db_.commit());
  // A second connection sees only committed data, so reading 2 shows that the commit reached the
  // file and that the row with 1 did not.
  Database other(file_);
  ASSERT_TRUE(other.open());
  EXPECT_EQ(other.int64ForQuery("select a from t"), 2);
}

TEST_F(DatabaseTest, ClosingEndsLiveResultSetsAndOpenFailureIsReported) {
  ASSERT_TRUE(db_.executeUpdate("create table t (a int)"));
  ASSERT_TRUE(db_.executeUpdate("insert into t values (1), (2)"));
  ResultSet rs = db_.executeQuery("select a from t");
  ASSERT_TRUE(rs.next());
  // The second row is still unread here. Closing has to succeed all the same, and the result set
  // must then behave as ended and no longer touch its statement.
  EXPECT_TRUE(db_.close());
  EXPECT_FALSE(rs.next());
  EXPECT_EQ(rs.intForColumn("a"), 0);
  EXPECT_FALSE(db_.executeUpdate("insert into t values (3)"));

  LogCapture log;
  // SQLite creates a missing file but not missing folders, so this path cannot be opened. The
  // calls after it must report failure on a database that never opened.
  Database missing(dir_.path() / "no" / "such" / "folder" / "x.db");
  EXPECT_FALSE(missing.open());
  EXPECT_FALSE(missing.isOpen());
  EXPECT_FALSE(missing.executeUpdate("create table t (a int)"));
  EXPECT_FALSE(missing.executeQuery("select 1").next());
  EXPECT_TRUE(log.contains("cannot open"));
}

// Two connections to one file, each on its own thread.
TEST_F(DatabaseTest, BusyDatabaseIsRetriedUntilTheLockClears) {
  ASSERT_TRUE(db_.executeUpdate("create table t (who text)"));
  // An immediate transaction takes the write lock at once; a plain begin in SQLite would wait for
  // the first write.
  ASSERT_TRUE(db_.beginImmediateTransaction());
  ASSERT_TRUE(db_.executeUpdate("insert into t values (?)", {"first"}));

  // Atomic because the main thread polls it while the writer runs. writerResult can be a plain
  // bool, as it is read only after join().
  std::atomic<bool> started{false};
  bool writerResult = false;
  std::thread writer([&] {
    Database second(file_);
    ASSERT_TRUE(second.open());
    // The limit has to outlast the 150 ms for which the lock is held below, or the insert would
    // give up before the commit.
    second.setBusyRetryTimeout(30);
    started = true;
    writerResult = second.executeUpdate("insert into t values (?)", {"second"});
  });
  while (!started) std::this_thread::yield();
  // Hold the write lock a moment while the writer waits on it.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  // The commit must come before join(): the writer is waiting for this lock, and joining first
  // would keep it held until the writer's limit ran out.
  ASSERT_TRUE(db_.commit());
  writer.join();
  EXPECT_TRUE(writerResult);
  EXPECT_EQ(db_.int64ForQuery("select count(*) from t"), 2);
}

TEST_F(DatabaseTest, BusyDatabaseFailsWithALogLineAfterTheLimit) {
  ASSERT_TRUE(db_.executeUpdate("create table t (who text)"));
  ASSERT_TRUE(db_.beginImmediateTransaction());
  ASSERT_TRUE(db_.executeUpdate("insert into t values (?)", {"holder"}));
  LogCapture log;
  // Starts as true so that only a false returned by the insert can satisfy the check after the
  // join.
  bool result = true;
  std::thread writer([&] {
    Database second(file_);
    ASSERT_TRUE(second.open());
    second.setBusyRetryTimeout(0.2);
    result = second.executeUpdate("insert into t values (?)", {"blocked"});
  });
  // The lock is held across the join, so the writer finds it taken for its whole attempt and no
  // start signal or sleep is needed.
  writer.join();
  EXPECT_FALSE(result);
  EXPECT_TRUE(log.contains("busy"));
  ASSERT_TRUE(db_.commit());
  EXPECT_EQ(db_.int64ForQuery("select count(*) from t where who = ?", {"blocked"}), 0);
}

}  // namespace
}  // namespace vond::platform
