/*
 * Wraps file-system calls so that failure comes back as a value. Whole-file writes and copies are
 * built under a temporary name and then renamed, so the final name doesn't show half-written
 * content. The process id in a temporary name lets the sweep find leftovers of dead processes and
 * lets folder emptying spare this process's own work. Copies, links and moves refuse a name that
 * is taken, whereas writeAtomically replaces the file. AppendFile is separate: it owns one stdio
 * stream and appends to it.
 */
#include "platform/core/FileManager.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "platform/core/AppEnvironment.h"
#include "platform/core/Log.h"
#include "platform/core/PosixIo.h"

namespace vond::platform {

namespace fs = std::filesystem;

namespace {

// The maker and the parser of temporary names share this prefix; if they differed, leftovers would
// no longer be recognized.
constexpr std::string_view kTemporaryPrefix = ".vond-";

std::string temporaryStem() { return std::string(kTemporaryPrefix) + std::to_string(::getpid()) + "-"; }

// One rename that never replaces what is at `to`.
bool renameNoReplace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // These two codes mean the flag isn't supported. Other errors are final and stay in errno, where
  // callers tell EEXIST and EXDEV apart.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without no-replace renames: a hard link fails the same way
  // when the name is taken; a folder can only be checked first.
  struct stat st {};
  if (::lstat(from.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
  }
  struct stat taken {};
  if (::lstat(to.c_str(), &taken) == 0) {
    errno = EEXIST;
    return false;
  }
  return ::rename(from.c_str(), to.c_str()) == 0;
}

// Signal 0 delivers nothing and only tests the pid. EPERM means the process exists under another
// user, so only ESRCH counts as gone.
bool processIsGone(int pid) { return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }

}  // namespace

int FileManager::createTemporaryFile(const fs::path& finalPath, fs::path* temp) {
  fs::path dir = AppEnvironment::shared().temporaryFolderFor(finalPath);
  std::string tmpl = ((dir.empty() ? fs::path(".") : dir) / (temporaryStem() + "XXXXXX")).string();
  // mkostemp writes the chosen characters over the X's, so tmpl holds the real path afterwards.
  int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd >= 0 && temp) *temp = tmpl;
  return fd;
}

fs::path FileManager::temporaryPathFor(const fs::path& finalPath) {
  // One generator per thread needs no lock.
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  char random[24];
  std::snprintf(random, sizeof random, "%016llx", static_cast<unsigned long long>(rng()));
  return AppEnvironment::shared().temporaryFolderFor(finalPath) / (temporaryStem() + random);
}

int FileManager::temporaryNameOwner(std::string_view name) {
  if (name.substr(0, kTemporaryPrefix.size()) != kTemporaryPrefix) return 0;
  name.remove_prefix(kTemporaryPrefix.size());
  int pid = 0;
  size_t i = 0;
  for (; i < name.size() && i < 10 && name[i] >= '0' && name[i] <= '9'; ++i) pid = pid * 10 + (name[i] - '0');
  // The pid must be followed by a dash and at least one more character: ".vond-4321-a1" gives
  // 4321, ".vond-4321-" gives 0.
  if (i == 0 || i >= name.size() || name[i] != '-' || i + 1 == name.size()) return 0;
  return pid;
}

int FileManager::sweepTemporaryFiles(const fs::path& folder) {
  // Names are collected first and removed after the listing is closed, so the folder doesn't
  // change while it is read.
  std::vector<std::string> stale;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(d)) {
      int owner = temporaryNameOwner(e->d_name);
      // A process that is still running may be writing it (a pid taken again
      // by another process keeps a stale file until a later start).
      if (owner > 0 && owner != ::getpid() && processIsGone(owner)) stale.emplace_back(e->d_name);
    }
    ::closedir(d);
  }
  int removed = 0;
  for (const std::string& name : stale) {
    std::error_code ec;
    fs::remove_all(folder / name, ec);
    if (!ec) ++removed;
  }
  if (removed > 0) vlog("removed %d temporary files left in %s by earlier runs", removed, folder.c_str());
  return removed;
}

bool FileManager::exists(const fs::path& p) {
  std::error_code ec;
  // The link itself is examined, not its target, so a dangling link still counts as a taken name.
  return fs::exists(fs::symlink_status(p, ec));
}

