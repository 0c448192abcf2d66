/*
 * Keeps a map of typed settings in memory and writes it to disk behind the caller. The first
 * access reads the file; getters then copy a value out of the map and convert it to the type asked
 * for, while setters replace it, mark the map dirty and wake a background thread that starts with
 * the first change. That thread waits until changes pause, then writes a snapshot with the mutex
 * released, so readers are not held up by the disk. Methods ending in Locked expect the caller to
 * hold the mutex.
 */
#include "platform/core/UserDefaults.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/core/AppEnvironment.h"
#include "platform/core/FileManager.h"
#include "platform/core/Log.h"

namespace vond::platform {

namespace {

// Changes made within this long are written together.
constexpr auto kCoalesceDelay = std::chrono::milliseconds(300);

std::filesystem::path standardFile() {
  return AppEnvironment::shared().preferences() / UserDefaults::kStandardFileName;
}

}  // namespace

UserDefaults& UserDefaults::standard() {
  // The empty path marks the standard store: file() and loadLocked() then work out the path when
  // they run, not here.
  static UserDefaults store{std::filesystem::path()};
  return store;
}

void UserDefaults::resetForTests() {
  UserDefaults& s = standard();
  // This takes the mutex itself, so it has to come before the lock below; the mutex is not
  // recursive.
  s.synchronize();
  std::lock_guard<std::mutex> lock(s.mutex_);
  s.values_.clear();
  s.loaded_ = false;
  s.dirty_ = false;
}

UserDefaults::UserDefaults(std::filesystem::path file) : file_(std::move(file)) {}

UserDefaults::~UserDefaults() {
  std::unique_lock<std::mutex> lock(mutex_);
  // This also keeps markDirtyLocked() from starting another thread.
  stopping_ = true;
  cv_.notify_all();
  if (flusher_.joinable()) {
    // The flusher needs the mutex to see stopping_ and leave its loop, so joining with the lock
    // held would hang.
    lock.unlock();
    flusher_.join();
    lock.lock();
  }
  if (dirty_) flushLocked(lock);  // at exit, nothing is lost
}

std::filesystem::path UserDefaults::file() {
  std::lock_guard<std::mutex> lock(mutex_);
  return file_.empty() ? standardFile() : file_;
}

void UserDefaults::loadLocked() {
  if (loaded_) return;
  // Set before the read, so a missing or unreadable file counts as loaded and is not tried again
  // at each access.
  loaded_ = true;
  values_.clear();
  // The standard store follows the application home (tests change it).
  std::filesystem::path f = file_.empty() ? standardFile() : file_;
  // A later flush writes to this path, even if the home has changed since the values were read.
  loadedFrom_ = f;
  auto bytes = FileManager::readFile(f);
  if (!bytes) return;  // no settings yet
  auto root = parsePropertyList(*bytes);
  if (root && root->is<PlistValue::Dict>()) {
    values_ = std::move(*root->get<PlistValue::Dict>());
    return;
  }
  // Unreadable: keep it aside for inspection and start empty.
  std::filesystem::path aside = f;
  aside += ".corrupt-" + std::to_string(static_cast<long long>(std::time(nullptr)));
  if (::rename(f.c_str(), aside.c_str()) == 0) {
    vlog("settings file %s is unreadable; moved aside to %s", f.c_str(), aside.c_str());
  } else {
    vlog("settings file %s is unreadable (%s); starting empty", f.c_str(), std::strerror(errno));
  }
}

void UserDefaults::markDirtyLocked() {
  dirty_ = true;
  // The generation counts changes: flusherMain() compares it to see whether a burst goes on,
  // flushLocked() to see whether a change came in during its write.
  ++generation_;
  if (!flusher_.joinable() && !stopping_) flusher_ = std::thread([this] { flusherMain(); });
  cv_.notify_all();
}

// Returns with the lock held again but lets go of it for the disk write, so values_ may change
// meanwhile. That is why it writes a copy and clears dirty_ beforehand: a change made during the
// write sets the flag anew and is not lost.
bool UserDefaults::flushLocked(std::unique_lock<std::mutex>& lock) {
  if (!dirty_) return true;
  PlistValue snapshot{values_};
  std::filesystem::path f = loadedFrom_;
  dirty_ = false;
  uint64_t gen = generation_;
  lock.unlock();
  std::error_code ec;
  std::filesystem::create_directories(f.parent_path(), ec);
  // Private to the user: the settings hold the session id.
  bool ok = FileManager::writeAtomically(f, propertyListXml(snapshot), 0600);
  lock.lock();
  if (!ok) {
    vlog("cannot write the settings to %s", f.c_str());
    // If the generation has moved, the newer change has set dirty_ itself and may already have
    // been written by another flush, so the flag is left alone.
    if (generation_ == gen) dirty_ = true;  // try again on the next change or sync
  }
  return ok;
}

void UserDefaults::flusherMain() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    cv_.wait(lock, [&] { return dirty_ || stopping_; });
    if (stopping_) break;
    // Let a burst of changes settle into one write.
    uint64_t gen;
    // Each round lasts the full delay, as only stopping_ ends it early, and the loop leaves after
    // a round without changes. With changes at 0, 200 and 400 ms, the rounds ending at 300 and 600
    // ms see a new generation, the one ending at 900 ms does not, and the write follows.
    do {
      gen = generation_;
      cv_.wait_for(lock, kCoalesceDelay, [&] { return stopping_; });
    } while (!stopping_ && gen != generation_);
    if (stopping_) break;
    if (dirty_) {
      flushLocked(lock);
      // A failed write stays dirty; don't spin on it.
      if (dirty_) cv_.wait_for(lock, std::chrono::seconds(1), [&] { return stopping_; });
    }
  }
}

