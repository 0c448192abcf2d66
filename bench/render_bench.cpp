// One full frame of a phone screen at scale 2 showing a plain table with
// 10,000 rows, against the same table with 10 rows, measured in the same
// run. Only the cells on screen are drawn, so the ratio should stay near 1
// (target at most 1.2). Prints both frame times and the ratio.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Application.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TableView.h"
#include "platform/core/RunLoop.h"

using namespace vond::platform;

namespace {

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

struct Frame {
  double medianMs = 0;
  int views = 0;
};

Frame measure(int rows) {
  auto window = std::make_shared<Window>(Rect(0, 0, 320, 480));
  window->setBackgroundColor(Color::whiteColor());
  auto source = std::make_shared<Rows>(rows);
  auto table = std::make_shared<TableView>(Rect(0, 20, 320, 460));
  table->setDataSource(source);
  table->setTableDelegate(source);
  window->addSubview(table);
  table->reloadData();
  // Scrolled into the middle, as a user would see a long list.
  table->setContentOffset({0, std::max(0.0, table->contentSize().height / 2 - 230)});
  Renderer renderer(2);
  renderer.render(*window);  // warm-up: fonts, caches
  std::vector<double> times;
  for (int i = 0; i < 30; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    Image frame = renderer.render(*window);
    auto t1 = std::chrono::steady_clock::now();
    if (frame.isNull()) std::fprintf(stderr, "render failed\n");
    times.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  std::sort(times.begin(), times.end());
  return {times[times.size() / 2], renderer.stats().viewsDrawn};
}

}  // namespace

int main() {
  RunLoop::main().setVirtualClock(true);
  Frame few = measure(10);
  Frame many = measure(10000);
  std::printf("frame at scale 2, table of 10 rows:     %8.3f ms (%d views drawn)\n", few.medianMs, few.views);
  std::printf("frame at scale 2, table of 10000 rows:  %8.3f ms (%d views drawn)\n", many.medianMs, many.views);
  std::printf("ratio 10000 rows / 10 rows: %.3f (target <= 1.2)\n", many.medianMs / few.medianMs);
  return 0;
}
