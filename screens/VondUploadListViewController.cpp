// The upload tab's screen: header, rows, picks and the history. The queue's
// tick, row button and deletion are in VondUploadListViewController_Queue.cpp.
#include "screens/VondUploadListViewController.h"

#include <chrono>
#include <filesystem>

#include "client/DatabaseManager.h"
#include "client/ResourceManager.h"
#include "client/VondGlobalsCls.h"
#include "platform/core/AppEnvironment.h"
#include "platform/core/DateFormatter.h"
#include "platform/core/FileManager.h"
#include "platform/core/Localized.h"
#include "platform/core/SafePath.h"
#include "platform/core/WorkerThread.h"
#include "platform/media/Analytics.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/Popover.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WeakSelf.h"
#include "screens/VondMoviePlayerController.h"
#include "screens/VondSvrTableCell.h"
#include "screens/ZUIImagePickerController.h"
#include "shell/ToastAlertViewEx.h"
#include "shell/UICustomButton.h"
#include "shell/UINavigationBar_CustomImage.h"
#include "shell/UIViewController_CustomTitle.h"
#include "shell/VondTabBarController.h"

namespace vond {

namespace fs = std::filesystem;
using platform::FileManager;
using platform::IndexPath;
using platform::Rect;

namespace {

// Both kinds share the video folder, the video thumbnail path and the movie player, so the screen
// asks here instead of testing one kind.
bool isVideoKind(int kind) { return kind == FILE_TYPE_MOVIE || kind == FILE_TYPE_VIDEO; }

// Documents/<user name>/.waiting_upload/<name>, or "" without a safe one.
std::string waitingCopyPath(const std::string& name) {
  auto user = ResourceManager::sharedManager().userName();
  if (!user) return "";
  // The user name and the file name are joined in two separate checked steps, and a refusal of
  // either gives "". Callers take "" to mean that no copy can be kept and give up the pick.
  auto userDir = platform::safeJoin(platform::AppEnvironment::shared().documents(), *user);
  if (!userDir) return "";
  auto path = platform::safeJoin(*userDir / ".waiting_upload", name);
  return path ? path->string() : "";
}

std::string anyString(const platform::ImagePickInfo& info, const char* key) {
  auto it = info.find(key);
  if (it == info.end()) return "";
  // The pointer form of any_cast gives null for a value of another type instead of throwing, so a
  // wrong type reads like an absent key.
  if (auto s = std::any_cast<std::string>(&it->second)) return *s;
  return "";
}

// The calendar year: the week-based "YYYY" shows the wrong year around New Year.
std::string dayText(uint64_t secondsSince1970) {
  return platform::formatDate("yyyy-MM-dd",
                              std::chrono::system_clock::time_point(std::chrono::seconds(secondsSince1970)));
}

// Compares without regard to case, but only s is lowered, so ext must be passed in lower case:
// "PNG" matches "png". The cast to unsigned char is needed because tolower is undefined for
// negative values.
bool hasAscii(std::string_view s, std::string_view ext) {
  if (s.size() != ext.size()) return false;
  for (size_t i = 0; i < s.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != ext[i]) return false;
  return true;
}

}  // namespace

// init() hands out a weak pointer to the screen, which needs an owning shared pointer to exist
// already, so it cannot be called from the constructor.
std::shared_ptr<VondUploadListViewController> VondUploadListViewController::create() {
  std::shared_ptr<VondUploadListViewController> vc(new VondUploadListViewController());
  vc->init();
  return vc;
}

VondUploadListViewController::VondUploadListViewController()
    : TableViewController(platform::TableViewStyle::Plain) {}

// Covers a screen destroyed without viewDidUnload. That method clears the same three members, so
// nothing is removed twice when both run.
VondUploadListViewController::~VondUploadListViewController() {
  if (timer_) timer_->invalidate();
  if (idleObserver_) platform::RunLoop::main().removeIdleObserver(idleObserver_);
  for (auto t : observers_) platform::NotificationCenter::defaultCenter().removeObserver(t);
}

void VondUploadListViewController::init() {
  auto lists = DatasourceManager::sharedManager();
  if (lists) {
    // These are the manager's own list objects, so an append made by this screen is seen by
    // whoever else holds them.
    uploadList_ = lists->uploadList();
    uploadWaitingList_ = lists->uploadWaitingList();
    uploadImagePathList_ = lists->uploadImagePathList();
  } else {
    // Without a manager the screen gets empty lists of its own, which lets the table methods use
    // the pointers without null checks.
    uploadList_ = std::make_shared<ItemList>();
    uploadWaitingList_ = std::make_shared<ItemList>();
    uploadImagePathList_ = std::make_shared<PathList>();
  }
  view()->setBackgroundColor(platform::Color::clear());
  // Registered last, so that a loader callback finds the lists already set.
  if (lists) lists->setUploadDelegate(weakAs<UploadDatasourceDelegate>(*this));
}

bool VondUploadListViewController::cameraAvailable() {
  return platform::ImagePickerController::isSourceTypeAvailable(platform::ImagePickerSourceType::Camera);
}

void VondUploadListViewController::viewDidLoad() {
  // Read before createButtonWith, which lays the header out by this member and not by the current
  // status bar.
  toInterfaceOrientation_ = platform::Application::shared().statusBarOrientation();
  createButtonWith(platform::Screen::main().bounds());
  timerFire();
  auto weak = weakAs<VondUploadListViewController>(*this);
  auto& center = platform::NotificationCenter::defaultCenter();
  for (const char* name : {kNotificationApplicationWillEnterBackground, kNotificationApplicationWillEnterForward})
    observers_.push_back(center.addObserver(name, nullptr, [weak](const platform::Notification& n) {
      if (auto self = weak.lock()) self->notificationHandler(n);
    }));
  // The buttons exist only after createButtonWith. Later rebuilds of the header carry the disabled
  // state over, so this check is made once per load.
  if (!cameraAvailable()) {
    cameraButton_->setEnabled(false);
    recordButton_->setEnabled(false);
  }
}

// Undoes what loading set up. Clearing the tokens and the idle observer number matters: a later
// viewDidLoad registers again, and the destructor must not remove the old ones a second time.
void VondUploadListViewController::viewDidUnload() {
  for (auto t : observers_) platform::NotificationCenter::defaultCenter().removeObserver(t);
  observers_.clear();
  if (timer_) timer_->invalidate();
  timer_.reset();
  if (idleObserver_) platform::RunLoop::main().removeIdleObserver(idleObserver_);
  idleObserver_ = 0;
}

void VondUploadListViewController::viewWillAppear(bool animated) {
  TableViewController::viewWillAppear(animated);
  gAllowLandscape = false;
  if (auto nav = navigationController()) {
    nav->navigationBar()->setBarStyle(platform::BarStyle::BlackTranslucent);
    nav->navigationBar()->setTranslucent(false);
    nav->setToolbarHidden(true);
  }
  platform::Application::shared().setStatusBarHidden(false);
  setCustomTitle(*this, platform::localized("rz_upload_tab_text"));
  // The location flag is read the first time the screen appears and not again here. It decides in
  // presentLibraryPicker which library picker opens.
  if (!isInit_) {
    isLocationServiceOpen_ = VondAssetManager::sharedManager().isLocationServiceOpen();
    isInit_ = true;
  }
  auto o = platform::Application::shared().statusBarOrientation();
  // The device may have turned while another screen was in front. The header is then built anew,
  // and section 0 reloaded so that the table takes the new view and its height.
  if (o != toInterfaceOrientation_) {
    toInterfaceOrientation_ = o;
    createButtonWith(platform::Screen::main().bounds());
    tableView()->reloadSections({0});
  }
}

void VondUploadListViewController::viewWillDisappear(bool) { setHidesBottomBarWhenPushed(false); }

// A pad may be held either way up in portrait; a phone stays in upright portrait.
bool VondUploadListViewController::shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) {
  gAllowLandscape = false;
  if (platform::Screen::main().isPad())
    return o == platform::InterfaceOrientation::Portrait || o == platform::InterfaceOrientation::PortraitUpsideDown;
  return o == platform::InterfaceOrientation::Portrait;
}

