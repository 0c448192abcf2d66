#pragma once
// The application object, its delegate and lifecycle, the status bar, the
// key window with its first responder and the touch routing of a window,
// and the keyboard notifications sent when text input gains or loses focus.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

namespace vond::platform {

class ViewController;
class ScrollView;

// Notifications (userInfo keys below); the sender is nullptr.
constexpr const char* kKeyboardWillShowNotification = "KeyboardWillShowNotification";
constexpr const char* kKeyboardDidShowNotification = "KeyboardDidShowNotification";
constexpr const char* kKeyboardWillHideNotification = "KeyboardWillHideNotification";
constexpr const char* kKeyboardDidHideNotification = "KeyboardDidHideNotification";
constexpr const char* kKeyboardFrameBeginUserInfoKey = "KeyboardFrameBegin";  // Rect, window coordinates
constexpr const char* kKeyboardFrameEndUserInfoKey = "KeyboardFrameEnd";      // Rect
constexpr const char* kKeyboardAnimationDurationUserInfoKey = "KeyboardAnimationDuration";  // double
constexpr const char* kApplicationDidReceiveMemoryWarningNotification = "ApplicationDidReceiveMemoryWarning";
constexpr const char* kDeviceOrientationDidChangeNotification = "DeviceOrientationDidChange";
constexpr double kKeyboardAnimationDuration = 0.25;

enum class StatusBarStyle { Default, BlackTranslucent, BlackOpaque };
enum class ApplicationState { NotRunning, Inactive, Active, Background };

class Application;

class ApplicationDelegate {
 public:
  virtual ~ApplicationDelegate() = default;
  virtual bool didFinishLaunchingWithOptions(Application&) { return true; }
  virtual void willResignActive(Application&) {}
  virtual void didEnterBackground(Application&) {}
  virtual void willEnterForeground(Application&) {}
  virtual void didBecomeActive(Application&) {}
  virtual void willTerminate(Application&) {}
  virtual void didReceiveMemoryWarning(Application&) {}
};

// A window is white where no view covers it, as one made by an interface
// file is: a screen that leaves its background clear shows white.
class Window : public View {
 public:
  Window();
  explicit Window(const Rect& frame);
  std::string className() const override { return "Window"; }
  bool isKindOf(const std::string& n) const override { return n == "Window" || View::isKindOf(n); }

  void makeKeyAndVisible();
  bool isKeyWindow() const;
  // The controller whose view fills the window (optional: a controller's
  // view may be added as a subview instead).
  std::shared_ptr<ViewController> rootViewController() const { return root_; }
  void setRootViewController(std::shared_ptr<ViewController> c);
  // Puts the root's view in the application frame and each presented
  // controller's view where its presenter puts it, as after the status bar
  // was hidden or shown (a view merely added to the window keeps its frame).
  void fitControllerViews();
  // The controller at the bottom of the window: the root, else the
  // controller of the lowest subview that has one.
  std::shared_ptr<ViewController> baseViewController() const;
  // The controller shown on top: the base's presented chain, followed to its end.
  std::shared_ptr<ViewController> topViewController() const;

  View* firstResponder() const { return firstResponder_.get() ? firstResponder_.get() : nullptr; }
  bool makeFirstResponder(View* v);
  void clearFirstResponder(View* v);
  // The keyboard's frame in window coordinates while text input has focus.
  Rect keyboardFrame() const;
  bool isKeyboardShown() const { return keyboardShown_; }

  // Touch entry points (window coordinates). A sequence is down, moves, up.
  void touchDown(Point p, int touchCount = 1);
  void touchMove(Point p);
  void touchUp(Point p);
  void touchCancel();
  // A two-finger pinch around a point, in steps from scale 1 to `scale`.
  void pinch(Point center, double scale, int steps = 4);
  bool isTracking() const { return tracking_.active; }
  // Alerts and sheets stay above whatever is shown after them: a controller
  // presented while an alert is up does not cover it.
  void didAddSubview(View* subview) override;

 private:
  void dispatchRecognizers(const Touch& t);
  void failRivalsOf(GestureRecognizer* winner);
  bool anyRecognizerClaims() const;
  void postKeyboard(bool show, View* responder);

