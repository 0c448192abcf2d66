#pragma once
// The full-screen viewer of documents and text files in the platform's web
// view, opened in one of three ways:
//
//   WebViewController::createWithUrlPath(localPath)       // a local file
//   WebViewController::createWithUrl(url, localPath)      // an address; its
//       document is kept at localPath when nothing is there yet
//   WebViewController::createWithHtmlBody(html)           // an HTML text
//
// The opener marks it to hide the tab bar while pushed, switches the
// viewers' auto-hide flag on (VondGlobalsCls::setAutoHide) and pushes it.
// A text file (kind FILE_TYPE_TXT) opens in "GB2312" and gets a button that
// steps through the encodings, reloading the file from disk each time. A
// single tap shows or hides the status and navigation bars; 3.0 s after the
// screen comes into view the bars hide by themselves while the auto-hide
// flag is set and this same appearance of the screen is still on.
//
// In the address mode the document is written only from the body of a
// 200 reply that the web view could show, atomically, and only when the
// local path is free and its last component is a safe name; a failed load
// writes nothing. Main thread.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"

namespace vond {

class WebViewController : public platform::ViewController,
                          public platform::WebViewDelegate,
                          public platform::GestureRecognizerDelegate {
 public:
  // The encoding names in the order the button steps through them.
  static constexpr const char* kEncodingCycle[] = {"GB2312", "UTF-8", "Big 5", "Shift JIS",
                                                   "ISO Latin 1"};
  static constexpr double kAutoHideDelay = 3.0;

  // An empty viewer (the three ways in begin with it).
  static std::shared_ptr<WebViewController> create();
  static std::shared_ptr<WebViewController> createWithUrlPath(const std::string& localPath);
  static std::shared_ptr<WebViewController> createWithUrl(const std::string& url,
                                                          const std::string& localPath);
  static std::shared_ptr<WebViewController> createWithHtmlBody(const std::string& html);
  std::string className() const override { return "WebViewController"; }

  std::shared_ptr<platform::WebView> webView() const { return webView_; }
  // The file shown, or where an address's document is kept.
  const std::string& preFile() const { return preFile_; }
  // The URL cache's disk store of the address mode ("" otherwise).
  const std::string& tmpFile() const { return tmpFile_; }
  // The encoding of the text shown now; "" before a text file's first display.
  const std::string& encodingName() const { return encodingName_; }

  // The encoding button: the next name of the cycle, then the file again.
  void onclickChangeEncode();
  void autoHiddenNavigationBar();
  void handleSingleTap(platform::GestureRecognizer& g);

  void loadView() override;
  void viewWillAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  void didReceiveMemoryWarning() override;
  bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) override;

  void webViewDidStartLoad(platform::WebView&) override;
  void webViewDidReceiveResponse(platform::WebView&, int status, const std::string& body) override;
  void webViewDidFinishLoad(platform::WebView&) override;
  void didFailLoadWithError(platform::WebView&, const platform::WebError&) override;
  bool shouldRecognizeSimultaneously(platform::GestureRecognizer&,
                                     platform::GestureRecognizer&) override {
    return true;
  }

 protected:
  WebViewController() = default;

 private:
  void init();
  void showLocalFile(const std::string& localPath);
  void showUrl(const std::string& url, const std::string& localPath);
  void showHtml(const std::string& html);
  void stopSpinner();
  void keepDocument();

  std::shared_ptr<platform::WebView> webView_;
  std::shared_ptr<platform::ActivityIndicator> spinner_;
  // The navigation controller the screen appeared in.
  std::weak_ptr<platform::NavigationController> navigation_;
  std::string encodingName_;
  std::string preFile_, tmpFile_;
  bool urlMode_ = false;
  // The body of the address mode's 200 reply, until the load ends.
  std::optional<std::string> pendingDocument_;
  // Counts the screen's appearances and disappearances: a delayed hide
  // acts only for the appearance that scheduled it.
  unsigned appearance_ = 0;
};

}  // namespace vond
