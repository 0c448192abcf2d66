/*
 * Checks how texts are looked up by key and language, how a strings table is parsed and how
 * placeholders are filled in. The language and the resource root are shared state, so the tests
 * that change them use one fixture that resets both. A lookup goes from the current language to
 * its table under the root and gives an empty text for an unknown key; formatting combines such a
 * text with a list of typed arguments. The shipped tables are also parsed directly, to compare
 * them and to format their entries.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <regex>
#include <set>
#include <string>

#include "platform/core/AppEnvironment.h"
#include "tests/platform/CoreTestSupport.h"
#include "platform/core/FileManager.h"
#include "platform/core/Localized.h"

namespace vond {
namespace {

using namespace platform;

class LocalizedTest : public ::testing::Test {
 protected:
  void TearDown() override {
    setLanguageForTests("");
    setResourceRoot({});
  }
};

TEST_F(LocalizedTest, ShippedTablesAgreeOnKeysAndPlaceholders) {
  std::filesystem::path fs_root_ = resourceRoot();
  auto zh = FileManager::readFile(fs_root_ / "strings" / "zh.strings");
  auto en = FileManager::readFile(fs_root_ / "strings" / "en.strings");
  ASSERT_TRUE(zh && en) << fs_root_;
  auto zhEntries = parseStringsTable(*zh);
  auto enEntries = parseStringsTable(*en);
  // Without this, two tables that both came out empty would agree and pass. The sizes must then
  // match because the loop below indexes both.
  ASSERT_GT(zhEntries.size(), 100u);
  ASSERT_EQ(zhEntries.size(), enEntries.size());
  // The same keys, and each translation takes the same arguments in order.
  std::regex placeholder("%(\\d+\\$)?[-+ #0]*\\d*(\\.\\d+)?(ll|l)?[@sdifu]");
  auto shape = [&](const std::string& s) {
    std::string out;
    for (std::sregex_iterator it(s.begin(), s.end(), placeholder), end; it != end; ++it) {
      std::string m = it->str();
      char c = m.back();
      // The kind of argument counts, not width or precision: "%@ and %.2f" becomes TF, and a
      // translation with the two swapped gives FT and fails.
      out += (c == '@' || c == 's') ? 'T' : (c == 'f' ? 'F' : 'I');
    }
    return out;
  };
  for (size_t i = 0; i < zhEntries.size(); ++i) {
    EXPECT_EQ(zhEntries[i].first, enEntries[i].first);
    EXPECT_EQ(shape(zhEntries[i].second), shape(enEntries[i].second)) << zhEntries[i].first;
  }
}

TEST_F(LocalizedTest, LanguageChoiceFallbackAndMissingKeys) {
  setLanguageForTests("zh");
  EXPECT_EQ(localized("rz_common_alert_cancel"), "取消");
  setLanguageForTests("en");
  EXPECT_EQ(localized("rz_common_alert_cancel"), "Cancel");
  setLanguageForTests("fr");  // no table: the default one
  EXPECT_EQ(currentLanguage(), kDefaultLanguage);
  EXPECT_EQ(localized("rz_common_alert_cancel"), "取消");
  EXPECT_EQ(localized("no_such_key"), "");
  EXPECT_EQ(localizedFormat("no_such_key", {1, "x"}), "");

  // From the environment when not chosen by hand.
  setLanguageForTests("");
  const char* old = getenv("LANG");
  // The text is copied because setenv may overwrite what getenv points to. LC_ALL and LC_MESSAGES
  // outrank LANG by convention and are removed so that LANG decides.
  std::string saved = old ? old : "";
  ::unsetenv("LC_ALL");
  ::unsetenv("LC_MESSAGES");
  ::setenv("LANG", "en_US.UTF-8", 1);
  // reload() follows each change of LANG, the restoring one included, so that the shared
  // environment does not keep the value set for this test.
  AppEnvironment::shared().reload();
  EXPECT_EQ(currentLanguage(), "en");
  if (old) ::setenv("LANG", saved.c_str(), 1); else ::unsetenv("LANG");
  AppEnvironment::shared().reload();
}

TEST_F(LocalizedTest, TableSyntaxEscapesCommentsAndBrokenLines) {
  auto dir = test::makeTempDir("strings");
  std::filesystem::create_directories(dir / "strings");
  // The first three bytes are a UTF-8 byte order mark. Each faulty line stands before a good one,
  // so the parser has to recover: "u" must be found after the broken key and "b" after the missing
  // semicolon.
  ASSERT_TRUE(FileManager::writeAtomically(dir / "strings" / "zh.strings",
                                           "\xEF\xBB\xBF/* header */\n"
                                           "\"a\" = \"say \\\"hi\\\"\\n\";  // trailing\n"
                                           "\"broken = \"x\";\n"
                                           "\"u\" = \"\\U4E2D\\u6587\";\n"
                                           "\"no_semicolon\" = \"x\"\n"
                                           "\"b\"=\"%@ and %d\";"));
  setResourceRoot(dir);
  setLanguageForTests("zh");
  EXPECT_EQ(localized("a"), "say \"hi\"\n");
  EXPECT_EQ(localized("u"), "中文");
  EXPECT_EQ(localized("broken"), "");
  EXPECT_EQ(localizedFormat("b", {"x", 3}), "x and 3");
  std::filesystem::remove_all(dir);
}