bool FileManager::isDirectory(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

bool FileManager::createDirectories(const fs::path& p) {
  std::error_code ec;
  fs::create_directories(p, ec);
  // The outcome decides, not the error code: an existing folder is a success, a plain file at this
  // path is not.
  return fs::is_directory(p, ec);
}

bool FileManager::removeItem(const fs::path& p) {
  std::error_code ec;
  fs::remove_all(p, ec);
  if (ec) vlog("cannot remove %s: %s", p.c_str(), ec.message().c_str());
  // A path that was missing from the start also gives true.
  return !exists(p);
}

namespace {

// The files this process has open, from /proc/self/fd (none where it is
// missing).
std::vector<fs::path> openFiles() {
  std::vector<fs::path> out;
  std::error_code ec;
  for (fs::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec)) {
    // A separate error code lets the loop go on when a descriptor is closed during the listing.
    // Pipes and sockets have targets such as "pipe:[123]", which aren't absolute and are dropped.
    std::error_code lc;
    fs::path target = fs::read_symlink(it->path(), lc);
    if (!lc && target.is_absolute()) out.push_back(target.lexically_normal());
  }
  return out;
}

bool holdsOpenFile(const fs::path& entry, const std::vector<fs::path>& open) {
  std::string prefix = entry.lexically_normal().string();
  for (const auto& f : open) {
    const std::string& s = f.native();
    // The slash check matches whole components: "/a/b" holds "/a/b/c" but not "/a/bc".
    if (s == prefix || (s.size() > prefix.size() && s.compare(0, prefix.size(), prefix) == 0 && s[prefix.size()] == '/'))
      return true;
  }
  return false;
}

void emptyKeeping(const fs::path& dir, const std::vector<fs::path>& open) {
  std::error_code ec;
  const int self = static_cast<int>(::getpid());
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& entry = it->path();
    // A temporary file may be closed and still await its rename, so the list of open files alone
    // would not protect it.
    if (FileManager::temporaryNameOwner(entry.filename().string()) == self) continue;
    // An entry with nothing open in it goes as a whole. A folder with an open file somewhere below
    // is entered instead, and the open file itself is left alone.
    if (!holdsOpenFile(entry, open)) {
      FileManager::removeItem(entry);
    } else if (fs::is_directory(fs::symlink_status(entry, ec))) {
      emptyKeeping(entry, open);
    }
  }
}

}  // namespace

void FileManager::emptyDirectoryKeepingFilesInUse(const fs::path& dir) {
  std::error_code ec;
  // The paths from /proc have their links resolved, so the folder's must be too; otherwise the
  // comparison would miss open files and they would be removed.
  fs::path real = fs::weakly_canonical(dir, ec);
  if (ec) real = dir;
  emptyKeeping(real, openFiles());
  createDirectories(real);
}

