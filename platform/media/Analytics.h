#pragma once
// The analytics and crash-report sink. Sessions and events are appended as
// JSON lines to "analytics.jsonl" in Library/Caches/ (nothing leaves the
// machine); a fatal signal or an uncaught exception leaves a short note in
// "crash.txt" beside it.
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace vond::platform {

// Who supplies the application key and the channel of a session.
class AnalyticsDelegate {
 public:
  virtual ~AnalyticsDelegate() = default;
  virtual std::string appKey() = 0;
  virtual std::string channelId() = 0;
};

class Analytics {
 public:
  // Writes into AppEnvironment::caches() of the moment it is first used.
  static Analytics& shared();
  // A sink writing to a file of its own (tests).
  explicit Analytics(std::filesystem::path logFile);

  // Asks the delegate for key and channel and starts a session.
  void startWithDelegate(AnalyticsDelegate& delegate);
  // Ends a running session first; installs the crash handler once.
  void startSession(const std::string& appKey, const std::string& channelId);
  void endSession();  // nothing when no session runs
  bool inSession() const;

  void event(const std::string& name);
  void event(const std::string& name, const std::string& label);

  const std::filesystem::path& logFile() const { return file_; }
  std::filesystem::path crashFile() const;

  // Fatal signals (SEGV, BUS, ILL, FPE, ABRT) and std::terminate write a
  // note to the crash file and then end the process as they would have.
  // Safe to call again; the last crash file given wins.
  static void installCrashHandler(const std::filesystem::path& crashFile);

  // JSON string literal of a text (quotes included).
  static std::string jsonQuote(const std::string& text);

 private:
  void append(const std::string& line);

  std::filesystem::path file_;
  mutable std::mutex mutex_;
  bool inSession_ = false;
  std::string sessionId_;
  std::string appKey_, channel_;
  int64_t sessionCount_ = 0;
};

}  // namespace vond::platform
