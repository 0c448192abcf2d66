// The folder-backed photo library on a temporary folder tree.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "tests/platform/MediaFixtures.h"
#include "tests/platform/MediaTestSupport.h"
#include "platform/core/FileManager.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/core/RunLoop.h"

namespace vond::platform {
namespace {

namespace fs = std::filesystem;
using testing_media::halves;

constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kBlue{0, 0, 255, 255};

// Turns a local calendar time into a time_t. EXIF dates carry no zone here, so expected values and
// file times are both built in the machine's own zone.
std::time_t localTime(int y, int mo, int d, int h, int mi, int s) {
  std::tm tm{};
  tm.tm_year = y - 1900, tm.tm_mon = mo - 1, tm.tm_mday = d, tm.tm_hour = h, tm.tm_min = mi, tm.tm_sec = s;
  // A negative value lets mktime work out daylight saving itself; a fixed 0 would shift summer
  // dates such as b.png's by an hour in some zones.
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

// Writes a file, making its parent folders, and sets its modification time unless mtime is 0,
// which leaves the current time.
void write(const fs::path& p, const std::string& bytes, std::time_t mtime = 0) {
  fs::create_directories(p.parent_path());
  // The temporary stream closes at the end of this statement. The bytes are therefore written
  // before the time is set below; a later flush would overwrite that time.
  std::ofstream(p, std::ios::binary) << bytes;
  if (mtime) {
    struct timespec t[2] = {{mtime, 0}, {mtime, 0}};
    ::utimensat(AT_FDCWD, p.c_str(), t, 0);
  }
}

double seconds(std::time_t t) { return static_cast<double>(t); }

// Builds a picture tree for each test and turns the library's callback interfaces into plain
// calls: groups(), enumerate() and lookUp() start a request, then run the main loop until its
// final callback has come.
class PhotoLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The library reports through the main run loop, so the test thread has to own that loop
    // before it can run it.
    RunLoop::main().bindToCurrentThread();
    root_ = dir_.path() / "Pictures";
    fs::path h = root_ / "Holidays";
    // a.jpg: stored 64 x 32 (red | blue), EXIF says turn clockwise, taken 2020.
    write(h / "a.jpg", testing_media::jpegWithExif(halves(64, 32, kRed, kBlue), 6, "2020:01:02 10:00:00"),
          localTime(2023, 5, 5, 0, 0, 0));
    // The modification times are deliberately out of name order, so that sorting by date and
    // sorting by name give different lists.
    write(h / "b.png", halves(10, 20, kBlue, kBlue).pngData(), localTime(2019, 6, 1, 12, 0, 0));
    write(h / "c.gif", testing_media::smallGif(), localTime(2021, 1, 1, 8, 0, 0));
    write(h / "d.MOV", movie_, localTime(2018, 2, 3, 4, 5, 6));
    // Four files above count as assets of Holidays. From here on come the ones that must not: a
    // format that is only logged, a text file, a hidden file, a picture in a subfolder and one
    // outside any album.
    write(h / "e.heic", "not decoded", localTime(2020, 1, 1, 0, 0, 0));
    write(h / "notes.txt", "ignored");
    write(h / ".hidden.jpg", halves(4, 4, kRed, kRed).jpegData(0.9));
    write(h / "nested" / "deep.jpg", halves(4, 4, kRed, kRed).jpegData(0.9));
    fs::create_directories(root_ / "Empty");
    write(root_ / "loose.jpg", halves(4, 4, kRed, kRed).jpegData(0.9));
  }