void VondUploadListViewController::willRotateToInterfaceOrientation(platform::InterfaceOrientation o, double) {
  // Stored before the rebuild, because createButtonWith chooses its layout from it. The table
  // picks the new header up in willAnimateRotationToInterfaceOrientation.
  toInterfaceOrientation_ = o;
  createButtonWith(platform::Screen::main().bounds());
}

void VondUploadListViewController::willAnimateRotationToInterfaceOrientation(platform::InterfaceOrientation,
                                                                             double) {
  tableView()->reloadSections({0});
  // The rows need a new layout too: on a pad cellForRowAtIndexPath places the button, date and bar
  // by orientation.
  tableView()->reloadData();
}

// ---- Header ----

void VondUploadListViewController::createButtonWith(const Rect& r) {
  // Builds the four-button header and stores it in theSectionView_; it does not reload the table,
  // so callers do that once the view is on screen. The buttons are made anew each time, and every
  // holder of an old one has to be refreshed here as well.
  const double x = r.x(), y = r.y(), W = r.width(), H = r.height();
  const bool pad = platform::Screen::main().isPad();
  const bool portrait = !platform::isLandscape(toInterfaceOrientation_);
  double w, h;
  Rect frame, icon;
  if (!pad) {
    // On a 320 x 480 phone w is 160 and h is 80. The buttons fill two rows, y 1 to 80 and y 81 to
    // 160, and the one-point gaps let the grey header show as dividing lines.
    w = static_cast<int>(W * 0.5);
    h = 80;
    frame = Rect(x, y, W, H / 3 + 1);
    icon = Rect(static_cast<int>(W / 6), 5, 48, 48);
  } else if (portrait) {
    w = static_cast<int>(W * 0.5);
    // On a 768 x 1024 pad the header is about 342.3 high, so h is 171, w is 384 and the icon
    // starts at 76 + 70 = 146 inside its button.
    h = static_cast<int>((H / 3 + 1) * 0.5);
    frame = Rect(x, y, W, H / 3 + 1);
    icon = Rect(static_cast<int>(w / 5) + 70, 15, 96, 96);
  } else {
    // The rectangle is still taken as portrait here, so width and height swap roles. With 768 x
    // 1024 the header is 1024 wide and 129 high, and the four buttons stand in one row at x 0,
    // 257, 513 and 769.
    w = static_cast<int>(H * 0.25);
    h = static_cast<int>(W / 6 + 1);
    frame = Rect(y, x, H, W / 6 + 1);
    icon = Rect(static_cast<int>(w / 5) + 42, 0, 92, 92);
  }
  auto header = std::make_shared<platform::View>(frame);
  header->setBackgroundColor(platform::Color::white(148.0 / 255));
  const bool row = pad && !portrait;
  // One table entry per button. The action is a member function to call on the screen, and slot
  // points at the member that receives the finished button.
  struct HeaderButtonLook {
    Rect frame;
    const char* phoneImage;
    const char* padImage;
    const char* title;
    void (VondUploadListViewController::*action)();
    std::shared_ptr<UICustomButton>* slot;
  };
  const HeaderButtonLook looks[] = {
      {Rect(0, 1, w, h - 1), "images/uploadPicture.png", "images/uploadPicture@2x.png", "rz_vond_upload_picture",
       &VondUploadListViewController::uploadPhotoThumbs, &photoButton_},
      {Rect(w + 1, 1, w - 1, h - 1), "images/uploadVideo.png", "images/uploadVideo@2x.png", "rz_vond_upload_video",
       &VondUploadListViewController::uploadVideoThumbs, &videoButton_},
      {row ? Rect(2 * w + 1, 1, w - 1, h - 1) : Rect(0, h + 1, w, h - 1), "images/photo.png", "images/photo@2x.png",
       "rz_vond_upload_photo", &VondUploadListViewController::uploadPhotoCanmra, &cameraButton_},
      {row ? Rect(3 * w + 1, 1, w - 1, h - 1) : Rect(w + 1, h + 1, w - 1, h - 1), "images/video.png",
       "images/video@2x.png", "rz_vond_upload_record", &VondUploadListViewController::uploadVideoCanmra,
       &recordButton_},
  };
  // A rebuilt header keeps the buttons' enabled state.
  const bool cameraOn = !cameraButton_ || cameraButton_->isEnabled();
  auto weak = weakAs<VondUploadListViewController>(*this);
  for (const auto& s : looks) {
    auto button = UICustomButton::initWithFrame(s.frame, platform::imageNamed(pad ? s.padImage : s.phoneImage));
    if (auto iv = button->theImageView()) iv->setFrame(icon);
    button->setBtnTitle(platform::localized(s.title));
    // Copied out because the table of looks is gone by the time a tap arrives.
    auto action = s.action;
    button->addTarget(
        [weak, action] {
          if (auto self = weak.lock()) ((*self).*action)();
        },
        platform::TouchUpInside);
    header->addSubview(button);
    *s.slot = button;
  }
  if (!cameraOn) {
    cameraButton_->setEnabled(false);
    recordButton_->setEnabled(false);
  }
  // presentLibraryPicker anchors its pad popover to these two items, so they are remade around the
  // new buttons.
  thumbButtonItem_ = std::make_shared<platform::BarButtonItem>(std::static_pointer_cast<platform::View>(photoButton_));
  thumbButtonItem_->setBarView(photoButton_);
  camoraButtonItem_ = std::make_shared<platform::BarButtonItem>(std::static_pointer_cast<platform::View>(videoButton_));
  camoraButtonItem_->setBarView(videoButton_);
  theSectionView_ = header;
}

