#pragma once
// The grid multi-picker: a navigation controller (GLYImagePickerController)
// over a list of the photo library's albums of one media type
// (GLYAlbumPickerController) and, one level down, a grid of one album's
// assets (GLYAssetTablePicker, rows of GLYAssetCell holding GLYAsset
// tiles). Tapping a tile selects it; assets already on the service carry the
// uploaded mark. Done hands the chosen assets to the delegate and closes the
// picker. The five classes are small and live only together, so they share
// this file pair.
//
// Main thread, except the grid's upload-mark pass, which runs on a thread of
// its own and touches views only through the main thread (waiting), and
// selectedAssets(), which may be called from any thread. The delegate and
// the parents are weak references.
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/VondAssetManager.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/ui/Controls.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewController.h"

namespace vond {

class GLYImagePickerController;
class GLYAssetTablePicker;
class ToastAlertViewEx;

using NameDict = std::map<std::string, std::string>;

// Both are optional. Called on the main thread.
class GLYImagePickerControllerDelegate {
 public:
  virtual ~GLYImagePickerControllerDelegate() = default;
  // The chosen assets in tile order (possibly none).
  virtual void glyImagePickerControllerDidFinishPickingMediaWithInfo(
      const std::shared_ptr<GLYImagePickerController>& /*picker*/,
      const std::vector<platform::PhotoAssetPtr>& /*assets*/) {}
  virtual void glyImagePickerControllerDidCancel(const std::shared_ptr<GLYImagePickerController>& /*picker*/) {}
};

// Receives the chosen assets from the grid.
class GLYSelectedAssetsReceiver {
 public:
  virtual ~GLYSelectedAssetsReceiver() = default;
  virtual void selectedAssets(const std::vector<platform::PhotoAssetPtr>& assets) = 0;
};

class GLYImagePickerController : public platform::NavigationController, public GLYSelectedAssetsReceiver {
 public:
  // initWithRootViewController: the type comes from an album-list root.
  static std::shared_ptr<GLYImagePickerController> initWithRootViewController(
      std::shared_ptr<platform::ViewController> root);
  explicit GLYImagePickerController(std::shared_ptr<platform::ViewController> root);
  ~GLYImagePickerController() override;
  std::string className() const override { return "GLYImagePickerController"; }

  std::shared_ptr<GLYImagePickerControllerDelegate> delegate() const { return delegate_.lock(); }
  // The delegate is also the controller that presented the picker.
  void setDelegate(std::weak_ptr<GLYImagePickerControllerDelegate> d) { delegate_ = std::move(d); }
  int type() const { return type_; }

  // Any thread: delivered on the main thread, waiting.
  void selectedAssets(const std::vector<platform::PhotoAssetPtr>& assets) override;
  void selectedAssetsMethod(const std::vector<platform::PhotoAssetPtr>& assets);
  void cancelImagePicker();
  bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) override;

 private:
  std::weak_ptr<GLYImagePickerControllerDelegate> delegate_;
  int type_ = 0;
};

class GLYAlbumPickerController : public platform::TableViewController,
                                 public VondAssetManagerDelegate,
                                 public GLYSelectedAssetsReceiver {
 public:
  static std::shared_ptr<GLYAlbumPickerController> create(int type);
  std::string className() const override { return "GLYAlbumPickerController"; }

  void setParent(std::weak_ptr<GLYImagePickerController> p) { parent_ = std::move(p); }
  void setDictFilteItems(NameDict d) { dictFilteItems_ = std::move(d); }
  const std::vector<platform::PhotoGroupPtr>& assetGroups() const { return assetGroups_; }
  int type() const { return type_; }

  void viewDidLoad() override;
  void selectedAssets(const std::vector<platform::PhotoAssetPtr>& assets) override;
  void enumerateLibraryDidFinishWithGroups(const std::vector<platform::PhotoGroupPtr>& groups) override;
  void reloadTableView();
  bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) override;

  int numberOfRowsInSection(platform::TableView&, int) override { return static_cast<int>(assetGroups_.size()); }
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView&, platform::IndexPath p) override;
  std::optional<double> heightForRowAtIndexPath(platform::TableView&, platform::IndexPath) override { return 57; }
  void didSelectRowAtIndexPath(platform::TableView&, platform::IndexPath p) override;

 protected:
  explicit GLYAlbumPickerController(int type) : type_(type) {}

 private:
  void applyFilter(const platform::PhotoGroupPtr& group) const;
  std::weak_ptr<GLYImagePickerController> parent_;
  std::vector<platform::PhotoGroupPtr> assetGroups_;
  NameDict dictFilteItems_;
  int type_;
};

// One tile: the asset's thumbnail under the uploaded mark and the check mark.
class GLYAsset : public platform::View {
 public:
  static std::shared_ptr<GLYAsset> initWithAsset(platform::PhotoAssetPtr asset);
  explicit GLYAsset(platform::PhotoAssetPtr asset);
  std::string className() const override { return "GLYAsset"; }

