/*
 * Works out the home folder and the settings from environment variables with compiled-in
 * fallbacks, and hands them out under one mutex. load() fills the settings, first from the
 * constructor and again on reload(). The folder accessors sweep the home's tmp/ when needed and
 * create their folder before returning it. load(), ensure() and sweepOnceLocked() take no lock
 * themselves: outside the constructor the caller holds mutex_, which is not recursive, so they
 * must not call a public accessor.
 */
#include "platform/core/AppEnvironment.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <system_error>

#include "platform/core/FileManager.h"
#include "platform/core/Log.h"

#ifndef VOND_DEFAULT_LOGIN_URL
// Each default below applies only when the build has not defined the name; load() still lets the
// environment override it.
#define VOND_DEFAULT_LOGIN_URL "https://localhost:8443"
#endif
#ifndef VOND_DEFAULT_FILE_URL
#define VOND_DEFAULT_FILE_URL "http://localhost:8080/3"
#endif
#ifndef VOND_DEFAULT_NODE_URL
// nodeUrl() replaces the "%d" by text search, not through printf, so other percent signs stay as
// they are.
#define VOND_DEFAULT_NODE_URL "http://localhost:8080/node/%d"
#endif
#ifndef VOND_DEFAULT_VERSION_URL
#define VOND_DEFAULT_VERSION_URL "http://localhost:8080/version"
#endif
#ifndef VOND_DEFAULT_REGISTER_URL
#define VOND_DEFAULT_REGISTER_URL "http://localhost:8080/register"
#endif
#ifndef VOND_DEFAULT_FEEDBACK_URL
#define VOND_DEFAULT_FEEDBACK_URL "http://localhost:8080/feedback"
#endif
#ifndef VOND_DEFAULT_SHARE_URL
#define VOND_DEFAULT_SHARE_URL "http://localhost:8080/share"
#endif
#ifndef VOND_DEFAULT_STORE_URL
#define VOND_DEFAULT_STORE_URL "itms-apps://localhost"
#endif
#ifndef VOND_DEFAULT_SHARE_URL_2
#define VOND_DEFAULT_SHARE_URL_2 "http://localhost:8080/share2"
#endif
#ifndef VOND_DEFAULT_STORE_APP_ID
// load() falls back to this without checking it again, so a build's own value must be a positive
// decimal number that fits an int.
#define VOND_DEFAULT_STORE_APP_ID "100000001"
#endif
#ifndef VOND_DEFAULT_ANALYTICS_KEY
#define VOND_DEFAULT_ANALYTICS_KEY "5d2c8e1f9a3b7c6d4e0f1a2b"
#endif
#ifndef VOND_DEFAULT_REACHABILITY_HOST
#define VOND_DEFAULT_REACHABILITY_HOST "localhost"
#endif
#ifndef VOND_DEFAULT_CA_FILE
#define VOND_DEFAULT_CA_FILE ""
#endif

