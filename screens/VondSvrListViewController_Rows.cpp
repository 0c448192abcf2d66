// The cloud folder screen's rows and what they do: the row configuration,
// taps, opening by kind, the row sheets, open-in, deleting, the download
// request with its flying icon, and the new-folder prompt.
#include <chrono>

#include "client/DatabaseManager.h"
#include "client/DatasourceManager.h"
#include "client/MusicOnlinePlayer.h"
#include "client/VondGlobalsCls.h"
#include "client/VondSvrManager.h"
#include "platform/core/FileManager.h"
#include "platform/core/Localized.h"
#include "platform/core/UrlEncoding.h"
#include "platform/media/Analytics.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/MoviePlayer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WeakSelf.h"
#include "screens/DocumentViewers.h"
#include "screens/FolderListing.h"
#include "screens/VondSvrListViewController.h"
#include "screens/VondSvrTableCell.h"
#include "shell/ToastAlertViewEx.h"
#include "shell/UIViewController_CustomTitle.h"
#include "shell/VondScreenFactory.h"

namespace vond {

namespace fs = std::filesystem;
using platform::IndexPath;
using platform::Rect;
using platform::localized;

namespace {

// The type string "d" marks a folder, and an entry with another type is handled as a file by the
// row setup and by taps.
bool isFolder(const LocalFileItem& e) { return e.type() == "d"; }
// The kind is worked out from the file name alone, so it is known for files that have not been
// downloaded yet.
int kindOf(const LocalFileItem& e) { return VondGlobalsCls::fileTypeForFilePath(e.fileName()); }
// Decides whether the sheet for a file that is not on the device gets a play button in front of
// download and delete.
bool isPlayable(int kind) { return kind == FILE_TYPE_VIDEO || kind == FILE_TYPE_MUSIC; }
void event(const std::string& name, const std::string& label) { platform::Analytics::shared().event(name, label); }

// False on a phone whatever its orientation, because the pad check comes first. Frames are chosen
// from the status bar orientation rather than from the size of a view.
bool padLandscape() {
  return platform::Screen::main().isPad() && platform::isLandscape(platform::Application::shared().statusBarOrientation());
}

// How a home folder looks as a row: the name the service gives it, the key of the title shown
// instead, and its icon.
struct RootFolder {
  const char* name;
  const char* titleKey;
  const char* icon;
};
constexpr RootFolder kRootFolders[] = {
    {"document", "rz_vond_dir_my_document", "images/type_doc.png"},
    {"music", "rz_vond_dir_my_music", "images/type_music.png"},
    {"video", "rz_vond_dir_my_video", "images/type_video.png"},
    {"picture", "rz_vond_dir_my_picture", "images/type_photo.png"},
    {"file", "rz_vond_dir_my_file", "images/type_file.png"},
};

// How a home folder behaves when opened: the label sent to analytics, the list type handed to the
// next screen, and the key of its title.
struct HomePush {
  const char* name;
  const char* label;
  int listType;
  const char* titleKey;
};
// "picture" has no entry because openFolder sends it to the photo grid before this table is
// searched. A new home folder that should open as a list needs an entry here, and one in
// kRootFolders for its row.
constexpr HomePush kHomePushes[] = {
    {"document", "MyDocument", VondSvrListViewController::SvrListTypeDocument, "rz_vond_dir_my_document"},
    {"music", "MyMusic", VondSvrListViewController::SvrListTypeMusic, "rz_vond_dir_my_music"},
    {"video", "MyVideo", VondSvrListViewController::SvrListTypeVideo, "rz_vond_dir_my_video"},
    {"file", "MyFiles", VondSvrListViewController::SvrListTypeFile, "rz_vond_dir_my_file"},
};

// The sizes are compared first because std::equal is given no end for the second string and would
// read past it if that string were shorter. The characters go through unsigned char since
// std::tolower is undefined for negative values, which a plain char can hold in UTF-8 names.
bool equalsIgnoringCase(const std::string& a, const char* b) {
  const std::string other(b);
  return a.size() == other.size() && std::equal(a.begin(), a.end(), other.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

// Gives null once the screen is gone, so callers must test the result. The cast is unchecked and
// holds only for a weak pointer taken from this class, as configureFileRow does.
std::shared_ptr<VondSvrListViewController> lockScreen(const std::weak_ptr<platform::ViewController>& weak) {
  return std::static_pointer_cast<VondSvrListViewController>(weak.lock());
}

}  // namespace

// The path the entry has, or would have, under this screen's local folder. A result does not mean
// that the file exists; isOnDevice tests that. It is empty when the entry can have no local path.
std::optional<fs::path> VondSvrListViewController::localFileOf(const LocalFileItem& entry) const {
  return vond::localFileOf(localPath_, entry);
}

// True implies that localFileOf has a value for the same entry, which is why addressOf can
// dereference that result without a test.
bool VondSvrListViewController::isOnDevice(const LocalFileItem& entry) const {
  auto file = localFileOf(entry);
  return file && platform::FileManager::exists(*file);
}

// The entry's row: the entry itself, else (after a listing made new
// entries) the entry of the same cloud file.
std::optional<size_t> VondSvrListViewController::rowOf(const LocalFileItemPtr& entry) const {
  // Identity is tried over the whole list before any ID is compared, so an entry that is still
  // listed finds its own row even if another row carries the same ID.
  for (size_t i = 0; i < fileList_.size(); ++i)
    if (fileList_[i] == entry) return i;
  // An empty ID skips the second pass, since otherwise two entries without an ID would count as
  // the same cloud file.
  const std::string id = entry->fileID();
  for (size_t i = 0; i < fileList_.size() && !id.empty(); ++i)
    if (fileList_[i]->fileID() == id) return i;
  return std::nullopt;
}

// While isInitList_ is set a listing is under way and the reload is skipped. Callers that need a
// visible change at once therefore also update the cell or the row themselves.
void VondSvrListViewController::reloadUnlessListing() {
  if (!isInitList_->load()) tableView_->reloadData();
}

// ---- Rows ----

std::shared_ptr<platform::TableViewCell> VondSvrListViewController::cellForRowAtIndexPath(platform::TableView& table,
                                                                                        IndexPath p) {
  // A dequeued cell still carries the state of the row it last showed, folder or file. Whatever
  // one kind of row changes must be set again here or in the setup of the other kind.
  auto cell = std::dynamic_pointer_cast<VondSvrTableCell>(
      table.dequeueReusableCellWithIdentifier(VondSvrTableCell::kReuseIdentifier));
  if (!cell)
    cell = VondSvrTableCell::initWithStyle(platform::TableViewCellStyle::Subtitle, VondSvrTableCell::kReuseIdentifier);
  // Folder rows add a disclosure indicator and configureFileRow does not touch the accessory, so
  // it has to be cleared here for reused cells.
  cell->setAccessoryType(platform::TableViewCellAccessory::None);
  cell->setLocalPath(localPath_);
  // The right-hand controls are moved by hand for the pad's two widths. In landscape the button
  // ends at 976 + 38 = 1014 of 1024 points, in portrait at 720 + 38 = 758 of 768, so the margin is
  // 10 in both. On a phone the cell's own frames stay.
  if (platform::Screen::main().isPad()) {
    const bool landscape = padLandscape();
    cell->btnOperation()->setFrame(landscape ? Rect(976, 0, 38, 60) : Rect(720, 0, 38, 60));
    cell->dateLabel()->setFrame(landscape ? Rect(906, 36, 100, 12) : Rect(650, 36, 100, 12));
  }
  // A row outside the list still gets a cell rather than null, but without the folder or file
  // setup. The negative test comes first because the cast would turn -1 into a huge index.
  if (p.row < 0 || static_cast<size_t>(p.row) >= fileList_.size()) return cell;
  const LocalFileItemPtr& entry = fileList_[static_cast<size_t>(p.row)];
  if (isFolder(*entry))
    configureFolderRow(*cell, *entry);
  else
    configureFileRow(*cell, entry);
  return cell;
}

// Folders have no date, size label or operation button, so these are hidden, and the row's
// fileSize() goes into the detail text as its number.
void VondSvrListViewController::configureFolderRow(VondSvrTableCell& cell, const LocalFileItem& entry) {
  const bool pad = platform::Screen::main().isPad();
  const std::string name = entry.fileName();
  cell.dateLabel()->setHidden(true);
  cell.setAccessoryType(platform::TableViewCellAccessory::DisclosureIndicator);
  cell.detailTextLabel()->setHidden(false);
  cell.detailTextLabel()->setText(platform::localizedFormat("rz_vond_svr_cell_dir_detail_format_3",
                                                            {static_cast<long long>(entry.fileSize())}));
  cell.btnOperation()->setHidden(true);
  cell.fileSizeLabel()->setHidden(true);
  // Drops the action a reused cell may still hold from a file row.
  cell.setViewFileAction({});
  std::string title = name, icon = "images/ft_folder.png";
  // Only at the root are names swapped for localized titles and special icons. A root folder with
  // no match in kRootFolders keeps its own name and the plain folder icon. Titles start at x 60
  // here and at 50 in deeper folders.
  if (svrFolderId_ == "/") {
    cell.titleLabel()->setFrame(pad ? Rect(60, 5, 610, 30) : Rect(60, 5, 200, 30));
    for (const auto& root : kRootFolders)
      if (name == root.name) {
        title = localized(root.titleKey);
        icon = root.icon;
      }
  } else {
    cell.titleLabel()->setFrame(pad ? Rect(50, 5, 610, 30) : Rect(50, 5, 200, 30));
    // This one name gets its own icon and a title that includes the number from fileSize().
    // openFolder tests the same name for the title of the opened screen, so the two should change
    // together.
    if (name == "iPhoneVideo") {
      icon = "images/ft_folder_mydir.png";
      title = platform::localizedFormat("rz_image_view_dir_title_format", {localized("rz_vond_dir_myphoto_title"),
                                                                           static_cast<long long>(entry.fileSize())});
    }
  }
  cell.titleLabel()->setText(title);
  cell.imageView()->setImage(platform::imageNamed(icon));
}

// Undoes what configureFolderRow hides, then sets texts, picture and button. Takes the shared
// pointer, not a reference to the item, because the cell is given the entry itself.
void VondSvrListViewController::configureFileRow(VondSvrTableCell& cell, const LocalFileItemPtr& entry) {
  const bool pad = platform::Screen::main().isPad();
  cell.titleLabel()->setFrame(pad ? Rect(50, 5, 610, 30) : Rect(50, 5, 200, 30));
  cell.btnOperation()->setHidden(false);
  cell.dateLabel()->setHidden(false);
  cell.fileSizeLabel()->setHidden(true);
  cell.progressDown()->setHidden(true);
  // The action is stored in the cell, which the table and so this screen can keep alive. A strong
  // pointer here would form a cycle and the screen would never be released.
  std::weak_ptr<ViewController> weak = weak_from_this();
  cell.setViewFileAction([weak](const std::any& row) {
    auto self = lockScreen(weak);
    // The pointer form of any_cast gives null for a value of another type instead of throwing, so
    // an unexpected argument is ignored. The entry travels with the action, not a row number,
    // which could be out of date after a delete or an insert.
    if (const auto* e = std::any_cast<LocalFileItemPtr>(&row); self && e && *e) self->popMenuWithRow(*e);
  });
  cell.setFileInfoIndexRow(entry);
  cell.titleLabel()->setText(entry->fileName());
  cell.detailTextLabel()->setHidden(false);
  cell.detailTextLabel()->setText(VondGlobalsCls::beautyFileSizeForSize(entry->fileSize()));
  cell.dateLabel()->setText(VondSvrTableCell::dateText(entry->fileModifyTime()));

  // Stays empty when the kind has no thumbnail, the thumbnail file is absent or the picture cannot
  // be loaded. Each of these cases falls back to the icon for the file type below.
  platform::Image thumb;
  const int kind = kindOf(*entry);
  if (kind == FILE_TYPE_MOVIE || kind == FILE_TYPE_VIDEO || kind == FILE_TYPE_IMAGE || kind == 7) {
    if (auto path = entry->thumbPath(); path && platform::FileManager::exists(*path))
      if (auto picture = platform::imageWithContentsOfFile(*path))
        thumb = VondGlobalsCls::addPhotoFrame(picture, 38, 38, 0);
  }
  // Whether the file exists decides between the view and the download button, so a reload after a
  // download or a delete is enough to correct the row.
  if (isOnDevice(*entry)) {
    cell.changeToViewBtn();
    if (thumb)
      cell.setImageDownedImage(thumb);
    else
      cell.setImageViewByFileTypeFinishWithLocalFileItem(*entry);
  } else {
    cell.changeToDownBtn();
    if (thumb)
      cell.imageView()->setImage(thumb);
    else
      cell.setImageViewByFileTypeWithLocalFileItem(*entry);
  }
}

// At the root no row can be deleted, which protects the home folders. Below it folders and files
// alike offer delete.
platform::TableViewCellEditingStyle VondSvrListViewController::editingStyleForRowAtIndexPath(platform::TableView&,
                                                                                            IndexPath) {
  return svrFolderId_ == "/" ? platform::TableViewCellEditingStyle::None : platform::TableViewCellEditingStyle::Delete;
}

// Nothing is removed here. deleteFile only puts up a prompt, and the row goes after the service
// has confirmed the delete.
void VondSvrListViewController::commitEditingStyle(platform::TableView&, platform::TableViewCellEditingStyle style,
                                                   IndexPath p) {
  if (style != platform::TableViewCellEditingStyle::Delete) return;
  if (p.row >= 0 && static_cast<size_t>(p.row) < fileList_.size()) deleteFile(fileList_[static_cast<size_t>(p.row)]);
}

// ---- Taps ----

void VondSvrListViewController::didSelectRowAtIndexPath(platform::TableView& table, IndexPath p) {
  // The network test comes before everything else, so without a network even a file already on the
  // device is not opened by a tap.
  if (!VondGlobalsCls::sharedManager().examineNetWorkStatus()) {
    showNetworkTips();  // the row stays selected
    return;
  }
  table.deselectRowAtIndexPath(p, true);
  if (p.row < 0 || static_cast<size_t>(p.row) >= fileList_.size()) return;
  // A copy of the pointer, not a reference into fileList_, so the entry stays valid if the list
  // changes while it is being opened.
  const LocalFileItemPtr entry = fileList_[static_cast<size_t>(p.row)];
  if (isFolder(*entry)) {
    openFolder(entry);
    return;
  }
  // Music is opened even when it is not on the device, since addressOf can supply a service
  // address to play from. Any other missing file is downloaded by a tap; a missing video can still
  // be played through the row sheet.
  if (!isOnDevice(*entry) && kindOf(*entry) != FILE_TYPE_MUSIC) {
    indexRow_ = p.row;
    downloadFileModel(entry);
  } else {
    openFileByPreview(entry);
  }
}

void VondSvrListViewController::openFolder(const LocalFileItemPtr& entry) {
  const std::string name = entry->fileName();
  // A folder whose name is no safe component is opened without a local
  // folder: its files can be listed and played from the service, but
  // nothing of it is written to the device.
  auto local = localFileOf(*entry);
  const std::string localFolder = local ? local->string() : std::string();
  const bool root = svrFolderId_ == "/";
  // At the root the home folders are known by name whatever the case the
  // service gives them ("Picture" opens as "picture").
  if (root && equalsIgnoringCase(name, "picture")) {
    event("home", "MyPhoto");
    platform::Analytics::shared().event("home_MyPhoto");
    auto grid = VondScreenFactory::current().photoGridScreen(entry->fileID(), localFolder);
    if (!grid) return;
    setCustomTitle(*grid, localized("rz_vond_dir_my_picture"));
    if (auto* nav = navigationController()) nav->pushViewController(std::move(grid), true);
    return;
  }
  // A deeper folder is another instance of this same class, with its own folder ID and local
  // folder but the same partition.
  auto next = initWithSvrForderID(entry->fileID(), localFolder, partitionID_);
  next->tableView()->setScrollEnabled(true);
  setCustomTitle(*next, name);
  // The list type is inherited by default, so everything below "music" stays of the music type.
  // Only a home folder opened from the root replaces it in the loop below, which must therefore
  // run afterwards.
  next->setTableListType(tableListType_);
  if (root) {
    for (const auto& push : kHomePushes)
      if (equalsIgnoringCase(name, push.name)) {
        event("home", push.label);
        // Each home folder is counted twice: as a label of "home" and as an event of its own, for
        // instance "home_MyMusic".
        platform::Analytics::shared().event(std::string("home_") + push.label);
        next->setTableListType(push.listType);
        setCustomTitle(*next, localized(push.titleKey));
      }
  }
  // Comes last so that it wins over the plain name set above.
  if (name == "iPhoneVideo") setCustomTitle(*next, localized("rz_vond_dir_myphoto_title"));
  if (auto* nav = navigationController()) nav->pushViewController(std::move(next), true);
}

// ---- Opening ----

std::optional<std::string> VondSvrListViewController::addressOf(const LocalFileItemPtr& entry) {
  if (isOnDevice(*entry)) return fileUrlForPath(localFileOf(*entry)->string());
  auto& svr = VondSvrManager::sharedManager();
  auto info = svr.infoSvrProc(entry->fileID(), partitionID_);
  if (!info) return std::nullopt;
  auto url = svr.getFileUrlByFileInfo(*info, partitionID_);
  if (!url) return std::nullopt;
  // Only the service's address gets its illegal characters encoded here; the local one is returned
  // as fileUrlForPath built it.
  return platform::urlEncodeIllegal(*url);
}

void VondSvrListViewController::pushViewer(std::shared_ptr<platform::ViewController> viewer) {
  // Lets callers pass the result of a viewer factory straight in, even when it is null.
  if (!viewer) return;
  // Must be set before the push, because the bar is hidden as part of the push itself.
  viewer->setHidesBottomBarWhenPushed(true);
  VondGlobalsCls::sharedManager().setAutoHide(true);
  if (auto* nav = navigationController()) nav->pushViewController(std::move(viewer), true);
}

// The message goes on the parent's view when there is one, and on this screen's own view
// otherwise.
void VondSvrListViewController::showOpenInError() {
  auto parent = parentViewController();
  ToastAlertViewEx::initMessageWithUI(parent ? parent->view() : view(), localized("rz_vond_open_in_err"));
}

void VondSvrListViewController::showNetworkTips() {
  ToastAlertViewEx::initMessageImageWithUI(tableView_, localized("rz_network_tips"), "images/tips_notice.png", true);
}

// Chooses a viewer by kind. Media and office files go through addressOf, so they can open from the
// service, while images and text are handed over as local paths. Kinds with no case end in the
// open-in error message.
void VondSvrListViewController::openFileByPreview(const LocalFileItemPtr& entry) {
  if (!entry) return;
  const int kind = kindOf(*entry);
  switch (kind) {
    case FILE_TYPE_MUSIC:
    case FILE_TYPE_VIDEO: {
      event("openFileByPreview", VondGlobalsCls::getStringFromFileType(kind));
      auto url = addressOf(entry);
      if (!url) return;
      auto player = std::make_shared<platform::MoviePlayerViewController>(*url);
      // Music uses the movie player's own presentation, while a video is titled with its file name
      // and shown as a modal screen without animation.
      if (kind == FILE_TYPE_MUSIC) {
        platform::presentMoviePlayerViewController(*this, std::move(player));
      } else {
        setCustomTitle(*player, entry->fileName());
        presentModalViewController(std::move(player), false);
      }
      return;
    }
    case FILE_TYPE_IMAGE: {
      event("openFileByPreview", "FILE_TYPE_IMAGE");
      // The two lists run in parallel: position i in both must belong to the same image, so they
      // are filled together.
      std::vector<std::string> paths, ids;
      int index = -1;
      for (const auto& image : imageList_) {
        auto file = localFileOf(*image);
        if (!file) continue;
        // The index is the position among the paths collected so far, not in imageList_, because
        // images without a local path are skipped. If the second of three images is skipped,
        // tapping the third gives 1, not 2. The first image with the tapped name wins.
        if (index < 0 && image->fileName() == entry->fileName()) index = static_cast<int>(paths.size());
        paths.push_back(file->string());
        ids.push_back(image->fileID());
      }
      // Without the tapped image there is no start position, so no viewer is opened.
      if (index < 0) return;
      pushViewer(makePhotoViewer(paths, ids, index, 1));
      return;
    }
    case FILE_TYPE_TXT: {
      event("openFileByPreview", "FILE_TYPE_TXT");
      if (auto file = localFileOf(*entry)) pushViewer(makeDocumentViewer(file->string()));
      return;
    }
    case FILE_TYPE_PDF:
    case FILE_TYPE_DOC:
    case FILE_TYPE_EXCEL:
    case FILE_TYPE_PPT: {
      event("openFileByPreview", VondGlobalsCls::getStringFromFileType(kind));
      // The viewer gets the address to show and the local path as well. For a name that allows no
      // local path the second argument is an empty string, and the document still opens from the
      // service.
      auto file = localFileOf(*entry);
      auto url = addressOf(entry);
      if (!url) return;
      pushViewer(makeDocumentViewer(*url, file ? file->string() : std::string()));
      return;
    }
    default:
      showOpenInError();
      return;
  }
}

void VondSvrListViewController::openFileByOpenIn(const LocalFileItemPtr& entry) {
  event("open_In", "openFileByOpenIn");
  // A null entry and a name without a local path end the same way, in the error message.
  auto file = entry ? localFileOf(*entry) : std::nullopt;
  if (!file) {
    showOpenInError();
    return;
  }
  // Held in a member because the menu outlives this call; as a local variable the controller would
  // be destroyed while its menu is still up.
  previewContrllor_ = platform::DocumentInteractionController::interactionControllerWithURL(fileUrlForPath(file->string()));
  previewContrllor_->setUTI(entry->fileName());
  previewContrllor_->setDelegate(platform::weakAs<platform::DocumentInteractionControllerDelegate>(*this));
  // The menu is anchored to a point of no size in the middle of the view. Bounds of 320 by 400
  // give (160, 200).
  const Rect b = view()->bounds();
  // A false result means that no menu appeared, so the user gets the message instead of no
  // reaction at all.
  if (!previewContrllor_->presentOpenInMenuFromRect({b.midX(), b.midY(), 0, 0}, tableView_.get(), false))
    showOpenInError();
}

std::shared_ptr<platform::ViewController> VondSvrListViewController::viewControllerForPreview(
    platform::DocumentInteractionController&) {
  return shared_from_this();
}

void VondSvrListViewController::willBeginSendingToApplication(platform::DocumentInteractionController&,
                                                              const std::string&) {
  auto toast = ToastAlertViewEx::initFileProgressWithUI(view(), "请稍后", "正在用其他应用打开文件");
  // The tag is the only link to didEndSendingToApplication, which finds the toast by it and
  // destroys it. No pointer is kept.
  toast->setTag(kHandOffToastTag);
}

void VondSvrListViewController::didEndSendingToApplication(platform::DocumentInteractionController&,
                                                           const std::string&) {
  // With no view under the tag, or one that is not a toast, the cast gives null and nothing
  // happens.
  if (auto toast = std::dynamic_pointer_cast<ToastAlertViewEx>(view()->viewWithTag(kHandOffToastTag))) toast->destroy();
}

// ---- Row sheets ----

platform::View* VondSvrListViewController::sheetHost() { return tableView_.get(); }

// Reached from a file row's button. The sheet answers later through
// actionSheetDidDismissWithButtonIndex, so the entry is stored in sheetEntry_ until then.
void VondSvrListViewController::popMenuWithRow(const LocalFileItemPtr& entry) {
  if (!entry) return;
  if (auto row = rowOf(entry)) indexRow_ = static_cast<int>(*row);
  sheetEntry_ = entry;
  bfileTypeVideo_ = isPlayable(kindOf(*entry));
  const std::string title = platform::localizedFormat("rz_vond_svr_sheet_title", {entry->fileName()});
  const auto delegate = platform::weakAs<platform::ActionSheetDelegate>(*this);
  std::shared_ptr<platform::ActionSheet> sheet;
  if (isOnDevice(*entry)) {
    // The buttons for a file on the device are fixed, so one sheet is built and used again. Their
    // order must match the cases 0 to 3 in the dismiss handler.
    if (!downSheet_)
      downSheet_ = std::make_shared<platform::ActionSheet>(
          title, delegate, localized("rz_common_alert_cancel"), std::nullopt,
          std::vector<std::string>{localized("rz_vond_svr_sheet_open"), localized("rz_vond_svr_sheet_downloadagain"),
                                   localized("rz_vond_svr_sheet_openin"), localized("rz_vond_svr_sheet_delete")});
    sheet = downSheet_;
  } else {
    // This sheet has two layouts, with and without play, so it is rebuilt when the file's
    // playability differs from that of the kept sheet. A document after a video needs a new sheet;
    // a second video does not.
    if (!undownSheet_ || undownSheetPlayable_ != bfileTypeVideo_) {
      std::vector<std::string> buttons;
      if (bfileTypeVideo_) buttons.push_back(localized("rz_vond_svr_sheet_play"));
      buttons.push_back(localized("rz_vond_svr_sheet_download"));
      buttons.push_back(localized("rz_vond_svr_sheet_delete"));
      undownSheet_ = std::make_shared<platform::ActionSheet>(title, delegate, localized("rz_common_alert_cancel"),
                                                             std::nullopt, std::move(buttons));
      // Records the layout of the kept sheet. The dismiss handler needs it to turn a button
      // position into an action.
      undownSheetPlayable_ = bfileTypeVideo_;
    }
    sheet = undownSheet_;
  }
  // A reused sheet still shows the name of the file it was made for, so the title is set every
  // time.
  sheet->setTitle(title);
  auto* nav = navigationController();
  // The tab bar is used only when there is a navigation controller with its toolbar showing and a
  // tab bar controller; in every other case the sheet appears over the table.
  if (!nav || nav->isToolbarHidden() || !tabBarController())
    sheet->showInView(sheetHost());
  else
    sheet->showFromTabBar(tabBarController()->tabBar().get());
}

void VondSvrListViewController::actionSheetDidDismissWithButtonIndex(platform::ActionSheet& sheet, int index) {
  if (index == sheet.cancelButtonIndex() || index < 0) return;
  // Counts the tapped button from the first one that is not cancel. If cancel is 0 and the others
  // start at 1, a tap on index 2 gives position 1. The maximum keeps a negative first index from
  // shifting the result.
  const int position = index - std::max(sheet.firstOtherButtonIndex(), 0);
  // The sheets are told apart by address, so the member must still point to the sheet that was
  // shown when it is dismissed.
  if (&sheet == deleteDownSheet_.get() || &sheet == deleteUnDownSheet_.get()) {
    // The move empties deleteEntry_, so one prompt can trigger at most one delete.
    LocalFileItemPtr entry = std::move(deleteEntry_);
    if (!entry) return;
    const bool onDevicePrompt = &sheet == deleteDownSheet_.get();
    // Only the on-device prompt offers the local copy first. Its second button and the single
    // button of the other prompt both delete on the service.
    if (onDevicePrompt && position == 0)
      deleteLocalCopy(entry);
    else
      deleteOnService(entry, onDevicePrompt);
    return;
  }
  // A copy, because the actions below can open another sheet or change the list while the entry is
  // still in use.
  LocalFileItemPtr entry = sheetEntry_;
  if (!entry) return;
  if (&sheet == downSheet_.get()) {
    switch (position) {
      case 0:
        event("cellOfButtonClick_Download", "打开");
        openFileByPreview(entry);
        break;
      case 1:
        event("cellOfButtonClick_Download", "重新下载");
        downloadAgain(entry);
        break;
      case 2:
        event("open_In", "openFileByOpenIn");
        openFileByOpenIn(entry);
        break;
      case 3:
        event("cellOfButtonClick_Download", "删除");
        deleteFile(entry);
        break;
    }
  } else if (&sheet == undownSheet_.get()) {
    // Without a play button the positions are one lower, so adding 1 lines both layouts up.
    // Download is position 0 for a document and position 1 for a video, and both give action 1.
    const int action = undownSheetPlayable_ ? position : position + 1;  // 0 play, 1 download, 2 delete
    switch (action) {
      case 0:
        event("cellOfButtonClick_Undown", "play");
        openFileByPreview(entry);
        break;
      case 1:
        downloadFileModel(entry);
        event("cellOfButtonClick_Undown", "download");
        break;
      case 2:
        event("cellOfButtonClick_Undown", "delete");
        deleteFile(entry);
        break;
    }
  }
}

// ---- Deleting ----

void VondSvrListViewController::deleteFile(const LocalFileItemPtr& entry) {
  if (!entry) return;
  deleteEntry_ = entry;
  const std::string title = platform::localizedFormat("rz_vond_svr_sheet_delete_title", {entry->fileName()});
  const auto delegate = platform::weakAs<platform::ActionSheetDelegate>(*this);
  std::shared_ptr<platform::ActionSheet> prompt;
  // A file on the device can lose just its copy or be deleted on the service too; one that is not
  // there has only the second choice. The prompt is built anew each time, so its title always
  // fits.
  if (isOnDevice(*entry)) {
    deleteDownSheet_ = std::make_shared<platform::ActionSheet>(
        title, delegate, localized("rz_common_alert_cancel"), std::nullopt,
        std::vector<std::string>{localized("rz_vond_svr_sheet_delete_cache"), localized("rz_vond_svr_sheet_delete_file")});
    prompt = deleteDownSheet_;
  } else {
    deleteUnDownSheet_ = std::make_shared<platform::ActionSheet>(
        title, delegate, localized("rz_common_alert_cancel"), std::nullopt,
        std::vector<std::string>{localized("rz_vond_svr_sheet_delete_file")});
    prompt = deleteUnDownSheet_;
  }
  if (auto* tabs = tabBarController())
    prompt->showFromTabBar(tabs->tabBar().get());
  else
    prompt->showInView(view().get());
}

// Removes every trace of a download: the finished entry, its database record and the waiting
// items. The callers remove the file itself beforehand.
void VondSvrListViewController::cleanUp(const LocalFileItemPtr& entry) {
  auto lists = DatasourceManager::sharedManager();
  auto file = localFileOf(*entry);
  std::optional<std::string> localId;
  if (file) {
    // The local ID is derived from the path, so different entry objects for the same file share
    // it. That lets records made from an earlier listing be found.
    localId = LocalFileItem::generateLocalIDWithPath(file->string());
    if (lists) lists->removeObjectsFromDownloadByID(*localId);
    DatabaseManager db;
    db.removeByLocalId(*localId);
  }
  // The database record is already gone by now, so a missing datasource manager only skips the
  // lists in memory.
  if (!lists) return;
  // Every waiting download of this file is cancelled: the entry itself and
  // any other item of the same local file (an entry listed again since),
  // so that nothing writes the deleted file back. The queue drops them.
  lists->downloadWaitingList()->forEach([&](const LocalFileItemPtr& item) {
    if (item != entry && !(localId && item->localID() == *localId)) return;
    // The request is stopped before the state changes, because the state is what shows that a
    // request is running.
    if (item->uploadType() == TransferStateDownloading) item->stopRequest();
    item->setUploadType(TransferStateCancelled);
  });
  // Catches an entry that is still in the finished list, for example one whose name gives no local
  // path and so skipped the removal above.
  if (lists->downloadList()->contains(entry)) lists->removeObjectsFromDownloadByID(entry->localID());
}

// The cloud file and its row remain; only the copy on the device and its download records go. If
// there is no copy, nothing is touched.
void VondSvrListViewController::deleteLocalCopy(const LocalFileItemPtr& entry) {
  auto file = localFileOf(*entry);
  if (!file || !platform::FileManager::exists(*file)) return;
  platform::FileManager::removeItem(*file);
  cleanUp(entry);
  // The button is switched directly because the reload below is skipped during a listing. The cell
  // is null when the row is not on screen.
  if (auto row = rowOf(entry))
    if (auto cell = std::dynamic_pointer_cast<VondSvrTableCell>(tableView_->cellForRowAtIndexPath({0, int(*row)})))
      cell->changeToDownBtn();
  reloadUnlessListing();
}

void VondSvrListViewController::deleteOnService(const LocalFileItemPtr& entry, bool fromOnDevicePrompt) {
  // The service goes first. If it refuses, the local copy, the records and the row all stay as
  // they were.
  if (!VondSvrManager::sharedManager().deleteSvrProc(entry->fileID(), partitionID_)) return;
  if (auto file = localFileOf(*entry); file && platform::FileManager::exists(*file)) platform::FileManager::removeItem(*file);
  cleanUp(entry);
  if (auto row = rowOf(entry)) {
    // The listed entry can be another object than the one passed in, as rowOf also matches by ID.
    // It is copied before the erase because imageList_ is searched by pointer and needs the listed
    // one.
    const LocalFileItemPtr shown = fileList_[*row];
    fileList_.erase(fileList_.begin() + static_cast<std::ptrdiff_t>(*row));
    imageList_.erase(std::remove(imageList_.begin(), imageList_.end(), shown), imageList_.end());
    // The entry must already be out of fileList_ here, since the table compares its row count with
    // the data when rows are deleted.
    tableView_->deleteRowsAtIndexPaths({{0, static_cast<int>(*row)}}, platform::TableViewRowAnimation::Top);
  }
  // The asset record is keyed by file name and is dropped only when the file was on the device as
  // the prompt was made.
  if (fromOnDevicePrompt)
    if (auto lists = DatasourceManager::sharedManager()) lists->removeAssetDictForKey(entry->fileName());
  reloadUnlessListing();
}

// ---- Downloads ----

void VondSvrListViewController::tipIsDownloading() {
  ToastAlertViewEx::initMessageImageWithUI(tableView_, localized("RZ_SVRLIST_TIP_HAS_DOWNLOADED"),
                                           "images/tips_notice.png", true);
}

void VondSvrListViewController::tipHasDownloaded() {
  platform::Window* window = platform::Application::shared().keyWindow();
  ToastAlertViewEx::initMessageWithUI(window ? window->self() : view(), "该文件已下载");
}

// Starts the flying icon; the queueing itself happens when the animation ends. An entry already
// waiting or already finished gives a tip instead and is not queued twice.
void VondSvrListViewController::downloadFileModel(const LocalFileItemPtr& entry) {
  if (!entry) return;
  auto lists = DatasourceManager::sharedManager();
  if (lists && lists->downloadWaitingList()->contains(entry)) return tipIsDownloading();
  if (lists && lists->downloadList()->contains(entry)) return tipHasDownloaded();
  // Nothing can be written for a name that is no safe path component.
  if (!localFileOf(*entry)) return;

  // Used when the entry has no row in the list. With a row but no visible cell, the flight starts
  // from this frame moved to the row's height, without an icon.
  Rect from{10, 11, 38, 38};
  platform::Image icon;
  if (auto row = rowOf(entry)) {
    const Rect rowRect = tableView_->rectForRowAtIndexPath({0, int(*row)});
    if (auto cell = tableView_->cellForRowAtIndexPath({0, int(*row)})) {
      from = cell->imageView()->frame();
      icon = cell->imageView()->image();
    }
    // The row's position is within the whole table content, so the scroll offset is taken off to
    // get the place on screen. A row at y 600 with the table scrolled by 480 moves an icon at y 11
    // to 131.
    from = from.offsetBy(0, rowRect.y() - tableView_->contentOffset().y);
  }
  // Fixed end points for the flight: one for the phone and one for each pad orientation.
  Rect to{200, 440, 45, 45};
  if (platform::Screen::main().isPad())
    to = padLandscape() ? Rect(680, 728, 45, 45) : Rect(490, 984, 45, 45);
  // The entry rides along as std::any and comes back in animationDidFinishWithUserInfo. It must be
  // stored as LocalFileItemPtr, the exact type asked for there.
  auto flight = UIAnimationImageView::initAnimationView(view(), from, to, platform::weakAs<AnimationDelegate>(*this),
                                                        std::any(entry));
  flight->imageIconView()->setImage(icon);
  flight->startAnimationWithDownloadTipsView();
}

void VondSvrListViewController::animationDidFinishWithUserInfo(const std::any& userinfo) {
  // A value of another type or an empty pointer is dropped without queueing anything.
  const auto* entry = std::any_cast<LocalFileItemPtr>(&userinfo);
  if (entry && *entry) queueDownload(*entry);
}

// Fills in the entry, records it in the database and then appends it to the waiting list. The
// order matters: the record and the queue both need the ID, path, state and partition set here.
void VondSvrListViewController::queueDownload(const LocalFileItemPtr& entry) {
  auto file = localFileOf(*entry);
  auto lists = DatasourceManager::sharedManager();
  if (!file || !lists) return;
  // The local folder may not exist yet, because opening a cloud folder does not create it here.
  platform::FileManager::createDirectories(localPath_);
  // Made from the path in the same way as in cleanUp, which relies on this to find the download
  // later.
  entry->setLocalID(LocalFileItem::generateLocalIDWithPath(file->string()));
  entry->setFileSavePath(file->string());
  entry->setUploadType(TransferStateQueuedDownload);
  entry->setLogType(LogTypeDownload);
  entry->setPartitionID(partitionID_);
  {
    DatabaseManager db;
    db.insertWaitDownloadFileItem(*entry);
  }
  // The list shares the entry with this screen, so a state set by cleanUp is seen by the queue as
  // well.
  lists->downloadWaitingList()->append(entry);
}

// Removes the old copy and its records first. If the entry stayed in the finished list,
// downloadFileModel would only show the tip that it has been downloaded. If no copy exists, this
// is a plain download.
void VondSvrListViewController::downloadAgain(const LocalFileItemPtr& entry) {
  if (!entry) return;
  if (auto file = localFileOf(*entry); file && platform::FileManager::exists(*file)) {
    platform::FileManager::removeItem(*file);
    cleanUp(entry);
    if (auto row = rowOf(entry))
      if (auto cell = std::dynamic_pointer_cast<VondSvrTableCell>(tableView_->cellForRowAtIndexPath({0, int(*row)})))
        cell->changeToDownBtn();
    reloadUnlessListing();
  }
  downloadFileModel(entry);
}

// ---- New folder ----

void VondSvrListViewController::popNewForlderAlerw() {
  auto alert = ZUIAlertView::initWithTitle("新建文件夹", "取消", "确定", platform::weakAs<ZUIAlertViewDelegate>(*this));
  alert->show();
}

void VondSvrListViewController::alertViewDidSelectedOkButton(ZUIAlertView& alert) {
  // An alert without a text field counts as an empty name, and an empty name creates nothing.
  const std::string name = alert.textField() ? alert.textField()->text() : std::string();
  if (name.empty()) return;
  auto& svr = VondSvrManager::sharedManager();
  // The folder is made on the service first, so a failure adds no row.
  if (!svr.mkDirSvrProc(svrFolderId_, name, partitionID_)) return;
  auto made = LocalFileItem::initWithLocalPath(localPath_);
  // The new entry is filled from the info the manager holds after the successful call, so no fresh
  // listing is needed to show the folder.
  made->refreshFromFileInfo3(svr.fileInfo());
  // Placed at the front whatever the order of the list, and the scroll to the top below brings it
  // into view.
  fileList_.insert(fileList_.begin(), made);
  reloadUnlessListing();
  tableView_->setContentOffset({0, 0}, true);
}

// ---- Rows no screen asks for ----

void VondSvrListViewController::clearCurrentMusicCell() {
  auto playing = MusicOnlinePlayer::sharedManager().fileID();
  if (!playing) return;
  std::vector<IndexPath> rows;
  for (size_t i = 0; i < fileList_.size(); ++i)
    if (fileList_[i]->fileID() == *playing) rows.push_back({0, static_cast<int>(i)});
  if (!rows.empty()) tableView_->reloadRowsAtIndexPaths(rows, platform::TableViewRowAnimation::None);
}

// The two row updates check the table against fileList first: an update
// that disagrees with the entries would stop the table, so it reloads
// instead.
void VondSvrListViewController::tableViewInsertToEnd() {
  // Expects fileList_ to have grown by one already, and takes the last row but one as the new row.
  // With 5 entries and 4 rows in the table, row 3 is inserted. With a single entry the index is -1
  // and the table is reloaded.
  indexRow_ = static_cast<int>(fileList_.size()) - 2;
  if (indexRow_ >= 0 && tableView_->numberOfRowsInSection(0) + 1 == static_cast<int>(fileList_.size()))
    tableView_->insertRowsAtIndexPaths({{0, indexRow_}}, platform::TableViewRowAnimation::Top);
  else
    tableView_->reloadData();
}

// Expects the entry to be out of fileList_ already, so the table must have exactly one row more
// than the list. The path is checked against the table's old count, because the row to delete
// still exists there.
void VondSvrListViewController::tableViewDelCell(const IndexPath& path) {
  if (tableView_->numberOfRowsInSection(0) == static_cast<int>(fileList_.size()) + 1 && path.row >= 0 &&
      path.row < tableView_->numberOfRowsInSection(0))
    tableView_->deleteRowsAtIndexPaths({path}, platform::TableViewRowAnimation::Top);
  else
    tableView_->reloadData();
}

}  // namespace vond
