#pragma once
// The shared task manager. Its one question, whether to try the mobile
// version, always answers NO.

namespace vond {

class VondTaskManager {
 public:
  static VondTaskManager& sharedManager();
  bool tryMobileVersion() const;

  VondTaskManager(const VondTaskManager&) = delete;
  VondTaskManager& operator=(const VondTaskManager&) = delete;

 private:
  VondTaskManager() = default;
};

}  // namespace vond
