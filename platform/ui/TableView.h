/*
 * Declares a scrolling list that owns layout and cells but none of the row data. Counts, cells and
 * edits come from a TableViewDataSource, while heights, header views and reactions to selection
 * come from a TableViewDelegate; the table holds both weakly, so their owner must keep them alive.
 * Answers about size and position are kept per section in sections_, and the cells on screen are
 * kept by index path in visible_, with spare ones in reuse_. A change to the rows therefore has
 * two halves: the data source changes its own data, and the table is told through a reload, insert
 * or delete call so that its cached layout follows.
 */
#pragma once
// Tables, plain and grouped: rows laid out from the data source's counts
// and the delegate's heights, cells made only for the rows on screen and
// reused by identifier, row updates checked against the data source, and
// swipe to delete. The pull-to-refresh header has a header of its own,
// included at the end.
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/ScrollView.h"

namespace vond::platform {

enum class TableViewStyle { Plain, Grouped };
enum class TableViewCellStyle { Default, Value1, Value2, Subtitle };
enum class TableViewCellAccessory { None, DisclosureIndicator, DetailDisclosureButton, Checkmark };
enum class TableViewCellSelectionStyle { None, Blue, Gray };
enum class TableViewCellEditingStyle { None, Delete, Insert };
enum class TableViewCellSeparatorStyle { None, SingleLine, SingleLineEtched };
enum class TableViewRowAnimation { Fade, Right, Left, Top, Bottom, None, Middle, Automatic };
enum class TableViewScrollPosition { None, Top, Middle, Bottom };

// A row update that disagrees with the data source's counts (the platform
// treats it as a programming error and stops; so do we, loudly).
class TableUpdateError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// Declared ahead because TableViewCell names the table as a friend and returns a pointer to it
// before the class is defined.
class TableView;

class TableViewCell : public View {
 public:
  // The width the image of a default or subtitle row is centred in.
  static constexpr double kImageSlotWidth = 40;
  // The style and the reuse identifier have no public setters, so choose both here. The identifier
  // decides which queue the cell can later be taken from.
  explicit TableViewCell(TableViewCellStyle style = TableViewCellStyle::Default,
                         const std::string& reuseIdentifier = "");
  std::string className() const override { return "TableViewCell"; }
  // Type tests go by name up the class chain: the cell answers to its own name and passes any
  // other to View. A subclass that overrides nothing still answers to "TableViewCell".
  bool isKindOf(const std::string& n) const override { return n == "TableViewCell" || View::isKindOf(n); }

  TableViewCellStyle style() const { return style_; }
  const std::string& reuseIdentifier() const { return reuseId_; }
  std::shared_ptr<View> contentView() const { return contentView_; }
  std::shared_ptr<Label> textLabel();
  // nullptr in the default style.
  std::shared_ptr<Label> detailTextLabel();
  std::shared_ptr<ImageView> imageView();
  TableViewCellAccessory accessoryType() const { return accessory_; }
  // Asks for a new layout because the accessory takes part in it. The setters for selection style
  // and indentation just store their value, so a change there does not request a layout by itself.
  void setAccessoryType(TableViewCellAccessory a) { accessory_ = a; setNeedsLayout(); }
  std::shared_ptr<View> accessoryView() const { return accessoryView_; }
  void setAccessoryView(std::shared_ptr<View> v);
  TableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
  void setSelectionStyle(TableViewCellSelectionStyle s) { selectionStyle_ = s; }
  bool isSelected() const { return selected_; }
  // This flag belongs to the cell object, while the table records its selection as an index path.
  // A cell can pass from one row to another, so the path, and not this flag, says which row is
  // selected.
  virtual void setSelected(bool selected, bool animated = false);
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool highlighted, bool animated = false);
  bool isEditing() const { return editing_; }
  virtual void setEditing(bool editing, bool animated = false);
  // The button doubles as the state: there is no separate flag, so hiding the confirmation has to
  // clear deleteButton_ or the cell goes on reporting that it is shown.
  bool showingDeleteConfirmation() const { return deleteButton_ != nullptr; }
  std::shared_ptr<Button> deleteConfirmationButton() const { return deleteButton_; }
  std::shared_ptr<View> backgroundView() const { return backgroundView_; }
  void setBackgroundView(std::shared_ptr<View> v);
  std::shared_ptr<View> selectedBackgroundView() const { return selectedBackgroundView_; }
  void setSelectedBackgroundView(std::shared_ptr<View> v) { selectedBackgroundView_ = std::move(v); }
  int indentationLevel() const { return indentation_; }
  void setIndentationLevel(int n) { indentation_ = n; }
  // The last time this cell was handed out of the reuse queue.
  virtual void prepareForReuse() {}

