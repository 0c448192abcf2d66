#pragma once
// The four-page tutorial: pictures side by side in a paging scroll view with
// a page indicator over its top. The indicator follows the pictures when a
// scroll settles; a tap on the indicator moves no picture, the indicator
// goes back to the page shown. Opening it clears the first-use flag. On the
// pad the pages are laid out again when the device turns. Main thread.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

namespace vond {

class TurialViewController : public platform::ViewController, public platform::ScrollViewDelegate {
 public:
  static constexpr int kPageCount = 4;
  static constexpr int kFirstPageTag = 100;  // pad pictures: 100 ... 103

  static std::shared_ptr<TurialViewController> create();
  std::string className() const override { return "TurialViewController"; }

  // Builds the pages and the indicator (again before each appearance).
  void loadImages();
  // The page shown: the content offset over a page's width, truncated.
  int currentPageIndex() const;
  void pageChange(platform::PageControl& control);
  void skip();

  std::shared_ptr<platform::ScrollView> pageScrollView() const { return pageScrollView_; }
  std::shared_ptr<platform::PageControl> pageControl() const { return pageControl_; }

  void viewDidLoad() override;
  void viewDidUnload() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) override;
  void willAnimateRotationToInterfaceOrientation(platform::InterfaceOrientation o,
                                                 double duration) override;
  void scrollViewDidEndDecelerating(platform::ScrollView& scrollView) override;

 protected:
  TurialViewController() = default;

 private:
  void init();
  static platform::Rect referenceRect();

  std::shared_ptr<platform::ScrollView> pageScrollView_;
  std::shared_ptr<platform::PageControl> pageControl_;
  std::shared_ptr<platform::ActivityIndicator> activityIndicator_;
  std::vector<std::shared_ptr<platform::ImageView>> pages_;
};

}  // namespace vond
