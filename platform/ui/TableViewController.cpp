#include "platform/ui/TableViewController.h"

#include "platform/ui/Screen.h"

namespace vond::platform {

TableViewController::TableViewController(TableViewStyle style) : style_(style) {}

void TableViewController::loadView() {
  auto table =
      std::make_shared<TableView>(Rect({0, 0}, Screen::main().applicationFrame().size), style_);
  table->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
  // The controller is owned by a shared_ptr by now (create()), so it can
  // hand itself out as the table's weak data source and delegate.
  auto self = std::dynamic_pointer_cast<TableViewController>(shared_from_this());
  table->setDataSource(std::static_pointer_cast<TableViewDataSource>(self));
  table->setTableDelegate(std::static_pointer_cast<TableViewDelegate>(self));
  setView(table);
}

std::shared_ptr<TableView> TableViewController::tableView() {
  return std::dynamic_pointer_cast<TableView>(view());
}

void TableViewController::viewWillAppear(bool animated) {
  ViewController::viewWillAppear(animated);
  if (!clearsSelection_) return;
  auto table = tableView();
  if (!table) return;
  if (auto selected = table->indexPathForSelectedRow())
    table->deselectRowAtIndexPath(*selected, animated);
}

std::shared_ptr<TableViewCell> TableViewController::cellForRowAtIndexPath(TableView& table,
                                                                          IndexPath) {
  // Only reached when a subclass reports rows without making their cells.
  auto cell = table.dequeueReusableCellWithIdentifier("TableViewControllerCell");
  if (!cell)
    cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "TableViewControllerCell");
  return cell;
}

}  // namespace vond::platform
