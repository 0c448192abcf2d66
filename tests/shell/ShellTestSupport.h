#pragma once
// Shared helpers of the shell's application tests: the toasts shown over a
// view, the requests the stand-in saw on a path, and a screen factory that
// records what the shell asked of it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/core/Localized.h"
#include "shell/ToastAlertViewEx.h"
#include "shell/VondScreenFactory.h"
#include "tests/support/AppHarness.h"
#include "tests/support/TestService.h"

namespace vond::test {

// A moment "at" a deadline is taken a microsecond after it: the virtual
// clock counts from real time, so sums of steps can fall a rounding step short.
constexpr double kJustAfter = 1e-6;

// The texts of the message toasts shown over `view` now.
inline std::vector<std::string> toastTexts(const std::shared_ptr<View>& view) {
  std::vector<std::string> out;
  if (!view) return out;
  for (auto& v : view->subviews())
    if (auto t = std::dynamic_pointer_cast<ToastAlertViewEx>(v))
      if (t->labelMsg()) out.push_back(t->labelMsg()->text());
  return out;
}

inline std::shared_ptr<ToastAlertViewEx> toastWithText(const std::shared_ptr<View>& view,
                                                       const std::string& text) {
  if (!view) return nullptr;
  for (auto& v : view->subviews())
    if (auto t = std::dynamic_pointer_cast<ToastAlertViewEx>(v))
      if (t->labelMsg() && t->labelMsg()->text() == text) return t;
  return nullptr;
}

inline std::vector<TestService::LogEntry> requestsTo(TestService& svc, const std::string& path) {
  std::vector<TestService::LogEntry> out;
  for (auto& e : svc.requestLog())
    if (e.path == path) out.push_back(e);
  return out;
}

// Records the tab roots the shell asks for; answers placeholders.
class RecordingScreens : public VondScreenFactory {
 public:
  struct Folder {
    std::string id, localPath;
    int partition = -1;
    std::optional<int> type;
  };
  std::vector<Folder> folders;
  int uploadLists = 0, downloadLists = 0;
  std::shared_ptr<platform::ViewController> cloudFolderScreen(const std::string& id,
                                                              const std::string& path,
                                                              int partition,
                                                              std::optional<int> type) override {
    folders.push_back({id, path, partition, type});
    return VondScreenFactory::cloudFolderScreen(id, path, partition, type);
  }
  std::shared_ptr<platform::ViewController> uploadListScreen() override {
    ++uploadLists;
    return VondScreenFactory::uploadListScreen();
  }
  std::shared_ptr<platform::ViewController> downloadListScreen() override {
    ++downloadLists;
    return VondScreenFactory::downloadListScreen();
  }
};

// Installs a recording factory for the test's duration.
struct InstalledScreens {
  std::shared_ptr<RecordingScreens> screens = std::make_shared<RecordingScreens>();
  InstalledScreens() { VondScreenFactory::install(screens); }
  ~InstalledScreens() { VondScreenFactory::install(nullptr); }
};

}  // namespace vond::test