  void toggleSelection();
  // Shows the uploaded mark of an uploaded tile; whether the check is shown.
  bool selected();
  void setSelected(bool selected);
  bool isUploaded() const { return isUploaded_.load(); }
  void setIsUploaded(bool b) { isUploaded_.store(b); }
  const platform::PhotoAssetPtr& asset() const { return asset_; }
  void setParent(std::weak_ptr<GLYAssetTablePicker> p) { parent_ = std::move(p); }
  std::shared_ptr<platform::ImageView> overlayView() const { return overlayView_; }
  std::shared_ptr<platform::ImageView> overlayView2() const { return overlayView2_; }

 private:
  platform::PhotoAssetPtr asset_;
  std::shared_ptr<platform::ImageView> thumbView_, overlayView_, overlayView2_;
  std::weak_ptr<GLYAssetTablePicker> parent_;
  std::atomic<bool> isUploaded_{false};
};

// One grid row of tiles.
class GLYAssetCell : public platform::TableViewCell {
 public:
  static std::shared_ptr<GLYAssetCell> initWithAssets(std::vector<std::shared_ptr<GLYAsset>> assets,
                                                      const std::string& reuseIdentifier);
  GLYAssetCell(std::vector<std::shared_ptr<GLYAsset>> assets, const std::string& reuseIdentifier);
  std::string className() const override { return "GLYAssetCell"; }
  void setAssets(std::vector<std::shared_ptr<GLYAsset>> assets);
  const std::vector<std::shared_ptr<GLYAsset>>& rowAssets() const { return rowAssets_; }
  void layoutSubviews() override;

 private:
  std::vector<std::shared_ptr<GLYAsset>> rowAssets_;
};

class GLYAssetTablePicker : public platform::TableViewController, public VondAssetManagerDelegate {
 public:
  static constexpr const char* kSelectAllTitle = "全选";
  static constexpr const char* kSelectRestTitle = "选中未上传";

  static std::shared_ptr<GLYAssetTablePicker> create();
  std::string className() const override { return "GLYAssetTablePicker"; }

  void setAssetGroup(platform::PhotoGroupPtr g) { assetGroup_ = std::move(g); }
  void setParent(std::weak_ptr<GLYSelectedAssetsReceiver> p) { parent_ = std::move(p); }
  // Tiles handed in before loading (the new-photo set-up): no album is read.
  void setGlyAssets(std::vector<std::shared_ptr<GLYAsset>> tiles) {
    glyAssets_ = std::move(tiles);
    hasAssets_ = true;
  }
  const std::vector<std::shared_ptr<GLYAsset>>& glyAssets() const { return glyAssets_; }
  void setDictFilteItems(NameDict d) { dictFilteItems_ = std::move(d); }
  long totalSelected() const { return totalSelected_; }
  void changeSelected(bool nowSelected);

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) override;

  void selectAll();
  void selectRest();
  void doneAction();
  void back();
  // The upload-mark pass (a thread of its own).
  void redoUploadStatus();
  std::vector<std::shared_ptr<GLYAsset>> assetsForIndexPath(platform::IndexPath p) const;
  long totalSelectedAssets() const;
  void enumerateGroupDidFinish(const platform::PhotoGroupPtr& group,
                               const std::vector<platform::PhotoAssetPtr>& assets) override;
  // The name the upload path gives an asset's copy.
  static std::string uploadNameForAsset(const platform::PhotoAsset& asset);

  int numberOfRowsInSection(platform::TableView&, int) override;
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView&, platform::IndexPath p) override;
  std::optional<double> heightForRowAtIndexPath(platform::TableView&, platform::IndexPath) override;

  std::shared_ptr<platform::BarButtonItem> selectAllItem() const { return selectAllItem_; }
  std::shared_ptr<platform::BarButtonItem> selectRestItem() const { return selectRestItem_; }
  std::shared_ptr<platform::BarButtonItem> doneItem() const { return doneItem_; }
  bool isMarking() const { return marking_.load(); }

 protected:
  GLYAssetTablePicker() = default;

 private:
  static int tilesPerRow();
  void updateTitle();
  platform::PhotoGroupPtr assetGroup_;
  std::vector<std::shared_ptr<GLYAsset>> glyAssets_;
  bool hasAssets_ = false;
  std::weak_ptr<GLYSelectedAssetsReceiver> parent_;
  std::shared_ptr<ToastAlertViewEx> activityIndicator_;
  std::atomic<bool> bIsExit_{false}, marking_{false};
  long totalSelected_ = 0;
  int assetCount_ = 0;
  NameDict dictFilteItems_;
  std::shared_ptr<platform::BarButtonItem> selectAllItem_, selectRestItem_, doneItem_;
};

}  // namespace vond