  // Collects the groups of a type. A null group marks the end of the list; a failure ends the wait
  // as well, so the result is then whatever had arrived.
  std::vector<PhotoGroupPtr> groups(PhotoLibrary& lib, GroupType t = GroupType::All) {
    std::vector<PhotoGroupPtr> out;
    bool done = false;
    lib.enumerateGroups(
        t,
        [&](PhotoGroupPtr g, bool&) {
          if (g) {
            out.push_back(g);
          } else {
            done = true;
          }
        },
        [&](const std::string&) { done = true; });
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return done; }, 20));
    return out;
  }

  // Lists the albums afresh on each call and returns the first with this name, or null when there
  // is none.
  PhotoGroupPtr group(PhotoLibrary& lib, const std::string& name) {
    for (auto& g : groups(lib))
      if (g->name() == name) return g;
    return nullptr;
  }

  // Collects a group's assets under its current filter, up to the null asset that marks the end.
  std::vector<PhotoAssetPtr> enumerate(const PhotoGroup& g) {
    std::vector<PhotoAssetPtr> out;
    bool done = false;
    g.enumerateAssets([&](PhotoAssetPtr a, size_t, bool&) {
      if (a) {
        out.push_back(a);
      } else {
        done = true;
      }
    });
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return done; }, 20));
    return out;
  }

  // Runs an asynchronous look-up to its answer. Either callback ends the wait; after a failure the
  // result is null and the message goes to error if the caller passed one.
  PhotoAssetPtr lookUp(PhotoLibrary& lib, const std::string& url, std::string* error = nullptr) {
    PhotoAssetPtr found;
    bool done = false;
    lib.assetForURL(
        url,
        [&](PhotoAssetPtr a) {
          found = a;
          done = true;
        },
        [&](const std::string& e) {
          if (error) *error = e;
          done = true;
        });
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return done; }, 20));
    return found;
  }

  testing_media::TempDir dir_;
  fs::path root_;
  // A 24-byte head with embedded zeros, hence the explicit length, then filler and a distinct
  // tail: 70027 bytes, enough to need several 32768-byte reads.
  std::string movie_ = std::string("\0\0\0\x18" "ftypqt  movie bytes ", 24) + std::string(70000, 'm') + "end";
};

TEST_F(PhotoLibraryTest, AlbumsWithFiltersCountsAndPosters) {
  testing_media::LogCapture log;
  PhotoLibrary lib(root_);
  ASSERT_TRUE(lib.checkAccess());
  auto all = groups(lib);
  std::vector<std::string> names;
  for (auto& g : all) names.push_back(g->name());
  // The saved-photos album is made when missing and comes first.
  EXPECT_EQ(names, (std::vector<std::string>{"Camera Roll", "Empty", "Holidays"}));
  EXPECT_TRUE(fs::is_directory(root_ / "Camera Roll"));
  EXPECT_TRUE(all[0]->isSavedPhotos());
  EXPECT_FALSE(all[2]->isSavedPhotos());
  EXPECT_TRUE(log.contains("e.heic"));

  const PhotoGroupPtr& h = all[2];
  struct Row {
    AssetsFilter filter;
    // Photos are a.jpg, b.png and c.gif, the only video is d.MOV, and all assets are the sum of
    // both.
    int holidays;
  } rows[] = {{AssetsFilter::AllAssets, 4}, {AssetsFilter::AllPhotos, 3}, {AssetsFilter::AllVideos, 1}};
  for (const Row& r : rows) {
    // The filter belongs to the group object and changes its count at once, without listing the
    // albums again.
    h->setAssetsFilter(r.filter);
    EXPECT_EQ(h->numberOfAssets(), r.holidays);
    all[1]->setAssetsFilter(r.filter);
    EXPECT_EQ(all[1]->numberOfAssets(), 0);
  }
  // The poster is the newest asset under the filter: c.gif for photos.
  h->setAssetsFilter(AssetsFilter::AllPhotos);
  Image poster = h->posterImage();
  ASSERT_TRUE(poster);
  EXPECT_EQ(poster.size(), (ImageSize{75, 75}));
  // A scale of 2 doubles the 75-pixel poster to 150 pixels.
  EXPECT_EQ(h->posterImage(2.0).pixelWidth(), 150);
  EXPECT_FALSE(all[1]->posterImage());

  auto saved = groups(lib, GroupType::SavedPhotos);
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0]->name(), "Camera Roll");
  // The saved-photos album is not counted as an ordinary one: one plus two makes the three groups
  // listed above.
  EXPECT_EQ(groups(lib, GroupType::Album).size(), 2u);
}

