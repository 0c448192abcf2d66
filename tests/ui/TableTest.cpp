// Tables: cells only for rows on screen, reuse, updates checked against the
// data source, selection and swipe to delete.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/core/Log.h"
#include "tests/support/UiDriver.h"

namespace vond::test {
namespace {

// Drives tables from a list of names in memory and checks the cells, counts, selection and
// geometry that result. Rows is data source and delegate at once, and TableScene puts its table in
// a window where UiDriver can tap, swipe and drag. An edit changes the names first and tells the
// table second, because the table compares the source's new count with its old one and the
// announced changes, and throws if they disagree. Some later tests bring their own sources or
// delegates for sections, footers and pull to refresh.
class Rows : public TableViewDataSource, public TableViewDelegate {
 public:
  explicit Rows(int n) {
    for (int i = 0; i < n; ++i) names.push_back("row " + std::to_string(i));
  }
  // countSkew makes the reported count differ from the names really held, which is how the
  // mismatch tests provoke an error; at 0 the two agree.
  int numberOfRowsInSection(TableView&, int) override { return int(names.size()) + countSkew; }
  std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& t, IndexPath p) override {
    auto cell = t.dequeueReusableCellWithIdentifier("row");
    if (!cell) {
      cell = std::make_shared<TableViewCell>(TableViewCellStyle::Subtitle, "row");
      made.push_back(cell);
    }
    // Runs for new and reused cells alike, since a reused one carries its former row's text. at()
    // throws for a row beyond the names, which a positive countSkew could ask for.
    cell->textLabel()->setText(names.at(p.row));
    return cell;
  }
  bool canEditRowAtIndexPath(TableView&, IndexPath p) override { return p.row != lockedRow; }
  void commitEditingStyle(TableView& t, TableViewCellEditingStyle style, IndexPath p) override {
    if (style != TableViewCellEditingStyle::Delete) return;
    // The name goes before the table is told. In the other order the table would still be given
    // the old count and refuse the deletion.
    names.erase(names.begin() + p.row);
    t.deleteRowsAtIndexPaths({p}, TableViewRowAnimation::Fade);
  }
  // Returning nullopt refuses the selection, and returning the path accepts it.
  std::optional<IndexPath> willSelectRowAtIndexPath(TableView&, IndexPath p) override {
    if (p.row == refusedRow) return std::nullopt;
    return p;
  }
  void didSelectRowAtIndexPath(TableView&, IndexPath p) override { selected.push_back(p.row); }

