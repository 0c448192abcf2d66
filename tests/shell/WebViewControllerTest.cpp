// The document web viewer: text files under the encoding cycle, documents
// without the button, the bars' tap and timed hide, and the address mode
// that keeps a document only from a 200 reply it could show.
#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include "client/VondGlobalsCls.h"
#include "platform/core/AppEnvironment.h"
#include "platform/core/FileManager.h"
#include "platform/core/Localized.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/URLCache.h"
#include "shell/WebViewController.h"
#include "tests/client/ClientTestHome.h"
#include "tests/support/UiDriver.h"

namespace vond::test {
namespace {

namespace fs = std::filesystem;

// "中文测试" in GBK.
const std::string kGbkText = "\xD6\xD0\xCE\xC4\xB2\xE2\xCA\xD4";
// Steps such as 2.99 + 0.01 can add up to slightly less than 3, so a moment at a deadline is taken
// this much after it.
constexpr double kJustAfter = 1e-6;

class WebViewControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VondGlobalsCls::sharedManager().setAutoHide(false);
    root = std::make_shared<ViewController>();
    nav = NavigationController::withRoot(root);
    ui.window()->setRootViewController(nav);
    ui.settle();
  }
  void TearDown() override {
    // The shared cache and the auto-hide flag belong to the whole process, so both are put back
    // here; otherwise the next test would start with this one's cache or with bars that hide.
    URLCache::setSharedURLCache(nullptr);
    VondGlobalsCls::sharedManager().setAutoHide(false);
  }
  // Opened as the folder screens open it.
  void open(const std::shared_ptr<WebViewController>& viewer, bool autoHide) {
    // The flag is set before the push so that it is in place when the viewer appears and its three
    // seconds begin.
    viewer->setHidesBottomBarWhenPushed(true);
    VondGlobalsCls::sharedManager().setAutoHide(autoHide);
    nav->pushViewController(viewer, true);
  }
  // Turns the main loop until loading ends, for at most 10 s. It is also true after a failed load,
  // so callers must check separately what is shown.
  bool loaded(const std::shared_ptr<WebViewController>& v) {
    return RunLoop::main().runUntil([&] { return !v->webView()->isLoading(); }, 10);
  }
  // Returns a marker when there is no document, which tells a page that never loaded from one
  // whose text is empty.
  std::string shownText(const std::shared_ptr<WebViewController>& v) {
    auto doc = v->webView()->document();
    return doc ? doc->visibleText() : std::string("<nothing>");
  }
  fs::path write(const std::string& name, const std::string& bytes) {
    fs::path p = home.dir() / name;
    EXPECT_TRUE(FileManager::writeAtomically(p, bytes));
    return p;
  }
  // True only while both bars are shown, so a false result may mean that just one has gone. Tests
  // that need to know which one ask for each bar.
  bool barsShown() {
    return !Application::shared().isStatusBarHidden() && !nav->isNavigationBarHidden();
  }

  // Declared before ui and nav and so destroyed after them: the folder outlives the screens that
  // read from it.
  ClientTestHome home;
  UiDriver ui;
  std::shared_ptr<ViewController> root;
  std::shared_ptr<NavigationController> nav;
};

