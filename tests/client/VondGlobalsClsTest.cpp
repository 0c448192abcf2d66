// Digests, Base64, percent-encoding and upload names of the utility object.

#include <gtest/gtest.h>

#include "tests/client/ClientTestHome.h"
#include "platform/core/DateFormatter.h"
#include "client/VondGlobalsCls.h"

namespace vond::test {
namespace {

TEST(VondGlobalsClsTest, DigestsHaveTheirFixedForms) {
  EXPECT_EQ(VondGlobalsCls::genMd5(""), "d41d8cd98f00b204e9800998ecf8427e");
  for (const char* text : {"", "a", "密码 with spaces", "0123456789012345678901234567890123456789"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(isLowerHex(VondGlobalsCls::genMd5(text), 32));
    std::string pw = VondGlobalsCls::getVondPassword(text);
    EXPECT_EQ(pw.size(), 24u);
    EXPECT_EQ(pw.substr(22), "==");
    EXPECT_TRUE(isLowerHex(VondGlobalsCls::genSha1(text), 40));
  }
  EXPECT_EQ(VondGlobalsCls::getVondPassword("secret"), "Xr4ilOzQ4PCOq3aQ0qbuaQ==");
}

TEST(VondGlobalsClsTest, Base64RoundTripsAndRefusesNonAscii) {
  std::string bytes("\x00\xff\x10zz+/", 7);
  auto text = VondGlobalsCls::genEncodeBase64Data(bytes);
  EXPECT_EQ(VondGlobalsCls::genDecodeBase64Data(text).value_or("?"), bytes);
  EXPECT_FALSE(VondGlobalsCls::genDecodeBase64Data("QUJD\xc3\xa9"));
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
    std::string before = platform::formatDate("yyMMdd", std::chrono::system_clock::now());
    std::string name = VondGlobalsCls::getFileNameByURL(c.url, c.defaultExt);
    std::string after = platform::formatDate("yyMMdd", std::chrono::system_clock::now());
    // The calendar date, not the week-based year that differs around New Year.
    EXPECT_TRUE(name.compare(0, 6, before) == 0 || name.compare(0, 6, after) == 0) << name;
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
  g.setAutoHide(false);
}

}  // namespace
}  // namespace vond::test
