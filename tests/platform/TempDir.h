#pragma once
// A private folder under the system's temporary directory ("vond-<tag>-XXXXXX"),
// removed with everything in it when the object goes.
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace vond::test {

class TempDir {
 public:
  explicit TempDir(const char* tag = "test") {
    std::string tmpl =
        (std::filesystem::temp_directory_path() / ("vond-" + std::string(tag) + "-XXXXXX")).string();
    if (::mkdtemp(tmpl.data())) path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) {
      // Restore permissions a test may have taken away, so removal works.
      std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
      std::filesystem::remove_all(path_, ec);
    }
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace vond::test
