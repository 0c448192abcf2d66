// Frames of a phone screen at scale 2 showing a plain table with 10,000 rows,
// against the same table with 10 rows, in the same run:
//   - a still frame: the window drawn again with nothing changed;
//   - a scrolling frame: the table scrolled by 7 points, laid out (cells that
//     left the screen go to the reuse queue, the rows that came in take them),
//     and the window drawn. The table moves 42 points down and back, 7 at a
//     time, over a row boundary at each edge, so the long table reuses cells
//     every few frames; the short one shows all its rows throughout.
// Only the cells on screen are laid out and drawn, so both ratios should stay
// near 1 (target at most 1.2); the worst scrolling frame of the long table,
// over every round, must stay under 4 ms (a frame at 60 frames a second has
// 16.7 ms). Frames are timed by the drawing thread's processor time, which
// the load of a shared machine does not stretch; the worst frame by the wall
// clock is printed beside it. Before the figures, the two tables are checked
// to draw the rows they should.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TableView.h"

using namespace vond::platform;
using namespace vond::bench;

namespace {

constexpr int kRounds = 9;
constexpr int kStillFrames = 40;                 // a round's frames of each table
constexpr int kScrollSteps = 6;                  // 6 steps of 7 points down, then 6 back up
constexpr int kScrollFrames = 8 * kScrollSteps;  // a round's: four times down and back
constexpr double kStep = 7;

class Rows : public TableViewDataSource, public TableViewDelegate {
 public:
  explicit Rows(int n) : n_(n) {}
  int numberOfRowsInSection(TableView&, int) override { return n_; }
  std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& t, IndexPath p) override {
    auto cell = t.dequeueReusableCellWithIdentifier("row");
    if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Subtitle, "row");
    cell->textLabel()->setText("文件 " + std::to_string(p.row) + ".jpg");
    cell->detailTextLabel()->setText("1.2 MB  2012-05-06 10:20");
    cell->setAccessoryType(TableViewCellAccessory::DisclosureIndicator);
    return cell;
  }

 private:
  int n_;
};

// One window with one table, and the frames drawn of it.
class TableScreen {
 public:
  explicit TableScreen(int rows) : rows_(rows), renderer_(2) {
    window_ = std::make_shared<Window>(Rect(0, 0, 320, 480));
    window_->setBackgroundColor(Color::whiteColor());
    source_ = std::make_shared<Rows>(rows);
    table_ = std::make_shared<TableView>(Rect(0, 20, 320, 460));
    table_->setDataSource(source_);
    table_->setTableDelegate(source_);
    window_->addSubview(table_);
    table_->reloadData();
    // The long table scrolled into the middle, as a user would see a long
    // list, placed so that a row boundary passes each edge while it moves.
    if (rows > 100) {
      const double middle = table_->contentSize().height / 2;
      top_ = std::floor(middle / 44) * 44 + 20;
    }
    table_->setContentOffset({0, top_});
    renderer_.render(*window_);
  }

  // Processor seconds of one still frame.
  double still() {
    const double start = threadSeconds();
    keep(renderer_.render(*window_).isNull());
    return threadSeconds() - start;
  }

  // Processor seconds of the next scrolling frame; the worst frame is kept,
  // and the worst by the wall clock too (which the machine's load stretches).
  double scroll() {
    const double start = threadSeconds();
    const auto wallStart = Clock::now();
    const int phase = frame_++ % (2 * kScrollSteps);
    const double offset =
        phase < kScrollSteps ? (phase + 1) * kStep : (2 * kScrollSteps - phase - 1) * kStep;
    table_->setContentOffset({0, top_ + offset});
    keep(renderer_.render(*window_).isNull());
    const double t = threadSeconds() - start;
    worst_ = std::max(worst_, t);
    worstWall_ = std::max(worstWall_, secondsSince(wallStart));
    ++frames_;
    return t;
  }

  double worstWallFrame() const { return worstWall_; }
  int framesScrolled() const { return frames_; }
  double worstFrame() const { return worst_; }
  int viewsDrawn() const { return renderer_.stats().viewsDrawn; }
  size_t reusableCells() const { return table_->reusableCellCount(); }

  // The rows on screen as the table says, and whether each cell shows its row.
  bool showsItsRows(std::string& what) const {
    auto paths = table_->indexPathsForVisibleRows();
    if (paths.empty()) return false;
    bool ok = true;
    for (const IndexPath& p : paths) {
      auto cell = table_->cellForRowAtIndexPath(p);
      ok = ok && cell && cell->textLabel()->text() == "文件 " + std::to_string(p.row) + ".jpg";
    }
    if (!what.empty()) what += "; ";
    what += std::to_string(rows_) + " rows: " + std::to_string(paths.size()) + " on screen, rows " +
            std::to_string(paths.front().row) + " to " + std::to_string(paths.back().row);
    return ok;
  }

 private:
  int rows_;
  Renderer renderer_;
  std::shared_ptr<Window> window_;
  std::shared_ptr<Rows> source_;
  std::shared_ptr<TableView> table_;
  double top_ = 0;
  double worst_ = 0, worstWall_ = 0;
  int frame_ = 0, frames_ = 0;
};

}  // namespace

int main() {
  printHeader("vond_bench_render");
  RunLoop::main().setVirtualClock(true);
  TableScreen few(10), many(10000);

  std::string shown;
  const bool rowsRight = few.showsItsRows(shown) && many.showsItsRows(shown);
  if (check("still frame", "each table's cells show their rows (" + shown + ")", rowsRight)) {
    const Rounds times =
        rotate(kRounds, {[&] { return many.still(); }, [&] { return few.still(); }}, kStillFrames);
    printRounds("still frame", {"10000 rows", "10 rows"}, times);
    std::printf("views drawn: 10000 rows %d, 10 rows %d\n", many.viewsDrawn(), few.viewsDrawn());
    verdict("still frame", "time 10000 rows / 10 rows", figureOf(timeRatios(times, 0, 1)),
            Goal::AtMost, 1.2);
  }

  const Rounds times =
      rotate(kRounds, {[&] { return many.scroll(); }, [&] { return few.scroll(); }}, kScrollFrames);
  shown.clear();
  const bool scrolledRight = few.showsItsRows(shown) && many.showsItsRows(shown);
  if (check("scrolling frame",
            "after scrolling, each table's cells show their rows (" + shown + ")", scrolledRight)) {
    printRounds("scrolling frame", {"10000 rows", "10 rows"}, times);
    std::printf("cells waiting for reuse after scrolling: 10000 rows %zu, 10 rows %zu\n",
                many.reusableCells(), few.reusableCells());
    verdict("scrolling frame", "time 10000 rows / 10 rows", figureOf(timeRatios(times, 0, 1)),
            Goal::AtMost, 1.2);
    const double worst = many.worstFrame() * 1e3;
    std::printf(
        "worst scrolling frame of 10000 rows over %d frames: %.3f ms of processor time (%.0f%% of "
        "the %.1f ms of a frame at 60 fps), %.3f ms by the wall clock\n",
        many.framesScrolled(), worst, worst / (1000.0 / 60) * 100, 1000.0 / 60,
        many.worstWallFrame() * 1e3);
    verdictValue("worst scrolling frame", "ms", worst, Goal::AtMost, 4.0);
  }
  return exitCode();
}