  // Entries are never taken out of made, so its size is the number of cells ever built, while this
  // counts those that still exist.
  size_t alive() const {
    return size_t(std::count_if(made.begin(), made.end(), [](auto& w) { return !w.expired(); }));
  }
  std::vector<std::string> names;
  std::vector<std::weak_ptr<TableViewCell>> made;
  std::vector<int> selected;
  // -1 matches no row, so by default all rows can be edited and selected.
  int countSkew = 0, lockedRow = -1, refusedRow = -1;
};

struct TableScene {
  UiDriver ui;
  std::shared_ptr<Rows> rows;
  std::shared_ptr<TableView> table;
  explicit TableScene(int n) : rows(std::make_shared<Rows>(n)) {
    table = std::make_shared<TableView>(Rect(0, 20, 320, 460));
    table->setDataSource(rows);
    table->setTableDelegate(rows);
    ui.window()->addSubview(table);
    table->reloadData();
  }
  // The texts of the visible rows agree with the model.
  void expectConsistent() {
    // Rows off screen have no cell and give null, so the loop keeps to the visible paths before it
    // dereferences.
    for (auto& p : table->indexPathsForVisibleRows())
      EXPECT_EQ(table->cellForRowAtIndexPath(p)->textLabel()->text(), rows->names[p.row]) << "row " << p.row;
  }
};

TEST(TableReuse, TenThousandRowsKeepOnlyVisibleCellsAlive) {
  TableScene s(10000);
  const size_t onScreen = s.table->visibleCells().size();
  // 460 / 44 is about 10.45: ten whole rows and part of an eleventh.
  EXPECT_EQ(onScreen, 11u);  // 460 points of 44-point rows
  EXPECT_EQ(s.table->contentSize().height, 440000);
  EXPECT_EQ(s.table->cellForRowAtIndexPath({0, 500}), nullptr);
  // 173 is not a multiple of 44, so the stops cut rows at varying places, and it is less than the
  // table's height, so successive screens overlap. The loop can stop short of the end, hence the
  // explicit jump to the maximum offset after it.
  for (double y = 0; y <= s.table->maximumOffset().y; y += 173) s.table->setContentOffset({0, y});
  s.table->setContentOffset(s.table->maximumOffset());
  auto last = s.table->cellForRowAtIndexPath({0, 9999});
  ASSERT_TRUE(last);
  EXPECT_EQ(last->textLabel()->text(), "row 9999");
  EXPECT_EQ(s.table->cellForRowAtIndexPath({0, 0}), nullptr);
  // Cells made at most for one screen plus the rows that straddle its edges.
  EXPECT_LE(s.rows->made.size(), onScreen + 2);
  // Both counts are needed: cells thrown away and rebuilt while scrolling would keep this one low
  // but push made far beyond 13.
  EXPECT_LE(s.rows->alive(), onScreen + 2);
  s.expectConsistent();
}

TEST(TableReuse, DraggingScrollsAndSettlesWithinTheContent) {
  TableScene s(100);
  s.ui.scroll(s.table, {0, 300});
  // 100 rows make 4400 points, so 300 is well inside the range and no edge alters the result; a
  // drag may land up to a point off.
  EXPECT_NEAR(s.table->contentOffset().y, 300, 1);
  s.expectConsistent();
  // Dragged past the top, it springs back once it settles.
  s.ui.scroll(s.table, {0, -400});
  EXPECT_EQ(s.table->contentOffset().y, 0);
  EXPECT_FALSE(s.table->isDecelerating());
}

TEST(TableUpdates, InsertAndDeleteKeepRowsConsistent) {
  TableScene s(5);
  s.rows->names.insert(s.rows->names.begin() + 1, "new");
  s.table->insertRowsAtIndexPaths({{0, 1}}, TableViewRowAnimation::Top);
  EXPECT_EQ(s.table->numberOfRowsInSection(0), 6);
  s.expectConsistent();
  // The names are now row 0, new, row 1, row 2, row 3, row 4. Erasing index 3 before index 0 keeps
  // both indices valid for the list as it stood, and leaves new, row 1, row 3, row 4.
  s.rows->names.erase(s.rows->names.begin() + 3);
  s.rows->names.erase(s.rows->names.begin() + 0);
  // The names have already lost two entries, so a first delete checked alone would expect 5 rows
  // and find 4. Grouped, the two are checked together: 6 - 2 = 4.
  s.table->beginUpdates();
  s.table->deleteRowsAtIndexPaths({{0, 3}}, TableViewRowAnimation::Fade);
  s.table->deleteRowsAtIndexPaths({{0, 0}}, TableViewRowAnimation::Fade);
  s.table->endUpdates();
  EXPECT_EQ(s.table->numberOfRowsInSection(0), 4);
  s.expectConsistent();
}

struct MismatchCase {
  const char* name;
  int skew;  // the data source's count off by this much
  bool insert;
};

class TableMismatch : public ::testing::TestWithParam<MismatchCase> {};

TEST_P(TableMismatch, CountsThatDisagreeAreReportedLoudly) {
  TableScene s(5);
  std::vector<std::string> lines;
  // The sink refers to the local lines, so it has to be removed before the test returns.
  // EXPECT_THROW does not end the test on failure and the reset stands before the first ASSERT, so
  // a failed check cannot skip it.
  setLogSink([&](const std::string& l) { lines.push_back(l); });
  // Set after the scene has loaded its 5 rows, so the update alone is wrong. An insert should give
  // 6 but the source reports 7 or 5; the delete should give 4 but it reports 5.
  s.rows->countSkew = GetParam().skew;
  if (GetParam().insert) {
    s.rows->names.push_back("x");
    EXPECT_THROW(s.table->insertRowsAtIndexPaths({{0, 5}}, TableViewRowAnimation::None), TableUpdateError);
  } else {
    s.rows->names.pop_back();
    EXPECT_THROW(s.table->deleteRowsAtIndexPaths({{0, 4}}, TableViewRowAnimation::None), TableUpdateError);
  }
  setLogSink(nullptr);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines[0].find("Invalid update"), std::string::npos);
  // The table is usable again once the data source is right.
  s.rows->countSkew = 0;
  // The names kept their change although the update was refused, so the table has to read
  // everything anew: 6 rows after an insert, 4 after the delete.
  s.table->reloadData();
  s.expectConsistent();
}

