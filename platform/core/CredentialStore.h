#pragma once
// Secrets (the account password) by service and account, kept apart from the
// plain settings in a file readable only by the user (0600 in a 0700 folder),
// rewritten atomically on every change.
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace vond::platform {

class CredentialStore {
 public:
  static CredentialStore& shared();  // under the application home

  // A store in a folder of its own (tests).
  explicit CredentialStore(std::filesystem::path folder);

  std::optional<std::string> get(const std::string& service, const std::string& account);
  bool set(const std::string& service, const std::string& account, const std::string& secret);
  bool remove(const std::string& service, const std::string& account);

  std::filesystem::path file();  // where the secrets are kept

 private:
  CredentialStore() = default;
  std::filesystem::path folder();
  std::filesystem::path fixedFolder_;  // empty = follow the application home
  std::mutex mutex_;
};

}  // namespace vond::platform
