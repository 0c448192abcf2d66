/*
 * Carries a choice of photos or videos from album list to grid to delegate. The list and the grid
 * each register as the shared asset manager's delegate and then ask it to enumerate; the answers
 * fill the album rows and the tiles. A tile's check image is the selection state itself, and each
 * toggle reports back so that the grid's running total stays in step. Done sends the checked
 * assets up through the list to the picker, which calls the delegate before it closes. Once an
 * album's tiles exist, a worker thread compares their upload names with the names handed down and
 * flags the matches.
 */
#include "screens/GLYImagePickerController.h"

#include <chrono>
#include <cmath>

#include "client/ResourceManager.h"
#include "client/VondGlobalsCls.h"
#include "platform/core/Localized.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/WorkerThread.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WeakSelf.h"
#include "shell/ToastAlertViewEx.h"
#include "shell/UIViewController_CustomTitle.h"

namespace vond {

using platform::IndexPath;
using platform::Rect;

namespace {

bool isPad() { return platform::Screen::main().isPad(); }

double nowSeconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

// ---- GLYImagePickerController ----

std::shared_ptr<GLYImagePickerController> GLYImagePickerController::initWithRootViewController(
    std::shared_ptr<platform::ViewController> root) {
  auto picker = std::make_shared<GLYImagePickerController>(root);
  // Link the root to its navigation controller before any view loads.
  picker->setViewControllers({root});
  return picker;
}

GLYImagePickerController::GLYImagePickerController(std::shared_ptr<platform::ViewController> root) {
  // A root that is not an album list leaves the type at 0.
  if (auto album = std::dynamic_pointer_cast<GLYAlbumPickerController>(root)) type_ = album->type();
}

GLYImagePickerController::~GLYImagePickerController() { platform::vlog("deallocing GLYImagePickerController"); }

void GLYImagePickerController::selectedAssets(const std::vector<platform::PhotoAssetPtr>& assets) {
  // The strong reference in the block keeps the picker alive until the main thread has run it. The
  // caller is blocked meanwhile, so it must not hold a lock the main thread needs.
  auto self = sharedAs<GLYImagePickerController>(*this);
  platform::RunLoop::main().performOnMainThread([self, assets] { self->selectedAssetsMethod(assets); }, true);
}

void GLYImagePickerController::selectedAssetsMethod(const std::vector<platform::PhotoAssetPtr>& assets) {
  // Both strong references last for the whole method, since the delegate's callback may drop the
  // last other one. The delegate is told first, and the pop is not animated, which leaves the
  // dismissal as the one visible transition.
  auto self = sharedAs<GLYImagePickerController>(*this);
  auto d = delegate();
  if (d) d->glyImagePickerControllerDidFinishPickingMediaWithInfo(self, assets);
  popToRootViewController(false);
  // The delegate presented the picker and closes it.
  if (auto presenter = std::dynamic_pointer_cast<platform::ViewController>(d))
    presenter->dismissModalViewController(true);
  else
    dismissModalViewController(true);
}

void GLYImagePickerController::cancelImagePicker() {
  // Cancelling just informs the delegate, which has to dismiss the picker itself; unlike the
  // finishing path, nothing is closed here.
  auto self = sharedAs<GLYImagePickerController>(*this);
  if (auto d = delegate()) d->glyImagePickerControllerDidCancel(self);
}

// A pad may turn to any orientation, a phone stays in portrait; the list and the grid follow the
// same rule.
bool GLYImagePickerController::shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) {
  return isPad() || o == platform::InterfaceOrientation::Portrait;
}

// ---- GLYAlbumPickerController ----

std::shared_ptr<GLYAlbumPickerController> GLYAlbumPickerController::create(int type) {
  return std::shared_ptr<GLYAlbumPickerController>(new GLYAlbumPickerController(type));
}

// Types other than 1 and 2 leave the group's filter as it is. The filter is set on the group
// object itself, so it stays in force for whoever uses that group next.
void GLYAlbumPickerController::applyFilter(const platform::PhotoGroupPtr& group) const {
  if (type_ == 1) group->setAssetsFilter(platform::AssetsFilter::AllPhotos);
  if (type_ == 2) group->setAssetsFilter(platform::AssetsFilter::AllVideos);
}

void GLYAlbumPickerController::viewDidLoad() {
  setCustomTitle(*this, platform::localized("rz_reg_return_title"));
  // The handler captures a copy of the weak parent rather than this, so the button neither keeps
  // the picker alive nor depends on the list still existing.
  auto parent = parent_;
  navigationItem()->setRightBarButtonItem(
      std::make_shared<platform::BarButtonItem>(platform::BarButtonSystemItem::Cancel, [parent](auto&) {
        if (auto p = parent.lock()) p->cancelImagePicker();
      }));
  auto filter = type_ == 1   ? platform::AssetsFilter::AllPhotos
                : type_ == 2 ? platform::AssetsFilter::AllVideos
                             : platform::AssetsFilter::AllAssets;
  auto& manager = VondAssetManager::sharedManager();
  // The manager is shared and has one delegate set at a time here: the grid takes the place over
  // when it loads. The delegate is therefore set directly before the request whose answer it
  // should receive.
  manager.setDelegate(weakAs<VondAssetManagerDelegate>(*this));
  manager.enumerateLibraryWithAssetsFilter(filter);
}

void GLYAlbumPickerController::selectedAssets(const std::vector<platform::PhotoAssetPtr>& assets) {
  if (auto p = parent_.lock()) p->selectedAssets(assets);
}

void GLYAlbumPickerController::enumerateLibraryDidFinishWithGroups(const std::vector<platform::PhotoGroupPtr>& groups) {
  assetGroups_ = groups;
  // The list may be closed before the block runs; the weak reference then turns the reload into
  // nothing.
  auto weak = weakAs<GLYAlbumPickerController>(*this);
  platform::RunLoop::main().performOnMainThread(
      [weak] {
        if (auto self = weak.lock()) self->reloadTableView();
      },
      true);
}

// The title set in viewDidLoad is replaced here, once the albums have arrived.
void GLYAlbumPickerController::reloadTableView() {
  tableView()->reloadData();
  setCustomTitle(*this, platform::localized("rz_upload_select_navigation_root_title"));
}

bool GLYAlbumPickerController::shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) {
  return isPad() || o == platform::InterfaceOrientation::Portrait;
}

