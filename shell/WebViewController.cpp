/*
 * Shows a local file, a fetched address or an HTML string in one web view that is also the
 * controller's root view. Each factory runs create(), which builds that view, then one show method
 * that starts the load. The web view's callbacks then drive the spinner and, in address mode,
 * carry a 200 body through pendingDocument_ to keepDocument() when the load ends. Bar hiding runs
 * apart from loading: appearances and disappearances advance appearance_, and a delayed task acts
 * only while its number still matches.
 */
#include "shell/WebViewController.h"

#include <filesystem>

#include "client/VondGlobalsCls.h"
#include "platform/core/AppEnvironment.h"
#include "platform/core/FileManager.h"
#include "platform/core/Localized.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/SafePath.h"
#include "platform/core/UrlEncoding.h"
#include "platform/ui/Application.h"
#include "platform/ui/URLCache.h"
#include "platform/ui/WeakSelf.h"
#include "shell/UIViewController_CustomTitle.h"
#include "shell/VondTabBarController.h"

namespace vond {

using namespace platform;
namespace fs = std::filesystem;

namespace {

// 1,048,576 in memory and 4,194,304 on disk, for the shared cache that showUrl() installs.
constexpr int64_t kCacheMemoryCapacity = 1024 * 1024;
constexpr int64_t kCacheDiskCapacity = 4 * 1024 * 1024;

// "" to the first name; the last back to the first; a name outside the
// cycle stays as it is.
std::string nextEncoding(const std::string& current) {
  constexpr size_t n = std::size(WebViewController::kEncodingCycle);
  if (current.empty()) return WebViewController::kEncodingCycle[0];
  // With five names, "ISO Latin 1" at index 4 gives (4 + 1) % 5 = 0, so "GB2312" follows it.
  for (size_t i = 0; i < n; ++i)
    if (current == WebViewController::kEncodingCycle[i])
      return WebViewController::kEncodingCycle[(i + 1) % n];
  return current;
}

}  // namespace

std::shared_ptr<WebViewController> WebViewController::create() {
  // The constructor is protected, so make_shared cannot reach it. init() is a separate step
  // because weak_from_this() yields nothing until a shared_ptr owns the object.
  std::shared_ptr<WebViewController> c(new WebViewController());
  c->init();
  return c;
}

std::shared_ptr<WebViewController> WebViewController::createWithUrlPath(
    const std::string& localPath) {
  auto c = create();
  c->showLocalFile(localPath);
  return c;
}

std::shared_ptr<WebViewController> WebViewController::createWithUrl(const std::string& url,
                                                                    const std::string& localPath) {
  auto c = create();
  c->showUrl(url, localPath);
  return c;
}

std::shared_ptr<WebViewController> WebViewController::createWithHtmlBody(const std::string& html) {
  auto c = create();
  c->showHtml(html);
  return c;
}

void WebViewController::init() {
  // Called for its effect: it brings about loadView(), which sets webView_. The gesture code below
  // and the show methods use webView_ without a null check.
  view();
  auto tap =
      std::make_shared<TapGestureRecognizer>([weak = weak_from_this()](GestureRecognizer& g) {
        // The web view holds the recognizer and this controller holds the web view, so a strong
        // capture would be a cycle that keeps all three alive.
        if (auto self = std::static_pointer_cast<WebViewController>(weak.lock()))
          self->handleSingleTap(g);
      });
  tap->setDelegate(weakAs<GestureRecognizerDelegate>(*this));
  tap->setCancelsTouchesInView(false);  // taps still reach the page
  webView_->addGestureRecognizer(tap);
}

void WebViewController::loadView() {
  Rect frame = Screen::main().applicationFrame();
  webView_ = std::make_shared<WebView>(frame);
  webView_->setWebDelegate(weakAs<WebViewDelegate>(*this));
  webView_->setAutoresizesSubviews(true);
  webView_->setBackgroundColor(Color::whiteColor());
  webView_->setOpaque(false);
  webView_->setScalesPageToFit(true);
  setView(webView_);
}

void WebViewController::showLocalFile(const std::string& localPath) {
  setCustomTitle(*this, FileManager::displayName(localPath));
  // Must be set before onclickChangeEncode() runs below, since that reads the file from this path.
  preFile_ = localPath;
  if (VondGlobalsCls::fileTypeForFilePath(localPath) != FILE_TYPE_TXT) {
    webView_->loadRequest("file://" + urlEncodePath(localPath));
    webView_->setScalesPageToFit(true);
    return;
  }
  // With no current name, the first onclickChangeEncode() picks the start of the cycle, so opening
  // the file and pressing the button share one path.
  encodingName_.clear();
  std::weak_ptr<WebViewController> weak =
      std::static_pointer_cast<WebViewController>(shared_from_this());
  navigationItem()->setRightBarButtonItem(std::make_shared<BarButtonItem>(
      localized("rz_vond_encode_change"), BarButtonItemStyle::Done, [weak](BarButtonItem&) {
        if (auto self = weak.lock()) self->onclickChangeEncode();
      }));
  onclickChangeEncode();
}

void WebViewController::onclickChangeEncode() {
  // The name advances before the read, so even an unreadable file moves the cycle on by one.
  encodingName_ = nextEncoding(encodingName_);
  // An unreadable file shows as an empty page.
  std::string text = FileManager::readFile(preFile_).value_or(std::string());
  webView_->loadData(text, "text/plain", encodingName_, "");
}

void WebViewController::showUrl(const std::string& url, const std::string& localPath) {
  std::string name = FileManager::displayName(localPath);
  setCustomTitle(*this, name);
  preFile_ = localPath;
  // Must be on before the request starts: webViewDidReceiveResponse() ignores bodies while it is
  // false, and nothing would be kept.
  urlMode_ = true;
  // The cache's disk store lies in the application's own temporary folder,
  // under the document's name when that is a usable one.
  if (auto store = safeJoin(AppEnvironment::shared().tmp(), name)) tmpFile_ = store->string();
  // Replaces the cache shared by the whole process, not one private to this viewer, and does so
  // before the request is made.
  URLCache::setSharedURLCache(
      std::make_shared<URLCache>(kCacheMemoryCapacity, kCacheDiskCapacity, tmpFile_));
  webView_->loadRequest(url);
  webView_->setScalesPageToFit(true);
}

// Leaves urlMode_ false and preFile_ empty, so keepDocument() has nothing to write for this kind
// of page.
void WebViewController::showHtml(const std::string& html) {
  webView_->loadHTMLString(html, "");
  webView_->setScalesPageToFit(true);
}

void WebViewController::webViewDidStartLoad(WebView&) {
  // A load can start while an earlier spinner is still up; removing that one first keeps at most
  // one in the view.
  stopSpinner();
  spinner_ = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::Gray);
  Rect f = view()->frame();
  // Half the size without the frame's origin, as the centre is in the view's own coordinates: a
  // 320 by 460 view gives (160, 230).
  spinner_->setCenter({f.width() / 2, f.height() / 2});
  view()->addSubview(spinner_);
  spinner_->startAnimating();
}

