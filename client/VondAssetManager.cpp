/*
 * Answers three questions about the photo library: whether it may be read, which albums hold
 * assets under a filter, and which assets of one album are newer than a time. The access flag is
 * set by a probe posted to the main run loop, first from the constructor and then at each return
 * to the foreground. The two enumerations gather results in a shared vector that their callbacks
 * keep alive, and hand it to the delegate when a null item marks the end.
 */
#include "client/VondAssetManager.h"

#include <cmath>
#include <utility>

#include "platform/core/RunLoop.h"

namespace vond {

using platform::PhotoAssetPtr;
using platform::PhotoGroupPtr;
using platform::PhotoLibrary;

VondAssetManager& VondAssetManager::sharedManager() {
  static VondAssetManager instance;
  return instance;
}

VondAssetManager::VondAssetManager() {
  checkLocationService();
  auto& center = platform::NotificationCenter::defaultCenter();
  auto handler = [this](const platform::Notification& n) { notificationHandler(n); };
  center.addObserver(kNotificationApplicationWillEnterForward, nullptr, handler);
  center.addObserver(kNotificationApplicationWillEnterBackground, nullptr, handler);
}

void VondAssetManager::notificationHandler(const platform::Notification& notification) {
  if (notification.name == kNotificationApplicationWillEnterForward) {
    // Cleared before the new probe, because access may have changed while the application was away
    // and the old answer must not be read meanwhile.
    isLocationServiceOpen_.store(false);
    checkLocationService();
  }
  // Going to the background changes nothing that is read.
}

void VondAssetManager::checkLocationService() {
  // Only the newest probe's answer counts.
  const uint64_t generation = ++probeGeneration_;
  platform::RunLoop::main().post([this, generation] {
    auto library = std::make_shared<PhotoLibrary>();  // lives until the probe has answered
    library->enumerateGroups(
        platform::GroupType::All,
        [this, generation, library](const PhotoGroupPtr& group, bool& stop) {
          // One real group is enough to prove access, so the enumeration stops there.
          if (!group) return;
          // If two returns to the foreground start probes 4 and 5, a late answer from 4 no longer
          // equals the counter and is dropped.
          if (generation == probeGeneration_.load()) isLocationServiceOpen_.store(true);
          stop = true;
        },
        [this, generation, library](const std::string&) {
          if (generation == probeGeneration_.load()) isLocationServiceOpen_.store(false);
        });
  });
}

void VondAssetManager::enumerateLibraryWithAssetsFilter(platform::AssetsFilter filter) {
  // The local copy keeps the library alive through this enumeration even if clearData() drops the
  // kept one.
  auto library = assetsLibrary_.with([](std::shared_ptr<PhotoLibrary>& kept) {
    if (!kept) kept = std::make_shared<PhotoLibrary>();
    return kept;
  });
  auto groups = std::make_shared<std::vector<PhotoGroupPtr>>();
  library->enumerateGroups(
      platform::GroupType::All,
      [this, groups, filter](const PhotoGroupPtr& group, bool&) {
        if (group) {
          // The filter goes on first, since the count below has to be the count under that filter.
          group->setAssetsFilter(filter);
          if (group->numberOfAssets() > 0) groups->push_back(group);
          return;
        }
        if (auto d = delegate().lock()) d->enumerateLibraryDidFinishWithGroups(*groups);
      },
      [](const std::string&) {});  // refused: nobody is told
}

void VondAssetManager::enumerateGroup(const PhotoGroupPtr& group, double lastTimestamp) {
  if (!group) return;
  auto assets = std::make_shared<std::vector<PhotoAssetPtr>>();
  // A time of 0.9 truncates to 0 and keeps everything; 1.5 truncates to 1, and the full 1.5 is
  // then compared.
  const bool keepAll = std::trunc(lastTimestamp) == 0;
  group->enumerateAssets([this, group, assets, lastTimestamp, keepAll](const PhotoAssetPtr& asset, size_t, bool&) {
    if (asset) {
      // Oldest first in, newest first out.
      if (keepAll || asset->dateSeconds() > lastTimestamp) assets->insert(assets->begin(), asset);
      return;
    }
    if (auto d = delegate().lock()) d->enumerateGroupDidFinish(group, *assets);
  });
}

void VondAssetManager::enumerateGroup(const PhotoGroupPtr& group) { enumerateGroup(group, 0); }

void VondAssetManager::clearData() {
  assetsLibrary_.set(nullptr);
  assetsGroups_.set({});
}

}  // namespace vond
