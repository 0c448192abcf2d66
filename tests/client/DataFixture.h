/*
 * Gives client tests a private home folder, a reset set of shared singletons and, where needed, a
 * running service. GoogleTest builds the fixture's members first, so DataHome has set the
 * environment and user name before SetUp resets the singletons. TearDown runs before those members
 * are destroyed, so the home object still exists during the final resets.
 */
#pragma once
// A fresh home with a signed-in user name, a photo library in a temporary
// folder and, for the suites that talk to the service, the local stand-in
// with a session.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/core/AppEnvironment.h"
#include "tests/client/ClientTestHome.h"
#include "client/DatasourceManager.h"
#include "platform/core/FileManager.h"
#include "platform/media/Image.h"
#include "client/ResourceManager.h"
#include "platform/core/RunLoop.h"
#include "client/VondSvrManager.h"
#include "tests/support/TestService.h"

namespace vond::test {

// Red is the shade and blue its complement, so shade 200 gives blue 55; green counts pixels and
// starts again at 0 on pixel 251.
inline std::string jpegBytes(int w, int h, uint8_t shade) {
  // Widening w first keeps the product from overflowing int.
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < rgba.size(); i += 4) {
    rgba[i] = shade;
    rgba[i + 1] = static_cast<uint8_t>(i / 4 % 251);
    rgba[i + 2] = static_cast<uint8_t>(255 - shade);
    rgba[i + 3] = 255;
  }
  return platform::Image::fromRgba(w, h, rgba.data(), static_cast<size_t>(w) * 4).jpegData(0.9);
}

class DataHome {
 public:
  explicit DataHome(const std::string& user = "alice") {
    photos_ = home_.dir() / "photos";
    platform::FileManager::createDirectories(photos_ / "Album");
    // Set before reload(), so that a reload reading the variable finds this folder.
    setenv("VOND_PHOTOS", photos_.c_str(), 1);
    platform::AppEnvironment::shared().reload();
    ResourceManager::sharedManager().setUserName(user);
  }
  const std::filesystem::path& dir() const { return home_.dir(); }
  const std::filesystem::path& photos() const { return photos_; }
  // Worked out afresh on each call, so it follows a later change of user name.
  std::filesystem::path userDir() const {
    return platform::AppEnvironment::shared().documents() / ResourceManager::sharedManager().userName().value();
  }
  std::filesystem::path waitingDir() const { return userDir() / ".waiting_upload"; }

 private:
  ClientTestHome home_;
  std::filesystem::path photos_;
};

// Main run loop bound to the test's thread; shared singletons reset.
class DataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::RunLoop::main().bindToCurrentThread();
    VondSvrManager::sharedManager().resetForTests();
  }
  void TearDown() override {
    DatasourceManager::setSharedManager(nullptr);
    VondSvrManager::sharedManager().resetForTests();
    platform::RunLoop::main().resetForTests();
  }
  bool runUntil(const std::function<bool()>& done, double seconds = 30) {
    return platform::RunLoop::main().runUntil(done, seconds);
  }
};

// ...and the stand-in with an account whose session the client holds.
class DataServiceTest : public DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    // A fatal failure here ends SetUp and GoogleTest skips the test body, but TearDown still runs.
    ASSERT_TRUE(svc.isRunning()) << svc.startError();
    ASSERT_TRUE(svc.createAccount(user, "pw-" + user));
    std::string sid = svc.newSession(user);
    ASSERT_FALSE(sid.empty());
    VondSvrManager::sharedManager().setSessionID(sid);
    // Comes last, so that requests() starts from an empty log.
    svc.clearLog();
  }
  // Matches the whole path exactly and keeps the log's order.
  std::vector<TestService::LogEntry> requests(const std::string& path) {
    std::vector<TestService::LogEntry> out;
    for (auto& e : svc.requestLog())
      if (e.path == path) out.push_back(e);
    return out;
  }

  // Must stay declared above home, whose initialiser reads it.
  std::string user = "alice";
  DataHome home{user};
  TestService svc;
};

}  // namespace vond::test
