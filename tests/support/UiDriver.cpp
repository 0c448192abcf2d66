/*
 * Drives a headless view tree through its window: gestures go in as touches at window coordinates,
 * and advance() then runs the main run loop on its virtual clock so that their effects arrive.
 * Finders walk the visible tree and hand back views, whose centres the gestures aim at. The run
 * loop, Application and Screen are shared by the whole process and are reset at both ends of a
 * driver's life, so two drivers must not overlap.
 */
#include "tests/support/UiDriver.h"

#include <functional>

#include "platform/core/RunLoop.h"

namespace vond::test {

namespace {

// Visits parents before children. A false from `visit` skips only the subtree below that view; its
// siblings are still visited, so a finder that wants the first match must also guard against
// overwriting it. A hidden view drops its whole subtree, even when it is the starting view.
void walk(const std::shared_ptr<View>& v, const std::function<bool(const std::shared_ptr<View>&)>& visit) {
  if (!v || v->isHidden()) return;
  if (!visit(v)) return;
  for (auto& s : v->subviews()) walk(s, visit);
}

}  // namespace

UiDriver::UiDriver(DeviceIdiom idiom, double scale) {
  auto& loop = RunLoop::main();
  loop.bindToCurrentThread();
  loop.resetForTests();
  loop.setVirtualClock(true);
  Application::shared().resetForTests();
  // The profile comes before the window, which takes its size from the screen's bounds.
  Screen::main().setProfile(idiom, scale);
  window_ = std::make_shared<Window>(Screen::main().bounds());
  window_->makeKeyAndVisible();
}

UiDriver::~UiDriver() {
  // Work still scheduled (transitions, delayed callbacks) is dropped first;
  // the screens are then let go without appearance callbacks, since the
  // test's own objects may already be gone.
  auto& loop = RunLoop::main();
  loop.resetForTests();
  for (auto& a : AlertView::visibleAlerts()) a->dismissWithClickedButtonIndex(a->cancelButtonIndex(), false);
  for (auto& s : ActionSheet::visibleSheets()) s->dismissWithClickedButtonIndex(s->cancelButtonIndex(), false);
  for (auto& p : Popover::visiblePopovers()) p->dismiss(false);
  // Done while the window still exists, because the responder is a raw pointer obtained through
  // it.
  if (window_)
    if (auto* r = window_->firstResponder()) r->resignFirstResponder();
  window_.reset();
  // Drops whatever the dismissals and the window's release may have scheduled, before the virtual
  // clock is turned off.
  loop.resetForTests();
  loop.setVirtualClock(false);
  Application::shared().resetForTests();
  // The scale goes back to 1, not to a value remembered from before this driver.
  Screen::main().setProfile(Device::idiom(), 1);
  window_.reset();
}

// Null is ignored, since the other methods use window_ without checking it.
void UiDriver::useWindow(std::shared_ptr<Window> window) {
  if (!window) return;
  window_ = std::move(window);
  window_->makeKeyAndVisible();
}

void UiDriver::advance(double seconds) { RunLoop::main().runFor(seconds); }

std::shared_ptr<View> UiDriver::findByTag(int tag, View* root) const {
  std::shared_ptr<View> found;
  // A given `root` must be owned by a shared_ptr, or shared_from_this() throws.
  walk(root ? root->shared_from_this() : window_, [&](const std::shared_ptr<View>& v) {
    if (!found && v->tag() == tag) found = v;
    return !found;
  });
  return found;
}

std::vector<std::shared_ptr<View>> UiDriver::findAllByClass(const std::string& cls, View* root) const {
  std::vector<std::shared_ptr<View>> out;
  walk(root ? root->shared_from_this() : window_, [&](const std::shared_ptr<View>& v) {
    // Matches inside matches are kept too, an outer view ahead of the views it contains.
    if (v->isKindOf(cls) || v->className() == cls) out.push_back(v);
    return true;
  });
  return out;
}

std::shared_ptr<View> UiDriver::findByClass(const std::string& cls, View* root) const {
  auto all = findAllByClass(cls, root);
  return all.empty() ? nullptr : all.front();
}

std::shared_ptr<View> UiDriver::findByText(const std::string& text, View* root) const {
  std::shared_ptr<View> found;
  walk(root ? root->shared_from_this() : window_, [&](const std::shared_ptr<View>& v) {
    // Each match replaces the one before: when a button and its inner label both show "OK", the
    // label is returned. Among separate views the later sibling wins, even over a deeper one.
    for (auto& t : v->searchableTexts())
      if (t == text) found = v;  // later (deeper or higher) matches win
    return true;
  });
  return found;
}

std::shared_ptr<View> UiDriver::findByAccessibilityLabel(const std::string& label, View* root) const {
  std::shared_ptr<View> found;
  walk(root ? root->shared_from_this() : window_, [&](const std::shared_ptr<View>& v) {
    // The first match is kept, so here an outer view wins over its subviews, unlike findByText().
    if (!found && v->accessibilityLabel() == label) found = v;
    return !found;
  });
  return found;
}

Point UiDriver::centerInWindow(const View& view) const {
  Rect b = view.bounds();
  return view.convertPointToView(b.center(), nullptr);
}

std::shared_ptr<View> UiDriver::hitView(Point p) const {
  // Hit-testing depends on frames, so pending layout is done first.
  Application::shared().layoutWindows();
  return window_->hitTest(p);
}

// Each tap is followed by 0.05 s of virtual time, so a double tap has its touches 0.05 s apart.
void UiDriver::tapPoint(Point p, int taps, int touches) {
  for (int i = 0; i < taps; ++i) {
    window_->touchDown(p, touches);
    window_->touchUp(p);
    advance(0.05);
  }
}

bool UiDriver::tap(const std::shared_ptr<View>& view, int taps) {
  if (!view) return false;
  Application::shared().layoutWindows();
  Point p = centerInWindow(*view);
  // Looked up before the touch, because the tap itself may move or remove the view.
  auto hit = hitView(p);
  // A view that takes no touches of its own (a label) is reached through
  // the view around it that does.
  bool reaches = hit && (hit->isDescendantOf(view.get()) || view->isDescendantOf(hit.get()));
  tapPoint(p, taps);
  return reaches;
}

bool UiDriver::tapText(const std::string& text) {
  // Laid out first, so rows and bars made at layout can be found.
  Application::shared().layoutWindows();
  return tap(findByText(text));
}

void UiDriver::longPress(const std::shared_ptr<View>& view, double seconds) {
  if (!view) return;
  Application::shared().layoutWindows();
  Point p = centerInWindow(*view);
  window_->touchDown(p);
  // Time passes while the touch is still down, which is what lets a press recognizer see it as
  // held.
  advance(seconds);
  window_->touchUp(p);
  advance(0.05);
}

void UiDriver::drag(Point from, Point to, int steps) {
  window_->touchDown(from);
  // At least one step avoids dividing by zero and makes the last move land on `to`. With 6 steps
  // from x 0 to 60, moves go to 10, 20 and on to 60, taking 0.06 s.
  steps = std::max(1, steps);
  for (int i = 1; i <= steps; ++i) {
    double t = double(i) / steps;
    window_->touchMove({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
    advance(0.01);
  }
  window_->touchUp(to);
}

void UiDriver::swipe(const std::shared_ptr<View>& view, Direction d, double length) {
  if (!view) return;
  Application::shared().layoutWindows();
  Point c = centerInWindow(*view);
  Point from = c, to = c;
  // The direction is the finger's: Left with length 120 around x 160 goes from 220 to 100. A
  // length greater than the view's size starts outside it.
  switch (d) {
    case Direction::Left: from.x += length / 2; to.x -= length / 2; break;
    case Direction::Right: from.x -= length / 2; to.x += length / 2; break;
    case Direction::Up: from.y += length / 2; to.y -= length / 2; break;
    case Direction::Down: from.y -= length / 2; to.y += length / 2; break;
  }
  drag(from, to);
  advance(0.05);
}

void UiDriver::scroll(const std::shared_ptr<ScrollView>& view, Point by) {
  if (!view) return;
  Application::shared().layoutWindows();
  Point c = centerInWindow(*view);
  // The finger moves against `by`: for y 100 around a centre of 200 it goes from 250 up to 150,
  // which brings later content into view.
  Point from{c.x + by.x / 2, c.y + by.y / 2}, to{c.x - by.x / 2, c.y - by.y / 2};
  drag(from, to);
  settle();
}

void UiDriver::pinch(const std::shared_ptr<View>& view, double scale) {
  if (!view) return;
  window_->pinch(centerInWindow(*view), scale);
  advance(0.05);
}

View* UiDriver::firstResponder() const { return window_->firstResponder(); }

bool UiDriver::typeText(const std::string& text) {
  // The cast gives null both when there is no first responder and when it takes no text.
  auto* in = dynamic_cast<TextInput*>(firstResponder());
  if (!in) return false;
  in->insertText(text);
  return true;
}

bool UiDriver::pressReturn() {
  auto* in = dynamic_cast<TextInput*>(firstResponder());
  if (!in) return false;
  in->pressReturn();
  return true;
}

bool UiDriver::deleteBackward() {
  auto* in = dynamic_cast<TextInput*>(firstResponder());
  if (!in) return false;
  in->deleteBackward();
  return true;
}

bool UiDriver::launch() { return Application::shared().launch(); }
void UiDriver::enterBackground() { Application::shared().enterBackground(); }
void UiDriver::enterForeground() { Application::shared().enterForeground(); }
void UiDriver::terminate() { Application::shared().terminate(); }
void UiDriver::memoryWarning() { Application::shared().receiveMemoryWarning(); }
void UiDriver::rotate(InterfaceOrientation o) { Application::shared().setDeviceOrientation(o); }

std::vector<std::shared_ptr<ViewController>> UiDriver::presentedStack() const {
  std::vector<std::shared_ptr<ViewController>> out;
  for (auto c = window_->baseViewController(); c; c = c->presentedViewController()) out.push_back(c);
  return out;
}

std::shared_ptr<ViewController> UiDriver::topController() const { return window_->topViewController(); }

std::shared_ptr<AlertView> UiDriver::shownAlert() const {
  auto all = AlertView::visibleAlerts();
  return all.empty() ? nullptr : all.back();
}

std::shared_ptr<ActionSheet> UiDriver::shownSheet() const {
  auto all = ActionSheet::visibleSheets();
  return all.empty() ? nullptr : all.back();
}

std::vector<std::string> UiDriver::buttonTitles(const ModalPanel& panel) const {
  std::vector<std::string> out;
  // A title's position in the result is its button index.
  for (int i = 0; i < panel.numberOfButtons(); ++i) out.push_back(panel.buttonTitleAtIndex(i));
  return out;
}

namespace {
// False means no panel, no such title, or a touch that does not reach the button. The first button
// with the title is used.
bool tapPanelButton(UiDriver& d, ModalPanel* panel, const std::string& title) {
  if (!panel) return false;
  for (auto& b : panel->buttons())
    if (b->currentTitle() == title) return d.tap(b);
  return false;
}
}  // namespace

// The temporary shared_ptr lasts until the call returns, so the raw panel pointer stays valid
// throughout the tap.
bool UiDriver::tapAlertButton(const std::string& title) { return tapPanelButton(*this, shownAlert().get(), title); }
bool UiDriver::tapSheetButton(const std::string& title) { return tapPanelButton(*this, shownSheet().get(), title); }

std::string UiDriver::dump(const View* root) const {
  std::string out;
  std::function<void(const View&, int)> rec = [&](const View& v, int depth) {
    out += std::string(depth * 2, ' ') + v.describe() + "\n";
    // Hidden views are listed too, unlike in the finders.
    for (auto& s : v.subviews()) rec(*s, depth + 1);
  };
  rec(root ? *root : *window_, 0);
  return out;
}

}  // namespace vond::test