struct FormatCase {
  const char* format;
  std::vector<FormatArg> args;
  const char* expected;
};

TEST(FormatTextTest, MatchingAndMismatchedPlaceholders) {
  const FormatCase cases[] = {
      {"%@ %d %lld %.2f %s %%", {"a", 5, 1234567890123LL, 3.14159, "b"}, "a 5 1234567890123 3.14 b %"},
      {"%0.2fKB", {1.5}, "1.50KB"},
      {"%d%%  %@/s", {42, "1.2MB"}, "42%  1.2MB/s"},
      {"%5d|%-4@|%03d", {7, "ab", 9}, "    7|ab  |009"},
      {"%2$@ %1$@", {"world", "hello"}, "hello world"},
      // Too few arguments: nothing (or 0) in place, never a crash.
      {"%@ %@ %d", {"only"}, "only  0"},
      {"%s%s%s%s%s%s%s%s", {}, ""},
      // Wrong kinds are converted.
      {"%d", {"12abc"}, "12"},
      {"%@", {42}, "42"},
      {"%.1f", {3}, "3.0"},
      {"%d", {2.9}, "2"},
      {"%lu", {-1}, "18446744073709551615"},
      // Extra arguments are ignored.
      {"x%dy", {1, 2, 3}, "x1y"},
      // Unknown or broken placeholders are copied as they stand.
      {"%n %q %", {1}, "%n %q %"},
      {"%99999999d", {1}, "%99999999d"},
      {"%1_%5555555511_", {1}, "%1_%5555555511_"},  // digits beyond any int width
      {"%*d", {5, 1}, "%*d"},
      {"100%", {}, "100%"},
      {"%.3@", {"中文字"}, "中"},  // cut at a character boundary
      {"%c", {0x4E2D}, "中"},
  };
  // Precision counts bytes: "%.3@" keeps 3 bytes, which is one Chinese character, not three. For
  // %lu, -1 is taken as unsigned 64-bit and gives 2^64 - 1.
  for (const FormatCase& c : cases) EXPECT_EQ(formatText(c.format, c.args), c.expected) << c.format;
}

TEST(FormatTextTest, EveryShippedFormatSurvivesAnyArguments) {
  // Whatever arguments a caller passes, each table entry formats safely.
  const std::vector<std::vector<FormatArg>> argSets = {
      {}, {"text"}, {1}, {1.5, "x", 3}, {"a", "b", "c", "d", "e"}, {INT64_MAX, -1, 1e300}};
  // The formatted texts are dropped; what counts is that no call crashes or throws. 1e300 is the
  // hard case for an integer placeholder, as it fits no integer type.
  for (const char* lang : {"zh", "en"}) {
    auto text = FileManager::readFile(resourceRoot() / "strings" / (std::string(lang) + ".strings"));
    ASSERT_TRUE(text);
    for (auto& [key, value] : parseStringsTable(*text))
      for (auto& args : argSets) (void)formatText(value, args);
  }
}

}  // namespace
}  // namespace vond
