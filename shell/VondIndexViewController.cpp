/*
 * Shows five home folders as buttons and opens each in a screen made by the factory. create()
 * builds the object and queues one listing, whose answer lands in fileList_; the tap handlers
 * search that list by name. viewDidLoad puts the album button in the upper half and the other four
 * in the lower half, wired to the handlers through weak references. A tap goes from folder entry
 * to local path to factory screen, which is titled and pushed; a step that gives nothing ends the
 * tap.
 */
#include "shell/VondIndexViewController.h"

#include <cmath>

#include "client/ResourceManager.h"
#include "client/VondSvrManager.h"
#include "platform/core/AppEnvironment.h"
#include "platform/core/Localized.h"
#include "platform/core/RunLoop.h"
#include "platform/core/SafePath.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WeakSelf.h"
#include "shell/UIViewController_CustomTitle.h"
#include "shell/VondTabBarController.h"
#include "shell/VondScreenFactory.h"

namespace vond {

using namespace platform;

namespace {

// Compares byte by byte, so in the C locale only the letters A to Z are folded. The casts matter:
// std::tolower is undefined for a negative char, which a byte of a UTF-8 name can be.
bool equalsIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (std::tolower(x) != std::tolower(y)) return false;
  }
  return true;
}

// A home folder's kind and title key, by its exact name.
struct HomeFolder {
  const char* name;
  int type;
  const char* titleKey;
};
// There is no row for "picture", which theAlbumButtonOnClick opens in the photo grid. The kind is
// handed to cloudFolderScreen as its tableListType, so it must agree with the values listed there.
constexpr HomeFolder kHomeFolders[] = {
    {"document", 1, "rz_vond_dir_my_document"},
    {"music", 4, "rz_vond_dir_my_music"},
    {"video", 5, "rz_vond_dir_my_video"},
    {"file", 2, "rz_vond_dir_my_file"},
};

}  // namespace

// The listing starts here and not in the constructor because refrashFileList takes a weak
// reference to the screen, which needs a shared_ptr that already owns it.
std::shared_ptr<VondIndexViewController> VondIndexViewController::create(const std::string& svrFolderId,
                                                                         const std::string& localPath,
                                                                         int partitionID) {
  std::shared_ptr<VondIndexViewController> screen(new VondIndexViewController(svrFolderId, localPath, partitionID));
  screen->initFileList();
  return screen;
}

VondIndexViewController::VondIndexViewController(const std::string& svrFolderId, const std::string& localPath,
                                                 int partitionID)
    : svrFolderId_(svrFolderId), localPath_(localPath), partitionID_(partitionID) {}

// Fills in the defaults before the listing is queued, since refrashFileListProc reads localPath_
// when it runs. If safeJoin gives nothing, localPath_ stays empty.
void VondIndexViewController::initFileList() {
  if (svrFolderId_.empty()) svrFolderId_ = "/";
  if (localPath_.empty()) {
    auto user = ResourceManager::sharedManager().userName().value_or("");
    if (auto folder = safeJoin(AppEnvironment::shared().documents(), user)) localPath_ = (*folder / "vond").string();
  }
  refrashFileList(svrFolderId_);
  setCustomTitle(*this, localized("rz_main_title"));
}

// The flag is set when the listing is queued, not when it is done, so a second call before the
// loop turns queues nothing. The closure copies folderId and holds the screen weakly: a screen
// released before then is not listed.
void VondIndexViewController::refrashFileList(const std::string& folderId) {
  if (isInitList_) return;  // listed once in the screen's life
  isInitList_ = true;
  std::weak_ptr<VondIndexViewController> weak = sharedAs<VondIndexViewController>(*this);
  RunLoop::main().post([weak, folderId] {
    if (auto self = weak.lock()) self->refrashFileListProc(folderId);
  });
}

void VondIndexViewController::refrashFileListProc(const std::string& folderId) {
  auto& mgr = VondSvrManager::sharedManager();
  auto list = mgr.listSvrProc(folderId, partitionID_, localPath_);
  // A failed and an empty answer are both asked for once more, and the second answer stands, so an
  // empty folder costs two listings. If the second fails too, fileList_ becomes empty and taps
  // find no entry.
  if (!list || list->empty()) list = mgr.listSvrProc(folderId, partitionID_, localPath_);
  fileList_ = list.value_or(std::vector<LocalFileItemPtr>{});
}