// The height of 24 must agree with what heightForHeaderInSection returns for the titled sections.
std::shared_ptr<platform::View> VondUploadListViewController::headerBar(const std::string& key) const {
  const double width = platform::Screen::main().bounds().width();
  auto bar = std::make_shared<platform::View>(Rect(0, 0, width, 24));
  bar->setBackgroundColor(platform::Color::white(61.0 / 255));
  auto label = std::make_shared<platform::Label>(Rect(0, 0, width, 24));
  label->setBackgroundColor(platform::Color::clear());
  label->setTextColor(platform::Color::whiteColor());
  label->setFont(platform::Font::systemFont(15));
  label->setText(platform::localized(key));
  bar->addSubview(label);
  return bar;
}

// ---- Table ----

int VondUploadListViewController::numberOfRowsInSection(platform::TableView&, int section) {
  // Section 1 lists the waiting uploads and section 2 the finished ones. Section 0 has no rows; it
  // exists to carry the button header.
  if (section == 1) return static_cast<int>(uploadWaitingList_->size());
  if (section == 2) return static_cast<int>(uploadList_->size());
  return 0;
}

std::optional<double> VondUploadListViewController::heightForHeaderInSection(platform::TableView&, int section) {
  if (section == 0)
    return platform::Screen::main().isPad() && theSectionView_ ? theSectionView_->frame().height() : 160;
  // Must follow the same test as viewForHeaderInSection, so that an empty waiting list has neither
  // a bar nor a gap. The bar of section 2 stays even when nothing has been uploaded.
  if (section == 1) return uploadWaitingList_->empty() ? 0 : 24;
  return 24;
}