std::shared_ptr<platform::TableViewCell> GLYAlbumPickerController::cellForRowAtIndexPath(platform::TableView& tv,
                                                                                         IndexPath p) {
  auto cell = tv.dequeueReusableCellWithIdentifier("Cell");
  if (!cell) cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, "Cell");
  // The table needs a cell in every case, so a row beyond the albums gets one without filling it
  // in.
  if (p.row < 0 || static_cast<size_t>(p.row) >= assetGroups_.size()) return cell;
  const auto& group = assetGroups_[static_cast<size_t>(p.row)];
  applyFilter(group);
  cell->textLabel()->setText(group->name());
  cell->imageView()->setImage(group->posterImage());
  cell->setAccessoryType(platform::TableViewCellAccessory::DisclosureIndicator);
  return cell;
}

void GLYAlbumPickerController::didSelectRowAtIndexPath(platform::TableView&, IndexPath p) {
  if (p.row < 0 || static_cast<size_t>(p.row) >= assetGroups_.size()) return;
  const auto& group = assetGroups_[static_cast<size_t>(p.row)];
  auto grid = GLYAssetTablePicker::create();
  // The grid reports to this list, not to the picker, and selectedAssets() above passes the choice
  // on. Group, names and filter must all be in place before the push, because the grid's
  // viewDidLoad starts the enumeration from them.
  grid->setParent(weakAs<GLYSelectedAssetsReceiver>(*this));
  grid->setAssetGroup(group);
  grid->setDictFilteItems(dictFilteItems_);
  applyFilter(group);
  if (auto nav = navigationController()) nav->pushViewController(grid, true);
}

