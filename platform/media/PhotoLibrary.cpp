/*
 * Presents a folder tree as a photo library: each visible subfolder of the root is an album, and
 * the picture and movie files in it are assets. Enumerations and assetForURL read the disk on
 * threads owned by LibraryThreads and post their callbacks to the main run loop, while saves and
 * assetForURLNow work on the caller's thread. An asset's id is a digest of its "album/name" path,
 * and State keeps an index from id to path that listings, saves and look-ups fill. Saves write a
 * hidden temporary file in the saved-photos album first, then publish gives it a free numbered
 * name and indexSaved returns its URL.
 */
#include "platform/media/PhotoLibrary.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "platform/core/AppEnvironment.h"
#include "platform/media/BitmapContext.h"
#include "platform/core/Digest.h"
#include "platform/media/Exif.h"
#include "platform/core/Log.h"
#include "platform/core/PosixIo.h"
#include "platform/core/RunLoop.h"

namespace vond::platform {

namespace fs = std::filesystem;

// Shared by the library and its work in flight. Group enumerations hold it weakly, so its expiry
// is how they learn that the library was let go.
struct PhotoLibrary::State {
  // Set once in the constructor and read without the mutex afterwards, so it must not change
  // later.
  fs::path root;
  std::mutex mutex;
  // Guarded by mutex. Entries are hints: nothing removes them when a file goes away, so
  // assetForURLNow checks an entry against the disk before using it.
  std::map<std::string, std::string> index;  // id -> relative path, from the last reads
};

namespace {

// The cast to unsigned char matters here and in upperAscii: passing a negative char, as in the
// bytes of a UTF-8 name, to tolower or toupper is undefined.
std::string lowerAscii(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
std::string upperAscii(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The text after the last dot: "a.tar.gz" gives "gz", while "name" and "name." both give an empty
// string.
std::string extensionOf(const std::string& name) {
  size_t dot = name.rfind('.');
  return dot == std::string::npos || dot + 1 >= name.size() ? std::string() : name.substr(dot + 1);
}

// EXIF blocks read before, for as long as the file keeps its size and time:
// listing a large album again then reads no picture file.
struct ExifCacheEntry {
  // The size and modification time from the stat made before the block was read; cachedExif uses
  // the entry while all three still match.
  int64_t size, sec, nsec;
  ExifInfo info;
};

// What the library's reading threads share for the whole process: the
// threads themselves (enumerations and look-ups), the EXIF cache and the
// names of skipped files. At exit the owner asks the threads to stop and
// waits for them before anything they use goes away: a thread still hashing
// an asset id or filling the cache while exit() tears down the digest
// library and the caches would crash the process after its work was done.
class LibraryThreads {
 public:
  static LibraryThreads& shared() {
    static LibraryThreads owner;
    return owner;
  }

  // Runs body on a thread of its own; nothing starts once the process exits.
  void start(std::function<void()> body) {
    // Threads that have finished are collected under the lock but joined after it is released, so
    // a finished thread stays in running_ until the next start() or the destructor.
    std::vector<std::thread> ended;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // The body is dropped silently here, so a request made during exit gets no callback.
      if (stopping_.load()) return;
      for (uint64_t id : ended_) {
        auto it = running_.find(id);
        if (it == running_.end()) continue;
        ended.push_back(std::move(it->second));
        running_.erase(it);
      }
      ended_.clear();
      const uint64_t id = nextId_++;
      // The thread is created with mutex_ held. However short its body, it cannot report its id in
      // ended_ until the emplace is complete, so the id is already in running_ when a later
      // start() looks for it.
      running_.emplace(id, std::thread([this, id, body = std::move(body)]() mutable {
        body();
        body = nullptr;  // its captures go away on this thread, before it counts as ended
        std::lock_guard<std::mutex> lock(mutex_);
        ended_.push_back(id);
      }));
    }
    for (auto& t : ended) t.join();  // already past their last step
  }

  // True once the process exits: the threads leave their loops.
  bool stopping() const { return stopping_.load(); }

  // Guards exifCache. It and skippedMutex are separate from mutex_, so a cache look-up does not
  // hold up the starting or ending of threads.
  std::mutex exifMutex;
  std::map<std::string, ExifCacheEntry> exifCache;
  std::mutex skippedMutex;
  // Names as "album/file", guarded by skippedMutex.
  std::set<std::string> skipped;

  ~LibraryThreads() {
    std::map<uint64_t, std::thread> all;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Set under the same mutex that start() holds while it checks the flag and adds its thread.
      // A start() running at the same time is therefore either in the map swapped out below or
      // refused.
      stopping_.store(true);
      all.swap(running_);
    }
    // The joins happen without mutex_, because each thread still needs it to record its id as its
    // last step; holding it here would deadlock.
    for (auto& [id, t] : all) {
      // A thread cannot join itself.
      if (t.get_id() == std::this_thread::get_id())
        t.detach();  // exit() called from one of them
      else
        t.join();
    }
  }

 private:
  // The digest library first, so that its own exit handler, registered
  // before this owner's, runs after it.
  LibraryThreads() { (void)md5Hex(""); }

  std::mutex mutex_;
  std::atomic<bool> stopping_{false};
  uint64_t nextId_ = 0;
  std::map<uint64_t, std::thread> running_;
  std::vector<uint64_t> ended_;  // bodies done, threads not yet joined
};

bool stopping() { return LibraryThreads::shared().stopping(); }

// Each skipped file is named once per run, not at every listing.
void logSkippedOnce(const std::string& name) {
  LibraryThreads& owner = LibraryThreads::shared();
  std::lock_guard<std::mutex> lock(owner.skippedMutex);
  // The set stops growing at 10000 names; from then on further skipped files go unlogged, which
  // bounds the memory and the log.
  if (owner.skipped.size() < 10000 && owner.skipped.insert(name).second) {
    vlog("photo library: skipping %s (HEIC/HEIF pictures are not supported)", name.c_str());
  }
}

struct Kind {
  AssetType type;
  const char* uti;
};

// nullopt for files that are not assets.
std::optional<Kind> kindForName(const std::string& name, const std::string& logAs = "") {
  std::string ext = lowerAscii(extensionOf(name));
  if (ext == "jpg" || ext == "jpeg" || ext == "jpe") return Kind{AssetType::Photo, "public.jpeg"};
  if (ext == "png") return Kind{AssetType::Photo, "public.png"};
  if (ext == "gif") return Kind{AssetType::Photo, "com.compuserve.gif"};
  if (ext == "mov") return Kind{AssetType::Video, "com.apple.quicktime-movie"};
  if (ext == "mp4") return Kind{AssetType::Video, "public.mpeg-4"};
  if (ext == "m4v") return Kind{AssetType::Video, "com.apple.m4v-video"};
  if (!logAs.empty() && (ext == "heic" || ext == "heif")) logSkippedOnce(logAs);
  return std::nullopt;
}

// Besides "." and ".." this hides the ".saving-XXXXXX" files of makeTemp, so a half-written save
// does not show up as an asset.
bool isHidden(const std::string& name) { return name.empty() || name[0] == '.'; }

// Names of the entries of a folder, sorted; empty when it cannot be read.
std::vector<std::string> listFolder(const fs::path& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return names;
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (!isHidden(n)) names.push_back(std::move(n));
  }
  ::closedir(d);
  // readdir gives no useful order; sorting makes album order and look-ups repeatable. The order is
  // by byte value, so "Zoo" comes before "apple".
  std::sort(names.begin(), names.end());
  return names;
}

bool isDir(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// True when root can be listed; otherwise false with a sentence for the user in *reason, if given.
// Listing needs read permission and reaching the entries needs search permission, hence both
// flags, and the opendir at the end tries the real operation.
bool accessOf(const fs::path& root, std::string* reason) {
  auto refuse = [&](const std::string& why) {
    if (reason) *reason = why;
    return false;
  };
  if (root.empty()) return refuse("no photo library folder is set");
  struct stat st {};
  if (::stat(root.c_str(), &st) != 0) return refuse("photo library folder " + root.string() + " is missing");
  if (!S_ISDIR(st.st_mode)) return refuse("photo library " + root.string() + " is not a folder");
  if (::access(root.c_str(), R_OK | X_OK) != 0) return refuse("photo library folder " + root.string() + " is not readable");
  DIR* d = ::opendir(root.c_str());
  if (!d) return refuse("photo library folder " + root.string() + " cannot be listed");
  ::closedir(d);
  return true;
}

void ensureSavedAlbum(const fs::path& root) {
  fs::path album = root / PhotoLibrary::kSavedPhotosAlbumName;
  if (isDir(album)) return;
  std::error_code ec;
  fs::create_directories(album, ec);
  // The second isDir covers a folder that someone else created in the meantime. A real failure is
  // only logged, so a library that cannot be written to can still be listed.
  if (ec && !isDir(album)) {
    vlog("photo library: cannot create %s: %s", album.c_str(), ec.message().c_str());
  }
}

// st must come from a stat made before this call: if the file changes between that stat and the
// read, the entry carries the old size and time, and the next look-up with a fresh stat reads the
// file again.
ExifInfo cachedExif(const fs::path& file, const struct stat& st) {
  LibraryThreads& owner = LibraryThreads::shared();
  const std::string key = file.string();
  {
    std::lock_guard<std::mutex> lock(owner.exifMutex);
    auto it = owner.exifCache.find(key);
    if (it != owner.exifCache.end() && it->second.size == st.st_size && it->second.sec == st.st_mtim.tv_sec &&
        it->second.nsec == st.st_mtim.tv_nsec) {
      return it->second.info;
    }
  }
  // Read without the lock so that a slow file does not block other threads. Two threads may read
  // the same file at once, and the later one overwrites the entry. A file with no readable EXIF is
  // cached as an empty ExifInfo, so it is not read again either.
  ExifInfo info = readExifFile(file).value_or(ExifInfo{});
  std::lock_guard<std::mutex> lock(owner.exifMutex);
  // A crude bound: the whole cache is dropped once it has passed 200000 files, and later listings
  // fill it again.
  if (owner.exifCache.size() > 200000) owner.exifCache.clear();
  owner.exifCache[key] = ExifCacheEntry{st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec, info};
  return info;
}

// Builds an asset's description from the disk, or nullopt when the extension is not known or the
// path is not a regular file. The extension is tested first, so files of other kinds cost no stat.
std::optional<PhotoAsset::Info> assetInfo(const fs::path& root, const std::string& album, const std::string& name,
                                          bool logSkipped) {
  auto kind = kindForName(name, logSkipped ? album + "/" + name : std::string());
  if (!kind) return std::nullopt;
  fs::path file = root / album / name;
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  PhotoAsset::Info info;
  info.file = file;
  info.relativePath = album + "/" + name;
  info.albumName = album;
  info.type = kind->type;
  // The modification time is the fallback date. For a JPEG, an EXIF date taken replaces it below;
  // PNG, GIF and video files keep it.
  info.date = std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
      std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
  if (std::string_view(kind->uti) == "public.jpeg") {
    ExifInfo exif = cachedExif(file, st);
    if (exif.dateTaken) info.date = *exif.dateTaken;
    info.orientation = orientationFromExif(exif.orientation);
  }
  return info;
}

// The album's assets, oldest first, with equal dates ordered by file name. When the process is
// exiting the list may be cut short, so readGroups checks stopping() before it uses the result.
std::vector<PhotoAssetPtr> scanAlbum(const fs::path& root, const std::string& album) {
  std::vector<PhotoAssetPtr> out;
  for (const std::string& name : listFolder(root / album)) {
    if (stopping()) break;
    if (auto info = assetInfo(root, album, name, true)) out.push_back(std::make_shared<PhotoAsset>(std::move(*info)));
  }
  std::stable_sort(out.begin(), out.end(), [](const PhotoAssetPtr& a, const PhotoAssetPtr& b) {
    if (a->date() != b->date()) return a->date() < b->date();
    return a->fileName() < b->fileName();
  });
  return out;
}

std::vector<std::string> albumNames(const fs::path& root) {
  std::vector<std::string> out;
  for (const std::string& n : listFolder(root)) {
    if (isDir(root / n)) out.push_back(n);
  }
  return out;
}

// Records where each listed asset lives, so that assetForURLNow can find it later without walking
// the albums.
void remember(PhotoLibrary::State& st, const std::vector<PhotoAssetPtr>& assets) {
  std::lock_guard<std::mutex> lock(st.mutex);
  for (const auto& a : assets) st.index[a->id()] = a->albumName() + "/" + a->fileName();
}

// The groups of the library at root; nullopt when the library went away
// (or the process exits) meanwhile.
std::optional<std::vector<PhotoGroupPtr>> readGroups(const fs::path& root,
                                                     const std::weak_ptr<PhotoLibrary::State>& library,
                                                     GroupType types) {
  std::vector<PhotoGroupPtr> groups;
  std::vector<std::string> names = albumNames(root);
  auto saved = std::find(names.begin(), names.end(), PhotoLibrary::kSavedPhotosAlbumName);
  // Moves one name to the front and keeps the order of the rest: with S as the saved album, A, B,
  // S, T becomes S, A, B, T.
  if (saved != names.end()) std::rotate(names.begin(), saved, saved + 1);  // the saved-photos album first
  for (const std::string& n : names) {
    bool isSaved = n == PhotoLibrary::kSavedPhotosAlbumName;
    if (types == GroupType::SavedPhotos && !isSaved) continue;
    if (types == GroupType::Album && isSaved) continue;
    auto assets = scanAlbum(root, n);
    // Locked afresh for each album, after the slow scan, so the library is not kept alive while
    // files are being read.
    auto st = library.lock();
    if (!st || stopping()) return std::nullopt;
    remember(*st, assets);
    groups.push_back(std::make_shared<PhotoGroup>(n, root / n, isSaved, std::move(assets)));
  }
  return groups;
}

bool matches(AssetsFilter f, const PhotoAsset& a) {
  switch (f) {
    case AssetsFilter::AllAssets: return true;
    case AssetsFilter::AllPhotos: return a.type() == AssetType::Photo;
    case AssetsFilter::AllVideos: return a.type() == AssetType::Video;
  }
  return true;
}

// The tile shown for a video: a dark square with a light play mark.
Image videoTile(int px, double scale) {
  auto ctx = BitmapContext::create(px, px, BitmapContext::Format::Rgba, scale);
  if (!ctx) return Image();
  double s = px / scale;
  ctx->setFillColor(DrawColor::grey(0.2));
  ctx->fillRect(0, 0, s, s);
  ctx->setFillColor(DrawColor::grey(0.9));
  ctx->beginPath();
  ctx->moveTo(s * 0.38, s * 0.3);
  ctx->lineTo(s * 0.38, s * 0.7);
  ctx->lineTo(s * 0.7, s * 0.5);
  ctx->closePath();
  ctx->fillPath();
  return ctx->makeImage();
}

// One more than the highest number found after prefix in dir, or 1 when there is none. With
// "IMG_", the files IMG_0007.JPG and IMG_0042.PNG give 43, since the extension does not matter.
// Gaps are not filled.
int nextNumber(const fs::path& dir, const std::string& prefix) {
  int best = 0;
  for (const std::string& n : listFolder(dir)) {
    if (n.compare(0, prefix.size(), prefix) != 0) continue;
    size_t i = prefix.size();
    int v = 0;
    bool any = false;
    // The limit on v stops the digits before an int can overflow: the largest value that still
    // takes a digit is 99999999, which becomes at most 999999999.
    while (i < n.size() && std::isdigit(static_cast<unsigned char>(n[i])) && v < 100000000) {
      v = v * 10 + (n[i] - '0');
      ++i;
      any = true;
    }
    if (any) best = std::max(best, v);
  }
  return best + 1;
}

// A hidden temporary file in dir, opened for writing.
int makeTemp(const fs::path& dir, fs::path* temp) {
  std::string pattern = (dir / ".saving-XXXXXX").string();
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  int fd = ::mkstemp(buf.data());
  if (fd >= 0) *temp = fs::path(buf.data());
  return fd;
}

// Gives the finished temporary file its name: the first free
// "<prefix><number>.<ext>", never replacing a file that exists.
std::optional<fs::path> publish(const fs::path& temp, const fs::path& dir, const std::string& prefix,
                                const std::string& ext, std::string* error) {
  int n = nextNumber(dir, prefix);
  // nextNumber is just a starting guess, as another process or thread may take the name first.
  // EEXIST moves on to the next number, so 43 taken leads to 44.
  for (int tries = 0; tries < 10000; ++tries, ++n) {
    char name[64];
    // Numbers are padded to at least four digits, as in IMG_0043.JPG; 10000 and above simply get
    // longer.
    std::snprintf(name, sizeof name, "%s%04d.%s", prefix.c_str(), n, ext.c_str());
    fs::path target = dir / name;
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return target;
    if (errno == EEXIST) continue;
    if (errno == EINVAL || errno == ENOSYS) {
      // A file system without no-replace renames: a hard link fails the
      // same way when the name is taken.
      if (::link(temp.c_str(), target.c_str()) == 0) {
        ::unlink(temp.c_str());
        return target;
      }
      if (errno == EEXIST) continue;
    }
    if (error) *error = std::string("cannot name the saved file: ") + std::strerror(errno);
    break;
  }
  ::unlink(temp.c_str());
  return std::nullopt;
}

// Creates the album if needed and returns its path, or an empty path with *error set. Success is
// judged by the folder being there, not by the error code.
fs::path savedAlbumFor(const fs::path& root, std::string* error) {
  fs::path album = root / PhotoLibrary::kSavedPhotosAlbumName;
  std::error_code ec;
  fs::create_directories(album, ec);
  if (!isDir(album)) {
    if (error) *error = "cannot create " + album.string() + ": " + ec.message();
    return {};
  }
  return album;
}

// assetIdFromURL reads the id back from the query, so the two must keep the same "id=" form.
std::string urlFor(const std::string& id, const std::string& ext) {
  return "assets-library://asset/asset." + ext + "?id=" + id + "&ext=" + ext;
}

// Enters a file just published into the saved album in the index; its asset URL.
std::string indexSaved(PhotoLibrary::State& state, const fs::path& target, const std::string& ext) {
  std::string rel = std::string(PhotoLibrary::kSavedPhotosAlbumName) + "/" + target.filename().string();
  std::string id = PhotoLibrary::assetIdForRelativePath(rel);
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    state.index[id] = rel;
  }
  return urlFor(id, ext);
}

}  // namespace

