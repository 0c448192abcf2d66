// The listing rules of the cloud folder screen: rows and their order, the
// picture list, the videos without a thumbnail, the home-folder cache and
// local files of hostile names.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/core/FileManager.h"
#include "screens/FolderListing.h"
#include "tests/client/ClientTestHome.h"

namespace vond::test {
namespace {

namespace fs = std::filesystem;

// The id is built from the name, so entry("picture", true) carries "id-picture", the value the
// cache round trip expects back. Type "d" or "f" is what tells a folder named z.jpg from a picture
// of that name. Without a third argument the item gets an empty local folder.
LocalFileItemPtr entry(const std::string& name, bool folder, const std::string& local = "") {
  auto e = LocalFileItem::initWithLocalPath(local);
  e->setFileName(name);
  e->setFileID("id-" + name);
  e->setType(folder ? "d" : "f");
  return e;
}

// Reduces a list to its names, so one comparison checks membership, order and duplicates together,
// and a failure prints names instead of pointers.
std::vector<std::string> names(const std::vector<LocalFileItemPtr>& list) {
  std::vector<std::string> out;
  for (const auto& e : list) out.push_back(e->fileName());
  return out;
}

using Names = std::vector<std::string>;

TEST(FolderListingTest, FoldersFirstInServiceOrderWithTheirSpecialNames) {
  ClientTestHome home;
  const std::string local = (home.dir() / "vond/file").string();
  struct Case {
    std::vector<std::pair<std::string, bool>> listing;  // name, folder
    Names rows, images, missingThumbs;
  } cases[] = {
      {{{"a.jpg", false}, {"Docs", true}, {"iPhoneVideo", true}, {"recycle", true}, {"b.mp4", false}, {"Photos", true}},
       {"iPhoneVideo", "Docs", "Photos", "a.jpg", "b.mp4"},
       {"a.jpg"},
       {"b.mp4"}},
      // Two recycle folders hidden, a file of that name shown; a folder named
      // like a picture is no picture.
      {{{"recycle", true}, {"recycle", false}, {"recycle", true}, {"z.jpg", true}, {"c.png", false}},
       {"z.jpg", "recycle", "c.png"},
       {"c.png"},
       {}},
      // "Recycle" is not "recycle"; files keep the service's order, unsorted.
      {{{"m.txt", false}, {"Recycle", true}, {"b.avi", false}, {"a.txt", false}},
       {"Recycle", "m.txt", "b.avi", "a.txt"},
       {},
       {"b.avi"}},
      {{}, {}, {}, {}},
  };
  for (const auto& c : cases) {
    std::vector<LocalFileItemPtr> listing;
    for (const auto& [n, folder] : c.listing) listing.push_back(entry(n, folder, local));
    // The test puts no thumbnails under the local folder, so each listed video must also turn up
    // in missingVideoThumbs. In the first case iPhoneVideo moves ahead of Docs although the
    // service lists it later, recycle drops out, and b.mp4 appears both as a row and as a missing
    // thumbnail.
    FolderRows rows = arrangeFolder(listing, local);
    EXPECT_EQ(names(rows.fileList), c.rows);
    EXPECT_EQ(names(rows.imageList), c.images);
    EXPECT_EQ(names(rows.missingVideoThumbs), c.missingThumbs);
  }
}

TEST(FolderListingTest, VideoThumbnailsAlreadyThereAreNotFetchedAgain) {
  ClientTestHome home;
  const fs::path local = home.dir() / "vond/video";
  auto have = entry("have.mp4", false, local.string());
  auto lacks = entry("lacks.mov", false, local.string());
  auto hostile = entry("../../evil.mp4", false, local.string());
  fs::create_directories(local / ".thumbcache");
  // A thumbnail lies in .thumbcache inside the local folder, under the video's own file name.
  // These four bytes are no real picture, so the listing goes by the file being there and not by
  // its content.
  platform::FileManager::writeAtomically(local / ".thumbcache/have.mp4", "jpeg");
  FolderRows rows = arrangeFolder({have, lacks, hostile}, local.string());
  // Of three videos one remains: have.mp4 has its thumbnail, and the hostile name has no local
  // path where a thumbnail could be stored.
  EXPECT_EQ(names(rows.missingVideoThumbs), Names{"lacks.mov"});
  EXPECT_EQ(lacks->fileSavePath(), (local / "lacks.mov").string());
  // Shown, but given no local file and no thumbnail.
  EXPECT_EQ(names(rows.fileList), (Names{"have.mp4", "lacks.mov", "../../evil.mp4"}));
  EXPECT_EQ(hostile->fileSavePath(), "");
  EXPECT_FALSE(hostile->thumbPath());
}

TEST(FolderListingTest, RootShowsOnlyTheHomeFoldersInHomeOrder) {
  struct Case {
    std::vector<std::pair<std::string, bool>> listing;
    Names rows;
  } cases[] = {
      {{{"file", true}, {"music", true}, {"Picture", true}, {"video", true}, {"recycle", true}, {"x", true}},
       {"Picture", "video", "music", "file"}},
      {{{"video", false}, {"VIDEO", true}, {"document", true}}, {"VIDEO", "document"}},
      {{{"x", true}, {"y.txt", false}}, {}},
  };
  for (const auto& c : cases) {
    std::vector<LocalFileItemPtr> listing;
    for (const auto& [n, folder] : c.listing) listing.push_back(entry(n, folder));
    // In the first case the service order file, music, Picture, video becomes Picture, video,
    // music, file, while recycle and x drop out. In the second a plain file called video is no
    // home folder, and VIDEO matches whatever its case but keeps the service's spelling.
    EXPECT_EQ(names(homeFolderRows(listing)), c.rows);
  }
}

TEST(FolderListingTest, HomeFolderCacheRoundTrip) {
  ClientTestHome home;
  const fs::path file = home.dir() / "homedata.plist";
  auto pic = entry("picture", true);
  // 2^40 does not fit in 32 bits; a size narrowed on the way to the file or back would return as
  // 0.
  pic->setFileSize(uint64_t{1} << 40);
  auto vid = entry("video", true);
  vid->setFileSize(3);
  ASSERT_TRUE(writeHomeFolderCache(file, {pic, vid}));
  const std::string xml = platform::FileManager::readFile(file).value_or("");
  // The keys are looked up in the raw text because the round trip alone would still pass if writer
  // and reader both changed a key.
  EXPECT_NE(xml.find("<key>fileid</key>"), std::string::npos);
  EXPECT_NE(xml.find("<key>filesize</key>"), std::string::npos);
  auto back = readHomeFolderCache(file, "/local");
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0]->fileID(), "id-picture");
  EXPECT_EQ(back[0]->fileName(), "picture");
  EXPECT_EQ(back[0]->fileSize(), uint64_t{1} << 40);
  EXPECT_EQ(back[0]->type(), "d");
  // The entries were written with an empty local folder, so this value comes from the reader's
  // second argument and not from the file.
  EXPECT_EQ(back[0]->localPath(), "/local");
  EXPECT_EQ(back[1]->fileSize(), 3u);

  // Writing an empty list succeeds and replaces the two earlier entries. A reader cannot tell it
  // from a damaged or missing file, since all three give an empty list.
  ASSERT_TRUE(writeHomeFolderCache(file, {}));
  EXPECT_TRUE(readHomeFolderCache(file, "/local").empty());
  platform::FileManager::writeAtomically(file, "not a property list");
  EXPECT_TRUE(readHomeFolderCache(file, "/local").empty());
  EXPECT_TRUE(readHomeFolderCache(home.dir() / "missing.plist", "/local").empty());
}

TEST(FolderListingTest, HostileNamesHaveNoLocalFile) {
  // The last name has 256 characters, one more than the 255 bytes that common file systems allow
  // for a single name.
  for (const std::string& name : std::vector<std::string>{"..", ".", "a/b", "../../evil", "", std::string(256, 'n')})
    EXPECT_FALSE(localFileOf("/home/u/vond", name)) << name;
  EXPECT_EQ(localFileOf("/home/u/vond", "ok.txt"), fs::path("/home/u/vond/ok.txt"));
  EXPECT_FALSE(localFileOf("", "ok.txt"));  // no local folder: nothing relative to the working folder
}

}  // namespace
}  // namespace vond::test