TEST_F(WebViewControllerTest, TextFileOpensInGb2312AndEachTapTakesTheNextEncodingFromDisk) {
  fs::path file = write("notes.txt", kGbkText);
  auto viewer = WebViewController::createWithUrlPath(file.string());
  open(viewer, false);
  ui.settle();
  ASSERT_TRUE(loaded(viewer));
  EXPECT_EQ(viewer->encodingName(), "GB2312");
  EXPECT_EQ(shownText(viewer), "中文测试");
  EXPECT_EQ(viewer->preFile(), file.string());
  auto title = std::dynamic_pointer_cast<Label>(viewer->navigationItem()->titleView());
  ASSERT_TRUE(title);
  EXPECT_EQ(title->text(), "notes.txt");
  auto button = viewer->navigationItem()->rightBarButtonItem();
  ASSERT_TRUE(button);
  EXPECT_EQ(button->title(), localized("rz_vond_encode_change"));

  // The cycle begins after GB2312, the encoding the file opened in, and its fifth step returns
  // there.
  const char* expected[] = {"UTF-8", "Big 5", "Shift JIS", "ISO Latin 1", "GB2312"};
  for (int i = 0; i < 5; ++i) {
    // A new text each time: the tap reads the file again.
    std::string ascii = "take " + std::to_string(i);
    // Letters, digits and spaces have the same bytes in all five encodings, so the text shows
    // whether the file was read again, while encodingName() shows the step taken.
    write("notes.txt", ascii);
    ASSERT_TRUE(ui.tap(button->barView())) << i;
    ASSERT_TRUE(loaded(viewer));
    EXPECT_EQ(viewer->encodingName(), expected[i]);
    EXPECT_EQ(shownText(viewer), ascii);
  }
  EXPECT_EQ(button->title(), localized("rz_vond_encode_change"));  // never changes
}

TEST_F(WebViewControllerTest, DocumentsAndPagesHaveNoEncodingButton) {
  fs::path pdf = write("paper.pdf", "%PDF-1.4 not really");
  auto viewer = WebViewController::createWithUrlPath(pdf.string());
  open(viewer, false);
  ui.settle();
  EXPECT_FALSE(viewer->navigationItem()->rightBarButtonItem());
  EXPECT_EQ(viewer->encodingName(), "");

  // A page on disk whose name needs escaping in a file URL.
  fs::path page = write("笔记 #1?.html", "<p>on disk</p>");
  // Left unescaped, the # would begin a fragment and a ? could begin a query, and the file URL
  // would name another file.
  auto local = WebViewController::createWithUrlPath(page.string());
  open(local, false);
  ui.settle();
  ASSERT_TRUE(loaded(local));
  EXPECT_EQ(shownText(local), "on disk");
  EXPECT_FALSE(local->navigationItem()->rightBarButtonItem());

  auto html = WebViewController::createWithHtmlBody("<p>Hello <b>there</b></p>");
  open(html, false);
  ui.settle();
  ASSERT_TRUE(loaded(html));
  EXPECT_FALSE(html->navigationItem()->rightBarButtonItem());
  EXPECT_EQ(shownText(html), "Hello there");
  EXPECT_TRUE(html->webView()->scalesPageToFit());
}

TEST_F(WebViewControllerTest, BarsHideThreeSecondsAfterAppearingWhileTheFlagIsSet) {
  auto viewer = WebViewController::createWithHtmlBody("<p>x</p>");
  open(viewer, true);
  ui.advance(3.0 - 0.01);
  EXPECT_TRUE(barsShown());
  EXPECT_EQ(nav->toolbar()->barStyle(), BarStyle::BlackTranslucent);
  ui.advance(0.01 + kJustAfter);
  EXPECT_TRUE(Application::shared().isStatusBarHidden());
  EXPECT_TRUE(nav->isNavigationBarHidden());
  EXPECT_TRUE(nav->isToolbarHidden());
  // A tap brings the status and navigation bars back; the toolbar stays.
  ASSERT_TRUE(ui.tap(viewer->webView()));
  EXPECT_TRUE(barsShown());
  EXPECT_TRUE(nav->isToolbarHidden());
}

TEST_F(WebViewControllerTest, WithoutTheFlagOnlyTapsHideTheBars) {
  auto viewer = WebViewController::createWithHtmlBody("<p>x</p>");
  open(viewer, false);
  ui.advance(10);
  EXPECT_TRUE(barsShown());
  ASSERT_TRUE(ui.tap(viewer->webView()));
  EXPECT_TRUE(Application::shared().isStatusBarHidden());
  EXPECT_TRUE(nav->isNavigationBarHidden());
  // A second apart, the two taps do not count as a double tap, and the second one undoes the
  // first.
  ui.advance(1);
  ASSERT_TRUE(ui.tap(viewer->webView()));
  EXPECT_TRUE(barsShown());
}

