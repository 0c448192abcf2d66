// Photo-library access on a temporary library folder (VOND_PHOTOS).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/AppEnvironment.h"
#include "tests/client/ClientTestHome.h"
#include "platform/core/FileManager.h"
#include "platform/media/Image.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "client/VondAssetManager.h"

namespace vond {
namespace {

namespace fs = std::filesystem;
using platform::AssetsFilter;
using platform::FileManager;
using platform::PhotoAssetPtr;
using platform::PhotoGroupPtr;
using platform::RunLoop;

// Drives the shared photo-library manager against folders of generated files and checks what
// reaches its delegate. The fixture points VOND_PHOTOS at a temporary library, and its helpers ask
// for albums or for one album's assets, then run the main loop until the recorder holds one more
// answer. The manager outlives each test, so set-up and tear-down both clear it, and a new root is
// seen only once clearData has dropped the kept library. The last two tests work as a pair: the
// parent builds a large library and starts this same program again as a child that exits while its
// enumerations are under way.
struct Recorder : VondAssetManagerDelegate {
  std::vector<std::vector<PhotoGroupPtr>> libraries;
  std::vector<std::pair<PhotoGroupPtr, std::vector<PhotoAssetPtr>>> groups;
  void enumerateLibraryDidFinishWithGroups(const std::vector<PhotoGroupPtr>& g) override { libraries.push_back(g); }
  void enumerateGroupDidFinish(const PhotoGroupPtr& g, const std::vector<PhotoAssetPtr>& a) override {
    groups.emplace_back(g, a);
  }
};

// Keeps the order of delivery, so comparing the result checks the order of the albums as well as
// their names.
std::vector<std::string> names(const std::vector<PhotoGroupPtr>& groups) {
  std::vector<std::string> out;
  for (const auto& g : groups) out.push_back(g->name());
  return out;
}

std::vector<std::string> fileNames(const std::vector<PhotoAssetPtr>& assets) {
  std::vector<std::string> out;
  for (const auto& a : assets) out.push_back(a->fileName());
  return out;
}

// The recorder is held here for the whole test because the manager does not keep its delegate
// alive.
class AssetManagerTest : public ::testing::Test {
 protected:
  // The order matters: the files exist before the root is announced, and the old library and
  // delegate are replaced before the probe starts.
  void SetUp() override {
    RunLoop::main().bindToCurrentThread();
    photos = home.dir() / "Pictures";
    // Camera Roll: a photo and a video; Trip: three photos; Videos: one
    // video; Empty: nothing.
    addFile("Camera Roll", "IMG_0001.PNG", kBase + 10);
    addFile("Camera Roll", "VID_0001.MOV", kBase + 20);
    addFile("Trip", "b.png", kBase + 200);
    addFile("Trip", "a.png", kBase + 100);
    addFile("Trip", "c.png", kBase + 300);
    addFile("Videos", "clip.mp4", kBase + 400);
    ASSERT_TRUE(FileManager::createDirectories(photos / "Empty"));
    usePhotos(photos);
    mgr.clearData();
    mgr.setDelegate(recorder);
    // A fresh probe of this library.
    platform::NotificationCenter::defaultCenter().post(kNotificationApplicationWillEnterForward);
    // Posting the notification puts the answer back to false at once, so a true here comes from
    // the new probe and not from an earlier test. It also shows that the library can be read
    // before the test body begins.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return mgr.isLocationServiceOpen(); }, 30));
  }
  // Undoes what outlives the fixture: the kept library, the delegate, the state of the main loop
  // and the variable. The reload comes after unsetenv, or the settings would still name this
  // test's folder.
  void TearDown() override {
    mgr.clearData();
    mgr.setDelegate({});
    RunLoop::main().resetForTests();
    unsetenv("VOND_PHOTOS");
    platform::AppEnvironment::shared().reload();
  }

