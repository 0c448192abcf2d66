// A process killed at random moments while it queues uploads (copies into
// ".waiting_upload" and rows in "vond.db") and downloads files: after each
// restart nothing is lost, nothing is duplicated and no temporary file of
// ours is left under the home.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "client/DatabaseManager.h"
#include "platform/core/Log.h"
#include "platform/media/PhotoLibrary.h"
#include "tests/client/DataFixture.h"

namespace vond::test {
namespace {

namespace fs = std::filesystem;
using platform::FileManager;

// Kills a process that queues uploads and repeats downloads, then checks what a restart finds. The
// parent prepares photos, videos and files on the service, and starts this same binary again in
// two roles: the writer logs each finished step to progress.txt, and the restart role loads the
// transfer lists and writes them to report.txt. The parent compares both texts with the folders on
// disk. Parent and children share one home, and the progress file keeps growing over the rounds,
// so anything once reported as done must hold in all later checks.
constexpr int kUploads = 20, kVideos = 15, kDownloads = 3;
// kUploads counts both kinds together: 15 videos leave 5 photos in a round.
constexpr size_t kVideoBytes = 64 * 1024, kDownloadBytes = 768 * 1024;

// The index decides the kind: 0 to 14 give v00.mp4 to v14.mp4, and 15 to 19 give p15.png to
// p19.png. isVideo relies on that first letter.
std::string sourceName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, i < kVideos ? "v%02d.mp4" : "p%02d.png", i);
  return name;
}
bool isVideo(const std::string& source) { return source[0] == 'v'; }
std::string downloadName(int j) { return "d" + std::to_string(j) + ".bin"; }

// The id comes from the path relative to the photo folder, so the sources must lie in "Album"
// there, where the test writes them; otherwise the lookup in the writer finds no asset.
std::string assetUrl(const std::string& source) {
  std::string ext = isVideo(source) ? "MP4" : "PNG";
  return "assets-library://asset/asset." + ext + "?id=" + platform::PhotoLibrary::assetIdForRelativePath("Album/" + source) +
         "&ext=" + ext;
}

// The same seed gives the same bytes on each call, and different seeds keep the files apart, so a
// mixed-up file shows as well as a truncated one.
std::string bytesOf(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(gen());
  return s;
}

fs::path userDir() { return platform::AppEnvironment::shared().documents() / "alice"; }
fs::path waitingDir() { return userDir() / ".waiting_upload"; }
fs::path documentDir() { return userDir() / "vond" / "document"; }

// The children: a process of their own, in the parent's home, with the
// stand-in's settings the parent's environment carries.
bool becomeChild(const char* role) {
  // The filter that spawn passes matches both child tests, so each child process runs the one
  // whose role it was given and skips the other. In an ordinary run the variable is unset and both
  // are skipped.
  const char* want = getenv("VOND_CRASH_ROLE");
  if (!want || std::string(want) != role) return false;
  // The home is set first, then the environment is read again and the settings are dropped, so
  // that both follow the parent's folder from here on.
  setenv("VOND_HOME", getenv("VOND_CRASH_HOME"), 1);
  platform::AppEnvironment::shared().reload();
  platform::UserDefaults::resetForTests();
  // The writer drives its downloads with runUntil on this thread, so the main loop has to belong
  // to it.
  platform::RunLoop::main().bindToCurrentThread();
  return true;
}