std::shared_ptr<platform::View> VondUploadListViewController::viewForHeaderInSection(platform::TableView&,
                                                                                     int section) {
  if (section == 0) return theSectionView_;
  if (section == 1) return uploadWaitingList_->empty() ? nullptr : headerBar("rz_vond_upload_my_uploading");
  return headerBar("rz_vond_upload_recent_upload");
}

std::shared_ptr<platform::TableViewCell> VondUploadListViewController::cellForRowAtIndexPath(platform::TableView& tv,
                                                                                             IndexPath p) {
  // The cast also gives null for a cell of another class, and a new one is then built.
  auto cell = std::dynamic_pointer_cast<VondSvrTableCell>(tv.dequeueReusableCellWithIdentifier(kReuseIdentifier));
  if (!cell) {
    cell = VondSvrTableCell::initWithStyle(platform::TableViewCellStyle::Subtitle, kReuseIdentifier);
    auto weak = weakAs<VondUploadListViewController>(*this);
    // Set once when the cell is made. It captures the screen and no row, and the row reaches it
    // through fileInfoIndexRow, so it stays right when the cell is reused.
    cell->setViewFileAction([weak](const std::any& row) {
      if (auto self = weak.lock()) self->cancel(row);
    });
  }
  cell->setSelectionStyle(platform::TableViewCellSelectionStyle::Blue);
  // Set on every use, since a reused cell may have been laid out for the other orientation. In
  // landscape the button and the date move right by 256, the difference between 1024 and 768.
  // Phone cells keep the frames from their constructor.
  if (platform::Screen::main().isPad()) {
    const bool portrait = !platform::isLandscape(platform::Application::shared().statusBarOrientation());
    cell->btnOperation()->setFrame(portrait ? Rect(720, 0, 38, 60) : Rect(976, 0, 38, 60));
    cell->dateLabel()->setFrame(portrait ? Rect(650, 36, 100, 12) : Rect(906, 36, 100, 12));
    cell->progressDown()->setFrame(portrait ? Rect(50, 38, 590, 14) : Rect(50, 38, 850, 14));
  }
  LocalFileItemPtr item;
  if (p.section == 1) {
    // Stored as a plain int inside the std::any; this is the value that cancel() receives on a
    // tap.
    cell->setFileInfoIndexRow(p.row);
    cell->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
    item = uploadWaitingList_->at(static_cast<size_t>(p.row)).value_or(nullptr);
    if (!item) return cell;
    cell->btnOperation()->setHidden(false);
    cell->titleLabel()->setText(item->fileName());
    if (p.row == 0) {
      // Gives a first row in another state a clean start, with speed and progress at 0 instead of
      // those of the cell's last use. refreshFromFileItem then lays the item's real state over it.
      if (item->uploadType() != TransferStateWaitingRetry && item->uploadType() != TransferStateUploading)
        cell->changeToCancelBtn(false);
      cell->fileSizeLabel()->setHidden(false);
      if (item->uploadType() == TransferStateUploading) cell->progressDown()->setHidden(false);
    } else {
      cell->progressDown()->setHidden(true);
      cell->fileSizeLabel()->setHidden(true);
      // Written before the refresh below, which replaces the date with progress text when a
      // transfer runs.
      cell->dateLabel()->setText(dayText(item->fileModifyTime()));
    }
    // The state's own row last: a running upload shows its progress.
    cell->refreshFromFileItem(*item);
  } else {
    // Empties the row number that a reused cell may still hold from the waiting section.
    cell->setFileInfoIndexRow(std::any());
    item = uploadList_->at(static_cast<size_t>(p.row)).value_or(nullptr);
    if (!item) return cell;
    cell->refreshFromFileItem(*item);
    // Here the refresh comes first and is then overruled: a finished row shows size and date, and
    // no bar or button, whatever its state has set.
    cell->progressDown()->setHidden(true);
    cell->fileSizeLabel()->setTextColor(platform::Color::darkGray());
    cell->fileSizeLabel()->setHidden(false);
    cell->fileSizeLabel()->setText(VondGlobalsCls::beautyFileSizeForSize(item->fileSize()));
    cell->titleLabel()->setText(item->fileName());
    cell->dateLabel()->setText(dayText(item->fileModifyTime()));
    cell->btnOperation()->setHidden(true);
  }
  // Thumbnail.
  platform::Image thumb;
  const int kind = VondGlobalsCls::fileTypeForFilePath(item->fileSavePath());
  if (isVideoKind(kind)) {
    auto path = item->thumbPath();
    // Asked again each time the row is built while the thumbnail file does not exist. Until it can
    // be loaded, the general video icon stands in.
    if (!path || !FileManager::exists(*path)) item->downLoadThumbsnail();
    platform::Image picture = path ? platform::Image::fromFile(*path) : platform::Image();
    thumb = picture ? VondGlobalsCls::addPhotoFrame(picture, 35, 38, 0) : platform::imageNamed("images/ft_video.png");
  } else {
    platform::Image small = item->imageThumbs();
    thumb = small ? VondGlobalsCls::addPhotoFrame(small, 35, 38, 0) : platform::Image();
    // Catches both an item without a thumbnail and a framing step that returned no image.
    // Everything that is not a video gets the picture icon.
    if (!thumb) thumb = platform::imageNamed("images/ft_image.png");
  }
  // The plain thumbnail goes in first. The badge calls after it draw a marked copy and replace it:
  // failed for a waiting row to be retried, finished for every row of section 2.
  cell->imageView()->setImage(thumb);
  if (p.section == 1 && item->uploadType() == TransferStateWaitingRetry) cell->setImageFailedImage(thumb);
  if (p.section == 2) cell->setImageDownedImage(thumb);
  return cell;
}

