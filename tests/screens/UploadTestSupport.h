#pragma once
// The upload tab's fixture: a fresh home with a folder-backed photo library,
// the local stand-in with a session, the transfer lists and the upload list
// screen in its navigation controller as the key window's root, on the
// virtual clock.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/VondAssetManager.h"
#include "platform/core/Localized.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/WeakSelf.h"
#include "screens/GLYImagePickerController.h"
#include "screens/VondUploadListViewController.h"
#include "tests/client/DataFixture.h"
#include "tests/support/UiDriver.h"

namespace vond::test {

class UploadScreenTest : public DataServiceTest {
 protected:
  explicit UploadScreenTest(DeviceIdiom idiom = DeviceIdiom::Phone) : ui(idiom) {}
  void SetUp() override {
    DataServiceTest::SetUp();
    if (HasFatalFailure()) return;
    platform::setLanguageForTests("en");
    lists = DatasourceManager::create();
    DatasourceManager::setSharedManager(lists);
    ASSERT_TRUE(lists->svrPicFolderId());
    screen = VondUploadListViewController::create();
    nav = platform::NavigationController::withRoot(screen);
    ui.window()->setRootViewController(nav);
    ui.advance(0.05);
    svc.clearLog();
  }
  void TearDown() override {
    if (screen) screen->viewDidUnload();
    VondSvrManager::sharedManager().cancelWriteRequest();
    runUntil([] { return !VondSvrManager::sharedManager().isInDownOrUploadProcess(); }, 20);
    VondAssetManager::sharedManager().setDelegate({});
    VondAssetManager::sharedManager().clearData();
    platform::setLanguageForTests("");
    DataServiceTest::TearDown();
  }

  // The virtual clock runs ahead of the stand-in's real time: wait by the
  // real clock, driving the loop meanwhile.
  bool waitFor(const std::function<bool()>& done, double realSeconds = 30) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
    while (std::chrono::steady_clock::now() < deadline)
      if (runUntil(done, 0.5)) return true;
    return done();
  }

  // Photos (JPEG, a shade each) in the library's "Album", in this order.
  std::vector<platform::PhotoAssetPtr> addPhotos(const std::vector<std::string>& names) {
    std::vector<platform::PhotoAssetPtr> out;
    uint8_t shade = 20;
    for (const auto& n : names) {
      platform::FileManager::writeAtomically(home.photos() / "Album" / n, jpegBytes(48, 36, shade += 40));
      platform::PhotoLibrary library;
      const std::string url = "assets-library://asset/asset.JPG?id=" +
                              platform::PhotoLibrary::assetIdForRelativePath("Album/" + n) + "&ext=JPG";
      if (auto a = library.assetForURLNow(url)) out.push_back(a);
    }
    return out;
  }

  // A waiting upload of a picture that needs no network.
  LocalFileItemPtr waitingItem(const std::string& name, int state) {
    auto it = LocalFileItem::initWithLocalPath(lists->localPicturePath());
    it->setFileName(name);
    it->setFileParentID(*lists->svrPicFolderId());
    it->setFileSavePath(lists->localPicturePath() + "/" + name);
    it->setLocalID(LocalFileItem::generateLocalIDWithPath(it->fileSavePath()));
    it->setFileWaitUploadPath((home.waitingDir() / name).string());
    it->setUploadType(state);
    return it;
  }

  std::shared_ptr<const FileInfo3> onServiceRecord(const std::string& folderId, const std::string& name) {
    if (auto records = VondSvrManager::sharedManager().listSvrRecords(folderId, 0))
      for (const auto& r : *records)
        if (r->name() == name) return r;
    return nullptr;
  }

  // The album grid of "Album" as the photo button opens it, shown and marked.
  std::shared_ptr<GLYAssetTablePicker> openGrid(const NameDict& uploaded) {
    auto album = GLYAlbumPickerController::create(1);
    auto picker = GLYImagePickerController::initWithRootViewController(album);
    album->setParent(picker);
    album->setDictFilteItems(uploaded);
    picker->setDelegate(weakAs<GLYImagePickerControllerDelegate>(*screen));
    screen->presentModalViewController(picker, false);
    if (!waitFor([&] { return !album->assetGroups().empty(); }, 10)) return nullptr;
    size_t row = 0;
    for (; row < album->assetGroups().size(); ++row)
      if (album->assetGroups()[row]->name() == "Album") break;
    album->didSelectRowAtIndexPath(*album->tableView(), {0, static_cast<int>(row)});
    ui.settle();
    auto grid = std::dynamic_pointer_cast<GLYAssetTablePicker>(picker->topViewController());
    if (!grid) return nullptr;
    waitFor([&] { return !grid->glyAssets().empty() && !grid->isMarking(); }, 10);
    return grid;
  }

  // The grid picker shown over the upload list, if any.
  std::shared_ptr<GLYImagePickerController> presentedPicker() const {
    for (const auto& c : ui.presentedStack())
      if (auto p = std::dynamic_pointer_cast<GLYImagePickerController>(c)) return p;
    return nullptr;
  }

  UiDriver ui;
  std::shared_ptr<DatasourceManager> lists;
  std::shared_ptr<VondUploadListViewController> screen;
  std::shared_ptr<platform::NavigationController> nav;
};

}  // namespace vond::test
