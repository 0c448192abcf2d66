/*
 * Joins names onto an absolute root folder, or gives nullopt with a log line when the result would
 * leave it. The text is first checked component by component without touching the disk. Then root
 * and result are both resolved through symbolic links and compared. The single-name join adds a
 * check of its own and hands over to the relative one.
 */
#include "platform/core/SafePath.h"

#include <string>
#include <system_error>

#include "platform/core/Log.h"

namespace vond::platform {

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxNameBytes = 255;

// Log form of a name: control bytes become "?", so a newline cannot split the log line, and bytes
// past 64 are cut.
std::string printable(std::string_view name) {
  std::string out;
  for (char c : name.substr(0, 64)) {
    unsigned char u = static_cast<unsigned char>(c);
    out += (u < 0x20 || u == 0x7f) ? '?' : c;
  }
  if (name.size() > 64) out += "...";
  return out;
}

// Both made absolute and normal; true when `p` is root or below it.
bool isUnder(const fs::path& root, const fs::path& p) {
  auto r = root.begin(), re = root.end();
  auto q = p.begin(), qe = p.end();
  for (; r != re; ++r, ++q) {
    if (r->empty()) continue;  // a trailing separator
    // Whole components are compared, so /data/ab does not count as under /data/a, as it would in a
    // string prefix test.
    if (q == qe || *r != *q) return false;
  }
  return true;
}

fs::path canonicalRoot(const fs::path& root) {
  std::error_code ec;
  fs::path abs = fs::absolute(root, ec);
  if (ec) abs = root;
  // Links are resolved in the part that exists and the rest is kept, so a file still to be created
  // can be checked.
  fs::path c = fs::weakly_canonical(abs, ec);
  return (ec ? abs : c).lexically_normal();
}

}  // namespace

bool isSafeName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.size() > kMaxNameBytes) return false;
  return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::optional<fs::path> safeJoinRelative(const fs::path& root, std::string_view relativePath) {
  // An empty or relative root would put the result under whatever the
  // process's current folder happens to be.
  if (root.empty() || !root.is_absolute()) {
    vlog("refusing the path name \"%s\" under the folder \"%s\": not an absolute folder",
         printable(relativePath).c_str(), printable(root.string()).c_str());
    return std::nullopt;
  }
  if (relativePath.empty()) {
    vlog("refusing an empty path name under %s", root.c_str());
    return std::nullopt;
  }
  if (relativePath.find('\0') != std::string_view::npos) {
    vlog("refusing a path name holding NUL under %s", root.c_str());
    return std::nullopt;
  }
  fs::path out = root;
  size_t start = 0;
  while (start <= relativePath.size()) {
    size_t end = relativePath.find('/', start);
    if (end == std::string_view::npos) end = relativePath.size();
    std::string_view part = relativePath.substr(start, end - start);
    // Empty components fail here too, so "/a", "a//b" and "a/" are refused; in "a/" start reaches
    // size() and yields a last empty part.
    if (!isSafeName(part)) {
      vlog("refusing the path name \"%s\" under %s", printable(relativePath).c_str(), root.c_str());
      return std::nullopt;
    }
    out /= std::string(part);
    start = end + 1;
    if (end == relativePath.size()) break;
  }
  // A symbolic link already in place could still lead elsewhere.
  fs::path base = canonicalRoot(root);
  fs::path resolved = canonicalRoot(out);
  if (!isUnder(base, resolved)) {
    vlog("refusing the path name \"%s\": it leads out of %s", printable(relativePath).c_str(), root.c_str());
    return std::nullopt;
  }
  return out;
}

std::optional<fs::path> safeJoin(const fs::path& root, std::string_view name) {
  // Without this test "a/b" would be accepted as two components.
  if (!isSafeName(name)) {
    vlog("refusing the name \"%s\" under %s", printable(name).c_str(), root.c_str());
    return std::nullopt;
  }
  return safeJoinRelative(root, name);
}

}  // namespace vond::platform
