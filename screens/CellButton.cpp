/*
 * Styles the slot's title label and adds it as a subview without giving it a frame, so placement
 * is left to the creating code.
 */
#include "screens/CellButton.h"

namespace vond {

using namespace platform;

CellButton::CellButton(const Rect& frame) : Button(frame) {
  labelTitle_ = std::make_shared<Label>();
  labelTitle_->setBackgroundColor(Color::clear());
  labelTitle_->setFont(Font::systemFont(12));
  labelTitle_->setTextColor(Color::white(0.66, 1.0));
  labelTitle_->setTextAlignment(TextAlignment::Center);
  addSubview(labelTitle_);
}

}  // namespace vond
