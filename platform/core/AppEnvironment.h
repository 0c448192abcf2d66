#pragma once
// The application's home folder and the settings of the build. Every setting
// has a compiled-in default (a CMake cache variable) and an environment
// variable that overrides it; this class is the only reader of the
// environment in the project.
#include <filesystem>
#include <mutex>
#include <string>

namespace vond::platform {

class AppEnvironment {
 public:
  static AppEnvironment& shared();

  // VOND_HOME, else $XDG_DATA_HOME/vond, else ~/.local/share/vond. The
  // folders are created on first use (the private tmp/ with mode 0700). The
  // first use of a home in a process also removes from its tmp/ the
  // temporary files that processes now gone left there
  // (FileManager::sweepTemporaryFiles).
  std::filesystem::path home();
  std::filesystem::path documents();    // home/Documents
  std::filesystem::path library();      // home/Library
  std::filesystem::path preferences();  // home/Library/Preferences
  std::filesystem::path caches();       // home/Library/Caches
  std::filesystem::path tmp();          // home/tmp (never the system's)
  // Where a file that will be renamed to finalPath is written first: the
  // home's tmp when finalPath lies below the home on the same file system
  // (so the rename stays atomic), else finalPath's own folder.
  std::filesystem::path temporaryFolderFor(const std::filesystem::path& finalPath);

  std::string loginUrl();        // VOND_LOGIN_URL: https base of the login server
  std::string fileUrl();         // VOND_FILE_URL: file server base, path ends in "/3"
  std::string nodeUrlPattern();  // VOND_NODE_URL: block-node base with one "%d"
  std::string nodeUrl(int node); // the pattern with the node number in place of "%d"
  std::string versionUrl();      // VOND_VERSION_URL: base of the version file
  std::string registerUrl();     // VOND_REGISTER_URL
  std::string feedbackUrl();     // VOND_FEEDBACK_URL
  std::string shareUrl();        // VOND_SHARE_URL: base of the share pages
  std::string storeUrl();        // VOND_STORE_URL: the store page of the app
  std::string secondShareUrl();  // VOND_SHARE_URL_2: base of the second service's share pages
  int storeAppId();              // VOND_STORE_APP_ID: the application's number in the store
  // VOND_ANALYTICS_KEY: 24 lowercase hexadecimal characters; a value of
  // another form is refused (one log line) and the build's key is used.
  std::string analyticsAppKey();
  std::string reachabilityHost();  // VOND_REACHABILITY_HOST
  std::string reachabilityOverride();  // VOND_REACHABILITY: "up", "down" or ""
  std::string caFile();          // VOND_CA_FILE; empty = the system CA store
  std::filesystem::path photosRoot();  // VOND_PHOTOS, default ~/Pictures
  std::string deviceSetting();   // VOND_DEVICE: "pad" or "phone" (default)
  std::string language();        // from LANG (e.g. "zh_CN.UTF-8" -> "zh"); "" when unset
  bool hasDesktopSession();      // DISPLAY or WAYLAND_DISPLAY is set
  std::filesystem::path resourceRoot();  // VOND_RESOURCES, else "" (Localized decides)

  // Reads the environment again (tests call it after setenv()).
  void reload();

  AppEnvironment(const AppEnvironment&) = delete;
  AppEnvironment& operator=(const AppEnvironment&) = delete;

 private:
  AppEnvironment();
  std::filesystem::path ensure(const std::filesystem::path& dir, bool privateDir = false);
  void sweepOnceLocked();
  void load();

  std::mutex mutex_;
  std::filesystem::path home_;
  std::filesystem::path swept_;  // the home whose tmp/ this process has swept
  std::string loginUrl_, fileUrl_, nodeUrl_, versionUrl_, registerUrl_, feedbackUrl_,
      shareUrl_, storeUrl_, secondShareUrl_, analyticsKey_, reachabilityHost_, reachabilityOverride_,
      caFile_, device_, language_, resources_;
  std::filesystem::path photos_;
  int storeAppId_ = 0;
  bool desktop_ = false;
};

}  // namespace vond::platform
