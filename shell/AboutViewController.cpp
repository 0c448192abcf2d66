/*
 * Builds a static page once and afterwards only moves its parts. init() adds the background, logo
 * and text under fixed tags, then calls layoutFor(), which finds them again by tag and sets
 * pictures and frames for the device and orientation. On the pad each rotation goes through
 * layoutFor() again; on the phone the first layout stays. The appearance callbacks keep the
 * navigation controller's toolbar out of sight.
 */
#include "shell/AboutViewController.h"

#include "platform/core/Localized.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImageNamed.h"
#include "shell/UIViewController_CustomTitle.h"
#include "shell/VondTabBarController.h"

namespace vond {

using namespace platform;

// The adjacent literals are joined with nothing between them, so a line break here adds no space
// to the text. The string is built during static initialisation, so a static initialiser in
// another file must not read it.
const std::string AboutViewController::kAboutText =
    "  "
    "超大云空间，可保存大量图片、文档；手机、平板、电脑，随时随地使用；快速查看手机图片、文档，简单"
    "、自然；"
    "一键拍照、录像并上传，轻松记录生活。";

std::shared_ptr<AboutViewController> AboutViewController::create() {
  // Plain new, because make_shared cannot reach the protected constructor.
  std::shared_ptr<AboutViewController> c(new AboutViewController());
  c->init();
  return c;
}

void AboutViewController::init() {
  auto root = view();
  root->setBackgroundColor(Color::black());
  setCustomTitle(*this, localized("rz_about_title"));
  auto background = std::make_shared<ImageView>();
  background->setTag(kBackgroundTag);
  root->addSubview(background);
  auto logo = std::make_shared<ImageView>(imageNamed("images/loadlogo.png"));
  logo->setTag(kLogoTag);
  root->addSubview(logo);
  auto text = std::make_shared<Label>();
  text->setTag(kTextTag);
  text->setText(kAboutText);
  text->setTextColor(Color::black());  // the platform's dark text colour
  text->setBackgroundColor(Color::clear());
  // In the phone's box, 160 high, eight lines leave 20 points for each line of the 16 point font.
  text->setNumberOfLines(8);
  text->setFont(Font::systemFont(16));
  root->addSubview(text);
  // Comes last because layoutFor() looks the three views up in the tree and uses them without a
  // null check.
  layoutFor(Application::shared().statusBarOrientation());
}

void AboutViewController::layoutFor(InterfaceOrientation o) {
  auto root = view();
  // The cast is unchecked and holds because init() gives this tag to an ImageView; a different
  // view type there must change this line too.
  auto background = std::static_pointer_cast<ImageView>(root->viewWithTag(kBackgroundTag));
  auto logo = root->viewWithTag(kLogoTag);
  auto text = root->viewWithTag(kTextTag);
  if (!Screen::main().isPad()) {
    background->setImage(imageNamed("images/loginBG.png"));
    background->setFrame(Screen::main().bounds());
    // The phone's logo keeps the size it asks for, while the pad's is fixed at 768 by 464.
    logo->setFrame(Rect({0, 0}, logo->sizeThatFits({})));
    text->setFrame(Rect(10, 210, 300, 160));
  } else if (isPortrait(o)) {
    background->setImage(imageNamed("images/loginBG_pad.png"));
    background->setFrame(Rect(0, 0, 768, 1024));
    logo->setFrame(Rect(0, 0, 768, 464));
    text->setFrame(Rect(100, 500, 568, 200));
  } else {
    background->setImage(imageNamed("images/loginBG_pad_landscape.png"));
    background->setFrame(Rect(0, 0, 1024, 768));
    // Centred across the landscape width: 128 + 768 + 128 = 1024.
    logo->setFrame(Rect(128, 0, 768, 464));
    text->setFrame(Rect(200, 400, 568, 200));
  }
}

void AboutViewController::willAnimateRotationToInterfaceOrientation(InterfaceOrientation o,
                                                                    double) {
  if (Screen::main().isPad()) layoutFor(o);
}

void AboutViewController::viewWillAppear(bool) {
  if (auto* nav = navigationController()) nav->setToolbarHidden(true, false);
}

void AboutViewController::viewDidAppear(bool) {
  if (auto* nav = navigationController()) {
    nav->toolbar()->setHidden(true);
    nav->toolbar()->setBarStyle(BarStyle::Black);
  }
}

bool AboutViewController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation) {
  gAllowLandscape = false;
  return true;
}

}  // namespace vond
