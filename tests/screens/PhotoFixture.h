#pragma once
// The photo screens on the headless view layer: a fresh home and photo
// library, the local stand-in with one account whose session the service
// client holds, a navigation controller as the window's root, and pictures
// made here (solid colours, so a thumbnail shows whose picture it is).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "client/DatasourceManager.h"
#include "client/ResourceManager.h"
#include "client/VondGlobalsCls.h"
#include "client/VondSvrManager.h"
#include "platform/core/AppEnvironment.h"
#include "platform/core/FileManager.h"
#include "platform/core/RunLoop.h"
#include "platform/media/Image.h"
#include "platform/ui/ViewController.h"
#include "screens/ImageScrollViewController.h"
#include "tests/client/ClientTestHome.h"
#include "tests/support/TestService.h"
#include "tests/support/UiDriver.h"

namespace vond::test {

namespace fs = std::filesystem;

// A w x h JPEG of one colour; `padding` bytes of comment make its size
// tell it apart from others (a ticket names its file only by size).
inline std::string solidJpeg(int w, int h, platform::Rgba c, int padding = 0) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < px.size(); i += 4) px[i] = c.r, px[i + 1] = c.g, px[i + 2] = c.b, px[i + 3] = 255;
  std::string jpeg = platform::Image::fromRgba(w, h, px.data(), static_cast<size_t>(w) * 4).jpegData(0.9);
  if (padding <= 0) return jpeg;
  std::string comment = "\xff\xfe";
  comment += static_cast<char>(((padding + 2) >> 8) & 0xff);
  comment += static_cast<char>((padding + 2) & 0xff);
  comment.append(static_cast<size_t>(padding), 'x');
  return jpeg.substr(0, 2) + comment + jpeg.substr(2);
}

// Every regular file and link below a folder, as paths relative to it.
inline std::vector<std::string> filesBelow(const fs::path& root) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_regular_file() || it->is_symlink()) out.push_back(fs::relative(it->path(), root).string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

class PhotoScreensTest : public ::testing::Test {
 protected:
  static constexpr const char* kUser = "13900000001";

  void SetUp() override {
    ASSERT_TRUE(svc.isRunning()) << svc.startError();
    setenv("VOND_PHOTOS", (home.dir() / "photos").c_str(), 1);
    platform::AppEnvironment::shared().reload();
    fs::create_directories(home.dir() / "photos");
    ASSERT_TRUE(svc.createAccount(kUser, "pw-photos"));
    auto& mgr = VondSvrManager::sharedManager();
    mgr.resetForTests();
    mgr.setSessionID(svc.newSession(kUser));
    ResourceManager::sharedManager().setUserName(std::string(kUser));
    VondGlobalsCls::sharedManager().setAutoHide(false);
    local = platform::AppEnvironment::shared().documents() / kUser / "vond" / "picture";
    fs::create_directories(local);
    root = std::make_shared<platform::ViewController>();
    nav = platform::NavigationController::withRoot(root);
    ui.window()->setRootViewController(nav);
    ui.settle();
  }

  void TearDown() override {
    // Loads, fetches and saves still running finish before the next case.
    waitReal([] { return ImageScrollViewController::runningWorkers() == 0; });
    VondGlobalsCls::sharedManager().setAutoHide(false);
    VondSvrManager::sharedManager().resetForTests();
    unsetenv("VOND_PHOTOS");
  }

  // Runs posted work without moving the clock until done() holds (or ten
  // real seconds pass): threads finish their part while no timer fires.
  bool waitReal(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      platform::RunLoop::main().runFor(0);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  // Runs the loop in short steps of virtual time until done() holds (or
  // twenty real seconds pass), giving the threads real time between steps.
  bool runUntil(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      platform::RunLoop::main().runFor(0.05);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  std::string folder(const std::string& name) { return svc.createFolder(kUser, "/picture", name); }

  // The block-node reads of a thumbnail kind (logged under their node's path), in the order they were made,
  // each named by the file size its ticket carries.
  std::vector<int64_t> readsOfKind(int kind) {
    std::vector<int64_t> sizes;
    for (const auto& e : svc.requestLog()) {
      if (!e.path.ends_with("/read") || e.fields.find("thumb: " + std::to_string(kind)) == std::string::npos) continue;
      auto at = e.fields.find("fileSize: ");
      sizes.push_back(at == std::string::npos ? -1 : std::stoll(e.fields.substr(at + 10)));
    }
    return sizes;
  }
  // Requests whose path ends so ("/delete" on the file server's "/3/delete").
  int requestsTo(const std::string& path) {
    int n = 0;
    for (const auto& e : svc.requestLog()) n += e.path.ends_with(path);
    return n;
  }

  std::shared_ptr<ImageScrollViewController> openViewer(std::vector<std::string> paths,
                                                         std::vector<std::string> ids, uint32_t index,
                                                         int32_t type = 1) {
    auto viewer = ImageScrollViewController::create(std::move(paths), std::move(ids), index, type);
    viewer->setHidesBottomBarWhenPushed(true);
    nav->pushViewController(viewer, false);
    return viewer;
  }

  ClientTestHome home;
  TestService svc;
  UiDriver ui;
  fs::path local;
  std::shared_ptr<platform::ViewController> root;
  std::shared_ptr<platform::NavigationController> nav;
};

}  // namespace vond::test