TEST_F(WebViewControllerTest, PendingHideOfAViewerThatHasGoneHidesNothing) {
  auto first = WebViewController::createWithHtmlBody("<p>first</p>");
  open(first, true);
  ui.advance(1);
  nav->popViewController(true);
  ui.advance(1);
  // Leaving cleared the flag and gave the bars back.
  EXPECT_FALSE(VondGlobalsCls::sharedManager().getAutoHide());
  EXPECT_TRUE(barsShown());
  EXPECT_FALSE(nav->isToolbarHidden());
  EXPECT_FALSE(first->hidesBottomBarWhenPushed());
  auto second = WebViewController::createWithHtmlBody("<p>second</p>");
  // Opening the second viewer sets the flag again, so at 3 s the flag alone would not hold back
  // the first viewer's pending hide. That hide must be tied to its own viewer, or the bars would
  // vanish one second after the second viewer appeared.
  open(second, true);          // at 2 s
  ui.advance(1 + kJustAfter);  // 3 s after the first appeared
  EXPECT_TRUE(barsShown());
  ui.advance(2);  // 3 s after the second appeared
  EXPECT_FALSE(barsShown());
}

TEST_F(WebViewControllerTest, MemoryWarningEmptiesTheUrlCacheAndKeepsThePage) {
  auto viewer = WebViewController::createWithHtmlBody("<p>kept</p>");
  open(viewer, false);
  ui.settle();
  auto cache = URLCache::sharedURLCache();
  // Put straight into the shared cache under an address the page does not use, so the entry's loss
  // can be seen apart from the page, whose text must survive.
  cache->storeCachedResponse({"http://x/a", "text/plain", "", "abc"});
  ui.memoryWarning();
  EXPECT_FALSE(cache->cachedResponseForURL("http://x/a"));
  EXPECT_EQ(shownText(viewer), "kept");
}

// A picture of noise whose PNG is larger than the URL cache's 4 MB disk store.
const std::string& bigPicture() {
  // A function-local static is initialised once even when the server's thread and the test ask for
  // it at the same time, so both get the same bytes.
  static const std::string png = [] {
    constexpr int kW = 1300, kH = 1150;
    std::vector<uint8_t> px(size_t(kW) * kH * 4);
    uint32_t x = 12345;
    // A fixed seed gives the same noise on every run. Noise hardly compresses: 1300 x 1150 pixels
    // with three random bytes each are 4,485,000 bytes, more than the 4,194,304 of 4 MB. The
    // fourth byte, alpha, is then set to 255.
    for (auto& b : px) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
    for (size_t i = 3; i < px.size(); i += 4) px[i] = 255;
    return Image::fromRgba(kW, kH, px.data(), size_t(kW) * 4).pngData();
  }();
  return png;
}

