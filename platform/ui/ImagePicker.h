#pragma once
// The image picker over the folder-backed photo library: source types
// library (albums, then a grid), saved-photos album (its grid) and camera
// (unavailable here unless a folder of pictures is set to stand in for
// it); media types "public.image" and "public.movie". A pick hands the
// delegate the media type, the original image (photos), a copy of the file
// in the private temporary folder (movies) and the reference URL.
#include <any>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/ViewController.h"
#include "platform/media/PhotoLibrary.h"

namespace vond::platform {

enum class ImagePickerSourceType { PhotoLibrary = 0, Camera = 1, SavedPhotosAlbum = 2 };

constexpr const char* kMediaTypeImage = "public.image";
constexpr const char* kMediaTypeMovie = "public.movie";
// Keys of a pick's information.
constexpr const char* kImagePickerControllerMediaType = "ImagePickerControllerMediaType";  // std::string
constexpr const char* kImagePickerControllerOriginalImage = "ImagePickerControllerOriginalImage";  // Image
constexpr const char* kImagePickerControllerMediaURL = "ImagePickerControllerMediaURL";  // std::string, "file://..."
constexpr const char* kImagePickerControllerReferenceURL = "ImagePickerControllerReferenceURL";  // std::string

using ImagePickInfo = std::map<std::string, std::any>;

class ImagePickerController;

class ImagePickerControllerDelegate {
 public:
  virtual ~ImagePickerControllerDelegate() = default;
  virtual void didFinishPickingMediaWithInfo(ImagePickerController&, const ImagePickInfo&) {}
  // The default closes the picker (animated).
  virtual void imagePickerControllerDidCancel(ImagePickerController& picker);
};

class ImagePickerController : public NavigationController {
 public:
  ImagePickerController();
  std::string className() const override { return "ImagePickerController"; }

  static bool isSourceTypeAvailable(ImagePickerSourceType type);
  static std::vector<std::string> availableMediaTypesForSourceType(ImagePickerSourceType type);
  // A folder of pictures and movies that stands in for a camera (empty: no camera).
  static void setCameraFolder(const std::filesystem::path& folder);
  static std::filesystem::path cameraFolder();

  ImagePickerSourceType sourceType() const { return sourceType_; }
  // Refused (kept as it was, with a log line) for a source that is not available.
  void setSourceType(ImagePickerSourceType t);
  const std::vector<std::string>& mediaTypes() const { return mediaTypes_; }
  void setMediaTypes(std::vector<std::string> types) { mediaTypes_ = std::move(types); }
  bool allowsEditing() const { return allowsEditing_; }
  void setAllowsEditing(bool b) { allowsEditing_ = b; }
  void setDelegate(std::weak_ptr<ImagePickerControllerDelegate> d) { delegate_ = std::move(d); }
  std::shared_ptr<ImagePickerControllerDelegate> delegate() const { return delegate_.lock(); }
  // The library shown (default: the platform's photo library).
  void setPhotoLibrary(std::shared_ptr<PhotoLibrary> library) { library_ = std::move(library); }
  std::shared_ptr<PhotoLibrary> photoLibrary();

  // What a tap on a grid tile and the Cancel button do.
  void pickAsset(const PhotoAssetPtr& asset);
  void cancel();
  // The assets filter the media types ask for.
  AssetsFilter assetsFilter() const;

  void loadView() override;

 private:
  ImagePickerSourceType sourceType_ = ImagePickerSourceType::PhotoLibrary;
  std::vector<std::string> mediaTypes_{kMediaTypeImage};
  bool allowsEditing_ = false;
  std::weak_ptr<ImagePickerControllerDelegate> delegate_;
  std::shared_ptr<PhotoLibrary> library_;
};

}  // namespace vond::platform
