// What screens are built on beyond the controls: the table view controller,
// handing a screen to delegates as itself, and the recorded audio session.
#include <gtest/gtest.h>

#include "platform/ui/AudioSession.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/WeakSelf.h"
#include "tests/support/UiDriver.h"

namespace vond::test {
namespace {

// Puts small screens in a window, drives them through UiDriver and checks what remains afterwards.
// A table controller in a navigation controller is tapped, covered, uncovered and finally
// released, which shows who owns whom. A view controller that is also a listener hands itself out
// under that second interface. The audio session is shared by the whole process, so its test
// resets it before reading defaults and again at the end. The last test presents a controller
// while an alert is up and then answers the alert.
class Fruit : public TableViewController {
 public:
  Fruit() : TableViewController(TableViewStyle::Grouped) {}
  std::vector<std::string> rows{"apple", "pear", "plum"};
  std::vector<int> selected;
  int numberOfRowsInSection(TableView&, int) override { return int(rows.size()); }
  std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& t, IndexPath p) override {
    // A cell is built just when none can be reused. The text is set on both paths, because a
    // reused cell may still show another row's.
    auto cell = t.dequeueReusableCellWithIdentifier("fruit");
    if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "fruit");
    cell->textLabel()->setText(rows[p.row]);
    return cell;
  }
  void didSelectRowAtIndexPath(TableView&, IndexPath p) override { selected.push_back(p.row); }
};

TEST(TableViewControllerTest, TheTableIsTheViewAndTheControllerItsDataSourceAndDelegate) {
  UiDriver ui;
  auto fruit = std::make_shared<Fruit>();
  auto nav = NavigationController::withRoot(fruit);
  ui.window()->setRootViewController(nav);
  ui.settle();

  auto table = fruit->tableView();
  ASSERT_TRUE(table);
  EXPECT_EQ(table, fruit->view());
  EXPECT_EQ(table->style(), TableViewStyle::Grouped);
  // The cast converts to the base class first: with several bases, that part of the object may
  // have a different address from fruit.get().
  EXPECT_EQ(table->dataSource().get(), static_cast<TableViewDataSource*>(fruit.get()));
  EXPECT_EQ(table->tableDelegate().get(), static_cast<TableViewDelegate*>(fruit.get()));

  ASSERT_TRUE(ui.tapText("pear"));
  EXPECT_EQ(fruit->selected, std::vector<int>{1});
  ASSERT_TRUE(table->indexPathForSelectedRow());

  // Back on screen after another screen was pushed: the selection is gone,
  // unless the controller asks to keep it.
  nav->pushViewController(std::make_shared<ViewController>(), false);
  nav->popViewController(false);
  ui.settle();
  EXPECT_FALSE(table->indexPathForSelectedRow());

  fruit->setClearsSelectionOnViewWillAppear(false);
  table->selectRowAtIndexPath(IndexPath{0, 2}, false, TableViewScrollPosition::None);
  nav->pushViewController(std::make_shared<ViewController>(), false);
  nav->popViewController(false);
  ui.settle();
  EXPECT_TRUE(table->indexPathForSelectedRow());

  // The table holds the controller weakly: the screen goes when its owners let it go.
  std::weak_ptr<Fruit> weak = fruit;
  // The window, nav, fruit and table are all let go before the check. A strong reference from the
  // table back to its controller would form a cycle and keep weak alive.
  ui.window()->setRootViewController(nullptr);
  nav.reset();
  fruit.reset();
  table.reset();
  EXPECT_TRUE(weak.expired());
}

class Listener {
 public:
  virtual ~Listener() = default;
  virtual void heard() = 0;
};

class Speaker : public ViewController, public Listener {
 public:
  Speaker() {
    // The owning shared_ptr is not tied to the object until the constructor has returned, so
    // asking for a weak reference here throws.
    try {
      (void)weakAs<Listener>(*this);
    } catch (const std::bad_weak_ptr&) {
      refusedInConstructor = true;
    }
  }
  void heard() override { ++count; }
  bool refusedInConstructor = false;
  int count = 0;
};

TEST(WeakSelfTest, AnObjectOwnedBySharedPtrHandsItselfOutUnderAnInterfaceItAdopts) {
  auto speaker = std::make_shared<Speaker>();
  EXPECT_TRUE(speaker->refusedInConstructor);
  std::weak_ptr<Listener> listener = weakAs<Listener>(*speaker);
  ASSERT_FALSE(listener.expired());
  // The shared_ptr from lock() dies with this statement, so it does not keep the speaker alive
  // past the reset below.
  listener.lock()->heard();
  EXPECT_EQ(speaker->count, 1);
  EXPECT_EQ(sharedAs<ViewController>(*speaker).get(), speaker.get());
  speaker.reset();
  EXPECT_TRUE(listener.expired());  // never an owning reference
}

TEST(AudioSessionTest, KeepsWhatWasAskedInOrder) {
  auto& session = AudioSession::sharedInstance();
  session.resetForTests();
  EXPECT_EQ(session.category(), AudioSessionCategory::SoloAmbient);
  EXPECT_FALSE(session.isActive());
  EXPECT_TRUE(session.setCategory(AudioSessionCategory::Playback));
  EXPECT_TRUE(session.setActive(true));
  EXPECT_EQ(session.category(), AudioSessionCategory::Playback);
  EXPECT_TRUE(session.isActive());
  EXPECT_EQ(session.history(), (std::vector<std::string>{"category:playback", "active:1"}));
  session.resetForTests();
  EXPECT_TRUE(session.history().empty());
}

}  // namespace
}  // namespace vond::test

namespace vond::test {
namespace {

TEST(AlertOrderTest, AControllerPresentedWhileAnAlertShowsStaysUnderIt) {
  UiDriver ui;
  auto base = std::make_shared<ViewController>();
  ui.window()->setRootViewController(base);
  // -1 is no button's index, so an alert that was never answered cannot pass for button 0.
  int answered = -1;
  class Answer : public AlertViewDelegate {
   public:
    explicit Answer(int* out) : out_(out) {}
    void alertViewClickedButtonAtIndex(AlertView&, int i) override { *out_ = i; }
    int* out_;
  };
  auto answer = std::make_shared<Answer>(&answered);
  auto alert = std::make_shared<AlertView>("Update", "", answer, std::nullopt,
                                           std::vector<std::string>{"OK"});
  alert->show();
  // The alert must already be showing here. settle() then finishes the animated presentation, so
  // the tap below meets the final stacking.
  base->presentModalViewController(std::make_shared<ViewController>(), true);
  ui.settle();
  ASSERT_TRUE(ui.tapAlertButton("OK"));
  EXPECT_EQ(answered, 0);
}

}  // namespace
}  // namespace vond::test
