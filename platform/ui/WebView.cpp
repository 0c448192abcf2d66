/*
 * Loads a page from a file, an http(s) address, raw data or an HTML string, decodes it into a
 * WebDocument, and shows that document as scrollable content. Each load goes through begin, which
 * stops the previous load and takes a new generation number, and ends in show or fail, which post
 * the outcome to the main run loop. A posted outcome is applied only while its generation is still
 * the current one, so results of replaced or stopped loads drop out. An HTTP load passes through
 * Transfer first, which turns the reply into a document and can fill the URL cache.
 */
#include "platform/ui/WebView.h"

#include <cairo.h>

#include <algorithm>
#include <fstream>

#include "platform/ui/Renderer.h"
#include "platform/ui/URLCache.h"
#include "platform/net/HttpTransfer.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UrlEncoding.h"

namespace vond::platform {

namespace {

std::string lower(std::string s) {
  // The unsigned char parameter matters: tolower on a negative char, such as a UTF-8 byte, is
  // undefined.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

bool readFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), {});
  return !in.bad();
}

// "text/html; charset=gbk" -> ("text/html", "gbk")
std::pair<std::string, std::string> splitContentType(const std::string& value) {
  // With no semicolon, find returns npos and the whole value is taken. For "text/html;
  // charset=gbk" the semicolon is at 9 and "charset=" at 11, so the label starts at 19.
  std::string mime = lower(value.substr(0, value.find(';')));
  mime.erase(std::remove(mime.begin(), mime.end(), ' '), mime.end());
  std::string charset;
  auto pos = lower(value).find("charset=");
  if (pos != std::string::npos) {
    charset = value.substr(pos + 8);
    charset = charset.substr(0, charset.find(';'));
    charset.erase(std::remove(charset.begin(), charset.end(), '"'), charset.end());
    charset.erase(std::remove(charset.begin(), charset.end(), ' '), charset.end());
  }
  return {mime, charset};
}

// The cast relies on this painter being registered under the name that className returns.
void paintWebView(cairo_t* cr, View& v, Renderer&) {
  auto& w = static_cast<WebView&>(v);
  auto doc = w.document();
  if (!doc) return;
  Point off = w.contentOffset();
  cairo_save(cr);
  cairo_rectangle(cr, 0, 0, w.frame().width(), w.frame().height());
  // The clip is set before the translation, so it stays on the view's frame while the content
  // moves under it. With an offset of y = 100, content at y = 100 lands on the top edge.
  cairo_clip(cr);
  cairo_translate(cr, -off.x, -off.y);
  doc->draw(cr, w.frame().width(), w.scalesPageToFit());
  cairo_restore(cr);
}

struct PainterRegistration {
  PainterRegistration() { Renderer::registerPainter("WebView", paintWebView); }
};

}  // namespace

// Matching ignores case. An empty or unknown label falls through to UTF-8, and "us-ascii" can
// share Latin 1 because ASCII is a subset of it.
std::string encodingNameForCharset(const std::string& charsetIn) {
  std::string c = lower(charsetIn);
  if (c == "gb2312" || c == "gbk" || c == "gb18030" || c == "x-gbk") return "GB2312";
  if (c == "big5" || c == "big-5") return "Big 5";
  if (c == "shift_jis" || c == "shift-jis" || c == "sjis" || c == "x-sjis") return "Shift JIS";
  if (c == "iso-8859-1" || c == "latin1" || c == "iso8859-1" || c == "us-ascii") return "ISO Latin 1";
  return "UTF-8";
}

// One HTTP load; the view is told on the main run loop.
struct WebView::Transfer : HttpTransferDelegate {
  std::weak_ptr<WebView> view;
  unsigned generation = 0;
  std::string url;
  std::shared_ptr<HttpTransfer> transfer;

