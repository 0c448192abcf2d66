/*
 * Runs a version check as a chain of steps around one Check object, which carries the fetched
 * values and the caller's action. The transfer's end leads to finishedLoading, which parses the
 * body into the check's map, and compareVersion then publishes the results and decides whether to
 * prompt. Failure, nothing to offer and an answered prompt all end in tellCaller. The manager
 * remembers the latest check in current_, and a finished download that belongs to an older one is
 * ignored.
 */
#include "client/VondVersionManager.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/core/AppEnvironment.h"
#include "platform/core/Device.h"
#include "platform/net/HttpTransfer.h"
#include "platform/core/Localized.h"
#include "platform/core/Log.h"
#include "client/ResourceManager.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UrlOpener.h"
#include "platform/core/UserDefaults.h"
#include "platform/media/XmlReader.h"

namespace vond {

using platform::HttpResponse;
using platform::HttpTransfer;
using platform::RunLoop;
using platform::UserDefaults;

// One check: the fetch's and the parser's delegate and the file's values.
struct VondVersionManager::Check : platform::HttpTransferDelegate,
                                   platform::XmlReaderDelegate,
                                   std::enable_shared_from_this<VondVersionManager::Check> {
  std::function<void()> action;
  // Set by the first tellCaller, so that several endings of one check still run the action once.
  bool told = false;
  bool isUpdateOver = false;
  std::string receivedData;
  std::map<std::string, std::string> versionDic;
  // The latest start tag still waiting for its text; empty once a run has been stored for it.
  std::optional<std::string> currentElementName;
  std::string pendingText;  // the run of text after the remembered start tag
  bool parseFailed = false;
  std::shared_ptr<HttpTransfer> connection;

  std::string value(const char* name) const {
    auto it = versionDic.find(name);
    return it == versionDic.end() ? std::string() : it->second;
  }
  bool has(const char* name) const { return versionDic.count(name) != 0; }

  // ---- fetch ----
  void didReceiveResponse(HttpTransfer&, const HttpResponse&) override { receivedData.clear(); }
  void didFinish(HttpTransfer&, const HttpResponse& response) override {
    // Releasing the connection may drop the last outside reference to this check, so self holds it
    // until the method returns.
    auto self = shared_from_this();
    receivedData = response.body;
    VondVersionManager::sharedManager().finishedLoading(self, receivedData);
    isUpdateOver = true;
    connection.reset();
  }
  void didFail(HttpTransfer&, const HttpResponse& response) override {
    auto self = shared_from_this();
    platform::vlog("version check failed: %s", platform::httpErrorName(response.error));
    receivedData.clear();
    isUpdateOver = true;
    connection.reset();
    VondVersionManager::sharedManager().tellCaller(self);
  }

  // ---- parser ----
  // The reader may hand one run of text over in pieces (at line breaks); the
  // pieces are joined, and the run ends at the next tag.
  void endRun() {
    // For <version>12.5</version> the end tag stores "12.5" under "version" and forgets the name,
    // so the line break before the next tag is not taken as a value. A repeated element overwrites
    // the earlier value.
    if (currentElementName && !pendingText.empty()) {
      versionDic[*currentElementName] = pendingText;
      currentElementName.reset();
    }
    pendingText.clear();
  }
  void didStartDocument(platform::XmlReader&) override {}
  void didStartElement(platform::XmlReader&, const std::string& name, const platform::XmlAttributes&) override {
    endRun();
    currentElementName = name;
  }
  void foundCharacters(platform::XmlReader&, const std::string& text) override {
    if (currentElementName) pendingText += text;
  }
  void didEndElement(platform::XmlReader&, const std::string&) override { endRun(); }
  void parseErrorOccurred(platform::XmlReader&, const platform::XmlError& error) override {
    platform::vlog("version file: %s (line %lld)", error.message.c_str(), static_cast<long long>(error.line));
    parseFailed = true;
  }
  void didEndDocument(platform::XmlReader&) override { endRun(); }
};

namespace {

std::string trimmed(const std::string& text) {
  const char* ws = " \t\r\n\v\f";
  size_t first = text.find_first_not_of(ws);
  if (first == std::string::npos) return {};
  size_t last = text.find_last_not_of(ws);
  return text.substr(first, last - first + 1);
}

}  // namespace

VondVersionManager& VondVersionManager::sharedManager() {
  static VondVersionManager instance;
  return instance;
}

VondVersionManager::VondVersionManager() = default;

// The path brings its own leading slash, so trailing ones are stripped from the base to leave
// exactly one between them.
std::string VondVersionManager::xmlURL() const {
  std::string base = platform::AppEnvironment::shared().versionUrl();
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + kVersionFilePath;
}

std::string VondVersionManager::currentVersion() const { return platform::Device::buildNumber(); }

float VondVersionManager::currentVersionNumber() const { return floatValue(currentVersion()); }

// Scans the number by hand and gives strtof only the accepted part: "12.5b3" gives 12.5, "1.2.3"
// gives 1.2 and ".5" gives 0.5.
float VondVersionManager::floatValue(const std::string& text) {
  // The leading decimal number only: no hexadecimal, "inf" or "nan" forms.
  size_t i = 0, n = text.size();
  while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
  size_t start = i;
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  size_t digits = 0;
  while (i < n && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  if (i < n && text[i] == '.') {
    ++i;
    while (i < n && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return 0.0f;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    // An exponent counts only when a digit follows it, so "3e" and "3e+" both read as 3.
    size_t j = i + 1;
    if (j < n && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < n && text[j] >= '0' && text[j] <= '9') {
      while (j < n && text[j] >= '0' && text[j] <= '9') ++j;
      i = j;
    }
  }
  float v = std::strtof(text.substr(start, i - start).c_str(), nullptr);
  // A number too large for a float, such as "1e99", becomes infinite in strtof and is returned as
  // 0.
  return std::isfinite(v) ? v : 0.0f;
}

// Skips blanks, one sign and leading zeros, then judges a single character: "010" and "-1" are
// true, "000", "no" and an empty text are false.
bool VondVersionManager::boolValue(const std::string& text) {
  size_t i = 0, n = text.size();
  while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  while (i < n && text[i] == '0') ++i;
  if (i >= n) return false;
  char c = text[i];
  return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

bool VondVersionManager::canUpdate() {
  auto last = UserDefaults::standard().dateForKey(kVersionUpdateTimeKey);
  if (!last) return true;
  double apart = std::chrono::duration<double>(std::chrono::system_clock::now() - *last).count();
  // The absolute value keeps a stored date that lies far ahead, as after the clock was set back,
  // from blocking prompts until that date. A gap of exactly 172800 seconds is still too short.
  return std::fabs(apart) > kVersionPromptInterval;
}

void VondVersionManager::setPromptPresenter(VondPromptPresenter presenter) {
  presenter_ = std::move(presenter);
}

void VondVersionManager::updateVersionInfoWithTarget(std::function<void()> action) {
  if (current_ && current_->connection) current_->connection->cancel();
  auto check = std::make_shared<Check>();
  check->action = std::move(action);
  isForceUpdate_.store(false);
  // Made current before the transfer starts, because finishedLoading accepts a body only from the
  // current check.
  current_ = check;

  platform::HttpRequest request;
  request.url = xmlURL();
  request.method = "GET";
  request.userAgent = std::nullopt;  // the platform's default
  check->connection = HttpTransfer::start(std::move(request), check);
}

void VondVersionManager::finishedLoading(const std::shared_ptr<Check>& check, const std::string& body) {
  // A check replaced by a later one stops here, leaving the settings and the forced flag to its
  // successor.
  if (check != current_) return;
  platform::XmlReader parser(check.get());
  bool ok = parser.parse(body);
  // Values read before a parse error are not used: the settings stay as they were and the forced
  // flag keeps the false it got at the start.
  if (!ok || check->parseFailed) {
    tellCaller(check);
    return;
  }
  compareVersion(check);
}

void VondVersionManager::compareVersion(const std::shared_ptr<Check>& check) {
  ResourceManager& rm = ResourceManager::sharedManager();
  // A file without this element reads as an empty text and so turns the switch off.
  rm.setRegSwitch(boolValue(check->value("regfunction")));

  // Only a web or store address is kept and opened as the update link.
  const std::string url = check->value("url");
  const bool urlUsable = check->has("url") && platform::canOpenURL(url);
  if (check->has("url") && !urlUsable) platform::vlog("version file: update link refused");
  // The first usable link stays: a later check does not replace one already stored.
  if (!rm.updateURLString() && urlUsable) rm.setUpdateURLString(url);

  const float build = currentVersionNumber();
  // With build 100, a miniver of 110 forces the update and one of 90 does not. A missing miniver
  // reads as 0. The flag is published before the version test below, so it can be true without a
  // prompt.
  const bool forced = floatValue(check->value("miniver")) > build;
  isForceUpdate_.store(forced);

  if (!(floatValue(check->value("version")) > build)) {
    tellCaller(check);
    return;
  }
  // A forced update ignores the waiting time; an optional one must respect it.
  if (!canUpdate() && !forced) {
    tellCaller(check);
    return;
  }

  // A prompt of its own for every check: a forced one never inherits the
  // cancel button of an earlier optional one.
  VondUpdatePrompt prompt;
  prompt.forced = forced;
  prompt.title = platform::localized(forced ? "rz_update_alert_force_title" : "rz_update_alert_title");
  std::string discussion = trimmed(check->value("discussion"));
  if (!discussion.empty()) prompt.message = discussion;
  if (!forced) prompt.cancelButtonTitle = platform::localized("rz_update_alert_cancel");
  prompt.okButtonTitle = platform::localized("rz_update_alert_ok");

  // The prompt waits for a later turn of the run loop, and the captured pointer keeps the check
  // alive until it is answered.
  RunLoop::main().post([this, check, prompt] {
    if (!presenter_) {
      // Nobody to show it: the prompt counts as never answered.
      platform::vlog("update prompt cannot be shown");
      tellCaller(check);
      return;
    }
    // Copies of the callback share this flag, so a presenter that reports twice cannot open the
    // link or store the date again.
    auto answered = std::make_shared<bool>(false);
    presenter_(prompt, [this, check, prompt, answered](int buttonIndex) {
      if (*answered) return;
      *answered = true;
      alertViewDidDismiss(check, prompt, buttonIndex);
    });
  });
}

void VondVersionManager::alertViewDidDismiss(const std::shared_ptr<Check>& check, const VondUpdatePrompt& prompt,
                                             int buttonIndex) {
  // -1 names no button: a prompt that could not be shown is no answer.
  const bool cancelled = buttonIndex >= 0 && buttonIndex == prompt.cancelButtonIndex();
  // Without a cancel button OK has index 0, otherwise 1. The test for a non-negative index matters
  // above too, where a forced prompt's cancel index is itself -1.
  const bool accepted = buttonIndex >= 0 && buttonIndex == prompt.firstOtherButtonIndex();
  // Either answer starts the waiting time for optional prompts; an unshown prompt leaves the old
  // date, so the next check may ask again.
  if (cancelled || accepted) UserDefaults::standard().setDate(kVersionUpdateTimeKey, std::chrono::system_clock::now());
  if (accepted) {
    const std::string url = check->value("url");
    // Checked again because a prompt also appears when the file's link is missing or refused; OK
    // then just closes it.
    if (check->has("url") && platform::canOpenURL(url)) platform::openURL(url);
  }
  tellCaller(check);
}

void VondVersionManager::tellCaller(const std::shared_ptr<Check>& check) {
  if (check->told) return;
  check->told = true;
  // Only the current check may release the connection here, or an older one ending late would drop
  // its successor's transfer.
  if (check == current_) current_->connection.reset();
  // The action is posted rather than called, so it never runs inside the transfer's or the alert's
  // callback. An empty action posts nothing.
  if (auto action = check->action) RunLoop::main().post(std::move(action));
}

}  // namespace vond