bool UserDefaults::synchronize() {
  std::unique_lock<std::mutex> lock(mutex_);
  // Nothing was read or set yet, so nothing can be pending.
  if (!loaded_) return true;
  return flushLocked(lock);
}

std::optional<PlistValue> UserDefaults::objectForKey(const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  loadLocked();
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

void UserDefaults::setObject(const std::string& key, PlistValue value) {
  std::lock_guard<std::mutex> lock(mutex_);
  loadLocked();
  // Storing an equal value still counts as a change and leads to a write.
  values_.insert_or_assign(key, std::move(value));
  markDirtyLocked();
}

bool UserDefaults::hasKey(const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  loadLocked();
  return values_.count(key) != 0;
}

void UserDefaults::remove(const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  loadLocked();
  if (values_.erase(key)) markDirtyLocked();
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) {
  auto v = objectForKey(key);
  if (!v) return std::nullopt;
  if (auto s = v->get<std::string>()) return *s;
  if (auto i = v->get<int64_t>()) return std::to_string(*i);
  if (auto d = v->get<double>()) {
    char buf[64];
    // 17 significant digits are enough to read the same double back; 0.1 becomes
    // 0.10000000000000001.
    std::snprintf(buf, sizeof buf, "%.17g", *d);
    return std::string(buf);
  }
  return std::nullopt;
}

void UserDefaults::setString(const std::string& key, const std::string& value) { setObject(key, PlistValue(value)); }

int64_t UserDefaults::integerForKey(const std::string& key) {
  auto v = objectForKey(key);
  if (!v) return 0;
  if (auto i = v->get<int64_t>()) return *i;
  if (auto b = v->get<bool>()) return *b ? 1 : 0;
  if (auto d = v->get<double>()) {
    if (!std::isfinite(*d)) return 0;
    // Converting a double outside the range of int64_t is undefined, so large values are pinned
    // first; 9.2e18 lies just below 2^63. 1e19 gives INT64_MAX, while -2.7 passes and is cut to
    // -2.
    if (*d >= 9.2e18) return INT64_MAX;
    if (*d <= -9.2e18) return INT64_MIN;
    return static_cast<int64_t>(*d);
  }
  // Reads the leading number only: "12abc" gives 12, and text without one gives 0.
  if (auto s = v->get<std::string>()) return std::strtoll(s->c_str(), nullptr, 10);
  return 0;
}

void UserDefaults::setInteger(const std::string& key, int64_t value) { setObject(key, PlistValue(value)); }

bool UserDefaults::boolForKey(const std::string& key) {
  auto v = objectForKey(key);
  if (!v) return false;
  if (auto b = v->get<bool>()) return *b;
  if (auto i = v->get<int64_t>()) return *i != 0;
  if (auto d = v->get<double>()) return *d != 0;
  if (auto s = v->get<std::string>()) {
    // Text is true when its first character after blanks is Y or T in either case, or when a
    // non-zero number starts there: "yes" and " 1" are true, "no" and "0" are false.
    size_t p = s->find_first_not_of(" \t");
    if (p == std::string::npos) return false;
    char c = (*s)[p];
    if (c == 'Y' || c == 'y' || c == 'T' || c == 't') return true;
    return std::strtoll(s->c_str() + p, nullptr, 10) != 0;
  }
  return false;
}

void UserDefaults::setBool(const std::string& key, bool value) { setObject(key, PlistValue(value)); }

double UserDefaults::doubleForKey(const std::string& key) {
  auto v = objectForKey(key);
  if (!v) return 0;
  if (auto d = v->get<double>()) return *d;
  if (auto i = v->get<int64_t>()) return static_cast<double>(*i);
  if (auto b = v->get<bool>()) return *b ? 1 : 0;
  if (auto s = v->get<std::string>()) return std::strtod(s->c_str(), nullptr);
  return 0;
}

void UserDefaults::setDouble(const std::string& key, double value) { setObject(key, PlistValue(value)); }

float UserDefaults::floatForKey(const std::string& key) { return static_cast<float>(doubleForKey(key)); }
// Widening to double is exact, so the map holds the very value that was set.
void UserDefaults::setFloat(const std::string& key, float value) { setDouble(key, static_cast<double>(value)); }

std::optional<std::chrono::system_clock::time_point> UserDefaults::dateForKey(const std::string& key) {
  auto v = objectForKey(key);
  if (!v) return std::nullopt;
  // Dates are not converted from other types; text or a number under the key gives nullopt.
  if (auto d = v->get<PlistDate>()) return d->time;
  return std::nullopt;
}

void UserDefaults::setDate(const std::string& key, std::chrono::system_clock::time_point value) {
  setObject(key, PlistValue(PlistDate{value}));
}

}  // namespace vond::platform