INSTANTIATE_TEST_SUITE_P(Cases, TableMismatch,
                         ::testing::Values(MismatchCase{"InsertCountedTwice", 1, true},
                                           MismatchCase{"InsertNotCounted", -1, true},
                                           MismatchCase{"DeleteNotCounted", 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TableUpdates, DeletingARowThatDoesNotExistThrows) {
  TableScene s(3);
  // The rows are 0 to 2, and the names are left as they were.
  EXPECT_THROW(s.table->deleteRowsAtIndexPaths({{0, 7}}, TableViewRowAnimation::None), TableUpdateError);
}

TEST(TableEditing, SwipeShowsDeleteAndItsTapCommits) {
  TableScene s(6);
  s.rows->lockedRow = 1;
  // Keeping the cell in a local lets the test reach its delete button without looking the row up
  // again.
  auto cell2 = s.table->cellForRowAtIndexPath({0, 2});
  s.ui.swipe(cell2, UiDriver::Direction::Left);
  ASSERT_EQ(s.table->rowShowingDeleteConfirmation(), (IndexPath{0, 2}));
  ASSERT_TRUE(cell2->showingDeleteConfirmation());
  EXPECT_TRUE(s.ui.tap(cell2->deleteConfirmationButton()));
  // The tap led to commitEditingStyle, which took one name out and deleted the row. The old row 3
  // has therefore moved up to index 2, as checked below.
  EXPECT_EQ(s.rows->names.size(), 5u);
  EXPECT_EQ(s.table->numberOfRowsInSection(0), 5);
  EXPECT_FALSE(s.table->rowShowingDeleteConfirmation());
  s.expectConsistent();
  EXPECT_EQ(s.table->cellForRowAtIndexPath({0, 2})->textLabel()->text(), "row 3");
  // A row that cannot be edited ignores the swipe; a swipe is not a selection.
  s.ui.swipe(s.table->cellForRowAtIndexPath({0, 1}), UiDriver::Direction::Left);
  EXPECT_FALSE(s.table->rowShowingDeleteConfirmation());
  EXPECT_TRUE(s.rows->selected.empty());
}

TEST(TableEditing, TapElsewhereOnlyPutsTheDeleteButtonAway) {
  TableScene s(6);
  s.ui.swipe(s.table->cellForRowAtIndexPath({0, 0}), UiDriver::Direction::Right);
  ASSERT_TRUE(s.table->rowShowingDeleteConfirmation());
  // With a delete button showing, this tap is used up by putting it away: row 4 is not selected
  // and row 0 is not deleted.
  s.ui.tap(s.table->cellForRowAtIndexPath({0, 4}));
  EXPECT_FALSE(s.table->rowShowingDeleteConfirmation());
  EXPECT_TRUE(s.rows->selected.empty());
  EXPECT_EQ(s.rows->names.size(), 6u);
}

TEST(TableSelection, TapsSelectUnlessTheDelegateRefuses) {
  TableScene s(6);
  s.rows->refusedRow = 2;
  s.ui.tap(s.table->cellForRowAtIndexPath({0, 2}));
  s.ui.tap(s.table->cellForRowAtIndexPath({0, 3}));
  EXPECT_EQ(s.rows->selected, (std::vector<int>{3}));
  EXPECT_EQ(s.table->indexPathForSelectedRow(), (IndexPath{0, 3}));
  EXPECT_TRUE(s.table->cellForRowAtIndexPath({0, 3})->isSelected());
  // Deselecting changes the table's state but not the selected list, which records past
  // selections. That is why 3 still comes before 4 at the end.
  s.table->deselectRowAtIndexPath({0, 3}, true);
  EXPECT_FALSE(s.table->cellForRowAtIndexPath({0, 3})->isSelected());
  // Tapping a row's label reaches the row through the responder chain.
  EXPECT_TRUE(s.ui.tapText("row 4"));
  EXPECT_EQ(s.rows->selected, (std::vector<int>{3, 4}));
}

TEST(TableLayout, GroupedSectionsHeadersAndScrollToRow) {
  class Sections : public TableViewDataSource {
   public:
    int numberOfSectionsInTableView(TableView&) override { return 3; }
    // Sections hold 2, 3 and 4 rows, so {2, 3} is the very last row.
    int numberOfRowsInSection(TableView&, int s) override { return s + 2; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, IndexPath) override {
      return std::make_shared<TableViewCell>(TableViewCellStyle::Value1, "");
    }
    std::optional<std::string> titleForHeaderInSection(TableView&, int s) override {
      if (s == 1) return "Second";
      return std::nullopt;
    }
  };
  UiDriver ui;
  auto ds = std::make_shared<Sections>();
  auto table = std::make_shared<TableView>(Rect(0, 0, 320, 200), TableViewStyle::Grouped);
  table->setDataSource(ds);
  ui.window()->addSubview(table);
  table->reloadData();
  // Grouped rows are inset; the titled header is taller than an untitled one.
  EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}), Rect(10, 10, 300, 44));
  EXPECT_EQ(table->rectForHeaderInSection(1).height(), 46);
  // 10 above the first group, two rows of 44, 10 below them and the titled header of 46 make 154.
  EXPECT_EQ(table->rectForRowAtIndexPath({1, 0}).y(), 10 + 88 + 10 + 46);
  EXPECT_EQ(ui.findByText("Second"), table->headerViewForSection(1));
  table->scrollToRowAtIndexPath({2, 3}, TableViewScrollPosition::Bottom, false);
  // Bottom lines the row's lower edge up with that of the 200-point table, so the offset is that
  // edge less 200.
  EXPECT_EQ(table->contentOffset().y, table->rectForRowAtIndexPath({2, 3}).maxY() - 200);
  ASSERT_TRUE(table->cellForRowAtIndexPath({2, 3}));
}

