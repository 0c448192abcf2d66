#pragma once
// The user-defaults store: typed values of the standard domain, persisted as
// an XML property list in Library/Preferences/ (mode 0600). Thread-safe;
// writes are coalesced, atomic, and flushed at exit. A file that cannot be read is set
// aside and the store starts empty.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/core/PropertyList.h"

namespace vond::platform {

class UserDefaults {
 public:
  static UserDefaults& standard();
  // The standard store forgets its state and reads its file again, as after
  // a restart (pending writes are flushed first). Also picks up a new home.
  static void resetForTests();

  // A store on a file of its own (tests; the standard store uses the home's).
  explicit UserDefaults(std::filesystem::path file);
  // The file name of the standard store in Library/Preferences/.
  static constexpr const char* kStandardFileName = "com.vond.client.plist";
  ~UserDefaults();
  UserDefaults(const UserDefaults&) = delete;
  UserDefaults& operator=(const UserDefaults&) = delete;

  std::optional<std::string> stringForKey(const std::string& key);
  void setString(const std::string& key, const std::string& value);
  int64_t integerForKey(const std::string& key);  // 0 when absent
  void setInteger(const std::string& key, int64_t value);
  bool boolForKey(const std::string& key);  // false when absent
  void setBool(const std::string& key, bool value);
  double doubleForKey(const std::string& key);  // 0 when absent
  void setDouble(const std::string& key, double value);
  float floatForKey(const std::string& key);
  void setFloat(const std::string& key, float value);
  std::optional<std::chrono::system_clock::time_point> dateForKey(const std::string& key);
  void setDate(const std::string& key, std::chrono::system_clock::time_point value);
  std::optional<PlistValue> objectForKey(const std::string& key);
  void setObject(const std::string& key, PlistValue value);

  bool hasKey(const std::string& key);
  void remove(const std::string& key);
  // Writes pending changes now; false when the file could not be written.
  bool synchronize();

  std::filesystem::path file();

 private:
  void loadLocked();
  void markDirtyLocked();
  bool flushLocked(std::unique_lock<std::mutex>& lock);
  void flusherMain();

  std::filesystem::path file_;  // empty: the standard file of the current home
  std::filesystem::path loadedFrom_;
  std::mutex mutex_;
  std::condition_variable cv_;
  PlistValue::Dict values_;
  bool loaded_ = false;
  bool dirty_ = false;
  bool stopping_ = false;
  uint64_t generation_ = 0;
  std::thread flusher_;
};

}  // namespace vond::platform
