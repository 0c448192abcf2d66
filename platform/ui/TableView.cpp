/*
 * Lays out sections of rows in a scroll view and keeps cells just for the rows on screen. rebuild
 * asks the data source and delegate for counts and heights and stores each section's geometry;
 * updateVisible compares that with the current bounds, recycles cells that left and asks for those
 * that came in. Scrolling, layout, reloads and updates end in updateVisible, so visible_, keyed by
 * index path, must match the numbering in sections_ whenever it runs. Inserts and deletes renumber
 * visible_ first, then endUpdates checks the data source's counts and rebuilds. Taps and swipes
 * come back through the cell or scroll view to the selection and delete-button code.
 */
#include "platform/ui/TableView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/ui/Screen.h"
#include "platform/core/Log.h"

namespace vond::platform {

// ---- cell ----

TableViewCell::TableViewCell(TableViewCellStyle style, const std::string& reuseIdentifier)
    : View(Rect(0, 0, 320, 44)), style_(style), reuseId_(reuseIdentifier) {
  setBackgroundColor(Color::whiteColor());
  contentView_ = std::make_shared<View>(bounds());
  contentView_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
  contentView_->setBackgroundColor(Color::clear());
  addSubview(contentView_);
}

// Labels and the image view are made on first request, so a cell that never asks for one carries
// no extra subview. Layout and highlighting therefore test each pointer.
std::shared_ptr<Label> TableViewCell::textLabel() {
  if (!textLabel_) {
    textLabel_ = std::make_shared<Label>();
    textLabel_->setBackgroundColor(Color::clear());
    textLabel_->setFont(Font::boldSystemFont(style_ == TableViewCellStyle::Subtitle ? 18 : 20));
    contentView_->addSubview(textLabel_);
    setNeedsLayout();
  }
  return textLabel_;
}

// Returns null for the default style, which has no second label; callers that don't fix the style
// themselves have to check.
std::shared_ptr<Label> TableViewCell::detailTextLabel() {
  if (style_ == TableViewCellStyle::Default) return nullptr;
  if (!detailLabel_) {
    detailLabel_ = std::make_shared<Label>();
    detailLabel_->setBackgroundColor(Color::clear());
    detailLabel_->setFont(Font::systemFont(style_ == TableViewCellStyle::Subtitle ? 14 : 17));
    detailLabel_->setTextColor(style_ == TableViewCellStyle::Subtitle ? Color::gray()
                                                                     : Color::rgba(0.22, 0.33, 0.53));
    if (style_ == TableViewCellStyle::Value1) detailLabel_->setTextAlignment(TextAlignment::Right);
    contentView_->addSubview(detailLabel_);
    setNeedsLayout();
  }
  return detailLabel_;
}

std::shared_ptr<ImageView> TableViewCell::imageView() {
  if (!imageView_) {
    imageView_ = std::make_shared<ImageView>();
    contentView_->addSubview(imageView_);
    setNeedsLayout();
  }
  return imageView_;
}

void TableViewCell::setAccessoryView(std::shared_ptr<View> v) {
  if (accessoryView_) accessoryView_->removeFromSuperview();
  accessoryView_ = std::move(v);
  if (accessoryView_) addSubview(accessoryView_);
  setNeedsLayout();
}

void TableViewCell::setBackgroundView(std::shared_ptr<View> v) {
  if (backgroundView_) backgroundView_->removeFromSuperview();
  backgroundView_ = std::move(v);
  if (backgroundView_) {
    backgroundView_->setFrame(bounds());
    backgroundView_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    insertSubview(backgroundView_, 0);
  }
}

void TableViewCell::setSelected(bool selected, bool) {
  selected_ = selected;
  // A selection style of None still records the state but leaves the labels unlit.
  bool lit = selected && selectionStyle_ != TableViewCellSelectionStyle::None;
  if (textLabel_) textLabel_->setHighlighted(lit);
  if (detailLabel_) detailLabel_->setHighlighted(lit);
}

void TableViewCell::setHighlighted(bool highlighted, bool) {
  highlighted_ = highlighted;
  // Selection counts here too, so the end of a touch on a selected cell does not switch its labels
  // back to the normal colour.
  bool lit = (highlighted || selected_) && selectionStyle_ != TableViewCellSelectionStyle::None;
  if (textLabel_) textLabel_->setHighlighted(lit);
  if (detailLabel_) detailLabel_->setHighlighted(lit);
}

void TableViewCell::setEditing(bool editing, bool) {
  editing_ = editing;
  if (!editing) hideDeleteConfirmation();
  setNeedsLayout();
}

// Works from the right edge inwards: the accessory, then the delete button, limit the content
// view, and the image and labels share what is left. In a 320-point cell a 20-wide accessory view
// sits at x = 290, so the text runs from 10 to 280. With the delete button at 248 the content view
// ends there instead.
void TableViewCell::layoutSubviews() {
  Rect b = bounds();
  double right = b.width();
  if (accessoryView_) {
    Rect f = accessoryView_->frame();
    accessoryView_->setFrame({b.width() - 10 - f.width(), (b.height() - f.height()) / 2, f.width(), f.height()});
    right = accessoryView_->frame().x();
  } else if (accessory_ != TableViewCellAccessory::None) {
    right = b.width() - 20;
  }
  if (deleteButton_) right = std::min(right, deleteButton_->frame().x());
  contentView_->setFrame({0, 0, right, b.height()});
  // Each indentation level adds 10 points: level 2 starts the content at 30.
  double x = 10 + indentation_ * 10;
  if (imageView_ && imageView_->image()) {
    auto s = imageView_->image().size();
    // An image taller than the row is shown at the row's height, keeping
    // its shape, so that it stays inside its own row.
    if (s.height > b.height() && s.height > 0) {
      // The width has to be scaled first, while s.height still holds the original height. A 60x88
      // image in a 44-point row becomes 30x44.
      s.width *= b.height() / s.height;
      s.height = b.height();
    }
    // Default and subtitle rows keep their text in one column: the image is
    // centred in a slot of one width, whatever its own.
    bool slot = style_ == TableViewCellStyle::Default || style_ == TableViewCellStyle::Subtitle;
    double w = slot ? std::max(kImageSlotWidth, s.width) : s.width;
    imageView_->setFrame({x + (w - s.width) / 2, (b.height() - s.height) / 2, s.width, s.height});
    x += w + 10;
  }
  // Never negative, even when the image and indentation use up a narrow cell.
  double w = std::max(0.0, right - x - 10);
  switch (style_) {
    case TableViewCellStyle::Default:
      if (textLabel_) textLabel_->setFrame({x, 0, w, b.height()});
      break;
    case TableViewCellStyle::Subtitle:
      if (textLabel_) textLabel_->setFrame({x, 3, w, b.height() * 0.52});
      if (detailLabel_) detailLabel_->setFrame({x, b.height() * 0.54, w, b.height() * 0.4});
      break;
    case TableViewCellStyle::Value1:
    case TableViewCellStyle::Value2:
      if (textLabel_) textLabel_->setFrame({x, 0, w / 2, b.height()});
      if (detailLabel_) detailLabel_->setFrame({x + w / 2, 0, w / 2, b.height()});
      break;
  }
}

// Searches upwards through the superviews, since the table need not be the direct parent. Null for
// a cell that is not in a table, such as one waiting for reuse.
TableView* TableViewCell::table() const {
  for (auto v = superview(); v; v = v->superview())
    if (auto* t = dynamic_cast<TableView*>(v.get())) return t;
  return nullptr;
}

void TableViewCell::touchesBegan(const Touch&) { setHighlighted(true); }
void TableViewCell::touchesCancelled(const Touch&) { setHighlighted(false); }
void TableViewCell::touchesEnded(const Touch&) {
  setHighlighted(false);
  // The tap runs delegate code that may reload the table, and a cell without a reuse identifier is
  // not held by the reuse queue. This reference keeps the cell alive until the method returns.
  auto keep = shared_from_this();
  if (auto* t = table()) t->cellTapped(*this);
}

// Replaces a button already showing. The position is computed once from the current size;
// layoutSubviews then only reads the button's left edge to shorten the content.
void TableViewCell::showDeleteConfirmation(const std::string& title, std::function<void()> onTap) {
  hideDeleteConfirmation();
  deleteButton_ = std::make_shared<Button>(Rect(bounds().width() - 72, (bounds().height() - 30) / 2, 63, 30));
  deleteButton_->setBackgroundColor(Color::rgba(0.8, 0.1, 0.1));
  deleteButton_->setCornerRadius(5);
  deleteButton_->setTitle(title);
  deleteButton_->addTarget(std::move(onTap), TouchUpInside);
  addSubview(deleteButton_);
  setNeedsLayout();
}

void TableViewCell::hideDeleteConfirmation() {
  if (!deleteButton_) return;
  deleteButton_->removeFromSuperview();
  deleteButton_.reset();
  setNeedsLayout();
}

std::string TableViewCell::describe() const {
  std::string s = View::describe();
  if (!reuseId_.empty()) s += " reuse=\"" + reuseId_ + "\"";
  if (selected_) s += " selected";
  if (accessory_ == TableViewCellAccessory::DisclosureIndicator) s += " disclosure";
  if (deleteButton_) s += " delete-shown";
  return s;
}

std::vector<std::string> TableViewCell::searchableTexts() const {
  std::vector<std::string> out;
  if (textLabel_) out.push_back(textLabel_->text());
  if (detailLabel_) out.push_back(detailLabel_->text());
  return out;
}

// ---- table ----

TableView::TableView(const Rect& frame, TableViewStyle style) : ScrollView(frame), style_(style) {
  setBackgroundColor(style == TableViewStyle::Grouped ? Color::rgba(0.77, 0.8, 0.85) : Color::whiteColor());
  setAlwaysBounceVertical(true);
  if (style == TableViewStyle::Grouped) headerHeight_ = footerHeight_ = 10;
}

void TableView::setTableDelegate(std::weak_ptr<TableViewDelegate> d) {
  // The typed copy serves the table's own questions, and the scroll view gets the same object for
  // its events. The copy must come first, as the next line moves from d.
  delegate_ = d;
  setDelegate(std::move(d));
}

void TableView::setBackgroundView(std::shared_ptr<View> v) {
  if (backgroundView_) backgroundView_->removeFromSuperview();
  backgroundView_ = std::move(v);
  if (backgroundView_) {
    backgroundView_->setFrame(bounds());
    insertSubview(backgroundView_, 0);
  }
}

void TableView::setTableHeaderView(std::shared_ptr<View> v) {
  if (tableHeader_) tableHeader_->removeFromSuperview();
  tableHeader_ = std::move(v);
  if (tableHeader_) addSubview(tableHeader_);
  // Before the first load there is nothing to refresh, since updateVisible rebuilds by itself
  // then. Afterwards the header's height shifts every section, so the geometry has to be made
  // anew.
  if (loaded_) { rebuild(); updateVisible(); }
}

void TableView::setTableFooterView(std::shared_ptr<View> v) {
  if (tableFooter_) tableFooter_->removeFromSuperview();
  tableFooter_ = std::move(v);
  if (tableFooter_) addSubview(tableFooter_);
  if (loaded_) { rebuild(); updateVisible(); }
}

// Reaches only the cells on screen; updateVisible passes the flag to cells it obtains later.
void TableView::setEditing(bool editing, bool animated) {
  editing_ = editing;
  hideDeleteConfirmation();
  for (auto& [p, c] : visible_) c->setEditing(editing, animated);
}

double TableView::contentTop() const { return tableHeader_ ? tableHeader_->frame().height() : 0; }

// Grouped tables keep a gap even without a title, whereas plain tables give an untitled header no
// height.
double TableView::defaultHeaderHeight(int, bool hasTitle) const {
  if (style_ == TableViewStyle::Grouped) return hasTitle ? 46 : headerHeight_;
  return hasTitle ? headerHeight_ : 0;
}

namespace {
constexpr double kSectionTextPadding = 10;  // from the group's edge, as the cells' text
const Font kGroupedFooterFont = Font::systemFont(15);
// A header or footer title the table made (laid out by the table, unlike a
// delegate's view).
class SectionTitleLabel : public Label {};
}  // namespace

// The inset applies on both sides: rows in a 768-point grouped table on the pad are 768 - 90 = 678
// wide. A table narrower than 400 points on the pad keeps the inset of 10.
double TableView::groupInset() const {
  if (style_ != TableViewStyle::Grouped) return 0;
  // Wide screens (the pad's full width) inset their groups further.
  return Screen::main().isPad() && bounds().width() >= 400 ? 45 : 10;
}

double TableView::defaultFooterHeight(const std::optional<std::string>& title) const {
  if (style_ != TableViewStyle::Grouped) return title ? footerHeight_ : 0;
  if (!title) return footerHeight_;
  double w = bounds().width() - 2 * (groupInset() + kSectionTextPadding);
  // Measured at the width updateVisible gives the label: 320 - 2 * (10 + 10) = 280 in a phone-wide
  // grouped table. The two must stay equal, or the text would wrap differently from its measured
  // height.
  Size s = measureText(*title, kGroupedFooterFont, std::max(1.0, w), 0, LineBreakMode::WordWrap);
  // The 16 points are what updateVisible takes off again for the label, 6 of them above the text.
  // A text 36 high gives a footer of 52; one 12 high is raised to the minimum of 30.
  return std::max(30.0, std::ceil(s.height) + 16);
}

// Null without a title. The returned class matters as well as the look: updateVisible recognises
// it and insets it in grouped tables, while a delegate's view fills the whole rect.
std::shared_ptr<View> TableView::makeSectionLabel(const Section& sec, bool header) const {
  const auto& title = header ? sec.headerTitle : sec.footerTitle;
  if (!title) return nullptr;
  auto label = std::make_shared<SectionTitleLabel>();
  label->setText(*title);
  if (style_ == TableViewStyle::Plain) {
    label->setFont(Font::boldSystemFont(18));
    label->setBackgroundColor(Color::rgba(0.6, 0.65, 0.7, 0.9));
    label->setTextColor(Color::whiteColor());
    return label;
  }
  label->setBackgroundColor(Color::clear());
  label->setTextColor(Color::rgba(0.3, 0.34, 0.42));
  label->setShadowColor(Color::white(1, 0.9));
  label->setShadowOffset({0, 1});
  if (header) {
    label->setFont(Font::boldSystemFont(17));
  } else {
    label->setFont(kGroupedFooterFont);
    label->setNumberOfLines(0);
    label->setLineBreakMode(LineBreakMode::WordWrap);
  }
  return label;
}

// Needed whenever section numbers or titles may have changed, because both maps are keyed by
// section number and their views are otherwise used again.
void TableView::clearSectionViews() {
  for (auto* views : {&headers_, &footers_}) {
    for (auto& [s, v] : *views) v->removeFromSuperview();
    views->clear();
  }
}

// Recomputes the geometry of the whole table from the data source and delegate, running y down
// from the table header to the table footer. It touches no cells, so callers follow it with
// updateVisible. A missing data source or a negative count gives an empty table.
void TableView::rebuild() {
  auto ds = dataSource();
  auto d = tableDelegate();
  int n = ds ? std::max(0, ds->numberOfSectionsInTableView(*this)) : 0;
  sections_.assign(n, {});
  double y = contentTop();
  for (int s = 0; s < n; ++s) {
    Section& sec = sections_[s];
    sec.top = y;
    sec.headerTitle = ds->titleForHeaderInSection(*this, s);
    sec.footerTitle = ds->titleForFooterInSection(*this, s);
    auto hh = d ? d->heightForHeaderInSection(*this, s) : std::nullopt;
    bool headerView = false;
    // Just the existence of a header view counts here, as it gives the section the titled height.
    // A height from the delegate makes the question unnecessary.
    if (!hh && d) headerView = headers_.count(s) || d->viewForHeaderInSection(*this, s) != nullptr;
    sec.headerHeight = hh ? *hh : defaultHeaderHeight(s, sec.headerTitle.has_value() || headerView);
    auto fh = d ? d->heightForFooterInSection(*this, s) : std::nullopt;
    std::shared_ptr<View> footerView;
    if (!fh && d) {
      // A footer view without a height from the delegate brings its own.
      auto it = footers_.find(s);
      footerView = it != footers_.end() ? it->second : d->viewForFooterInSection(*this, s);
      // Kept, so that updateVisible shows the same view whose height was used here.
      if (footerView) footers_[s] = footerView;
    }
    if (fh) sec.footerHeight = *fh;
    else if (footerView) sec.footerHeight = footerView->frame().height() > 0 ? footerView->frame().height() : footerHeight_;
    else sec.footerHeight = defaultFooterHeight(sec.footerTitle);
    int rows = std::max(0, ds->numberOfRowsInSection(*this, s));
    sec.rowTops.resize(rows);
    sec.rowHeights.resize(rows);
    double ry = 0;
    for (int r = 0; r < rows; ++r) {
      auto h = d ? d->heightForRowAtIndexPath(*this, {s, r}) : std::nullopt;
      // Row tops are relative to the section's first row, not to the content. Heights of 44, 60
      // and 44 give tops 0, 44 and 104, an ascending list that the binary searches in
      // updateVisible and indexPathForRowAtPoint rely on.
      sec.rowTops[r] = ry;
      sec.rowHeights[r] = h ? *h : rowHeight_;
      ry += sec.rowHeights[r];
    }
    y += sec.headerHeight + ry + sec.footerHeight;
  }
  if (tableHeader_) {
    Rect f = tableHeader_->frame();
    tableHeader_->setFrame({0, 0, bounds().width(), f.height()});
  }
  if (tableFooter_) {
    Rect f = tableFooter_->frame();
    tableFooter_->setFrame({0, y, bounds().width(), f.height()});
    y += f.height();
  }
  setContentSize({bounds().width(), y});
  loaded_ = true;
}

int TableView::numberOfRowsInSection(int s) const {
  return s >= 0 && s < int(sections_.size()) ? int(sections_[s].rowTops.size()) : 0;
}

// A row that does not exist gives an empty rect, which scrollToRowAtIndexPath uses as its test.
// For a section at 100 with a 46-point header, a row with top 44 lies at y = 190.
Rect TableView::rectForRowAtIndexPath(IndexPath p) const {
  if (p.section < 0 || p.section >= int(sections_.size())) return {};
  const Section& sec = sections_[p.section];
  if (p.row < 0 || p.row >= int(sec.rowTops.size())) return {};
  double inset = groupInset();
  return {inset, sec.top + sec.headerHeight + sec.rowTops[p.row], bounds().width() - 2 * inset, sec.rowHeights[p.row]};
}

Rect TableView::rectForSection(int s) const {
  if (s < 0 || s >= int(sections_.size())) return {};
  const Section& sec = sections_[s];
  return {0, sec.top, bounds().width(), sec.headerHeight + sec.rowsHeight() + sec.footerHeight};
}

Rect TableView::rectForHeaderInSection(int s) const {
  if (s < 0 || s >= int(sections_.size())) return {};
  return {0, sections_[s].top, bounds().width(), sections_[s].headerHeight};
}

Rect TableView::rectForFooterInSection(int s) const {
  if (s < 0 || s >= int(sections_.size())) return {};
  const Section& sec = sections_[s];
  return {0, sec.top + sec.headerHeight + sec.rowsHeight(), bounds().width(), sec.footerHeight};
}

// A cached header that is off screen counts as absent.
std::shared_ptr<View> TableView::headerViewForSection(int s) const {
  auto it = headers_.find(s);
  return it != headers_.end() && it->second->superview() ? it->second : nullptr;
}

// Does not touch visible_; the caller must remove the entry there, or one cell could be both shown
// and handed out again. Cells without an identifier are just let go.
void TableView::enqueue(const std::shared_ptr<TableViewCell>& cell) {
  cell->hideDeleteConfirmation();
  cell->removeFromSuperview();
  if (!cell->reuseIdentifier().empty()) reuse_[cell->reuseIdentifier()].push_back(cell);
}

size_t TableView::reusableCellCount() const {
  size_t n = 0;
  for (auto& [k, v] : reuse_) n += v.size();
  return n;
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& id) {
  auto it = reuse_.find(id);
  if (it == reuse_.end() || it->second.empty()) return nullptr;
  // Takes the cell queued last. Selection and highlight are cleared before prepareForReuse, so a
  // subclass sees a plain cell there.
  auto cell = it->second.back();
  it->second.pop_back();
  cell->setSelected(false);
  cell->setHighlighted(false);
  cell->prepareForReuse();
  return cell;
}

// Brings the subviews in line with the bounds, whose origin is the scroll position. It first
// collects the rows needed, then recycles, then fills, and last places section headers and
// footers. Rows already on screen keep their cells, so it is cheap enough to run on each scroll
// step.
void TableView::updateVisible() {
  if (!loaded_) rebuild();
  auto ds = dataSource();
  auto d = tableDelegate();
  Rect vis = bounds();
  if (backgroundView_) backgroundView_->setFrame(vis);
  std::set<IndexPath> need;
  std::set<int> sectionsShown;
  for (int s = 0; s < int(sections_.size()); ++s) {
    const Section& sec = sections_[s];
    double top = sec.top, bottom = sec.top + sec.headerHeight + sec.rowsHeight() + sec.footerHeight;
    if (bottom <= vis.minY() || top >= vis.maxY()) continue;
    sectionsShown.insert(s);
    double rowsTop = sec.top + sec.headerHeight;
    double from = vis.minY() - rowsTop, to = vis.maxY() - rowsTop;
    // Finds the last row starting at or above the top edge. With tops 0, 44, 88 and from = 50,
    // upper_bound gives index 2, so r = 1. If the section starts below the edge, from is negative
    // and r is raised from -1 to 0.
    auto first = std::upper_bound(sec.rowTops.begin(), sec.rowTops.end(), from);
    int r = int(first - sec.rowTops.begin()) - 1;
    if (r < 0) r = 0;
    for (; r < int(sec.rowTops.size()) && sec.rowTops[r] < to; ++r)
      if (sec.rowTops[r] + sec.rowHeights[r] > from) need.insert({s, r});
  }
  // Cells that left go to the reuse queue before new ones are requested, so the data source can
  // dequeue them for the rows now coming in.
  for (auto it = visible_.begin(); it != visible_.end();) {
    if (!need.count(it->first)) {
      // The copy keeps the cell alive after the map's reference is erased.
      auto cell = it->second;
      it = visible_.erase(it);
      enqueue(cell);
    } else {
      ++it;
    }
  }
  // The set is sorted, so counting up from here keeps the cells in row order, behind the section
  // titles and above the background view.
  size_t cellIndex = backgroundView_ ? 1 : 0;
  for (auto& p : need) {
    auto it = visible_.find(p);
    std::shared_ptr<TableViewCell> cell;
    if (it != visible_.end()) {
      cell = it->second;
    } else {
      // The geometry may outlast the data source; rows without a cell then stay blank.
      if (!ds) break;
      cell = ds->cellForRowAtIndexPath(*this, p);
      if (!cell) {
        vlog("table view: the data source gave no cell for section %d row %d", p.section, p.row);
        throw TableUpdateError("data source returned no cell");
      }
      // Registered before the delegate call, so that the delegate can already find the cell by its
      // path. Editing and selection are set first too, and the delegate sees the state that will
      // be shown.
      visible_[p] = cell;
      cell->setEditing(editing_);
      if (selected_ && *selected_ == p) cell->setSelected(true);
      if (d) d->willDisplayCell(*this, *cell, p);
      insertSubview(cell, cellIndex);
    }
    ++cellIndex;
    // Set for kept cells as well, as an update or a new width may have moved their rows.
    cell->setFrame(rectForRowAtIndexPath(p));
    cell->layoutIfNeeded();
  }
  // Section headers and footers of the sections on screen. Titles in
  // grouped tables line up with the group's text; views fill their rect.
  for (auto* views : {&headers_, &footers_})
    for (auto& [s, v] : *views)
      if (!sectionsShown.count(s)) v->removeFromSuperview();
  double textX = groupInset() + kSectionTextPadding;
  double textW = std::max(0.0, bounds().width() - 2 * textX);
  for (int s : sectionsShown) {
    const Section& sec = sections_[s];
    for (bool header : {true, false}) {
      if ((header ? sec.headerHeight : sec.footerHeight) <= 0) continue;
      auto& views = header ? headers_ : footers_;
      // This creates a null entry when the section has no view yet. It must be erased again below
      // if none is found, because the loops over these maps call through the pointers unchecked.
      auto& v = views[s];
      if (!v && d) v = header ? d->viewForHeaderInSection(*this, s) : d->viewForFooterInSection(*this, s);
      if (!v) v = makeSectionLabel(sec, header);
      if (!v) {
        views.erase(s);
        continue;
      }
      Rect r = header ? rectForHeaderInSection(s) : rectForFooterInSection(s);
      // A 46-point header ending at y = 146 puts its label at 112 with a height of 30, so it ends
      // 4 points above the rows. A 34-point footer gets an 18-point label, 6 points down.
      if (dynamic_cast<SectionTitleLabel*>(v.get()) && style_ == TableViewStyle::Grouped) {
        // Headers sit just above their group, footers just below theirs.
        r = header ? Rect(textX, r.maxY() - std::min(r.height(), 34.0), textW, std::min(r.height(), 30.0))
                   : Rect(textX, r.y() + 6, textW, std::max(0.0, r.height() - 16));
      }
      v->setFrame(r);
      if (v->superview().get() != this) addSubview(v);
    }
  }
}

void TableView::layoutSubviews() { updateVisible(); }

void TableView::setFrame(const Rect& frame) {
  // Compared before the base class stores the new frame. Width affects the row rects, the group
  // inset and the wrapping of footer titles, so it needs a rebuild; a new height alone does not.
  bool widthChanged = frame.width() != this->frame().width();
  ScrollView::setFrame(frame);
  if (loaded_ && widthChanged) {
    rebuild();
    updateVisible();
  }
}

void TableView::boundsOriginChanged() {
  // A drag puts the delete button away, but scrolling done by code leaves it showing.
  if (deleteRow_ && isDragging()) hideDeleteConfirmation();
  if (loaded_) updateVisible();
  ScrollView::boundsOriginChanged();
}

void TableView::reloadData() {
  // Comes before the cells are recycled, so the delegate hears that editing ended while the old
  // rows are still in place.
  hideDeleteConfirmation();
  for (auto& [p, c] : visible_) enqueue(c);
  visible_.clear();
  clearSectionViews();
  selected_.reset();
  rebuild();
  // The new content may be shorter than the old scroll position. updateVisible still has to be
  // called below, since the offset may not change at all.
  setContentOffset(clamp(contentOffset()));
  updateVisible();
}

// Drops the cells and titles of the given sections only, then asks for all heights again. The
// selection is kept: if the selected row is in view, its new cell is marked selected in
// updateVisible.
void TableView::reloadSections(const std::set<int>& sections, TableViewRowAnimation) {
  for (auto it = visible_.begin(); it != visible_.end();) {
    if (sections.count(it->first.section)) {
      enqueue(it->second);
      it = visible_.erase(it);
    } else {
      ++it;
    }
  }
  for (int s : sections)
    for (auto* views : {&headers_, &footers_})
      if (auto it = views->find(s); it != views->end()) {
        it->second->removeFromSuperview();
        views->erase(it);
      }
  rebuild();
  updateVisible();
}

void TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation) {
  for (auto& p : paths)
    if (auto it = visible_.find(p); it != visible_.end()) {
      enqueue(it->second);
      visible_.erase(it);
    }
  rebuild();
  updateVisible();
}