// Queues the uploads of a round (row first, then the copy) and downloads
// the files again over their earlier copies, writing a line to the
// progress file after each step that has finished.
TEST(TransferCrashChild, QueuesUploadsAndDownloads) {
  if (!becomeChild("writer")) GTEST_SKIP() << "runs only as a child of TransferCrashTest";
  const std::string round = getenv("VOND_CRASH_ROUND");
  // O_APPEND adds to the lines of earlier rounds. Each line goes out in one unbuffered write, so a
  // line already written survives SIGKILL; buffered output could be lost with the process.
  int progress = ::open(getenv("VOND_CRASH_PROGRESS"), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(progress, 0);
  auto say = [&](const std::string& what, const std::string& name) {
    std::string line = what + "\t" + name + "\n";
    ASSERT_EQ(::write(progress, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  };
  VondSvrManager::sharedManager().setSessionID(getenv("VOND_CRASH_SESSION"));
  const fs::path pictures = userDir() / "vond/picture/iPhonePhoto", videos = userDir() / "vond/video/iPhoneVideo";
  platform::PhotoLibrary library;
  for (int i = 0; i < kUploads; ++i) {
    // The round in the name keeps the copies of different rounds apart: round 07 with source
    // v03.mp4 gives r07-v03.mp4. checkAfterRestart cuts the source name out again after the first
    // dash.
    const std::string source = sourceName(i), name = "r" + round + "-" + source;
    auto asset = library.assetForURLNow(assetUrl(source));
    ASSERT_TRUE(asset) << source;
    const fs::path local = isVideo(source) ? videos : pictures;
    auto it = LocalFileItem::initWithLocalPath(local.string());
    it->setFileName(name);
    it->setFileSavePath((local / name).string());
    it->setLocalID(LocalFileItem::generateLocalIDWithPath(it->fileSavePath()));
    it->setFileWaitUploadPath((waitingDir() / name).string());
    it->setUploadType(TransferStateQueuedUpload);
    it->setFileModifyTime(static_cast<uint64_t>(1700000000 + i));
    {
      // The row is stored and the manager gone before "row" is reported. A kill before the copy
      // leaves a row without a copy, which the checks accept; a copy without a row they do not.
      DatabaseManager db;
      db.insertWaitUploadFileItem(*it);
    }
    say("row", name);
    it->setAsset(asset);
    it->saveFileMehtod();
    // Only an item that has reached the ready state is reported as copied. A kill just before this
    // line leaves a copy that nobody claimed, which is no error, since the check asks only that
    // claimed copies exist.
    if (it->uploadType() == TransferStateReadyToUpload) say("copy", name);
  }
  auto entries = VondSvrManager::sharedManager().listSvrProc<LocalFileItem>(getenv("VOND_CRASH_DOCS"), 0,
                                                                              documentDir().string());
  ASSERT_TRUE(entries);
  for (const auto& it : *entries) {
    it->setFileSavePath((documentDir() / it->fileName()).string());
    it->setLocalID(LocalFileItem::generateLocalIDWithPath(it->fileSavePath()));
    it->setUploadType(TransferStateQueuedDownload);
    {
      DatabaseManager db;
      db.insertWaitDownloadFileItem(*it);
    }
    // Reported only after the insert, so a name under "queued" must later be found in the waiting
    // list or the history.
    say("queued", it->fileName());
    it->beginDownload();
    // Both end states stop the wait, so a failed download is noticed at once by the next check and
    // not after 60 seconds.
    ASSERT_TRUE(platform::RunLoop::main().runUntil(
        [&] { return it->uploadType() == TransferStateDone || it->uploadType() == TransferStateFailed; }, 60));
    ASSERT_EQ(it->uploadType(), TransferStateDone);
    {
      // The history row before the waiting row goes: a crash between the
      // two leaves both, never neither.
      DatabaseManager db;
      it->setLogType(LogTypeDownload);
      db.insertDownloadFileItem(*it);
      db.deleteWaitDownloadFileItem(*it);
    }
    say("down", it->fileName());
  }
  ::close(progress);
}

// Starts as the application does after a crash and writes what the
// transfer lists hold.
TEST(TransferCrashChild, RestartsAndLoadsTheLists) {
  if (!becomeChild("restart")) GTEST_SKIP() << "runs only as a child of TransferCrashTest";
  auto lists = DatasourceManager::create();
  // The loaders work in the background; the wait after each init makes the snapshots below
  // complete.
  lists->initUploadDatasource();
  lists->waitForLoaders();
  lists->initDownloadDatasource();
  lists->waitForLoaders();
  std::string out;
  for (const auto& it : lists->uploadWaitingList()->snapshot())
    out += "upload\t" + it->localID() + "\t" + it->fileWaitUploadPath() + "\n";
  for (const auto& it : lists->downloadWaitingList()->snapshot()) out += "waiting\t" + it->localID() + "\n";
  for (const auto& it : lists->downloadList()->snapshot()) out += "history\t" + it->localID() + "\n";
  ASSERT_TRUE(FileManager::writeAtomically(getenv("VOND_CRASH_REPORT"), out));
}

// A multimap, because one key stands on many lines. Only the first tab splits: "upload", an id and
// a path become the key "upload" with "id, tab, path" as value. A line without a tab is dropped,
// and a file that cannot be read gives an empty map.
std::multimap<std::string, std::string> readLines(const fs::path& file) {
  std::multimap<std::string, std::string> out;
  std::istringstream in(FileManager::readFile(file).value_or(""));
  std::string line;
  while (std::getline(in, line)) {
    size_t tab = line.find('\t');
    if (tab != std::string::npos) out.emplace(line.substr(0, tab), line.substr(tab + 1));
  }
  return out;
}

class TransferCrashTest : public DataServiceTest {
 protected:
  pid_t spawn(const std::string& role, const std::vector<std::string>& extra) {
    // The link leads to the running test binary, so the child has the same code and the same
    // constants as the parent.
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=TransferCrashChild.*";
    char* argv[] = {self.data(), filter.data(), nullptr};
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) envText.emplace_back(*e);
    envText.push_back("VOND_CRASH_ROLE=" + role);
    envText.push_back("VOND_CRASH_HOME=" + home.dir().string());
    for (const auto& e : extra) envText.push_back(e);
    std::vector<char*> envp;
    // The pointers are taken only after the last push_back, because a growing vector moves its
    // strings and would leave earlier pointers dangling.
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    // Only the child's standard output is silenced; its error output still reaches the parent's.
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, self.c_str(), &quiet, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&quiet);
    return pid;
  }
  // Returns the raw wait status, which callers take apart with WIFEXITED and WEXITSTATUS. It also
  // reaps the child.
  static int waitFor(pid_t pid) {
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    return status;
  }

  // Every check of the state a restart finds.
  void checkAfterRestart() {
    const fs::path report = home.dir() / "report.txt";
    int status = waitFor(spawn("restart", {"VOND_CRASH_REPORT=" + report.string()}));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "restart: status " << status;
    auto progress = readLines(home.dir() / "progress.txt");
    auto lists = readLines(report);
    // A set, since a name can be reported again in a later round: "down" for d0.bin comes once
    // from each round that gets that far.
    auto said = [&](const char* what) {
      std::set<std::string> names;
      auto [b, e] = progress.equal_range(what);
      for (auto i = b; i != e; ++i) names.insert(i->second);
      return names;
    };

    // Uploads: every row written is listed once, with its waiting copy
    // path; every copy in the folder is whole, and every copy made is there.
    std::map<std::string, std::string> listed;  // local id -> copy path
    auto [ub, ue] = lists.equal_range("upload");
    for (auto i = ub; i != ue; ++i) {
      size_t tab = i->second.find('\t');
      EXPECT_TRUE(listed.emplace(i->second.substr(0, tab), i->second.substr(tab + 1)).second)
          << "listed twice: " << i->second;
    }
    std::set<std::string> listedCopies;
    for (const auto& [id, copy] : listed) listedCopies.insert(fs::path(copy).filename().string());
    for (const std::string& name : said("row")) EXPECT_TRUE(listedCopies.count(name)) << "row lost: " << name;
    std::set<std::string> present;
    for (const std::string& name : FileManager::contentsOfDirectory(waitingDir())) {
      present.insert(name);
      EXPECT_TRUE(listedCopies.count(name)) << "a copy without its row: " << name;
      // Without a dash, find gives npos, and npos + 1 wraps to 0, so the whole name is kept and
      // the checks below reject it.
      const std::string source = name.substr(name.find('-') + 1);
      ASSERT_EQ(name.rfind("r", 0), 0u) << "not a copy of ours: " << name;
      ASSERT_TRUE(sources.count(source)) << "not a copy of ours: " << name;
      // A video copy must equal its source byte for byte. A photo copy is only decoded and
      // measured, so it may be encoded differently from the source.
      if (isVideo(source)) {
        const std::string copy = FileManager::readFile(waitingDir() / name).value_or("");
        EXPECT_TRUE(copy == sources[source]) << "copy not whole: " << name << ", " << copy.size() << " bytes";
      } else {
        auto image = platform::Image::fromFile(waitingDir() / name);
        EXPECT_TRUE(image && image.pixelWidth() == 64 && image.pixelHeight() == 64) << "copy not whole: " << name;
      }
    }
    for (const std::string& name : said("copy")) EXPECT_TRUE(present.count(name)) << "copy lost: " << name;

    // Downloads: each destination holds its earlier copy or the whole file,
    // never part of one; a finished download is there; a queued one is in
    // the waiting list or the history, once.
    std::set<std::string> waiting, history;
    for (auto [k, set] : {std::pair{"waiting", &waiting}, std::pair{"history", &history}}) {
      auto [b, e] = lists.equal_range(k);
      for (auto i = b; i != e; ++i) EXPECT_TRUE(set->insert(i->second).second) << k << " twice: " << i->second;
    }
    for (int j = 0; j < kDownloads; ++j) {
      const std::string name = downloadName(j);
      const fs::path dest = documentDir() / name;
      const std::string now = FileManager::readFile(dest).value_or("<gone>");
      EXPECT_TRUE(now == "EARLIER " + name || now == bodies[name]) << name << ": " << now.size() << " bytes";
      // Round 0 finishes its downloads, so from then on each name is listed here. A later kill in
      // the middle of a repeated download must therefore leave the complete file, no longer the
      // "EARLIER" text.
      if (said("down").count(name)) {
        EXPECT_TRUE(now == bodies[name]) << name << ": " << now.size() << " bytes";
      }
      const std::string id = LocalFileItem::generateLocalIDWithPath(dest.string());
      // Either list will do, because the history row is written before the waiting row is deleted.
      if (said("queued").count(name)) {
        EXPECT_TRUE(waiting.count(id) || history.count(id)) << "download lost: " << name;
      }
    }

    // No temporary file of ours anywhere under the home (this process's
    // own may be in use), also none of the names they had before.
    for (auto& e : fs::recursive_directory_iterator(home.dir())) {
      const std::string n = e.path().filename().string();
      const bool ours = n.rfind(".vond-", 0) == 0 || n.find(".tmp-") != std::string::npos;
      EXPECT_TRUE(!ours || FileManager::temporaryNameOwner(n) == ::getpid()) << "left behind: " << e.path();
    }
  }

  // The expected contents by name: sources for the photos and videos, bodies for the files on the
  // service.
  std::map<std::string, std::string> sources, bodies;
};

TEST_F(TransferCrashTest, KilledAtRandomMomentsItLosesAndDuplicatesNothing) {
  for (int i = 0; i < kUploads; ++i) {
    const std::string source = sourceName(i);
    if (isVideo(source)) {
      sources[source] = bytesOf(kVideoBytes, static_cast<unsigned>(i));
    } else {
      std::vector<uint8_t> rgba(64 * 64 * 4, static_cast<uint8_t>(40 * i));
      sources[source] = platform::Image::fromRgba(64, 64, rgba.data(), 64 * 4).pngData();
    }
    ASSERT_TRUE(FileManager::writeAtomically(home.photos() / "Album" / source, sources[source]));
  }
  const std::string docs = svc.findId(user, "/document");
  ASSERT_TRUE(FileManager::createDirectories(documentDir()));
  for (int j = 0; j < kDownloads; ++j) {
    const std::string name = downloadName(j);
    // Seeds from 100 up keep these contents apart from the videos, which use 0 to 14.
    bodies[name] = bytesOf(kDownloadBytes, static_cast<unsigned>(100 + j));
    ASSERT_FALSE(svc.createFile(user, docs, name, bodies[name]).empty());
    ASSERT_TRUE(FileManager::writeAtomically(documentDir() / name, "EARLIER " + name));
  }
  ASSERT_TRUE(platform::UserDefaults::standard().synchronize());  // the user name, for the children
  auto writer = [&](int round) {
    char r[8];
    std::snprintf(r, sizeof r, "%02d", round);
    return spawn("writer", {"VOND_CRASH_ROUND=" + std::string(r),
                            "VOND_CRASH_PROGRESS=" + (home.dir() / "progress.txt").string(),
                            "VOND_CRASH_SESSION=" + VondSvrManager::sharedManager().sessionID(), "VOND_CRASH_DOCS=" + docs});
  };

  // A first round runs to its end and tells how long a round takes.
  auto start = std::chrono::steady_clock::now();
  // The measured time includes the start of the process, so the random moments fall in its startup
  // as well as in its work.
  int status = waitFor(writer(0));
  const auto whole = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer: status " << status;
  checkAfterRestart();

  const unsigned seed = std::random_device{}();
  std::mt19937 gen(seed);
  const auto wholeUs = std::chrono::duration_cast<std::chrono::microseconds>(whole).count();
  std::uniform_int_distribution<long long> moment(0, wholeUs);
  for (int round = 1; round <= 30; ++round) {
    const long long at = moment(gen);
    SCOPED_TRACE("round " + std::to_string(round) + ", killed after " + std::to_string(at) + " us (seed " +
                 std::to_string(seed) + ")");
    pid_t pid = writer(round);
    // A writer may end before the signal comes. It then stays a zombie until waitFor collects it,
    // so its pid cannot pass to another process, and the status is ignored because both endings
    // are fine.
    std::this_thread::sleep_for(std::chrono::microseconds(at));
    ::kill(pid, SIGKILL);
    waitFor(pid);
    checkAfterRestart();
    // An ASSERT in checkAfterRestart leaves only that function, so the loop has to stop by itself
    // and keep the state of the failing round.
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace vond::test
