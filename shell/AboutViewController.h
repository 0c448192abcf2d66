#pragma once
// The about page: a background picture, the logo and a fixed description of
// the service, laid out again on the pad when the device turns. Its three
// views are found by tag: background 3000, logo 3001, text 3002. Main thread.
#include <memory>
#include <string>

#include "platform/ui/ViewController.h"

namespace vond {

class AboutViewController : public platform::ViewController {
 public:
  static constexpr int kBackgroundTag = 3000;
  static constexpr int kLogoTag = 3001;
  static constexpr int kTextTag = 3002;
  // The description, two leading blanks included.
  static const std::string kAboutText;

  static std::shared_ptr<AboutViewController> create();
  std::string className() const override { return "AboutViewController"; }

  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) override;
  void willAnimateRotationToInterfaceOrientation(platform::InterfaceOrientation o,
                                                 double duration) override;

 protected:
  AboutViewController() = default;

 private:
  void init();
  void layoutFor(platform::InterfaceOrientation o);
};

}  // namespace vond
