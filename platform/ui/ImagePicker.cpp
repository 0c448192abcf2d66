/*
 * Shows albums and their pictures inside a navigation controller and hands the chosen one to a
 * delegate. On first load the picker chooses a root by source type: the album list, which pushes a
 * grid for the tapped album, or a grid directly. Both controllers fill their tables from
 * enumeration callbacks and reload once a null item marks the end. Tiles and Cancel buttons lead
 * back to pickAsset and cancel through weak references. Source type, media types and library
 * should be set before the view loads, since the controllers read them then.
 */
#include "platform/ui/ImagePicker.h"

#include <atomic>
#include <cmath>
#include <mutex>

#include "platform/ui/TableView.h"
#include "platform/core/AppEnvironment.h"
#include "platform/core/Log.h"
#include "platform/core/Uuid.h"

namespace vond::platform {
namespace fs = std::filesystem;

namespace {

// Guards gCameraFolder, which is shared by all pickers; it is read and written only through
// cameraFolder and setCameraFolder.
std::mutex gCameraMutex;
fs::path gCameraFolder;

constexpr double kTile = PhotoAsset::kThumbnailPoints;
constexpr double kGap = 4;

// Holds the picker weakly: the button belongs to a controller in the picker's own stack, and a
// strong reference would form a cycle that keeps them all alive.
std::shared_ptr<BarButtonItem> cancelItem(const std::weak_ptr<ImagePickerController>& picker) {
  return std::make_shared<BarButtonItem>(BarButtonSystemItem::Cancel, [picker](BarButtonItem&) {
    if (auto p = picker.lock()) p->cancel();
  });
}

// A grid of one album's assets: rows of square tiles, tap to pick.
class AssetGridController : public ViewController, public TableViewDataSource, public TableViewDelegate {
 public:
  AssetGridController(std::weak_ptr<ImagePickerController> picker, PhotoGroupPtr group)
      : picker_(std::move(picker)), group_(std::move(group)) {}
  std::string className() const override { return "AssetGridController"; }

  void loadView() override {
    auto table = std::make_shared<TableView>(Screen::main().applicationFrame(), TableViewStyle::Plain);
    table->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    table->setSeparatorStyle(TableViewCellSeparatorStyle::None);
    // One tile plus the gap above it; the tiles are placed at y kGap within the row.
    table->setRowHeight(kTile + kGap);
    table_ = table;
    setView(table);
  }

  void viewDidLoad() override {
    auto self = std::dynamic_pointer_cast<AssetGridController>(shared_from_this());
    table_->setDataSource(std::static_pointer_cast<TableViewDataSource>(self));
    table_->setTableDelegate(std::static_pointer_cast<TableViewDelegate>(self));
    navigationItem()->setTitle(group_->name());
    navigationItem()->setRightBarButtonItem(cancelItem(picker_));
    // The filter has to be set before the enumeration below, so that only assets of the wanted
    // media types are collected.
    if (auto p = picker_.lock()) group_->setAssetsFilter(p->assetsFilter());
    std::weak_ptr<AssetGridController> weak = self;
    group_->enumerateAssets([weak](PhotoAssetPtr asset, size_t, bool&) {
      auto s = weak.lock();
      if (!s) return;
      // A null asset marks the end of the enumeration; the table is reloaded once then rather than
      // for each asset.
      if (asset) {
        s->assets_.push_back(std::move(asset));
      } else {
        s->table_->reloadData();
      }
    });
  }

  // n tiles need n * (kTile + kGap) + kGap points, hence the one gap taken off first. The minimum
  // of 1 keeps narrow tables usable and the division in numberOfRowsInSection away from zero.
  int columns() const { return std::max(1, static_cast<int>((table_->frame().width() - kGap) / (kTile + kGap))); }
  int numberOfRowsInSection(TableView&, int) override {
    int c = columns();
    // Rounds up so that a partly filled last row counts: 9 assets in 4 columns give (9 + 3) / 4 =
    // 3 rows, and no assets give 0.
    return static_cast<int>((assets_.size() + c - 1) / c);
  }
  std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& t, IndexPath path) override {
    auto cell = t.dequeueReusableCellWithIdentifier("grid");
    if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "grid");
    cell->setSelectionStyle(TableViewCellSelectionStyle::None);
    auto content = cell->contentView();
    // A reused cell still carries the tiles of its former row. The loop runs over a copy because
    // removing a view changes the list of subviews.
    for (auto& v : std::vector<std::shared_ptr<View>>(content->subviews())) v->removeFromSuperview();
    int c = columns();
    double scale = Screen::main().scale();
    for (int i = 0; i < c; ++i) {
      // Assets run row by row: with 4 columns, row 2 and column 1 show asset 9. The last row stops
      // early when the assets run out.
      size_t index = static_cast<size_t>(path.row * c + i);
      if (index >= assets_.size()) break;
      auto tile = std::make_shared<Button>(Rect(kGap + i * (kTile + kGap), kGap, kTile, kTile));
      tile->setImage(assets_[index]->thumbnail(scale));
      tile->setAccessibilityLabel(assets_[index]->fileName());
      std::weak_ptr<ImagePickerController> picker = picker_;
      // The tile keeps the asset itself, not its index, so a tap picks the picture it shows even
      // if the list changes.
      PhotoAssetPtr asset = assets_[index];
      tile->addTarget(
          [picker, asset] {
            if (auto p = picker.lock()) p->pickAsset(asset);
          },
          TouchUpInside);
      content->addSubview(tile);
    }
    return cell;
  }

