#pragma once
// The pad's popover: a controller's view in a box pointing at a rect or a
// bar button item, dismissed by a tap outside it. Main thread only.
#include <memory>
#include <vector>

#include "platform/ui/ViewController.h"

namespace vond::platform {

enum PopoverArrowDirection : unsigned { ArrowUp = 1, ArrowDown = 2, ArrowLeft = 4, ArrowRight = 8, ArrowAny = 15 };

class Popover;
class PopoverDelegate {
 public:
  virtual ~PopoverDelegate() = default;
  virtual bool popoverShouldDismiss(Popover&) { return true; }
  // Only after a dismissal by a tap outside (not after dismiss()).
  virtual void popoverDidDismiss(Popover&) {}
};

class Popover : public std::enable_shared_from_this<Popover> {
 public:
  explicit Popover(std::shared_ptr<ViewController> content);
  std::shared_ptr<ViewController> contentViewController() const { return content_; }
  void setContentViewController(std::shared_ptr<ViewController> c) { content_ = std::move(c); }
  Size popoverContentSize() const { return size_; }
  void setPopoverContentSize(Size s) { size_ = s; }
  void setDelegate(std::weak_ptr<PopoverDelegate> d) { delegate_ = std::move(d); }
  bool isPopoverVisible() const { return visible_; }
  void presentFromRect(const Rect& r, View* inView, unsigned arrows, bool animated);
  void presentFromBarButtonItem(const std::shared_ptr<BarButtonItem>& item, unsigned arrows, bool animated);
  void dismiss(bool animated);
  // Where it points, in window coordinates.
  Rect anchorRect() const { return anchor_; }
  std::shared_ptr<View> containerView() const { return container_; }
  static std::vector<std::shared_ptr<Popover>> visiblePopovers();

 private:
  void present(const Rect& windowRect, bool animated);
  std::shared_ptr<ViewController> content_;
  Size size_{320, 480};
  std::weak_ptr<PopoverDelegate> delegate_;
  bool visible_ = false;
  Rect anchor_;
  std::shared_ptr<View> backdrop_, container_;
};

}  // namespace vond::platform
