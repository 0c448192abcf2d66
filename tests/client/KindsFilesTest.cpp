// File kinds, size texts, folder sizes, asset-URL parsers and name stems.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>

#include "tests/client/ClientTestHome.h"
#include "platform/core/FileManager.h"
#include "client/VondGlobalsCls.h"

namespace vond {
namespace {

namespace fs = std::filesystem;
using G = VondGlobalsCls;

// Checks the helpers for file names, sizes, folders, asset URLs and dates, mostly through tables
// of inputs with their exact results. The tables favour the borders: odd names, sizes just below
// the next unit, absent against empty text, and dates around the turn of a year. Only the folder
// test touches the disk, inside a temporary home, and it measures the entries whose size depends
// on the file system instead of fixing them.
struct KindCase {
  const char* name;
  int kind;
};

// Case does not matter, and the whole ending must match: "a.jpgx" and "a.pn" are unknown. Only the
// last path component counts, so the folder in "/docs.pdf/readme" gives nothing. A bare "pdf"
// still counts as an extension, while "jpg." does not.
TEST(VondFileKinds, KindOfEveryExtensionAndOfOddNames) {
  const KindCase cases[] = {
      {"IMG_0001.JPG", 1}, {"a.png", 1},  {"a.bmp", 1},     {"a.jpeg", 1},    {"a.jpe", 1},     {"a.GIF", 1},
      {"song.Mp3", 6},     {"a.m4a", 6},  {"a.aac", 6},     {"a.wav", 6},     {"movie.rmvb", 2}, {"a.avi", 2},
      {"a.rm", 2},         {"a.mkv", 2},  {"a.wmv", 2},     {"notes.txt", 4}, {"clip.MOV", 8},  {"a.m4v", 8},
      {"a.mp4", 8},        {"a.doc", 9},  {"a.DOCX", 9},    {"a.xls", 10},    {"a.xlsx", 10},   {"a.ppt", 11},
      {"a.pptx", 11},      {"x.pdf", 5},  {"pdf", 5},       {"", 0},          {"archive.tar.gz", 0},
      {"jpg.", 0},         {"a.jpgx", 0}, {"a.pn", 0},      {"/docs.pdf/readme", 0},
      {"/photos/2012/IMG_1.jpg", 1},
  };
  // The quotes in the message keep the empty name visible when it fails.
  for (const auto& c : cases) EXPECT_EQ(G::fileTypeForFilePath(c.name), c.kind) << "'" << c.name << "'";
}

// The numbers 3 and 7 inside the range have no name of their own and read like those outside it,
// such as 12 and -1.
TEST(VondFileKinds, NameOfEachKindAndUnknownForTheRest) {
  const std::pair<int, const char*> cases[] = {
      {0, "FILE_TYPE_UNKNOW"}, {1, "FILE_TYPE_IMAGE"}, {2, "FILE_TYPE_MOVIE"}, {3, "FILE_TYPE_UNKNOW"},
      {4, "FILE_TYPE_TXT"},    {5, "FILE_TYPE_PDF"},   {6, "FILE_TYPE_MUSIC"}, {7, "FILE_TYPE_UNKNOW"},
      {8, "FILE_TYPE_VIDEO"},  {9, "FILE_TYPE_DOC"},   {10, "FILE_TYPE_EXCEL"}, {11, "FILE_TYPE_PPT"},
      {12, "FILE_TYPE_UNKNOW"}, {-1, "FILE_TYPE_UNKNOW"},
  };
  for (const auto& [kind, name] : cases) EXPECT_EQ(G::getStringFromFileType(kind), name) << kind;
}

// The unit is chosen from the exact size, before rounding to two decimals. So 1048575 bytes are
// still KB, 1023.999 rounds to 1024.00, and the text is "1024KB", not "1MB". Likewise 1 byte
// rounds to 0.00 and gives "0KB". The largest value is just under 2^64, and divided by 2^40 it
// rounds to 16777216.
TEST(VondFileKinds, SizeTextAtTheUnitBordersWithoutDotZeroZero) {
  const std::pair<uint64_t, const char*> cases[] = {
      {0, "0KB"},
      {1, "0KB"},
      {1024, "1KB"},
      {1536, "1.50KB"},
      {10 * 1024 + 512, "10.50KB"},
      {1048575, "1024KB"},
      {1048576, "1MB"},
      {5242881, "5MB"},
      {1048576 + 104858, "1.10MB"},
      {1073741823, "1024MB"},
      {1073741824, "1GB"},
      {uint64_t{5} * 1073741824 / 2, "2.50GB"},
      {(uint64_t{1} << 40) - 1, "1024GB"},
      {uint64_t{1} << 40, "1TB"},
      {uint64_t{3} << 40, "3TB"},
      {uint64_t{100} << 40, "100TB"},  // ".00" inside "100.00" goes, the zeros of 100 stay
      {~uint64_t{0}, "16777216TB"},
  };
  for (const auto& [size, text] : cases) EXPECT_EQ(G::beautyFileSizeForSize(size), text) << size;
}

// Size of the entry itself: for a symbolic link that is the length of the path it holds, not the
// size of its target. Gives 0 when the entry cannot be read.
off_t lstatSize(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? st.st_size : 0;
}

TEST(VondFileKinds, FolderSizeCountsEveryEntryAtAnyDepth) {
  test::ClientTestHome home;
  fs::path root = home.dir() / "sizes";
  EXPECT_EQ(G::getDirSize(root), 0);  // missing
  ASSERT_TRUE(platform::FileManager::createDirectories(root));
  EXPECT_EQ(G::getDirSize(root), 0);  // empty

  ASSERT_TRUE(platform::FileManager::createDirectories(root / "a" / "b"));
  ASSERT_TRUE(platform::FileManager::writeAtomically(root / "one", std::string(1000, 'x')));
  ASSERT_TRUE(platform::FileManager::writeAtomically(root / "a" / "two", std::string(20000, 'y')));
  ASSERT_TRUE(platform::FileManager::writeAtomically(root / "a" / "b" / "three", std::string(7, 'z')));
  // A link is counted as itself, not as what it points to.
  fs::create_symlink(root / "a" / "two", root / "link");

  // Taken after everything is in place, since a folder's own size may grow with its entries and
  // differs between file systems.
  int64_t folders = lstatSize(root / "a") + lstatSize(root / "a" / "b");
  // The folders below the root count with their own sizes, but the root itself does not. That is
  // why the call on "b" below gives just the 7 bytes of its file.
  int64_t expected = 1000 + 20000 + 7 + folders + lstatSize(root / "link");
  EXPECT_EQ(G::getDirSize(root), expected);
  EXPECT_EQ(G::getDirSize(root / "a" / "b"), 7);
  EXPECT_EQ(G::getDirSize(root / "one"), 0);  // a file is not a folder
}

// Absent and empty input are told apart: no URL gives neither value, while an empty one gives an
// empty extension and no id. Both parsers read the same text, so a row shows where they differ, as
// when the id comes last and is also returned as the extension.
TEST(VondAssetUrls, ExtensionAndIdOfAssetUrls) {
  struct Case {
    std::optional<std::string> url;
    std::optional<std::string> ext, id;
  };
  const Case cases[] = {
      {"assets-library://asset/asset.JPG?id=1000000123&ext=JPG", "JPG", "1000000123"},
      {"assets-library://asset/asset.MOV?id=9A8B7C6D-0000-1111-2222-333344445555&ext=MOV", "MOV",
       "9A8B7C6D-0000-1111-2222-333344445555"},
      // The extension parser takes the last pair's value, whatever its key.
      {"assets-library://asset/asset.PNG?ext=PNG&id=42", "42", "42"},
      // No "=" in the last pair: the pair itself; no query: the whole text.
      {"assets-library://asset/asset.PNG?id=7&PNG", "PNG", "7"},
      {"plain", "plain", std::nullopt},
      // A key ending in "id" anywhere matches; a key shorter than two does not.
      {"x?uid=5&ext=GIF", "GIF", "5"},
      {"x?d=5&ext=GIF", "GIF", std::nullopt},
      {"", "", std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url.value_or("<none>"));
    EXPECT_EQ(G::imageExtAssetURLString(c.url), c.ext);
    EXPECT_EQ(G::imageIdAssetURLString(c.url), c.id);
  }
}

// Years count from 1900 and months from 0 in std::tm, and -1 lets mktime work out whether daylight
// saving applies. Building the date in local time means the expected stems need no fixed time
// zone.
std::chrono::system_clock::time_point localTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

TEST(VondAssetUrls, NameStemUsesTheCalendarYearAndTheTwentyFourHourClock) {
  // Two pictures twelve hours apart, and the last days of a year whose final
  // week already counts to the next week-based year, keep apart.
  const struct {
    std::chrono::system_clock::time_point date;
    std::optional<std::string> id;
    const char* stem;
  } cases[] = {
      {localTime(2012, 3, 15, 2, 25, 1), "0A3", "120315_022501_0A3"},
      {localTime(2012, 3, 15, 14, 25, 1), "0A3", "120315_142501_0A3"},
      {localTime(2026, 12, 31, 23, 59, 59), std::nullopt, "261231_235959_000"},
      {localTime(2027, 1, 1, 0, 0, 0), "123", "270101_000000_123"},
      {localTime(2021, 1, 2, 12, 0, 0), "", "210102_120000_"},
  };
  for (const auto& c : cases) EXPECT_EQ(G::fileNameFormatStringFromDate(c.date, c.id), c.stem);
}

}  // namespace
}  // namespace vond
