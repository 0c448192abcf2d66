/*
 * Checks that settings, property lists and credentials are stored whole, come back with the same
 * values and types, and stay private to the user. The settings tests write through one store, let
 * it go by resetForTests() or the end of its scope, and read through a new one, so that the values
 * come from the file and not from memory. The damage and failed-write tests first put a good file
 * in place and then look at what became of it. The log sink is shared by the whole process, so it
 * is set just before the calls being watched and taken out before the lines are read.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/CoreTestSupport.h"
#include "platform/core/CredentialStore.h"
#include "platform/core/FileManager.h"
#include "platform/core/Log.h"
#include "platform/core/PropertyList.h"
#include "platform/core/UserDefaults.h"

namespace vond {
namespace {

namespace fs = std::filesystem;
using platform::CredentialStore;
using platform::FileManager;
using platform::PlistData;
using platform::PlistDate;
using platform::PlistValue;
using platform::UserDefaults;
using Clock = std::chrono::system_clock;

class SettingsTest : public test::TempHomeTest {};

TEST_F(SettingsTest, EveryTypeSurvivesARestart) {
  // Dates before and after 2001 (the epoch of the file format's dates). The
  // XML form keeps whole seconds.
  auto when = Clock::time_point(std::chrono::seconds(1355000000));
  auto early = Clock::time_point(std::chrono::seconds(86400 * 365));
  // Lies 0.987654 s past when. Dropping the fraction gives second 1355000000, equal to when;
  // rounding would give 1355000001 and fail the check below.
  auto fraction = Clock::time_point(std::chrono::microseconds(1355000000987654LL));
  {
    UserDefaults& d = UserDefaults::standard();
    // XML text cannot hold & and < unescaped, so this tests the escaping on writing and its
    // reversal on reading.
    d.setString("s", "名字 & <xml> \"quoted\"");
    d.setString("empty", "");
    d.setInteger("i", -1234567890123LL);
    // 9223372036854775807 has no exact double, so a path through floating point would return
    // another number.
    d.setInteger("big", INT64_MAX);
    d.setBool("yes", true);
    d.setBool("no", false);
    // The sum is 0.30000000000000004, not 0.3. The exact comparison after the restart fails if the
    // file keeps only 15 digits.
    d.setDouble("d", 0.1 + 0.2);
    d.setDouble("neg", -1e-300);
    d.setFloat("f", 1.2f);
    d.setDate("when", when);
    d.setDate("early", early);
    d.setDate("fraction", fraction);
    d.setObject("list", PlistValue(PlistValue::Array{PlistValue("a"), PlistValue(int64_t{2})}));
  }
  UserDefaults::resetForTests();  // as after a restart
  UserDefaults& d = UserDefaults::standard();
  EXPECT_EQ(d.stringForKey("s"), "名字 & <xml> \"quoted\"");
  EXPECT_EQ(d.stringForKey("empty"), "");
  EXPECT_EQ(d.integerForKey("i"), -1234567890123LL);
  EXPECT_EQ(d.integerForKey("big"), INT64_MAX);
  EXPECT_TRUE(d.boolForKey("yes"));
  // boolForKey() gives false for an absent key too, so hasKey() is what shows that the false was
  // stored.
  EXPECT_TRUE(d.hasKey("no"));
  EXPECT_FALSE(d.boolForKey("no"));
  EXPECT_EQ(d.doubleForKey("d"), 0.1 + 0.2);
  EXPECT_EQ(d.doubleForKey("neg"), -1e-300);
  EXPECT_EQ(d.floatForKey("f"), 1.2f);
  EXPECT_EQ(d.dateForKey("when"), when);
  EXPECT_EQ(d.dateForKey("early"), early);
  EXPECT_EQ(d.dateForKey("fraction"), when);  // the fraction is dropped, not rounded up
  auto list = d.objectForKey("list");
  ASSERT_TRUE(list && list->is<PlistValue::Array>());
  EXPECT_EQ(list->get<PlistValue::Array>()->size(), 2u);
  // The file is where the platform keeps settings, readable by the user only.
  fs::path file = home_ / "Library" / "Preferences" / UserDefaults::kStandardFileName;
  struct stat st;
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SettingsTest, AbsentKeysRemovalAndConversions) {
  UserDefaults& d = UserDefaults::standard();
  EXPECT_FALSE(d.hasKey("missing"));
  EXPECT_EQ(d.stringForKey("missing"), std::nullopt);
  // Numbers and flags fall back to 0 or false, texts and dates to nullopt. For the first kind a
  // caller needs hasKey() to tell an absent key from a stored zero.
  EXPECT_EQ(d.integerForKey("missing"), 0);
  EXPECT_FALSE(d.boolForKey("missing"));
  EXPECT_EQ(d.doubleForKey("missing"), 0.0);
  EXPECT_EQ(d.dateForKey("missing"), std::nullopt);

  d.setInteger("n", 3);
  EXPECT_TRUE(d.boolForKey("n"));
  EXPECT_EQ(d.doubleForKey("n"), 3.0);
  EXPECT_EQ(d.stringForKey("n"), "3");
  d.setBool("b", true);
  EXPECT_EQ(d.integerForKey("b"), 1);
  d.setString("t", "YES");
  EXPECT_TRUE(d.boolForKey("t"));
  EXPECT_EQ(d.dateForKey("t"), std::nullopt);  // a text is no date

  d.remove("n");
  EXPECT_FALSE(d.hasKey("n"));
  UserDefaults::resetForTests();
  EXPECT_FALSE(UserDefaults::standard().hasKey("n"));
  // The key that stays is the control: with it present, the missing n is due to the removal and
  // not to a store that lost its contents.
  EXPECT_TRUE(UserDefaults::standard().hasKey("b"));
}

TEST_F(SettingsTest, WritesAreCoalescedAndReachTheFileWithoutSynchronize) {
  fs::path file = home_ / "own.plist";
  {
    UserDefaults d(file);
    // All 200 values go to one key, and the last, 199, is the one the new store must read. The
    // poll below sleeps at most 5000 times for 1 ms, and the assertion after it reports a file
    // that did not come.
    for (int i = 0; i < 200; ++i) d.setInteger("counter", i);
    // The flusher writes once the burst has settled; no explicit sync.
    for (int i = 0; i < 5000 && !FileManager::exists(file); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(FileManager::exists(file));
    d.setString("last", "at exit");  // left to the destructor
  }
  // Opened only after the block has destroyed d, because the key "last" may reach the file as late
  // as the destructor.
  UserDefaults again(file);
  EXPECT_EQ(again.integerForKey("counter"), 199);
  EXPECT_EQ(again.stringForKey("last"), "at exit");
}

TEST_F(SettingsTest, ConcurrentWritersLoseNothing) {
  fs::path file = home_ / "threads.plist";
  {
    UserDefaults d(file);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&d, t] {
        for (int i = 0; i < 100; ++i) {
          d.setInteger("k" + std::to_string(t) + "_" + std::to_string(i), i);
          (void)d.integerForKey("k0_0");
        }
      });
    }
    // The threads use d by reference, so they must end before the block does. Joining first also
    // means that synchronize() comes after all 400 writes.
    for (auto& th : threads) th.join();
    EXPECT_TRUE(d.synchronize());
  }
  UserDefaults again(file);
  for (int t = 0; t < 4; ++t)
    for (int i = 0; i < 100; ++i)
      EXPECT_EQ(again.integerForKey("k" + std::to_string(t) + "_" + std::to_string(i)), i);
}

// A write that fails partway (here at the file-size limit of a child
// process, as on a full disk) leaves the earlier settings file whole.
TEST_F(SettingsTest, AWriteThatFailsPartwayLeavesTheEarlierFileWhole) {
  fs::path file = home_ / "limited.plist";
  {
    UserDefaults d(file);
    d.setString("user", "alice");
    ASSERT_TRUE(d.synchronize());
  }
  const std::string before = FileManager::readFile(file).value_or("");
  ASSERT_FALSE(before.empty());
  // The child's limit must lie between the two sizes: the earlier file fits under 4096 bytes,
  // while the new contents, with a value of 100000 bytes, do not.
  ASSERT_LT(before.size(), 4096u);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  // The limit holds for a whole process and would hit later tests too, so a child does the failing
  // write. It leaves through _exit(), which skips destructors and the test framework's teardown,
  // and its exit status carries the result of synchronize(): 0 for success, 1 for failure.
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);  // the write then fails with EFBIG instead of ending the process
    struct rlimit limit {};
    limit.rlim_cur = limit.rlim_max = 4096;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    UserDefaults d(file);
    d.setString("user", "bob");
    d.setString("big", std::string(100000, 'x'));
    ::_exit(d.synchronize() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1);  // the write did fail
  // readFile() gives an optional, so a file that has vanished fails this check just as one with
  // other bytes does.
  EXPECT_EQ(FileManager::readFile(file), before);
  UserDefaults again(file);
  EXPECT_EQ(again.stringForKey("user"), "alice");
  EXPECT_FALSE(again.hasKey("big"));
}

// One kind of damage. Empty bytes ask the test to cut the good file in half instead, since that
// content exists only at run time.
struct CorruptCase {
  // Becomes the end of the test's name, so it must be unique and made of letters, digits and
  // underscores.
  const char* name;
  std::string bytes;
};

class CorruptSettingsTest : public test::TempHomeTest, public ::testing::WithParamInterface<CorruptCase> {};

TEST_P(CorruptSettingsTest, IsSetAsideAndTheStoreStartsEmpty) {
  fs::path file = home_ / "Library" / "Preferences" / UserDefaults::kStandardFileName;
  // A good file first, then damaged in place.
  UserDefaults::standard().setString("user", "alice");
  ASSERT_TRUE(UserDefaults::standard().synchronize());
  std::string good = *FileManager::readFile(file);
  std::string bytes = GetParam().bytes.empty() ? good.substr(0, good.size() / 2) : GetParam().bytes;
  ASSERT_TRUE(FileManager::writeAtomically(file, bytes));
  // Drops the store that still holds "alice" in memory, so that standard() below has to load the
  // damaged file.
  UserDefaults::resetForTests();

  std::vector<std::string> lines;
  // Set between the reset and the load, so that the one line expected below is the report about
  // the damaged file.
  platform::setLogSink([&](const std::string& l) { lines.push_back(l); });
  UserDefaults& d = UserDefaults::standard();
  EXPECT_FALSE(d.hasKey("user"));
  platform::setLogSink(nullptr);
  EXPECT_EQ(lines.size(), 1u);

  // The damaged file is kept aside, not lost and not reused.
  bool setAside = false;
  // Only the ".corrupt-" part of the new name is known, so the folder is searched. Comparing the
  // bytes shows that the file was kept as it was.
  for (auto& name : FileManager::contentsOfDirectory(file.parent_path()))
    if (name.find(".corrupt-") != std::string::npos) setAside = FileManager::readFile(file.parent_path() / name) == bytes;
  EXPECT_TRUE(setAside);
  EXPECT_FALSE(FileManager::exists(file));

  // And the store works on.
  d.setInteger("n", 5);
  ASSERT_TRUE(d.synchronize());
  UserDefaults::resetForTests();
  EXPECT_EQ(UserDefaults::standard().integerForKey("n"), 5);
}

// The notADict case is well-formed XML whose root is a string, so being parseable is not enough.
// The explicit lengths 11 and 81 count the bytes; without the second, the string would end at its
// NUL.
INSTANTIATE_TEST_SUITE_P(Damage, CorruptSettingsTest,
                         ::testing::Values(CorruptCase{"truncated", ""}, CorruptCase{"garbage", "\x01\x02not a plist"},
                                           CorruptCase{"notADict", "<?xml version=\"1.0\"?><plist><string>x</string></plist>"},
                                           CorruptCase{"badBinary", std::string("bplist00\xff\xff\xff", 11)},
                                           // A NUL inside a string once aborted the parser.
                                           CorruptCase{"nulInString", std::string("<?xml version=\"1.0\"?><plist><dict>"
                                                                                  "<key>a</key><string>s\0x</string>"
                                                                                  "</dict></plist>", 81)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PropertyListTest, NestedTreeRoundTripThroughXml) {
  // The values sit at edges: a negative integer, a blob that starts with a NUL byte and so needs
  // its length given, and a date one second before 2001.
  PlistValue::Dict folder{{"name", PlistValue("我的文档")}, {"size", PlistValue(int64_t{-5})},
                          {"blob", PlistValue(PlistData{std::string("\0\xff\x10", 3)})},
                          {"when", PlistValue(PlistDate{Clock::time_point(std::chrono::seconds(978307200 - 1))})}};
  PlistValue root(PlistValue::Dict{{"items", PlistValue(PlistValue::Array{PlistValue(folder), PlistValue(true)})},
                                   {"ratio", PlistValue(2.5)}});
  EXPECT_EQ(PlistValue(5LL), PlistValue(int64_t{5}));  // any integer type is an integer
  EXPECT_EQ(PlistValue(size_t{7}), PlistValue(7));
  // A bool converts to an integer implicitly, so this checks that it keeps its own type.
  EXPECT_TRUE(PlistValue(true).is<bool>());
  std::string xml = platform::propertyListXml(root);
  EXPECT_NE(xml.find("<plist"), std::string::npos);
  auto back = platform::parsePropertyList(xml);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, root);

  // No fixture cleans up here. The checks that follow are EXPECTs, which do not return early, so
  // remove_all() is reached when they fail.
  auto dir = test::makeTempDir("plist");
  EXPECT_TRUE(platform::writePropertyList(dir / "homedata.plist", root));
  EXPECT_EQ(platform::readPropertyList(dir / "homedata.plist"), root);
  EXPECT_EQ(platform::readPropertyList(dir / "missing.plist"), std::nullopt);
  EXPECT_EQ(platform::parsePropertyList(""), std::nullopt);
  fs::remove_all(dir);
}

class CredentialStoreTest : public test::TempHomeTest {};

TEST_F(CredentialStoreTest, PrivateFileAndNeverInTheSettingsOrTheLog) {
  const std::string password = "s3cret-Pa55word";
  std::vector<std::string> lines;
  // The sink may be called on another thread than the test's, so the vector needs a lock.
  std::mutex linesMutex;
  platform::setLogSink([&](const std::string& l) {
    std::lock_guard<std::mutex> lock(linesMutex);
    lines.push_back(l);
  });
  CredentialStore& store = CredentialStore::shared();
  ASSERT_TRUE(store.set("vond", "alice", password));
  // Puts a settings file with the user's name into the home folder, so that the search below has
  // something to look through besides the credential file.
  UserDefaults::standard().setString("vond_key_user_name", "alice");
  ASSERT_TRUE(UserDefaults::standard().synchronize());
  platform::setLogSink(nullptr);

  EXPECT_EQ(store.get("vond", "alice"), password);
  EXPECT_EQ(store.get("vond", "bob"), std::nullopt);
  EXPECT_EQ(store.get("other", "alice"), std::nullopt);

  fs::path file = store.file();
  struct stat st;
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(file.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // The password is in no other file of the home and in no log line.
  for (auto& entry : fs::recursive_directory_iterator(home_)) {
    if (!entry.is_regular_file() || entry.path() == file) continue;
    EXPECT_EQ(FileManager::readFile(entry.path())->find(password), std::string::npos) << entry.path();
  }
  for (auto& l : lines) EXPECT_EQ(l.find(password), std::string::npos) << l;

  // Changing and deleting keep the mode; a fresh store reads the same file.
  ASSERT_TRUE(store.set("vond", "alice", "new"));
  ASSERT_TRUE(store.set("vond", "carol", "other"));
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  CredentialStore fresh(file.parent_path());
  EXPECT_EQ(fresh.get("vond", "alice"), "new");
  EXPECT_TRUE(fresh.remove("vond", "alice"));
  // The shared store must notice a removal made through the other one; an answer from values
  // remembered since its last set() would fail here.
  EXPECT_EQ(store.get("vond", "alice"), std::nullopt);
  EXPECT_EQ(store.get("vond", "carol"), "other");
  EXPECT_TRUE(store.remove("vond", "nobody"));
  // Replacing the password must leave no trace of the old one; a file to which entries were merely
  // appended would still hold it.
  EXPECT_EQ(FileManager::readFile(file)->find("s3cret"), std::string::npos);
}

}  // namespace
}  // namespace vond
