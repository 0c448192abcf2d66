/*
 * Gives each test that uses the fixture a fresh folder as its home, switching the shared
 * environment and defaults over before the test body runs and deleting the folder afterwards.
 */
#pragma once
// A private application home per test: VOND_HOME points at a fresh temporary
// folder, removed afterwards.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/core/AppEnvironment.h"
#include "platform/core/UserDefaults.h"

namespace vond::test {

inline std::filesystem::path makeTempDir(const char* tag) {
  std::string tmpl = (std::filesystem::temp_directory_path() / (std::string("vond-") + tag + "-XXXXXX")).string();
  // mkdtemp fills in the XXXXXX inside this buffer, so tmpl holds the real path afterwards.
  char* made = ::mkdtemp(tmpl.data());
  EXPECT_NE(made, nullptr);
  return std::filesystem::path(tmpl);
}

class TempHomeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = makeTempDir("home");
    ::setenv("VOND_HOME", home_.c_str(), 1);
    // Must follow setenv, or the reload would still see the old home.
    platform::AppEnvironment::shared().reload();
    platform::UserDefaults::resetForTests();
  }
  void TearDown() override {
    platform::UserDefaults::resetForTests();
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing.
    std::filesystem::remove_all(home_, ec);
  }
  std::filesystem::path home_;
};

}  // namespace vond::test
