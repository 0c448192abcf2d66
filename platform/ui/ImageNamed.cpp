/*
 * Finds image files, loads them at the scale their file name stands for and keeps named ones in a
 * map shared under a mutex. Both lookups go through load, which tries the candidate paths in
 * order; only imageNamed reads or fills the map.
 */
#include "platform/ui/ImageNamed.h"

#include <filesystem>
#include <map>
#include <mutex>

#include "platform/ui/Screen.h"
#include "platform/core/Localized.h"
#include "platform/core/Log.h"

namespace vond::platform {
namespace fs = std::filesystem;

namespace {

std::mutex gMutex;
std::map<std::pair<std::string, double>, Image> gCache;

// Paths to try, best first: "@2x" on scale 2, then the plain file; ".png"
// added when the name has no extension.
std::vector<std::pair<fs::path, double>> candidates(const fs::path& base, double scale) {
  fs::path p = base;
  if (!p.has_extension()) p += ".png";
  std::vector<std::pair<fs::path, double>> out;
  if (scale >= 2) {
    fs::path hi = p.parent_path() / (p.stem().string() + "@2x" + p.extension().string());
    out.push_back({hi, 2.0});
  }
  out.push_back({p, 1.0});
  return out;
}

Image load(const fs::path& base, double scale) {
  for (auto& [path, s] : candidates(base, scale)) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) continue;
    Image img = Image::fromFile(path);
    // A file that exists but cannot be decoded falls through to the next candidate.
    if (!img.isNull()) return img.withScale(s);
  }
  return {};
}

}  // namespace

Image imageNamed(const std::string& name) {
  if (name.empty() || name.find("..") != std::string::npos) {
    vlog("image not found: %s", name.c_str());
    return {};
  }
  double scale = Screen::main().scale();
  {
    std::lock_guard lock(gMutex);
    auto it = gCache.find({name, scale});
    if (it != gCache.end()) return it->second;
  }
  // Loaded without the lock, so other lookups need not wait for the file. Two threads may load the
  // same image; the later store wins.
  Image img = load(resourceRoot() / name, scale);
  // Misses are not cached, so a file added later is found.
  if (img.isNull()) {
    vlog("image not found: %s", name.c_str());
    return img;
  }
  std::lock_guard lock(gMutex);
  gCache[{name, scale}] = img;
  return img;
}

Image imageWithContentsOfFile(const std::string& path) {
  Image img = load(path, Screen::main().scale());
  if (img.isNull()) vlog("image not found: %s", path.c_str());
  return img;
}

void clearImageCache() {
  std::lock_guard lock(gMutex);
  gCache.clear();
}

}  // namespace vond::platform