// A row's image taller than the row is shown at the row's height with its
// own shape; a smaller one keeps its size.
TEST(TableLayout, ARowsImageStaysInsideItsRow) {
  std::vector<uint8_t> rgba(75 * 75 * 4, 200);
  // The images are square, so one number serves for width and height: 75 shrinks to the row's 57,
  // and 40 stays. Both read the same buffer with a stride of 75 * 4 bytes; the smaller one uses
  // just the start of its first 40 lines.
  for (auto [side, shown] : {std::pair{75.0, 57.0}, std::pair{40.0, 40.0}}) {
    auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "album");
    cell->setFrame({0, 0, 320, 57});
    cell->textLabel()->setText("Camera Roll");
    cell->imageView()->setImage(Image::fromRgba(int(side), int(side), rgba.data(), 75 * 4));
    // The cell is in no table or window here, so the test asks for the layout itself.
    cell->layoutSubviews();
    Rect f = cell->imageView()->frame();
    EXPECT_DOUBLE_EQ(f.height(), shown) << side;
    EXPECT_DOUBLE_EQ(f.width(), shown) << side;
    EXPECT_GE(f.y(), 0) << side;
    EXPECT_LE(f.y() + f.height(), 57) << side;
    EXPECT_GE(cell->textLabel()->frame().x(), f.x() + f.width()) << side;
  }
}

TEST(TableLayout, FooterTitlesAndFooterViewsStandBelowTheirSections) {
  class Sections : public TableViewDataSource, public TableViewDelegate {
   public:
    int numberOfSectionsInTableView(TableView&) override { return 2; }
    int numberOfRowsInSection(TableView&, int) override { return 2; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, IndexPath) override {
      return std::make_shared<TableViewCell>(TableViewCellStyle::Default, "");
    }
    std::optional<std::string> titleForFooterInSection(TableView&, int s) override {
      if (s == 0) return "Backups run on wireless networks only.";
      return std::nullopt;
    }
    std::shared_ptr<View> viewForFooterInSection(TableView&, int s) override {
      // Counted before the section is looked at, so requests answered with null count too.
      ++footerViewsMade;
      if (s != 1) return nullptr;
      button = Button::withType(ButtonType::RoundedRect);
      button->setTitle("Sign out");
      button->setFrame({0, 0, 300, 60});
      return button;
    }
    int footerViewsMade = 0;
    std::shared_ptr<Button> button;
  };
  UiDriver ui;
  auto ds = std::make_shared<Sections>();
  auto table = std::make_shared<TableView>(Rect(0, 0, 320, 400), TableViewStyle::Grouped);
  table->setDataSource(ds);
  table->setTableDelegate(ds);
  ui.window()->addSubview(table);
  table->reloadData();
  ui.advance(0);
  // The title is shown under its group, lined up with the group's text.
  auto title = ui.findByText("Backups run on wireless networks only.");
  ASSERT_TRUE(title);
  Rect footer0 = table->rectForFooterInSection(0);
  EXPECT_GE(title->frame().y(), footer0.y());
  EXPECT_LE(title->frame().maxY(), footer0.maxY());
  EXPECT_EQ(title->frame().x(), table->rectForRowAtIndexPath({0, 0}).x() + 10);
  // A footer view without a height from the delegate keeps its own, and
  // the delegate is asked for it once.
  ASSERT_TRUE(ds->button);
  EXPECT_TRUE(ds->button->isDescendantOf(table.get()));
  EXPECT_EQ(table->rectForFooterInSection(1).height(), 60);
  // The button was made at the origin; the table moved it to the footer's place.
  EXPECT_EQ(ds->button->frame(), table->rectForFooterInSection(1));
  int made = ds->footerViewsMade;
  // The count is compared with its value before a small scroll, so a layout that asked the
  // delegate again would show up.
  table->setContentOffset({0, 10});
  EXPECT_EQ(ds->footerViewsMade, made);
}

}  // namespace
}  // namespace vond::test

