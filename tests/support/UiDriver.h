#pragma once
// Test driver for screens on the headless view layer. Making one turns on
// the run loop's virtual clock, resets the application and opens a key
// window of the chosen device profile; destroying it puts everything back.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace vond::test {

using namespace vond::platform;

class UiDriver {
 public:
  explicit UiDriver(DeviceIdiom idiom = DeviceIdiom::Phone, double scale = 1);
  ~UiDriver();
  UiDriver(const UiDriver&) = delete;
  UiDriver& operator=(const UiDriver&) = delete;

  std::shared_ptr<Window> window() const { return window_; }
  // Puts a window of the application's own class (made at the profile's
  // bounds) in place of the driver's, key and visible.
  void useWindow(std::shared_ptr<Window> window);
  // Runs the main loop for that much virtual time.
  void advance(double seconds);
  // Lets animations, transitions and delayed taps finish (one second).
  void settle() { advance(1.0); }

  // Finding (depth first from the window, or from `root`; hidden views and
  // their subviews are skipped).
  std::shared_ptr<View> findByTag(int tag, View* root = nullptr) const;
  std::vector<std::shared_ptr<View>> findAllByClass(const std::string& className, View* root = nullptr) const;
  std::shared_ptr<View> findByClass(const std::string& className, View* root = nullptr) const;
  // The deepest view showing exactly this text (label, button title, cell
  // text, placeholder; never secure text).
  std::shared_ptr<View> findByText(const std::string& text, View* root = nullptr) const;
  std::shared_ptr<View> findByAccessibilityLabel(const std::string& label, View* root = nullptr) const;
  template <class T>
  std::shared_ptr<T> find(const std::string& className, View* root = nullptr) const {
    return std::dynamic_pointer_cast<T>(findByClass(className, root));
  }

  // Touches, in window coordinates, through hit-testing and recognizers.
  // tap() answers false when a touch at the view's centre reaches neither
  // the view (or a subview) nor the view holding it (it is covered or
  // hidden); the touch is made anyway.
  bool tap(const std::shared_ptr<View>& view, int taps = 1);
  void tapPoint(Point windowPoint, int taps = 1, int touches = 1);
  bool tapText(const std::string& text);
  void longPress(const std::shared_ptr<View>& view, double seconds = 1.0);
  enum class Direction { Left, Right, Up, Down };
  void swipe(const std::shared_ptr<View>& view, Direction d, double length = 120);
  void drag(Point from, Point to, int steps = 6);
  // Drags the content by `by` (positive y shows later content) and lets it settle.
  void scroll(const std::shared_ptr<ScrollView>& view, Point by);
  void pinch(const std::shared_ptr<View>& view, double scale);
  // The window's hit view at a point.
  std::shared_ptr<View> hitView(Point windowPoint) const;
  Point centerInWindow(const View& view) const;

  // Typing into the first responder (false when nothing takes text).
  bool typeText(const std::string& text);
  bool pressReturn();
  bool deleteBackward();
  View* firstResponder() const;

  // Lifecycle and device.
  bool launch();
  void enterBackground();
  void enterForeground();
  void terminate();
  void memoryWarning();
  void rotate(InterfaceOrientation o);

  // Reading.
  // The base controller and everything presented over it, bottom first.
  std::vector<std::shared_ptr<ViewController>> presentedStack() const;
  std::shared_ptr<ViewController> topController() const;
  std::shared_ptr<AlertView> shownAlert() const;
  std::shared_ptr<ActionSheet> shownSheet() const;
  std::vector<std::string> buttonTitles(const ModalPanel& panel) const;
  // Taps the button of the shown alert or sheet with that title.
  bool tapAlertButton(const std::string& title);
  bool tapSheetButton(const std::string& title);
  // The tree as text, one view a line, indented by depth; secure text masked.
  std::string dump(const View* root = nullptr) const;

 private:
  std::shared_ptr<Window> window_;
};

}  // namespace vond::test
