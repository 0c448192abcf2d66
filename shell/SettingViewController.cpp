/*
 * Fills a three-section settings table, carries out its row actions and keeps the space figures
 * current. A refresh reads the old percentage on the calling thread, asks the server and measures
 * the local folder on a worker thread, then hands a single Rows value to the main thread, where
 * apply swaps the texts and reloads the table. Row taps push a screen, open an address or show an
 * action sheet, whose answer returns through actionSheetClickedButtonAtIndex. Rows are addressed
 * by section and row number throughout, so the texts, images and tap handling must keep the same
 * order.
 */
#include "shell/SettingViewController.h"

#include <filesystem>
#include <optional>

#include "client/DatabaseManager.h"
#include "client/DatasourceManager.h"
#include "client/ResourceManager.h"
#include "client/VondGlobalsCls.h"
#include "client/VondSvrManager.h"
#include "platform/core/AppEnvironment.h"
#include "platform/core/Device.h"
#include "platform/core/FileManager.h"
#include "platform/core/Localized.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/SafePath.h"
#include "platform/core/UrlOpener.h"
#include "platform/core/WorkerThread.h"
#include "platform/media/Analytics.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageNamed.h"
#include "platform/ui/WeakSelf.h"
#include "shell/AboutViewController.h"
#include "shell/FeedBackViewController.h"
#include "shell/TurialViewController.h"
#include "shell/UIViewController_CustomTitle.h"
#include "shell/VondTabBarController.h"
#include "shell/vondAppDelegate.h"

