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
  // Empties a folder (made when missing) but for what this process still
  // uses inside it, which stays as it is: the files it holds open (a
  // transfer writing or reading one) with the folders on the way to them,
  // and its own temporary files (a write or download not yet in place).
  static void emptyDirectoryKeepingFilesInUse(const std::filesystem::path& dir);
  static bool copyItem(const std::filesystem::path& from, const std::filesystem::path& to);
  // A hard link at `to` of the file at `from`: the same bytes at no cost.
  // Where no link can be made (another file system, one without hard links,
  // a folder) a copy as copyItem makes it. Like copyItem, it never replaces
  // what is at `to`, and the name appears whole or not at all. The two names
  // may then share one file: use it only for files that are never written in
  // place (replaced by a rename, or removed), or a write to one shows through
  // the other.
  static bool linkOrCopyItem(const std::filesystem::path& from, const std::filesystem::path& to);
  // Rename, or copy and remove when the two are on different devices.
  // Neither ever replaces what is at `to`; a copy is made under a temporary
  // name and renamed into place, so no half copy ever has the final name.
  static bool moveItem(const std::filesystem::path& from, const std::filesystem::path& to);
  static int64_t fileSize(const std::filesystem::path& p);  // 0 when missing
  static int64_t treeSize(const std::filesystem::path& p);  // all regular files below p
  // Temporary file (see below), fsync, rename. mode -1 keeps the mode of the
  // file being replaced (0644 for a new one).
  static bool writeAtomically(const std::filesystem::path& p, std::string_view bytes, int mode = -1);

  // Temporary files: the one way to write a file that takes its final name
  // only when whole. One lives in AppEnvironment::temporaryFolderFor(the
  // final path) (the home's private tmp/ for a path under the home) and is
  // named ".vond-<pid>-<random>" after the process that writes it.
  //
  // A new empty file (mode 0600) opened for writing; -1 with errno set.
  static int createTemporaryFile(const std::filesystem::path& finalPath, std::filesystem::path* temp);
  // A fresh name for a temporary file or folder, not created.
  static std::filesystem::path temporaryPathFor(const std::filesystem::path& finalPath);
  // The process id in a temporary name; 0 for any other name.
  static int temporaryNameOwner(std::string_view name);
  // Removes from `folder` the temporary files and folders whose process is
  // gone (never this process's own); how many were removed.
  static int sweepTemporaryFiles(const std::filesystem::path& folder);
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