// ---- GLYAsset ----

std::shared_ptr<GLYAsset> GLYAsset::initWithAsset(platform::PhotoAssetPtr asset) {
  return std::make_shared<GLYAsset>(std::move(asset));
}

// Subviews are added from back to front: thumbnail, uploaded mark, check. Both marks start hidden,
// and a null asset gives a tile without a picture.
GLYAsset::GLYAsset(platform::PhotoAssetPtr asset) : View(Rect(0, 0, 75, 75)), asset_(std::move(asset)) {
  thumbView_ = std::make_shared<platform::ImageView>(Rect(0, 0, 75, 75));
  thumbView_->setContentMode(platform::ContentMode::ScaleToFill);
  if (asset_) thumbView_->setImage(asset_->thumbnail(platform::Screen::main().scale()));
  overlayView2_ = std::make_shared<platform::ImageView>(Rect(0, 0, 75, 75));
  overlayView2_->setImage(platform::imageNamed("GlyImagePicker/Overlay2.png"));
  overlayView2_->setHidden(true);
  overlayView_ = std::make_shared<platform::ImageView>(Rect(0, 0, 75, 75));
  overlayView_->setImage(platform::imageNamed("GlyImagePicker/Overlay.png"));
  overlayView_->setHidden(true);
  addSubview(thumbView_);
  addSubview(overlayView2_);
  addSubview(overlayView_);
}

// The check's hidden flag is flipped first, then the new state is reported: a hidden check becomes
// visible and the grid adds 1 to its total.
void GLYAsset::toggleSelection() {
  overlayView_->setHidden(!overlayView_->isHidden());
  if (auto p = parent_.lock()) p->changeSelected(!overlayView_->isHidden());
}

// More than a query: it also reveals the uploaded mark when the flag is set, and never hides it
// again. The upload pass calls it for that effect alone. As it touches views, it belongs on the
// main thread.
bool GLYAsset::selected() {
  if (isUploaded()) overlayView2_->setHidden(false);
  return !overlayView_->isHidden();
}

// Does not tell the grid, so its total stays unchanged; use toggleSelection() where the count must
// follow.
void GLYAsset::setSelected(bool s) { overlayView_->setHidden(!s); }

// ---- GLYAssetCell ----

std::shared_ptr<GLYAssetCell> GLYAssetCell::initWithAssets(std::vector<std::shared_ptr<GLYAsset>> assets,
                                                           const std::string& reuseIdentifier) {
  return std::make_shared<GLYAssetCell>(std::move(assets), reuseIdentifier);
}

GLYAssetCell::GLYAssetCell(std::vector<std::shared_ptr<GLYAsset>> assets, const std::string& reuseIdentifier)
    : TableViewCell(platform::TableViewCellStyle::Default, reuseIdentifier), rowAssets_(std::move(assets)) {}

void GLYAssetCell::setAssets(std::vector<std::shared_ptr<GLYAsset>> assets) {
  // Walks over a copy, because removing a tile changes the cell's own subview list. Subviews that
  // are not tiles stay; the new tiles are attached in the layout pass requested below.
  for (const auto& v : std::vector<std::shared_ptr<platform::View>>(subviews()))
    if (std::dynamic_pointer_cast<GLYAsset>(v)) v->removeFromSuperview();
  rowAssets_ = std::move(assets);
  setNeedsLayout();
}

