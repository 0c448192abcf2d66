/*
 * Reads and writes the app's persistent settings, going back to the stores on every call instead
 * of keeping copies here. Ordinary values live in the plain user defaults, while the session id
 * and the password go through secret() and setSecret() to the credential store and are registered
 * with the log. Reading a secret can therefore also write: a plain leftover is moved or dropped on
 * the way. Flags that count as YES when absent come in two kinds, one that stores the default on
 * its first read and one that leaves the key absent.
 */
#include "client/ResourceManager.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "platform/core/CredentialStore.h"
#include "platform/core/Device.h"
#include "platform/core/Log.h"
#include "platform/core/UserDefaults.h"
#include "platform/core/Uuid.h"

namespace vond {

using platform::CredentialStore;
using platform::UserDefaults;

namespace {

UserDefaults& defaults() { return UserDefaults::standard(); }

std::optional<std::string> readString(const char* key) { return defaults().stringForKey(key); }

// nullopt removes the key, so the next readString answers none again; an empty string is stored as
// a value of its own.
void writeString(const char* key, const std::optional<std::string>& value) {
  if (value)
    defaults().setString(key, *value);
  else
    defaults().remove(key);
}

// A flag whose absent value is YES.
bool readFlagYes(const char* key) { return defaults().hasKey(key) ? defaults().boolForKey(key) : true; }

}  // namespace

ResourceManager& ResourceManager::sharedManager() {
  static ResourceManager instance;
  return instance;
}

// The plain key is looked at on every read, but it is removed whether or not the move succeeds, so
// later reads go straight to the credential store.
std::optional<std::string> ResourceManager::secret(const char* account, const char* plainKey) {
  auto& store = CredentialStore::shared();
  // A value left among the plain settings by an older version moves to the
  // credential store, and leaves the plain settings file either way: when
  // the store cannot take it, it is dropped and the read answers none (the
  // user signs in again). A secret is never answered from the plain settings.
  if (auto plain = defaults().stringForKey(plainKey)) {
    platform::addLogSecret(*plain);
    // The outcome is kept instead of acted on at once, because the plain copy has to go in both
    // cases.
    const bool moved = store.set(kCredentialService, account, *plain);
    defaults().remove(plainKey);
    defaults().synchronize();
    if (!moved) {
      platform::vlog("could not move %s to the credential store; it was dropped", plainKey);
      store.remove(kCredentialService, account);  // nor does an older value answer
      return std::nullopt;
    }
  }
  auto value = store.get(kCredentialService, account);
  // Registered on reads too: after a restart the secret comes from the store without having passed
  // through setSecret in this process.
  if (value && !value->empty()) platform::addLogSecret(*value);
  return value;
}

// nullopt deletes the stored secret. Nothing is returned, so the caller gets no sign of a failed
// write.
void ResourceManager::setSecret(const char* account, const std::optional<std::string>& value) {
  auto& store = CredentialStore::shared();
  if (value) {
    if (!value->empty()) platform::addLogSecret(*value);
    // On a failed write the old secret must not survive either.
    if (!store.set(kCredentialService, account, *value)) store.remove(kCredentialService, account);
  } else {
    store.remove(kCredentialService, account);
  }
}

std::optional<std::string> ResourceManager::userName() { return readString(kKeyUserName); }
void ResourceManager::setUserName(const std::optional<std::string>& name) { writeString(kKeyUserName, name); }

std::optional<std::string> ResourceManager::vondSessionID() {
  return secret(kCredentialSessionAccount, kKeySessionId);
}
void ResourceManager::setVondSessionID(const std::optional<std::string>& sessionId) {
  // The plain key goes first: if it stayed, the next secret() would move that old value over the
  // one stored here.
  defaults().remove(kKeySessionId);
  setSecret(kCredentialSessionAccount, sessionId);
}

int ResourceManager::loginStatus() { return static_cast<int>(defaults().integerForKey(kKeyLoginStatus)); }
void ResourceManager::setLoginStatus(int status) { defaults().setInteger(kKeyLoginStatus, status); }

std::optional<std::string> ResourceManager::userPassword() {
  return secret(kCredentialPasswordAccount, kKeyUserPassword);
}
void ResourceManager::setUserPassword(const std::optional<std::string>& password) {
  // As with the session id, a plain leftover would otherwise replace the new password on the next
  // read.
  defaults().remove(kKeyUserPassword);
  setSecret(kCredentialPasswordAccount, password);
}

std::optional<std::string> ResourceManager::updateURLString() { return readString(kKeyUpdateUrl); }
void ResourceManager::setUpdateURLString(const std::optional<std::string>& url) { writeString(kKeyUpdateUrl, url); }

bool ResourceManager::regSwitch() { return defaults().boolForKey(kKeyRegSwitch); }
void ResourceManager::setRegSwitch(bool on) { defaults().setBool(kKeyRegSwitch, on); }

// The first read writes YES into the settings, so the key exists from then on; readFlagYes gives
// the same answer without writing.
bool ResourceManager::flagDefaultYes(const char* key) {
  if (!defaults().hasKey(key)) {
    defaults().setBool(key, true);
    return true;
  }
  return defaults().boolForKey(key);
}

bool ResourceManager::remindPassword() { return flagDefaultYes(kKeyRemindPassword); }
void ResourceManager::setRemindPassword(bool on) { defaults().setBool(kKeyRemindPassword, on); }

double ResourceManager::lastUploadPhotoTimestamp() { return defaults().doubleForKey(kKeyLastUploadPhotoTime); }
void ResourceManager::setLastUploadPhotoTimestamp(double seconds) {
  defaults().setDouble(kKeyLastUploadPhotoTime, seconds);
}

// Made on the first request and stored, so later calls and later runs answer the same id for as
// long as the key stays in the settings. The lock covers both the lookup and the store.
std::string ResourceManager::deviceID() {
  static std::mutex mutex;  // two first callers must not make two ids
  std::lock_guard<std::mutex> lock(mutex);
  if (auto stored = defaults().stringForKey(kKeyDeviceId)) return *stored;
  std::string id = genUUID();
  defaults().setString(kKeyDeviceId, id);
  return id;
}

// This flag and the first-time flags below stay YES however often they are read; they turn to NO
// only when a setter stores it.
bool ResourceManager::firstUse() { return readFlagYes(kKeyFirstUse); }
void ResourceManager::setFirstUse(bool on) { defaults().setBool(kKeyFirstUse, on); }
bool ResourceManager::firstTimeTryMobile() { return readFlagYes(kKeyFirstTryMobile); }
void ResourceManager::setFirstTimeTryMobile(bool on) { defaults().setBool(kKeyFirstTryMobile, on); }
bool ResourceManager::firstUseApp() { return readFlagYes(kKeyFirstUseApp); }
void ResourceManager::setFirstUseApp(bool on) { defaults().setBool(kKeyFirstUseApp, on); }
bool ResourceManager::firstRegister() { return readFlagYes(kKeyFirstRegister); }
void ResourceManager::setFirstRegister(bool on) { defaults().setBool(kKeyFirstRegister, on); }
bool ResourceManager::firstLogin() { return readFlagYes(kKeyFirstLogin); }
void ResourceManager::setFirstLogin(bool on) { defaults().setBool(kKeyFirstLogin, on); }
bool ResourceManager::firstUseGesture() { return readFlagYes(kKeyFirstUseGesture); }
void ResourceManager::setFirstUseGesture(bool on) { defaults().setBool(kKeyFirstUseGesture, on); }
bool ResourceManager::firstUploadFile() { return readFlagYes(kKeyFirstUseUpload); }
void ResourceManager::setFirstUploadFile(bool on) { defaults().setBool(kKeyFirstUseUpload, on); }
bool ResourceManager::firstUseImageScroll() { return readFlagYes(kKeyFirstUseImage); }
void ResourceManager::setFirstUseImageScroll(bool on) { defaults().setBool(kKeyFirstUseImage, on); }

float ResourceManager::curDbVer() {
  // A missing key counts as version 1.0, so the key is tested before the number is read.
  return defaults().hasKey(kKeyDbVersion) ? defaults().floatForKey(kKeyDbVersion) : 1.0f;
}
void ResourceManager::setCurDbVer(float version) { defaults().setFloat(kKeyDbVersion, version); }

bool ResourceManager::canAutoCheckPhoto() { return flagDefaultYes(kKeyAutoCheckPhoto); }
void ResourceManager::setAutoCheckPhoto(bool on) { defaults().setBool(kKeyAutoCheckPhoto, on); }

bool ResourceManager::isIPad() { return platform::Device::isPad(); }
// Any device that is not a pad counts as a phone.
bool ResourceManager::isIPhone() { return !isIPad(); }

// Two lowercase hex digits per byte and no dashes, so the 16 bytes of a UUID give 32 characters.
// The zero padding keeps the length fixed: byte 10 becomes "0a", not "a".
std::string ResourceManager::genUUID() {
  auto bytes = platform::uuidBytes();
  std::string out;
  out.reserve(32);
  // Two digits and the terminating null that snprintf writes.
  char two[3];
  for (uint8_t b : bytes) {
    std::snprintf(two, sizeof two, "%02x", b);
    out += two;
  }
  return out;
}

// Seeds once per process. The clock counts whole seconds, so seeding on each call would make two
// calls within the same second repeat the same digits.
void ResourceManager::initSrand() {
  static std::once_flag seeded;
  std::call_once(seeded, [] { std::srand(static_cast<unsigned>(std::time(nullptr))); });
}

// Builds n decimal digits, leading zeros included, which is why the result is a string; n of zero
// or less gives an empty one. Each digit is the last one of a random number: 1234 % 10 is 4, which
// becomes '4'.
std::string ResourceManager::generateNumString(int n) {
  initSrand();
  std::string out;
  for (int i = 0; i < n; ++i) out += static_cast<char>('0' + std::rand() % 10);
  return out;
}

}  // namespace vond
