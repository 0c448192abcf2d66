#pragma once
// A view controller whose view is a table of a given style, with the
// controller itself as the table's data source and delegate: screens that
// are one table (settings, lists, grids of rows) derive from it and answer
// the data-source and delegate operations they need. Main thread only.
//
// Make a subclass through its create() (see README.md, "Making screens"):
// the table's data source and delegate are weak references to the
// controller, so the controller must be owned by a shared_ptr before its
// view loads.
#include <memory>
#include <string>

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace vond::platform {

class TableViewController : public ViewController,
                            public TableViewDataSource,
                            public TableViewDelegate {
 public:
  explicit TableViewController(TableViewStyle style = TableViewStyle::Plain);
  std::string className() const override { return "TableViewController"; }

  TableViewStyle tableViewStyle() const { return style_; }
  // The controller's view as a table (loads the view on first use).
  std::shared_ptr<TableView> tableView();
  // Set by default: the selected row is deselected, animated, each time the
  // view is about to appear.
  bool clearsSelectionOnViewWillAppear() const { return clearsSelection_; }
  void setClearsSelectionOnViewWillAppear(bool b) { clearsSelection_ = b; }

  // A table of the application frame's size that follows its superview's size.
  void loadView() override;
  // Subclasses that override it call this one first.
  void viewWillAppear(bool animated) override;

  // One section without rows until a subclass says otherwise.
  int numberOfRowsInSection(TableView&, int) override { return 0; }
  std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, IndexPath) override;

 private:
  TableViewStyle style_;
  bool clearsSelection_ = true;
};

}  // namespace vond::platform