// ---- AssetRepresentation ----

int64_t AssetRepresentation::size() const {
  if (!asset_) return 0;
  struct stat st {};
  if (::stat(asset_->filePath().c_str(), &st) != 0) return 0;
  return static_cast<int64_t>(st.st_size);
}

// The asset's file once a read opened it; closed with the last copy of the
// representation.
struct AssetRepresentation::OpenFile {
  std::mutex mutex;
  int fd = -1;
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
};

AssetRepresentation::AssetRepresentation(std::shared_ptr<const PhotoAsset> asset)
    : asset_(std::move(asset)), file_(std::make_shared<OpenFile>()) {}

// Returns the number of bytes read. Fewer than length with no error means the end of the file was
// reached; after a read error the result is 0, even if some bytes had already arrived in buffer.
size_t AssetRepresentation::getBytes(char* buffer, int64_t offset, size_t length, std::string* error) const {
  if (!asset_ || !buffer || offset < 0) {
    if (error) *error = "bad request";
    return 0;
  }
  int fd;
  int openError = 0;
  {
    // Tried again on each read until it opens: the file may be back.
    std::lock_guard<std::mutex> lock(file_->mutex);
    if (file_->fd < 0) {
      file_->fd = ::open(asset_->filePath().c_str(), O_RDONLY | O_CLOEXEC);
      // Saved at once, because releasing the lock or building the message could change errno. It
      // is used only when the open failed.
      openError = errno;
    }
    fd = file_->fd;
  }
  if (fd < 0) {
    if (error) *error = std::string("cannot open asset: ") + std::strerror(openError);
    return 0;
  }
  size_t done = 0;
  while (done < length) {
    // pread takes its own offset and leaves the descriptor's position alone, so threads sharing
    // the descriptor can read different parts at once without holding the mutex.
    ssize_t r = ::pread(fd, buffer + done, length - done, static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (r < 0) {
      if (errno == EINTR) continue;
      if (error) *error = std::string("cannot read asset: ") + std::strerror(errno);
      done = 0;
      break;
    }
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  return done;
}

Image AssetRepresentation::fullResolutionImage() const {
  if (!asset_ || asset_->type() != AssetType::Photo) return Image();
  ImageDecodeOptions o;
  // The pixels come back as stored in the file; the caller combines them with orientation() to
  // show the picture the right way up.
  o.applyExifOrientation = false;
  std::string err;
  Image img = Image::fromFile(asset_->filePath(), o, &err);
  if (!img) vlog("photo library: %s does not decode: %s", asset_->fileName().c_str(), err.c_str());
  return img;
}

ImageOrientation AssetRepresentation::orientation() const {
  return asset_ ? asset_->orientation() : ImageOrientation::Up;
}
std::string AssetRepresentation::filename() const { return asset_ ? asset_->fileName() : std::string(); }
std::string AssetRepresentation::url() const { return asset_ ? asset_->url() : std::string(); }
std::string AssetRepresentation::uti() const { return asset_ ? asset_->uti() : std::string(); }

// ---- PhotoAsset ----

PhotoAsset::PhotoAsset(Info info) : info_(std::move(info)) {
  id_ = PhotoLibrary::assetIdForRelativePath(info_.relativePath);
  ext_ = upperAscii(extensionOf(info_.file.filename().string()));
  auto kind = kindForName(info_.file.filename().string());
  uti_ = kind ? kind->uti : "public.data";
  url_ = urlFor(id_, ext_);
}

double PhotoAsset::dateSeconds() const {
  return std::chrono::duration<double>(info_.date.time_since_epoch()).count();
}

Image PhotoAsset::thumbnail(double scale) const {
  // Written this way round so that NaN falls back to 1 as well as zero and negative scales.
  if (!(scale > 0)) scale = 1.0;
  // Held through the decoding, so a second caller waits and then takes the cached tile. One scale
  // is cached at a time, and a failed decode leaves thumb_ empty, so the next call tries again.
  std::lock_guard<std::mutex> lock(thumbMutex_);
  if (thumb_ && thumbScale_ == scale) return thumb_;
  int px = static_cast<int>(std::lround(kThumbnailPoints * scale));
  Image out;
  if (info_.type == AssetType::Video) {
    out = videoTile(px, scale);
  } else {
    ImageDecodeOptions o;
    o.applyExifOrientation = false;
    o.minimumDimension = px;
    std::string err;
    Image img = Image::fromFile(info_.file, o, &err);
    if (img) {
      // Turned upright before cropping, so that width and height below are those of the picture as
      // seen. The centre square is then cut out: 400 x 300 gives side 300 at x 50, y 0.
      Image up = img.withOrientation(info_.orientation).upright();
      int side = std::min(up.pixelWidth(), up.pixelHeight());
      Image square = up.cropped((up.pixelWidth() - side) / 2, (up.pixelHeight() - side) / 2, side, side);
      out = square.scaled(px, px).withScale(scale);
    } else {
      vlog("photo library: no thumbnail for %s: %s", fileName().c_str(), err.c_str());
    }
  }
  thumb_ = out;
  thumbScale_ = scale;
  return out;
}

// ---- PhotoGroup ----

PhotoGroup::PhotoGroup(std::string name, fs::path folder, bool savedPhotos, std::vector<PhotoAssetPtr> assets)
    : name_(std::move(name)), folder_(std::move(folder)), savedPhotos_(savedPhotos), assets_(std::move(assets)) {}

void PhotoGroup::setAssetsFilter(AssetsFilter filter) {
  std::lock_guard<std::mutex> lock(mutex_);
  filter_ = filter;
}

AssetsFilter PhotoGroup::assetsFilter() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return filter_;
}

// Filters the list given at construction, which does not follow later changes on disk. Callers
// pass the filter as a value because assetsFilter() takes the same non-recursive mutex and must
// have released it first.
std::vector<PhotoAssetPtr> PhotoGroup::filtered(AssetsFilter f) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<PhotoAssetPtr> out;
  for (const auto& a : assets_) {
    if (matches(f, *a)) out.push_back(a);
  }
  return out;
}

