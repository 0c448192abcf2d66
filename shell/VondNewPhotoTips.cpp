/*
 * Scans the photo library for new photos and offers them in a bar that slides in and later out.
 * checkNewPhotos adds a hidden bar and starts the scan; the library callback asks for each group,
 * and the group callback gathers assets_ until the last group has answered. If there are photos,
 * it fills in the label, queues the slide-in and starts a timer, whose runloop() ends the showing.
 * The bar is found by its tag each time, never stored, and delayed work holds weak references, so
 * a bar or owner that has gone is skipped.
 */
#include "shell/VondNewPhotoTips.h"

#include <chrono>
#include <map>
#include <string>

#include "client/DatabaseManager.h"
#include "client/ResourceManager.h"
#include "client/VondNotifications.h"
#include "platform/core/Localized.h"
#include "platform/ui/Application.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "shell/UINavigationBar_CustomImage.h"
#include "shell/VondScreenFactory.h"

namespace vond {

using platform::Rect;

namespace {

int gTipsTimerCounter = 0;

// Wall-clock seconds with their fraction, stored as the time of an offer and handed to the next
// scan as its limit.
double nowSeconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

int VondNewPhotoTips::timerCounter() { return gTipsTimerCounter; }
void VondNewPhotoTips::resetTimerCounterForTests() { gTipsTimerCounter = 0; }

// The object must be owned by a shared_ptr: the callbacks and the delegate are made with
// weak_from_this(), which would otherwise be empty.
std::shared_ptr<VondNewPhotoTips> VondNewPhotoTips::create(TabsGetter presentedTabs) {
  return std::shared_ptr<VondNewPhotoTips>(new VondNewPhotoTips(std::move(presentedTabs)));
}

std::shared_ptr<UITipsView> VondNewPhotoTips::shownBar() const {
  auto tabs = tabs_ ? tabs_() : nullptr;
  if (!tabs || !tabs->isViewLoaded()) return nullptr;
  return std::dynamic_pointer_cast<UITipsView>(tabs->view()->viewWithTag(kTipsViewTag));
}

void VondNewPhotoTips::checkNewPhotos() {
  if (!ResourceManager::sharedManager().canAutoCheckPhoto()) return;
  // Only over the presented tabs: a bar elsewhere would open the picker on
  // behalf of a tab that is not there.
  auto tabs = tabs_ ? tabs_() : nullptr;
  if (!tabs) return;
  // The bar goes in before the scan starts, because enumerateGroupDidFinish looks it up by tag and
  // shows nothing without it.
  tabs->view()->addSubview(generateTipsView());
  auto& manager = VondAssetManager::sharedManager();
  manager.setDelegate(weak_from_this());
  manager.enumerateLibraryWithAssetsFilter(platform::AssetsFilter::AllPhotos);
}

// Each checkNewPhotos adds a bar of its own, so going to the background removes bars until
// shownBar() finds none, not just one.
void VondNewPhotoTips::notificationHandler(const platform::Notification& n) {
  if (n.name == kNotificationApplicationWillEnterForward) {
    checkNewPhotos();
  } else if (n.name == kNotificationApplicationWillEnterBackground) {
    while (auto bar = shownBar()) bar->removeFromSuperview();
    VondAssetManager::sharedManager().clearData();
  }
}

std::shared_ptr<UITipsView> VondNewPhotoTips::generateTipsView() {
  const Rect b = platform::Screen::main().bounds();
  const double W = b.width(), H = b.height();
  const bool pad = platform::Screen::main().isPad();
  const bool landscape = platform::isLandscape(platform::Application::shared().statusBarOrientation());
  // The bar's length as the interface now lies. On a 768 by 1024 pad it is 768 upright and 1024
  // turned, so the close button starts at 728 or 984.
  const double len = landscape ? H : W;
  auto bar = std::make_shared<UITipsView>(landscape ? Rect(0, W - 88, H, 44) : Rect(0, H - 88, W, 44));
  bar->setBackgroundColor(platform::Color::patternImage(platform::imageNamed("images/tips_bg.png")));
  bar->setTag(kTipsViewTag);
  bar->setHidden(true);
  std::weak_ptr<VondNewPhotoTips> weak = weak_from_this();

  auto upload = platform::Button::withType(platform::ButtonType::Custom);
  upload->setFrame(pad ? Rect(len - 550, 8, 100, 28) : Rect(W - 135, 8, 100, 28));
  upload->setTitle(platform::localized("rz_login_set_upload_title"));
  upload->setTitleColor(platform::Color::rgba(42.0 / 255, 96.0 / 255, 151.0 / 255, 1.0));
  upload->setTag(0);
  upload->addTarget(
      [weak] {
        if (auto self = weak.lock()) self->popUploadNewPhotosController();
      },
      platform::TouchUpInside);

  auto close = platform::Button::withType(platform::ButtonType::Custom);
  close->setFrame(pad ? Rect(len - 40, 0, 28, 44) : Rect(W - 30, 0, 28, 44));
  close->setImage(platform::imageNamed("images/cell_cancel.png"));
  // Held weakly because the button keeps this closure; a shared_ptr in it would make the button
  // own itself.
  std::weak_ptr<platform::Button> weakClose = close;
  close->addTarget(
      [weak, weakClose] {
        if (auto self = weak.lock()) self->tipsViewCancel(weakClose.lock());
      },
      platform::TouchUpInside);

  auto icon = std::make_shared<platform::ImageView>(pad ? Rect(10, 0, 44, 44) : Rect(0, 0, 44, 44));
  icon->setImage(platform::imageNamed("images/tips_icon.png"));

  auto label = std::make_shared<platform::Label>(pad ? Rect(60, 8, 250, 28) : Rect(35, 8, 250, 28));
  label->setBackgroundColor(platform::Color::clear());
  label->setUserInteractionEnabled(true);
  label->setTag(kLabelTag);
  label->addGestureRecognizer(std::make_shared<platform::TapGestureRecognizer>([weak](auto&) {
    if (auto self = weak.lock()) self->popUploadNewPhotosController();
  }));

  bar->addSubview(icon);
  bar->addSubview(label);
  bar->addSubview(upload);
  bar->addSubview(close);
  return bar;
}

// The count is set before any group is asked for, since the answers are compared with it. The last
// offer time is read once, so all groups are measured against the same limit.
void VondNewPhotoTips::enumerateLibraryDidFinishWithGroups(const std::vector<platform::PhotoGroupPtr>& groups) {
  const double last = ResourceManager::sharedManager().lastUploadPhotoTimestamp();
  assets_.clear();
  groupsCount_ = static_cast<int>(groups.size());
  tempGroupsCount_ = 0;
  for (const auto& g : groups) VondAssetManager::sharedManager().enumerateGroup(g, last);
}

void VondNewPhotoTips::enumerateGroupDidFinish(const platform::PhotoGroupPtr&,
                                               const std::vector<platform::PhotoAssetPtr>& assets) {
  ++tempGroupsCount_;
  assets_.insert(assets_.end(), assets.begin(), assets.end());
  // With three groups of 2, 0 and 5 photos, the first two answers return here and the third goes
  // on with 7. If no group has a new photo, the stored time stays and the bar remains hidden.
  if (tempGroupsCount_ != groupsCount_ || assets_.empty()) return;
  ResourceManager::sharedManager().setLastUploadPhotoTimestamp(nowSeconds());
  auto bar = shownBar();
  if (!bar) return;
  if (auto label = std::dynamic_pointer_cast<platform::Label>(bar->viewWithTag(kLabelTag)))
    label->setText(platform::localizedFormat("rz_login_set_upload_tip", {static_cast<int>(assets_.size())}));
  std::weak_ptr<UITipsView> weakBar = bar;
  platform::RunLoop::main().postAfter(1.0, [weakBar] {
    if (auto b = weakBar.lock()) b->startAnimationWhenAppearWithTipsView();
  });
  // A timer left from an earlier showing would advance the shared counter as well and end this one
  // too soon.
  if (timer_) timer_->invalidate();
  std::weak_ptr<VondNewPhotoTips> weak = weak_from_this();
  timer_ = platform::Timer::scheduled(1.0, true, [weak](platform::Timer&) {
    if (auto self = weak.lock()) self->runloop();
  });
  timer_->fire();
}

void VondNewPhotoTips::runloop() {
  // Runs through 1 to 10 and round again. From 0 the first showing ends on its ninth count; the
  // next starts from 9, goes 10, 1, 2 and so on, and ends on its tenth.
  gTipsTimerCounter = gTipsTimerCounter % 10 + 1;
  if (gTipsTimerCounter != 9) return;
  slideOut(0.3);
  if (timer_) timer_->invalidate();
  timer_.reset();
}

// The bar is looked up after the delay, not before, so one removed in the meantime is left alone.
void VondNewPhotoTips::slideOut(double delay) {
  std::weak_ptr<VondNewPhotoTips> weak = weak_from_this();
  platform::RunLoop::main().postAfter(delay, [weak] {
    if (auto self = weak.lock())
      if (auto bar = self->shownBar()) bar->endAnimationWhenDisAppearWithTipsView();
  });
}

// The picker works for the root screen of the second tab, hence the checks on the tab count and on
// an empty stack. When the factory has no picker, nothing is presented and this tap does not slide
// the bar out.
void VondNewPhotoTips::popUploadNewPhotosController() {
  auto tabs = tabs_ ? tabs_() : nullptr;
  if (!tabs || tabs->viewControllers().size() < 2) return;
  auto nav = std::dynamic_pointer_cast<platform::NavigationController>(tabs->viewControllers()[1]);
  auto uploadList = nav && !nav->viewControllers().empty() ? nav->viewControllers().front() : nullptr;
  if (!uploadList) return;
  std::map<std::string, std::string> names;
  {
    // The inner block ends the database object's life before the picker is built; only the names
    // go on.
    DatabaseManager db;
    db.getUploadFileNameDict(names);
  }
  auto picker = VondScreenFactory::current().newPhotosPicker(assets_, uploadList, names);
  if (!picker) return;
  drawBackgroundInIOS5(*picker->navigationBar());
  if (platform::Screen::main().isPad()) {
    picker->setModalPresentationStyle(platform::ModalPresentationStyle::FormSheet);
    picker->setModalTransitionStyle(platform::ModalTransitionStyle::FlipHorizontal);
  }
  uploadList->presentModalViewController(picker, true);
  slideOut(1.0);
}

void VondNewPhotoTips::tipsViewCancel(const std::shared_ptr<platform::Button>& button) {
  // Disabled at once so that a second tap during the delay does not queue another slide-out.
  if (button) button->setEnabled(false);
  slideOut(0.3);
}

}  // namespace vond