void GLYAssetCell::layoutSubviews() {
  TableViewCell::layoutSubviews();
  const bool pad = isPad();
  // On a phone the tiles start at x = 4, 83, 162 and 241, and the last ends at 316. On a pad they
  // are 94 wide and 108 apart, starting at 14. The row heights in heightForRowAtIndexPath match: 2
  // + 75 + 2 = 79 and 7 + 94 + 7 = 108.
  const double x0 = pad ? 14 : 4, y0 = pad ? 7 : 2, s = pad ? 94 : 75, g = pad ? 14 : 4;
  double x = x0;
  for (const auto& tile : rowAssets_) {
    tile->setFrame(Rect(x, y0, s, s));
    // Tiles outlive their cells and are laid out many times. A second recognizer would toggle
    // twice per tap and cancel itself out, so one is added just the first time. It holds the tile
    // weakly, as the tile owns it.
    if (tile->gestureRecognizers().empty()) {
      std::weak_ptr<GLYAsset> weak = tile;
      tile->addGestureRecognizer(std::make_shared<platform::TapGestureRecognizer>([weak](auto&) {
        if (auto t = weak.lock()) t->toggleSelection();
      }));
    }
    if (tile->superview().get() != this) addSubview(tile);
    x += s + g;
  }
}

// ---- GLYAssetTablePicker ----

std::shared_ptr<GLYAssetTablePicker> GLYAssetTablePicker::create() {
  return std::shared_ptr<GLYAssetTablePicker>(new GLYAssetTablePicker());
}

// Must agree with the divisors in numberOfRowsInSection and the widths in
// GLYAssetCell::layoutSubviews.
int GLYAssetTablePicker::tilesPerRow() { return isPad() ? 6 : 4; }

// The result is looked up among the keys of dictFilteItems_, so it has to match the names there
// exactly. The asset needs at least one URL.
std::string GLYAssetTablePicker::uploadNameForAsset(const platform::PhotoAsset& asset) {
  const std::string url = asset.urls().front().second;
  auto id = VondGlobalsCls::imageIdAssetURLString(url);
  std::optional<std::string> suffix;
  // The last three characters of the id go into the name: "ABCDE" gives "CDE", while "AB" is used
  // whole.
  if (id) suffix = id->size() > 3 ? id->substr(id->size() - 3) : *id;
  return VondGlobalsCls::fileNameFormatStringFromDate(asset.date(), suffix) + "." +
         VondGlobalsCls::imageExtAssetURLString(url).value_or("");
}

void GLYAssetTablePicker::viewDidLoad() {
  auto weak = weakAs<GLYAssetTablePicker>(*this);
  // Makes a button handler from a member function. The grid owns its buttons, so a strong
  // reference in the handler would be a cycle.
  auto act = [weak](void (GLYAssetTablePicker::*fn)()) {
    return [weak, fn](platform::BarButtonItem&) {
      if (auto self = weak.lock()) ((*self).*fn)();
    };
  };
  if (auto nav = navigationController()) nav->toolbar()->setBarStyle(platform::BarStyle::BlackTranslucent);
  selectAllItem_ = std::make_shared<platform::BarButtonItem>(kSelectAllTitle, platform::BarButtonItemStyle::Bordered,
                                                             act(&GLYAssetTablePicker::selectAll));
  selectRestItem_ = std::make_shared<platform::BarButtonItem>(
      kSelectRestTitle, platform::BarButtonItemStyle::Bordered, act(&GLYAssetTablePicker::selectRest));
  // Uploaded and new tiles can't be told apart until the upload pass is done, which enables this
  // button.
  selectRestItem_->setEnabled(false);
  setToolbarItems({selectAllItem_, selectRestItem_}, false);
  tableView()->setSeparatorStyle(platform::TableViewCellSeparatorStyle::None);
  // Taps are meant for the tiles' own recognizers, not for whole rows.
  tableView()->setAllowsSelection(false);
  totalSelected_ = 0;
  doneItem_ = std::make_shared<platform::BarButtonItem>(platform::BarButtonSystemItem::Done,
                                                        act(&GLYAssetTablePicker::doneAction));
  navigationItem()->setRightBarButtonItem(doneItem_);
  if (auto nav = navigationController())
    nav->navigationBar()->setTintColor(platform::Color::rgba(167.0 / 255, 176.0 / 255, 193.0 / 255, 1.0));
  // Skipped when tiles were handed in through setGlyAssets(). Otherwise Done stays disabled until
  // the album's answer arrives, and hasAssets_ keeps a later load from reading the album again.
  if (!hasAssets_) {
    hasAssets_ = true;
    glyAssets_.clear();
    if (!activityIndicator_)
      activityIndicator_ =
          ToastAlertViewEx::initProgressWithUI(view(), platform::localized("rz_upload_select_loading_title"));
    doneItem_->setEnabled(false);
    auto& manager = VondAssetManager::sharedManager();
    manager.setDelegate(weakAs<VondAssetManagerDelegate>(*this));
    manager.enumerateGroup(assetGroup_);
  }
}