int PhotoGroup::numberOfAssets() const { return static_cast<int>(filtered(assetsFilter()).size()); }
std::vector<PhotoAssetPtr> PhotoGroup::assets() const { return filtered(assetsFilter()); }

Image PhotoGroup::posterImage(double scale) const {
  auto list = assets();
  // Assets are sorted oldest first, so the last one is the newest that passes the filter.
  return list.empty() ? Image() : list.back()->thumbnail(scale);
}

// Scans the folder again rather than using assets_, so files added since the group was made are
// included. Everything the thread needs is copied first, so the group may go away meanwhile.
void PhotoGroup::enumerateAssets(AssetBlock block) const {
  if (!block) return;
  fs::path root = folder_.parent_path();
  std::string album = name_;
  AssetsFilter f = assetsFilter();
  LibraryThreads::shared().start([root, album, f, block] {
    std::vector<PhotoAssetPtr> list;
    for (auto& a : scanAlbum(root, album)) {
      if (matches(f, *a)) list.push_back(std::move(a));
    }
    RunLoop::main().post([list = std::move(list), block] {
      bool stop = false;
      for (size_t i = 0; i < list.size() && !stop; ++i) block(list[i], i, stop);
      bool end = false;
      // The closing call with a null asset comes even after the block asked to stop, and its index
      // is the length of the whole list, not the number of assets delivered.
      block(nullptr, list.size(), end);
    });
  });
}

