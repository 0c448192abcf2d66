#pragma once
// Facts about the device and the application bundle.
#include <string>

namespace vond::platform {

enum class DeviceIdiom { Phone, Pad };

class Device {
 public:
  // Phone unless the VOND_DEVICE setting says "pad".
  static DeviceIdiom idiom();
  static bool isPad() { return idiom() == DeviceIdiom::Pad; }
  static bool isPhone() { return idiom() == DeviceIdiom::Phone; }
  static std::string systemName();     // "Linux"
  static std::string systemVersion();  // the kernel release, e.g. "6.1.0-13-amd64"
  // The leading "major.minor" of systemVersion() as a number (e.g. 6.1).
  static double systemVersionNumber();
  // Tests stand in another system's version ("3.1.3"); "" gives the
  // kernel's release again. Any thread.
  static void setSystemVersionForTests(const std::string& version);
  static std::string machineName();    // uname's machine field, e.g. "x86_64"
  static std::string bundleVersion();  // "major.minor" of the project version
  static std::string buildNumber();    // the whole project version
};

}  // namespace vond::platform
