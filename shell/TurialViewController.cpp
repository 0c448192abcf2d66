/*
 * Shows four tutorial pictures in a paging scroll view and keeps a page indicator in step with
 * them. The scroll view is made once, at creation; the pictures, spinner and indicator are rebuilt
 * whenever the view is about to appear. Both a settled scroll and a tap on the indicator end in
 * the same step, which derives the page from the scroll offset. When a pad turns, the existing
 * pictures are found by tag and given new frames, and the indicator's page decides the new offset.
 */
#include "shell/TurialViewController.h"

#include "client/ResourceManager.h"
#include "platform/core/Localized.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/WeakSelf.h"
#include "shell/UIViewController_CustomTitle.h"
#include "shell/VondTabBarController.h"

namespace vond {

using namespace platform;

namespace {

// Slightly less than the 1024-point step between landscape pages, so truncation still lands on the
// settled page: 2048 / 1004 is about 2.04 and gives 2, 3072 / 1004 is about 3.06 and gives 3.
constexpr double kLandscapePageWidth = 1004;

bool padLandscape() {
  return Screen::main().isPad() && isLandscape(Application::shared().statusBarOrientation());
}

// Falls back to the standard height while the controller is in no navigation stack.
double navigationBarHeight(const ViewController& c) {
  auto* nav = c.navigationController();
  return nav ? nav->navigationBar()->frame().height() : kNavigationBarHeight;
}

}  // namespace

// The constructor is protected, which rules out make_shared. Setup runs in init() because it takes
// a weak reference to this object, which needs an owning shared_ptr to exist already.
std::shared_ptr<TurialViewController> TurialViewController::create() {
  std::shared_ptr<TurialViewController> c(new TurialViewController());
  c->init();
  return c;
}

// The area the pages are laid out for: the screen bounds on a phone, a fixed full-screen size on a
// pad, chosen by the status bar's orientation.
Rect TurialViewController::referenceRect() {
  if (!Screen::main().isPad()) return Screen::main().bounds();
  return padLandscape() ? Rect(0, 0, 1024, 768) : Rect(0, 0, 768, 1024);
}

void TurialViewController::init() {
  setCustomTitle(*this, localized("rz_turial_title"));
  Rect r = referenceRect();
  pageScrollView_ = std::make_shared<ScrollView>(Rect(0, 0, r.width(), r.height()));
  // Four page widths side by side; at a width of 320 the content is 1280 wide.
  pageScrollView_->setContentSize({kPageCount * r.width(), r.height()});
  pageScrollView_->setPagingEnabled(true);
  pageScrollView_->setShowsHorizontalScrollIndicator(false);
  pageScrollView_->setShowsVerticalScrollIndicator(false);
  pageScrollView_->setScrollsToTop(false);
  pageScrollView_->setDelegate(weakAs<ScrollViewDelegate>(*this));
  view()->addSubview(pageScrollView_);
}

void TurialViewController::viewDidLoad() {
  auto& settings = ResourceManager::sharedManager();
  // The setting is written only while it is still set, so later openings leave it alone.
  if (settings.firstUse()) settings.setFirstUse(false);
  setHidesBottomBarWhenPushed(true);
}

void TurialViewController::viewDidUnload() { setHidesBottomBarWhenPushed(false); }

void TurialViewController::loadImages() {
  // Built anew each time: the pictures of an earlier build go first.
  for (const auto& p : pages_) p->removeFromSuperview();
  pages_.clear();
  if (pageControl_) pageControl_->removeFromSuperview();
  if (activityIndicator_) activityIndicator_->removeFromSuperview();

  Rect r = referenceRect();
  activityIndicator_ = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::White);
  activityIndicator_->setCenter({r.width() / 2, r.height() / 2});
  pageScrollView_->addSubview(activityIndicator_);  // behind the pictures, never started

