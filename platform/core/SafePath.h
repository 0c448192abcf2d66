#pragma once
// The one way to build a local path from a name that came from outside (a
// file or folder name from the service, a user name).
#include <filesystem>
#include <optional>
#include <string_view>

namespace vond::platform {

// True for a single usable path component: not empty, not "." or "..", no
// "/" or NUL, at most 255 bytes.
bool isSafeName(std::string_view name);

// root/name, or nullopt (with a log line) when root is empty or relative,
// the name is not a safe component or the result would leave root (also
// through a symbolic link already present at root/name).
std::optional<std::filesystem::path> safeJoin(const std::filesystem::path& root,
                                              std::string_view name);
// root/a/b/c for a relative path whose every component is checked as above.
std::optional<std::filesystem::path> safeJoinRelative(const std::filesystem::path& root,
                                                      std::string_view relativePath);

}  // namespace vond::platform