void WebViewController::webViewDidReceiveResponse(WebView&, int status, const std::string& body) {
  // The latest reply decides: a 200 followed by a 404 in the same viewer leaves no body to keep.
  if (urlMode_) pendingDocument_ = status == 200 ? std::optional<std::string>(body) : std::nullopt;
}

void WebViewController::webViewDidFinishLoad(WebView&) {
  stopSpinner();
  keepDocument();
}

void WebViewController::didFailLoadWithError(WebView&, const WebError&) {
  stopSpinner();
  // Dropped so that a later finish callback cannot write the body of a load that failed.
  pendingDocument_.reset();
  if (!tmpFile_.empty() && FileManager::exists(tmpFile_)) FileManager::removeItem(tmpFile_);
}

void WebViewController::stopSpinner() {
  if (!spinner_) return;
  spinner_->stopAnimating();
  spinner_->removeFromSuperview();
  spinner_.reset();
}

void WebViewController::keepDocument() {
  std::optional<std::string> body = std::move(pendingDocument_);
  // Moving from an optional leaves it engaged with a moved-from string; without the reset, a
  // second finish would see a body and could write it.
  pendingDocument_.reset();
  if (!body || preFile_.empty()) return;
  fs::path target(preFile_);
  if (FileManager::exists(target)) return;  // a copy already there stays as it is
  if (!isSafeName(target.filename().string())) {
    vlog("web viewer: no document kept at %s", preFile_.c_str());
    return;
  }
  // The parent folder may not exist yet, and the file cannot be written into a missing one.
  FileManager::createDirectories(target.parent_path());
  if (!FileManager::writeAtomically(target, *body))
    vlog("web viewer: cannot write %s", preFile_.c_str());
}