LocalFileItemPtr VondIndexViewController::getFileInfoByName(const std::string& name,
                                                            const std::vector<LocalFileItemPtr>& list) {
  for (const auto& e : list)
    if (e->type() == "d" && equalsIgnoringCase(e->fileName(), name)) return e;
  return nullptr;
}

void VondIndexViewController::theAlbumButtonOnClick() {
  auto entry = getFileInfoByName("picture", fileList_);
  auto* nav = navigationController();
  if (!entry || !nav) return;
  // The path takes the entry's own spelling, not the name searched for: an entry "Picture" is
  // joined as "Picture".
  auto local = safeJoin(localPath_, entry->fileName());
  if (!local) return;
  auto grid = VondScreenFactory::current().photoGridScreen(entry->fileID(), local->string());
  if (!grid) return;
  setCustomTitle(*grid, localized("rz_vond_dir_my_picture"));
  nav->pushViewController(grid, true);
}

// The search ignores letter case but the table does not. An entry "Music" is found for "music" yet
// matches no row, so type stays unset and the title is "Music" itself; an entry "music" gets kind
// 4 and the localized title.
void VondIndexViewController::allTheButtonRepondEvents(const std::string& name) {
  auto entry = getFileInfoByName(name, fileList_);
  auto* nav = navigationController();
  if (!entry || !nav) return;
  auto local = safeJoin(localPath_, entry->fileName());
  if (!local) return;
  std::optional<int> type;
  std::string title = entry->fileName();
  for (const HomeFolder& h : kHomeFolders) {
    if (entry->fileName() != h.name) continue;  // the exact name decides
    type = h.type;
    title = localized(h.titleKey);
  }
  auto screen = VondScreenFactory::current().cloudFolderScreen(entry->fileID(), local->string(), partitionID_, type);
  if (!screen) return;
  setCustomTitle(*screen, title);
  nav->pushViewController(screen, true);
}

// ------------------------------------------------------------ layout

void VondIndexViewController::viewDidLoad() {
  Rect bounds = Screen::main().bounds();
  auto background = std::make_shared<ImageView>(bounds);
  background->setImage(imageNamed("images/view_bg.png"));
  // Index 0 keeps the picture behind the buttons, which are added after it.
  view()->insertSubview(background, 0);
  createButtonAlbumWith(bounds);
  createButtonWith({0, bounds.height() / 2, bounds.width(), bounds.height() / 2});
}

void VondIndexViewController::createButtonAlbumWith(const Rect& bounds) {
  const bool pad = Screen::main().isPad();
  const double w = bounds.width(), h = bounds.height();
  std::weak_ptr<VondIndexViewController> weak = sharedAs<VondIndexViewController>(*this);
  auto album = [weak] {
    if (auto self = weak.lock()) self->theAlbumButtonOnClick();
  };
  // On a 320 by 480 phone the button is 240 - 32 = 208 high, and the caption bar covers its lowest
  // 50 points, from 158 down.
  auto button = std::make_shared<Button>(Rect(0, 0, w, h / 2 - 32));
  button->setImage(imageNamed(pad ? "images/index_thumbs_defalult_pad.png" : "images/index_thumbs_defalult.png"));
  button->addTarget(album, TouchUpInside);
  const double barHeight = pad ? 100 : 50;
  auto bar = std::make_shared<ImageView>(Rect(0, button->frame().height() - barHeight, w, barHeight));
  bar->setImage(imageNamed(pad ? "images/index_album_pad.png" : "images/index_album.png"));
  bar->setUserInteractionEnabled(true);
  // With interaction enabled the bar receives the taps on it in place of the button beneath, so it
  // needs a recognizer that runs the same action.
  bar->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([album](GestureRecognizer&) { album(); }));
  auto label = std::make_shared<Label>(Rect(pad ? 85 : 25, 0, w, barHeight));
  label->setText(localized("rz_vond_dir_my_picture"));
  label->setTextColor(Color::whiteColor());
  label->setFont(Font::systemFont(pad ? 30 : 18));
  label->setTextAlignment(TextAlignment::Left);
  label->setBackgroundColor(Color::clear());
  bar->addSubview(label);
  button->addSubview(bar);
  view()->addSubview(button);
}

