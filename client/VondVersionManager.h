#pragma once
// The version check: fetches the version file ("/iphone/version.xml" under
// the build's version address), learns whether a newer build exists, whether
// the running one is below the minimum still allowed (forced update), where
// the update lies and whether registration is offered; prompts for the
// update when one is due and then tells its caller, once per check, on a
// later turn of the main run loop. Everything runs on the main thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace vond {

// When the last update prompt was answered (a date in the user defaults).
constexpr const char* kVersionUpdateTimeKey = "VersionUpdateTime";
constexpr const char* kVersionFilePath = "/iphone/version.xml";
// An optional update is offered at most once in this many seconds.
constexpr double kVersionPromptInterval = 172800;

// The update prompt as it is shown: with a cancel button (index 0) for an
// optional update, without one when the update is forced; the OK button is
// the first other button.
struct VondUpdatePrompt {
  std::string title;
  std::optional<std::string> message;
  std::optional<std::string> cancelButtonTitle;
  std::string okButtonTitle;
  bool forced = false;

  int cancelButtonIndex() const { return cancelButtonTitle ? 0 : -1; }
  int firstOtherButtonIndex() const { return cancelButtonTitle ? 1 : 0; }
};

// Shows a prompt; `dismissed` is called once with the index of the button
// that closed it.
using VondPromptPresenter = std::function<void(const VondUpdatePrompt&, std::function<void(int)> dismissed)>;

class VondVersionManager {
 public:
  static VondVersionManager& sharedManager();

  // Starts one check and returns at once; `action` runs on the main thread
  // when the check is over (after the prompt was answered, when one shows).
  // A check started while another runs drops the earlier one.
  void updateVersionInfoWithTarget(std::function<void()> action);

  // Valid once the caller has been told.
  bool isForceUpdate() const { return isForceUpdate_.load(); }
  void setIsForceUpdate(bool on) { isForceUpdate_.store(on); }
  // Whether an optional-update prompt may show now: no answer stored, or the
  // last one more than 48 hours away in either direction.
  bool canUpdate();

  // The running build ("CFBundleVersion") and its value as a number.
  std::string currentVersion() const;
  float currentVersionNumber() const;

  // The address of the version file.
  std::string xmlURL() const;

  // Who shows the prompt. There is none until the shell installs one (the
  // platform's alert is VondUpdateAlert::show, in the library that links
  // the view layer); without one, or after nullptr, no prompt shows and the
  // caller is told as for a prompt that could not be shown (no answer kept).
  void setPromptPresenter(VondPromptPresenter presenter);

  // The leading decimal number of a text (0 when there is none), and its
  // truth value (YES for a text beginning with Y, y, T, t or a digit 1-9).
  static float floatValue(const std::string& text);
  static bool boolValue(const std::string& text);

  VondVersionManager(const VondVersionManager&) = delete;
  VondVersionManager& operator=(const VondVersionManager&) = delete;

  struct Check;  // one running check (internal)

 private:
  VondVersionManager();
  friend struct Check;
  void finishedLoading(const std::shared_ptr<Check>& check, const std::string& body);
  void compareVersion(const std::shared_ptr<Check>& check);
  void alertViewDidDismiss(const std::shared_ptr<Check>& check, const VondUpdatePrompt& prompt, int buttonIndex);
  void tellCaller(const std::shared_ptr<Check>& check);

  std::shared_ptr<Check> current_;
  VondPromptPresenter presenter_;
  std::atomic<bool> isForceUpdate_{false};
};

}  // namespace vond
