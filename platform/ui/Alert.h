#pragma once
// Alerts and action sheets: modal panels over the key window whose button
// taps reach their delegate as indexes, and whose dismissal by index also
// works from code.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/View.h"

namespace vond::platform {

class AlertView;
class ActionSheet;
class TabBar;
class Toolbar;
class BarButtonItem;

class AlertViewDelegate {
 public:
  virtual ~AlertViewDelegate() = default;
  virtual void alertViewClickedButtonAtIndex(AlertView&, int) {}
  virtual void alertViewCancel(AlertView&) {}
  virtual void willPresentAlertView(AlertView&) {}
  virtual void didPresentAlertView(AlertView&) {}
  virtual void alertViewWillDismissWithButtonIndex(AlertView&, int) {}
  virtual void alertViewDidDismissWithButtonIndex(AlertView&, int) {}
};

// Shared by alerts and sheets: an opaque panel with a title, a message and
// buttons, each button drawn in the style of its role.
class ModalPanel : public View {
 public:
  ModalPanel();
  const std::string& title() const { return title_; }
  void setTitle(const std::string& t) { title_ = t; setNeedsLayout(); }
  int addButtonWithTitle(const std::string& title);
  int numberOfButtons() const { return int(buttonTitles_.size()); }
  std::string buttonTitleAtIndex(int i) const;
  int cancelButtonIndex() const { return cancelIndex_; }
  void setCancelButtonIndex(int i) { cancelIndex_ = i; }
  int firstOtherButtonIndex() const { return firstOtherIndex_; }
  bool isVisible() const { return visible_; }
  // The button views (in index order) while shown.
  const std::vector<std::shared_ptr<Button>>& buttons() const { return buttons_; }
  // What a button is for; each role has its own look.
  enum class ButtonRole { Normal, Default, Cancel, Destructive };
  // A tap on the button with this index (as the user makes it).
  virtual void clickButtonAtIndex(int i) = 0;
  virtual void dismissWithClickedButtonIndex(int i, bool animated) = 0;
  std::vector<std::string> searchableTexts() const override;

 protected:
  virtual ButtonRole roleOfButton(int index) const = 0;
  void showOver(std::shared_ptr<View> host);
  void hide();
  // Lays out the title, message and buttons `width` wide and returns the
  // height they take; sheets stack their buttons and set cancel apart.
  double layoutPanel(double width, bool sheet);
  std::string title_;
  std::vector<std::string> buttonTitles_;
  int cancelIndex_ = -1, firstOtherIndex_ = -1;
  bool visible_ = false;
  std::shared_ptr<View> overlay_;
  std::shared_ptr<Label> titleLabel_, messageLabel_;
  std::vector<std::shared_ptr<Button>> buttons_;
};

class AlertView : public ModalPanel {
 public:
  // The cancel button is index 0 when given, the others follow in order.
  AlertView(const std::string& title, const std::string& message, std::weak_ptr<AlertViewDelegate> delegate,
            std::optional<std::string> cancelButtonTitle, std::vector<std::string> otherButtonTitles);
  std::string className() const override { return "AlertView"; }
  bool isKindOf(const std::string& n) const override { return n == "AlertView" || View::isKindOf(n); }
  const std::string& message() const { return message_; }
  void setMessage(const std::string& m) { message_ = m; setNeedsLayout(); }
  void setDelegate(std::weak_ptr<AlertViewDelegate> d) { delegate_ = std::move(d); }
  std::shared_ptr<AlertViewDelegate> delegate() const { return delegate_.lock(); }

  void show();
  void clickButtonAtIndex(int i) override;
  void dismissWithClickedButtonIndex(int i, bool animated) override;
  void layoutSubviews() override;
  std::string describe() const override;
  std::vector<std::string> searchableTexts() const override;

  // Alerts shown now, oldest first.
  static std::vector<std::shared_ptr<AlertView>> visibleAlerts();

 protected:
  // The last button is the default one, drawn stronger.
  ButtonRole roleOfButton(int index) const override;

 private:
  std::string message_;
  std::weak_ptr<AlertViewDelegate> delegate_;
};

class ActionSheetDelegate {
 public:
  virtual ~ActionSheetDelegate() = default;
  virtual void actionSheetClickedButtonAtIndex(ActionSheet&, int) {}
  virtual void actionSheetCancel(ActionSheet&) {}
  virtual void willPresentActionSheet(ActionSheet&) {}
  virtual void didPresentActionSheet(ActionSheet&) {}
  virtual void actionSheetWillDismissWithButtonIndex(ActionSheet&, int) {}
  virtual void actionSheetDidDismissWithButtonIndex(ActionSheet&, int) {}
};

enum class ActionSheetStyle { Automatic, Default, BlackTranslucent, BlackOpaque };

class ActionSheet : public ModalPanel {
 public:
  // Index order: the destructive button first, then the others, then cancel.
  ActionSheet(const std::string& title, std::weak_ptr<ActionSheetDelegate> delegate,
              std::optional<std::string> cancelButtonTitle, std::optional<std::string> destructiveButtonTitle,
              std::vector<std::string> otherButtonTitles);
  std::string className() const override { return "ActionSheet"; }
  bool isKindOf(const std::string& n) const override { return n == "ActionSheet" || View::isKindOf(n); }
  int destructiveButtonIndex() const { return destructiveIndex_; }
  void setDestructiveButtonIndex(int i) { destructiveIndex_ = i; }
  ActionSheetStyle actionSheetStyle() const { return style_; }
  void setActionSheetStyle(ActionSheetStyle s) { style_ = s; }
  void setDelegate(std::weak_ptr<ActionSheetDelegate> d) { delegate_ = std::move(d); }
  std::shared_ptr<ActionSheetDelegate> delegate() const { return delegate_.lock(); }

  enum class Origin { None, View, TabBar, Toolbar, BarButtonItem, Rect };
  void showInView(View* view);
  void showFromTabBar(TabBar* bar);
  void showFromToolbar(Toolbar* bar);
  void showFromBarButtonItem(const std::shared_ptr<BarButtonItem>& item, bool animated);
  void showFromRect(const Rect& r, View* inView, bool animated);
  Origin shownFrom() const { return origin_; }

  void clickButtonAtIndex(int i) override;
  void dismissWithClickedButtonIndex(int i, bool animated) override;
  void layoutSubviews() override;
  std::string describe() const override;
  // On the pad a sheet shown from a bar item, a rect or a view stands by it
  // as a popover; everywhere else it rises from the bottom, full width.
  bool isShownAsPopover() const;

  static std::vector<std::shared_ptr<ActionSheet>> visibleSheets();

 protected:
  ButtonRole roleOfButton(int index) const override;

 private:
  // `anchor`: where it was shown from, in window coordinates.
  void show(Origin o, const Rect& anchor);
  int destructiveIndex_ = -1;
  ActionSheetStyle style_ = ActionSheetStyle::Automatic;
  std::weak_ptr<ActionSheetDelegate> delegate_;
  Origin origin_ = Origin::None;
  Rect anchor_;
};

}  // namespace vond::platform
