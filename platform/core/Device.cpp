/*
 * Answers from three sources: the application's device setting, the kernel through uname, and a
 * version fixed at compile time. The one piece of shared state is the test override, which
 * systemVersion() prefers and systemVersionNumber() therefore follows.
 */
#include "platform/core/Device.h"

#include <cstdlib>
#include <mutex>
#include <sys/utsname.h>

#include "platform/core/AppEnvironment.h"

#ifndef VOND_BUNDLE_VERSION
#define VOND_BUNDLE_VERSION "1.0.0"
#endif

namespace vond::platform {

DeviceIdiom Device::idiom() {
  return AppEnvironment::shared().deviceSetting() == "pad" ? DeviceIdiom::Pad : DeviceIdiom::Phone;
}

std::string Device::systemName() {
  struct utsname u;
  return ::uname(&u) == 0 ? std::string(u.sysname) : std::string("Linux");
}

namespace {
std::mutex gVersionMutex;
std::string gVersionForTests;  // guarded by gVersionMutex; "" = the kernel's
}  // namespace

void Device::setSystemVersionForTests(const std::string& version) {
  std::lock_guard<std::mutex> lock(gVersionMutex);
  gVersionForTests = version;
}

std::string Device::systemVersion() {
  {
    std::lock_guard<std::mutex> lock(gVersionMutex);
    if (!gVersionForTests.empty()) return gVersionForTests;
  }
  struct utsname u;
  return ::uname(&u) == 0 ? std::string(u.release) : std::string();
}

double Device::systemVersionNumber() {
  std::string v = systemVersion();
  size_t dot = v.find('.');
  // The cut comes after the digits behind the first dot, so "3.1.3" is read as 3.1. Without a dot
  // the whole text goes to strtod, which gives 0 for an empty one.
  size_t end = dot == std::string::npos ? std::string::npos : v.find_first_not_of("0123456789", dot + 1);
  return std::strtod(v.substr(0, end).c_str(), nullptr);
}

std::string Device::machineName() {
  struct utsname u;
  return ::uname(&u) == 0 ? std::string(u.machine) : std::string();
}

std::string Device::bundleVersion() {
  std::string v = VOND_BUNDLE_VERSION;
  size_t first = v.find('.');
  if (first == std::string::npos) return v;
  // "1.0.0" becomes "1.0"; with a single dot, substr gets npos and keeps everything.
  size_t second = v.find('.', first + 1);
  return v.substr(0, second);
}

std::string Device::buildNumber() { return VOND_BUNDLE_VERSION; }

}  // namespace vond::platform
