// Loading the transfer history and turning a folder listing into file items,
// each against a reference measured in the same run:
//   - 10,000 history rows through DatabaseManager into LocalFileItems, against
//     a plain sqlite3 select of the same rows into a struct (target: at most 3x);
//   - a 10,000-entry ListResponse decoded and turned into LocalFileItems,
//     against decoding it alone (target: at most 1.3x).
// Both are measured twice: with the allocator as it starts, and with it told
// to keep freed memory (M_TRIM_THRESHOLD), since otherwise every round hands
// the batch's pages back to the kernel and faults them in again, a cost that
// grows with the bytes a round allocates rather than with the work done. Each
// side's run includes releasing what it made. Before the figures, the items
// are checked to hold what the reference read.
//
// A third time with the allocator's fast bins off (M_MXFAST 0), which shows
// what glibc's merging of its fast bins costs either side: the items hold
// their records, so a listing is released with its last item, just before the
// items' own large array is freed, and freeing a large block makes glibc
// merge every small chunk waiting in its fast bins. So the decoder keeps a
// listing that something other than its reply let go of, until the thread's
// next decode or until asked; the items side asks at the end of its run.
#include <malloc.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "appsvr.msg.h"
#include "bench/BenchSupport.h"
#include "client/DatabaseManager.h"
#include "client/LocalFileItem.h"
#include "client/ResourceManager.h"
#include "client/VondSvrManager.h"
#include "platform/core/AppEnvironment.h"
#include "platform/core/UserDefaults.h"
#include "platform/media/Database.h"

namespace {

namespace fs = std::filesystem;
using namespace vond::bench;

constexpr int kRows = 10000;
constexpr int kRounds = 9;
constexpr double kRoundSeconds = 0.1;  // of each side

std::string hexId(int i) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%08x%08x%08x%08x", i * 2654435761u, i + 17u, i * 40503u,
                0xabcdefu ^ i);
  return buf;
}

struct Row {
  std::string id, localID, name, parentId, hash, savepath;
  int64_t fsize = 0, modifyTime = 0;
  int logType = 0;
};

void add(Digest& d, std::string_view s) {
  const uint64_t n = s.size();
  d.update(&n, sizeof n);
  d.update(s);
}
void add(Digest& d, int64_t v) { d.update(&v, sizeof v); }

// The plain select, as an application without our classes would write it.
std::vector<Row> selectRows(sqlite3* conn) {
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(conn,
                     "SELECT id, localID, name, parent_id, hash, savepath, fsize, modify_time, "
                     "logType FROM UploadFileLog WHERE logType = ? ORDER BY modify_time DESC",
                     -1, &st, nullptr);
  sqlite3_bind_int(st, 1, 1);
  std::vector<Row> rows;
  auto text = [st](int c) {
    const unsigned char* t = sqlite3_column_text(st, c);
    return t ? std::string(reinterpret_cast<const char*>(t),
                           static_cast<size_t>(sqlite3_column_bytes(st, c)))
             : std::string();
  };
  while (sqlite3_step(st) == SQLITE_ROW) {
    Row r;
    r.id = text(0);
    r.localID = text(1);
    r.name = text(2);
    r.parentId = text(3);
    r.hash = text(4);
    r.savepath = text(5);
    r.fsize = sqlite3_column_int64(st, 6);
    r.modifyTime = sqlite3_column_int64(st, 7);
    r.logType = sqlite3_column_int(st, 8);
    rows.push_back(std::move(r));
  }
  sqlite3_finalize(st);
  return rows;
}

std::vector<vond::LocalFileItemPtr> itemsOfListing(std::string_view bytes,
                                                   const std::string& localPath) {
  auto reply = vond::ListResponse::tryParseFromData(bytes);
  if (!reply || !reply->fileListList()) die("the listing did not decode");
  // As the service client's listing makes them: the records handed over
  // with their reply.
  const auto* list = reply->fileListList();
  return vond::VondSvrManager::itemsOfRecords(
      std::shared_ptr<const vond::VondSvrManager::Records>(std::move(reply), list), localPath);
}

// The processor time of one run of `once`.
double timed(const std::function<void()>& once) {
  const double start = threadSeconds();
  once();
  return threadSeconds() - start;
}

}  // namespace