void GLYAssetTablePicker::viewWillAppear(bool animated) {
  TableViewController::viewWillAppear(animated);
  // Lets the upload pass run; viewDidDisappear() sets the flag again to stop it early.
  bIsExit_.store(false);
  assetCount_ = 0;
  updateTitle();
  if (auto nav = navigationController()) nav->setToolbarHidden(false);
}

void GLYAssetTablePicker::viewWillDisappear(bool) {
  if (auto nav = navigationController()) {
    nav->setToolbarHidden(true);
    nav->toolbar()->setItems({});
  }
}

void GLYAssetTablePicker::viewDidDisappear(bool) { bIsExit_.store(true); }

bool GLYAssetTablePicker::shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) {
  return isPad() || o == platform::InterfaceOrientation::Portrait;
}

void GLYAssetTablePicker::enumerateGroupDidFinish(const platform::PhotoGroupPtr& group,
                                                  const std::vector<platform::PhotoAssetPtr>& assets) {
  // The manager serves other requests too, so an answer for a different group is ignored.
  if (group != assetGroup_) return;
  auto weak = weakAs<GLYAssetTablePicker>(*this);
  for (const auto& a : assets) {
    auto tile = GLYAsset::initWithAsset(a);
    tile->setParent(weak);
    glyAssets_.push_back(tile);
  }
  if (doneItem_) doneItem_->setEnabled(true);
  if (activityIndicator_) activityIndicator_->destroy();
  activityIndicator_.reset();
  tableView()->reloadData();
  // Set before the thread starts, so isMarking() is true from the outset; the pass's final
  // main-thread block clears it.
  marking_.store(true);
  auto tiles = glyAssets_;
  platform::WorkerThread::start([weak, tiles](platform::WorkerThread&) {
    if (auto self = weak.lock()) self->redoUploadStatus();
  });
}

void GLYAssetTablePicker::redoUploadStatus() {
  // The tiles are fixed once the album has answered; the marks are plain
  // flags, shown on the main thread.
  const auto tiles = glyAssets_;
  // The flag is checked before each tile, so leaving the screen ends the loop soon. Tiles not
  // reached keep their earlier mark, and the block below is still posted, so marking_ is cleared
  // while the grid lives.
  for (const auto& tile : tiles) {
    if (bIsExit_.load()) break;
    tile->setIsUploaded(dictFilteItems_.count(uploadNameForAsset(*tile->asset())) > 0);
  }
  auto weak = weakAs<GLYAssetTablePicker>(*this);
  platform::RunLoop::main().performOnMainThread(
      [weak, tiles] {
        auto self = weak.lock();
        if (!self) return;
        for (const auto& t : tiles) t->selected();
        if (self->selectRestItem_) self->selectRestItem_->setEnabled(true);
        self->tableView()->reloadData();
        self->marking_.store(false);
      },
      true);
}

// Called from toggleSelection() with the state after the flip, so the total moves by exactly one
// per toggle.
void GLYAssetTablePicker::changeSelected(bool nowSelected) {
  totalSelected_ += nowSelected ? 1 : -1;
  updateTitle();
}

void GLYAssetTablePicker::updateTitle() {
  setCustomTitle(
      *this, totalSelected_ != 0
          ? platform::localizedFormat("rz_upload_select_navigation_detail_title2", {static_cast<int>(totalSelected_)})
          : platform::localized("rz_upload_select_navigation_detail_title"));
}