// A small web server for the address mode.
class DocumentServer {
 public:
  DocumentServer() {
    // One request per connection, so that no kept-alive connection is left waiting when the server
    // has to stop.
    server_.set_keep_alive_max_count(1);
    server_.Get("/notes.txt", [](const httplib::Request&, httplib::Response& r) {
      r.set_content("remote notes", "text/plain; charset=utf-8");
    });
    server_.Get("/big.png", [](const httplib::Request&, httplib::Response& r) {
      r.set_content(bigPicture(), "image/png");
    });
    server_.Get("/missing.txt", [](const httplib::Request&, httplib::Response& r) {
      r.status = 404;
      r.set_content("not here", "text/plain");
    });
    server_.Get("/report.doc", [](const httplib::Request&, httplib::Response& r) {
      r.set_content("binary", "application/msword");
    });
    // The port is bound before the thread starts, so url() has the real port as soon as the
    // constructor returns.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~DocumentServer() {
    // stop() makes listen_after_bind() return; joining first would wait for a thread that never
    // ends.
    server_.stop();
    thread_.join();
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

TEST_F(WebViewControllerTest, AddressModeKeepsTheBodyOfAShownOkReplyOnlyWhereNothingIsYet) {
  DocumentServer server;
  ASSERT_GT(bigPicture().size(), 4u * 1024 * 1024);
  fs::path folder = home.dir() / "Documents" / "alice" / "vond" / "docs";
  struct Case {
    const char* path;
    const char* local;
    std::optional<std::string> kept;  // nullopt: nothing at the local path
  } cases[] = {
      {"/notes.txt", "notes.txt", std::string("remote notes")},
      // Larger than the cache's disk store: still the whole body.
      {"/big.png", "big.png", bigPicture()},
      {"/missing.txt", "missing.txt", std::nullopt},  // shown, but no 200
      {"/report.doc", "report.doc", std::nullopt},    // a kind it cannot show
      {"/notes.txt", "..", std::nullopt},             // no usable name
  };
  for (const auto& c : cases) {
    fs::path local = folder / c.local;
    // The last case's local path ends in .., which names a folder and not a file; the viewer then
    // keeps no cache file, and tmpFile() is empty. That folder exists anyway by then, which is why
    // the existence check leaves the case out.
    auto viewer = WebViewController::createWithUrl(server.url(c.path), local.string());
    open(viewer, false);
    ASSERT_TRUE(loaded(viewer)) << c.path;
    ui.settle();
    if (c.kept) {
      EXPECT_EQ(FileManager::readFile(local), *c.kept) << c.path;
    } else if (std::string(c.local) != "..") {
      EXPECT_FALSE(FileManager::exists(local)) << c.path;
    }
    // The cache's store lies in the application's own temporary folder.
    if (std::string(c.local) != "..") {
      EXPECT_EQ(fs::path(viewer->tmpFile()).parent_path(), AppEnvironment::shared().tmp());
      EXPECT_EQ(URLCache::sharedURLCache()->diskPath(), viewer->tmpFile());
      EXPECT_EQ(URLCache::sharedURLCache()->memoryCapacity(), 1024 * 1024);
      EXPECT_EQ(URLCache::sharedURLCache()->diskCapacity(), 4 * 1024 * 1024);
    } else {
      EXPECT_EQ(viewer->tmpFile(), "");
    }
    nav->popViewController(false);
  }
  // Nothing but the kept documents in the folder: no temporary files beside them.
  EXPECT_EQ(FileManager::contentsOfDirectory(folder).size(), 2u);
}

TEST_F(WebViewControllerTest, AddressModeLeavesAnOccupiedPathAndAFailedLoadLeavesNoFile) {
  DocumentServer server;
  // The file is there before the viewer opens, so the reply is shown but may not replace it.
  fs::path local = write("notes.txt", "my own copy");
  auto viewer = WebViewController::createWithUrl(server.url("/notes.txt"), local.string());
  open(viewer, false);
  ASSERT_TRUE(loaded(viewer));
  EXPECT_EQ(shownText(viewer), "remote notes");
  EXPECT_EQ(FileManager::readFile(local), "my own copy");
  nav->popViewController(false);

  // Nobody answers: nothing at the local path and no cache store left.
  fs::path gone = home.dir() / "gone.txt";
  auto failed = WebViewController::createWithUrl("http://127.0.0.1:1/gone.txt", gone.string());
  open(failed, false);
  ASSERT_TRUE(loaded(failed));
  ui.settle();
  EXPECT_FALSE(FileManager::exists(gone));
  // tmpFile() still gives the path after the failure, but the store behind it must have been
  // removed.
  EXPECT_FALSE(FileManager::exists(failed->tmpFile()));
  EXPECT_EQ(failed->webView()->document(), nullptr);
  EXPECT_TRUE(
      ui.findAllByClass("ActivityIndicator", failed->view().get()).empty());  // the spinner went
}

}  // namespace
}  // namespace vond::test