namespace vond::test {
namespace {

// Passes the table's scroll callbacks on to the header, which learns of drags no other way here,
// and answers the header's questions about loading.
class Refresher : public TableViewDelegate, public PullRefreshHeaderDelegate {
 public:
  void scrollViewDidScroll(ScrollView& sv) override { header->scrollViewDidScroll(sv); }
  void scrollViewDidEndDragging(ScrollView& sv, bool) override { header->scrollViewDidEndDragging(sv); }
  void refreshHeaderDidTriggerRefresh(PullRefreshHeaderView&) override {
    ++triggers;
    // Set at once, so that the header is told a load is running when it next asks.
    loading = true;
  }
  bool refreshHeaderDataSourceIsLoading(PullRefreshHeaderView&) override { return loading; }
  std::optional<double> refreshHeaderDataSourceLastUpdated(PullRefreshHeaderView&) override { return 0.0; }
  std::shared_ptr<PullRefreshHeaderView> header;
  int triggers = 0;
  bool loading = false;
};

TEST(PullToRefresh, PullPastTheHeaderTriggersOnceAndHoldsUntilDone) {
  TableScene s(30);
  auto r = std::make_shared<Refresher>();
  // The header is as tall as the table and ends at y 0, where the rows begin, so it stays out of
  // sight until the content is pulled down.
  r->header = std::make_shared<PullRefreshHeaderView>(Rect(0, -460, 320, 460));
  r->header->setDelegate(r);
  s.table->addSubview(r->header);
  // Takes the place of the scene's rows as delegate; they remain the data source.
  s.table->setTableDelegate(r);
  EXPECT_EQ(r->header->statusLabel()->text(), PullRefreshHeaderView::kPullText);
  const std::string updated = r->header->lastUpdatedLabel()->text();
  // rfind from position 0 can match at the very start alone, so this is a prefix test. The rest of
  // the label is left unchecked.
  EXPECT_EQ(updated.rfind("最后更新: ", 0), 0u) << updated;
  s.ui.scroll(s.table, {0, -40});  // not far enough
  EXPECT_EQ(r->triggers, 0);
  EXPECT_EQ(s.table->contentOffset().y, 0);
  s.ui.scroll(s.table, {0, -100});
  EXPECT_EQ(r->triggers, 1);
  EXPECT_EQ(r->header->state(), PullRefreshHeaderView::State::Loading);
  EXPECT_EQ(r->header->statusLabel()->text(), PullRefreshHeaderView::kLoadingText);
  EXPECT_EQ(s.table->contentOffset().y, -60);  // held open while loading
  // A second pull just as long must not start another load while loading is true.
  s.ui.scroll(s.table, {0, -100});
  EXPECT_EQ(r->triggers, 1);
  // Nothing else clears this flag. dataSourceDidFinishLoading then returns the header to Normal
  // and removes the inset that held it open.
  r->loading = false;
  r->header->dataSourceDidFinishLoading(*s.table);
  EXPECT_EQ(r->header->state(), PullRefreshHeaderView::State::Normal);
  EXPECT_EQ(s.table->contentInset().top, 0);
}

}  // namespace
}  // namespace vond::test
