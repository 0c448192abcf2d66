// The sign-in screen's layout states: the wait view, the form at rest and
// raised for editing, the keyboard on a pad in landscape, and the pad's
// rotation layout.
#include "platform/ui/Application.h"
#include "platform/ui/ImageNamed.h"
#include "shell/LoginViewController.h"

namespace vond {

using namespace platform;

namespace {

// Doubles as the phone's editing flag: switchLoginUI and textFieldDidBeginEditing compare the
// logo's y with it by ==. That works because the frame is set from this same constant; a different
// figure in one place would break the test.
constexpr double kPhoneEditingTop = -150;
constexpr double kLayoutSeconds = 0.5;

bool landscape() { return isLandscape(Application::shared().statusBarOrientation()); }

// The screen's one named view animation.
void animate(const std::function<void()>& changes) {
  // The changes have to run between begin and commit, or they would not be part of the animation.
  View::beginAnimations("Animation");
  View::setAnimationDuration(kLayoutSeconds);
  View::setAnimationCurve(AnimationCurve::EaseInOut);
  View::setAnimationRepeatAutoreverses(false);
  changes();
  View::commitAnimations();
}

}  // namespace

// Chosen by the status bar's orientation. willAnimateRotationToInterfaceOrientation repeats both
// rectangles, and keyboardWillHide the landscape one, so a change here has to be made there too.
Rect LoginViewController::restingLogoFrame() const {
  return landscape() ? Rect(191, -11, 640, 464) : Rect(59, 28, 640, 464);
}

void LoginViewController::switchProgressUI() {
  imageViewLogo_->setHidden(false);
  viewProcessUI_->setHidden(false);
  viewLoginUI_->setHidden(true);
}

void LoginViewController::switchLoginUI() {
  if (!isPad()) {
    // Raised for editing: it stays there.
    if (imageViewLogo_->frame().y() == kPhoneEditingTop) return;
    animate([this] {
      viewLoginUI_->setFrame({0, 235, 320, 300});
      imageViewLogo_->setFrame({0, 22, 320, 232});
      viewLoginUI_->setHidden(false);
      viewProcessUI_->setHidden(true);
    });
    return;
  }
  Rect rest = restingLogoFrame();
  // A logo 5 below its resting y marks editing in portrait: 28 + 5 = 33, the y that
  // textFieldDidBeginEditing sets. The layout is then left as it is.
  if (imageViewLogo_->frame().y() == rest.y() + 5) return;
  animate([this, rest] {
    viewLoginUI_->setFrame(landscape() ? Rect(0, 430, 768, 300) : Rect(0, 480, 768, 300));
    imageViewLogo_->setFrame(rest);
    viewLoginUI_->setHidden(false);
    viewProcessUI_->setHidden(true);
  });
}

void LoginViewController::textFieldDidBeginEditing(TextField&) {
  if (!isPad()) {
    if (imageViewLogo_->frame().y() == kPhoneEditingTop) return;
    animate([this] {
      imageViewLogo_->setFrame({0, kPhoneEditingTop, 320, 232});
      viewLoginUI_->setFrame({0, 55, 320, 300});
    });
    return;
  }
  // In portrait the form stays put and the logo shifts from (59, 28) to (57, 33). When the focus
  // moves to the other field, that frame is already set and nothing is animated.
  if (!landscape()) {
    Rect editing = restingLogoFrame().offsetBy(-2, 5);
    if (imageViewLogo_->frame() == editing) return;
    animate([this, editing] { imageViewLogo_->setFrame(editing); });
    return;
  }
  // Landscape lifts logo and form together by 300: -11 to -311 and 430 to 130. keyboardWillShow
  // sets the same frames, so the order of the two calls does not matter.
  animate([this] {
    imageViewLogo_->setFrame({191, -311, 640, 464});
    viewLoginUI_->setFrame({0, 130, 768, 300});
  });
}

void LoginViewController::keyboardWillShow(const Notification&) {
  isKeyboardShow_ = true;
  if (isPad() && landscape()) {
    View::animate(View::defaultAnimationDuration(), [this] {
      imageViewLogo_->setFrame({191, -311, 640, 464});
      viewLoginUI_->setFrame({0, 130, 768, 300});
    });
  }
}

void LoginViewController::keyboardWillHide(const Notification&) {
  // Cleared before the early return, so the flag goes down even when the raised layout is kept.
  isKeyboardShow_ = false;
  // The focus moving from the user field to the password field is no hide.
  if (isKeyboardKeepshow_) return;
  if (isPad() && landscape()) {
    View::animate(View::defaultAnimationDuration(), [this] {
      imageViewLogo_->setFrame({191, -11, 640, 464});
      viewLoginUI_->setFrame({0, 430, 768, 300});
    });
  }
}

void LoginViewController::willRotateToInterfaceOrientation(InterfaceOrientation o,
                                                           double duration) {
  // The pad's layout is set before the rotation and again during it.
  willAnimateRotationToInterfaceOrientation(o, duration);
}

void LoginViewController::willAnimateRotationToInterfaceOrientation(InterfaceOrientation o,
                                                                    double) {
  if (!isPad()) return;
  // Taken from o and not from landscape(): this also runs ahead of the rotation, when the status
  // bar can still report the old orientation.
  bool wide = isLandscape(o);
  view()->setBackgroundColor(Color::patternImage(
      imageNamed(wide ? "images/loginBG_pad_landscape.png" : "images/loginBG_pad.png")));
  imageViewLogo_->setFrame(wide ? Rect(191, -11, 640, 464) : Rect(59, 28, 640, 464));
  viewLoginUI_->setFrame(wide ? Rect(0, 430, 768, 300) : Rect(0, 480, 768, 300));
  viewLoginTableView_->setFrame(wide ? Rect(278, 0, 468, 200) : Rect(150, 0, 468, 200));
  // Centred on the width: 352 + 160 = 512 of 1024 in landscape, 224 + 160 = 384 of 768 in
  // portrait.
  btnLogin_->setFrame(wide ? Rect(352, 140, 320, 51) : Rect(224, 140, 320, 51));
  btnRegButoon_->setFrame(wide ? Rect(352, 215, 320, 51) : Rect(224, 215, 320, 51));
  lblCopyright_->setFrame(wide ? Rect(128, 694, 768, 20) : Rect(0, 950, 768, 20));
  viewProcessUI_->setFrame(wide ? Rect(140, 270, 320, 100) : Rect(0, 330, 320, 100));
}

}  // namespace vond
