// The upload part of vond_bench_screens, on the phone at scale 2, against the
// local stand-in over loopback:
//   - 20 videos of 50 MiB (random bytes: a video's copy is byte for byte, so
//     both sides send the same bytes) in an album of the folder-backed photo
//     library, picked in the grid multi-picker (its select all) and uploaded
//     through the upload list's queue, from the tap on Done to the tick that
//     finalizes the last one: for each, the copy into ".waiting_upload", the
//     upload (open, query, write, close), then the local copy of the video
//     (a hard link of its upload copy, as both are on one file system) and
//     its history row; against the service client alone in a loop, each
//     file copied into a folder (a kernel copy, as std::filesystem copies)
//     and uploaded with writeFileSvrProc, one after the other. Wall clock.
//     Target: the queue at least 0.9 of the loop's throughput.
//   - the same, against the loop doing the same work as the queue: it also
//     keeps each uploaded file where the queue keeps the local copy, by a
//     hard link as the queue does, so that what is left is the queue's own
//     cost. Target: at least 0.9. Both measures come from the same rounds
//     (three sides).
//     Checked after every run of any side: the stand-in holds exactly the 20
//     files under the names the queue gives them, with the sources' MD5, its
//     stored bodies have the sources' digests, and the local copies (queue,
//     loop keeping them) too. VOND_BENCH_BYTES sets the size of a video.
//   - the queue's own cost: the ticks it takes per small photo (20 JPEGs of
//     a few KiB, picked and uploaded the same way), and the time per photo,
//     printed (no target).
// The photo library, the home and the stand-in's data are on a RAM-backed
// folder (/dev/shm), so that no side pays for another's written pages; every
// run's files (copies, local copies, uploads) are removed before the next.
// At its peak a run holds three times the album in /dev/shm (the album, the
// copies, the stand-in's bodies; the local copies are links of the copies):
// without that much free memory the part does not run.
#include <signal.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/ScreensBench.h"
#include "client/DatasourceManager.h"
#include "client/RZHttpProgressDelegate.h"
#include "client/RZHttpRequestDelegate.h"
#include "client/ResourceManager.h"
#include "client/VondAssetManager.h"
#include "client/VondSvrManager.h"
#include "platform/core/AppEnvironment.h"
#include "platform/core/Digest.h"
#include "platform/core/FileManager.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/media/Image.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WeakSelf.h"
#include "screens/GLYImagePickerController.h"
#include "screens/VondUploadListViewController.h"
#include "tests/support/TestService.h"

namespace vond::bench {

using namespace vond::platform;
namespace fs = std::filesystem;

namespace {

constexpr int kRounds = 5;
constexpr int kVideos = 20;
constexpr int kPhotos = 20;
constexpr uint64_t kVideoBytes = uint64_t{50} << 20;
constexpr int kGridVideos = 2, kGridPhotos = 1;  // the grid's media types

// This run's folder on /dev/shm, "owner.pid" in it naming the process.
constexpr const char* kShmPrefix = "vond-bench-uploads-";
char gShmFolder[] = "/dev/shm/vond-bench-uploads-XXXXXX";

// The folders of earlier runs that were killed (their process is gone)
// hold memory until removed. A folder without an owner is left alone.
void removeStaleFolders() {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/dev/shm", ec)) {
    if (e.path().filename().string().rfind(kShmPrefix, 0) != 0) continue;
    std::ifstream in(e.path() / "owner.pid");
    long pid = 0;
    if (!(in >> pid) || pid <= 0) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM) continue;  // still running
    std::error_code rm;
    fs::remove_all(e.path(), rm);
  }
}