// ---- PhotoLibrary ----

PhotoLibrary::PhotoLibrary() : PhotoLibrary(AppEnvironment::shared().photosRoot()) {}

PhotoLibrary::PhotoLibrary(fs::path root) : state_(std::make_shared<State>()) { state_->root = std::move(root); }

const fs::path& PhotoLibrary::root() const { return state_->root; }

bool PhotoLibrary::checkAccess(std::string* reason) const { return accessOf(state_->root, reason); }

void PhotoLibrary::enumerateGroups(GroupType types, GroupBlock block, FailureBlock failure) {
  // The thread does not keep the library: when its last holder lets it go,
  // the enumeration stops and its result is dropped.
  std::weak_ptr<State> library = state_;
  fs::path root = state_->root;
  LibraryThreads::shared().start([library, root, types, block = std::move(block), failure = std::move(failure)] {
    std::string reason;
    if (!accessOf(root, &reason)) {
      vlog("photo library: %s", reason.c_str());
      // The library is checked again on the main loop, since its last holder may let it go between
      // the post and the call; the callback is then skipped.
      RunLoop::main().post([library, failure, reason] {
        if (failure && !library.expired()) failure(reason);
      });
      return;
    }
    // Done before reading, so that a new library already lists its saved-photos album, even if
    // empty.
    ensureSavedAlbum(root);
    auto groups = readGroups(root, library, types);
    if (!groups) return;
    RunLoop::main().post([library, groups = std::move(*groups), block] {
      if (!block || library.expired()) return;
      bool stop = false;
      for (size_t i = 0; i < groups.size() && !stop; ++i) block(groups[i], stop);
      bool end = false;
      // A null group marks the end, also after an early stop.
      block(nullptr, end);
    });
  });
}