namespace vond::platform {

namespace fs = std::filesystem;

namespace {

// A variable set to an empty string counts as unset, so the environment cannot blank out a default
// that is not empty.
std::string env(const char* name, const char* fallback = "") {
  const char* v = std::getenv(name);
  return (v && *v) ? std::string(v) : std::string(fallback);
}

bool isAnalyticsKey(const std::string& key) {
  if (key.size() != 24) return false;
  for (char c : key)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace

// Built on the first call, which is when the environment is first read; the language makes
// concurrent first calls wait for it.
AppEnvironment& AppEnvironment::shared() {
  static AppEnvironment e;
  return e;
}

AppEnvironment::AppEnvironment() { load(); }

void AppEnvironment::reload() {
  // Getters on other threads wait until all settings are replaced. swept_ is kept, so only a
  // changed home is swept again.
  std::lock_guard<std::mutex> lock(mutex_);
  load();
}

void AppEnvironment::load() {
  std::string home = env("VOND_HOME");
  if (home.empty()) {
    std::string xdg = env("XDG_DATA_HOME");
    if (!xdg.empty()) {
      home = (fs::path(xdg) / "vond").string();
    } else {
      home = (fs::path(env("HOME", "/tmp")) / ".local" / "share" / "vond").string();
    }
  }
  // Absolute, so that no path built under the home depends on the current folder.
  std::error_code ec;
  // Normalising removes "." and ".." by text alone: "data/../vond" started from /srv becomes
  // /srv/vond. temporaryFolderFor() compares components with this path, so both sides need the
  // same form.
  home_ = fs::absolute(fs::path(home), ec).lexically_normal();
  if (ec) home_ = fs::path(home);
  loginUrl_ = env("VOND_LOGIN_URL", VOND_DEFAULT_LOGIN_URL);
  fileUrl_ = env("VOND_FILE_URL", VOND_DEFAULT_FILE_URL);
  nodeUrl_ = env("VOND_NODE_URL", VOND_DEFAULT_NODE_URL);
  versionUrl_ = env("VOND_VERSION_URL", VOND_DEFAULT_VERSION_URL);
  registerUrl_ = env("VOND_REGISTER_URL", VOND_DEFAULT_REGISTER_URL);
  feedbackUrl_ = env("VOND_FEEDBACK_URL", VOND_DEFAULT_FEEDBACK_URL);
  shareUrl_ = env("VOND_SHARE_URL", VOND_DEFAULT_SHARE_URL);
  storeUrl_ = env("VOND_STORE_URL", VOND_DEFAULT_STORE_URL);
  secondShareUrl_ = env("VOND_SHARE_URL_2", VOND_DEFAULT_SHARE_URL_2);
  std::string appId = env("VOND_STORE_APP_ID", VOND_DEFAULT_STORE_APP_ID);
  storeAppId_ = std::atoi(appId.c_str());
  // atoi stops at the first character that is no digit, so "12ab" would pass as 12; the second
  // test refuses it, and the first refuses "0".
  if (storeAppId_ <= 0 || appId.find_first_not_of("0123456789") != std::string::npos) {
    // Silent when the refused text is the build's own, since then no override was ignored.
    if (appId != VOND_DEFAULT_STORE_APP_ID) vlog("VOND_STORE_APP_ID is not a positive number; the build's is used");
    storeAppId_ = std::atoi(VOND_DEFAULT_STORE_APP_ID);
  }
  analyticsKey_ = env("VOND_ANALYTICS_KEY", VOND_DEFAULT_ANALYTICS_KEY);
  if (!isAnalyticsKey(analyticsKey_)) {
    vlog("VOND_ANALYTICS_KEY is not 24 lowercase hexadecimal characters; the build's key is used");
    analyticsKey_ = VOND_DEFAULT_ANALYTICS_KEY;
  }
  reachabilityHost_ = env("VOND_REACHABILITY_HOST", VOND_DEFAULT_REACHABILITY_HOST);
  reachabilityOverride_ = env("VOND_REACHABILITY");
  caFile_ = env("VOND_CA_FILE", VOND_DEFAULT_CA_FILE);
  device_ = env("VOND_DEVICE", "phone");
  std::string photos = env("VOND_PHOTOS");
  photos_ = photos.empty() ? fs::path(env("HOME", "/tmp")) / "Pictures" : fs::path(photos);
  // The usual locale precedence: LC_ALL, then LC_MESSAGES, then LANG, the first that is not empty.
  std::string lang = env("LC_ALL");
  if (lang.empty()) lang = env("LC_MESSAGES");
  if (lang.empty()) lang = env("LANG");
  // Keeps what precedes the territory, charset or modifier: "pt_BR.UTF-8" gives "pt", and
  // "C.UTF-8" gives "C", which the next line clears. Without a separator the whole text stays.
  language_ = lang.substr(0, lang.find_first_of("_.@"));
  if (language_ == "C" || language_ == "POSIX") language_.clear();
  resources_ = env("VOND_RESOURCES");
  desktop_ = !env("DISPLAY").empty() || !env("WAYLAND_DISPLAY").empty();
}

// A folder that cannot be created is only logged and its path is returned all the same, so the
// caller meets the error when it uses the path.
fs::path AppEnvironment::ensure(const fs::path& dir, bool privateDir) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    fs::create_directories(dir, ec);
    if (ec) vlog("cannot create %s: %s", dir.c_str(), ec.message().c_str());
  }
  // Done on each call, not just at creation, so that a folder that already existed with a wider
  // mode is narrowed too.
  if (privateDir) ::chmod(dir.c_str(), 0700);
  return dir;
}

// Before this process writes anything under a home, what earlier processes
// left in its tmp/ goes (their own files never, nor those of processes still
// running).
void AppEnvironment::sweepOnceLocked() {
  // Only the last home is remembered: going from one home to another and back sweeps the first
  // again. It is noted before the sweep, so a sweep that fails is not repeated on every call.
  if (swept_ == home_) return;
  swept_ = home_;
  std::error_code ec;
  fs::path tmp = home_ / "tmp";
  if (fs::is_directory(tmp, ec)) FileManager::sweepTemporaryFiles(tmp);
}

fs::path AppEnvironment::home() {
  std::lock_guard<std::mutex> lock(mutex_);
  // The sweep comes before the path is handed out, and the lock keeps a second thread waiting
  // until it is over.
  sweepOnceLocked();
  return ensure(home_);
}
fs::path AppEnvironment::documents() {
  std::lock_guard<std::mutex> lock(mutex_);
  sweepOnceLocked();
  return ensure(home_ / "Documents");
}
fs::path AppEnvironment::library() {
  std::lock_guard<std::mutex> lock(mutex_);
  sweepOnceLocked();
  return ensure(home_ / "Library");
}
fs::path AppEnvironment::preferences() {
  std::lock_guard<std::mutex> lock(mutex_);
  sweepOnceLocked();
  return ensure(home_ / "Library" / "Preferences");
}
fs::path AppEnvironment::caches() {
  std::lock_guard<std::mutex> lock(mutex_);
  sweepOnceLocked();
  return ensure(home_ / "Library" / "Caches");
}
fs::path AppEnvironment::tmp() {
  std::lock_guard<std::mutex> lock(mutex_);
  sweepOnceLocked();
  return ensure(home_ / "tmp", true);
}

fs::path AppEnvironment::temporaryFolderFor(const fs::path& finalPath) {
  std::error_code ec;
  // Normalised like home_, so that a path that climbs out of the home through ".." is not taken
  // for one below it.
  fs::path target = fs::absolute(finalPath, ec).lexically_normal();
  fs::path beside = (ec ? finalPath : target).parent_path();
  if (ec) return beside;
  std::lock_guard<std::mutex> lock(mutex_);
  // Below the home, compared component by component.
  auto h = home_.begin(), he = home_.end();
  // Comparing text would take /srv/vond2/a as lying below /srv/vond; as components, "vond2" and
  // "vond" differ.
  auto t = target.begin(), te = target.end();
  for (; h != he; ++h, ++t) {
    if (h->empty()) continue;  // a trailing separator
    if (t == te || *h != *t) return beside;
  }
  if (t == te) return beside;  // the home itself
  // Reached only for a target below the home, so that saving elsewhere neither sweeps nor creates
  // anything here.
  sweepOnceLocked();
  fs::path tmp = ensure(home_ / "tmp", true);
  struct stat a {}, b {};
  // rename() cannot cross file systems, and a folder below the home may be a mount of its own, so
  // the device numbers are compared. When either folder cannot be examined, the target's own
  // folder is used.
  if (::stat(tmp.c_str(), &a) != 0 || ::stat(beside.c_str(), &b) != 0 || a.st_dev != b.st_dev) return beside;
  return tmp;
}

// The copy is made before the lock is released, so a later reload() does not change what a caller
// holds.
#define VOND_GETTER(name, member)              \
  std::string AppEnvironment::name() {         \
    std::lock_guard<std::mutex> lock(mutex_);  \
    return member;                             \
  }
VOND_GETTER(loginUrl, loginUrl_)
VOND_GETTER(fileUrl, fileUrl_)
VOND_GETTER(nodeUrlPattern, nodeUrl_)
VOND_GETTER(versionUrl, versionUrl_)
VOND_GETTER(registerUrl, registerUrl_)
VOND_GETTER(feedbackUrl, feedbackUrl_)
VOND_GETTER(shareUrl, shareUrl_)
VOND_GETTER(storeUrl, storeUrl_)
VOND_GETTER(secondShareUrl, secondShareUrl_)
VOND_GETTER(analyticsAppKey, analyticsKey_)
VOND_GETTER(reachabilityHost, reachabilityHost_)
VOND_GETTER(reachabilityOverride, reachabilityOverride_)
VOND_GETTER(caFile, caFile_)
VOND_GETTER(deviceSetting, device_)
VOND_GETTER(language, language_)
#undef VOND_GETTER

std::string AppEnvironment::nodeUrl(int node) {
  // Taken through the getter, which locks for itself; holding mutex_ here as well would deadlock.
  std::string pattern = nodeUrlPattern();
  std::string number = std::to_string(node);
  size_t pos = pattern.find("%d");
  // A pattern without "%d" gets the number at its end: "/node/" and 7 give "/node/7". Otherwise
  // only the first "%d" is replaced.
  if (pos == std::string::npos) return pattern + number;
  return pattern.replace(pos, 2, number);
}

int AppEnvironment::storeAppId() {
  std::lock_guard<std::mutex> lock(mutex_);
  return storeAppId_;
}

fs::path AppEnvironment::photosRoot() {
  std::lock_guard<std::mutex> lock(mutex_);
  return photos_;
}

bool AppEnvironment::hasDesktopSession() {
  std::lock_guard<std::mutex> lock(mutex_);
  return desktop_;
}

// Unlike the folders under the home, this one is neither created nor checked.
fs::path AppEnvironment::resourceRoot() {
  std::lock_guard<std::mutex> lock(mutex_);
  return resources_;
}

}  // namespace vond::platform
