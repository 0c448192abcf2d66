#pragma once
// Handing a file to another application: a document interaction controller
// whose open-in menu lists the desktop applications registered for the
// file's type (XDG desktop files and the shared MIME database) or, in
// tests, recorded stand-in handlers. The menu is an action sheet; choosing
// an application runs it on the file (no shell: the file is one argument).
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Alert.h"

namespace vond::platform {

class BarButtonItem;
class DocumentInteractionController;
class ViewController;

struct OpenInApplication {
  std::string id;    // desktop file id ("org.example.Viewer.desktop") or a stand-in's id
  std::string name;  // shown in the menu
  std::vector<std::string> exec;  // command words with field codes ("%f", "%u") still in place
};

// Where the applications for a type come from and how one is run.
class OpenInHandlerSource {
 public:
  virtual ~OpenInHandlerSource() = default;
  // The MIME type of a file name ("" when unknown).
  virtual std::string mimeTypeForName(const std::string& fileName) = 0;
  virtual std::vector<OpenInApplication> applicationsForMimeType(const std::string& mimeType) = 0;
  // Starts the application on the file; false when it could not be started.
  virtual bool launch(const OpenInApplication& app, const std::filesystem::path& file) = 0;
};

// The desktop's registrations: <data dir>/mime/globs2 for types,
// <data dir>/applications/{mimeapps.list,mimeinfo.cache} and the desktop
// files for applications, in XDG order (the user's data and config first).
class XdgOpenInHandlers : public OpenInHandlerSource {
 public:
  // The XDG directories of this session.
  XdgOpenInHandlers();
  XdgOpenInHandlers(std::vector<std::filesystem::path> dataDirs, std::vector<std::filesystem::path> configDirs);
  std::string mimeTypeForName(const std::string& fileName) override;
  std::vector<OpenInApplication> applicationsForMimeType(const std::string& mimeType) override;
  bool launch(const OpenInApplication& app, const std::filesystem::path& file) override;
  // The command line an application gets for a file (field codes filled).
  static std::vector<std::string> commandFor(const OpenInApplication& app, const std::filesystem::path& file);

 private:
  std::vector<std::filesystem::path> dataDirs_, configDirs_;
};

// Stand-in handlers for tests: registered by MIME type or extension; a
// launch is recorded instead of run.
class RecordedOpenInHandlers : public OpenInHandlerSource {
 public:
  void addHandler(const OpenInApplication& app, const std::vector<std::string>& mimeTypes);
  void setMimeType(const std::string& extension, const std::string& mimeType);  // ".txt" -> "text/plain"
  std::string mimeTypeForName(const std::string& fileName) override;
  std::vector<OpenInApplication> applicationsForMimeType(const std::string& mimeType) override;
  bool launch(const OpenInApplication& app, const std::filesystem::path& file) override;

  struct Launch {
    std::string appId;
    std::filesystem::path file;
  };
  std::vector<Launch> launches;
  bool failLaunch = false;

 private:
  std::vector<std::pair<OpenInApplication, std::vector<std::string>>> handlers_;
  std::vector<std::pair<std::string, std::string>> types_;
};

void setOpenInHandlerSource(std::shared_ptr<OpenInHandlerSource> source);  // nullptr: the XDG one
std::shared_ptr<OpenInHandlerSource> openInHandlerSource();

class DocumentInteractionControllerDelegate {
 public:
  virtual ~DocumentInteractionControllerDelegate() = default;
  virtual void willBeginSendingToApplication(DocumentInteractionController&, const std::string& /*appId*/) {}
  virtual void didEndSendingToApplication(DocumentInteractionController&, const std::string& /*appId*/) {}
  virtual void didDismissOpenInMenu(DocumentInteractionController&) {}
  virtual std::shared_ptr<ViewController> viewControllerForPreview(DocumentInteractionController&) { return nullptr; }
};

class DocumentInteractionController : public std::enable_shared_from_this<DocumentInteractionController>,
                                      public ActionSheetDelegate {
 public:
  // A "file://" URL or a path.
  static std::shared_ptr<DocumentInteractionController> interactionControllerWithURL(const std::string& url);
  explicit DocumentInteractionController(const std::string& url);

  const std::filesystem::path& file() const { return file_; }
  std::string url() const;
  // The type identifier; a text with an extension ("report.pdf") types the
  // file by that extension, as does an empty one by the file's own name.
  const std::string& uti() const { return uti_; }
  void setUTI(const std::string& uti) { uti_ = uti; }
  std::string name() const { return file_.filename().string(); }
  void setDelegate(std::weak_ptr<DocumentInteractionControllerDelegate> d) { delegate_ = std::move(d); }

  // The applications that can take the file now.
  std::vector<OpenInApplication> applications() const;
  // Shows the menu; false (nothing shown) when no application can take the file.
  bool presentOpenInMenuFromRect(const Rect& rect, View* inView, bool animated);
  bool presentOpenInMenuFromBarButtonItem(const std::shared_ptr<BarButtonItem>& item, bool animated);
  void dismissMenu(bool animated);
  std::shared_ptr<ActionSheet> menu() const { return menu_; }
  // Hands the file over (what choosing it in the menu does): begin-sending,
  // the application started, end-sending on a later turn. False when it
  // could not be started (end-sending is still sent).
  bool sendToApplication(const OpenInApplication& app);

  void actionSheetClickedButtonAtIndex(ActionSheet& sheet, int index) override;

 private:
  std::shared_ptr<ActionSheet> makeMenu();
  std::filesystem::path file_;
  std::string uti_;
  std::weak_ptr<DocumentInteractionControllerDelegate> delegate_;
  std::shared_ptr<ActionSheet> menu_;
  std::vector<OpenInApplication> menuApps_;
};

}  // namespace vond::platform
