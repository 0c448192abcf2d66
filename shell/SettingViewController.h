#pragma once
// The settings tab: the signed-in account and its used and total space with
// a bar, the size of the local copies with the cache clearing, sign-out
// (keeping or deleting the local data), the automatic new-photo check, and
// entries for the tutorial, feedback, the store's review page, sharing and
// the about page. Each appearance asks the file server for the space on a
// thread of its own; the new rows reach the table on the main thread.
// Main thread otherwise.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Alert.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TableViewController.h"

namespace vond {

class SettingViewController : public platform::TableViewController,
                              public platform::ActionSheetDelegate {
 public:
  static constexpr double kRowHeight = 45;
  static constexpr int kAccessoryTag = -2;

  static std::shared_ptr<SettingViewController> create();
  std::string className() const override { return "SettingViewController"; }

  // Starts a space refresh on a thread of its own.
  void refrashSection();
  // The row texts of a section (0 to 2); empty for any other.
  const std::vector<std::string>& sectionDatasourceBySection(int section) const;
  // Local data of the signed-in user: the whole folder, or its local copies
  // only (then the space is refreshed).
  void clearData(bool whole);
  void switcherPressed(platform::Switch& sender);
  void back();

  // The used share of the space in percent, as the bar shows it (over 100).
  float percent() const { return fPercent_; }
  std::shared_ptr<platform::ProgressView> progressSpace() const { return progressSpace_; }
  // How many space refreshes have reached the table.
  int refreshesShown() const { return refreshesShown_; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) override;
  void willAnimateRotationToInterfaceOrientation(platform::InterfaceOrientation o,
                                                 double duration) override;

  int numberOfSectionsInTableView(platform::TableView&) override { return 3; }
  int numberOfRowsInSection(platform::TableView&, int section) override;
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView& table,
                                                                 platform::IndexPath path) override;
  std::optional<double> heightForRowAtIndexPath(platform::TableView&,
                                                platform::IndexPath) override {
    return kRowHeight;
  }
  void didSelectRowAtIndexPath(platform::TableView& table, platform::IndexPath path) override;
  void actionSheetClickedButtonAtIndex(platform::ActionSheet& sheet, int index) override;

 protected:
  SettingViewController();

 private:
  struct Rows;
  void apply(const Rows& rows);
  static Rows refreshedRows(float percentBefore);
  void showSheet(const std::shared_ptr<platform::ActionSheet>& sheet);
  void push(const std::shared_ptr<platform::ViewController>& screen);
  void signOut(bool deleteData);

  std::shared_ptr<platform::ActionSheet> clearActionSheet_, logoutActionSheet_, shareActionSheet_;
  float fPercent_ = 0;
  int refreshesShown_ = 0;
  std::shared_ptr<platform::ProgressView> progressSpace_;
  std::vector<std::string> section0_, section1_, section2_;
};

}  // namespace vond
