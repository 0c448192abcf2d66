// The web view: text in the named encodings, the reduced HTML subset with no
// scripts, PDF pages, pictures, refused kinds, http through the platform
// client and the URL cache.
#include <cairo-pdf.h>
#include <cairo.h>
#include <httplib.h>

#include <thread>

#include "tests/ui/RenderTestSupport.h"
#include "platform/ui/URLCache.h"
#include "platform/ui/WebView.h"

namespace vond::platform::testing {
namespace {

namespace fs = std::filesystem;

// "中文测试" in GBK.
const std::string kGbkText = "\xD6\xD0\xCE\xC4\xB2\xE2\xCA\xD4";

// Keeps the delegate calls as strings in arrival order, so that a test can compare a whole load in
// one go and an extra or missing call shows up. A reply is noted with its status and raw body, for
// example "response 200 binary".
class Recorder : public WebViewDelegate {
 public:
  void webViewDidStartLoad(WebView&) override { events.push_back("start"); }
  void webViewDidFinishLoad(WebView&) override { events.push_back("finish"); }
  void didFailLoadWithError(WebView&, const WebError& e) override {
    events.push_back("fail");
    error = e;
  }
  void webViewDidReceiveResponse(WebView&, int status, const std::string& body) override {
    events.push_back("response " + std::to_string(status) + " " + body);
  }
  // Looks at the last event alone. Events left from an earlier load would make this true at once,
  // so a test that loads twice clears them in between.
  bool done() const { return !events.empty() && (events.back() == "finish" || events.back() == "fail"); }
  std::vector<std::string> events;
  WebError error;
};

class WebViewTest : public RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    web = std::make_shared<WebView>(Rect(0, 0, 320, 460));
    rec = std::make_shared<Recorder>();
    web->setWebDelegate(rec);
  }
  void TearDown() override {
    // The shared cache outlives the fixture, so it is reset here. Otherwise a cache set by one
    // test, with its store file under that test's folder, would answer loads in the next.
    URLCache::setSharedURLCache(nullptr);
    RenderFixture::TearDown();
  }
  // A failed ASSERT returns from this helper but not from the calling test, which goes on with its
  // own checks.
  void waitDone() { ASSERT_TRUE(settle([&] { return rec->done(); })); }
  std::shared_ptr<WebView> web;
  std::shared_ptr<Recorder> rec;
};

struct EncodingCase {
  // Passed to loadData as the encoding, and also the source of the test's name.
  const char* name;
  const char* expected;  // nullptr: only "shown, and not as the GBK reading"
};

class WebViewEncodingTest : public WebViewTest, public ::testing::WithParamInterface<EncodingCase> {};

// The same eight bytes are loaded under each name. As GB2312 they are four two-byte characters; as
// ISO Latin 1 each byte is a character of its own, which gives eight. For the other names the
// exact text is left open, and it must merely be non-empty and differ from the GBK reading.
TEST_P(WebViewEncodingTest, GbkFileShownUnderEachEncodingName) {
  fs::path file = write("notes.txt", kGbkText);
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  web->loadData(bytes, "text/plain", GetParam().name);
  waitDone();
  EXPECT_EQ(rec->events, (std::vector<std::string>{"start", "finish"}));
  ASSERT_NE(web->document(), nullptr);
  std::string shown = web->document()->visibleText();
  EXPECT_FALSE(shown.empty());
  if (GetParam().expected) EXPECT_EQ(shown, GetParam().expected);
  else EXPECT_NE(shown, "中文测试");
}

INSTANTIATE_TEST_SUITE_P(Names, WebViewEncodingTest,
                         ::testing::Values(EncodingCase{"GB2312", "中文测试"},
                                           EncodingCase{"UTF-8", nullptr},
                                           EncodingCase{"Big 5", nullptr},
                                           EncodingCase{"Shift JIS", nullptr},
                                           EncodingCase{"ISO Latin 1", "ÖÐÎÄ²âÊÔ"}),
                         [](const auto& info) {
                           // Test names may not hold spaces or dashes, so these are stripped: "Big
                           // 5" becomes Big5 and "UTF-8" becomes UTF8. Names must stay distinct
                           // after the stripping.
                           std::string n = info.param.name;
                           n.erase(std::remove_if(n.begin(), n.end(), [](char c) { return !std::isalnum(c); }), n.end());
                           return n;
                         });

TEST_F(WebViewTest, UnknownEncodingNameFails) {
  web->loadData(kGbkText, "text/plain", "EBCDIC");
  waitDone();
  EXPECT_EQ(rec->events.back(), "fail");
}

