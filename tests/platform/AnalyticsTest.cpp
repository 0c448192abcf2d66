// The analytics sink: JSON lines a test can read, and the crash note.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <csignal>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/platform/MediaTestSupport.h"
#include "platform/media/Analytics.h"
#include "platform/core/FileManager.h"

namespace vond::platform {
namespace {

// A file that cannot be read counts as empty and gives no lines, so a test then fails on its line
// count. The newline at the end of the file adds no extra entry.
std::vector<std::string> lines(const std::filesystem::path& p) {
  std::vector<std::string> out;
  std::istringstream in(FileManager::readFile(p).value_or(""));
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// The text of "key":"value" in a line; "" when absent.
std::string field(const std::string& line, const std::string& key) {
  // The quotes and colon are part of the search, so only a whole key with a string value matches.
  std::string k = "\"" + key + "\":\"";
  size_t at = line.find(k);
  if (at == std::string::npos) return "";
  std::string out;
  for (size_t i = at + k.size(); i < line.size() && line[i] != '"'; ++i) {
    // Steps over a backslash and keeps the next character, so an escaped quote does not end the
    // value. This is not full JSON decoding: \n comes out as the letter n.
    if (line[i] == '\\' && i + 1 < line.size()) ++i;
    out += line[i];
  }
  return out;
}

// Counts both getters together, so a total of two after the start stands for one call to each.
struct KeyDelegate : AnalyticsDelegate {
  int asked = 0;
  std::string appKey() override {
    ++asked;
    return "0123456789abcdef01234567";
  }
  std::string channelId() override {
    ++asked;
    return "AppStore";
  }
};

TEST(AnalyticsTest, SessionsAndEventsAreJsonLines) {
  testing_media::TempDir dir;
  auto file = dir.path() / "Library" / "Caches" / "analytics.jsonl";
  Analytics a(file);
  KeyDelegate delegate;
  a.startWithDelegate(delegate);
  EXPECT_EQ(delegate.asked, 2);
  EXPECT_TRUE(a.inSession());
  a.event("upload", "success");
  a.event("download");
  a.event("odd \"name\"", "line\nbreak\\ and \x01");
  a.endSession();
  a.endSession();  // nothing more
  EXPECT_FALSE(a.inSession());
  a.startSession("key2", "AppStore");  // a new session on return to the foreground

  auto l = lines(file);
  // One start, three events, one end and the second start make six; the repeated endSession adds
  // none.
  ASSERT_EQ(l.size(), 6u);
  EXPECT_EQ(field(l[0], "type"), "session_start");
  EXPECT_EQ(field(l[0], "appKey"), "0123456789abcdef01234567");
  EXPECT_EQ(field(l[0], "channel"), "AppStore");
  EXPECT_EQ(field(l[1], "type"), "event");
  EXPECT_EQ(field(l[1], "name"), "upload");
  EXPECT_EQ(field(l[1], "label"), "success");
  EXPECT_EQ(field(l[2], "name"), "download");
  // An event without a label leaves the key out instead of writing an empty string.
  EXPECT_EQ(l[2].find("\"label\""), std::string::npos);
  // The raw line is searched here because field() would strip the very escapes under test.
  EXPECT_NE(l[3].find("\"odd \\\"name\\\"\""), std::string::npos);
  EXPECT_NE(l[3].find("line\\nbreak\\\\ and \\u0001"), std::string::npos);
  EXPECT_EQ(field(l[4], "type"), "session_end");
  std::string session = field(l[0], "session");
  EXPECT_EQ(session.size(), 32u);
  for (int i = 1; i < 5; ++i) EXPECT_EQ(field(l[i], "session"), session);
  EXPECT_NE(field(l[5], "session"), session);
}

TEST(AnalyticsDeathTest, FatalSignalsAndUncaughtExceptionsLeaveACrashNote) {
  testing_media::TempDir dir;
  auto file = dir.path() / "analytics.jsonl";
  Analytics a(file);
  // The statement runs in a child process, so the crash does not end the test. The note reaches
  // the parent through the file, whose path both share.
  EXPECT_EXIT(
      {
        a.startSession("k", "AppStore");
        std::raise(SIGSEGV);
      },
      // Killed by the signal; under a sanitizer its own report ends the run.
      [](int status) { return WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0); }, "");
  auto note = FileManager::readFile(a.crashFile());
  ASSERT_TRUE(note);
  EXPECT_NE(note->find("fatal signal SIGSEGV (11)"), std::string::npos) << *note;

  // Without this, the note from the first crash could be taken for one from the second.
  std::filesystem::remove(a.crashFile());
  EXPECT_EXIT(
      {
        a.startSession("k", "AppStore");
        // Escaping a thread's function ends the process through std::terminate.
        std::thread([] { throw std::runtime_error("boom"); }).join();
      },
      ::testing::KilledBySignal(SIGABRT), "");
  note = FileManager::readFile(a.crashFile());
  ASSERT_TRUE(note);
  EXPECT_NE(note->find("uncaught exception"), std::string::npos) << *note;
  EXPECT_EQ(note->find("fatal signal"), std::string::npos) << *note;  // one note per crash
}

}  // namespace
}  // namespace vond::platform
