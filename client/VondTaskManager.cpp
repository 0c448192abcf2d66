/*
 * Builds the one instance on first use and keeps no state.
 */
#include "client/VondTaskManager.h"

namespace vond {

VondTaskManager& VondTaskManager::sharedManager() {
  static VondTaskManager instance;
  return instance;
}

bool VondTaskManager::tryMobileVersion() const { return false; }

}  // namespace vond