bool FileManager::copyItem(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  // This check only saves a useless copy; the rename below settles the case where the name is
  // taken meanwhile.
  if (exists(to)) return false;  // never overwrites
  fs::path temp = temporaryPathFor(to);
  fs::copy(from, temp, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
  if (ec) {
    vlog("cannot copy %s to %s: %s", from.c_str(), to.c_str(), ec.message().c_str());
    removeItem(temp);
    return false;
  }
  if (!renameNoReplace(temp, to)) {
    // errno is read before removeItem, whose own calls could change it. A taken name is an
    // ordinary refusal and isn't logged.
    if (errno != EEXIST) vlog("cannot copy %s to %s: %s", from.c_str(), to.c_str(), std::strerror(errno));
    removeItem(temp);
    return false;
  }
  return true;
}

bool FileManager::linkOrCopyItem(const fs::path& from, const fs::path& to) {
  if (::link(from.c_str(), to.c_str()) == 0) return true;
  if (errno == EEXIST) return false;  // never overwrites
  return copyItem(from, to);
}

bool FileManager::moveItem(const fs::path& from, const fs::path& to) {
  if (!exists(from) || exists(to)) return false;
  if (renameNoReplace(from, to)) return true;
  // A copy helps only when the two paths are on different file systems.
  if (errno != EXDEV) {
    if (errno != EEXIST) vlog("cannot move %s to %s: %s", from.c_str(), to.c_str(), std::strerror(errno));
    return false;
  }
  // Another file system: a copy (whole before it takes the name), then the
  // source goes.
  if (!copyItem(from, to)) return false;
  // Removing the source last means a failed copy leaves it untouched.
  removeItem(from);
  return true;
}

int64_t FileManager::fileSize(const fs::path& p) {
  struct stat st;
  if (::stat(p.c_str(), &st) != 0) return 0;
  return static_cast<int64_t>(st.st_size);
}

int64_t FileManager::treeSize(const fs::path& p) {
  std::error_code ec;
  // A link isn't followed: given as the path itself, it counts as 0.
  if (!fs::is_directory(fs::symlink_status(p, ec))) {
    return fs::is_regular_file(fs::symlink_status(p, ec)) ? fileSize(p) : 0;
  }
  int64_t total = 0;
  for (fs::recursive_directory_iterator it(p, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    // is_regular_file follows links, so the second test keeps a linked file from being counted.
    if (it->is_regular_file(ec) && !it->is_symlink(ec)) {
      auto s = it->file_size(ec);
      if (!ec) total += static_cast<int64_t>(s);
      ec.clear();
    }
  }
  return total;
}

bool FileManager::writeAtomically(const fs::path& p, std::string_view bytes, int mode) {
  struct stat st;
  mode_t m = 0644;
  // An explicit mode wins over that of the file being replaced.
  if (mode >= 0) {
    m = static_cast<mode_t>(mode) & 07777;
  } else if (::stat(p.c_str(), &st) == 0) {
    m = st.st_mode & 07777;  // a private file stays private
  }
  fs::path temp;
  int fd = createTemporaryFile(p, &temp);
  if (fd < 0) {
    vlog("cannot write %s: %s", p.c_str(), std::strerror(errno));
    return false;
  }
  ::fchmod(fd, m);
  // The bytes must reach the disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  bool ok = writeFully(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
  // The descriptor is closed even after a failed write, and an error from close counts as a failed
  // write too.
  ok = (::close(fd) == 0) && ok;
  if (ok && ::rename(temp.c_str(), p.c_str()) != 0) ok = false;
  if (!ok) {
    vlog("cannot write %s: %s", p.c_str(), std::strerror(errno));
    ::unlink(temp.c_str());
    return false;
  }
  // The rename itself is made durable with the folder.
  int dfd = ::open(p.parent_path().empty() ? "." : p.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The new content is already in place, so a failure to sync the folder doesn't change the
  // result.
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

std::optional<std::string> FileManager::readFile(const fs::path& p) {
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  // An empty file gives an empty string, distinct from the nullopt of a failed read.
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      // A read interrupted by a signal is simply repeated.
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

std::vector<std::string> FileManager::contentsOfDirectory(const fs::path& p) {
  std::vector<std::string> names;
  std::error_code ec;
  // The order is whatever the file system gives, and an unreadable folder yields no names.
  for (fs::directory_iterator it(p, ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  return names;
}

std::string FileManager::displayName(const fs::path& p) {
  // A trailing slash leaves an empty last component, so "/a/b/" is first reduced to "/a/b" and
  // gives "b". The root has no name and comes back as it is.
  fs::path n = p;
  while (!n.empty() && n.filename().empty() && n != n.root_path()) n = n.parent_path();
  std::string name = n.filename().string();
  return name.empty() ? p.string() : name;
}

AppendFile& AppendFile::operator=(AppendFile&& o) noexcept {
  // Without this test, assigning an object to itself would close its stream and lose it.
  if (this != &o) {
    close();
    f_ = o.f_;
    // The source gives up the stream, so its destructor doesn't close it a second time.
    o.f_ = nullptr;
  }
  return *this;
}

bool AppendFile::open(const fs::path& p) {
  // Reopening lets go of the earlier stream first, even if the new file can't be opened.
  close();
  f_ = std::fopen(p.c_str(), "ab");
  if (!f_) vlog("cannot open %s: %s", p.c_str(), std::strerror(errno));
  return f_ != nullptr;
}

bool AppendFile::write(std::string_view bytes) {
  if (!f_) return false;
  // True means stdio took all the bytes; they may still be in its buffer until flush or close.
  return std::fwrite(bytes.data(), 1, bytes.size(), f_) == bytes.size();
}

bool AppendFile::flush() { return f_ && std::fflush(f_) == 0; }

void AppendFile::close() {
  if (f_) {
    std::fclose(f_);
    // Clearing the pointer makes a repeated close harmless, which open and the destructor rely on.
    f_ = nullptr;
  }
}

}  // namespace vond::platform