namespace vond {

using namespace platform;
namespace fs = std::filesystem;

namespace {

// Stands in the space row until a space request succeeds; a failed request leaves it there.
constexpr const char* kFetching = "正在获取";
constexpr const char* kAutoCheck = "自动检测可备份照片";
// The numeric store id is appended directly, so the id parameter has to stay last.
constexpr const char* kReviewPath =
    "/WebObjects/MZStore.woa/wa/viewContentsUserReviews?type=Purple+Software&id=";
constexpr const char* kSharePath = "/share/share.php?title=";

void event(const std::string& name, const std::string& label = "") {
  if (label.empty())
    Analytics::shared().event(name);
  else
    Analytics::shared().event(name, label);
}

std::string accountText() {
  return localizedFormat("rz_setting_account",
                         {ResourceManager::sharedManager().userName().value_or("")});
}

// A negative size is raised to 0 before the unsigned cast; -1 would otherwise turn into
// 18446744073709551615 bytes.
std::string localDataText(int64_t bytes) {
  return localizedFormat(
      "rz_setting_deleteData",
      {VondGlobalsCls::beautyFileSizeForSize(uint64_t(std::max<int64_t>(0, bytes)))});
}

// The order is the row order: row 0 clears data, row 1 signs out, and row 2 carries the switch.
std::vector<std::string> section1Texts(int64_t localBytes) {
  return {localDataText(localBytes), localized("rz_setting_logout"), kAutoCheck};
}

// Documents/<user name>, only for a name that is one safe path component
// and a folder that lies inside Documents; nothing otherwise.
std::optional<fs::path> userFolder() {
  auto user = ResourceManager::sharedManager().userName();
  if (!user) return std::nullopt;
  fs::path documents = AppEnvironment::shared().documents();
  auto folder = safeJoin(documents, *user);
  if (!folder) return std::nullopt;
  std::error_code ec;
  // Resolving both paths follows symbolic links, so a user folder that is a link to a place
  // elsewhere gets a different parent and is refused. Comparing the parent with the root also
  // demands a direct child of Documents, not a deeper folder.
  fs::path root = fs::weakly_canonical(documents, ec), inside = fs::weakly_canonical(*folder, ec);
  if (ec || inside.parent_path() != root) {
    vlog("settings: %s is not a folder of Documents", folder->c_str());
    return std::nullopt;
  }
  return inside;
}

}  // namespace

// What a space refresh found: section 0 and the percentage only when the
// space request succeeded.
struct SettingViewController::Rows {
  // Left empty when the space request fails, which makes apply keep the texts and percentage
  // already shown. The texts of section 1 are always filled, because the local size needs no
  // server.
  std::optional<std::vector<std::string>> section0;
  std::optional<float> percent;
  std::vector<std::string> section1;
};

SettingViewController::SettingViewController() : TableViewController(TableViewStyle::Grouped) {}

// The constructor is protected, so std::make_shared cannot reach it. The object must be owned by a
// shared_ptr all the same, because refrashSection, signOut and the switch row call
// shared_from_this.
std::shared_ptr<SettingViewController> SettingViewController::create() {
  return std::shared_ptr<SettingViewController>(new SettingViewController());
}

void SettingViewController::viewDidLoad() {
  setCustomTitle(*this, localized("rz_setting_title"));
  auto table = tableView();
  auto background = std::make_shared<View>(table->bounds());
  background->setBackgroundColor(Color::patternImage(imageNamed(
      Screen::main().isPad() ? "images/tableview_bg@2x.png" : "images/tableview_bg.png")));
  table->setBackgroundView(background);
  table->setScrollEnabled(true);
  fPercent_ = 0;
  // strtof stops at the first character that does not fit, so "1.2.3" is shown as 1.2, and text
  // without a leading number gives 0 instead of an exception.
  float version = std::strtof(Device::bundleVersion().c_str(), nullptr);
  section2_ = {
      localized("rz_turial_title"), localized("rz_question_feedback"),
      localized("rz_mark_AppStore"), localized("rz_share_app"),
      localizedFormat("rz_setting_about", {static_cast<double>(version), Device::buildNumber()})};
  // Placeholder rows, so that the table has its full row count before the first refresh arrives.
  section0_ = {accountText(), kFetching};
  section1_ = section1Texts(0);
}

const std::vector<std::string>& SettingViewController::sectionDatasourceBySection(
    int section) const {
  // The result is a reference, so the empty case needs an object that outlives the call.
  static const std::vector<std::string> none;
  switch (section) {
    case 0:
      return section0_;
    case 1:
      return section1_;
    case 2:
      return section2_;
    default:
      return none;
  }
}

int SettingViewController::numberOfRowsInSection(TableView&, int section) {
  return static_cast<int>(sectionDatasourceBySection(section).size());
}

// ---- Space refresh ----

SettingViewController::Rows SettingViewController::refreshedRows(float percentBefore) {
  Rows rows;
  auto& svr = VondSvrManager::sharedManager();
  svr.getSpaceProc();  // the error code decides, not the answer
  if (svr.errCode() == 0) {
    auto info = svr.vondUserInfo();  // an absent record reads as zeros
    int64_t total = info ? info->totalPersistSpace() : 0;
    std::string spaceText;
    float percent = percentBefore;
    // A total of 0 skips the division: the previous percentage stays and the space text is empty.
    // A total other than 0 also proves that info is not null, which the next line relies on.
    if (total != 0) {
      int64_t used = info->usedPersistSpace() + info->usedTransferSpace();
      // The product is divided as double so that fractions survive: 30 persistent plus 20 transfer
      // out of 200 gives 25.
      percent = static_cast<float>(static_cast<double>(used) * 100 / static_cast<double>(total));
      // Keeps a tiny use from reading as none: 1 byte of 1,000,000 is 0.0001 percent and is raised
      // to 0.01. A use of 0 stays 0.
      if (used > 0 && percent < 0.01f) percent = 0.01f;
      spaceText = localizedFormat(
          "rz_vond_space_info_format",
          {VondGlobalsCls::beautyFileSizeForSize(uint64_t(std::max<int64_t>(0, used))),
           static_cast<double>(percent),
           VondGlobalsCls::beautyFileSizeForSize(uint64_t(std::max<int64_t>(0, total)))});
    }
    rows.percent = percent;
    rows.section0 = std::vector<std::string>{accountText(), spaceText};
  }
  int64_t local = 0;
  // Measures the same "vond" subfolder that clearData(false) removes, so the figure tells what
  // clearing would free. Without a usable user folder it stays 0.
  if (auto folder = userFolder()) local = VondGlobalsCls::getDirSize(*folder / "vond");
  rows.section1 = section1Texts(local);
  return rows;
}

void SettingViewController::refrashSection() {
  // A weak pointer, so that a slow request does not keep a closed screen alive.
  std::weak_ptr<SettingViewController> weak =
      std::static_pointer_cast<SettingViewController>(shared_from_this());
  float before = fPercent_;
  WorkerThread::start([weak, before](WorkerThread&) {
    Rows rows = refreshedRows(before);
    // The new texts replace the old ones together with the reload, on the
    // main thread, and the refresh waits for it.
    RunLoop::main().performOnMainThread(
        [weak, rows = std::move(rows)] {
          // Locked only here, on the main thread; if the screen has gone meanwhile, the result is
          // dropped.
          if (auto self = weak.lock()) self->apply(rows);
        },
        true);
  });
}

void SettingViewController::apply(const Rows& rows) {
  // Absent parts leave the old values in place, so a failed request does not wipe figures from an
  // earlier success.
  if (rows.section0) section0_ = *rows.section0;
  if (rows.percent) fPercent_ = *rows.percent;
  section1_ = rows.section1;
  if (isViewLoaded()) tableView()->reloadData();
  ++refreshesShown_;
}

// ---- Rows ----

std::shared_ptr<TableViewCell> SettingViewController::cellForRowAtIndexPath(TableView& table,
                                                                            IndexPath path) {
  bool spaceRow = path.section == 0 && path.row == 1;
  bool switchRow = path.section == 1 && path.row == 2;
  // The space row has a reuse identifier of its own, so the progress bar and the detail label's
  // font never turn up in an ordinary row.
  std::string id = spaceRow ? "cellSpace" : "cell";
  auto cell = table.dequeueReusableCellWithIdentifier(id);
  if (!cell) {
    cell = std::make_shared<TableViewCell>(TableViewCellStyle::Subtitle, id);
    if (spaceRow) {
      cell->detailTextLabel()->setFont(Font::systemFont(14));
      cell->detailTextLabel()->setText(" ");
    }
  }
  if (spaceRow) {
    // A new bar is made each time the row is built. The former one is taken out first, wherever it
    // hangs, or a reused cell would collect several bars.
    if (progressSpace_) progressSpace_->removeFromSuperview();
    double width = !Screen::main().isPad()                                    ? 210
                   : isPortrait(Application::shared().statusBarOrientation()) ? 600
                                                                              : 856;
    progressSpace_ = std::make_shared<ProgressView>(ProgressViewStyle::Default);
    progressSpace_->setFrame(Rect(45, 26, width, 14));
    cell->contentView()->addSubview(progressSpace_);
  }
  auto label = cell->textLabel();
  label->setFont(Font::systemFont(13));
  label->setTextColor(Color::rgba(0.2, 0.2, 0.2, 1.0));
  label->setBackgroundColor(Color::whiteColor());
  const auto& texts = sectionDatasourceBySection(path.section);
  // A row outside the texts gets an empty label instead of a read past the end of the vector.
  label->setText(path.row >= 0 && path.row < int(texts.size()) ? texts[path.row] : std::string());
  // Ordinary rows share one reuse identifier, so a cell that once held the switch may come back
  // for another row; the old switch must go first.
  while (auto old = cell->contentView()->viewWithTag(kAccessoryTag)) {
    // The tag search can return the content view itself. Removing that would take away the cell's
    // content, so the loop ends.
    if (old == cell->contentView()) break;
    old->removeFromSuperview();
  }

  // Indexed by section and row. Shorter sections are padded with null pointers, so section 0, row
  // 2 yields no image.
  static const char* const kImages[3][5] = {
      {"images/setting_account", "images/setting_space.png"},
      {"images/setting_deldata", "images/setting_logout", "images/setting_backup.png"},
      {"images/setting_tourial.png", "images/setting_feedback.png", "images/setting_comment.png",
       "images/setting_share.png", "images/setting_about"}};
  const char* image = path.section >= 0 && path.section < 3 && path.row >= 0 && path.row < 5
                          ? kImages[path.section][path.row]
                          : nullptr;
  // Setting an empty image matters too: it clears the picture a reused cell still has.
  cell->imageView()->setImage(image ? imageNamed(image) : Image());
  // Matches the rows that didSelectRowAtIndexPath acts on; the account, space and switch rows show
  // no highlight.
  bool selectable = path.section == 2 || (path.section == 1 && path.row < 2);
  cell->setSelectionStyle(selectable ? TableViewCellSelectionStyle::Blue
                                     : TableViewCellSelectionStyle::None);
  cell->setAccessoryType(path.section == 2 ? TableViewCellAccessory::DisclosureIndicator
                                           : TableViewCellAccessory::None);
  // The bar takes a fraction, so 25 percent becomes 0.25.
  if (spaceRow) progressSpace_->setProgress(fPercent_ / 100);
  if (switchRow) {
    // The offsets count from the row's full width, which is the table's: a
    // grouped cell is framed inside its group's inset, so a drawn cell's own
    // width would move the switch left over the row's text.
    double width = table.bounds().width();
    // For a table 320 wide on a phone the switch starts at 190; on a pad 768 wide it starts at
    // 578.
    auto sw =
        std::make_shared<Switch>(Rect(width - (Screen::main().isPad() ? 190 : 130), 10, 40, 20));
    sw->setTag(kAccessoryTag);
    sw->setOn(ResourceManager::sharedManager().canAutoCheckPhoto());
    // The handler belongs to a switch inside this controller's own table, so a strong pointer here
    // would form a cycle and keep the screen alive.
    std::weak_ptr<SettingViewController> weak =
        std::static_pointer_cast<SettingViewController>(shared_from_this());
    sw->addTarget(
        [weak](Control& sender) {
          // The cast holds because this handler is only ever added to the Switch created above.
          if (auto self = weak.lock()) self->switcherPressed(static_cast<Switch&>(sender));
        },
        TouchUpInside);
    cell->contentView()->addSubview(sw);
  }
  return cell;
}

void SettingViewController::switcherPressed(Switch& sender) {
  event("more", "cellOfCheckPic");
  // The choice is stored on the tap itself; the next time the row is built it reads its state back
  // from the same setting.
  ResourceManager::sharedManager().setAutoCheckPhoto(sender.isOn());
}

// ---- Selection and questions ----

void SettingViewController::showSheet(const std::shared_ptr<ActionSheet>& sheet) {
  if (auto* tabs = tabBarController())
    sheet->showFromTabBar(tabs->tabBar().get());
  else
    sheet->showInView(view().get());
}

void SettingViewController::push(const std::shared_ptr<ViewController>& screen) {
  screen->setHidesBottomBarWhenPushed(true);
  if (auto* nav = navigationController()) nav->pushViewController(screen, true);
}

void SettingViewController::didSelectRowAtIndexPath(TableView& table, IndexPath path) {
  table.deselectRowAtIndexPath(path, true);
  auto self = weakAs<ActionSheetDelegate>(*this);
  std::string cancel = localized("rz_common_alert_cancel");
  if (path.section == 1 && path.row == 0) {
    event("more", "cellOfClearcache");
    event("more_cellOfClearcache");
    // Each sheet is made on first use and kept in its member, because the answer is matched by
    // comparing the sheet's address with these members.
    if (!clearActionSheet_)
      clearActionSheet_ = std::make_shared<ActionSheet>(
          localized("rz_setting_deleteData_title"), self, cancel,
          localized("rz_setting_deleteData_clear"), std::vector<std::string>{});
    showSheet(clearActionSheet_);
  } else if (path.section == 1 && path.row == 1) {
    event("more", "cellOfLogoutAccount");
    event("more_cellOfdeleteAccount");
    // No destructive button here, just two others whose order carries meaning: the first deletes
    // the local data, the second only signs out.
    if (!logoutActionSheet_)
      logoutActionSheet_ = std::make_shared<ActionSheet>(
          localized("rz_setting_logout"), self, cancel, std::nullopt,
          std::vector<std::string>{localized("rz_setting_logout_delete_data"),
                                   localized("rz_setting_logout_only")});
    showSheet(logoutActionSheet_);
  } else if (path.section == 2 && path.row == 0) {
    event("more", "cellOfGuideline");
    event("more_cellOfGuideline");
    push(TurialViewController::create());
  } else if (path.section == 2 && path.row == 1) {
    event("more", "cellOfFeedBack");
    event("more_cellOfFeedBack");
    push(FeedBackViewController::createWithUserAccount(
        ResourceManager::sharedManager().userName().value_or("")));
  } else if (path.section == 2 && path.row == 2) {
    event("more", "cellOfComment");
    auto& env = AppEnvironment::shared();
    openURL(env.storeUrl() + kReviewPath + std::to_string(env.storeAppId()));
  } else if (path.section == 2 && path.row == 3) {
    event("more", "cellOfShare");
    event("more_cellOfShare");
    if (!shareActionSheet_)
      shareActionSheet_ = std::make_shared<ActionSheet>(
          localized("rz_share_app"), self, cancel, std::nullopt,
          std::vector<std::string>{localized("rz_setting_sharetoblog_a"),
                                   localized("rz_setting_sharetoblog_b")});
    showSheet(shareActionSheet_);
  } else if (path.section == 2 && path.row == 4) {
    event("more", "cellOfAboutVond");
    event("more_cellOfAboutVond");
    push(AboutViewController::create());
  }
}

void SettingViewController::actionSheetClickedButtonAtIndex(ActionSheet& sheet, int index) {
  // Cancel is ruled out first, since the share and sign-out branches treat any index other than
  // the first button's as the second choice.
  if (index == sheet.cancelButtonIndex()) return;
  if (&sheet == clearActionSheet_.get()) {
    if (index != sheet.destructiveButtonIndex()) return;
    event("more_alertClearCacheData");
    event("clearAlert", "clearCacheData");
    clearData(false);
  } else if (&sheet == shareActionSheet_.get()) {
    bool first = index == sheet.firstOtherButtonIndex();
    event("shareAlert", first ? "shareToBlogA" : "shareToBlogB");
    auto& env = AppEnvironment::shared();
    // The title is encoded because it goes into the query part of the address.
    std::string title = VondGlobalsCls::getUrlEncode(localized("RZ_SETTING_FRIEND_SHARE"));
    openURL((first ? env.shareUrl() : env.secondShareUrl()) + kSharePath + title);
  } else if (&sheet == logoutActionSheet_.get()) {
    bool deleteData = index == sheet.firstOtherButtonIndex();
    event(deleteData ? "more_alertOfTheFirstIndex" : "more_alertOfTheSecondIndex");
    event("logoutAlert", deleteData ? "logoutAndClearData" : "logoutLoginState");
    signOut(deleteData);
  }
}

void SettingViewController::signOut(bool deleteData) {
  // Held by the callback as well, so the controller still exists when clearLocal runs, even after
  // the tabs have let go of it.
  auto self =
      std::static_pointer_cast<SettingViewController>(shared_from_this());  // the tabs go with it
  auto& settings = ResourceManager::sharedManager();
  // Password and session go in both variants; the user name stays unless the data is deleted too.
  settings.setUserPassword(std::nullopt);
  settings.setVondSessionID(std::nullopt);
  auto clearLocal = [self, deleteData] {
    if (!deleteData) return;
    // The order matters: clearData finds the folder through the user name, so the name may be
    // erased only afterwards.
    self->clearData(true);
    ResourceManager::sharedManager().setUserName(std::nullopt);
  };
  // Everything stops and the tabs go before the user's data does.
  if (auto app = vondAppDelegate::shared())
    app->signOut(clearLocal);
  else
    clearLocal();
}

// ---- Local data ----

void SettingViewController::clearData(bool whole) {
  // With whole set the user's entire folder goes, otherwise just its "vond" subfolder. If
  // userFolder refuses the name, no user folder is deleted, but the steps below still run.
  if (auto folder = userFolder()) FileManager::removeItem(whole ? *folder : *folder / "vond");
  DatabaseManager().updateLogTypeState();
  if (auto lists = DatasourceManager::sharedManager()) {
    lists->downloadList()->clear();
    lists->uploadList()->clear();
  }
  // The application's own temporary folder, but for what running transfers hold open.
  FileManager::emptyDirectoryKeepingFilesInUse(AppEnvironment::shared().tmp());
  // Clearing only the copies leaves the user signed in, so the size row has to be measured again.
  // signOut passes true and needs no refresh.
  if (!whole) refrashSection();
}

void SettingViewController::back() {
  auto* nav = navigationController();
  if (!nav) return;
  View::beginAnimations("fliper2");
  View::setAnimationCurve(AnimationCurve::EaseInOut);
  View::setAnimationDuration(0.5);
  View::setAnimationRepeatAutoreverses(false);
  // Popped without its own animation, because the flip set on the navigation view supplies the
  // movement. The pop may release this screen, so the lines after it use only the local nav.
  nav->popViewController(false);
  View::setAnimationTransition(ViewTransition::FlipFromLeft, nav->view(), true);
  View::commitAnimations();
}

// ---- Appearance and rotation ----

void SettingViewController::viewWillAppear(bool animated) {
  TableViewController::viewWillAppear(animated);
  // Starts one refresh per appearance; the rows keep their former texts until it has finished.
  refrashSection();
  view()->setBackgroundColor(Color::patternImage(imageNamed(
      Screen::main().isPad() ? "images/tableview_bg_pad.png" : "images/tableview_bg.png")));
}

void SettingViewController::viewDidAppear(bool) {
  if (auto* nav = navigationController()) {
    nav->setToolbarHidden(true, true);
    nav->setTitle(localized("rz_setting_title"));
  }
}

bool SettingViewController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation o) {
  // Answering the question also resets the shared landscape flag, so the call has an effect beyond
  // its return value.
  gAllowLandscape = false;
  return o == InterfaceOrientation::Portrait;
}

void SettingViewController::willAnimateRotationToInterfaceOrientation(InterfaceOrientation,
                                                                      double) {
  // The bar's width and the switch's offset are worked out when a cell is built, so the rows are
  // rebuilt to fit the new width.
  tableView()->reloadData();
}

}  // namespace vond