void VondUploadListViewController::didSelectRowAtIndexPath(platform::TableView& tv, IndexPath p) {
  // Waiting rows open nothing, but the row is deselected in either section so that it does not
  // stay lit.
  if (p.section == 2) openFileByPreview(p.row);
  tv.deselectRowAtIndexPath(p, true);
}

// Lets a worker thread ask for a reload, as loadUploadImage does. A screen that has gone, or whose
// view is not loaded, is left alone.
void VondUploadListViewController::reloadOnMain() {
  auto weak = weakAs<VondUploadListViewController>(*this);
  platform::RunLoop::main().performOnMainThread(
      [weak] {
        if (auto self = weak.lock())
          if (self->isViewLoaded()) self->tableView()->reloadData();
      },
      false);
}

// ---- Picks ----

void VondUploadListViewController::uploadPhotoThumbs() {
  platform::Analytics::shared().event("upload", "uploadPhoto");
  platform::Analytics::shared().event("upload_uploadPhoto");
  // The number is 1 for photos and 2 for videos. It goes to the album picker and also tells
  // presentLibraryPicker which button its popover points at.
  presentLibraryPicker(1, platform::kMediaTypeImage);
}

void VondUploadListViewController::uploadVideoThumbs() {
  platform::Analytics::shared().event("upload", "uploadVideo");
  platform::Analytics::shared().event("upload_uploadVideo");
  presentLibraryPicker(2, platform::kMediaTypeMovie);
}

void VondUploadListViewController::uploadPhotoCanmra() {
  platform::Analytics::shared().event("upload", "uploadPhotoAndCamera");
  platform::Analytics::shared().event("upload_uploadPhotoAndCamera");
  // The text tells the user that this device cannot take photos; the one for video says that it
  // cannot record.
  presentCameraPicker(platform::kMediaTypeImage, "当前设备不支持拍照");
}

void VondUploadListViewController::uploadVideoCanmra() {
  platform::Analytics::shared().event("upload", "uploadVideoAndCamera");
  platform::Analytics::shared().event("upload_uploadVideoAndCamera");
  presentCameraPicker(platform::kMediaTypeMovie, "当前设备不支持录像");
}

namespace {
// The system's picker of one source; what is chosen in it goes to the screen
// while the screen lives.
std::shared_ptr<ZUIImagePickerController> systemPicker(VondUploadListViewController& screen, const char* mediaType,
                                                       platform::ImagePickerSourceType source) {
  auto picker = ZUIImagePickerController::create();
  auto weak = weakAs<VondUploadListViewController>(screen);
  picker->setFinishedSelectAction([weak](const platform::ImagePickInfo& info) {
    if (auto self = weak.lock()) self->finishSelectUploadFile(info);
  });
  // A single media type, so the photo buttons offer no movies and the video buttons no photos.
  picker->setMediaTypes({mediaType});
  picker->setSourceType(source);
  return picker;
}
}  // namespace

