#pragma once
// One slot of a photo grid row: a button showing a framed thumbnail or a
// folder icon, with a small grey title label and the index path of the row
// that holds it. Main thread.
#include <memory>

#include "platform/ui/Controls.h"

namespace vond {

class CellButton : public platform::Button {
 public:
  explicit CellButton(const platform::Rect& frame);
  std::string className() const override { return "CellButton"; }
  bool isKindOf(const std::string& n) const override { return n == "CellButton" || Button::isKindOf(n); }

  std::shared_ptr<platform::Label> labelTitle() const { return labelTitle_; }
  platform::IndexPath indexPath() const { return indexPath_; }
  void setIndexPath(platform::IndexPath p) { indexPath_ = p; }

 private:
  std::shared_ptr<platform::Label> labelTitle_;
  platform::IndexPath indexPath_;
};

}  // namespace vond