  void layoutSubviews() override;
  void touchesBegan(const Touch& t) override;
  void touchesEnded(const Touch& t) override;
  void touchesCancelled(const Touch& t) override;
  std::string describe() const override;
  std::vector<std::string> searchableTexts() const override;

 private:
  friend class TableView;
  // Private, and reached by the table as a friend, so that the cell's button and the table's
  // deleteRow_ can be kept in step. Calling it from elsewhere in the cell would show a button the
  // table has no record of.
  void showDeleteConfirmation(const std::string& title, std::function<void()> onTap);
  void hideDeleteConfirmation();
  // A plain pointer that owns nothing; don't keep it beyond the call that needs it.
  TableView* table() const;
  TableViewCellStyle style_;
  std::string reuseId_;
  std::shared_ptr<View> contentView_;
  std::shared_ptr<Label> textLabel_, detailLabel_;
  std::shared_ptr<ImageView> imageView_;
  TableViewCellAccessory accessory_ = TableViewCellAccessory::None;
  std::shared_ptr<View> accessoryView_, backgroundView_, selectedBackgroundView_;
  std::shared_ptr<Button> deleteButton_;
  TableViewCellSelectionStyle selectionStyle_ = TableViewCellSelectionStyle::Blue;
  bool selected_ = false, highlighted_ = false, editing_ = false;
  int indentation_ = 0;
};

// Just the row count and the cell are required. The other answers have defaults that give one
// section, no titles and no editable rows.
class TableViewDataSource {
 public:
  virtual ~TableViewDataSource() = default;
  virtual int numberOfSectionsInTableView(TableView&) { return 1; }
  virtual int numberOfRowsInSection(TableView&, int section) = 0;
  // Supplies the cell for a row. A cell taken from the reuse queue can still carry the text,
  // accessory or image of its former row, and the base prepareForReuse does nothing, so set every
  // property that varies between rows, including those that should be empty.
  virtual std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, IndexPath path) = 0;
  virtual std::optional<std::string> titleForHeaderInSection(TableView&, int) { return std::nullopt; }
  virtual std::optional<std::string> titleForFooterInSection(TableView&, int) { return std::nullopt; }
  // Rows are editable (swipe to delete) only where this answers true.
  virtual bool canEditRowAtIndexPath(TableView&, IndexPath) { return false; }
  // The default does nothing, so a source that allows editing must override this. The table holds
  // no row data: remove the item from the data first, then call deleteRowsAtIndexPaths so that the
  // counts agree.
  virtual void commitEditingStyle(TableView&, TableViewCellEditingStyle, IndexPath) {}
};

// Extends the scroll view's delegate so that one object can serve both roles. Every method has a
// default, so override just what is needed.
class TableViewDelegate : public ScrollViewDelegate {
 public:
  // nullopt: the table's own row height / the default header height.
  virtual std::optional<double> heightForRowAtIndexPath(TableView&, IndexPath) { return std::nullopt; }
  // Here nullopt and zero differ: nullopt asks for the default height, while 0.0 is a real answer
  // that gives the header no height.
  virtual std::optional<double> heightForHeaderInSection(TableView&, int) { return std::nullopt; }
  virtual std::optional<double> heightForFooterInSection(TableView&, int) { return std::nullopt; }
  virtual std::shared_ptr<View> viewForHeaderInSection(TableView&, int) { return nullptr; }
  virtual std::shared_ptr<View> viewForFooterInSection(TableView&, int) { return nullptr; }
  // nullopt refuses the selection; the default keeps the row.
  virtual std::optional<IndexPath> willSelectRowAtIndexPath(TableView&, IndexPath p) { return p; }
  virtual void didSelectRowAtIndexPath(TableView&, IndexPath) {}
  virtual void didDeselectRowAtIndexPath(TableView&, IndexPath) {}
  // Delete is the default style, but it doesn't make a row editable by itself, since the data
  // source's canEditRowAtIndexPath answers false unless overridden.
  virtual TableViewCellEditingStyle editingStyleForRowAtIndexPath(TableView&, IndexPath) {
    return TableViewCellEditingStyle::Delete;
  }
  virtual std::string titleForDeleteConfirmationButton(TableView&, IndexPath) { return "Delete"; }
  virtual void willDisplayCell(TableView&, TableViewCell&, IndexPath) {}
  virtual void accessoryButtonTappedForRowWithIndexPath(TableView&, IndexPath) {}
  virtual void willBeginEditingRowAtIndexPath(TableView&, IndexPath) {}
  virtual void didEndEditingRowAtIndexPath(TableView&, IndexPath) {}
};

class TableView : public ScrollView {
 public:
  explicit TableView(const Rect& frame = {}, TableViewStyle style = TableViewStyle::Plain);
  std::string className() const override { return "TableView"; }
  bool isKindOf(const std::string& n) const override { return n == "TableView" || ScrollView::isKindOf(n); }

