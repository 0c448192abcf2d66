// The folder part of vond_bench_screens, on the phone at scale 2, with a
// folder of 10,000 entries (a tenth of them folders):
//   - from the listing reply to the first drawn frame of the cloud folder
//     screen: the reply decoded, its records made file items as the service
//     client makes them, the screen's rows arranged, the table reloaded and
//     the window drawn once; against decoding the same reply alone with the
//     message classes. Both run on this thread and wait for nothing, so
//     both are timed by the thread's processor time. Target: at most 3x.
//     Checked first: the screen's rows are the records in the screen's
//     order (folders first), and the frame drew the first of them.
//   - one scrolled frame of that folder (the table moved 7 points, laid out
//     and the window drawn; 7 points at a time down and back over row
//     boundaries) against the same frames of a folder of 10 entries.
//     Processor time. Target: at most 1.2x. Checked first: both tables draw
//     the rows they should at every step.
//   - the resident memory the screen of 10,000 entries adds (its items, its
//     table and cells, one frame drawn). Target: under 40 MiB.
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "appsvr.msg.h"
#include "bench/BenchSupport.h"
#include "bench/ScreensBench.h"
#include "client/LocalFileItem.h"
#include "client/VondSvrManager.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "screens/VondSvrListViewController.h"
#include "screens/VondSvrTableCell.h"

namespace vond::bench {

using namespace vond::platform;
namespace fs = std::filesystem;

namespace {

constexpr int kRounds = 7;
constexpr int kEntries = 10000;
constexpr int kFewEntries = 10;
constexpr int kScrollSteps = 6;
constexpr int kScrollFrames = 8 * kScrollSteps;
constexpr double kStep = 7;
constexpr double kRowHeight = 60;

const char* const kKinds[] = {".pdf", ".doc", ".txt", ".jpg", ".xls", ".mp3", ".zip", ".ppt"};

// A listing reply of n entries: every tenth a folder, the files of mixed
// kinds (no videos: a video without a thumbnail starts a fetch).
std::string listingReply(int n) {
  auto b = ListResponse::builder();
  b.setErrorBuilder(Error::builder().setCode(0));
  for (int i = 0; i < n; ++i) {
    const bool folder = i % 10 == 0;
    auto f = FileInfo3::builder();
    f.setId("f" + std::to_string(100000 + i))
        .setParentId("p7")
        .setHash("h" + std::to_string(i * 13))
        .setName(folder ? "文件夹 " + std::to_string(i) : "文件_" + std::to_string(i) + kKinds[i % 8])
        .setFsize(int64_t{i} * 4096 + 17)
        .setType(folder ? "d" : "f")
        .setOpTime(int64_t{1300000000000} + int64_t{i} * 86400000)
        .setProp(0);
    b.addFileList(f.build());
  }
  return b.build()->data();
}

// The records as file items, as the service client's listing makes them.
std::vector<LocalFileItemPtr> itemsOf(const ListResponse& reply, const std::string& localPath) {
  const auto* list = reply.fileListList();
  return list ? VondSvrManager::itemsOfRecords(*list, localPath) : std::vector<LocalFileItemPtr>{};
}

// The names in the order the screen shows them: folders, then files.
std::vector<std::string> expectedOrder(const ListResponse& reply) {
  std::vector<std::string> folders, files;
  for (const auto& r : *reply.fileListList()) (r->type() == "d" ? folders : files).push_back(r->name());
  folders.insert(folders.end(), files.begin(), files.end());
  return folders;
}

// A window with a navigation controller whose root is a folder screen, as
// the first tab shows one.
struct FolderWindow {
  FolderWindow() {
    window = std::make_shared<Window>(Screen::main().bounds());
    screen = VondSvrListViewController::create();
    screen->setTableListType(VondSvrListViewController::SvrListTypeFile);
    screen->tableView()->setScrollEnabled(true);
    nav = NavigationController::withRoot(screen);
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    Application::shared().layoutWindows();
  }
  // Titles of the rows the table shows now, top to bottom.
  std::vector<std::string> shownTitles() const {
    std::vector<std::string> out;
    auto& table = *screen->tableView();
    for (const auto& p : table.indexPathsForVisibleRows())
      if (auto cell = std::dynamic_pointer_cast<VondSvrTableCell>(table.cellForRowAtIndexPath(p)))
        out.push_back(cell->titleLabel()->text());
    return out;
  }
  std::vector<std::string> expectedTitles(const std::vector<std::string>& order) const {
    std::vector<std::string> out;
    for (const auto& p : screen->tableView()->indexPathsForVisibleRows())
      if (p.row < static_cast<int>(order.size())) out.push_back(order[static_cast<size_t>(p.row)]);
    return out;
  }
  std::shared_ptr<Window> window;
  std::shared_ptr<VondSvrListViewController> screen;
  std::shared_ptr<NavigationController> nav;
};

// From the reply to the first frame, on a fresh screen; processor seconds.
double replyToFrame(const std::string& bytes, FolderWindow& w, Renderer& renderer) {
  const double start = threadSeconds();
  auto reply = ListResponse::tryParseFromData(bytes);
  if (!reply) die("the listing did not decode");
  w.screen->showListing(itemsOf(*reply, ""));
  Application::shared().layoutWindows();
  keep(renderer.renderWindow(*w.window).pixelWidth());
  return threadSeconds() - start;
}

void memoryMeasure(const std::string& bytes) {
  const char* measure = "folder of 10,000 entries, memory";
  Renderer renderer(2);
  auto reply = ListResponse::parseFromData(bytes);
  // Memory freed earlier goes back to the system first, so that what the
  // screen takes shows in the resident size instead of reusing it.
  malloc_trim(0);
  const long before = statusKiB("VmRSS");
  {
    FolderWindow w;
    w.screen->showListing(itemsOf(*reply, ""));
    Application::shared().layoutWindows();
    keep(renderer.renderWindow(*w.window).pixelWidth());
    const long after = statusKiB("VmRSS");
    if (!check(measure, "the screen lists every entry", w.screen->fileList().size() == kEntries)) return;
    const double mib = static_cast<double>(after - before) / 1024;
    std::printf("%s: resident %ld KiB before, %ld KiB with the screen\n", measure, before, after);
    verdictValue(measure, "MiB added", mib, Goal::AtMost, 40);
  }
}

void firstFrameMeasure(const std::string& bytes) {
  const char* measure = "folder of 10,000 entries, listing reply to first frame";
  Renderer renderer(2);
  const auto reply = ListResponse::parseFromData(bytes);
  const std::vector<std::string> order = expectedOrder(*reply);
  {
    FolderWindow w;
    replyToFrame(bytes, w, renderer);
    std::vector<std::string> rows;
    for (const auto& e : w.screen->fileList()) rows.push_back(e->fileName());
    if (!check(measure, "the rows are the records in the screen's order", rows == order)) return;
    const auto shown = w.shownTitles();
    if (!check(measure, "the first frame drew the first rows", !shown.empty() && shown == w.expectedTitles(order)))
      return;
  }
  // Each run gets a fresh screen made before its clock starts; the one it
  // replaces goes after its clock stopped.
  std::unique_ptr<FolderWindow> previous;
  const Side ours = [&] {
    auto w = std::make_unique<FolderWindow>();
    const double t = replyToFrame(bytes, *w, renderer);
    previous = std::move(w);
    return t;
  };
  const Side decodeAlone = [&] {
    const double start = threadSeconds();
    keep(ListResponse::tryParseFromData(bytes).get());
    return threadSeconds() - start;
  };
  const Rounds times = rotate(kRounds, {ours, decodeAlone}, runsFor(ours, 0.05));
  previous.reset();
  printRounds(measure, {"reply to first frame", "decoding the reply alone"}, times);
  verdict(measure, "time screen / decode alone", figureOf(timeRatios(times, 0, 1)), Goal::AtMost, 3.0);
}

// A folder screen of n entries scrolled to where a user would look at it.
struct ScrolledFolder {
  ScrolledFolder(const std::string& bytes, Renderer& renderer) : renderer_(renderer) {
    auto reply = ListResponse::parseFromData(bytes);
    order_ = expectedOrder(*reply);
    w_.screen->showListing(itemsOf(*reply, ""));
    Application::shared().layoutWindows();
    auto& table = *w_.screen->tableView();
    // The long folder in its middle, placed so that a row boundary passes
    // each edge while it moves; the short one from the top.
    if (order_.size() > 100) top_ = std::floor(table.contentSize().height / 2 / kRowHeight) * kRowHeight + 20;
    table.setContentOffset({0, top_});
    Application::shared().layoutWindows();
    keep(renderer_.renderWindow(*w_.window).pixelWidth());
  }
  // Processor seconds of the frames of one round: down 42 points and back, four times.
  double frames(bool checkRows, bool* rowsRight) {
    auto& table = *w_.screen->tableView();
    double total = 0;
    for (int i = 0; i < kScrollFrames; ++i) {
      const int phase = i % (2 * kScrollSteps);
      const double y = top_ + kStep * (phase < kScrollSteps ? phase + 1 : 2 * kScrollSteps - phase - 1);
      const double start = threadSeconds();
      table.setContentOffset({0, y});
      Application::shared().layoutWindows();
      keep(renderer_.renderWindow(*w_.window).pixelWidth());
      total += threadSeconds() - start;
      if (checkRows && w_.shownTitles() != w_.expectedTitles(order_)) *rowsRight = false;
    }
    return total / kScrollFrames;
  }

