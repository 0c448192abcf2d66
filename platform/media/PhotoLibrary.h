#pragma once
// The device photo library, backed by a folder: every sub-folder of the root
// is an album (a group), "Camera Roll" is the saved-photos album (created
// when missing). An album's assets are its JPEG, PNG and GIF pictures and its
// MOV, MP4 and M4V videos (HEIC/HEIF files are skipped with a log line).
//
// An asset's id comes from its path below the root, so it is the same in
// every run and every library object; its URL text is
// "assets-library://asset/asset.JPG?id=<id>&ext=JPG" with the file's
// extension. Enumerations and look-ups answer later on the main run loop;
// the folders are read on a thread of their own meanwhile. A group
// enumeration does not keep its library alive: once the last holder lets the
// library go, the enumeration stops and its result is dropped. A look-up
// keeps the library until it has answered. The reading threads belong to one
// owner for the whole process, which stops them and waits for them at exit.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/media/Image.h"

namespace vond::platform {

enum class AssetType { Photo, Video };
enum class AssetsFilter { AllAssets, AllPhotos, AllVideos };
enum class GroupType { All, SavedPhotos, Album };

class PhotoAsset;

// The asset's file as it is stored.
class AssetRepresentation {
 public:
  AssetRepresentation() = default;
  explicit AssetRepresentation(std::shared_ptr<const PhotoAsset> asset);

  bool isValid() const { return asset_ != nullptr; }
  int64_t size() const;  // bytes of the file now; 0 when it is gone
  // Copies up to length bytes from offset into buffer; returns how many were
  // copied (fewer at the end of the file, 0 on a read error with *error set).
  // The file is opened on the first read and kept open while this
  // representation (or a copy of it) lives: a copy read piece by piece opens
  // it once, and reads the one file it opened even when the asset's file is
  // replaced meanwhile. Safe to call from several threads.
  size_t getBytes(char* buffer, int64_t offset, size_t length, std::string* error = nullptr) const;
  // The stored pixels at full size (orientation Up); null for a video or a
  // file that does not decode.
  Image fullResolutionImage() const;
  // How the stored pixels are turned for display.
  ImageOrientation orientation() const;
  std::string filename() const;
  std::string url() const;
  std::string uti() const;

 private:
  struct OpenFile;
  std::shared_ptr<const PhotoAsset> asset_;
  std::shared_ptr<OpenFile> file_;  // shared by copies
};

class PhotoAsset : public std::enable_shared_from_this<PhotoAsset> {
 public:
  struct Info {
    std::filesystem::path file;
    std::string relativePath;  // "<album>/<file name>"
    std::string albumName;
    AssetType type = AssetType::Photo;
    std::chrono::system_clock::time_point date;
    ImageOrientation orientation = ImageOrientation::Up;
  };
  explicit PhotoAsset(Info info);

  const std::string& id() const { return id_; }
  const std::string& url() const { return url_; }
  AssetType type() const { return info_.type; }
  std::chrono::system_clock::time_point date() const { return info_.date; }
  double dateSeconds() const;  // seconds since 1970
  const std::filesystem::path& filePath() const { return info_.file; }
  std::string fileName() const { return info_.file.filename().string(); }
  const std::string& albumName() const { return info_.albumName; }
  const std::string& extension() const { return ext_; }  // upper case, e.g. "JPG"
  // Type identifier of the file's format ("public.jpeg", "public.png",
  // "com.compuserve.gif", "com.apple.quicktime-movie", "public.mpeg-4",
  // "com.apple.m4v-video").
  const std::string& uti() const { return uti_; }
  // The representation URLs: one entry, the format's identifier and url().
  std::vector<std::pair<std::string, std::string>> urls() const { return {{uti_, url_}}; }
  ImageOrientation orientation() const { return info_.orientation; }

  // A square thumbnail of 75 points at the given scale (the picture cut to a
  // square around its centre, shown upright); videos get a drawn tile.
  Image thumbnail(double scale = 1.0) const;
  AssetRepresentation defaultRepresentation() const { return AssetRepresentation(shared_from_this()); }