  TableViewStyle style() const { return style_; }
  // Stores the reference and loads nothing; call reloadData when the rows should be read from the
  // new source.
  void setDataSource(std::weak_ptr<TableViewDataSource> d) { dataSource_ = std::move(d); }
  // Gives nullptr once the source has been destroyed, so check the result before use. Holding the
  // returned pointer keeps the source alive for the length of a call.
  std::shared_ptr<TableViewDataSource> dataSource() const { return dataSource_.lock(); }
  // Also the scroll view's delegate.
  void setTableDelegate(std::weak_ptr<TableViewDelegate> d);
  std::shared_ptr<TableViewDelegate> tableDelegate() const { return delegate_.lock(); }

  double rowHeight() const { return rowHeight_; }
  // Stores the number without touching the heights already held in sections_. The same goes for
  // the section header and footer heights, so set them before loading or reload afterwards.
  void setRowHeight(double h) { rowHeight_ = h; }
  double sectionHeaderHeight() const { return headerHeight_; }
  void setSectionHeaderHeight(double h) { headerHeight_ = h; }
  double sectionFooterHeight() const { return footerHeight_; }
  void setSectionFooterHeight(double h) { footerHeight_ = h; }
  TableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
  void setSeparatorStyle(TableViewCellSeparatorStyle s) { separatorStyle_ = s; }
  const Color& separatorColor() const { return separatorColor_; }
  void setSeparatorColor(const Color& c) { separatorColor_ = c; }
  std::shared_ptr<View> backgroundView() const { return backgroundView_; }
  void setBackgroundView(std::shared_ptr<View> v);
  std::shared_ptr<View> tableHeaderView() const { return tableHeader_; }
  void setTableHeaderView(std::shared_ptr<View> v);
  std::shared_ptr<View> tableFooterView() const { return tableFooter_; }
  void setTableFooterView(std::shared_ptr<View> v);
  bool allowsSelection() const { return allowsSelection_; }
  void setAllowsSelection(bool b) { allowsSelection_ = b; }
  bool isEditing() const { return editing_; }
  void setEditing(bool editing, bool animated = false);

