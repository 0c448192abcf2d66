// Loading the transfer history and turning a folder listing into file items,
// each against a reference measured in the same run:
//   - 10,000 history rows through DatabaseManager into LocalFileItems, against
//     a plain sqlite3 select of the same rows into a struct (target within 3x);
//   - a 10,000-entry ListResponse decoded and turned into LocalFileItems,
//     against decoding it alone (target within 2x).
// Each figure is the best of several rounds; the ratio is ours / reference.
// Both are measured twice: with the allocator as it starts, and with it told
// to keep freed memory (M_TRIM_THRESHOLD), since otherwise every round hands
// the batch's pages back to the kernel and faults them in again, a cost that
// grows with the bytes a round allocates rather than with the work done.
#include <malloc.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/AppEnvironment.h"
#include "platform/media/Database.h"
#include "client/DatabaseManager.h"
#include "platform/core/FileManager.h"
#include "client/LocalFileItem.h"
#include "client/ResourceManager.h"
#include "platform/core/UserDefaults.h"
#include "appsvr.msg.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRows = 10000;
constexpr int kRounds = 15;

double best(const std::function<void()>& fn) {
  double b = 1e30;
  for (int i = 0; i < kRounds; ++i) {
    auto start = Clock::now();
    fn();
    b = std::min(b, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return b;
}

std::string hexId(int i) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%08x%08x%08x%08x", i * 2654435761u, i + 17u, i * 40503u, 0xabcdefu ^ i);
  return buf;
}

struct Row {
  std::string id, localID, name, parentId, hash, savepath;
  int64_t fsize = 0, modifyTime = 0;
  int logType = 0;
};

void die(const char* what) {
  std::fprintf(stderr, "vond_bench_data: %s\n", what);
  std::exit(1);
}

}  // namespace

int main() {
  std::string tmpl = (fs::temp_directory_path() / "vond-bench-data-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) die("mkdtemp failed");
  const fs::path home = tmpl;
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
      const std::string save = "/home/user/Documents/bench/vond/picture/iPhonePhoto/IMG_" + std::to_string(i) + ".JPG";
      raw.executeUpdate(
          "INSERT INTO UploadFileLog (id, localID, name, parent_id, hash, savepath, fsize, modify_time, logType) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
          {hexId(i), vond::LocalFileItem::generateLocalIDWithPath(save), "IMG_" + std::to_string(i) + ".JPG",
           hexId(7), hexId(i * 31), save, int64_t{i} * 1000, int64_t{1300000000} + i, 1});
    }
    if (!raw.commit()) die("cannot fill the database");
  }

  // ---- Listing ----
  auto b = vond::ListResponse::builder();
  b.setErrorBuilder(vond::Error::builder().setCode(0));
  for (int i = 0; i < kRows; ++i) {
    auto f = vond::FileInfo3::builder();
    f.setId(hexId(i)).setParentId(hexId(3)).setHash(hexId(i * 13)).setName("照片_" + std::to_string(i) + ".jpg")
        .setFsize(int64_t{i} * 4096).setType(i % 10 == 0 ? "d" : "f").setOpTime(int64_t{1300000000000} + i)
        .setProp(i % 3 == 0 ? 0x100 : 0);
    b.addFileList(f.build());
  }
  const std::string bytes = b.build()->data();
  const std::string localPath = "/home/user/Documents/bench/vond/picture";
  auto measure = [&](const char* mode) {
    std::printf("[%s]\n", mode);
    size_t loaded = 0;
    vond::DatabaseManager db;
    const double ours = best([&] {
      std::vector<vond::LocalFileItemPtr> items;
      db.getUploadFileList(items);
      loaded = items.size();
    });
    if (loaded != kRows) die("the history did not load");

    sqlite3* conn = nullptr;
    if (sqlite3_open_v2(dbFile.c_str(), &conn, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) die("sqlite3_open failed");
    size_t plain = 0;
    const double reference = best([&] {
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(conn,
                         "SELECT id, localID, name, parent_id, hash, savepath, fsize, modify_time, logType FROM "
                         "UploadFileLog WHERE logType = ? ORDER BY modify_time DESC",
                         -1, &st, nullptr);
      sqlite3_bind_int(st, 1, 1);
      std::vector<Row> rows;
      auto text = [st](int c) {
        const unsigned char* t = sqlite3_column_text(st, c);
        return t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(st, c)))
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
      plain = rows.size();
    });
    sqlite3_close(conn);
    if (plain != kRows) die("the plain select did not load");
    std::printf("history %d rows: items %.2f ms   plain sqlite3 %.2f ms   ratio %.2f (target <= 3)\n", kRows,
                ours * 1e3, reference * 1e3, ours / reference);

    size_t made = 0;
    const double convert = best([&] {
      auto reply = vond::ListResponse::tryParseFromData(bytes);
      if (!reply || !reply->fileListList()) die("the listing did not decode");
      std::vector<vond::LocalFileItemPtr> items;
      items.reserve(reply->fileListList()->size());
      for (const auto& record : *reply->fileListList()) {
        auto item = vond::LocalFileItem::initWithLocalPath(localPath);
        item->refreshFromFileInfo3(*record);
        items.push_back(std::move(item));
      }
      made = items.size();
    });
    if (made != kRows) die("the listing did not turn into items");
    const double decode = best([&] {
      auto reply = vond::ListResponse::tryParseFromData(bytes);
      if (!reply) die("the listing did not decode");
    });
    std::printf("listing %d entries: decode+items %.2f ms   decode %.2f ms   ratio %.2f (target <= 2)\n", kRows,
                convert * 1e3, decode * 1e3, convert / decode);

  };
  measure("allocator defaults");
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  mallopt(M_TOP_PAD, 64 << 20);
  measure("freed memory kept");

  std::error_code ec;
  fs::remove_all(home, ec);
  return 0;
}