// Blocks while it reads the disk, possibly every album. It tries the indexed path first and then
// hashes the path of each file until one matches. The id is compared as written, so one in lower
// case finds nothing.
PhotoAssetPtr PhotoLibrary::assetForURLNow(const std::string& url, std::string* error) {
  std::string id = assetIdFromURL(url);
  auto notFound = [&](const std::string& why) -> PhotoAssetPtr {
    if (error) *error = why;
    return nullptr;
  };
  if (url.rfind("assets-library://", 0) != 0 || id.empty()) return notFound("not an asset URL");
  State& st = *state_;
  std::string reason;
  if (!accessOf(st.root, &reason)) return notFound(reason);
  auto build = [&](const std::string& rel) -> PhotoAssetPtr {
    size_t slash = rel.find('/');
    if (slash == std::string::npos) return nullptr;
    auto info = assetInfo(st.root, rel.substr(0, slash), rel.substr(slash + 1), false);
    if (!info) return nullptr;
    auto a = std::make_shared<PhotoAsset>(std::move(*info));
    // Rebuilding the asset confirms that the file is still there, and comparing ids ensures that
    // the path really belongs to the URL asked for.
    return a->id() == id ? a : nullptr;
  };
  std::string known;
  {
    std::lock_guard<std::mutex> lock(st.mutex);
    auto it = st.index.find(id);
    if (it != st.index.end()) known = it->second;
  }
  if (!known.empty()) {
    if (auto a = build(known)) return a;
  }
  // Not seen before (or moved): look through every album by name only.
  for (const std::string& album : albumNames(st.root)) {
    if (stopping()) break;
    for (const std::string& name : listFolder(st.root / album)) {
      std::string rel = album + "/" + name;
      if (assetIdForRelativePath(rel) != id) continue;
      if (auto a = build(rel)) {
        std::lock_guard<std::mutex> lock(st.mutex);
        st.index[id] = rel;
        return a;
      }
    }
  }
  return notFound("no asset for " + url);
}