  void reloadData();
  // Sections are passed as a set, so duplicates collapse and they are visited in ascending order;
  // the row calls take vectors, where a repeated path stays repeated. The reload calls default to
  // no animation, while inserts and deletes must name one.
  void reloadSections(const std::set<int>& sections, TableViewRowAnimation a = TableViewRowAnimation::None);
  void reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths,
                              TableViewRowAnimation a = TableViewRowAnimation::None);
  // Change the data source before this call, or before endUpdates when inside a batch, because the
  // check compares its counts with the old counts plus the rows inserted and minus those deleted.
  // With 5 rows, deleting 2 and inserting 1 must leave the source reporting 4; a mismatch is a
  // TableUpdateError.
  void insertRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation a);
  void deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation a);
  void insertSections(const std::set<int>& sections, TableViewRowAnimation a);
  void deleteSections(const std::set<int>& sections, TableViewRowAnimation a);
  // Updates between these are checked together at endUpdates.
  void beginUpdates();
  void endUpdates();

  // No cell types are registered with the table, so the queue can give back just what was put into
  // it. Be ready to make a new cell with the same identifier when none is waiting.
  std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& id);
  // The cell of a row on screen; nullptr for rows off screen.
  std::shared_ptr<TableViewCell> cellForRowAtIndexPath(IndexPath p) const;
  std::vector<std::shared_ptr<TableViewCell>> visibleCells() const;
  std::vector<IndexPath> indexPathsForVisibleRows() const;
  // Cells are stored by path, so this is the reverse lookup. Ask at the moment of use rather than
  // remembering a path in the cell, because inserts, deletes and reuse can all change its row.
  std::optional<IndexPath> indexPathForCell(const TableViewCell* cell) const;
  std::optional<IndexPath> indexPathForRowAtPoint(Point p) const;
  // Holds at most one row. The path stays meaningful when the row has scrolled off screen and has
  // no cell.
  std::optional<IndexPath> indexPathForSelectedRow() const { return selected_; }
  void selectRowAtIndexPath(std::optional<IndexPath> p, bool animated, TableViewScrollPosition pos);
  void deselectRowAtIndexPath(IndexPath p, bool animated);
  void scrollToRowAtIndexPath(IndexPath p, TableViewScrollPosition pos, bool animated);

  // Reads the cached layout and not the data source, so it can differ from the source between a
  // change to the data and the matching update call.
  int numberOfSections() const { return int(sections_.size()); }
  int numberOfRowsInSection(int s) const;
  Rect rectForRowAtIndexPath(IndexPath p) const;
  Rect rectForSection(int s) const;
  Rect rectForHeaderInSection(int s) const;
  Rect rectForFooterInSection(int s) const;
  // Header and footer views currently shown (by section).
  std::shared_ptr<View> headerViewForSection(int s) const;
  // Cells waiting in the reuse queues.
  size_t reusableCellCount() const;

  // A tap on a cell (from the cell's touch handling).
  void cellTapped(TableViewCell& cell);
  // Lets the table say whether a sideways swipe starting at this point is its own; horizontalSwipe
  // then receives the start and end of the gesture.
  bool claimsHorizontalSwipe(Point p) const override;
  void horizontalSwipe(Point start, Point end) override;
  // Shows the delete button on a row as a swipe does.
  void showDeleteConfirmation(IndexPath p);
  std::optional<IndexPath> rowShowingDeleteConfirmation() const { return deleteRow_; }
  void hideDeleteConfirmation();

  void layoutSubviews() override;
  void setFrame(const Rect& frame) override;
  std::string describe() const override;

 protected:
  // Moving the bounds origin is how scrolling shows up here, and it changes which rows are on
  // screen and so which cells are needed.
  void boundsOriginChanged() override;

 private:
  // Cached geometry of one section. rowTops and rowHeights run in parallel, one entry for each
  // row, and must be changed together.
  struct Section {
    double top = 0, headerHeight = 0, footerHeight = 0;
    std::vector<double> rowTops;  // relative to the section's first row
    std::vector<double> rowHeights;
    std::optional<std::string> headerTitle, footerTitle;
    // The last row's top plus its height gives the total without a loop: heights 44, 60 and 44
    // have tops 0, 44 and 104, so the result is 148. The empty test is needed because back() on an
    // empty vector is undefined.
    double rowsHeight() const { return rowTops.empty() ? 0 : rowTops.back() + rowHeights.back(); }
  };
  void rebuild();
  void updateVisible();
  void enqueue(const std::shared_ptr<TableViewCell>& cell);
  // The old counts must be taken before the layout is rebuilt, since sections_ describes just one
  // state at a time.
  void checkCounts(const char* what, const std::vector<int>& oldCounts, int oldSections);
  double contentTop() const;
  double defaultHeaderHeight(int s, bool hasTitle) const;
  double defaultFooterHeight(const std::optional<std::string>& title) const;
  // How far grouped sections stand in from the sides (0 for plain tables).
  double groupInset() const;
  // The title label of a section's header or footer (nullptr without a title).
  std::shared_ptr<View> makeSectionLabel(const Section& sec, bool header) const;
  void clearSectionViews();
  void commitDelete(IndexPath p);

  TableViewStyle style_;
  std::weak_ptr<TableViewDataSource> dataSource_;
  std::weak_ptr<TableViewDelegate> delegate_;
  double rowHeight_ = 44, headerHeight_ = 22, footerHeight_ = 22;
  TableViewCellSeparatorStyle separatorStyle_ = TableViewCellSeparatorStyle::SingleLine;
  Color separatorColor_ = Color::white(0.88);
  std::shared_ptr<View> backgroundView_, tableHeader_, tableFooter_;
  bool allowsSelection_ = true, editing_ = false;
  // Tells a table that has not loaded yet from one that loaded and found no sections; sections_ is
  // empty in both cases.
  bool loaded_ = false;
  std::vector<Section> sections_;
  // Ordered by index path, so walking it goes through the rows in path order. Each path has at
  // most one cell.
  std::map<IndexPath, std::shared_ptr<TableViewCell>> visible_;
  // Keyed by section number, so inserting or deleting a section changes which section a key refers
  // to, and old entries can't simply be kept.
  std::map<int, std::shared_ptr<View>> headers_, footers_;  // shown, or asked for already
  // These are owning pointers: a waiting cell stays alive, along with its subviews, until it is
  // taken out or the queue is cleared.
  std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> reuse_;
  // Both are positions rather than cells, so rows inserted or deleted above them make the stored
  // path point at another row unless it is adjusted or cleared. A single deleteRow_ means one
  // delete button at a time.
  std::optional<IndexPath> selected_, deleteRow_;
  // Pending checks of beginUpdates/endUpdates.
  int updateDepth_ = 0;
  // The row count of each section from before the batch, the base to which the changes in
  // rowDelta_ are added.
  std::vector<int> updateOldCounts_;
  int updateOldSections_ = 0;
  // Net change by section: inserts count up and deletes count down, so one of each in the same
  // section leaves 0 and the expected count is unchanged.
  std::map<int, int> rowDelta_;
  int sectionDelta_ = 0;
};

}  // namespace vond::platform

#include "platform/ui/PullRefreshHeaderView.h"