TEST_F(WebViewTest, InvalidBytesBecomeReplacementCharacters) {
  // The bytes FF and FE cannot occur in UTF-8. Each one gives its own U+FFFD (EF BF BD), so two
  // bad bytes show as two marks and the text on both sides survives.
  web->loadData("ok\xFF\xFEok", "text/plain", "UTF-8");
  waitDone();
  EXPECT_EQ(web->document()->visibleText(), "ok\xEF\xBF\xBD\xEF\xBF\xBDok");
}

TEST_F(WebViewTest, HtmlScriptsDoNotRunAndNothingIsFetched) {
  web->loadHTMLString(
      "<html><head><title>T</title><script>document.write('INJECTED')</script>"
      "<style>p{color:red}</style></head><body><h1>Title</h1>"
      "<p>Hello <b>bold</b> and <a href='http://127.0.0.1:1/x'>a link</a></p>"
      "<script src='http://127.0.0.1:1/evil.js'></script><img src='http://127.0.0.1:1/p.png' alt='pic'>"
      "<ul><li>one</li><li>two</li></ul>line<br>break<iframe src='http://127.0.0.1:1/'>frame</iframe></body></html>");
  waitDone();
  ASSERT_NE(web->document(), nullptr);
  const auto& blocks = web->document()->blocks();
  std::string text = web->document()->visibleText();
  EXPECT_EQ(text.find("INJECTED"), std::string::npos);
  EXPECT_EQ(text.find("document.write"), std::string::npos);
  EXPECT_EQ(text.find("color:red"), std::string::npos);
  EXPECT_EQ(text.find("frame"), std::string::npos);
  // Blocks and the br each start a new line, while inline tags leave the sentence whole. The page
  // title, the alt text and the iframe's content do not appear.
  EXPECT_EQ(text, "Title\nHello bold and a link\none\ntwo\nline\nbreak");
  // Stops the test before the indexing below could run past the end.
  ASSERT_GE(blocks.size(), 4u);
  EXPECT_EQ(blocks[0].kind, WebBlock::Kind::Heading);
  EXPECT_EQ(blocks[0].level, 1);
  // The paragraph splits into the runs "Hello ", "bold", " and " and "a link", so index 1 is the
  // bold one and index 3 the link.
  EXPECT_TRUE(blocks[1].runs[1].bold);
  EXPECT_TRUE(blocks[1].runs[3].link);
  EXPECT_EQ(blocks[2].kind, WebBlock::Kind::ListItem);
  // Markup-like text is shown as text, not interpreted by the drawing.
  web->loadHTMLString("<p>&lt;b&gt;not bold&lt;/b&gt; &amp; more</p>");
  // Cleared after the call, so the "finish" of the first load cannot satisfy waitDone. This relies
  // on the second load finishing during the wait and not inside loadHTMLString.
  rec->events.clear();
  waitDone();
  EXPECT_EQ(web->document()->visibleText(), "<b>not bold</b> & more");
  Renderer r(1);
  EXPECT_FALSE(r.render(*web).isNull());
}

TEST_F(WebViewTest, PdfPageIsRendered) {
  fs::path pdf = dir_ / "doc.pdf";
  {
    cairo_surface_t* s = cairo_pdf_surface_create(pdf.c_str(), 320, 400);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 0, 0, 0);
    // Covers x 100 to 220 and y 100 to 180. The page is 320 wide like the view, so fitting it to
    // the width keeps the scale at 1 and the pixel checks below can use page coordinates.
    cairo_rectangle(cr, 100, 100, 120, 80);
    cairo_fill(cr);
    cairo_show_page(cr);
    // The context holds a reference to the surface. Both must be released before the load, because
    // the PDF is completed when the surface goes away.
    cairo_destroy(cr);
    cairo_surface_destroy(s);
  }
  web->setScalesPageToFit(true);
  web->loadRequest("file://" + pdf.string());
  waitDone();
  EXPECT_EQ(rec->events.back(), "finish");
  ASSERT_NE(web->document(), nullptr);
  EXPECT_EQ(web->document()->kind(), WebDocument::Kind::Pdf);
  EXPECT_EQ(web->document()->pageCount(), 1);
  Renderer r(1);
  Image pic = r.render(*web);
  EXPECT_EQ(pic.pixel(160, 140), (Rgba{0, 0, 0, 255}));     // inside the drawn box
  EXPECT_EQ(pic.pixel(40, 40), (Rgba{255, 255, 255, 255}));  // the white page
}

TEST_F(WebViewTest, PictureFileIsShown) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 40, 30);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 0, 1, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  fs::path png = dir_ / "green.png";
  cairo_surface_write_to_png(s, png.c_str());
  cairo_surface_destroy(s);
  web->loadRequest(png.string());
  waitDone();
  ASSERT_EQ(rec->events.back(), "finish");
  Image pic = Renderer(1).render(*web);
  // x 160 is the middle of the 320-wide view. The picture is 40 wide, so one drawn at its own size
  // against the left edge would not reach this pixel.
  EXPECT_EQ(pic.pixel(160, 10), (Rgba{0, 255, 0, 255}));
}

