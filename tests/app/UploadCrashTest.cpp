// Nothing of an upload queue is lost at a crash: the test host uploads 20
// photos while the test kills it with SIGKILL at random moments; every
// restart signs in again and resumes the queue. The moments come from a
// seed printed at the start (VOND_CRASH_SEED repeats a run).
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <set>

#include "client/DatabaseManager.h"
#include "client/ResourceManager.h"
#include "client/VondSvrManager.h"
#include "platform/core/AppEnvironment.h"
#include "platform/core/Digest.h"
#include "platform/core/FileManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/media/Image.h"
#include "tests/app/ProcessSupport.h"
#include "tests/support/TestService.h"

namespace vond::test {
namespace {

namespace fs = std::filesystem;
using platform::FileManager;

constexpr int kPhotos = 20;
constexpr int kKills = 10;

// A photo of noise, so that its JPEG is some tens of KiB.
std::string noisePhoto(std::mt19937& rng) {
  const int w = 160, h = 120;
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = i % 4 == 3 ? 255 : static_cast<uint8_t>(rng());
  return platform::Image::fromRgba(w, h, rgba.data(), static_cast<size_t>(w) * 4).jpegData(0.9);
}

// A temporary folder that a failed test keeps, with the runs' output, for a look.
struct FolderKeptOnFailure {
  fs::path path;
  FolderKeptOnFailure() {
    std::string tmpl = (fs::temp_directory_path() / "vond-crash-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
    path = tmpl;
  }
  ~FolderKeptOnFailure() {
    if (::testing::Test::HasFailure()) {
      std::printf("kept for a look: %s\n", path.c_str());
      return;
    }
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

TEST(UploadCrashTest, AQueueKilledTenTimesEndsWithEachPhotoOnTheServiceOnce) {
  unsigned seed = std::random_device{}();
  if (const char* s = std::getenv("VOND_CRASH_SEED")) seed = static_cast<unsigned>(std::strtoul(s, nullptr, 10));
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> moment(0.0, 1.5);
  std::vector<double> kills;
  std::string said = "VOND_CRASH_SEED=" + std::to_string(seed) + ", kills (s after the queue runs):";
  for (int i = 0; i < kKills; ++i) {
    kills.push_back(moment(rng));
    said += " " + std::to_string(kills.back()).substr(0, 5);
  }
  std::printf("%s\n", said.c_str());
  std::fflush(stdout);
  SCOPED_TRACE(said);

  TestService svc;
  ASSERT_TRUE(svc.isRunning()) << svc.startError();
  const std::string user = "crash", password = "pw-crash";
  ASSERT_TRUE(svc.createAccount(user, password));

  FolderKeptOnFailure kept;
  const fs::path folder = kept.path;
  const fs::path home = folder / "home", album = folder / "photos" / "Album";
  fs::create_directories(album);
  // Distinct dates, a minute apart, so that no two photos get one name.
  const auto first = fs::file_time_type::clock::now() - std::chrono::hours(24);
  for (int i = 0; i < kPhotos; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "p%02d.jpg", i);
    ASSERT_TRUE(FileManager::writeAtomically(album / name, noisePhoto(rng)));
    fs::last_write_time(album / name, first + std::chrono::minutes(i));
  }
  const std::map<std::string, std::string> env{{"VOND_HOME", home.string()},
                                               {"VOND_PHOTOS", (folder / "photos").string()}};

  for (int k = 0; k < kKills; ++k) {
    SCOPED_TRACE("run " + std::to_string(k));
    std::vector<std::string> args{"sign-in", user, password};
    if (k == 0) args.insert(args.end(), {"pick", std::to_string(kPhotos)});
    args.push_back("hold");
    ChildProcess app(VOND_TEST_APP, args, folder, env);
    ASSERT_TRUE(app.waitForText(k == 0 ? "picked" : "signed-in", 120)) << app.err();
    std::this_thread::sleep_for(std::chrono::duration<double>(kills[static_cast<size_t>(k)]));
    app.signal(SIGKILL);
    ASSERT_EQ(app.wait(20), 128 + SIGKILL) << app.err();
  }
  {
    ChildProcess app(VOND_TEST_APP, {"sign-in", user, password, "wait-queues", "300"}, folder, env);
    ASSERT_EQ(app.wait(400), 0) << app.err();
  }

  // On the service: the 20 photos, each stored by exactly one close.
  VondSvrManager::sharedManager().setSessionID(svc.newSession(user));
  auto records = VondSvrManager::sharedManager().listSvrRecords(svc.findId(user, "/picture/iPhonePhoto"), 0);
  ASSERT_TRUE(records);
  std::set<std::string> names;
  for (const auto& r : *records) names.insert(r->name());
  EXPECT_EQ(records->size(), size_t(kPhotos));
  EXPECT_EQ(names.size(), size_t(kPhotos));
  int closes = 0;
  for (const auto& e : svc.requestLog())
    if (e.path == "/3/closefile" && e.code == 0) ++closes;
  EXPECT_EQ(closes, kPhotos);

  // In the home the application left: each photo's upload copy is what the
  // service holds; one history row each, none waiting, no temporary file.
  ::setenv("VOND_HOME", home.c_str(), 1);
  platform::AppEnvironment::shared().reload();
  platform::UserDefaults::resetForTests();
  ResourceManager::sharedManager().setUserName(user);
  const fs::path copies = platform::AppEnvironment::shared().documents() / user / ".waiting_upload";
  for (const auto& r : *records) {
    SCOPED_TRACE(r->name());
    auto copy = FileManager::readFile(copies / r->name());
    ASSERT_TRUE(copy);
    EXPECT_EQ(static_cast<size_t>(r->fsize()), copy->size());
    EXPECT_EQ(r->hash(), platform::md5Hex(*copy));
  }
  DatabaseManager db;
  std::vector<LocalFileItemPtr> history, waiting;
  db.getUploadFileList(history);
  db.getWaitUploadList(waiting);
  std::set<std::string> historyNames;
  for (const auto& it : history) historyNames.insert(it->fileName());
  EXPECT_EQ(history.size(), size_t(kPhotos));
  EXPECT_EQ(historyNames, names);
  EXPECT_TRUE(waiting.empty());
  for (const auto& e : fs::recursive_directory_iterator(home))
    EXPECT_EQ(FileManager::temporaryNameOwner(e.path().filename().string()), 0) << e.path();

}

}  // namespace
}  // namespace vond::test
