#pragma once
// File operations that report failure by their result instead of throwing.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vond::platform {

class FileManager {
 public:
  static bool exists(const std::filesystem::path& p);
  static bool isDirectory(const std::filesystem::path& p);
  static bool createDirectories(const std::filesystem::path& p);  // true when it exists afterwards
  static bool removeItem(const std::filesystem::path& p);  // a tree; true when nothing is left
  // Empties a folder (made when missing) but for what this process holds
  // open inside it (a file a transfer is still writing or reading, and the
  // folders on the way to it), which stays as it is.
  static void emptyDirectoryKeepingOpenFiles(const std::filesystem::path& dir);
  static bool copyItem(const std::filesystem::path& from, const std::filesystem::path& to);
  // Rename, or copy and remove when the two are on different devices.
  static bool moveItem(const std::filesystem::path& from, const std::filesystem::path& to);
  static int64_t fileSize(const std::filesystem::path& p);  // 0 when missing
  static int64_t treeSize(const std::filesystem::path& p);  // all regular files below p
  // Temporary file beside the target, fsync, rename. mode -1 keeps the mode
  // of the file being replaced (0644 for a new one).
  static bool writeAtomically(const std::filesystem::path& p, std::string_view bytes, int mode = -1);
  static std::optional<std::string> readFile(const std::filesystem::path& p);
  static std::vector<std::string> contentsOfDirectory(const std::filesystem::path& p);
  static std::string displayName(const std::filesystem::path& p);  // last component
};

// An open file that writes are appended to.
class AppendFile {
 public:
  AppendFile() = default;
  explicit AppendFile(const std::filesystem::path& p) { open(p); }
  ~AppendFile() { close(); }
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;
  AppendFile(AppendFile&& o) noexcept : f_(o.f_) { o.f_ = nullptr; }
  AppendFile& operator=(AppendFile&& o) noexcept;

  bool open(const std::filesystem::path& p);  // creates the file when missing
  bool isOpen() const { return f_ != nullptr; }
  bool write(std::string_view bytes);
  bool flush();
  void close();

 private:
  std::FILE* f_ = nullptr;
};

}  // namespace vond::platform
