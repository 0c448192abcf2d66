#pragma once
// The application's shared access to the device's photo library: whether
// the library may be read (probed at creation and at every return to the
// foreground), its albums that hold assets under a filter, and one album's
// assets newer than a time. Results go to the delegate current when they
// arrive, on the main run loop.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/NotificationCenter.h"
#include "platform/media/PhotoLibrary.h"
#include "client/Guarded.h"
#include "client/VondNotifications.h"

namespace vond {

// Both operations are optional: the default bodies do nothing.
class VondAssetManagerDelegate {
 public:
  virtual ~VondAssetManagerDelegate() = default;
  // The albums in the library's order that hold at least one asset under the filter.
  virtual void enumerateLibraryDidFinishWithGroups(const std::vector<platform::PhotoGroupPtr>& /*groups*/) {}
  // The album's assets newer than the time asked for, newest first.
  virtual void enumerateGroupDidFinish(const platform::PhotoGroupPtr& /*group*/,
                                       const std::vector<platform::PhotoAssetPtr>& /*assets*/) {}
};

class VondAssetManager {
 public:
  static VondAssetManager& sharedManager();

  // Returning to the foreground probes the access again (NO until it answers).
  void notificationHandler(const platform::Notification& notification);
  bool isLocationServiceOpen() const { return isLocationServiceOpen_.load(); }

  // Main thread. Nothing is reported when the library cannot be read.
  void enumerateLibraryWithAssetsFilter(platform::AssetsFilter filter);
  // Keeps assets dated after `lastTimestamp` (seconds since 1970), or every
  // asset when its whole-number part is 0.
  void enumerateGroup(const platform::PhotoGroupPtr& group, double lastTimestamp);
  void enumerateGroup(const platform::PhotoGroupPtr& group);
  // Drops the kept library; the next enumeration makes a new one.
  void clearData();

  // Never filled.
  std::vector<platform::PhotoGroupPtr> assetsGroups() const { return assetsGroups_.get(); }

  // Not owned; read when a result arrives.
  std::weak_ptr<VondAssetManagerDelegate> delegate() const { return delegate_.get(); }
  void setDelegate(std::weak_ptr<VondAssetManagerDelegate> delegate) { delegate_.set(std::move(delegate)); }

  VondAssetManager(const VondAssetManager&) = delete;
  VondAssetManager& operator=(const VondAssetManager&) = delete;

 private:
  VondAssetManager();
  void checkLocationService();

  Guarded<std::shared_ptr<platform::PhotoLibrary>> assetsLibrary_;  // made on first use
  Guarded<std::vector<platform::PhotoGroupPtr>> assetsGroups_;
  Guarded<std::weak_ptr<VondAssetManagerDelegate>> delegate_;
  std::atomic<bool> isLocationServiceOpen_{false};
  std::atomic<uint64_t> probeGeneration_{0};
};

}  // namespace vond