 private:
  std::weak_ptr<ImagePickerController> picker_;
  PhotoGroupPtr group_;
  std::vector<PhotoAssetPtr> assets_;
  std::shared_ptr<TableView> table_;
};

// The albums of the library; a tap opens the album's grid.
class AlbumListController : public ViewController, public TableViewDataSource, public TableViewDelegate {
 public:
  explicit AlbumListController(std::weak_ptr<ImagePickerController> picker) : picker_(std::move(picker)) {}
  std::string className() const override { return "AlbumListController"; }

  void loadView() override {
    auto table = std::make_shared<TableView>(Screen::main().applicationFrame(), TableViewStyle::Plain);
    table->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    table->setRowHeight(57);
    table_ = table;
    setView(table);
  }

  void viewDidLoad() override {
    auto self = std::dynamic_pointer_cast<AlbumListController>(shared_from_this());
    table_->setDataSource(std::static_pointer_cast<TableViewDataSource>(self));
    table_->setTableDelegate(std::static_pointer_cast<TableViewDelegate>(self));
    navigationItem()->setTitle("Albums");
    navigationItem()->setRightBarButtonItem(cancelItem(picker_));
    auto picker = picker_.lock();
    if (!picker) return;
    // Read once here and copied into the callback; each group gets it before it is listed, ahead
    // of the rows asking for its asset count and poster image.
    AssetsFilter filter = picker->assetsFilter();
    std::weak_ptr<AlbumListController> weak = self;
    picker->photoLibrary()->enumerateGroups(
        GroupType::All,
        [weak, filter](PhotoGroupPtr group, bool&) {
          auto s = weak.lock();
          if (!s) return;
          // As with assets, a null group marks the end, and only then is the table reloaded.
          if (group) {
            group->setAssetsFilter(filter);
            s->groups_.push_back(std::move(group));
          } else {
            s->table_->reloadData();
          }
        },
        [](const std::string& error) { vlog("image picker: %s", error.c_str()); });
  }

  int numberOfRowsInSection(TableView&, int) override { return static_cast<int>(groups_.size()); }
  std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& t, IndexPath path) override {
    auto cell = t.dequeueReusableCellWithIdentifier("album");
    if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "album");
    const auto& g = groups_[static_cast<size_t>(path.row)];
    cell->textLabel()->setText(g->name() + " (" + std::to_string(g->numberOfAssets()) + ")");
    cell->imageView()->setImage(g->posterImage(Screen::main().scale()));
    cell->setAccessoryType(TableViewCellAccessory::DisclosureIndicator);
    return cell;
  }
  void didSelectRowAtIndexPath(TableView& t, IndexPath path) override {
    t.deselectRowAtIndexPath(path, true);
    // The new grid shares the group object with this list and receives the same weak picker.
    // Without a navigation controller the tap only deselects the row.
    if (auto nav = navigationController())
      nav->pushViewController(std::make_shared<AssetGridController>(picker_, groups_[static_cast<size_t>(path.row)]),
                              true);
  }

 private:
  std::weak_ptr<ImagePickerController> picker_;
  std::vector<PhotoGroupPtr> groups_;
  std::shared_ptr<TableView> table_;
};

}  // namespace

void ImagePickerControllerDelegate::imagePickerControllerDidCancel(ImagePickerController& picker) {
  picker.dismissModalViewController(true);
}

ImagePickerController::ImagePickerController() = default;

// Sources other than the camera always count as available. The camera needs a folder that is set
// and exists as a directory at the time of the call, so the answer can change between calls.
bool ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType type) {
  if (type != ImagePickerSourceType::Camera) return true;
  fs::path folder = cameraFolder();
  std::error_code ec;
  return !folder.empty() && fs::is_directory(folder, ec);
}

std::vector<std::string> ImagePickerController::availableMediaTypesForSourceType(ImagePickerSourceType type) {
  if (!isSourceTypeAvailable(type)) return {};
  return {kMediaTypeImage, kMediaTypeMovie};
}

void ImagePickerController::setCameraFolder(const fs::path& folder) {
  std::lock_guard lock(gCameraMutex);
  gCameraFolder = folder;
}

// Returns a copy made under the lock, so callers can use the path while another thread sets a new
// one.
fs::path ImagePickerController::cameraFolder() {
  std::lock_guard lock(gCameraMutex);
  return gCameraFolder;
}

