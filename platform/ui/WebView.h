#pragma once
// A web view without a browser engine: it loads a local file, an http(s)
// address (through the platform HTTP client), data of a MIME type in a named
// text encoding, or an HTML string, and shows the result as a WebDocument
// (text wrapped, reduced HTML, PDF pages, pictures), scrollable. No script
// runs and nothing a page names is fetched. Kinds it cannot show end with
// didFailLoadWithError. Loads finish on later turns of the main run loop.
#include <memory>
#include <string>

#include "platform/ui/ScrollView.h"
#include "platform/ui/WebDocument.h"

namespace vond::platform {

class HttpTransfer;
class WebView;

struct WebError {
  int code = 0;  // kWebErrorCannotShow, kWebErrorCannotRead, or the HTTP client's error code
  std::string description;
};
constexpr int kWebErrorCannotShow = 102;  // the kind of document cannot be shown
constexpr int kWebErrorCannotRead = 260;  // the file cannot be read

class WebViewDelegate : public ScrollViewDelegate {
 public:
  virtual void webViewDidStartLoad(WebView&) {}
  // The HTTP reply of an http(s) load (its status and body), just before the
  // load's didFinish or didFail; a load answered from the URL cache has none.
  virtual void webViewDidReceiveResponse(WebView&, int /*status*/, const std::string& /*body*/) {}
  virtual void webViewDidFinishLoad(WebView&) {}
  virtual void didFailLoadWithError(WebView&, const WebError&) {}
};

class WebView : public ScrollView {
 public:
  explicit WebView(const Rect& frame = {});
  ~WebView() override;
  std::string className() const override { return "WebView"; }
  bool isKindOf(const std::string& n) const override { return n == "WebView" || ScrollView::isKindOf(n); }

  void setWebDelegate(std::weak_ptr<WebViewDelegate> d) { webDelegate_ = std::move(d); }
  std::shared_ptr<WebViewDelegate> webDelegate() const { return webDelegate_.lock(); }

  // A "file://" URL, an absolute path, or an "http://" / "https://" address.
  void loadRequest(const std::string& url);
  void loadData(const std::string& data, const std::string& mimeType, const std::string& textEncodingName,
                const std::string& baseURL = "");
  void loadHTMLString(const std::string& html, const std::string& baseURL = "");
  void stopLoading();
  bool isLoading() const { return loading_; }
  const std::string& url() const { return url_; }

  bool scalesPageToFit() const { return scalesPageToFit_; }
  void setScalesPageToFit(bool b);

  // What is shown now (nullptr before the first load finished, and after a failed one).
  std::shared_ptr<const WebDocument> document() const { return document_; }

  std::string describe() const override;
  std::vector<std::string> searchableTexts() const override;

 protected:
  void frameSizeChanged(Size oldSize) override;

 private:
  struct Transfer;
  void begin(const std::string& url);
  void show(std::shared_ptr<WebDocument> doc, unsigned generation);
  void fail(WebError error, unsigned generation);
  void relayout();
  std::weak_ptr<WebViewDelegate> webDelegate_;
  std::string url_;
  bool loading_ = false, scalesPageToFit_ = false;
  unsigned generation_ = 0;
  std::shared_ptr<WebDocument> document_;
  std::shared_ptr<Transfer> transfer_;
};

// The name of the web view's encoding for a charset label of a reply
// ("gbk" -> "GB2312", "big5" -> "Big 5", ...; "UTF-8" for others).
std::string encodingNameForCharset(const std::string& charset);

}  // namespace vond::platform
