#pragma once
// An alert with a text field inside it (a prompt for a name): cancel is
// button 0, OK button 1, and the choice goes to newDelegate with the alert,
// whose textField holds what was typed. The alert is its own alert
// delegate. Main thread; it lives while it is shown. The delegate is not
// kept alive.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Alert.h"
#include "platform/ui/Controls.h"

namespace vond {

class ZUIAlertView;

class ZUIAlertViewDelegate {
 public:
  virtual ~ZUIAlertViewDelegate() = default;
  // Both optional.
  virtual void alertViewDidSelectedOkButton(ZUIAlertView&) {}
  virtual void alertViewDidSelectedCancelButton(ZUIAlertView&) {}
};

class ZUIAlertView : public platform::AlertView, public platform::AlertViewDelegate {
 public:
  // initWithTitle:cancelButtonTitle:okButtonTitle:delegate:. The message
  // "covered" keeps the room the field lies over.
  static std::shared_ptr<ZUIAlertView> initWithTitle(const std::string& title,
                                                     const std::string& cancelButtonTitle,
                                                     const std::string& okButtonTitle,
                                                     std::weak_ptr<ZUIAlertViewDelegate> delegate);
  std::string className() const override { return "ZUIAlertView"; }
  bool isKindOf(const std::string& n) const override {
    return n == "ZUIAlertView" || AlertView::isKindOf(n);
  }

  // Shows the alert with the keyboard up in the field.
  void show();
  std::shared_ptr<platform::TextField> textField() const { return textField_; }
  std::weak_ptr<ZUIAlertViewDelegate> newDelegate() const { return newDelegate_; }
  void setNewDelegate(std::weak_ptr<ZUIAlertViewDelegate> d) { newDelegate_ = std::move(d); }

  // As its own alert delegate: 1 is OK, 0 cancel, any other index nothing.
  void alertViewClickedButtonAtIndex(platform::AlertView&, int index) override;

  // Public for make_shared; use initWithTitle.
  ZUIAlertView(const std::string& title, const std::string& cancel, const std::string& ok);

 private:
  std::shared_ptr<platform::TextField> textField_;
  std::weak_ptr<ZUIAlertViewDelegate> newDelegate_;
};

}  // namespace vond