  std::shared_ptr<ViewController> root_;
  std::shared_ptr<View> firstResponder_;  // kept while it has focus
  bool keyboardShown_ = false;
  struct Tracking {
    bool active = false;
    std::shared_ptr<View> hit;
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers;
    Point start, last;
    int tapCount = 1, touchCount = 1;
    enum class Mode { Undecided, Tracking, Scrolling, Swiping } mode = Mode::Undecided;
    std::shared_ptr<ScrollView> scrollView;
    bool viewCancelled = false;
  } tracking_;
  double lastUpTime_ = -1e9;
  Point lastUpPoint_;
  int lastTapCount_ = 0;
};

class Application {
 public:
  static Application& shared();

  void setDelegate(std::shared_ptr<ApplicationDelegate> d) { delegate_ = std::move(d); }
  std::shared_ptr<ApplicationDelegate> delegate() const { return delegate_; }
  ApplicationState applicationState() const { return state_; }

  // Lifecycle, as the platform sends it: launch (launched, active),
  // background (resign active, background), foreground (foreground,
  // active), terminate (resign active when active, terminate).
  bool launch();
  void enterBackground();
  void enterForeground();
  void resignActive();
  void becomeActive();
  void terminate();
  void receiveMemoryWarning();

  bool isStatusBarHidden() const { return statusBarHidden_; }
  // The screens in the windows follow: see Window::fitControllerViews.
  void setStatusBarHidden(bool hidden, bool animated = false);
  StatusBarStyle statusBarStyle() const { return statusBarStyle_; }
  void setStatusBarStyle(StatusBarStyle s, bool animated = false);
  InterfaceOrientation statusBarOrientation() const { return statusBarOrientation_; }
  void setStatusBarOrientation(InterfaceOrientation o, bool animated = false);
  Rect statusBarFrame() const;
  // The time the status bar shows, "H:MM". It follows the run loop's clock:
  // the local time of day, or under the virtual clock 12:00 plus the
  // virtual time since the last reset, so a picture taken under the virtual
  // clock is the same on every run.
  std::string statusBarTimeText() const;

  // The device turned: the top controller is asked whether it may rotate;
  // when it may, the rotation callbacks run and the status bar follows.
  void setDeviceOrientation(InterfaceOrientation o);
  InterfaceOrientation deviceOrientation() const { return deviceOrientation_; }
  void beginGeneratingDeviceOrientationNotifications() { orientationNotes_ = true; }
  void endGeneratingDeviceOrientationNotifications() { orientationNotes_ = false; }
  bool isGeneratingDeviceOrientationNotifications() const { return orientationNotes_; }

  bool isIdleTimerDisabled() const { return idleTimerDisabled_; }
  void setIdleTimerDisabled(bool b) { idleTimerDisabled_ = b; }
  bool isNetworkActivityIndicatorVisible() const { return networkActivity_; }
  void setNetworkActivityIndicatorVisible(bool b) { networkActivity_ = b; }
  int applicationIconBadgeNumber() const { return badge_; }
  void setApplicationIconBadgeNumber(int n) { badge_ = n; }

  void beginReceivingRemoteControlEvents() { remoteEvents_ = true; }
  void endReceivingRemoteControlEvents() { remoteEvents_ = false; }
  bool isReceivingRemoteControlEvents() const { return remoteEvents_; }
  // Routed to the key window's first responder (or the window itself).
  void sendRemoteControlEvent(const RemoteControlEvent& e);

  Window* keyWindow() const;
  void setKeyWindow(Window* w);
  const std::vector<std::weak_ptr<Window>>& windows() const { return windows_; }
  void registerWindow(const std::shared_ptr<Window>& w);

  // Lays out every window's tree (before touches and before drawing).
  void layoutWindows();

  // Back to the state of a process start (tests, between cases).
  void resetForTests();

 private:
  Application() = default;
  std::shared_ptr<ApplicationDelegate> delegate_;
  ApplicationState state_ = ApplicationState::NotRunning;
  bool statusBarHidden_ = false;
  StatusBarStyle statusBarStyle_ = StatusBarStyle::Default;
  InterfaceOrientation statusBarOrientation_ = InterfaceOrientation::Portrait;
  InterfaceOrientation deviceOrientation_ = InterfaceOrientation::Portrait;
  bool orientationNotes_ = false;
  bool idleTimerDisabled_ = false;
  bool networkActivity_ = false;
  int badge_ = 0;
  bool remoteEvents_ = false;
  double clockOrigin_ = 0;  // run-loop time of the last reset
  std::weak_ptr<Window> keyWindow_;
  std::vector<std::weak_ptr<Window>> windows_;
};

}  // namespace vond::platform