  static constexpr double kThumbnailPoints = 75;

 private:
  Info info_;
  std::string id_, url_, ext_, uti_;
  mutable std::mutex thumbMutex_;
  mutable Image thumb_;
  mutable double thumbScale_ = 0;
};

using PhotoAssetPtr = std::shared_ptr<PhotoAsset>;

class PhotoGroup {
 public:
  PhotoGroup(std::string name, std::filesystem::path folder, bool savedPhotos, std::vector<PhotoAssetPtr> assets);

  const std::string& name() const { return name_; }
  bool isSavedPhotos() const { return savedPhotos_; }
  const std::filesystem::path& folder() const { return folder_; }
  GroupType type() const { return savedPhotos_ ? GroupType::SavedPhotos : GroupType::Album; }

  void setAssetsFilter(AssetsFilter filter);
  AssetsFilter assetsFilter() const;
  // The assets under the filter as read when the group was enumerated.
  int numberOfAssets() const;
  std::vector<PhotoAssetPtr> assets() const;  // oldest first
  // The thumbnail of the newest asset under the filter; null when none.
  Image posterImage(double scale = 1.0) const;

  // Reads the album again and hands each asset under the filter, oldest
  // first, to the block on the main run loop, then nullptr once at the end
  // (also after the block set stop).
  using AssetBlock = std::function<void(PhotoAssetPtr asset, size_t index, bool& stop)>;
  void enumerateAssets(AssetBlock block) const;

 private:
  std::vector<PhotoAssetPtr> filtered(AssetsFilter f) const;

  std::string name_;
  std::filesystem::path folder_;
  bool savedPhotos_;
  mutable std::mutex mutex_;
  AssetsFilter filter_ = AssetsFilter::AllAssets;
  std::vector<PhotoAssetPtr> assets_;
};

using PhotoGroupPtr = std::shared_ptr<PhotoGroup>;

class PhotoLibrary {
 public:
  static constexpr const char* kSavedPhotosAlbumName = "Camera Roll";

  PhotoLibrary();  // root: AppEnvironment::photosRoot()
  explicit PhotoLibrary(std::filesystem::path root);

  const std::filesystem::path& root() const;

  // Whether the library can be read: false (and *reason) when the root is
  // missing, not a folder or not readable.
  bool checkAccess(std::string* reason = nullptr) const;

  // Hands each group (the saved-photos album first, then the albums by
  // name) to the block on the main run loop, then nullptr once at the end.
  // When the library cannot be read, failure is called instead.
  using GroupBlock = std::function<void(PhotoGroupPtr group, bool& stop)>;
  using FailureBlock = std::function<void(const std::string& error)>;
  void enumerateGroups(GroupType types, GroupBlock block, FailureBlock failure);

  // The asset of a URL text, answered on the main run loop; failure when no
  // such asset exists (any more) or the URL is not an asset URL.
  void assetForURL(const std::string& url, std::function<void(PhotoAssetPtr)> result, FailureBlock failure);
  // The same at once, on any thread; nullptr when not found.
  PhotoAssetPtr assetForURLNow(const std::string& url, std::string* error = nullptr);

  // Writes a picture (JPEG, shown upright) or a copy of a video file into the
  // saved-photos album under a new name ("IMG_0001.JPG", "VID_0001.MOV"),
  // never replacing a file; any thread. The new asset's URL, or nullopt.
  std::optional<std::string> saveImage(const Image& image, std::string* error = nullptr);
  std::optional<std::string> saveVideo(const std::filesystem::path& file, std::string* error = nullptr);
  static bool isVideoCompatible(const std::filesystem::path& file);

  // The stable id of a path below the root ("<album>/<file name>").
  static std::string assetIdForRelativePath(std::string_view relativePath);
  // The id query parameter of an asset URL; empty when there is none.
  static std::string assetIdFromURL(std::string_view url);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace vond::platform