// Calls nest, and only the outermost one records the old counts and clears the deltas. The insert
// and delete methods open a level themselves, so each works alone or as part of a larger batch.
void TableView::beginUpdates() {
  if (updateDepth_++ == 0) {
    if (!loaded_) rebuild();
    updateOldCounts_.clear();
    for (int s = 0; s < int(sections_.size()); ++s) updateOldCounts_.push_back(numberOfRowsInSection(s));
    updateOldSections_ = int(sections_.size());
    rowDelta_.clear();
    sectionDelta_ = 0;
  }
}

namespace {
std::string updateMessage(int section, int after, int before, int inserted, int deleted) {
  char buf[400];
  std::snprintf(buf, sizeof buf,
                "Invalid update: invalid number of rows in section %d. The number of rows in the section after "
                "the update (%d) must equal the number before the update (%d), plus or minus the rows inserted "
                "or deleted (%d inserted, %d deleted).",
                section, after, before, inserted, deleted);
  return buf;
}
}  // namespace

// Compares the data source's present counts with the recorded ones plus the announced changes. A
// section of 3 rows with one inserted must now report 4; anything else is logged and thrown before
// the geometry is touched.
void TableView::checkCounts(const char* what, const std::vector<int>& oldCounts, int oldSections) {
  auto ds = dataSource();
  int sections = ds ? ds->numberOfSectionsInTableView(*this) : 0;
  if (sections != oldSections + sectionDelta_) {
    char buf[200];
    std::snprintf(buf, sizeof buf, "Invalid update (%s): %d sections after the update, %d before, %+d changed", what,
                  sections, oldSections, sectionDelta_);
    vlog("%s", buf);
    throw TableUpdateError(buf);
  }
  if (sectionDelta_ != 0) return;  // section moves: the rows are taken as they come
  for (int s = 0; s < sections; ++s) {
    int after = ds->numberOfRowsInSection(*this, s);
    int before = s < int(oldCounts.size()) ? oldCounts[s] : 0;
    int delta = rowDelta_.count(s) ? rowDelta_[s] : 0;
    if (after != before + delta) {
      // Derived from the net change, so two rows inserted and one deleted read as 1 inserted, 0
      // deleted.
      int ins = std::max(0, delta), del = std::max(0, -delta);
      std::string msg = updateMessage(s, after, before, ins, del);
      vlog("%s", msg.c_str());
      throw TableUpdateError(msg);
    }
  }
}