void VondIndexViewController::createButtonWith(const Rect& frame) {
  const bool pad = Screen::main().isPad();
  const double w = frame.width();
  // With 320 by 480 points frame.y() is 240, so the container starts at 206, two points above the
  // album button's lower edge at 208. It is added later and covers that overlap, leaving no gap
  // between the halves.
  auto container = std::make_shared<View>(Rect(0, frame.y() - (pad ? 33 : 34), w, frame.height()));
  container->setBackgroundColor(Color::white(148 / 255.0, 1));
  const double h = pad ? 214 : 79;
  // For a width of 320 and h of 79 the left column spans 0 to 160 and the right 161 to 320, with
  // rows starting at 1 and 81. The one-point gaps leave the container's grey uncovered as dividing
  // lines.
  const double half = std::floor(w / 2);
  struct Item {
    Rect frame;
    const char* icon;
    const char* iconPad;
    const char* titleKey;
    void (VondIndexViewController::*action)();
  } items[] = {
      {{0, 1, half, h}, "images/index_music.png", "images/index_music@2x.png", "rz_vond_dir_my_music",
       &VondIndexViewController::theMusicButtonOnClick},
      {{half + 1, 1, half - 1, h}, "images/index_video.png", "images/index_video@2x.png", "rz_vond_dir_my_video",
       &VondIndexViewController::theVideoButtonOnClick},
      {{0, h + 2, half, h}, "images/index_doc.png", "images/index_doc@2x.png", "rz_vond_dir_my_document",
       &VondIndexViewController::theDocButtonOnClick},
      {{half + 1, h + 2, half - 1, h}, "images/index_file.png", "images/index_file@2x.png", "rz_vond_dir_my_file",
       &VondIndexViewController::theFileButtonOnClick},
  };
  std::weak_ptr<VondIndexViewController> weak = sharedAs<VondIndexViewController>(*this);
  for (const Item& item : items) {
    // The action is copied into the closure because items is a local array, gone by the time of a
    // tap. The weak reference keeps the buttons from holding the screen that holds them.
    auto run = [weak, action = item.action] {
      if (auto self = weak.lock()) ((*self).*action)();
    };
    auto button = std::make_shared<Button>(item.frame);
    button->setBackgroundImage(imageNamed("images/button_bg.png"));
    button->setBackgroundImage(imageNamed("images/button_bg_highlight.png"), StateHighlighted);
    button->addTarget(run, TouchUpInside);
    auto icon = std::make_shared<ImageView>(pad ? Rect(70, 58, 96, 96) : Rect(15, 16, 48, 48));
    icon->setImage(imageNamed(pad ? item.iconPad : item.icon));
    icon->setUserInteractionEnabled(true);
    icon->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([run](GestureRecognizer&) { run(); }));
    auto label = std::make_shared<Label>(pad ? Rect(180, 0, half - 96, h) : Rect(70, 0, half - 48, h));
    label->setText(localized(item.titleKey));
    label->setFont(Font::systemFont(pad ? 30 : 18));
    label->setTextAlignment(TextAlignment::Left);
    label->setBackgroundColor(Color::clear());
    button->addSubview(icon);
    button->addSubview(label);
    container->addSubview(button);
  }
  view()->addSubview(container);
}

// The bars belong to the navigation controller and are shared with pushed screens, so their look
// is set again at each appearance.
void VondIndexViewController::viewWillAppear(bool) {
  auto* nav = navigationController();
  if (!nav) return;
  nav->navigationBar()->setBarStyle(BarStyle::Black);
  nav->navigationBar()->setTranslucent(false);
  nav->setToolbarHidden(true);
  nav->toolbar()->setBarStyle(BarStyle::Black);
}

bool VondIndexViewController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation o) {
  // Written before the device is looked at: on a phone VondTabBarController reads this flag, and a
  // true left by another screen would let the tabs turn.
  gAllowLandscape = false;
  if (Screen::main().isPad()) return o == InterfaceOrientation::Portrait || o == InterfaceOrientation::PortraitUpsideDown;
  return o == InterfaceOrientation::Portrait;
}

}  // namespace vond
