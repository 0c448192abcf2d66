#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>

#include "platform/core/AppEnvironment.h"
#include "tests/platform/CoreTestSupport.h"
#include "platform/core/FileManager.h"
#include "platform/core/Log.h"
#include "platform/core/SafePath.h"

namespace vond {
namespace {

namespace fs = std::filesystem;
using platform::AppendFile;
using platform::AppEnvironment;
using platform::FileManager;

class FileManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = test::makeTempDir("files"); }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(FileManagerTest, TreeOperations) {
  fs::path tree = dir_ / "a" / "b" / "c";
  ASSERT_TRUE(FileManager::createDirectories(tree));
  EXPECT_TRUE(FileManager::createDirectories(tree));  // already there
  EXPECT_TRUE(FileManager::isDirectory(tree));
  ASSERT_TRUE(FileManager::writeAtomically(tree / "f.bin", std::string(1000, 'x')));
  ASSERT_TRUE(FileManager::writeAtomically(dir_ / "a" / "g.bin", "12345"));
  EXPECT_EQ(FileManager::fileSize(tree / "f.bin"), 1000);
  EXPECT_EQ(FileManager::fileSize(dir_ / "none"), 0);
  EXPECT_EQ(FileManager::treeSize(dir_ / "a"), 1005);
  EXPECT_EQ(FileManager::treeSize(dir_ / "a" / "g.bin"), 5);

  ASSERT_TRUE(FileManager::copyItem(dir_ / "a", dir_ / "copy"));
  EXPECT_EQ(FileManager::readFile(dir_ / "copy" / "b" / "c" / "f.bin"), std::string(1000, 'x'));
  EXPECT_FALSE(FileManager::copyItem(dir_ / "a", dir_ / "copy"));  // never overwrites

  ASSERT_TRUE(FileManager::moveItem(dir_ / "copy", dir_ / "moved"));
  EXPECT_FALSE(FileManager::exists(dir_ / "copy"));
  EXPECT_FALSE(FileManager::moveItem(dir_ / "copy", dir_ / "again"));  // source gone
  EXPECT_FALSE(FileManager::moveItem(dir_ / "moved", dir_ / "a"));     // target present