void VondUploadListViewController::presentLibraryPicker(int gridType, const char* mediaType) {
  const bool pad = platform::Screen::main().isPad();
  // With the location flag set, the grid picker opens and reports a whole list of assets through
  // its delegate. Otherwise the system picker opens and reports one pick through
  // finishSelectUploadFile.
  if (isLocationServiceOpen_) {
    auto album = GLYAlbumPickerController::create(gridType);
    auto picker = GLYImagePickerController::initWithRootViewController(album);
    drawBackgroundInIOS5(*picker->navigationBar());
    album->setParent(picker);
    if (auto lists = DatasourceManager::sharedManager()) album->setDictFilteItems(lists->svrAssetDict());
    picker->setDelegate(weakAs<GLYImagePickerControllerDelegate>(*this));
    if (pad) {
      picker->setModalPresentationStyle(platform::ModalPresentationStyle::FormSheet);
      picker->setModalTransitionStyle(platform::ModalTransitionStyle::FlipHorizontal);
    }
    presentModalViewController(picker, true);
    return;
  }
  auto picker = systemPicker(*this, mediaType, platform::ImagePickerSourceType::PhotoLibrary);
  // A pad shows the system picker in a popover at the tapped button. A phone shows it full screen,
  // from the navigation controller if there is one.
  if (pad) {
    auto popover = std::make_shared<platform::Popover>(picker);
    popover->presentFromBarButtonItem(gridType == 1 ? thumbButtonItem_ : camoraButtonItem_, platform::ArrowAny, true);
  } else if (auto nav = navigationController()) {
    nav->presentModalViewController(picker, true);
  } else {
    presentModalViewController(picker, true);
  }
}

void VondUploadListViewController::presentCameraPicker(const char* mediaType, const char* unsupported) {
  // viewDidLoad already disables the camera buttons without a camera; this second test covers any
  // other way in, and ends in an alert with one button and no delegate.
  if (!cameraAvailable()) {
    auto alert = std::make_shared<platform::AlertView>("", unsupported, std::weak_ptr<platform::AlertViewDelegate>(),
                                                       std::optional<std::string>("确定"),
                                                       std::vector<std::string>{});
    alert->show();
    return;
  }
  auto picker = systemPicker(*this, mediaType, platform::ImagePickerSourceType::Camera);
  if (auto nav = navigationController())
    nav->presentModalViewController(picker, true);
  else
    presentModalViewController(picker, true);
}

void VondUploadListViewController::finishSelectUploadFile(const platform::ImagePickInfo& info) {
  // Keeps the device from dimming and locking while the pick is copied and uploaded.
  platform::Application::shared().setIdleTimerDisabled(true);
  auto weak = weakAs<VondUploadListViewController>(*this);
  // Encoding and copying can take long, so they run on a worker thread. info is captured by value
  // because the picker's own dictionary may be gone by then, and self keeps the screen alive until
  // the work ends.
  platform::WorkerThread::start([weak, info](platform::WorkerThread&) {
    if (auto self = weak.lock()) self->finishSelectUploadFileMethod(info);
  });
}