TEST_F(WebViewTest, OtherDocumentKindsFail) {
  for (const char* name : {"report.doc", "sheet.xls", "data.bin"}) {
    rec->events.clear();
    // The count of 16 takes the eight leading bytes, the seven of " binary" and the literal's
    // closing zero.
    fs::path f = write(name, std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 binary", 16));
    web->loadRequest("file://" + f.string());
    waitDone();
    EXPECT_EQ(rec->events, (std::vector<std::string>{"start", "fail"})) << name;
    EXPECT_EQ(rec->error.code, kWebErrorCannotShow) << name;
  }
  rec->events.clear();
  // A file that cannot be opened has a code different from one that is read but of a kind that
  // cannot be shown.
  web->loadRequest((dir_ / "missing.txt").string());
  waitDone();
  EXPECT_EQ(rec->error.code, kWebErrorCannotRead);
}

TEST_F(WebViewTest, HttpLoadGoesThroughTheCacheWithItsDiskStore) {
  httplib::Server server;
  server.set_keep_alive_max_count(1);  // stop() need not wait out an idle connection
  int hits = 0;
  server.Get("/notes.txt", [&](const httplib::Request&, httplib::Response& res) {
    ++hits;
    res.set_content(kGbkText, "text/plain; charset=gbk");
  });
  server.Get("/file.doc", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content("binary", "application/msword");
  });
  // Binding before the thread starts makes the port known here, where the addresses are built.
  int port = server.bind_to_any_port("127.0.0.1");
  std::thread t([&] { server.listen_after_bind(); });
  fs::path store = dir_ / "tmp" / "notes.txt";
  auto cache = std::make_shared<URLCache>(1024 * 1024, 4 * 1024 * 1024, store);
  URLCache::setSharedURLCache(cache);
  std::string url = "http://127.0.0.1:" + std::to_string(port) + "/notes.txt";
  web->loadRequest(url);
  waitDone();
  // The delegate gets the body as sent, still in GBK; decoding by the reply's charset shows in
  // visibleText alone.
  ASSERT_EQ(rec->events, (std::vector<std::string>{"start", "response 200 " + kGbkText, "finish"}));
  EXPECT_EQ(web->document()->visibleText(), "中文测试");
  // The disk store holds the loaded body.
  std::ifstream in(store, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), kGbkText);
  // A second load is answered from the cache.
  rec->events.clear();
  web->loadRequest(url);
  waitDone();
  EXPECT_EQ(hits, 1);
  EXPECT_EQ(rec->events, (std::vector<std::string>{"start", "finish"}));  // no reply of its own
  // A kind it cannot show fails and is not stored; its reply is still told.
  rec->events.clear();
  web->loadRequest("http://127.0.0.1:" + std::to_string(port) + "/file.doc");
  waitDone();
  EXPECT_EQ(rec->events, (std::vector<std::string>{"start", "response 200 binary", "fail"}));
  cache->removeAllCachedResponses();
  // Clearing must remove the file on disk as well as the entry in memory.
  EXPECT_FALSE(fs::exists(store));
  EXPECT_FALSE(cache->cachedResponseForURL(url));
  server.stop();
  t.join();
}

TEST(URLCacheTest, MemoryStoreDropsTheLeastRecentlyUsed) {
  // Ten bytes of memory and no disk store. "a" and "b" take 8, and "c" would make 12, so one entry
  // must go. The lookup of "a" counts as a use, which leaves "b" as the oldest, and the total
  // returns to 8.
  URLCache cache(10, 0, {});
  cache.storeCachedResponse({"a", "text/plain", "", "aaaa"});
  cache.storeCachedResponse({"b", "text/plain", "", "bbbb"});
  ASSERT_TRUE(cache.cachedResponseForURL("a"));  // a is now the most recent
  cache.storeCachedResponse({"c", "text/plain", "", "cccc"});
  EXPECT_TRUE(cache.cachedResponseForURL("a"));
  EXPECT_FALSE(cache.cachedResponseForURL("b"));
  EXPECT_TRUE(cache.cachedResponseForURL("c"));
  EXPECT_EQ(cache.currentMemoryUsage(), 8);
  // Eleven bytes can never fit into ten, so the entry is not kept.
  cache.storeCachedResponse({"big", "text/plain", "", std::string(11, 'x')});  // larger than the store
  EXPECT_FALSE(cache.cachedResponseForURL("big"));
  EXPECT_EQ(cache.currentDiskUsage(), 0);
}

}  // namespace
}  // namespace vond::platform::testing