int main() {
  printHeader("vond_bench_data");
  const fs::path home = makeTempFolder("vond-bench-data");
  setenv("VOND_HOME", home.c_str(), 1);
  vond::platform::AppEnvironment::shared().reload();
  vond::platform::UserDefaults::resetForTests();
  vond::ResourceManager::sharedManager().setUserName("bench");

  // ---- History rows ----
  fs::path dbFile;
  {
    vond::DatabaseManager made;  // creates the schema
    if (!made.isOpen()) die("cannot open the transfer database");
    dbFile = made.path();
  }
  {
    vond::platform::Database raw(dbFile);
    if (!raw.open() || !raw.beginTransaction()) die("cannot fill the database");
    for (int i = 0; i < kRows; ++i) {
      const std::string save =
          "/home/user/Documents/bench/vond/picture/iPhonePhoto/IMG_" + std::to_string(i) + ".JPG";
      raw.executeUpdate(
          "INSERT INTO UploadFileLog (id, localID, name, parent_id, hash, savepath, fsize, "
          "modify_time, logType) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
          {hexId(i), vond::LocalFileItem::generateLocalIDWithPath(save),
           "IMG_" + std::to_string(i) + ".JPG", hexId(7), hexId(i * 31), save, int64_t{i} * 1000,
           int64_t{1300000000} + i, 1});
    }
    if (!raw.commit()) die("cannot fill the database");
  }

  // ---- Listing ----
  auto b = vond::ListResponse::builder();
  b.setErrorBuilder(vond::Error::builder().setCode(0));
  for (int i = 0; i < kRows; ++i) {
    auto f = vond::FileInfo3::builder();
    f.setId(hexId(i))
        .setParentId(hexId(3))
        .setHash(hexId(i * 13))
        .setName("照片_" + std::to_string(i) + ".jpg")
        .setFsize(int64_t{i} * 4096)
        .setType(i % 10 == 0 ? "d" : "f")
        .setOpTime(int64_t{1300000000000} + i)
        .setProp(i % 3 == 0 ? 0x100 : 0);
    b.addFileList(f.build());
  }
  const std::string bytes = b.build()->data();
  const std::string localPath = "/home/user/Documents/bench/vond/picture";

  sqlite3* conn = nullptr;
  if (sqlite3_open_v2(dbFile.c_str(), &conn, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
    die("sqlite3_open failed");

  const auto measure = [&](const std::string& mode) {
    vond::DatabaseManager db;

    // What each side made, compared before any figure.
    std::vector<vond::LocalFileItemPtr> loaded;
    db.getUploadFileList(loaded);
    Digest oursHistory, plainHistory;
    for (const auto& it : loaded) {
      for (const auto& s : {it->fileID(), it->localID(), it->fileName(), it->fileParentID(),
                            it->fileHash(), it->fileSavePath()})
        add(oursHistory, s);
      add(oursHistory, static_cast<int64_t>(it->fileSize()));
      add(oursHistory, static_cast<int64_t>(it->fileModifyTime()));
      add(oursHistory, it->logType());
    }
    const std::vector<Row> rows = selectRows(conn);
    for (const Row& r : rows) {
      for (const auto& s : {r.id, r.localID, r.name, r.parentId, r.hash, r.savepath})
        add(plainHistory, s);
      add(plainHistory, r.fsize);
      add(plainHistory, r.modifyTime);
      add(plainHistory, r.logType);
    }
    const std::string history = "history, " + mode;
    if (check(history, "every column of every row",
              loaded.size() == kRows && rows.size() == kRows &&
                  oursHistory.value() == plainHistory.value())) {
      const auto ours = [&] {
        std::vector<vond::LocalFileItemPtr> items;
        db.getUploadFileList(items);
        keep(items.size());
      };
      const auto plain = [&] { keep(selectRows(conn).size()); };
      const std::vector<Side> sides = {[&] { return timed(ours); }, [&] { return timed(plain); }};
      const Rounds times = rotate(kRounds, sides, runsFor(sides[0], kRoundSeconds));
      printRounds(history, {"rows into items", "plain sqlite3 into a struct"}, times);
      verdict(history, "time items / plain sqlite3", figureOf(timeRatios(times, 0, 1)),
              Goal::AtMost, 3.0);
    }

    const auto items = itemsOfListing(bytes, localPath);
    const auto reply = vond::ListResponse::parseFromData(bytes);
    Digest oursListing, decodedListing;
    for (const auto& it : items) {
      for (const auto& s : {it->fileID(), it->fileName(), it->fileParentID(), it->fileHash(),
                            it->type(), it->localPath()})
        add(oursListing, s);
      add(oursListing, static_cast<int64_t>(it->fileSize()));
      add(oursListing, static_cast<int64_t>(it->fileModifyTime()));
      add(oursListing, it->prop());
    }
    for (const auto& r : *reply->fileListList()) {
      for (const auto& s : {r->id(), r->name(), r->parentId(), r->hash(), r->type(), localPath})
        add(decodedListing, s);
      add(decodedListing, r->fsize());
      add(decodedListing, r->opTime());
      add(decodedListing, r->prop());
    }
    const std::string listing = "listing, " + mode;
    if (check(listing, "every item against its record",
              items.size() == kRows && oursListing.value() == decodedListing.value())) {
      const auto convert = [&] {
        keep(itemsOfListing(bytes, localPath).size());
        // The thread keeps the listing its last item let go of (see the top):
        // it ends here, within this side's time, not in the next run's.
        vond::endKeptRecords();
      };
      const auto decode = [&] { keep(vond::ListResponse::tryParseFromData(bytes).get()); };
      const std::vector<Side> sides = {[&] { return timed(convert); },
                                       [&] { return timed(decode); }};
      const Rounds times = rotate(kRounds, sides, runsFor(sides[0], kRoundSeconds));
      printRounds(listing, {"decode and items", "decode alone"}, times);
      verdict(listing, "time decode and items / decode alone", figureOf(timeRatios(times, 0, 1)),
              Goal::AtMost, 1.3);
    }
  };
  measure("allocator defaults");
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  mallopt(M_TOP_PAD, 64 << 20);
  measure("freed memory kept");
  mallopt(M_MXFAST, 0);
  measure("fast bins off");

  sqlite3_close(conn);
  std::error_code ec;
  fs::remove_all(home, ec);
  return exitCode();
}
