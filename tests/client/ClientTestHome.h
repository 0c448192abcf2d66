#pragma once
// A fresh application home per test: settings, credentials and documents in
// a temporary folder, so tests never touch the user's home and can run in
// parallel.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/core/AppEnvironment.h"
#include "platform/core/FileManager.h"
#include "platform/core/UserDefaults.h"

namespace vond::test {

// n characters, each a lowercase hexadecimal digit.
inline bool isLowerHex(const std::string& s, size_t n) {
  if (s.size() != n) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}
// n characters, each a decimal digit.
inline bool isDigits(const std::string& s, size_t n) {
  if (s.size() != n) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

class ClientTestHome {
 public:
  ClientTestHome() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vond-client-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
    setenv("VOND_HOME", dir_.c_str(), 1);
    platform::AppEnvironment::shared().reload();
    platform::UserDefaults::resetForTests();
  }
  ~ClientTestHome() {
    platform::UserDefaults::standard().synchronize();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  const std::filesystem::path& dir() const { return dir_; }

  // Everything the settings and credential files hold, as text.
  std::string settingsText() const {
    platform::UserDefaults::standard().synchronize();
    return platform::FileManager::readFile(platform::UserDefaults::standard().file()).value_or("");
  }

 private:
  std::filesystem::path dir_;
};

}  // namespace vond::test