// Takes effect only until the root controller is built: loadView reads the source type once, while
// the stack is empty.
void ImagePickerController::setSourceType(ImagePickerSourceType t) {
  if (!isSourceTypeAvailable(t)) {
    vlog("image picker: source type %d is not available", static_cast<int>(t));
    return;
  }
  sourceType_ = t;
}

// Created on first use, unless setPhotoLibrary supplied one; later calls return the same library.
std::shared_ptr<PhotoLibrary> ImagePickerController::photoLibrary() {
  if (!library_) library_ = std::make_shared<PhotoLibrary>();
  return library_;
}

// Exactly one known type narrows the filter. Both together, or neither (an empty list, say), give
// all assets.
AssetsFilter ImagePickerController::assetsFilter() const {
  bool images = std::find(mediaTypes_.begin(), mediaTypes_.end(), kMediaTypeImage) != mediaTypes_.end();
  bool movies = std::find(mediaTypes_.begin(), mediaTypes_.end(), kMediaTypeMovie) != mediaTypes_.end();
  if (images && !movies) return AssetsFilter::AllPhotos;
  if (movies && !images) return AssetsFilter::AllVideos;
  return AssetsFilter::AllAssets;
}

void ImagePickerController::loadView() {
  // The root is built only for an empty stack, so controllers that are already there are kept when
  // the view is loaded again. It is set before the base class loads its view.
  if (viewControllers().empty()) {
    // Weak, because the picker's stack holds the controllers that receive it.
    std::weak_ptr<ImagePickerController> self = std::static_pointer_cast<ImagePickerController>(shared_from_this());
    std::shared_ptr<ViewController> root;
    switch (sourceType_) {
      case ImagePickerSourceType::PhotoLibrary:
        root = std::make_shared<AlbumListController>(self);
        break;
      case ImagePickerSourceType::SavedPhotosAlbum: {
        fs::path folder = photoLibrary()->root() / PhotoLibrary::kSavedPhotosAlbumName;
        root = std::make_shared<AssetGridController>(
            self, std::make_shared<PhotoGroup>(PhotoLibrary::kSavedPhotosAlbumName, folder, true,
                                               std::vector<PhotoAssetPtr>{}));
        break;
      }
      case ImagePickerSourceType::Camera: {
        // The stand-in folder is read as an album of its own name.
        fs::path folder = cameraFolder();
        root = std::make_shared<AssetGridController>(
            self, std::make_shared<PhotoGroup>(folder.filename().string(), folder, false, std::vector<PhotoAssetPtr>{}));
        break;
      }
    }
    setViewControllers({root});
  }
  NavigationController::loadView();
}

// Collects the information for one asset and passes it to the delegate. The picker does not close
// itself here: that is left to the delegate, and without one the pick has no effect.
void ImagePickerController::pickAsset(const PhotoAssetPtr& asset) {
  if (!asset) return;
  ImagePickInfo info;
  if (asset->type() == AssetType::Photo) {
    // Wrapped in std::string on purpose: std::any stores the exact type it is given, and a bare
    // constant would be kept as const char*, making any_cast to std::string fail.
    info[kImagePickerControllerMediaType] = std::string(kMediaTypeImage);
    Image full = asset->defaultRepresentation().fullResolutionImage();
    info[kImagePickerControllerOriginalImage] = full.withOrientation(asset->orientation());
  } else {
    info[kImagePickerControllerMediaType] = std::string(kMediaTypeMovie);
    // Movies are handed over as a private copy the receiver may move or delete.
    fs::path dir = AppEnvironment::shared().tmp();
    // Random digits keep the copies of several picks apart, and the extension is kept from the
    // original. copy_file does not overwrite: if the name is taken it reports an error through ec.
    fs::path copy = dir / ("picked-" + randomDigits(12) + asset->filePath().extension().string());
    std::error_code ec;
    fs::copy_file(asset->filePath(), copy, ec);
    // A failed copy is only logged. The delegate is still called, but without the media URL key,
    // so a receiver must check for it before reading.
    if (ec) {
      vlog("image picker: cannot copy %s: %s", asset->filePath().c_str(), ec.message().c_str());
    } else {
      info[kImagePickerControllerMediaURL] = "file://" + copy.string();
    }
  }
  // What the camera takes is not in the library yet: no reference to it.
  if (sourceType_ != ImagePickerSourceType::Camera) info[kImagePickerControllerReferenceURL] = asset->url();
  // The delegate may dismiss the picker and drop its last reference during the call; this one
  // keeps it alive until the call returns.
  auto keep = shared_from_this();
  if (auto d = delegate()) d->didFinishPickingMediaWithInfo(*this, info);
}

// With a delegate, closing is the delegate's decision, and its default implementation dismisses
// the picker. With none set, or one that is already gone, the picker dismisses itself.
void ImagePickerController::cancel() {
  auto keep = shared_from_this();
  if (auto d = delegate()) d->imagePickerControllerDidCancel(*this);
  else dismissModalViewController(true);
}

}  // namespace vond::platform