void PhotoLibrary::assetForURL(const std::string& url, std::function<void(PhotoAssetPtr)> result,
                               FailureBlock failure) {
  PhotoLibrary self = *this;  // a look-up keeps the library: callers make one for a single look-up
  LibraryThreads::shared().start([self, url, result = std::move(result), failure = std::move(failure)]() mutable {
    std::string error;
    PhotoAssetPtr a = self.assetForURLNow(url, &error);
    // One of the two callbacks runs, on the main loop: result with an asset, or failure with the
    // reason.
    RunLoop::main().post([a, error, result, failure] {
      if (a) {
        if (result) result(a);
      } else if (failure) {
        failure(error);
      }
    });
  });
}

// Runs on the caller's thread and returns the new asset's URL. The picture is encoded before the
// album is touched, so one that cannot be encoded leaves nothing behind.
std::optional<std::string> PhotoLibrary::saveImage(const Image& image, std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<std::string> {
    vlog("photo library: saving a picture failed: %s", why.c_str());
    if (error) *error = why;
    return std::nullopt;
  };
  if (!image) return fail("no picture");
  std::string jpeg = image.jpegData(0.95);
  if (jpeg.empty()) return fail("the picture cannot be encoded");
  std::string why;
  fs::path album = savedAlbumFor(state_->root, &why);
  if (album.empty()) return fail(why);
  fs::path temp;
  int fd = makeTemp(album, &temp);
  if (fd < 0) return fail(std::string("cannot write into the album: ") + std::strerror(errno));
  // The data is flushed to disk before publish gives the file its name, so a name in the album
  // does not stand for a partly written picture.
  bool ok = writeFully(fd, jpeg.data(), jpeg.size()) && ::fsync(fd) == 0;
  // close comes first in the expression so that it runs even when the write failed; its own
  // failure also counts, as some file systems report write errors there.
  ok = ::close(fd) == 0 && ok;
  if (!ok) {
    ::unlink(temp.c_str());
    return fail("writing the picture failed");
  }
  auto target = publish(temp, album, "IMG_", "JPG", &why);
  if (!target) return fail(why);
  return indexSaved(*state_, *target, "JPG");
}