// Takes one pick from the system picker to an item that is ready to upload. The item enters the
// database and the list first, marked as being saved, so its row is visible during the copy. The
// file, its size and its date follow, and the state changes at the end. Returns null when the pick
// has no usable name or path, or there is no manager.
LocalFileItemPtr VondUploadListViewController::finishSelectUploadFileMethod(const platform::ImagePickInfo& info) {
  const std::string mediaType = anyString(info, platform::kImagePickerControllerMediaType);
  bool camera = false;
  if (auto it = info.find(ZUIImagePickerController::kIsCameraUploadFile); it != info.end())
    if (auto b = std::any_cast<bool>(&it->second)) camera = *b;
  const std::string mediaUrl = anyString(info, platform::kImagePickerControllerMediaURL);
  // Stays empty for a media type that is neither image nor movie, and the pick is then dropped
  // below before anything is stored.
  std::string name;
  if (mediaType == platform::kMediaTypeImage)
    name = VondGlobalsCls::getFileNameByURL(mediaUrl, "JPG");
  else if (mediaType == platform::kMediaTypeMovie)
    name = VondGlobalsCls::getFileNameByURL(mediaUrl, "MOV");
  const std::string copyPath = name.empty() ? "" : waitingCopyPath(name);
  auto lists = DatasourceManager::sharedManager();
  if (name.empty() || copyPath.empty() || !lists) return nullptr;

  const int kind = VondGlobalsCls::fileTypeForFilePath(name);
  const std::string folder = isVideoKind(kind) ? lists->localVideoPath() : lists->localPicturePath();
  auto item = LocalFileItem::initWithLocalPath(folder);
  // Two paths are in play: save is the file's place in the local picture or video folder and gives
  // the item its ID, while copyPath holds the waiting copy written below.
  const std::string save = (fs::path(folder) / name).string();
  item->setLocalID(LocalFileItem::generateLocalIDWithPath(save));
  item->setFileName(name);
  item->setIsCameraUploadFile(camera);
  item->setFileParentID((isVideoKind(kind) ? lists->svrVideoFolderId() : lists->svrPicFolderId()).value_or(""));
  item->setFileSavePath(save);
  item->setUploadType(TransferStateQueuedUpload);
  item->setFileWaitUploadPath(copyPath);
  // Queued together with this flag is what refreshFromFileItem shows as a running transfer, so it
  // has to be set before the item reaches the list.
  item->setIsSavingFile(true);
  platform::Image original;
  if (auto it = info.find(platform::kImagePickerControllerOriginalImage); it != info.end())
    if (auto img = std::any_cast<platform::Image>(&it->second)) original = *img;
  // Made from the picked image in memory, so that the row has a picture before any file exists.
  if (kind == FILE_TYPE_IMAGE && original) item->setImageThumbs(VondGlobalsCls::addPhotoFrame(original, 38, 38, 0));

  // The list changes on the main thread, in one step with the table reload.
  auto weak = weakAs<VondUploadListViewController>(*this);
  platform::RunLoop::main().performOnMainThread(
      [weak, item] {
        {
          // The braces close the database before the table is touched. The record is written even
          // if the screen has gone; the list and the table change only while it lives.
          DatabaseManager db;
          if (!db.isFileExistInWaitingUploadList(*item)) db.insertWaitUploadFileItem(*item);
        }
        if (auto self = weak.lock()) {
          self->uploadWaitingList_->append(item);
          if (self->isViewLoaded()) self->tableView()->reloadData();
        }
      },
      true);

  // The folder has to exist before the write or the copy below.
  checkAndUpdateWaitingUploadDirectory();
  if (mediaType == platform::kMediaTypeImage) {
    const std::string ext = fs::path(copyPath).extension().string();
    // extension() includes the dot, so ".JPG" becomes "JPG". An empty string is kept apart because
    // substr(1) on it would throw. The view points into ext, which must outlive it.
    const std::string_view e = ext.empty() ? std::string_view() : std::string_view(ext).substr(1);
    std::string bytes;
    // The format follows the extension of the name, so content and name agree; JPEG is written at
    // full quality.
    if (hasAscii(e, "png"))
      bytes = original.pngData();
    else if (hasAscii(e, "jpg"))
      bytes = original.jpegData(1.0);
    if (!bytes.empty()) FileManager::writeAtomically(copyPath, bytes);
    // Reads the copy just written, so it cannot move above the write.
    if (auto thumb = item->thumbPath()) VondGlobalsCls::generateThumbImageFromPath(copyPath, *thumb);
  } else if (!mediaUrl.empty()) {
    std::string path = mediaUrl.rfind("file://", 0) == 0 ? mediaUrl.substr(7) : mediaUrl;
    // Clears away a copy left by an earlier pick of the same name before the new one takes its
    // place.
    if (FileManager::exists(copyPath)) FileManager::removeItem(copyPath);
    FileManager::copyItem(path, copyPath);
  }
  // Size and date are taken from the copy, so they can be read only now that it has been written.
  item->setFileSize(static_cast<uint64_t>(FileManager::fileSize(copyPath)));
  std::error_code ec;
  // The overload with an error code does not throw; on failure the item's date is left as it was.
  auto mtime = fs::last_write_time(copyPath, ec);
  if (!ec) {
    // The file clock may count from another epoch, so the time is moved to the system clock first.
    // The result is seconds since 1970, the unit dayText expects.
    auto sys = std::chrono::file_clock::to_sys(mtime);
    item->setFileModifyTime(
        static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(sys.time_since_epoch()).count()));
  }
  // A cancel during the copy stays (the queue then removes item and copy).
  if (item->uploadType() != TransferStateCancelled) item->setUploadType(TransferStateReadyToUpload);
  // Cleared after the state has changed. The other way round, the row could for a moment show as
  // merely queued.
  item->setIsSavingFile(false);
  return item;
}

void VondUploadListViewController::glyImagePickerControllerDidFinishPickingMediaWithInfo(
    const std::shared_ptr<GLYImagePickerController>& picker, const std::vector<platform::PhotoAssetPtr>& assets) {
  if (assets.empty()) return;
  checkAndUpdateWaitingUploadDirectory();
  // The timer is stopped while the assets go in one after another, and timerFire() runs after the
  // last of them.
  if (timer_) timer_->invalidate();
  timer_.reset();
  for (const auto& a : assets) finishSelectUploadFileAsset(a);
  timerFire();
  tableView()->reloadData();
  // The notice depends on the first-upload flag, which createTips clears, and on a picker of type
  // 2.
  if (ResourceManager::sharedManager().firstUploadFile() && picker && picker->type() == 2) createTips();
  VondAssetManager::sharedManager().clearData();
}

void VondUploadListViewController::glyImagePickerControllerDidCancel(
    const std::shared_ptr<GLYImagePickerController>&) {
  VondAssetManager::sharedManager().clearData();
  dismissModalViewController(true);
}