  void didFinish(HttpTransfer&, const HttpResponse& r) override {
    auto v = view.lock();
    if (!v) return;
    if (auto d = v->webDelegate()) d->webViewDidReceiveResponse(*v, r.status, r.body);
    // The local v keeps the view alive, so the weak pointer can only be empty here because
    // stopLoading reset it during the callback above.
    if (view.expired()) return;  // the delegate stopped the load
    auto [mime, charset] = splitContentType(r.header("Content-Type"));
    if (mime.empty()) mime = mimeTypeForExtension(url.substr(0, url.find('?')));
    std::string encoding = encodingNameForCharset(charset);
    std::string why;
    auto doc = WebDocument::fromData(r.body, mime, encoding, &why);
    if (!doc) {
      v->fail({kWebErrorCannotShow, why}, generation);
      return;
    }
    // Replies with other statuses are still shown if they decode, but are not cached. The entry
    // keeps the resolved type and encoding, so a later load from the cache decodes the same way.
    if (r.status >= 200 && r.status < 300)
      URLCache::sharedURLCache()->storeCachedResponse({url, mime, encoding, r.body});
    v->show(std::move(doc), generation);
  }
  void didFail(HttpTransfer&, const HttpResponse& r) override {
    if (auto v = view.lock()) v->fail({httpErrorCode(r.error), httpErrorName(r.error)}, generation);
  }
};

WebView::WebView(const Rect& frame) : ScrollView(frame) {
  static PainterRegistration once;
  setBackgroundColor(Color::whiteColor());
}

WebView::~WebView() {
  // Posted callbacks hold weak pointers and lapse by themselves; a running transfer has to be
  // cancelled.
  if (transfer_ && transfer_->transfer) transfer_->transfer->cancel();
}

void WebView::setScalesPageToFit(bool b) {
  scalesPageToFit_ = b;
  relayout();
}

// The view must already be owned by a shared_ptr, or shared_from_this throws. Callers read
// generation_ after this returns, since it changes here.
void WebView::begin(const std::string& url) {
  stopLoading();
  ++generation_;
  url_ = url;
  loading_ = true;
  unsigned gen = generation_;
  std::weak_ptr<WebView> weak = std::static_pointer_cast<WebView>(shared_from_this());
  RunLoop::main().post([weak, gen] {
    auto v = weak.lock();
    if (!v || v->generation_ != gen) return;
    if (auto d = v->webDelegate()) d->webViewDidStartLoad(*v);
  });
}

void WebView::loadRequest(const std::string& urlIn) {
  begin(urlIn);
  unsigned gen = generation_;
  // The lower-case copy serves only to recognise the scheme; the address itself keeps its case,
  // which matters for file paths.
  std::string lowerUrl = lower(urlIn);
  if (lowerUrl.rfind("http://", 0) == 0 || lowerUrl.rfind("https://", 0) == 0) {
    if (auto cached = URLCache::sharedURLCache()->cachedResponseForURL(urlIn)) {
      std::string why;
      auto doc = WebDocument::fromData(cached->data, cached->mimeType, cached->textEncodingName, &why);
      if (doc) show(std::move(doc), gen);
      else fail({kWebErrorCannotShow, why}, gen);
      return;
    }
    transfer_ = std::make_shared<Transfer>();
    transfer_->view = std::static_pointer_cast<WebView>(shared_from_this());
    transfer_->generation = gen;
    transfer_->url = urlIn;
    HttpRequest req;
    req.url = urlIn;
    transfer_->transfer = HttpTransfer::start(req, transfer_);
    return;
  }
  std::string path = urlIn;
  if (lowerUrl.rfind("file://", 0) == 0) {
    path = urlDecode(std::string_view(urlIn).substr(7));
    // Dropping 9 characters, not 10, keeps the slash: "localhost/tmp/a.txt" becomes "/tmp/a.txt".
    if (path.rfind("localhost/", 0) == 0) path = path.substr(9);
  } else if (!path.empty() && path[0] != '/') {
    fail({kWebErrorCannotShow, "unsupported URL: " + urlIn}, gen);
    return;
  }
  std::string bytes;
  if (!readFile(path, bytes)) {
    fail({kWebErrorCannotRead, "cannot read " + path}, gen);
    return;
  }
  std::string why;
  auto doc = WebDocument::fromData(bytes, mimeTypeForExtension(path), "", &why);
  if (doc) show(std::move(doc), gen);
  else fail({kWebErrorCannotShow, why}, gen);
}