// Judged by the file name's extension, not by its content, and the file need not exist.
bool PhotoLibrary::isVideoCompatible(const fs::path& file) {
  auto k = kindForName(file.filename().string());
  return k && k->type == AssetType::Video;
}

std::optional<std::string> PhotoLibrary::saveVideo(const fs::path& file, std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<std::string> {
    vlog("photo library: saving a video failed: %s", why.c_str());
    if (error) *error = why;
    return std::nullopt;
  };
  if (!isVideoCompatible(file)) return fail(file.filename().string() + " is not a MOV, MP4 or M4V video");
  int in = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return fail("cannot open " + file.string() + ": " + std::strerror(errno));
  std::string why;
  fs::path album = savedAlbumFor(state_->root, &why);
  if (album.empty()) {
    ::close(in);
    return fail(why);
  }
  fs::path temp;
  int out = makeTemp(album, &temp);
  if (out < 0) {
    ::close(in);
    return fail(std::string("cannot write into the album: ") + std::strerror(errno));
  }
  // Copied 64 KiB at a time, so the memory used does not grow with the video.
  std::vector<char> buf(1 << 16);
  bool ok = true;
  for (;;) {
    ssize_t r = ::read(in, buf.data(), buf.size());
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      ok = false;
      break;
    }
    if (r == 0) break;
    if (!writeFully(out, buf.data(), static_cast<size_t>(r))) {
      ok = false;
      break;
    }
  }
  ::close(in);
  ok = ok && ::fsync(out) == 0;
  ok = ::close(out) == 0 && ok;
  if (!ok) {
    ::unlink(temp.c_str());
    return fail("copying the video failed");
  }
  // The copy keeps its source's extension in upper case: clip.mov becomes VID_0001.MOV in an album
  // with no numbered videos yet.
  std::string ext = upperAscii(extensionOf(file.filename().string()));
  auto target = publish(temp, album, "VID_", ext, &why);
  if (!target) return fail(why);
  return indexSaved(*state_, *target, ext);
}

// The root is not part of the digest, so moving the whole library keeps every id, while renaming a
// file or album changes the ids below it.
std::string PhotoLibrary::assetIdForRelativePath(std::string_view relativePath) {
  // A digest of the path, shown like the platform's asset ids (a UUID).
  std::string hex = upperAscii(md5Hex(relativePath));
  // Cuts the 32 hex digits into groups of 8, 4, 4, 4 and 12, starting at offsets 0, 8, 12, 16 and
  // 20.
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
         hex.substr(20, 12);
}

// Walks the query pair by pair, so the id may stand anywhere: for "?ext=JPG&id=AB" it passes
// "ext=JPG" and returns "AB". Empty when there is no query or no id; the value is returned without
// percent-decoding.
std::string PhotoLibrary::assetIdFromURL(std::string_view url) {
  size_t q = url.find('?');
  if (q == std::string_view::npos) return {};
  std::string_view query = url.substr(q + 1);
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    if (pair.substr(0, 3) == "id=") return std::string(pair.substr(3));
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return {};
}

}  // namespace vond::platform