void GLYAssetTablePicker::selectAll() {
  // Decided once before the loop, since each toggle changes the total. With 3 of 10 tiles checked,
  // clear is false and the 7 unchecked ones are toggled; pressed again, 10 >= 10 makes it true and
  // all 10 are unchecked.
  const bool clear = totalSelected_ >= static_cast<long>(glyAssets_.size());
  for (const auto& t : glyAssets_)
    if (t->selected() == clear) t->toggleSelection();
}

void GLYAssetTablePicker::selectRest() {
  // With anything checked, this button just clears the selection; a second press then picks the
  // tiles that are not uploaded.
  if (totalSelected_ != 0) {
    for (const auto& t : glyAssets_)
      if (t->selected()) t->toggleSelection();
    return;
  }
  // Toggles where the check differs from "not uploaded": of 5 unchecked tiles with 2 uploaded, the
  // other 3 become checked.
  for (const auto& t : glyAssets_)
    if (t->selected() != !t->isUploaded()) t->toggleSelection();
}

void GLYAssetTablePicker::doneAction() {
  // The time is stored whenever the grid has tiles, even if none is checked. An empty choice is
  // still passed on and closes the picker.
  if (!glyAssets_.empty()) ResourceManager::sharedManager().setLastUploadPhotoTimestamp(nowSeconds());
  std::vector<platform::PhotoAssetPtr> chosen;
  for (const auto& t : glyAssets_)
    if (t->selected()) chosen.push_back(t->asset());
  if (auto p = parent_.lock()) p->selectedAssets(chosen);
}

void GLYAssetTablePicker::back() {
  if (auto nav = navigationController()) nav->popViewController(true);
}

std::vector<std::shared_ptr<GLYAsset>> GLYAssetTablePicker::assetsForIndexPath(IndexPath p) const {
  std::vector<std::shared_ptr<GLYAsset>> row;
  const size_t n = static_cast<size_t>(tilesPerRow());
  // The second bound cuts the last row short: with 10 tiles on a phone, row 2 covers 8 to 11 but
  // returns tiles 8 and 9. A row past the end comes back empty.
  for (size_t i = n * static_cast<size_t>(p.row); i < n * static_cast<size_t>(p.row) + n && i < glyAssets_.size(); ++i)
    row.push_back(glyAssets_[i]);
  return row;
}

// Counts the visible checks afresh instead of using the running total, and reads the overlay
// directly to avoid the side effect of selected().
long GLYAssetTablePicker::totalSelectedAssets() const {
  long count = 0;
  for (const auto& t : glyAssets_)
    if (!t->overlayView()->isHidden()) ++count;
  return count;
}

int GLYAssetTablePicker::numberOfRowsInSection(platform::TableView&, int) {
  const double count = static_cast<double>(glyAssets_.size());
  // Rounds up so that a partly filled row counts: 10 tiles need 3 rows on a phone (2.5) and 2 on a
  // pad; no tiles give 0.
  return static_cast<int>(std::ceil(isPad() ? count / 6.0 : count * 0.25));
}

std::optional<double> GLYAssetTablePicker::heightForRowAtIndexPath(platform::TableView&, IndexPath) {
  return isPad() ? 108 : 79;
}

std::shared_ptr<platform::TableViewCell> GLYAssetTablePicker::cellForRowAtIndexPath(platform::TableView& tv,
                                                                                    IndexPath p) {
  auto tiles = assetsForIndexPath(p);
  // The cast gives null both when there is no cell to reuse and when it is of another class; a new
  // cell is made in either case.
  auto cell = std::dynamic_pointer_cast<GLYAssetCell>(tv.dequeueReusableCellWithIdentifier("Cell"));
  if (cell)
    cell->setAssets(std::move(tiles));
  else
    cell = GLYAssetCell::initWithAssets(std::move(tiles), "Cell");
  return cell;
}

}  // namespace vond
