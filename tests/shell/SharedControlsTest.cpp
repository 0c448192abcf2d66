// The shared controls: the tips bar's transitions, the fly-to overlay's
// flight, the icon-and-caption button on phone and pad, the alert with a
// text field, the navigation bar's image and the custom title.
#include <gtest/gtest.h>

#include "platform/ui/ImageNamed.h"
#include "platform/ui/Renderer.h"
#include "shell/UIAnimationImageView.h"
#include "shell/UICustomButton.h"
#include "shell/UINavigationBar_CustomImage.h"
#include "shell/UITipsView.h"
#include "shell/UIViewController_CustomTitle.h"
#include "shell/ZUIAlertView.h"
#include "tests/support/UiDriver.h"

namespace vond::test {
namespace {

// The transitions are read back by their keys straight after each call, with no time passing. This
// checks how they are set up, not how they look while running.
TEST(TipsViewTest, InnerImageKeepsTheOriginAndTheBarSlidesInAndOut) {
  UiDriver ui;
  auto bar = std::make_shared<UITipsView>(Rect(0, 392, 320, 44));
  ui.window()->addSubview(bar);
  auto image = bar->viewWithTag(UITipsView::kImageViewTag);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->frame(), Rect(0, 392, 320, 44));  // the same origin, inside the bar
  EXPECT_EQ(image->cornerRadius(), 8);
  EXPECT_TRUE(image->masksToBounds());

  // Hidden first, so that the check below proves the start call itself brings the bar back.
  bar->setHidden(true);
  bar->startAnimationWhenAppearWithTipsView();
  EXPECT_FALSE(bar->isHidden());
  auto in = bar->animationForKey("startAnimation");
  ASSERT_TRUE(in);
  EXPECT_EQ(in->type, LayerAnimation::TransitionType::Push);
  EXPECT_EQ(in->subtype, LayerAnimation::Subtype::FromTop);
  EXPECT_EQ(in->duration, 0.5);
  EXPECT_EQ(in->curve, AnimationCurve::EaseIn);
  EXPECT_TRUE(in->fillForwards);