  bool pad = Screen::main().isPad(), landscape = padLandscape();
  double barHeight = navigationBarHeight(*this);
  for (int i = 0; i < kPageCount; ++i) {
    // The files are numbered from 1 while pages count from 0, so page 0 shows images/turial1.png
    // and page 3 images/turial4.png.
    Image picture = imageNamed(formatText("images/%@%d.png", {"turial", i + 1}));
    auto page = std::make_shared<ImageView>(picture);
    ImageSize s = picture.size();
    if (landscape) {
      // Each page is 1024 wide and its picture 624, so an inset of (1024 - 624) / 2 = 200 centres
      // it; page 1 starts at 1224.
      page->setFrame(Rect(1024 * i + 200, 0, 624, 768 - barHeight));
    } else {
      double w = pad ? 768 : r.width();
      // Scales the height with the width to keep the picture's proportions: 640 x 960 shown 320
      // wide becomes 480 high. A picture without a width gets height 0 instead of a division by
      // zero.
      double h = s.width > 0 ? s.height * w / s.width : 0;
      page->setFrame(Rect(w * i, 0, w, h));
    }
    // The rotation code looks the pictures up by these tags, and it runs only on the pad.
    if (pad) page->setTag(kFirstPageTag + i);
    pageScrollView_->addSubview(page);
    pages_.push_back(page);
  }

  double indicatorWidth = !pad ? r.width() : landscape ? 1024 : 768;
  pageControl_ = std::make_shared<PageControl>(Rect(0, 0, indicatorWidth, 20));
  pageControl_->setNumberOfPages(kPageCount);
  pageControl_->setCurrentPage(0);
  // The controller owns the indicator, so a strong reference in its handler would keep the
  // controller alive through its own member.
  std::weak_ptr<TurialViewController> weak =
      std::static_pointer_cast<TurialViewController>(shared_from_this());
  pageControl_->addTarget(
      [weak](Control& sender) {
        if (auto self = weak.lock()) self->pageChange(static_cast<PageControl&>(sender));
      },
      ValueChanged);
  view()->addSubview(pageControl_);
}

int TurialViewController::currentPageIndex() const {
  double pageWidth =
      padLandscape() ? kLandscapePageWidth : Screen::main().applicationFrame().width();
  if (pageWidth <= 0) return 0;
  return static_cast<int>(pageScrollView_->contentOffset().x / pageWidth);
}

void TurialViewController::pageChange(PageControl& control) {
  control.setCurrentPage(currentPageIndex());
}

void TurialViewController::scrollViewDidEndDecelerating(ScrollView&) {
  if (pageControl_) pageChange(*pageControl_);
}

void TurialViewController::skip() {
  if (auto* nav = navigationController()) nav->popViewController(true);
}

void TurialViewController::viewWillAppear(bool) {
  if (auto* nav = navigationController()) {
    nav->setToolbarHidden(true, false);
    nav->view()->setBackgroundColor(Color::black());
  }
  loadImages();
}

void TurialViewController::viewWillDisappear(bool) {
  if (auto* nav = navigationController()) nav->view()->setBackgroundColor(Color::black());
}

bool TurialViewController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation) {
  gAllowLandscape = false;
  return true;
}

// Lays the pages out for the coming orientation o, not the status bar's. The scroll view's frame
// and content size are set before the offset, so the offset is applied to the new geometry; page 2
// in landscape goes to 2048.
void TurialViewController::willAnimateRotationToInterfaceOrientation(InterfaceOrientation o,
                                                                     double) {
  if (!Screen::main().isPad()) return;
  double barHeight = navigationBarHeight(*this);
  int page = pageControl_ ? pageControl_->currentPage() : 0;
  Rect r;
  if (isPortrait(o)) {
    Rect s = Screen::main().bounds();
    r = Rect(0, 0, s.width(), s.height() - barHeight);
    pageScrollView_->setFrame(r);
    pageScrollView_->setContentSize({kPageCount * s.width(), s.height() - barHeight});
    pageScrollView_->setContentOffset({s.width() * page, 0}, false);
    for (int i = 0; i < kPageCount; ++i)
      if (auto p = pageScrollView_->viewWithTag(kFirstPageTag + i))
        p->setFrame(Rect(s.width() * i, 0, s.width(), r.height()));
  } else {
    r = Rect(0, 0, 1024, 768 - barHeight);
    pageScrollView_->setFrame(r);
    // 4096 is kPageCount x 1024; it has to change together with the page count.
    pageScrollView_->setContentSize({4096, 768 - barHeight});
    pageScrollView_->setContentOffset({1024.0 * page, 0}, false);
    for (int i = 0; i < kPageCount; ++i)
      if (auto p = pageScrollView_->viewWithTag(kFirstPageTag + i))
        p->setFrame(Rect(1024.0 * i + 200, 0, 624, r.height()));
  }
  if (activityIndicator_) activityIndicator_->setCenter({r.width() / 2, r.height() / 2});
}

}  // namespace vond