  // An empty root stands for photos, since a default argument cannot name a member. The assertions
  // leave only this helper, not the calling test, though the test is still marked as failed.
  void addFile(const std::string& album, const std::string& name, time_t mtime, const fs::path& root = {}) {
    fs::path dir = (root.empty() ? photos : root) / album;
    ASSERT_TRUE(FileManager::createDirectories(dir));
    std::string bytes;
    // Only PNG names get a real picture, 8 x 8 pixels with rows of 32 bytes. The videos are
    // filler, which is enough for them to be listed.
    if (name.ends_with(".png") || name.ends_with(".PNG")) {
      std::vector<uint8_t> px(8 * 8 * 4, 200);
      bytes = platform::Image::fromRgba(8, 8, px.data(), 32).pngData();
    } else {
      bytes = std::string(4096, 'v');
    }
    ASSERT_TRUE(FileManager::writeAtomically(dir / name, bytes));
    // Set after the write, which would otherwise leave the current time. Whole seconds keep the
    // comparisons with a given time exact.
    struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / name).c_str(), times, 0), 0);
  }
  // Setting the variable needs the reload to take effect. A library the manager already keeps is
  // not changed by this; callers switching roots also call clearData.
  static void usePhotos(const fs::path& root) {
    setenv("VOND_PHOTOS", root.c_str(), 1);
    platform::AppEnvironment::shared().reload();
  }

  // Counts the answers first, asks, then waits for the count to grow and returns the newest. No
  // other enumeration may be pending, or its answer could be taken for this one. When nothing
  // arrives in time the test is marked as failed and the list is empty, so a stale answer is not
  // handed back.
  std::vector<PhotoGroupPtr> library(AssetsFilter filter) {
    size_t before = recorder->libraries.size();
    mgr.enumerateLibraryWithAssetsFilter(filter);
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return recorder->libraries.size() > before; }, 30));
    return recorder->libraries.size() > before ? recorder->libraries.back() : std::vector<PhotoGroupPtr>{};
  }
  // The group comes from an enumeration of all assets, so photos and videos both count until a
  // test sets another filter on it. Returns null for an album that is not listed, such as one
  // without assets.
  PhotoGroupPtr group(const std::string& name) {
    for (const auto& g : library(AssetsFilter::AllAssets))
      if (g->name() == name) return g;
    return nullptr;
  }
  // Works like library(), but for one album. It uses EXPECT with an early return because ASSERT
  // cannot be used in a function that returns a value.
  std::vector<std::string> assetsOf(const PhotoGroupPtr& g, double since) {
    size_t before = recorder->groups.size();
    mgr.enumerateGroup(g, since);
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return recorder->groups.size() > before; }, 30));
    if (recorder->groups.size() <= before) return {};
    // The answer must carry the very group object that was asked about, not merely one of the same
    // name.
    EXPECT_EQ(recorder->groups.back().first, g);
    return fileNames(recorder->groups.back().second);
  }

  // File times are offsets from this base, in whole seconds. It lies far above zero, so a time of
  // 0 comes before every file.
  static constexpr time_t kBase = 1700000000;
  test::ClientTestHome home;
  fs::path photos;
  VondAssetManager& mgr = VondAssetManager::sharedManager();
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

// Camera Roll holds both kinds and so appears under both filters, while Empty appears under none,
// not even the one for all assets.
TEST_F(AssetManagerTest, AlbumsHoldingAssetsUnderTheFilterInTheLibrarysOrder) {
  EXPECT_EQ(names(library(AssetsFilter::AllPhotos)), (std::vector<std::string>{"Camera Roll", "Trip"}));
  EXPECT_EQ(names(library(AssetsFilter::AllVideos)), (std::vector<std::string>{"Camera Roll", "Videos"}));
  auto all = library(AssetsFilter::AllAssets);
  EXPECT_EQ(names(all), (std::vector<std::string>{"Camera Roll", "Trip", "Videos"}));
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0]->numberOfAssets(), 2);
  // The answer went to the delegate; the manager's own list of groups stays empty after it.
  EXPECT_TRUE(mgr.assetsGroups().empty());
}

TEST_F(AssetManagerTest, GroupAssetsNewerThanATimeNewestFirst) {
  PhotoGroupPtr trip = group("Trip");
  ASSERT_TRUE(trip);
  const std::vector<std::string> all = {"c.png", "b.png", "a.png"};
  EXPECT_EQ(assetsOf(trip, 0), all);
  EXPECT_EQ(assetsOf(trip, 0.75), all);  // whole-number part 0 keeps every asset
  // b.png was changed at exactly base + 200, so only c.png at base + 300 is newer.
  EXPECT_EQ(assetsOf(trip, kBase + 200), std::vector<std::string>{"c.png"});  // equal is left out
  // b.png at base + 200 is newer than 199.5 and stays, while a.png at base + 100 goes.
  EXPECT_EQ(assetsOf(trip, kBase + 199.5), (std::vector<std::string>{"c.png", "b.png"}));
  EXPECT_TRUE(assetsOf(trip, kBase + 1000).empty());
  // Without a time: every asset.
  size_t before = recorder->groups.size();
  mgr.enumerateGroup(trip);
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return recorder->groups.size() > before; }, 30));
  EXPECT_EQ(fileNames(recorder->groups.back().second), all);

  // The group's own filter applies.
  PhotoGroupPtr roll = group("Camera Roll");
  ASSERT_TRUE(roll);
  // The enumeration call takes no filter, so the one set on the group object decides, and
  // IMG_0001.PNG drops out.
  roll->setAssetsFilter(AssetsFilter::AllVideos);
  EXPECT_EQ(assetsOf(roll, 0), std::vector<std::string>{"VID_0001.MOV"});
}