  // Moved away on purpose: the end call has to put the image back to its first frame, ready for
  // the next time the bar appears.
  image->setFrame({5, 5, 10, 10});
  bar->endAnimationWhenDisAppearWithTipsView();
  EXPECT_TRUE(bar->isHidden());
  EXPECT_EQ(image->frame(), Rect(0, 392, 320, 44));
  auto out = bar->animationForKey("endAnimation");
  ASSERT_TRUE(out);
  EXPECT_EQ(out->type, LayerAnimation::TransitionType::Reveal);
  EXPECT_EQ(out->subtype, LayerAnimation::Subtype::FromBottom);
}

// Keeps the value handed over at the end of each flight. The any_cast throws unless that value is
// an int, so the overlay has to be given one, as with the 7 below.
class FlightEnd : public AnimationDelegate {
 public:
  std::vector<int> ended;
  void animationDidFinishWithUserInfo(const std::any& info) override {
    ended.push_back(std::any_cast<int>(info));
  }
};

// The overlay leaves after 0.5 s and the flight takes 0.3 s, so it holds still for 0.2 s first.
// The checks fall at 0.1 s (holding), 0.25 s (flying) and 0.55 s (gone).
TEST(FlyToOverlayTest, HoldsThenFliesThenTellsTheDelegateAndLeaves) {
  UiDriver ui;
  auto parent = std::make_shared<View>(Rect(0, 0, 320, 460));
  ui.window()->addSubview(parent);
  auto button = Button::withType(ButtonType::RoundedRect);
  button->setFrame({10, 10, 100, 44});
  int taps = 0;
  button->addTarget([&] { ++taps; }, TouchUpInside);
  parent->addSubview(button);

  auto end = std::make_shared<FlightEnd>();
  std::weak_ptr<UIAnimationImageView> weak;
  {
    // The strong pointer lives only in this block. After it the view tree alone keeps the overlay
    // alive, so the weak pointer expires once the overlay leaves its parent.
    auto fly = UIAnimationImageView::initAnimationView(parent, {20, 100, 40, 40},
                                                       {200, 420, 30, 30}, end, 7);
    weak = fly;
    fly->imageIconView()->setImage(imageNamed("images/ft_folder.png"));
    EXPECT_EQ(fly->superview(), parent);
    EXPECT_EQ(fly->frame(), parent->frame());
    EXPECT_EQ(fly->durationTime(), 0.3);
    fly->startAnimationWithDownloadTipsView();
  }
  auto icon = weak.lock()->viewWithTag(UIAnimationImageView::kIconTag);
  ui.advance(0.1);
  EXPECT_EQ(icon->frame(), Rect(20, 100, 40, 40));
  EXPECT_FALSE(ui.tap(button));  // the overlay takes the touch meanwhile
  EXPECT_EQ(taps, 0);
  ui.advance(0.15);
  // The frame already reads as the target at 0.25 s, since an animated view takes its final frame
  // when the animation begins. The delegate is still silent because the flight itself has not
  // ended.
  EXPECT_EQ(icon->frame(), Rect(200, 420, 30, 30));
  EXPECT_TRUE(end->ended.empty());
  ui.advance(0.3);
  EXPECT_EQ(end->ended, std::vector<int>{7});
  EXPECT_TRUE(weak.expired());
  // The same tap was refused during the flight, so this shows that the overlay no longer covers
  // its parent.
  EXPECT_TRUE(ui.tap(button));

  // Without a delegate that answers, it still leaves after 0.5 s.
  auto lone =
      UIAnimationImageView::initAnimationView(parent, {0, 0, 10, 10}, {50, 50, 10, 10}, {}, {});
  // Here the test keeps a strong pointer, so leaving is seen by the missing superview and not by
  // an expired pointer. The checks at 0.49 s and 0.51 s close in on the 0.5 s from both sides.
  lone->startAnimationWithDownloadTipsView();
  ui.advance(0.49);
  EXPECT_EQ(lone->superview(), parent);
  ui.advance(0.02);
  EXPECT_FALSE(lone->superview());
}

struct ButtonCase {
  DeviceIdiom idiom;
  Rect icon, caption;
  double fontSize;
};

// The expected frames are written as sums over the button's 100 x 40 size. On the phone the icon
// starts at x = 100 / 5 + 20 = 40 and the caption at y = 40 * 0.5 + 5 = 25; on the pad they start
// at 90 and 28. The caption is 15 high on both.
TEST(CustomButtonTest, IconAndCaptionFollowTheIdiomAndTheBareFormShowsNoIcon) {
  const ButtonCase cases[] = {
      {DeviceIdiom::Phone, {100 / 5.0 + 20, 5, 48, 48}, {0, 40 * 0.5 + 5, 100, 40 * 0.5 - 5}, 18},
      {DeviceIdiom::Pad, {100 / 5.0 + 70, 15, 96, 96}, {0, 40 * 0.5 + 8, 100, 40 * 0.5 - 5}, 28},
  };
  for (const auto& c : cases) {
    // The driver sets the device idiom, so it has to exist before the button, whose layout and
    // font size depend on it.
    UiDriver ui(c.idiom);
    Image icon = imageNamed("images/ft_folder.png");
    auto b = UICustomButton::initWithFrame({0, 0, 100, 40}, icon);
    b->setBtnTitle("Photos");
    ASSERT_TRUE(b->theImageView());
    EXPECT_EQ(b->theImageView()->frame(), c.icon);
    EXPECT_EQ(b->theLabel()->frame(), c.caption);
    EXPECT_EQ(b->theLabel()->font().pointSize, c.fontSize);
    EXPECT_EQ(b->theLabel()->text(), "Photos");
    EXPECT_EQ(b->theLabel()->textAlignment(), TextAlignment::Center);
    EXPECT_FALSE(b->backgroundImageForState(StateNormal).isNull());

    auto bare = UICustomButton::initWithNoBackgroundFrame({0, 0, 100, 40}, icon);
    EXPECT_FALSE(bare->theImageView());
    EXPECT_TRUE(bare->backgroundImageForState(StateNormal).isNull());
    EXPECT_EQ(bare->theLabel()->frame(), c.caption);
    // Passes in two cases: no image view is found at all, or the one found holds no image. Only an
    // image view with a picture in it fails.
    EXPECT_FALSE(ui.findByClass("ImageView", bare.get()) &&
                 !std::dynamic_pointer_cast<ImageView>(ui.findByClass("ImageView", bare.get()))
                      ->image()
                      .isNull());
  }
}

// Writes the calls down in order. The field's text is read during the call, which shows that it
// can still be read when OK is reported.
class Choice : public ZUIAlertViewDelegate {
 public:
  std::vector<std::string> calls;
  void alertViewDidSelectedOkButton(ZUIAlertView& a) override {
    calls.push_back("ok:" + a.textField()->text());
  }
  void alertViewDidSelectedCancelButton(ZUIAlertView&) override { calls.push_back("cancel"); }
};

TEST(TextAlertTest, OkAndCancelReachTheDelegateAndOtherIndexesNothing) {
  UiDriver ui;
  auto choice = std::make_shared<Choice>();
  auto alert = ZUIAlertView::initWithTitle("New folder", "Cancel", "OK", choice);
  EXPECT_EQ(alert->message(), "covered");
  EXPECT_EQ(alert->textField()->frame(), Rect(12, 45, 260, 25));
  alert->show();
  // The field has the focus as soon as the alert shows, so the typing below reaches it without a
  // tap.
  EXPECT_EQ(ui.firstResponder(), alert->textField().get());
  ASSERT_TRUE(ui.typeText("photos"));
  ASSERT_TRUE(ui.tapAlertButton("OK"));
  EXPECT_EQ(choice->calls, std::vector<std::string>{"ok:photos"});

  // The handler is called directly to try indexes that no button has. 0 is cancel and 1 is OK; 2
  // and 5 have to add nothing to the list.
  alert->alertViewClickedButtonAtIndex(*alert, 0);
  alert->alertViewClickedButtonAtIndex(*alert, 2);
  alert->alertViewClickedButtonAtIndex(*alert, 5);
  EXPECT_EQ(choice->calls, (std::vector<std::string>{"ok:photos", "cancel"}));

  // A delegate that has gone is not called.
  choice.reset();
  // There is nothing left to record the call, so the test passes if this simply returns. The alert
  // must not keep its delegate alive, and has to check that it still exists before each call.
  alert->alertViewClickedButtonAtIndex(*alert, 1);
}

// The title goes into a label in the navigation item, and the controller's own title stays empty.
// The tab bar item is checked as well, so that the long screen title does not turn up as a tab
// caption.
TEST(CategoriesTest, CustomTitleShowsInTheBarAndLeavesTheControllersTitleEmpty) {
  UiDriver ui;
  auto screen = std::make_shared<ViewController>();
  auto nav = NavigationController::withRoot(screen);
  ui.window()->setRootViewController(nav);
  setCustomTitle(*screen, "My files");
  ui.settle();
  // Forces the layout now, so that the label has been given its size before its width is checked.
  Application::shared().layoutWindows();
  auto label = std::dynamic_pointer_cast<Label>(screen->navigationItem()->titleView());
  ASSERT_TRUE(label);
  EXPECT_EQ(label->text(), "My files");
  EXPECT_EQ(label->font().pointSize, 22);
  EXPECT_EQ(label->textColor(), Color::rgba(0.2, 0.2, 0.2, 1));
  EXPECT_EQ(label->shadowColor(), Color::white(1, 1));
  EXPECT_TRUE(label->backgroundColor().isClear());
  EXPECT_GT(label->frame().width(), 0);
  EXPECT_EQ(nav->navigationBar()->titleView(), label);
  EXPECT_TRUE(screen->title().empty());

  // A second title reuses the label.
  setCustomTitle(*screen, "Other");
  // Compares the pointers, not the texts: the second call has to change the label already in the
  // bar and not put a new one in its place.
  EXPECT_EQ(screen->navigationItem()->titleView(), label);
  EXPECT_EQ(label->text(), "Other");
  EXPECT_TRUE(screen->tabBarItem()->title().empty());
}

TEST(CategoriesTest, NavigationBarsDrawTheBackgroundImage) {
  UiDriver ui;
  auto bar = std::make_shared<NavigationBar>(Rect(0, 0, 320, 44));
  // This call sets the image on one bar only, while the install further down also changes bars
  // that were made before it.
  drawBackgroundInIOS5(*bar);
  EXPECT_FALSE(bar->backgroundImage().isNull());

  // Once installed, every bar shows the image stretched, whatever its own looks.
  auto plain = std::make_shared<NavigationBar>(Rect(0, 0, 320, 44));
  plain->setBarStyle(BarStyle::Default);
  // The order matters: this picture is taken before the install, the next one while the image is
  // in force, and the last after its removal. All three show the same bar, so only the installed
  // image can make them differ.
  Image own = Renderer(1).render(*plain);
  installNavigationBarCustomImage();
  Image picture = Renderer(1).render(*plain);
  // Taken away again (as test fixtures do), the bar has its own looks back.
  removeNavigationBarCustomImageForTests();
  Image after = Renderer(1).render(*plain);
  // The test scales the image to the bar's 320 x 44 itself, to have something to compare with that
  // does not come from the bar's drawing.
  Image source = imageNamed(kNavigationBarBackgroundImage).upright().scaled(320, 44);
  ASSERT_FALSE(picture.isNull());
  ASSERT_FALSE(after.isNull());
  // Three points, near the top left, at the centre and near the bottom right, so an image drawn at
  // its own size or shifted would be likely to miss one of them.
  for (auto [x, y] : {std::pair{5, 5}, {160, 22}, {300, 40}}) {
    Rgba a = picture.pixel(x, y), e = source.pixel(x, y);
    // Scaling in two separate ways may round colours differently, so each channel may be off by
    // 16. The bar's own looks are drawn the same way both times and have to match exactly.
    EXPECT_NEAR(a.r, e.r, 16) << x << "," << y;
    EXPECT_NEAR(a.g, e.g, 16) << x << "," << y;
    EXPECT_NEAR(a.b, e.b, 16) << x << "," << y;
    EXPECT_TRUE(after.pixel(x, y) == own.pixel(x, y)) << x << "," << y;
    EXPECT_FALSE(a == own.pixel(x, y)) << x << "," << y;  // the image is not the bar's own gradient
  }
}

}  // namespace
}  // namespace vond::test