void TableView::insertRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation a) {
  beginUpdates();
  for (auto& p : paths) rowDelta_[p.section]++;
  // Cells below an inserted row move down one row.
  std::map<IndexPath, std::shared_ptr<TableViewCell>> moved;
  std::vector<IndexPath> sorted = paths;
  // The paths are positions after the insertion, so they must be applied in ascending order. With
  // inserts at 1 and 3, row 2 moves to 3 and then to 4. Taken the other way round it would stop at
  // 3, the place of a new row.
  std::sort(sorted.begin(), sorted.end());
  for (auto& [p, c] : visible_) {
    IndexPath q = p;
    for (auto& ins : sorted)
      if (ins.section == q.section && ins.row <= q.row) q.row++;
    moved[q] = c;
  }
  visible_ = std::move(moved);
  if (selected_) selected_.reset();
  (void)a;
  endUpdates();
}

void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation a) {
  beginUpdates();
  hideDeleteConfirmation();
  // Each path is checked against the rows of the last rebuild before any cell is moved.
  for (auto& p : paths) {
    if (p.section < 0 || p.section >= int(updateOldCounts_.size()) || p.row < 0 ||
        p.row >= numberOfRowsInSection(p.section)) {
      char buf[160];
      std::snprintf(buf, sizeof buf, "Invalid update: deleting row %d of section %d, which does not exist", p.row,
                    p.section);
      vlog("%s", buf);
      // The exception skips the endUpdates calls still due, so the depth is reset by hand.
      // Otherwise the next beginUpdates would look nested and record nothing.
      updateDepth_ = 0;
      throw TableUpdateError(buf);
    }
    rowDelta_[p.section]--;
  }
  std::map<IndexPath, std::shared_ptr<TableViewCell>> moved;
  for (auto& [p, c] : visible_) {
    if (std::find(paths.begin(), paths.end(), p) != paths.end()) {
      enqueue(c);
      continue;
    }
    IndexPath q = p;
    // Compares with the original row p, not the changing q, so the order of the paths does not
    // matter: deleting 1 and 3 turns row 4 into 2.
    for (auto& del : paths)
      if (del.section == p.section && del.row < p.row) q.row--;
    moved[q] = c;
  }
  visible_ = std::move(moved);
  if (selected_) selected_.reset();
  (void)a;
  endUpdates();
}