// Queues one asset from the grid picker. Unlike finishSelectUploadFileMethod it copies no file:
// the item keeps the asset and its URL, and size, date and thumbnail come from the asset. It
// changes the list and the table directly, so it belongs on the main thread.
void VondUploadListViewController::finishSelectUploadFileAsset(const platform::PhotoAssetPtr& asset) {
  auto lists = DatasourceManager::sharedManager();
  if (!asset || !lists) return;
  const std::string url = asset->urls().front().second;
  const std::string name = GLYAssetTablePicker::uploadNameForAsset(*asset);
  const int kind = VondGlobalsCls::fileTypeForFilePath(name);
  const std::string folder = isVideoKind(kind) ? lists->localVideoPath() : lists->localPicturePath();
  const std::string copyPath = waitingCopyPath(name);
  // Skips this asset alone; the caller's loop goes on with the next one.
  if (copyPath.empty()) return;
  auto item = LocalFileItem::initWithLocalPath(folder);
  const std::string save = (fs::path(folder) / name).string();
  item->setLocalID(LocalFileItem::generateLocalIDWithPath(save));
  item->setFileName(name);
  item->setFileParentID((isVideoKind(kind) ? lists->svrVideoFolderId() : lists->svrPicFolderId()).value_or(""));
  item->setFileSavePath(save);
  item->setFileSize(static_cast<uint64_t>(asset->defaultRepresentation().size()));
  item->setFileModifyTime(static_cast<uint64_t>(asset->dateSeconds()));
  item->setUploadType(TransferStateQueuedUpload);
  item->setFileWaitUploadPath(copyPath);
  item->setImageThumbs(asset->thumbnail());
  item->setStrAssetUrl(url);
  item->setAsset(asset);
  {
    DatabaseManager db;
    if (!db.isFileExistInWaitingUploadList(*item)) db.insertWaitUploadFileItem(*item);
  }
  uploadWaitingList_->append(item);
  tableView()->reloadData();
}

bool VondUploadListViewController::checkAndUpdateWaitingUploadDirectory() {
  // The name "x" serves only to get a path whose parent is the waiting folder; no such file is
  // made. Without a usable user name the path is empty and the result is false.
  const std::string probe = waitingCopyPath("x");
  if (probe.empty()) return false;
  return FileManager::createDirectories(fs::path(probe).parent_path());
}

void VondUploadListViewController::initUploadDatasourceDidFinished() {
  // Not waiting: the main thread may itself be waiting for the loader.
  auto weak = weakAs<VondUploadListViewController>(*this);
  platform::RunLoop::main().post([weak] {
    auto self = weak.lock();
    if (!self) return;
    self->refreshNavigationRightButton();
    self->updateBadge(self->uploadWaitingList_->size());
    self->timeStamp_ = platform::RunLoop::main().now();
    if (self->isViewLoaded()) self->tableView()->reloadData();
    // The rows are shown first and the thumbnails read from disk afterwards on a worker, which
    // asks for a second reload when it is done.
    platform::WorkerThread::start([weak](platform::WorkerThread&) {
      if (auto s = weak.lock()) s->loadUploadImage();
    });
  });
}

void VondUploadListViewController::loadUploadImage() {
  // Walks a snapshot, so changes to the list meanwhile do not disturb the loop. The entries are
  // shared pointers, so the images still reach the items that the table shows.
  for (const auto& item : uploadList_->snapshot()) {
    auto path = item->thumbPath();
    if (path && FileManager::exists(*path))
      if (auto image = platform::Image::fromFile(*path)) item->setImageThumbs(image);
  }
  reloadOnMain();
}

void VondUploadListViewController::createTips() {
  ToastAlertViewEx::initMessageImageWithUI(view(), platform::localized("rz_first_upload_alert_title"),
                                           "images/tips_notice.png", true);
  // Clearing the flag keeps the notice from coming up again after the next pick.
  ResourceManager::sharedManager().setFirstUploadFile(false);
}

void VondUploadListViewController::refreshNavigationRightButton() { navigationItem()->setRightBarButtonItem(nullptr); }

// Opens a finished upload from its local path. Videos go to the movie player, which takes a file
// URL, hence the prefix; the other kinds end in a toast, shown over the parent's view if there is
// one.
void VondUploadListViewController::openFileByPreview(int row) {
  auto item = uploadList_->at(static_cast<size_t>(row)).value_or(nullptr);
  if (!item) return;
  const int kind = VondGlobalsCls::fileTypeForFilePath(item->fileName());
  if (isVideoKind(kind)) {
    platform::Analytics::shared().event("openFileByPreview", VondGlobalsCls::getStringFromFileType(kind));
    auto player = VondMoviePlayerController::initWithMovieFile("file://" + item->fileSavePath());
    presentModalViewController(player, false);
    return;
  }
  // The photo viewer and the document viewer are not wired here yet.
  auto parent = parentViewController() ? parentViewController()->view() : view();
  ToastAlertViewEx::initMessageWithUI(parent, platform::localized("rz_vond_open_in_err"));
}

}  // namespace vond
