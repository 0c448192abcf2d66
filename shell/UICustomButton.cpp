/*
 * Assembles a button from a background, an icon and a caption, with sizes chosen for phone or pad.
 * Both factories share the caption step; the one without background leaves the icon view null.
 * Positions are computed once from the frame given at creation, and nothing here lays them out
 * again after a resize.
 */
#include "shell/UICustomButton.h"

#include "platform/ui/ImageNamed.h"
#include "platform/ui/Screen.h"

namespace vond {

using namespace platform;

UICustomButton::UICustomButton(const Rect& frame) : Button(frame) {}

// The caption takes the lower half: on a phone a button 100 high gets a label from y 55 with
// height 45, ending at the bottom edge.
void UICustomButton::addCaption() {
  double W = frame().width(), H = frame().height();
  bool pad = Screen::main().isPad();
  theLabel_ = std::make_shared<Label>(pad ? Rect(0, H * 0.5 + 8, W, H * 0.5 - 5)
                                          : Rect(0, H * 0.5 + 5, W, H * 0.5 - 5));
  theLabel_->setBackgroundColor(Color::clear());
  theLabel_->setTextAlignment(TextAlignment::Center);
  theLabel_->setFont(Font::systemFont(pad ? 28 : 18));
  addSubview(theLabel_);
}

std::shared_ptr<UICustomButton> UICustomButton::initWithFrame(const Rect& frame,
                                                              const Image& icon) {
  auto b = std::make_shared<UICustomButton>(frame);
  b->setBackgroundImage(imageNamed("images/button_bg.png"));
  double W = frame.width();
  bool pad = Screen::main().isPad();
  b->theImageView_ =
      std::make_shared<ImageView>(pad ? Rect(W / 5 + 70, 15, 96, 96) : Rect(W / 5 + 20, 5, 48, 48));
  b->theImageView_->setImage(icon);
  b->theImageView_->setBackgroundColor(Color::clear());
  b->addSubview(b->theImageView_);
  b->addCaption();
  return b;
}

std::shared_ptr<UICustomButton> UICustomButton::initWithNoBackgroundFrame(const Rect& frame,
                                                                          const Image&) {
  auto b = std::make_shared<UICustomButton>(frame);
  b->addCaption();
  return b;
}

void UICustomButton::setBtnTitle(const std::string& title) {
  if (theLabel_) theLabel_->setText(title);
}

}  // namespace vond