void TableView::insertSections(const std::set<int>& sections, TableViewRowAnimation) {
  beginUpdates();
  sectionDelta_ += int(sections.size());
  // Section numbers shift, so instead of renumbering, all cells are recycled and fetched again.
  // Just the number of sections is recorded; their content comes from the rebuild.
  for (auto& [p, c] : visible_) enqueue(c);
  visible_.clear();
  endUpdates();
}

void TableView::deleteSections(const std::set<int>& sections, TableViewRowAnimation) {
  beginUpdates();
  sectionDelta_ -= int(sections.size());
  for (auto& [p, c] : visible_) enqueue(c);
  visible_.clear();
  endUpdates();
}

void TableView::endUpdates() {
  // A call without a matching beginUpdates is ignored, and inner levels only count down. The
  // outermost one does the checking and redrawing.
  if (updateDepth_ == 0 || --updateDepth_ > 0) return;
  try {
    checkCounts("end of updates", updateOldCounts_, updateOldSections_);
  } catch (...) {
    // The rows are unknown now: nothing is shown until the next reload.
    for (auto& [p, c] : visible_) enqueue(c);
    visible_.clear();
    // Stops boundsOriginChanged from refreshing with the old geometry; the next direct
    // updateVisible starts with a rebuild.
    loaded_ = false;
    throw;
  }
  // Must come before rebuild, which would otherwise take heights from views cached under the old
  // section numbers.
  clearSectionViews();
  rebuild();
  // Cells whose rows moved off the end are dropped by updateVisible.
  for (auto it = visible_.begin(); it != visible_.end();) {
    if (it->first.section >= numberOfSections() || it->first.row >= numberOfRowsInSection(it->first.section)) {
      enqueue(it->second);
      it = visible_.erase(it);
    } else {
      ++it;
    }
  }
  setContentOffset(clamp(contentOffset()));
  updateVisible();
}