// An empty result is still delivered: library() waits for an answer and would fail on silence. A
// library that cannot be read behaves differently and tells the delegate nothing.
TEST_F(AssetManagerTest, OnlyEmptyAlbumsGiveAnEmptyList) {
  fs::path bare = home.dir() / "Bare";
  ASSERT_TRUE(FileManager::createDirectories(bare / "Empty"));
  addFile("Videos", "clip.mov", kBase, bare);
  usePhotos(bare);
  mgr.clearData();
  EXPECT_TRUE(library(AssetsFilter::AllPhotos).empty());
  EXPECT_EQ(names(library(AssetsFilter::AllVideos)), std::vector<std::string>{"Videos"});
}

TEST_F(AssetManagerTest, ResultsGoToTheDelegateCurrentWhenTheyArrive) {
  auto first = std::make_shared<Recorder>();
  auto second = std::make_shared<Recorder>();
  mgr.setDelegate(first);
  mgr.enumerateLibraryWithAssetsFilter(AssetsFilter::AllPhotos);
  // The loop has not run since the first request, so its answer cannot have been delivered yet and
  // must go to the second recorder too.
  mgr.setDelegate(second);
  mgr.enumerateLibraryWithAssetsFilter(AssetsFilter::AllVideos);
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return second->libraries.size() == 2; }, 30));
  EXPECT_TRUE(first->libraries.empty());
  // The two libraries are read side by side: either may answer first.
  std::vector<std::vector<std::string>> got = {names(second->libraries[0]), names(second->libraries[1])};
  // Sorting makes the order of arrival irrelevant: both lists start with Camera Roll, and Trip
  // sorts before Videos.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::vector<std::string>>{{"Camera Roll", "Trip"}, {"Camera Roll", "Videos"}}));

  // A delegate that is gone is simply not told.
  mgr.setDelegate(first);
  mgr.enumerateLibraryWithAssetsFilter(AssetsFilter::AllPhotos);
  // Drops the last owner the test has, so a manager holding only a weak reference finds no
  // delegate when the answer comes.
  first.reset();
  // There is no event to wait for when silence is expected, so the loop runs for a fixed span. The
  // count of 2 afterwards shows that the answer did not fall back to the previous delegate.
  RunLoop::main().runFor(0.5);
  EXPECT_EQ(second->libraries.size(), 2u);
}

TEST_F(AssetManagerTest, TheKeptLibraryStaysUntilClearData) {
  // The first enumeration makes the kept library; a new root is seen only
  // after it was dropped.
  EXPECT_EQ(names(library(AssetsFilter::AllPhotos)), (std::vector<std::string>{"Camera Roll", "Trip"}));
  fs::path other = home.dir() / "Other";
  addFile("Holiday", "x.png", kBase, other);
  usePhotos(other);
  // The settings already name the new root here, yet the albums of the first one are returned.
  EXPECT_EQ(names(library(AssetsFilter::AllPhotos)), (std::vector<std::string>{"Camera Roll", "Trip"}));
  mgr.clearData();
  EXPECT_EQ(names(library(AssetsFilter::AllPhotos)), std::vector<std::string>{"Holiday"});
}