TEST_F(PhotoLibraryTest, AssetsArriveOnTheMainLoopOldestFirstWithDatesAndUrls) {
  PhotoLibrary lib(root_);
  auto h = group(lib, "Holidays");
  ASSERT_TRUE(h);
  int calls = 0;
  bool done = false;
  h->enumerateAssets([&](PhotoAssetPtr a, size_t, bool&) {
    ++calls;
    if (!a) done = true;
  });
  EXPECT_EQ(calls, 0);  // nothing before the main loop runs
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return done; }, 20));
  // Four assets plus the final call with a null asset.
  EXPECT_EQ(calls, 5);

  auto list = enumerate(*h);
  ASSERT_EQ(list.size(), 4u);
  std::vector<std::string> order;
  for (auto& a : list) order.push_back(a->fileName());
  // Oldest first: 2018, 2019, 2020, 2021. By file time alone a.jpg, written with a 2023 date,
  // would come last.
  EXPECT_EQ(order, (std::vector<std::string>{"d.MOV", "b.png", "a.jpg", "c.gif"}));

  const PhotoAsset& movie = *list[0];
  const PhotoAsset& jpeg = *list[2];
  EXPECT_EQ(movie.type(), AssetType::Video);
  EXPECT_EQ(jpeg.type(), AssetType::Photo);
  // The EXIF date beats the file's time; without EXIF the file's time counts.
  EXPECT_DOUBLE_EQ(jpeg.dateSeconds(), seconds(localTime(2020, 1, 2, 10, 0, 0)));
  EXPECT_DOUBLE_EQ(movie.dateSeconds(), seconds(localTime(2018, 2, 3, 4, 5, 6)));
  // The extension is in capitals in both places of the URL although the file is named a.jpg.
  EXPECT_EQ(jpeg.url(), "assets-library://asset/asset.JPG?id=" + jpeg.id() + "&ext=JPG");
  EXPECT_EQ(list[1]->url(), "assets-library://asset/asset.PNG?id=" + list[1]->id() + "&ext=PNG");
  EXPECT_EQ(movie.url(), "assets-library://asset/asset.MOV?id=" + movie.id() + "&ext=MOV");
  EXPECT_EQ(jpeg.urls().front().first, "public.jpeg");
  EXPECT_EQ(movie.uti(), "com.apple.quicktime-movie");
  EXPECT_EQ(PhotoLibrary::assetIdFromURL(jpeg.url()), jpeg.id());

  // The thumbnail is shown upright: the stored left (red) half on top.
  Image thumb = jpeg.thumbnail();
  ASSERT_EQ(thumb.pixelWidth(), 75);
  ASSERT_EQ(thumb.pixelHeight(), 75);
  // Orientation 6 turns the stored picture clockwise, which moves its left edge to the top. Row 5
  // is therefore red and row 70 blue.
  EXPECT_GT(thumb.pixel(37, 5).r, 200);
  EXPECT_GT(thumb.pixel(37, 70).b, 200);
  // The movie bytes hold no real film, yet a thumbnail of the usual width is still given.
  EXPECT_EQ(movie.thumbnail().pixelWidth(), 75);

  // The default representation: the stored picture and its orientation.
  AssetRepresentation rep = jpeg.defaultRepresentation();
  EXPECT_EQ(rep.size(), static_cast<int64_t>(fs::file_size(jpeg.filePath())));
  Image full = rep.fullResolutionImage();
  ASSERT_TRUE(full);
  // The full picture comes as stored, 64 wide and marked Up. The turn is reported separately, so a
  // caller has to apply it to show the picture upright.
  EXPECT_EQ(full.pixelWidth(), 64);
  EXPECT_EQ(full.orientation(), ImageOrientation::Up);
  EXPECT_EQ(rep.orientation(), ImageOrientation::Right);
  EXPECT_EQ(jpeg.orientation(), ImageOrientation::Right);

  // A video's bytes by offset, piece by piece, as the upload copy reads them.
  AssetRepresentation mrep = movie.defaultRepresentation();
  ASSERT_EQ(mrep.size(), static_cast<int64_t>(movie_.size()));
  std::string copy;
  std::vector<char> buf(32768);
  for (int64_t off = 0;;) {
    // The reads return 32768, 32768 and 4491 bytes. A short read marks the end; for an exact
    // multiple of the buffer size, one more read of 0 bytes would end the loop.
    size_t n = mrep.getBytes(buf.data(), off, buf.size());
    copy.append(buf.data(), n);
    off += static_cast<int64_t>(n);
    if (n < buf.size()) break;
  }
  EXPECT_EQ(copy, movie_);
  // An offset beyond the end gives zero bytes.
  EXPECT_EQ(mrep.getBytes(buf.data(), mrep.size() + 10, 16), 0u);
  EXPECT_FALSE(mrep.fullResolutionImage());

  // A copy under way keeps reading the file it began with when the asset's
  // file is replaced; a representation taken after reads the new one.
  const std::string replaced(movie_.size(), 'r');
  const fs::path temp = fs::path(movie.filePath()).concat(".new");
  { std::ofstream(temp, std::ios::binary) << replaced; }
  // Renaming swaps the directory entry and leaves the old file's bytes alone for whoever has it
  // open. Writing into the file in place would change them for the running copy too.
  fs::rename(temp, movie.filePath());
  ASSERT_EQ(mrep.getBytes(buf.data(), 0, 16), 16u);
  EXPECT_EQ(std::string(buf.data(), 16), movie_.substr(0, 16));
  AssetRepresentation fresh = movie.defaultRepresentation();
  ASSERT_EQ(fresh.getBytes(buf.data(), 0, 16), 16u);
  EXPECT_EQ(std::string(buf.data(), 16), replaced.substr(0, 16));
}