// Null for a row that is off screen, even if it exists, as cells are kept only while shown.
std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(IndexPath p) const {
  auto it = visible_.find(p);
  return it == visible_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() const {
  std::vector<std::shared_ptr<TableViewCell>> out;
  for (auto& [p, c] : visible_) out.push_back(c);
  return out;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const {
  std::vector<IndexPath> out;
  for (auto& [p, c] : visible_) out.push_back(p);
  return out;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell* cell) const {
  for (auto& [p, c] : visible_)
    if (c.get() == cell) return p;
  return std::nullopt;
}

// Looks at y alone, so the side margins of a grouped table count as part of the row. Headers,
// footers and the space around them give nullopt. A point on a boundary belongs to the lower row:
// with tops 0, 44, 88, y = 44 finds row 1.
std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point pt) const {
  for (int s = 0; s < int(sections_.size()); ++s) {
    const Section& sec = sections_[s];
    double y = pt.y - sec.top - sec.headerHeight;
    if (y < 0 || y >= sec.rowsHeight()) continue;
    auto it = std::upper_bound(sec.rowTops.begin(), sec.rowTops.end(), y);
    return IndexPath{s, int(it - sec.rowTops.begin()) - 1};
  }
  return std::nullopt;
}

// Selection by code, without telling the delegate. Nullopt clears the selection. A row still off
// screen is remembered in selected_ and marked by updateVisible once its cell is made.
void TableView::selectRowAtIndexPath(std::optional<IndexPath> p, bool animated, TableViewScrollPosition pos) {
  if (selected_)
    if (auto c = cellForRowAtIndexPath(*selected_)) c->setSelected(false, animated);
  selected_ = p;
  if (!p) return;
  if (pos != TableViewScrollPosition::None) scrollToRowAtIndexPath(*p, pos, animated);
  if (auto c = cellForRowAtIndexPath(*p)) c->setSelected(true, animated);
}

void TableView::deselectRowAtIndexPath(IndexPath p, bool animated) {
  if (selected_ && *selected_ == p) selected_.reset();
  if (auto c = cellForRowAtIndexPath(p)) c->setSelected(false, animated);
}

// For a row from 400 to 444 in a 480-point table, Middle wants 422 - 240 = 182. The clamp keeps
// rows near either end from scrolling past the content.
void TableView::scrollToRowAtIndexPath(IndexPath p, TableViewScrollPosition pos, bool animated) {
  Rect r = rectForRowAtIndexPath(p);
  if (r.isEmpty()) return;
  Point o = contentOffset();
  double h = bounds().height();
  switch (pos) {
    case TableViewScrollPosition::Top: o.y = r.minY(); break;
    case TableViewScrollPosition::Middle: o.y = r.midY() - h / 2; break;
    case TableViewScrollPosition::Bottom: o.y = r.maxY() - h; break;
    case TableViewScrollPosition::None:
      scrollRectToVisible(r, animated);
      return;
  }
  setContentOffset(clamp(o), animated);
}

void TableView::cellTapped(TableViewCell& cell) {
  if (deleteRow_) {
    // A tap anywhere while the delete button shows only puts it away.
    hideDeleteConfirmation();
    return;
  }
  if (editing_ || !allowsSelection_) return;
  auto p = indexPathForCell(&cell);
  if (!p) return;
  auto d = tableDelegate();
  if (d) {
    // The delegate can refuse with nullopt or name another row, which then takes the place of the
    // tapped one from here on.
    auto q = d->willSelectRowAtIndexPath(*this, *p);
    if (!q) return;
    p = q;
  }
  // Tapping the selected row again skips the deselection, yet didSelectRowAtIndexPath is still
  // called below.
  if (selected_ && *selected_ != *p) {
    auto old = *selected_;
    deselectRowAtIndexPath(old, false);
    if (d) d->didDeselectRowAtIndexPath(*this, old);
  }
  // Stored before the delegate hears of it, so a delegate that deselects the row in its callback
  // clears it for good.
  selected_ = p;
  if (auto c = cellForRowAtIndexPath(*p)) c->setSelected(true);
  if (d) d->didSelectRowAtIndexPath(*this, *p);
}

// True only over a row that may be edited and whose style is Delete, which is also the style
// assumed without a delegate. The casts are there because the callbacks take a non-const table.
bool TableView::claimsHorizontalSwipe(Point pt) const {
  if (editing_) return false;
  auto p = indexPathForRowAtPoint(pt);
  auto ds = dataSource();
  if (!p || !ds || !ds->canEditRowAtIndexPath(const_cast<TableView&>(*this), *p)) return false;
  auto d = tableDelegate();
  auto style = d ? d->editingStyleForRowAtIndexPath(const_cast<TableView&>(*this), *p)
                 : TableViewCellEditingStyle::Delete;
  return style == TableViewCellEditingStyle::Delete;
}

// Movement under 30 points is ignored, and either direction counts. The row is the one under the
// start of the swipe, and a swipe while a button shows only hides it.
void TableView::horizontalSwipe(Point start, Point end) {
  if (std::fabs(end.x - start.x) < 30) return;
  if (deleteRow_) {
    hideDeleteConfirmation();
    return;
  }
  if (auto p = indexPathForRowAtPoint(start)) showDeleteConfirmation(*p);
}

void TableView::showDeleteConfirmation(IndexPath p) {
  hideDeleteConfirmation();
  auto cell = cellForRowAtIndexPath(p);
  if (!cell) return;
  auto d = tableDelegate();
  if (d) d->willBeginEditingRowAtIndexPath(*this, p);
  deleteRow_ = p;
  std::string title = d ? d->titleForDeleteConfirmationButton(*this, p) : "Delete";
  // The cell owns the button, which owns this closure, so strong pointers would form a cycle.
  std::weak_ptr<View> weak = weak_from_this();
  std::weak_ptr<View> weakCell = cell;
  cell->showDeleteConfirmation(title, [weak, weakCell] {
    auto self = std::static_pointer_cast<TableView>(weak.lock());
    auto c = std::static_pointer_cast<TableViewCell>(weakCell.lock());
    if (!self || !c) return;
    // The path is looked up at the time of the tap, because inserts may have moved the row since
    // the button appeared.
    if (auto q = self->indexPathForCell(c.get())) self->commitDelete(*q);
  });
}

void TableView::hideDeleteConfirmation() {
  if (!deleteRow_) return;
  auto p = *deleteRow_;
  // Cleared before the delegate is told, so a reload made from that callback finds nothing to hide
  // and does not notify twice. The button is removed from all visible cells, not looked up by
  // path, since the stored path may be out of date.
  deleteRow_.reset();
  for (auto& [q, c] : visible_) c->hideDeleteConfirmation();
  if (auto d = tableDelegate()) d->didEndEditingRowAtIndexPath(*this, p);
}

// Leaves the removal to the data source, which has to change its rows and then update or reload
// the table. The delegate's end-of-editing call comes first, and the extra reference keeps the
// table alive if the callback releases it.
void TableView::commitDelete(IndexPath p) {
  auto keep = shared_from_this();
  hideDeleteConfirmation();
  if (auto ds = dataSource()) ds->commitEditingStyle(*this, TableViewCellEditingStyle::Delete, p);
}

std::string TableView::describe() const {
  return ScrollView::describe() + (style_ == TableViewStyle::Grouped ? " grouped" : " plain") +
         " sections=" + std::to_string(sections_.size());
}

}  // namespace vond::platform
