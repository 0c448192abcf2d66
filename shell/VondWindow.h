#pragma once
// The main window. It can be the first responder, so the remote-control
// events (the headset's play/pause) reach it: toggle-play-pause toggles the
// application delegate's audio player when there is one. Main thread.
#include <memory>
#include <string>

#include "platform/ui/Application.h"

namespace vond {

class vondAppDelegate;

class VondWindow : public platform::Window {
 public:
  using Window::Window;
  std::string className() const override { return "VondWindow"; }
  bool isKindOf(const std::string& n) const override {
    return n == "VondWindow" || Window::isKindOf(n);
  }

  // Set at launch; not kept alive (the application keeps its delegate).
  std::shared_ptr<vondAppDelegate> avdelegate() const { return avdelegate_.lock(); }
  void setAvdelegate(std::weak_ptr<vondAppDelegate> d) { avdelegate_ = std::move(d); }

  bool canBecomeFirstResponder() const override { return true; }
  void remoteControlReceivedWithEvent(const platform::RemoteControlEvent& e) override;

 private:
  std::weak_ptr<vondAppDelegate> avdelegate_;
};

}  // namespace vond