// The encoding goes to the decoder as given, without encodingNameForCharset, so pass a web view
// encoding name such as "Big 5" rather than a reply's charset label.
void WebView::loadData(const std::string& data, const std::string& mimeType, const std::string& encoding,
                       const std::string& baseURL) {
  begin(baseURL);
  unsigned gen = generation_;
  std::string why;
  auto doc = WebDocument::fromData(data, mimeType, encoding, &why);
  if (doc) show(std::move(doc), gen);
  else fail({kWebErrorCannotShow, why}, gen);
}

void WebView::loadHTMLString(const std::string& html, const std::string& baseURL) {
  begin(baseURL);
  show(WebDocument::fromHtml(html), generation_);
}

void WebView::stopLoading() {
  if (transfer_) {
    if (transfer_->transfer) transfer_->transfer->cancel();
    // Clearing the back pointer makes a late callback return early, and tells a didFinish in
    // progress that its load was stopped.
    transfer_->view.reset();
    transfer_.reset();
  }
  if (loading_) ++generation_;  // a pending outcome of the stopped load is dropped
  loading_ = false;
}

void WebView::show(std::shared_ptr<WebDocument> doc, unsigned gen) {
  std::weak_ptr<WebView> weak = std::static_pointer_cast<WebView>(shared_from_this());
  // The outcome follows the start callback on a later turn.
  RunLoop::main().post([weak, gen, doc = std::move(doc)]() mutable {
    auto v = weak.lock();
    if (!v || v->generation_ != gen) return;
    // The load's state is cleared before the delegate is called, so isLoading is already false
    // there and the delegate may start another load.
    v->loading_ = false;
    v->transfer_.reset();
    // Moving out of the captured doc is why the lambda is mutable.
    v->document_ = std::move(doc);
    v->relayout();
    v->setContentOffset({0, 0});
    if (auto d = v->webDelegate()) d->webViewDidFinishLoad(*v);
  });
}

void WebView::fail(WebError error, unsigned gen) {
  vlog("web view: %s", error.description.c_str());
  std::weak_ptr<WebView> weak = std::static_pointer_cast<WebView>(shared_from_this());
  RunLoop::main().post([weak, gen, error = std::move(error)] {
    auto v = weak.lock();
    if (!v || v->generation_ != gen) return;
    v->loading_ = false;
    v->transfer_.reset();
    if (auto d = v->webDelegate()) d->didFailLoadWithError(*v, error);
  });
}

void WebView::relayout() {
  if (!document_) {
    setContentSize({frame().width(), 0});
    return;
  }
  double w = frame().width();
  double h = document_->contentHeight(w, scalesPageToFit_);
  double cw = w;
  // An unscaled picture can be wider than the view: 800 points in a 320-point view gives a content
  // width of 800, while a 200-point one keeps 320.
  if (!scalesPageToFit_ && document_->kind() == WebDocument::Kind::Picture)
    cw = std::max(w, document_->picture().size().width);
  setContentSize({cw, h});
}

void WebView::frameSizeChanged(Size) { relayout(); }

std::string WebView::describe() const {
  std::string s = "WebView " + describeFrame();
  if (!url_.empty()) s += " url=" + url_;
  // The kind is printed as its enum number, so HTML appears as kind=1.
  if (document_) s += " kind=" + std::to_string(static_cast<int>(document_->kind()));
  return s;
}

std::vector<std::string> WebView::searchableTexts() const {
  if (!document_) return {};
  // Once a document is loaded there is one entry, an empty string for PDF pages and pictures.
  return {document_->visibleText()};
}

}  // namespace vond::platform
