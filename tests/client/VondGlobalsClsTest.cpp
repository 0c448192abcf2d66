// Digests, Base64, percent-encoding and upload names of the utility object.

#include <gtest/gtest.h>

#include "tests/client/ClientTestHome.h"
#include "platform/core/DateFormatter.h"
#include "client/VondGlobalsCls.h"
#include "tests/support/TestService.h"

namespace vond::test {
namespace {

// Checks the text helpers of VondGlobalsCls through plain static calls, and its HTTP calls against
// a TestService started inside the test. The digest, Base64, escaping and upload-name tests need
// no object. The flag and request tests go through sharedManager(), so what they set there
// outlasts the test unless it is put back. In the request test the service must be running before
// its URL is read, and its records are read before it is stopped.
TEST(VondGlobalsClsTest, DigestsHaveTheirFixedForms) {
  // The MD5 of no bytes is a fixed, well-known value, so empty input has to be hashed and not
  // answered with empty text.
  EXPECT_EQ(VondGlobalsCls::genMd5(""), "d41d8cd98f00b204e9800998ecf8427e");
  for (const char* text : {"", "a", "密码 with spaces", "0123456789012345678901234567890123456789"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(isLowerHex(VondGlobalsCls::genMd5(text), 32));
    std::string pw = VondGlobalsCls::getVondPassword(text);
    // Sixteen digest bytes in Base64 are five groups of three and one byte left over: 20
    // characters, then two more and the padding "==".
    EXPECT_EQ(pw.size(), 24u);
    EXPECT_EQ(pw.substr(22), "==");
    EXPECT_TRUE(isLowerHex(VondGlobalsCls::genSha1(text), 40));
  }
  // The shape checks above would pass for any 16-byte digest, so one exact value pins the
  // algorithm.
  EXPECT_EQ(VondGlobalsCls::getVondPassword("secret"), "Xr3iwEcK8GOQv6kT6hwscZ==");
}

TEST(VondGlobalsClsTest, Base64RoundTripsAndRefusesNonAscii) {
  // The explicit length 7 keeps the leading NUL, which would otherwise end the string at once.
  std::string bytes("\x00\xff\x10zz+/", 7);
  auto text = VondGlobalsCls::genEncodeBase64Data(bytes);
  EXPECT_EQ(VondGlobalsCls::genDecodeBase64Data(text).value_or("?"), bytes);
  EXPECT_FALSE(VondGlobalsCls::genDecodeBase64Data("QUJD\xc3\xa9"));
  // The text variant stops at the first NUL: five bytes go in and "ab" comes back, unlike the Data
  // variant above.
  EXPECT_EQ(VondGlobalsCls::genDecodeBase64(VondGlobalsCls::genEncodeBase64(std::string("ab\0cd", 5))).value_or("?"),
            "ab");
}

TEST(VondGlobalsClsTest, UrlEncodeMakesOneQueryValue) {
  std::string encoded = VondGlobalsCls::getUrlEncode("a+b/c=d&e f%g?#");
  for (char c : std::string("+/=& ?#")) EXPECT_EQ(encoded.find(c), std::string::npos) << c << " in " << encoded;
  EXPECT_NE(encoded.find("%2B"), std::string::npos);
  EXPECT_NE(encoded.find("%25"), std::string::npos);
  EXPECT_EQ(VondGlobalsCls::getUrlEncode("abcXYZ019-_.~"), "abcXYZ019-_.~");
}

TEST(VondGlobalsClsTest, UploadNamesFromAssetUrls) {
  // Each id adds at most its last three characters, so 12345 and 678 give 345678 while AB stays
  // whole; no id gives 000. The last ext wins, and without one the default extension is used, or
  // png when that is empty.
  struct Case {
    const char* url;
    const char* defaultExt;
    const char* suffix;  // what follows the "yyMMdd_HHmmss_" stem
  } cases[] = {
      {"assets-library://asset/asset.JPG?id=1000000123&ext=JPG", "", "123.JPG"},
      {"assets-library://asset/asset.MOV?id=AB&ext=MOV", "", "AB.MOV"},
      {"assets-library://asset/asset", "", "000.png"},
      {"assets-library://asset/asset", "jpg", "000.jpg"},
      {"assets-library://asset/asset?ext=png&ext=GIF", "", "000.GIF"},
      {"assets-library://asset/asset?id=12345&id=678", "mov", "345678.mov"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // The date is taken on both sides of the call, so a run that crosses midnight still passes.
    std::string before = platform::formatDate("yyMMdd", std::chrono::system_clock::now());
    std::string name = VondGlobalsCls::getFileNameByURL(c.url, c.defaultExt);
    std::string after = platform::formatDate("yyMMdd", std::chrono::system_clock::now());
    // The calendar date, not the week-based year that differs around New Year.
    EXPECT_TRUE(name.compare(0, 6, before) == 0 || name.compare(0, 6, after) == 0) << name;
    // The length test comes first and guards the indexing and the substr(14) below.
    ASSERT_TRUE(name.size() > 14 && isDigits(name.substr(0, 6), 6) && name[6] == '_' &&
                isDigits(name.substr(7, 6), 6) && name[13] == '_')
        << name;
    EXPECT_EQ(name.substr(14), c.suffix);
  }
}

TEST(VondGlobalsClsTest, AutoHideFlag) {
  auto& g = VondGlobalsCls::sharedManager();
  EXPECT_FALSE(g.getAutoHide());
  g.setAutoHide(true);
  EXPECT_TRUE(g.getAutoHide());
  // The object is shared, and the first check of this test expects the flag to be off, so it is
  // put back for a repeated run.
  g.setAutoHide(false);
}

TEST(VondGlobalsClsTest, EncodedGetIsSentAsItStandsAndFormPostAnswersAnyStatus) {
  TestService svc;
  ASSERT_TRUE(svc.isRunning()) << svc.startError();
  auto& g = VondGlobalsCls::sharedManager();
  std::string base = svc.webUrl() + "/audit/phoneFeedback.action?";
  std::string value = VondGlobalsCls::getUrlEncode("a&b=c#d+e %");
  // Escaped once more, the "%" of every escape would arrive as text.
  ASSERT_TRUE(g.httpGetUrl(base + "x=" + value));
  ASSERT_TRUE(g.httpGetEncodedUrl(base + "x=" + value));
  auto recorded = svc.feedback();
  ASSERT_EQ(recorded.size(), 2u);
  EXPECT_EQ(recorded[0], (std::vector<std::pair<std::string, std::string>>{{"x", value}}));
  EXPECT_EQ(recorded[1], (std::vector<std::pair<std::string, std::string>>{{"x", "a&b=c#d+e %"}}));
  ASSERT_TRUE(svc.injectFault("/audit/phoneFeedback.action", TestService::Fault::Status, 500));
  // A status of 500 makes this GET report failure, whereas httpPostForm below hands the status
  // back.
  EXPECT_FALSE(g.httpGetEncodedUrl(base + "x=1"));

  std::string reg = svc.webUrl() + "/register/mobile?ajax=1&source=mvond";
  auto reply = g.httpPostForm(reg, {{"mobile", "13900000001"}, {"password", "secret1"}, {"repassword", "secret1"}});
  ASSERT_TRUE(reply);
  EXPECT_EQ(*reply, std::make_pair(200, std::string("a:0,b")));
  ASSERT_TRUE(svc.injectFault("/register/mobile", TestService::Fault::Status, 503));
  reply = g.httpPostForm(reg, {{"mobile", "13900000002"}, {"password", "secret1"}, {"repassword", "secret1"}});
  ASSERT_TRUE(reply);  // an answer, whatever its status
  EXPECT_EQ(reply->first, 503);
  bool sawPost = false;
  for (const auto& e : svc.requestLog())
    if (e.path == "/register/mobile") {
      sawPost = true;
      EXPECT_EQ(e.method, "POST");
      EXPECT_EQ(e.query, "ajax=1&source=mvond");
      EXPECT_EQ(e.header("Content-Type"), "application/x-www-form-urlencoded");
      EXPECT_EQ(e.header("User-Agent").find("ios_vond"), std::string::npos);
    }
  // Without this, a log with no matching entry would skip the loop's checks and pass.
  EXPECT_TRUE(sawPost);
  svc.stop();
  EXPECT_FALSE(g.httpPostForm(reg, {{"mobile", "1"}}));  // nobody answers
}

}  // namespace
}  // namespace vond::test