TEST_F(PhotoLibraryTest, StopEndsTheEnumerationWithOneFinalCall) {
  PhotoLibrary lib(root_);
  auto h = group(lib, "Holidays");
  ASSERT_TRUE(h);
  h->setAssetsFilter(AssetsFilter::AllPhotos);
  std::vector<std::string> seen;
  int ends = 0;
  h->enumerateAssets([&](PhotoAssetPtr a, size_t, bool& stop) {
    if (!a) {
      ++ends;
      return;
    }
    seen.push_back(a->fileName());
    // Set on the first asset, so a.jpg and c.gif are not delivered, but the closing null call
    // still comes, exactly once. d.MOV is older than b.png and is missing only because of the
    // filter.
    stop = true;
  });
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return ends > 0; }, 20));
  EXPECT_EQ(seen, (std::vector<std::string>{"b.png"}));
  EXPECT_EQ(ends, 1);
}

// A group enumeration does not keep its library: once the library is gone
// nothing is reported. A look-up keeps it and answers all the same.
TEST_F(PhotoLibraryTest, AnEnumerationOfALibraryThatIsGoneReportsNothing) {
  int calls = 0;
  {
    PhotoLibrary lib(root_);
    // The library is destroyed at the end of this block, before the main loop has had a chance to
    // run any callback. Both callbacks count, so an error report would be noticed too.
    lib.enumerateGroups(
        GroupType::All, [&](PhotoGroupPtr, bool&) { ++calls; }, [&](const std::string&) { ++calls; });
  }
  PhotoAssetPtr found;
  {
    PhotoLibrary lib(root_);
    // The id is computed from the path relative to the root, so the URL can be built without
    // listing anything first.
    std::string url = "assets-library://asset/asset.PNG?id=" + PhotoLibrary::assetIdForRelativePath("Holidays/b.png") +
                      "&ext=PNG";
    lib.assetForURL(url, [&](PhotoAssetPtr a) { found = a; }, [](const std::string&) {});
  }
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return found != nullptr; }, 20));
  // Silence has no event to wait for, so the loop runs a little longer to let a stray callback
  // show itself.
  RunLoop::main().runFor(0.3);
  EXPECT_EQ(calls, 0);
}

