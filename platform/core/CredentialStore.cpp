/*
 * Keeps secrets in one property list that maps each service to a dictionary of accounts. Nothing
 * is cached between calls: a lookup loads the whole file, and a change loads it, edits the
 * dictionary in memory and replaces the file. The public operations hold the mutex from load to
 * write, so threads sharing one store don't lose each other's changes, while the private folder()
 * takes no lock and relies on its caller for it.
 */
#include "platform/core/CredentialStore.h"

#include <sys/stat.h>
#include <system_error>

#include "platform/core/AppEnvironment.h"
#include "platform/core/FileManager.h"
#include "platform/core/Log.h"
#include "platform/core/PropertyList.h"

namespace vond::platform {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFileName = "credentials.plist";

// { service: { account: secret } }
PlistValue::Dict load(const fs::path& file) {
  if (!FileManager::exists(file)) return {};
  auto v = readPropertyList(file);
  if (!v || !v->is<PlistValue::Dict>()) {
    vlog("credential file %s is unreadable; treating it as empty", file.c_str());
    return {};
  }
  return std::move(*v->get<PlistValue::Dict>());
}

}  // namespace

CredentialStore& CredentialStore::shared() {
  static CredentialStore store;
  return store;
}

CredentialStore::CredentialStore(fs::path folder) : fixedFolder_(std::move(folder)) {}

fs::path CredentialStore::folder() {
  fs::path dir = fixedFolder_.empty() ? AppEnvironment::shared().library() / "Credentials" : fixedFolder_;
  std::error_code ec;
  // A folder that can't be made is not reported here; it shows up later as a failed write.
  fs::create_directories(dir, ec);
  ::chmod(dir.c_str(), 0700);
  return dir;
}

fs::path CredentialStore::file() {
  // The mutex isn't recursive, so the other operations build this path themselves: calling file()
  // under their lock would deadlock.
  std::lock_guard<std::mutex> lock(mutex_);
  return folder() / kFileName;
}

std::optional<std::string> CredentialStore::get(const std::string& service, const std::string& account) {
  std::lock_guard<std::mutex> lock(mutex_);
  PlistValue::Dict all = load(folder() / kFileName);
  auto s = all.find(service);
  if (s == all.end()) return std::nullopt;
  const PlistValue* secret = s->second.find(account);
  if (!secret || !secret->is<std::string>()) return std::nullopt;
  return *secret->get<std::string>();
}

bool CredentialStore::set(const std::string& service, const std::string& account, const std::string& secret) {
  std::lock_guard<std::mutex> lock(mutex_);
  fs::path f = folder() / kFileName;
  PlistValue::Dict all = load(f);
  PlistValue& entry = all[service];
  // An entry that isn't a dictionary is replaced by an empty one, so the insertion below has
  // somewhere to go.
  if (!entry.is<PlistValue::Dict>()) entry = PlistValue(PlistValue::Dict{});
  entry.get<PlistValue::Dict>()->insert_or_assign(account, PlistValue(secret));
  return FileManager::writeAtomically(f, propertyListXml(PlistValue(std::move(all))), 0600);
}

bool CredentialStore::remove(const std::string& service, const std::string& account) {
  std::lock_guard<std::mutex> lock(mutex_);
  fs::path f = folder() / kFileName;
  PlistValue::Dict all = load(f);
  auto s = all.find(service);
  if (s == all.end()) return true;
  if (auto* accounts = s->second.get<PlistValue::Dict>()) {
    // An account that is already absent counts as removed, and the file isn't rewritten.
    if (accounts->erase(account) == 0) return true;
    // The last account takes its service along, so no empty dictionary stays behind.
    if (accounts->empty()) all.erase(s);
  }
  return FileManager::writeAtomically(f, propertyListXml(PlistValue(std::move(all))), 0600);
}

}  // namespace vond::platform