TEST_F(AssetManagerTest, ProbeAfterReturningToTheForegroundAndRefusedAccess) {
  ASSERT_TRUE(mgr.isLocationServiceOpen());
  platform::NotificationCenter::defaultCenter().post(kNotificationApplicationWillEnterBackground);
  // Going to the background leaves the last answer in place; only the return to the foreground
  // resets it.
  EXPECT_TRUE(mgr.isLocationServiceOpen());
  platform::NotificationCenter::defaultCenter().post(kNotificationApplicationWillEnterForward);
  EXPECT_FALSE(mgr.isLocationServiceOpen());  // until the new probe has seen a group
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return mgr.isLocationServiceOpen(); }, 30));

  // A library that cannot be read: the probe answers NO and an enumeration
  // tells nobody.
  usePhotos(home.dir() / "no-such-folder");
  mgr.clearData();
  // Posted after the root has changed and the old library was dropped, so the new probe meets the
  // folder that does not exist.
  platform::NotificationCenter::defaultCenter().post(kNotificationApplicationWillEnterForward);
  mgr.enumerateLibraryWithAssetsFilter(AssetsFilter::AllAssets);
  RunLoop::main().runFor(0.5);
  EXPECT_FALSE(mgr.isLocationServiceOpen());
  // Also shows that the earlier probes, which did find groups, reported nothing to the delegate.
  EXPECT_TRUE(recorder->libraries.empty());
  // A failed read must not create the folder it was looking for.
  EXPECT_FALSE(FileManager::exists(home.dir() / "no-such-folder"));
}

// The child half of the next test: enumerations of a large library are
// started and the process exits at once, while their threads still read.
TEST(AssetManagerExitTest, ChildExitsDuringEnumerations) {
  // The variable both marks the process as the child and carries the library's path. In an
  // ordinary run it is not set and the test skips itself.
  const char* root = getenv("VOND_ASSET_EXIT_CHILD");
  if (!root) GTEST_SKIP() << "runs only as the child of the next test";
  setenv("VOND_PHOTOS", root, 1);
  platform::AppEnvironment::shared().reload();
  VondAssetManager& mgr = VondAssetManager::sharedManager();
  mgr.enumerateLibraryWithAssetsFilter(AssetsFilter::AllAssets);
  // The groups are made by hand because getting them from the manager would need the run loop,
  // which is never run in this process.
  for (const char* album : {"A", "B"})
    mgr.enumerateGroup(std::make_shared<platform::PhotoGroup>(album, fs::path(root) / album, false,
                                                              std::vector<PhotoAssetPtr>{}));
  // Runs the exit handlers and static destructors right away, while the reading may still be going
  // on. Returning would let the test framework finish its report first and give the threads time
  // to end.
  std::exit(0);
}

// A process that exits while the library is being read ends cleanly: the
// reading threads are waited for, never cut off inside the digest library
// or the caches that exit() tears down.
TEST(AssetManagerExitTest, ExitDuringAnEnumerationEndsCleanly) {
  test::ClientTestHome home;
  const fs::path photos = home.dir() / "Pictures";
  for (const char* album : {"A", "B", "C"}) {
    ASSERT_TRUE(FileManager::createDirectories(photos / album));
    // Three albums of 300 files, IMG_1000.JPG to IMG_1299.JPG, keep the child's reading busy when
    // it exits.
    for (int i = 0; i < 300; ++i) {
      std::string name = "IMG_" + std::to_string(1000 + i) + ".JPG";
      std::ofstream(photos / album / name, std::ios::binary) << std::string(64, 'j');  // no fsync: 900 files
    }
  }
  // The path of the running program itself, whatever the working directory or the name it was
  // started by.
  std::string self = fs::read_symlink("/proc/self/exe").string();
  // Selects the child test alone; without the filter the child would run this test too and start
  // children of its own.
  std::string filter = "--gtest_filter=AssetManagerExitTest.ChildExitsDuringEnumerations";
  std::vector<std::string> envText;
  for (char** e = environ; *e; ++e) envText.emplace_back(*e);
  // Added before any pointer is taken: growing envText later could move the strings and leave envp
  // pointing at freed memory.
  envText.push_back("VOND_ASSET_EXIT_CHILD=" + photos.string());
  std::vector<char*> envp;
  for (auto& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  // Sends the child's standard output to /dev/null so that 50 test reports do not fill this one.
  // Its error output stays visible.
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  // Whether the exit meets a thread in the middle of its work depends on timing, so one good run
  // would prove little.
  for (int run = 0; run < 50; ++run) {
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, self.c_str(), &quiet, nullptr, argv, envp.data()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A child killed by a signal has not exited normally, so a crash during exit fails here just
    // like a nonzero status.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "run " << run << ": status " << status;
  }
  posix_spawn_file_actions_destroy(&quiet);
}

}  // namespace
}  // namespace vond