TEST_F(PhotoLibraryTest, IdsAreStableAcrossLibrariesAndLookUpFindsOnlyPresentAssets) {
  std::vector<std::string> ids;
  {
    PhotoLibrary first(root_);
    for (auto& a : enumerate(*group(first, "Holidays"))) ids.push_back(a->id());
  }
  PhotoLibrary second(root_);
  std::vector<PhotoAssetPtr> again = enumerate(*group(second, "Holidays"));
  ASSERT_EQ(again.size(), ids.size());
  // Comparing by position also checks that both libraries list the assets in the same order.
  for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(again[i]->id(), ids[i]);
  EXPECT_EQ(ids[2], PhotoLibrary::assetIdForRelativePath("Holidays/a.jpg"));

  // A fresh library that has never listed the album finds the asset by URL.
  PhotoLibrary third(root_);
  std::string url = again[2]->url();
  PhotoAssetPtr found = lookUp(third, url);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->filePath(), root_ / "Holidays" / "a.jpg");
  EXPECT_EQ(found->orientation(), ImageOrientation::Right);

  // The third library has just found this asset, so the failure below shows that a look-up checks
  // the disk and does not answer from memory.
  fs::remove(root_ / "Holidays" / "a.jpg");
  std::string error;
  EXPECT_FALSE(lookUp(third, url, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(lookUp(third, "assets-library://asset/asset.JPG?id=00000000-0000-0000-0000-000000000000&ext=JPG"));
  // The id belongs to d.MOV, which still exists, so it is the scheme and host that make this URL
  // fail.
  EXPECT_FALSE(lookUp(third, "http://127.0.0.1/asset.JPG?id=" + ids[0]));
  EXPECT_FALSE(third.assetForURLNow("assets-library://asset/asset.JPG"));
  // The counterpart to the failures: a complete URL of a file still present is found by the same
  // library.
  EXPECT_TRUE(third.assetForURLNow(again[0]->url()));
}

TEST_F(PhotoLibraryTest, SavingNeverReplacesAFile) {
  PhotoLibrary lib(root_);
  Image picture = halves(30, 20, kRed, kBlue);
  auto first = lib.saveImage(picture);
  auto second = lib.saveImage(picture);
  ASSERT_TRUE(first && second);
  // Saving the same picture twice gives two files with two URLs; equal content is not merged.
  EXPECT_NE(*first, *second);
  fs::path album = root_ / "Camera Roll";
  EXPECT_TRUE(fs::exists(album / "IMG_0001.JPG"));
  EXPECT_TRUE(fs::exists(album / "IMG_0002.JPG"));
  // A name taken by someone else is skipped, its file untouched.
  write(album / "IMG_0003.JPG", "keep me");
  auto third = lib.saveImage(picture.withOrientation(ImageOrientation::Right));
  ASSERT_TRUE(third);
  EXPECT_EQ(FileManager::readFile(album / "IMG_0003.JPG"), "keep me");
  PhotoAssetPtr saved = lib.assetForURLNow(*third);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->fileName(), "IMG_0004.JPG");
  // Saved as shown: the turned picture is stored upright.
  Image back = Image::fromFile(saved->filePath());
  // The 30 x 20 picture turned by a quarter becomes 20 x 30 in the file.
  EXPECT_EQ(back.pixelWidth(), 20);
  EXPECT_EQ(back.pixelHeight(), 30);

  auto video = lib.saveVideo(root_ / "Holidays" / "d.MOV");
  ASSERT_TRUE(video);
  PhotoAssetPtr v = lib.assetForURLNow(*video);
  ASSERT_TRUE(v);
  // Videos are numbered apart from pictures, so this starts at 0001 although IMG_0004 exists.
  EXPECT_EQ(v->fileName(), "VID_0001.MOV");
  EXPECT_EQ(v->type(), AssetType::Video);
  EXPECT_EQ(FileManager::readFile(v->filePath()), movie_);
  EXPECT_TRUE(lib.saveVideo(root_ / "Holidays" / "d.MOV"));
  EXPECT_TRUE(fs::exists(album / "VID_0002.MOV"));

  std::string error;
  // A file that is no movie, a missing file and an empty image are each refused.
  EXPECT_FALSE(lib.saveVideo(root_ / "Holidays" / "notes.txt", &error));
  EXPECT_FALSE(lib.saveVideo(root_ / "Holidays" / "missing.mov", &error));
  EXPECT_FALSE(lib.saveImage(Image(), &error));
  // No temporary file is left behind, and the album lists what was saved.
  int hidden = 0;
  // Adds one for each name that starts with a dot.
  for (auto& e : fs::directory_iterator(album)) hidden += e.path().filename().string()[0] == '.';
  EXPECT_EQ(hidden, 0);
  auto roll = group(lib, "Camera Roll");
  ASSERT_TRUE(roll);
  // IMG_0001 to IMG_0004 and VID_0001 to VID_0002; a refused save that left a file would raise the
  // count.
  EXPECT_EQ(roll->numberOfAssets(), 6);  // four pictures (one not decodable is still listed) and two videos
}

TEST_F(PhotoLibraryTest, ProbeIsRefusedWhenTheRootCannotBeRead) {
  std::vector<fs::path> roots = {dir_.path() / "missing", dir_.path() / "file-not-folder"};
  write(roots[1], "x");
  // The superuser passes permission checks, so a locked folder proves something only for an
  // ordinary user.
  if (::geteuid() != 0) {
    fs::create_directories(dir_.path() / "locked");
    fs::permissions(dir_.path() / "locked", fs::perms::none);
    roots.push_back(dir_.path() / "locked");
  }
  for (const fs::path& r : roots) {
    PhotoLibrary lib(r);
    std::string reason;
    EXPECT_FALSE(lib.checkAccess(&reason)) << r;
    EXPECT_FALSE(reason.empty());
    bool failed = false, gotGroup = false;
    // With an unreadable root the error callback alone is used; not even the null group that ends
    // a normal listing arrives.
    lib.enumerateGroups(
        GroupType::All, [&](PhotoGroupPtr, bool&) { gotGroup = true; },
        [&](const std::string& e) { failed = !e.empty(); });
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return failed; }, 20));
    EXPECT_FALSE(gotGroup);
    EXPECT_FALSE(fs::exists(r / "Camera Roll"));
  }
  // Gives the permissions back so that the temporary tree can be entered and removed.
  if (::geteuid() != 0) fs::permissions(dir_.path() / "locked", fs::perms::owner_all);
}

}  // namespace
}  // namespace vond::platform
