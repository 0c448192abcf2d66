#pragma once
// Shared bits of the media tests: a temporary folder and log capture.
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "tests/platform/TempDir.h"
#include "platform/core/Log.h"

namespace vond::testing_media {

class TempDir : public test::TempDir {
 public:
  TempDir() : test::TempDir("media") {}
};

// Collects vlog lines while alive.
class LogCapture {
 public:
  LogCapture() {
    platform::setLogSink([this](const std::string& line) {
      std::lock_guard<std::mutex> lock(mutex_);
      lines_.push_back(line);
    });
  }
  ~LogCapture() { platform::setLogSink(nullptr); }
  bool contains(const std::string& text) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& l : lines_) {
      if (l.find(text) != std::string::npos) return true;
    }
    return false;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace vond::testing_media
