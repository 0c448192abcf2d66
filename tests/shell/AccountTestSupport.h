#pragma once
// Shared pieces of the account screens' tests: the analytics events a test
// sent, and the text of the message toast a screen shows.
#include <string>
#include <utility>
#include <vector>

#include "platform/core/FileManager.h"
#include "platform/media/Analytics.h"
#include "platform/ui/View.h"
#include "shell/ToastAlertViewEx.h"

namespace vond::test {

// The events written to the analytics log since it was made, as
// (name, label) in order; "" for an event without a label.
class AnalyticsEvents {
 public:
  AnalyticsEvents() : start_(read().size()) {}
  std::vector<std::pair<std::string, std::string>> sent() const {
    std::vector<std::pair<std::string, std::string>> out;
    std::string added = read().substr(std::min(start_, read().size()));
    size_t pos = 0;
    while ((pos = added.find("\"name\":", pos)) != std::string::npos) {
      size_t eol = added.find('\n', pos);
      std::string line =
          added.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
      out.emplace_back(field(line, "\"name\":"), field(line, "\"label\":"));
      pos += 7;
    }
    return out;
  }

 private:
  static std::string read() {
    return platform::FileManager::readFile(platform::Analytics::shared().logFile()).value_or("");
  }
  // The quoted value after a key ("" when absent); the texts used here hold no escapes.
  static std::string field(const std::string& line, const std::string& key) {
    size_t k = line.find(key);
    if (k == std::string::npos) return "";
    size_t open = line.find('"', k + key.size());
    size_t close = line.find('"', open + 1);
    return line.substr(open + 1, close - open - 1);
  }
  size_t start_;
};

// The message of the topmost toast in the view ("" when none shows).
inline std::string toastText(const platform::View& parent) {
  const auto& subs = parent.subviews();
  for (auto it = subs.rbegin(); it != subs.rend(); ++it)
    if (auto toast = std::dynamic_pointer_cast<ToastAlertViewEx>(*it))
      if (toast->labelMsg()) return toast->labelMsg()->text();
  return "";
}

}  // namespace vond::test