  EXPECT_TRUE(FileManager::removeItem(dir_ / "a"));
  EXPECT_FALSE(FileManager::exists(dir_ / "a"));
  EXPECT_TRUE(FileManager::removeItem(dir_ / "a"));  // nothing left is success
  EXPECT_EQ(FileManager::displayName(dir_ / "moved" / "b" / ""), "b");
  EXPECT_EQ(FileManager::displayName("/x/照片.JPG"), "照片.JPG");
}

TEST_F(FileManagerTest, EmptyingAFolderKeepsWhatThisProcessStillUses) {
  fs::path tmp = dir_ / "tmp";
  ASSERT_TRUE(FileManager::createDirectories(tmp / "busy" / "deep"));
  ASSERT_TRUE(FileManager::createDirectories(tmp / "idle"));
  for (const char* f : {"a.bin", "busy/other.bin", "idle/x.bin"})
    ASSERT_TRUE(FileManager::writeAtomically(tmp / f, "x"));
  AppendFile writing(tmp / "busy" / "deep" / "part.block");  // a transfer still writing
  ASSERT_TRUE(writing.write("partial"));
  // A download of this process, whole but not yet moved into place, and a
  // temporary file another process left.
  fs::path mine = tmp / (".vond-" + std::to_string(::getpid()) + "-123");
  fs::path other = tmp / (".vond-" + std::to_string(::getpid() + 1) + "-123");
  for (const auto& f : {mine, other}) ASSERT_TRUE(FileManager::writeAtomically(f, "t"));
  ASSERT_EQ(FileManager::temporaryNameOwner(mine.filename().string()), ::getpid());
  FileManager::emptyDirectoryKeepingFilesInUse(tmp);
  EXPECT_TRUE(FileManager::exists(tmp / "busy" / "deep" / "part.block"));
  EXPECT_TRUE(FileManager::exists(mine));
  EXPECT_FALSE(FileManager::exists(other));
  FileManager::removeItem(mine);
  EXPECT_FALSE(FileManager::exists(tmp / "busy" / "other.bin"));
  EXPECT_FALSE(FileManager::exists(tmp / "a.bin"));
  EXPECT_FALSE(FileManager::exists(tmp / "idle"));
  writing.close();
  FileManager::emptyDirectoryKeepingFilesInUse(tmp);
  EXPECT_TRUE(FileManager::isDirectory(tmp));
  EXPECT_TRUE(FileManager::contentsOfDirectory(tmp).empty());
  FileManager::removeItem(tmp);
  FileManager::emptyDirectoryKeepingFilesInUse(tmp);  // a missing folder is made
  EXPECT_TRUE(FileManager::isDirectory(tmp));
}

TEST_F(FileManagerTest, AtomicWriteReplacesWholeAndLeavesNoTemporaries) {
  fs::path f = dir_ / "state";
  ASSERT_TRUE(FileManager::writeAtomically(f, "first version"));
  ::chmod(f.c_str(), 0640);
  ASSERT_TRUE(FileManager::writeAtomically(f, "2"));
  EXPECT_EQ(FileManager::readFile(f), "2");
  struct stat st;
  ASSERT_EQ(::stat(f.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // the replaced file's mode is kept
  EXPECT_EQ(FileManager::contentsOfDirectory(dir_), std::vector<std::string>{"state"});
  // A folder that does not exist: failure, no exception.
  EXPECT_FALSE(FileManager::writeAtomically(dir_ / "no" / "such", "x"));
  EXPECT_EQ(FileManager::readFile(dir_ / "no" / "such"), std::nullopt);
}

TEST_F(FileManagerTest, AppendHandle) {
  fs::path f = dir_ / "log.txt";
  {
    AppendFile a(f);
    ASSERT_TRUE(a.isOpen());
    EXPECT_TRUE(a.write("one\n"));
  }
  AppendFile b;
  ASSERT_TRUE(b.open(f));
  EXPECT_TRUE(b.write("two\n"));
  EXPECT_TRUE(b.flush());
  EXPECT_EQ(FileManager::readFile(f), "one\ntwo\n");
  AppendFile moved = std::move(b);
  EXPECT_FALSE(b.isOpen());
  EXPECT_TRUE(moved.isOpen());
  AppendFile bad(dir_ / "missing" / "x");
  EXPECT_FALSE(bad.isOpen());
  EXPECT_FALSE(bad.write("x"));
}

TEST_F(FileManagerTest, MoveAcrossFileSystems) {
  // /dev/shm is a tmpfs on Linux: a rename from the temporary folder fails
  // with EXDEV there and the copy fallback runs.
  std::string tmpl = "/dev/shm/vond-move-XXXXXX";
  if (!fs::is_directory("/dev/shm") || ::mkdtemp(tmpl.data()) == nullptr) GTEST_SKIP() << "no /dev/shm";
  fs::path other(tmpl);
  ASSERT_TRUE(FileManager::createDirectories(dir_ / "src" / "sub"));
  ASSERT_TRUE(FileManager::writeAtomically(dir_ / "src" / "sub" / "f", "body"));
  EXPECT_TRUE(FileManager::moveItem(dir_ / "src", other / "dst"));
  EXPECT_EQ(FileManager::readFile(other / "dst" / "sub" / "f"), "body");
  EXPECT_FALSE(FileManager::exists(dir_ / "src"));
  fs::remove_all(other);
}

// A file gets a second name of the same file; where no link can be made (a
// folder; another file system) a copy takes its place, whole.
TEST_F(FileManagerTest, LinkOrCopyLinksAFileAndCopiesWhereNoLinkCanBeMade) {
  auto inode = [](const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? st.st_ino : 0;
  };
  ASSERT_TRUE(FileManager::writeAtomically(dir_ / "video.mov", "the bytes"));
  ASSERT_TRUE(FileManager::linkOrCopyItem(dir_ / "video.mov", dir_ / "kept.mov"));
  EXPECT_EQ(inode(dir_ / "kept.mov"), inode(dir_ / "video.mov"));
  // The way our writers change a file (a rename over it) and removal leave
  // the other name as it was.
  ASSERT_TRUE(FileManager::writeAtomically(dir_ / "video.mov", "other bytes"));
  ASSERT_TRUE(FileManager::removeItem(dir_ / "video.mov"));
  EXPECT_EQ(FileManager::readFile(dir_ / "kept.mov"), "the bytes");
  EXPECT_FALSE(FileManager::linkOrCopyItem(dir_ / "video.mov", dir_ / "gone.mov"));  // no source
  EXPECT_FALSE(FileManager::exists(dir_ / "gone.mov"));

  // A folder cannot be linked: it is copied.
  ASSERT_TRUE(FileManager::createDirectories(dir_ / "folder"));
  ASSERT_TRUE(FileManager::writeAtomically(dir_ / "folder" / "f", "inside"));
  ASSERT_TRUE(FileManager::linkOrCopyItem(dir_ / "folder", dir_ / "folder-copy"));
  EXPECT_EQ(FileManager::readFile(dir_ / "folder-copy" / "f"), "inside");
  EXPECT_NE(inode(dir_ / "folder-copy" / "f"), inode(dir_ / "folder" / "f"));

  // Another file system (/dev/shm is a tmpfs): copied.
  std::string tmpl = "/dev/shm/vond-link-XXXXXX";
  if (!fs::is_directory("/dev/shm") || ::mkdtemp(tmpl.data()) == nullptr) GTEST_SKIP() << "no /dev/shm";
  const fs::path other(tmpl);
  EXPECT_TRUE(FileManager::linkOrCopyItem(dir_ / "kept.mov", other / "kept.mov"));
  EXPECT_EQ(FileManager::readFile(other / "kept.mov"), "the bytes");
  struct stat st {};
  EXPECT_TRUE(::stat((dir_ / "kept.mov").c_str(), &st) == 0 && st.st_nlink == 1);  // no link was made
  fs::remove_all(other);
}

// Names from outside: each must be refused, and nothing may appear outside
// the root.
TEST_F(FileManagerTest, SafeJoinRefusesHostileNames) {
  fs::path root = dir_ / "root";
  ASSERT_TRUE(FileManager::createDirectories(root));
  ASSERT_EQ(::symlink("/etc", (root / "link").c_str()), 0);
  std::vector<std::string> lines;
  platform::setLogSink([&](const std::string& l) { lines.push_back(l); });
  const std::string hostile[] = {
      "..", ".", "", "a/b", "/etc/passwd", std::string("a\0b", 3), std::string(300, 'n'),
      "../escape", "a/", "/", "..\\..", "link/passwd",
  };
  for (const std::string& name : hostile) {
    bool isBackslash = name == "..\\..";  // a plain name on this system
    bool viaLink = name == "link/passwd";
    auto single = platform::safeJoin(root, name);
    if (isBackslash) {
      ASSERT_TRUE(single);
      EXPECT_EQ(*single, root / name);
      continue;
    }
    EXPECT_FALSE(single) << name;
    auto relative = platform::safeJoinRelative(root, name);
    if (name == "a/b") {
      // Two plain components are a fine relative path, and stay inside.
      ASSERT_TRUE(relative);
      EXPECT_EQ(*relative, root / "a" / "b");
      continue;
    }
    EXPECT_FALSE(relative) << "relative: " << name << (viaLink ? " (through a link)" : "");
  }
  platform::setLogSink(nullptr);
  EXPECT_GE(lines.size(), 10u);  // each refusal says so
  std::set<std::string> outside;
  for (auto& n : FileManager::contentsOfDirectory(dir_)) outside.insert(n);
  EXPECT_EQ(outside, (std::set<std::string>{"root"}));
  std::set<std::string> inside;
  for (auto& n : FileManager::contentsOfDirectory(root)) inside.insert(n);
  EXPECT_EQ(inside, (std::set<std::string>{"link"}));
}

TEST_F(FileManagerTest, SafeJoinAcceptsOrdinaryNames) {
  fs::path root = dir_ / "root";
  const std::string ok[] = {"photo.JPG", "我的文档", "...", ".hidden", "a b", std::string(255, 'n'), "-rf"};
  for (const std::string& name : ok) {
    auto p = platform::safeJoin(root, name);
    ASSERT_TRUE(p) << name;
    EXPECT_EQ(*p, root / name);
  }
  auto nested = platform::safeJoinRelative(root, "alice/.thumbcache/x.png");
  ASSERT_TRUE(nested);
  EXPECT_EQ(*nested, root / "alice" / ".thumbcache" / "x.png");
  EXPECT_FALSE(platform::safeJoinRelative(root, "alice//x"));  // an empty component
  EXPECT_FALSE(platform::safeJoinRelative(root, "alice/../../x"));
}

// Each component on its own: ".." and "." are refused even where the whole
// path would stay inside the root, so the containment check is never the
// only guard.
TEST_F(FileManagerTest, EveryComponentIsCheckedEvenInsideTheRoot) {
  const struct {
    std::string name;
    bool safe;
  } names[] = {
      {"..", false}, {".", false}, {"", false}, {"a/b", false}, {std::string("a\0b", 3), false},
      {std::string(256, 'n'), false}, {std::string(255, 'n'), true}, {"...", true}, {"..a", true}, {".a", true},
  };
  for (const auto& n : names) EXPECT_EQ(platform::isSafeName(n.name), n.safe) << n.name;

  fs::path root = dir_ / "root";
  ASSERT_TRUE(FileManager::createDirectories(root / "a"));
  for (const char* inside : {"a/../b", "a/./b", "./b", "a/..", "a/b/../c"}) {
    EXPECT_FALSE(platform::safeJoinRelative(root, inside)) << inside;
  }
}

// A root that is empty or relative is refused: the result would depend on
// the process's current folder.
TEST_F(FileManagerTest, ARootThatIsEmptyOrRelativeIsRefused) {
  for (const char* root : {"", ".", "relative/dir", "../up"}) {
    EXPECT_FALSE(platform::safeJoin(root, "name")) << root;
    EXPECT_FALSE(platform::safeJoinRelative(root, "a/b")) << root;
  }
  EXPECT_TRUE(platform::safeJoin(dir_, "name"));
}

// No operation ever replaces what is at the target, also where the
// kernel's rename would (a regular file, an empty folder); both sides stay
// as they were.
TEST_F(FileManagerTest, MoveAndCopyOntoAnExistingTargetChangeNothing) {
  enum Kind { File, EmptyFolder };
  const struct {
    Kind from, to;
  } pairs[] = {{File, File}, {EmptyFolder, EmptyFolder}, {File, EmptyFolder}, {EmptyFolder, File}};
  auto make = [](const fs::path& p, Kind k, const std::string& body) {
    return k == File ? FileManager::writeAtomically(p, body) : FileManager::createDirectories(p);
  };
  auto same = [](const fs::path& p, Kind k, const std::string& body) {
    if (k == File) return FileManager::readFile(p) == body;
    return FileManager::isDirectory(p) && FileManager::contentsOfDirectory(p).empty();
  };
  int n = 0;
  for (const auto& c : pairs) {
    for (const auto& [name, op] : {std::pair{"move", &FileManager::moveItem}, std::pair{"copy", &FileManager::copyItem},
                                   std::pair{"link or copy", &FileManager::linkOrCopyItem}}) {
      SCOPED_TRACE(std::to_string(c.from) + "->" + std::to_string(c.to) + " " + name);
      fs::path from = dir_ / ("from" + std::to_string(n)), to = dir_ / ("to" + std::to_string(n));
      ++n;
      ASSERT_TRUE(make(from, c.from, "source body"));
      ASSERT_TRUE(make(to, c.to, "target body"));
      EXPECT_FALSE(op(from, to));
      EXPECT_TRUE(same(from, c.from, "source body"));
      EXPECT_TRUE(same(to, c.to, "target body"));
    }
  }
}

class AppEnvironmentTest : public test::TempHomeTest {
 protected:
  void TearDown() override {
    for (const char* v : {"VOND_LOGIN_URL", "VOND_FILE_URL", "VOND_NODE_URL", "VOND_CA_FILE", "VOND_DEVICE",
                          "VOND_ANALYTICS_KEY", "VOND_STORE_APP_ID", "VOND_SHARE_URL_2"})
      ::unsetenv(v);
    AppEnvironment::shared().reload();
    test::TempHomeTest::TearDown();
  }
};

TEST_F(AppEnvironmentTest, HomeFoldersAreCreatedUnderTheHome) {
  AppEnvironment& env = AppEnvironment::shared();
  EXPECT_EQ(env.home(), home_);
  EXPECT_EQ(env.documents(), home_ / "Documents");
  EXPECT_EQ(env.preferences(), home_ / "Library" / "Preferences");
  EXPECT_EQ(env.caches(), home_ / "Library" / "Caches");
  fs::path tmp = env.tmp();
  EXPECT_EQ(tmp, home_ / "tmp");
  for (const fs::path& p : {env.documents(), env.preferences(), env.caches(), tmp})
    EXPECT_TRUE(FileManager::isDirectory(p)) << p;
  struct stat st;
  ASSERT_EQ(::stat(tmp.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);  // private, not the shared system folder
}

// A file written under the home is written first in the home's private
// tmp/ (same file system), one written elsewhere beside its final name; the
// name says which process writes it.
TEST_F(AppEnvironmentTest, TemporaryFilesLiveInTheHomesTmpOrBesideTheTarget) {
  AppEnvironment& env = AppEnvironment::shared();
  const fs::path outside = test::makeTempDir("outside");
  const struct {
    fs::path finalPath, folder;
  } cases[] = {
      {env.documents() / "alice" / "x.jpg", env.tmp()},
      {env.preferences() / "settings.plist", env.tmp()},
      {outside / "x.jpg", outside},
  };
  ASSERT_TRUE(FileManager::createDirectories(env.documents() / "alice"));
  for (const auto& c : cases) {
    fs::path temp;
    int fd = FileManager::createTemporaryFile(c.finalPath, &temp);
    ASSERT_GE(fd, 0) << c.finalPath;
    ::close(fd);
    EXPECT_EQ(temp.parent_path(), c.folder) << c.finalPath;
    EXPECT_EQ(FileManager::temporaryNameOwner(temp.filename().string()), ::getpid());
    EXPECT_EQ(FileManager::temporaryPathFor(c.finalPath).parent_path(), c.folder);
    fs::remove(temp);
  }
  // Writes and copies leave nothing behind there.
  ASSERT_TRUE(FileManager::writeAtomically(env.documents() / "alice" / "x.jpg", "body"));
  ASSERT_TRUE(FileManager::copyItem(env.documents() / "alice", env.documents() / "bob"));
  EXPECT_EQ(FileManager::readFile(env.documents() / "bob" / "x.jpg"), "body");
  EXPECT_TRUE(FileManager::contentsOfDirectory(env.tmp()).empty());
  fs::remove_all(outside);
}

// What a process that is gone left in the home's tmp/ is removed at the
// first use of that home; files of this process, of a process still
// running and any other name stay.
TEST_F(AppEnvironmentTest, StartUpSweepsTheTemporaryFilesOfProcessesThatAreGone) {
  pid_t dead = ::fork();
  ASSERT_GE(dead, 0);
  if (dead == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
  const std::string gone = std::to_string(dead), self = std::to_string(::getpid()),
                    alive = std::to_string(::getppid());

  const fs::path other = test::makeTempDir("home");
  const fs::path tmp = other / "tmp";
  ASSERT_TRUE(FileManager::createDirectories(tmp / (".vond-" + gone + "-folder") / "inner"));
  for (const std::string& name : {".vond-" + gone + "-a1b2c3", ".vond-" + self + "-d4e5f6", ".vond-" + alive + "-g7h8i9",
                                  std::string("picked.jpg"), std::string(".vond-x-1"), ".vond-" + gone})
    ASSERT_TRUE(FileManager::writeAtomically(tmp / name, "partial"));

  ::setenv("VOND_HOME", other.c_str(), 1);
  AppEnvironment::shared().reload();
  AppEnvironment::shared().documents();  // the first use of this home
  std::set<std::string> left;
  for (auto& n : FileManager::contentsOfDirectory(tmp)) left.insert(n);
  EXPECT_EQ(left, (std::set<std::string>{".vond-" + self + "-d4e5f6", ".vond-" + alive + "-g7h8i9", "picked.jpg",
                                         ".vond-x-1", ".vond-" + gone}));
  // Later uses of the same home leave this process's running files alone.
  EXPECT_EQ(FileManager::sweepTemporaryFiles(tmp), 0);
  ::setenv("VOND_HOME", home_.c_str(), 1);
  AppEnvironment::shared().reload();
  fs::remove_all(other);
}

TEST_F(AppEnvironmentTest, FallsBackToXdgDataHome) {
  ::unsetenv("VOND_HOME");
  std::string oldXdg = getenv("XDG_DATA_HOME") ? getenv("XDG_DATA_HOME") : "";
  ::setenv("XDG_DATA_HOME", home_.c_str(), 1);
  AppEnvironment::shared().reload();
  EXPECT_EQ(AppEnvironment::shared().home(), home_ / "vond");
  if (oldXdg.empty()) ::unsetenv("XDG_DATA_HOME"); else ::setenv("XDG_DATA_HOME", oldXdg.c_str(), 1);
  ::setenv("VOND_HOME", home_.c_str(), 1);
  AppEnvironment::shared().reload();
}

TEST_F(AppEnvironmentTest, BuildSettingsHaveDefaultsAndEnvironmentOverrides) {
  AppEnvironment& env = AppEnvironment::shared();
  ::unsetenv("VOND_LOGIN_URL");
  ::unsetenv("VOND_FILE_URL");
  ::unsetenv("VOND_NODE_URL");
  env.reload();
  EXPECT_EQ(env.loginUrl().rfind("https://", 0), 0u);
  std::string file = env.fileUrl();
  EXPECT_EQ(file.substr(file.size() - 2), "/3");
  EXPECT_NE(env.nodeUrlPattern().find("%d"), std::string::npos);

  ::setenv("VOND_LOGIN_URL", "https://127.0.0.1:9443", 1);
  ::setenv("VOND_NODE_URL", "http://127.0.0.1:9000/n%d", 1);
  ::setenv("VOND_CA_FILE", "/tmp/ca.pem", 1);
  ::setenv("VOND_DEVICE", "pad", 1);
  EXPECT_EQ(env.loginUrl().rfind("https://", 0), 0u);  // not seen before reload()
  env.reload();
  EXPECT_EQ(env.loginUrl(), "https://127.0.0.1:9443");
  EXPECT_EQ(env.nodeUrl(12), "http://127.0.0.1:9000/n12");
  EXPECT_EQ(env.caFile(), "/tmp/ca.pem");
  EXPECT_EQ(env.deviceSetting(), "pad");
}

TEST_F(AppEnvironmentTest, AnalyticsKeyStoreIdAndSecondShareHostAreBuildSettings) {
  AppEnvironment& env = AppEnvironment::shared();
  env.reload();
  const std::string builtIn = env.analyticsAppKey();
  ASSERT_EQ(builtIn.size(), 24u);
  EXPECT_EQ(builtIn.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_GT(env.storeAppId(), 0);
  EXPECT_FALSE(env.secondShareUrl().empty());

  ::setenv("VOND_ANALYTICS_KEY", "0123456789abcdef01234567", 1);
  ::setenv("VOND_STORE_APP_ID", "424242", 1);
  ::setenv("VOND_SHARE_URL_2", "http://127.0.0.1:9/b", 1);
  env.reload();
  EXPECT_EQ(env.analyticsAppKey(), "0123456789abcdef01234567");
  EXPECT_EQ(env.storeAppId(), 424242);
  EXPECT_EQ(env.secondShareUrl(), "http://127.0.0.1:9/b");

  // A key of another form, or an id that is no positive number, is refused.
  for (const char* bad : {"0123456789ABCDEF01234567", "0123456789abcdef0123456", "0123456789abcdef012345678",
                          "0123456789abcdef0123456g"}) {
    ::setenv("VOND_ANALYTICS_KEY", bad, 1);
    env.reload();
    EXPECT_EQ(env.analyticsAppKey(), builtIn) << bad;
  }
  for (const char* bad : {"-5", "12x", "0"}) {
    ::setenv("VOND_STORE_APP_ID", bad, 1);
    env.reload();
    EXPECT_GT(env.storeAppId(), 0) << bad;
    EXPECT_NE(env.storeAppId(), 424242) << bad;
  }
}

}  // namespace
}  // namespace vond
