/*
 * Hands a URL to the desktop's opener after checking its scheme and characters. A URL that passes
 * is either stored in a mutex-guarded list, when recording is on, or given to a spawned xdg-open
 * process if there is a desktop session. A detached thread then collects that process, so the
 * caller does not wait for it.
 */
#include "platform/core/UrlOpener.h"

#include <cctype>
#include <cerrno>
#include <mutex>
#include <spawn.h>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/core/AppEnvironment.h"
#include "platform/core/Log.h"

extern char** environ;

namespace vond::platform {

namespace {

struct Recorder {
  std::mutex mutex;
  bool recording = false;
  std::vector<std::string> urls;
};

Recorder& recorder() {
  static Recorder r;
  return r;
}

std::string schemeOf(const std::string& url) {
  size_t colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return {};
  std::string scheme;
  for (size_t i = 0; i < colon; ++i) {
    unsigned char c = static_cast<unsigned char>(url[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return {};
    scheme += static_cast<char>(std::tolower(c));
  }
  return scheme;
}

bool hasControlCharacters(const std::string& url) {
  for (unsigned char c : url) {
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

}  // namespace

bool canOpenURL(const std::string& url) {
  std::string scheme = schemeOf(url);
  // The length test asks for something after the colon: "http:" has 5 characters, not more than 4
  // + 1, and is refused.
  return (scheme == "http" || scheme == "https" || scheme == kStoreScheme) && !hasControlCharacters(url) &&
         url.size() > scheme.size() + 1;
}

bool openURL(const std::string& url) {
  if (!canOpenURL(url)) {
    vlog("not opening a URL of scheme \"%s\"", schemeOf(url).c_str());
    return false;
  }
  {
    Recorder& r = recorder();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Checked before the desktop session, so recording works without one and starts no process.
    if (r.recording) {
      r.urls.push_back(url);
      return true;
    }
  }
  if (!AppEnvironment::shared().hasDesktopSession()) {
    vlog("no desktop session to open %s", url.c_str());
    return false;
  }
  // Spawned directly, without a shell: the URL is one argument, and its
  // checked scheme means it cannot pass for an option.
  pid_t pid = 0;
  const char* argv[] = {"xdg-open", url.c_str(), nullptr};
  // posix_spawnp returns its error number instead of setting errno. Success means the process was
  // started, not that a page was shown.
  int rc = ::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char* const*>(argv), environ);
  if (rc != 0) {
    vlog("cannot start xdg-open: %d", rc);
    return false;
  }
  // Reaped on a thread of its own: xdg-open may wait for the browser.
  std::thread([pid] {
    int status = 0;
    // A signal can interrupt the wait, so it is retried; an uncollected child would stay a zombie.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

void setRecordingForTests(bool on) {
  Recorder& r = recorder();
  std::lock_guard<std::mutex> lock(r.mutex);
  // URLs already recorded are kept when this changes; clearRecordedURLs() empties the list.
  r.recording = on;
}

std::vector<std::string> recordedURLs() {
  Recorder& r = recorder();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.urls;
}

void clearRecordedURLs() {
  Recorder& r = recorder();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.urls.clear();
}

}  // namespace vond::platform
