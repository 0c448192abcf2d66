/*
 * Checks digests, Base64, URL escaping, random identifiers and date patterns, largely through
 * tables of inputs and expected texts. Digests come out as raw bytes that hexLower or base64Encode
 * turns into text, and Base64 text is in turn passed through the URL escaping, so the helpers are
 * tested in combination as well as alone. The date tests depend on the time zone of the process,
 * which their fixture sets and puts back.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <set>
#include <string>

#include "tests/platform/CoreTestSupport.h"
#include "platform/core/DateFormatter.h"
#include "platform/core/Digest.h"
#include "platform/core/FileManager.h"
#include "platform/core/UrlEncoding.h"
#include "platform/core/Uuid.h"

namespace vond {
namespace {

using namespace platform;

TEST(DigestTest, KnownVectors) {
  struct Case {
    std::string in, md5, sha1;
  };
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6",
       "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(md5Hex(c.in), c.md5);
    EXPECT_EQ(hexLower(sha1(c.in)), c.sha1);
    EXPECT_EQ(md5(c.in).size(), 16u);
  }
  // The password field form: Base64 of the raw digest, 24 characters.
  std::string b = base64Encode(md5("password"));
  EXPECT_EQ(b, "X03MO1qnZdYdgyfeuILPmQ==");
  // The explicit length is needed because the text starts with a zero byte. The 0xff must give two
  // digits even where char is signed.
  EXPECT_EQ(hexLower(std::string("\x00\xff\x10", 3)), "00ff10");
}

TEST(DigestTest, FileDigestIsStreamed) {
  auto dir = test::makeTempDir("digest");
  // 196625 bytes: for any power-of-two block size from 32 to 65536 the read ends with a partial
  // block of 17 bytes.
  std::string body(3 * 65536 + 17, '\0');
  // Multiplying by 7 runs through all 256 byte values, zero included, so a read that stopped at a
  // zero byte would give another digest.
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7);
  ASSERT_TRUE(FileManager::writeAtomically(dir / "f", body));
  EXPECT_EQ(md5FileHex(dir / "f"), md5Hex(body));
  // A missing file gives no value, which keeps it apart from an empty file, whose digest is a
  // valid one.
  EXPECT_EQ(md5FileHex(dir / "missing"), std::nullopt);
  std::filesystem::remove_all(dir);
}

TEST(Base64Test, Rfc4648VectorsBothWays) {
  // The lengths 1 to 6 cover each padding case twice. The bytes fb ff bf split into the six-bit
  // values 62, 63, 62, 63, the last two characters of the alphabet.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
      {std::string("\xfb\xff\xbf", 3), "+/+/"},
  };
  for (const auto& [plain, coded] : cases) {
    EXPECT_EQ(base64Encode(plain), coded);
    EXPECT_EQ(base64Decode(coded), plain);
  }
  // Long input: no line breaks.
  EXPECT_EQ(base64Encode(std::string(1000, 'a')).find('\n'), std::string::npos);
}

TEST(Base64Test, RefusesMalformedText) {
  // Covers short, surplus and misplaced padding, a lone character and foreign characters. A space
  // is refused although a line break is skipped, and the URL-safe "-" and "_" are not accepted.
  for (const char* bad : {"Zg=", "Z", "Zm9v=Zm9v", "Zm 9v", "Zm9v!", "Zg===", "-_=="}) {
    EXPECT_EQ(base64Decode(bad), std::nullopt) << bad;
  }
  EXPECT_EQ(base64Decode("Zm9v\nYmFy"), "foobar");  // line breaks are skipped
}

TEST(UrlEncodingTest, ComponentEscapesReservedCharacters) {
  // A space becomes %20 and a plus sign %2B, since form decoders read a bare "+" as a space.
  EXPECT_EQ(urlEncodeComponent("a+b/c=d&e f%g"), "a%2Bb%2Fc%3Dd%26e%20f%25g");
  EXPECT_EQ(urlEncodeComponent("!*'();:@$,?#[]"), "%21%2A%27%28%29%3B%3A%40%24%2C%3F%23%5B%5D");
  EXPECT_EQ(urlEncodeComponent("AZaz09-._~"), "AZaz09-._~");
  EXPECT_EQ(urlEncodeComponent("图"), "%E5%9B%BE");
  // A Base64 text survives as one query value.
  std::string b64 = base64Encode(std::string("\xfb\xff\xbf\x01", 4));
  // The text is "+/+/AQ==", in which "+", "/" and "=" all need escaping to come back unchanged.
  EXPECT_EQ(urlDecode(urlEncodeComponent(b64)), b64);
}

TEST(UrlEncodingTest, IllegalOnlyKeepsTheUrlStructure) {
  EXPECT_EQ(urlEncodeIllegal("http://h/p?a=1&b=x y#f"), "http://h/p?a=1&b=x%20y#f");
  // The percent sign is escaped too, so text that is already escaped would be escaped a second
  // time: "%20" would become "%2520".
  EXPECT_EQ(urlEncodeIllegal("a\"<>{}|\\^`%[]"), "a%22%3C%3E%7B%7D%7C%5C%5E%60%25%5B%5D");
  EXPECT_EQ(urlEncodeIllegal("q=图"), "q=%E5%9B%BE");
  // Names and values are escaped before they are joined, so the "&" inside a value cannot start a
  // new pair.
  EXPECT_EQ(urlEncodeForm({{"user name", "a&b"}, {"pw", "x=y"}}), "user%20name=a%26b&pw=x%3Dy");
  // Hex digits of either case decode; an escape with bad digits or cut off at the end stays as it
  // is.
  EXPECT_EQ(urlDecode("%4a%4A%zz%4"), "JJ%zz%4");
  EXPECT_EQ(urlEncodePath("/tmp/a b;$(x)/图.pdf"), "/tmp/a%20b%3B%24%28x%29/%E5%9B%BE.pdf");
}

TEST(UuidTest, FreshBytesAndDigits) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    auto b = uuidBytes();
    seen.insert(hexLower(std::string(reinterpret_cast<const char*>(b.data()), b.size())));
  }
  // The set drops duplicates, so a size of 100 means that no identifier came twice.
  EXPECT_EQ(seen.size(), 100u);
  EXPECT_EQ(seen.begin()->size(), 32u);
  std::string d = randomDigits(6);
  ASSERT_EQ(d.size(), 6u);
  EXPECT_EQ(d.find_first_not_of("0123456789"), std::string::npos);
  EXPECT_EQ(randomDigits(0), "");
  EXPECT_EQ(randomDigits(-3), "");
}

class DateFormatterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = getenv("TZ");
    // Copied before TZ is changed, because setenv may invalidate the pointer from getenv. hadTz_
    // tells an unset variable from an empty one, so TearDown can restore either.
    oldTz_ = tz ? tz : "";
    hadTz_ = tz != nullptr;
    ::setenv("TZ", "Asia/Shanghai", 1);
    ::tzset();
  }
  void TearDown() override {
    if (hadTz_) ::setenv("TZ", oldTz_.c_str(), 1); else ::unsetenv("TZ");
    ::tzset();
  }
  // A local time in Shanghai (UTC+8, no daylight saving).
  static std::chrono::system_clock::time_point local(int y, int mo, int d, int h = 12, int mi = 0, int s = 0) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // timegm ignores TZ, so the expected instant does not depend on the setting under test: noon
    // on 31 December becomes 04:00 UTC the same day.
    return std::chrono::system_clock::from_time_t(timegm(&tm) - 8 * 3600);
  }
  std::string oldTz_;
  bool hadTz_ = false;
};

TEST_F(DateFormatterTest, WeekBasedYearAtTheTurnOfTheYear) {
  struct Case {
    int y, m, d;
    const char* pattern;
    const char* expected;
  };
  // Weeks run from Sunday to Saturday and belong to the year whose 1 January they contain. 26
  // December 2021 is a Sunday and its week ends on 1 January 2022, so YYYY gives 2022; the day
  // before still gives 2021.
  const Case cases[] = {
      {2012, 12, 31, "YYYY-MM-dd", "2013-12-31"},  // Monday: its week holds 1 Jan 2013
      {2012, 12, 31, "yyyy-MM-dd", "2012-12-31"},
      {2012, 12, 29, "YYYY-MM-dd", "2012-12-29"},  // Saturday: still 2012's week
      {2012, 12, 30, "YY", "13"},
      {2013, 1, 1, "YYYY", "2013"},
      {2016, 1, 2, "YYYY", "2016"},  // no day of January counts for the year before
      {2021, 12, 26, "YYYY", "2022"},
      {2021, 12, 25, "YYYY", "2021"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatDate(c.pattern, local(c.y, c.m, c.d)), c.expected) << c.pattern << " " << c.d;
}

TEST_F(DateFormatterTest, FieldsLiteralsAndTwelveHourClock) {
  auto t = local(2012, 3, 15, 14, 25, 1);
  EXPECT_EQ(formatDate("YYMMdd_HHmmss_", t), "120315_142501_");
  EXPECT_EQ(formatDate("yyyy/MM/dd hh:mm:ss", t), "2012/03/15 02:25:01");
  // The twelve-hour clock has no hour 0, so midnight reads as 12.
  EXPECT_EQ(formatDate("hh", local(2012, 3, 15, 0, 0, 0)), "12");
  EXPECT_EQ(formatDate("d.M.yy 'at' H", local(2012, 3, 5, 9)), "5.3.12 at 9");
  // Inside quotes a doubled quote stands for one; the unquoted x is no field here and passes
  // through.
  EXPECT_EQ(formatDate("'it''s' x", t), "it's x");
  EXPECT_EQ(formatDate("", t), "");
}

}  // namespace
}  // namespace vond