 private:
  Renderer& renderer_;
  FolderWindow w_;
  std::vector<std::string> order_;
  double top_ = 0;
};

void scrollMeasure(const std::string& longBytes, const std::string& shortBytes) {
  const char* measure = "folder of 10,000 entries, scrolled frame";
  Renderer renderer(2);
  ScrolledFolder longFolder(longBytes, renderer), shortFolder(shortBytes, renderer);
  bool rowsRight = true;
  longFolder.frames(true, &rowsRight);
  shortFolder.frames(true, &rowsRight);
  if (!check(measure, "both tables draw the rows they should at every step", rowsRight)) return;
  const Rounds times = rotate(kRounds, {[&] { return longFolder.frames(false, nullptr); },
                                        [&] { return shortFolder.frames(false, nullptr); }});
  printRounds(measure, {"10,000 entries", "10 entries"}, times);
  verdict(measure, "time 10,000 / 10 entries", figureOf(timeRatios(times, 0, 1)), Goal::AtMost, 1.2);
}

}  // namespace

void folderMeasures(const fs::path&) {
  const std::string longBytes = listingReply(kEntries);
  const std::string shortBytes = listingReply(kFewEntries);
  memoryMeasure(longBytes);
  firstFrameMeasure(longBytes);
  scrollMeasure(longBytes, shortBytes);
  RunLoop::main().resetForTests();
}

}  // namespace vond::bench
