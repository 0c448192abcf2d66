#pragma once
// Hands a URL to the desktop to open (xdg-open). Only http, https and the
// store's scheme are handed on; tests record the URLs instead.
#include <string>
#include <vector>

namespace vond::platform {

constexpr const char* kStoreScheme = "itms-apps";

// True when the URL was handed on (or recorded).
bool openURL(const std::string& url);
bool canOpenURL(const std::string& url);  // the scheme is one that is handed on

void setRecordingForTests(bool on);
std::vector<std::string> recordedURLs();
void clearRecordedURLs();

}  // namespace vond::platform