void WebViewController::handleSingleTap(GestureRecognizer&) {
  auto& app = Application::shared();
  // Each bar flips from its own state, so if one is hidden and the other shown, a tap swaps them
  // instead of aligning them.
  app.setStatusBarHidden(!app.isStatusBarHidden(), false);
  if (auto* nav = navigationController())
    nav->setNavigationBarHidden(!nav->isNavigationBarHidden(), false);
}

void WebViewController::autoHiddenNavigationBar() {
  // Read when the delay ends, not when the screen appeared, so a change of the flag in between
  // counts.
  if (!VondGlobalsCls::sharedManager().getAutoHide()) return;
  Application::shared().setStatusBarHidden(true, true);
  if (auto nav = navigation_.lock()) {
    nav->setNavigationBarHidden(true, true);
    nav->setToolbarHidden(true, true);
  }
}

void WebViewController::viewWillAppear(bool) {
  webView_->setFrame(Screen::main().applicationFrame());
  Application::shared().setStatusBarHidden(false, false);
  if (auto* nav = navigationController()) {
    navigation_ = std::static_pointer_cast<NavigationController>(nav->shared_from_this());
    nav->toolbar()->setBarStyle(BarStyle::BlackTranslucent);
  }
  // The posted task is not cancelled, only outnumbered: appear (1), leave (2), return (3), and the
  // first task, still holding 1, does nothing.
  unsigned appearance = ++appearance_;
  std::weak_ptr<WebViewController> weak =
      std::static_pointer_cast<WebViewController>(shared_from_this());
  RunLoop::main().postAfter(kAutoHideDelay, [weak, appearance] {
    // A viewer that has gone, or has gone and come back, hides nothing.
    auto self = weak.lock();
    if (self && self->appearance_ == appearance && self->isAppearing())
      self->autoHiddenNavigationBar();
  });
}

void WebViewController::viewDidDisappear(bool) {
  ++appearance_;
  Application::shared().setStatusBarHidden(false, false);
  // The flag is shared by the viewers and lasts for one showing: a screen that returns without it
  // being set again keeps its bars.
  VondGlobalsCls::sharedManager().setAutoHide(false);
  // Once popped the screen is no longer in its navigation controller, whose
  // bars the next screen gets back as they were.
  if (auto nav = navigation_.lock()) {
    nav->setToolbarHidden(false, false);
    nav->setNavigationBarHidden(false, false);
    nav->toolbar()->setBarStyle(BarStyle::Black);
    nav->navigationBar()->setBarStyle(BarStyle::Black);
  }
  setHidesBottomBarWhenPushed(false);
}

void WebViewController::didReceiveMemoryWarning() {
  // The view stays: it holds the only copy of what is shown.
  URLCache::sharedURLCache()->removeAllCachedResponses();
}

bool WebViewController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation) {
  // Merely being asked sets this global, whatever the orientation; nothing in this class clears it
  // again.
  gAllowLandscape = true;
  return true;
}

}  // namespace vond