// A signal that ends the benchmark (Ctrl-C, the SIGTERM of a timeout)
// leaves the folder to a child that removes it (only calls safe in a signal
// handler here), then ends the benchmark as the signal would.
void onSignal(int sig) {
  if (::fork() == 0) {
    ::execl("/bin/rm", "rm", "-rf", gShmFolder, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void pump(const std::function<bool()>& done, double seconds, const std::string& what) {
  if (!RunLoop::main().runUntil(done, seconds)) die("timed out: " + what);
}

// Free bytes of the file system that holds `path`, and the memory the
// system could still give (MemAvailable).
uint64_t freeBytes(const fs::path& path) {
  struct statvfs s {};
  if (::statvfs(path.c_str(), &s) != 0) return 0;
  return static_cast<uint64_t>(s.f_bavail) * s.f_frsize;
}
uint64_t availableMemory() {
  std::ifstream in("/proc/meminfo");
  std::string key;
  uint64_t kib = 0;
  std::string unit;
  while (in >> key >> kib >> unit)
    if (key == "MemAvailable:") return kib * 1024;
  return 0;
}

// Records the end of one upload of the loop side.
class UploadReport : public RZHttpRequestDelegate, public RZHttpProgressDelegate {
 public:
  void writeRequestDidFinish(int result, const std::shared_ptr<const FileInfo3>&,
                             const std::shared_ptr<const FileToken>&) override {
    result_ = result;
  }
  bool reported() const { return result_ >= 0; }
  int result() const { return result_; }

 private:
  int result_ = -1;  // main thread
};

// The album's files as the queue names them, in tile order.
struct Album {
  std::vector<fs::path> files;
  std::vector<std::string> md5s;  // of the files, as the stand-in records them
  std::vector<uint64_t> digests;  // of the files, sorted
};

// The upload tab signed in to the stand-in, the photo library and the home
// on a RAM-backed folder.
class UploadBench {
 public:
  explicit UploadBench(const fs::path& shm) : shm_(shm) {
    setenv("VOND_HOME", (shm / "home").c_str(), 1);
    setenv("VOND_PHOTOS", (shm / "photos").c_str(), 1);
    AppEnvironment::shared().reload();
    UserDefaults::resetForTests();  // the settings of this home
    // The stand-in makes its data folder under TMPDIR.
    const char* oldTmp = std::getenv("TMPDIR");
    const std::string savedTmp = oldTmp ? oldTmp : "";
    setenv("TMPDIR", shm.c_str(), 1);
    svc_ = std::make_unique<test::TestService>();
    if (oldTmp)
      setenv("TMPDIR", savedTmp.c_str(), 1);
    else
      unsetenv("TMPDIR");
    if (!svc_->isRunning()) return;
    svc_->createAccount(account_, "bench-pw");
    ResourceManager::sharedManager().setUserName(account_);
    VondSvrManager::sharedManager().setSessionID(svc_->newSession(account_));
    lists_ = DatasourceManager::create();
    DatasourceManager::setSharedManager(lists_);
    window_ = std::make_shared<Window>(Screen::main().bounds());
    screen_ = VondUploadListViewController::create();
    nav_ = NavigationController::withRoot(screen_);
    window_->setRootViewController(nav_);
    window_->makeKeyAndVisible();
    Application::shared().layoutWindows();
  }
  ~UploadBench() {
    if (screen_) screen_->viewDidUnload();
    VondAssetManager::sharedManager().setDelegate({});
    VondAssetManager::sharedManager().clearData();
    window_.reset();
    nav_.reset();
    screen_.reset();
    DatasourceManager::setSharedManager(nullptr);
    lists_.reset();
    svc_.reset();
  }
  bool ready(std::string* why) const {
    if (!svc_->isRunning()) *why = "the local stand-in did not start: " + svc_->startError();
    else if (!lists_->svrVideoFolderId() || !lists_->svrPicFolderId()) *why = "no photo or video folder on the stand-in";
    else return true;
    return false;
  }

  // An album of n files made by `make` (one modification time a second
  // apart, so that the queue's names, made of the date, differ).
  Album makeAlbum(const std::string& album, int n, const std::function<void(const fs::path&, int)>& make) {
    Album a;
    const fs::path folder = shm_ / "photos" / album;
    fs::create_directories(folder);
    const auto base = std::chrono::system_clock::now() - std::chrono::hours(24);
    PhotoLibrary library;
    for (int i = 0; i < n; ++i) {
      char name[32];
      const bool video = album == "Videos";
      std::snprintf(name, sizeof name, video ? "clip-%02d.mov" : "IMG_%04d.JPG", i);
      const fs::path file = folder / name;
      make(file, i);
      const auto when = base + std::chrono::seconds(i);
      struct timeval tv[2];
      const auto us = std::chrono::duration_cast<std::chrono::microseconds>(when.time_since_epoch()).count();
      tv[0].tv_sec = tv[1].tv_sec = static_cast<time_t>(us / 1000000);
      tv[0].tv_usec = tv[1].tv_usec = static_cast<suseconds_t>(us % 1000000);
      ::utimes(file.c_str(), tv);
      a.files.push_back(file);
      a.md5s.push_back(md5FileHex(file).value_or(""));
      a.digests.push_back(fileDigest(file));
    }
    std::sort(a.digests.begin(), a.digests.end());
    return a;
  }

  // Opens the grid of `album` as the upload tab's library button does and
  // selects every tile; the names the queue will give the album's files.
  std::shared_ptr<GLYAssetTablePicker> openGrid(int type, const std::string& album, const Album& a,
                                                std::vector<std::string>* names) {
    auto albums = GLYAlbumPickerController::create(type);
    auto picker = GLYImagePickerController::initWithRootViewController(albums);
    albums->setParent(picker);
    albums->setDictFilteItems(lists_->svrAssetDict());
    picker->setDelegate(weakAs<GLYImagePickerControllerDelegate>(*screen_));
    screen_->presentModalViewController(picker, false);
    pump([&] { return !albums->assetGroups().empty(); }, 30, "the album list");
    int row = -1;
    for (size_t i = 0; i < albums->assetGroups().size(); ++i)
      if (albums->assetGroups()[i]->name() == album) row = static_cast<int>(i);
    if (row < 0) die("no album " + album);
    albums->didSelectRowAtIndexPath(*albums->tableView(), {0, row});
    std::shared_ptr<GLYAssetTablePicker> grid;
    pump(
        [&] {
          grid = std::dynamic_pointer_cast<GLYAssetTablePicker>(picker->topViewController());
          return grid && !grid->glyAssets().empty() && !grid->isMarking();
        },
        30, "the grid");
    grid->selectAll();
    names->assign(a.files.size(), "");
    for (const auto& t : grid->glyAssets()) {
      auto at = std::find(a.files.begin(), a.files.end(), t->asset()->filePath());
      if (!t->selected() || at == a.files.end()) die("the grid shows a tile that is not selected or not of the album");
      (*names)[static_cast<size_t>(at - a.files.begin())] = GLYAssetTablePicker::uploadNameForAsset(*t->asset());
    }
    return grid;
  }

  // One run of the queue: picked in the grid, timed from Done to the tick
  // that leaves the waiting list empty. The ticks it took go to *ticks.
  double queueRun(int type, const std::string& album, const Album& a, std::vector<std::string>* names,
                  uint64_t* ticks = nullptr) {
    auto grid = openGrid(type, album, a, names);
    auto& waiting = *screen_->uploadWaitingList();
    const uint64_t ticksBefore = screen_->tickCount();
    const auto start = Clock::now();
    grid->doneAction();
    pump([&] { return waiting.empty(); }, 1800, "the queue");
    const double t = secondsSince(start);
    if (ticks) *ticks = screen_->tickCount() - ticksBefore;
    // The picker's closing animation, untimed.
    pump([&] { return !screen_->presentedViewController(); }, 30, "the picker to close");
    return t;
  }

  // One run of the service client alone: each file copied, then uploaded
  // (and, with `keepLocal`, the copy linked to where the queue keeps an
  // uploaded video).
  double loopRun(const Album& a, const std::vector<std::string>& names, const std::string& folderId, bool keepLocal) {
    const fs::path copies = shm_ / "loop-copies";
    fs::create_directories(copies);
    auto& mgr = VondSvrManager::sharedManager();
    const auto start = Clock::now();
    for (size_t i = 0; i < a.files.size(); ++i) {
      const fs::path copy = copies / names[i];
      fs::copy_file(a.files[i], copy, fs::copy_options::overwrite_existing);
      auto report = std::make_shared<UploadReport>();
      bool started = false;
      std::thread worker([&] {
        started = mgr.writeFileSvrProc(folderId, names[i], static_cast<uint64_t>(fs::file_size(copy)), "", report,
                                       report, copy.string(), 0);
      });
      pump([&] { return report->reported(); }, 600, "an upload");
      worker.join();
      if (!started || report->result() != TransferResultSucceeded) die("an upload of the loop failed");
      if (keepLocal) {
        fs::create_directories(lists_->localVideoPath());
        fs::create_hard_link(copy, fs::path(lists_->localVideoPath()) / names[i]);
      }
    }
    return secondsSince(start);
  }

  // What the stand-in holds in `folderId`, checked against the album: each
  // file under its name with its MD5, and the stored bodies' digests. Empty
  // when right, else what is wrong.
  std::string checkStored(const std::string& folderId, const Album& a, const std::vector<std::string>& names) {
    auto records = VondSvrManager::sharedManager().listSvrRecords(folderId, 0);
    if (!records) return "the folder could not be listed";
    std::vector<std::pair<std::string, std::string>> stored, expected;
    for (const auto& r : *records) stored.emplace_back(r->name(), r->hash());
    for (size_t i = 0; i < names.size(); ++i) expected.emplace_back(names[i], a.md5s[i]);
    std::sort(stored.begin(), stored.end());
    std::sort(expected.begin(), expected.end());
    if (stored != expected) return "the folder holds other files (" + std::to_string(stored.size()) + ")";
    std::vector<uint64_t> bodies;
    for (const auto& e : fs::directory_iterator(svc_->dataDir() / "bodies"))
      if (e.is_regular_file()) bodies.push_back(fileDigest(e.path()));
    std::sort(bodies.begin(), bodies.end());
    if (bodies != a.digests) return "the stored bodies differ from the sources";
    return "";
  }
  // The local copies of the uploaded videos, by digest.
  std::string checkLocal(const Album& a) {
    std::vector<uint64_t> local;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(lists_->localVideoPath(), ec))
      if (e.is_regular_file()) local.push_back(fileDigest(e.path()));
    std::sort(local.begin(), local.end());
    return local == a.digests ? "" : "the local copies differ from the sources";
  }

  // Removes what a run left: the uploads on the stand-in, the copies and the
  // local copies.
  void cleanUp(const std::string& folderId) {
    auto& mgr = VondSvrManager::sharedManager();
    if (auto records = mgr.listSvrRecords(folderId, 0))
      for (const auto& r : *records)
        if (!mgr.deleteSvrProc(r->id(), 0)) die("cannot delete an upload on the stand-in");
    std::error_code ec;
    fs::remove_all(shm_ / "loop-copies", ec);
    const fs::path user = AppEnvironment::shared().documents() / account_;
    fs::remove_all(user / ".waiting_upload", ec);
    fs::remove_all(lists_->localVideoPath(), ec);
    fs::remove_all(lists_->localPicturePath(), ec);
  }

  const std::shared_ptr<DatasourceManager>& lists() const { return lists_; }

 private:
  fs::path shm_;
  std::string account_ = "13900000098";
  std::unique_ptr<test::TestService> svc_;
  std::shared_ptr<DatasourceManager> lists_;
  std::shared_ptr<Window> window_;
  std::shared_ptr<VondUploadListViewController> screen_;
  std::shared_ptr<NavigationController> nav_;
};

void videoMeasure(UploadBench& b, uint64_t bytes) {
  const std::string measure = "20 videos of " + std::to_string(bytes >> 20) + " MiB uploaded";
  Album album = b.makeAlbum("Videos", kVideos, [&](const fs::path& f, int i) {
    writeRandomFile(f, bytes, static_cast<uint64_t>(i) + 101);
  });
  const std::string folderId = *b.lists()->svrVideoFolderId();
  std::vector<std::string> names;
  std::string wrong;
  const auto after = [&](const char* who, bool local) {
    std::string w = b.checkStored(folderId, album, names);
    if (w.empty() && local) w = b.checkLocal(album);
    if (!w.empty() && wrong.empty()) wrong = std::string(who) + ": " + w;
    b.cleanUp(folderId);
  };
  // The warm-up runs the queue first, which names the files: the loops
  // upload under its names.
  const Side queue = [&] {
    const double t = b.queueRun(kGridVideos, "Videos", album, &names);
    after("the queue", true);
    return t;
  };
  const Side loop = [&] {
    const double t = b.loopRun(album, names, folderId, false);
    after("the loop", false);
    return t;
  };
  const Side loopKeepingLocal = [&] {
    const double t = b.loopRun(album, names, folderId, true);
    after("the loop keeping local copies", true);
    return t;
  };
  const Rounds times = rotate(kRounds, {queue, loop, loopKeepingLocal});
  const double mib = static_cast<double>(bytes) * kVideos / (1 << 20);
  std::printf("%s: %.0f MiB a run; a run of each side takes %.1f s, %.1f s and %.1f s, a round %.0f s (medians)\n",
              measure.c_str(), mib, medianTime(times, 0), medianTime(times, 1), medianTime(times, 2),
              medianTime(times, 0) + medianTime(times, 1) + medianTime(times, 2));
  if (!check(measure,
             "after every run, the stand-in held the 20 files under the queue's names, the stored bodies' digests "
             "those of the sources, and the local copies (queue, loop keeping them) too" +
                 (wrong.empty() ? std::string() : " (" + wrong + ")"),
             wrong.empty()))
    return;
  printRounds(measure,
              {"the queue", "the service client alone (copy, upload)",
               "the service client alone keeping the local copy as the queue does (copy, upload, link)"},
              times);
  verdict(measure, "throughput queue / service client alone", figureOf(speedRatios(times, 0, 1)), Goal::AtLeast,
          0.9);
  // The same work as the queue's: what is left is the queue's own cost.
  verdict(measure + ", the same work", "throughput queue / service client alone keeping the local copy",
          figureOf(speedRatios(times, 0, 2)), Goal::AtLeast, 0.9);
}

void photoTicksMeasure(UploadBench& b) {
  const char* measure = "ticks of the queue per small photo";
  Album album = b.makeAlbum("Photos", kPhotos, [](const fs::path& f, int i) {
    std::vector<uint8_t> px(64 * 48 * 4);
    for (size_t k = 0; k < px.size(); k += 4)
      px[k] = static_cast<uint8_t>(i * 37 + k), px[k + 1] = static_cast<uint8_t>(k / 7), px[k + 2] = 90,
      px[k + 3] = 255;
    FileManager::writeAtomically(f, Image::fromRgba(64, 48, px.data(), 64 * 4).jpegData(0.9));
  });
  const std::string folderId = *b.lists()->svrPicFolderId();
  std::vector<std::string> names;
  std::vector<double> ticks, ms;
  bool right = true;
  for (int round = 0; round <= kRounds; ++round) {
    uint64_t n = 0;
    const double t = b.queueRun(kGridPhotos, "Photos", album, &names, &n);
    auto records = VondSvrManager::sharedManager().listSvrRecords(folderId, 0);
    right = right && records && records->size() == static_cast<size_t>(kPhotos);
    b.cleanUp(folderId);
    if (round == 0) continue;  // the warm-up
    ticks.push_back(static_cast<double>(n) / kPhotos);
    ms.push_back(t * 1000 / kPhotos);
    std::printf("%s: round %d: %llu ticks, %.1f ms per photo\n", measure, round, static_cast<unsigned long long>(n),
                ms.back());
  }
  if (!check(measure, "after every run, the stand-in held the 20 photos", right)) return;
  std::printf("%s: %s ticks per photo, %s ms per photo; no target, load %.2f\n", measure,
              describe(figureOf(ticks)).c_str(), describe(figureOf(ms)).c_str(), loadAverage());
}

}  // namespace

void uploadMeasures(const fs::path&) {
  const uint64_t bytes = benchBytes(kVideoBytes);
  // At the peak of a run: the album, the copies and the stand-in's bodies,
  // each the size of the album (the local copies are links of the copies).
  removeStaleFolders();
  const uint64_t need = bytes * kVideos * 3 + (uint64_t{512} << 20);
  const char* measure = "uploads";
  if (freeBytes("/dev/shm") < need || availableMemory() < need) {
    fail(measure, "needs " + std::to_string(need >> 20) + " MiB free in /dev/shm and in memory (" +
                      std::to_string(freeBytes("/dev/shm") >> 20) + " and " + std::to_string(availableMemory() >> 20) +
                      " MiB free); VOND_BENCH_BYTES sets a smaller video");
    return;
  }
  // The folder holds memory, not disk: it goes also when the benchmark
  // stops early (die() exits, a signal ends it; a killed run's folder goes
  // with the next run).
  if (!::mkdtemp(gShmFolder)) die("cannot make a folder in /dev/shm");
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(gShmFolder, ec);
  });
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::signal(sig, onSignal);
  const fs::path shm = gShmFolder;
  std::ofstream(shm / "owner.pid") << ::getpid() << "\n";
  const std::string home = std::getenv("VOND_HOME") ? std::getenv("VOND_HOME") : "";
  const std::string photos = std::getenv("VOND_PHOTOS") ? std::getenv("VOND_PHOTOS") : "";
  {
    UploadBench b(shm);
    std::string why;
    if (!b.ready(&why)) {
      fail(measure, why);
    } else {
      photoTicksMeasure(b);
      videoMeasure(b, bytes);
    }
  }
  RunLoop::main().resetForTests();
  // The settings are written at exit: into the earlier home, not this folder.
  setenv("VOND_HOME", home.c_str(), 1);
  setenv("VOND_PHOTOS", photos.c_str(), 1);
  AppEnvironment::shared().reload();
  UserDefaults::resetForTests();
  std::error_code ec;
  fs::remove_all(shm, ec);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::signal(sig, SIG_DFL);
}

}  // namespace vond::bench
