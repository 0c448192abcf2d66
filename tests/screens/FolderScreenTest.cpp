// The cloud folder screen against the local stand-in: the root and its
// offline cache, a folder's order, pictures and video thumbnails, opening,
// playing, deleting, open-in, pull to refresh, the new-folder prompt, and
// the screen's mends (hostile names, actions on the offered entry, folders
// named like pictures, calendar-year dates).
#include <chrono>

#include "client/DatabaseManager.h"
#include "platform/media/Image.h"
#include "screens/DocumentViewers.h"
#include "client/VondGlobalsCls.h"
#include "screens/FolderListing.h"
#include "screens/ImageScrollViewController.h"
#include "shell/VondTabBarController.h"
#include "shell/ZUIAlertView.h"
#include "tests/client/DataFixture.h"
#include "tests/screens/ScreenFixture.h"

namespace vond::test {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// Adds row helpers to the shared screen fixture. Rows are found by the title they show, which for
// home folders is the localized text and not the name on the service.
class FolderScreenTest : public ScreenTest {
 protected:
  // Waits until the screen's table shows these titles.
  ::testing::AssertionResult showsRows(VondSvrListViewController& screen, const Names& titles, double seconds = 20) {
    // The whole list of titles is compared, so a row too many or a wrong order keeps the wait
    // going until the time runs out.
    if (waitFor([&] { return rowTitles(*screen.tableView()) == titles; }, seconds)) return ::testing::AssertionSuccess();
    // The titles are read afresh after the wait, so the message shows the table as it stood at the
    // end.
    auto got = rowTitles(*screen.tableView());
    std::string text;
    for (auto& t : got) text += "\"" + t + "\" ";
    return ::testing::AssertionFailure() << "rows: " << text;
  }
  // A screen that shows again lists again: these wait for the row first.
  std::shared_ptr<VondSvrTableCell> rowNamed(VondSvrListViewController& screen, const std::string& title) {
    listed(screen);
    return cellNamed(*screen.tableView(), title);
  }
  bool tapRow(VondSvrListViewController& screen, const std::string& title) {
    auto cell = rowNamed(screen, title);
    // A missing row yields false instead of a null dereference, so callers can wrap the call in
    // ASSERT_TRUE.
    return cell && ui.tap(cell);
  }
  bool tapRowButton(VondSvrListViewController& screen, const std::string& title) {
    auto cell = rowNamed(screen, title);
    // Taps the button inside the row, which brings up the action sheet; a tap on the row itself
    // opens, plays or downloads the entry.
    return cell && ui.tap(cell->btnOperation());
  }
};

TEST_F(FolderScreenTest, RootShowsTheHomeFoldersAndShowsThemAgainOffline) {
  auto& svr = VondSvrManager::sharedManager();
  // Renaming only changes the case, so the folder still counts as a home folder, but its row is
  // expected under the service's spelling while the others carry localized titles.
  ASSERT_TRUE(svr.renameSvrProc(svc.findId(user, "/picture"), "Picture", 0));
  ASSERT_TRUE(svr.deleteSvrProc(svc.findId(user, "/document"), 0));
  // An ordinary folder at the root, which must appear neither in the rows nor in the cache.
  ASSERT_FALSE(svc.createFolder(user, "/", "x").empty());
  const Names rows = {"Picture", localized("rz_vond_dir_my_video"), localized("rz_vond_dir_my_music"),
                      localized("rz_vond_dir_my_file")};
  auto root = showRoot();
  ASSERT_TRUE(showsRows(*root, rows));
  EXPECT_FALSE(root->tableView()->isScrollEnabled());
  const fs::path cache = userDir() / "homedata.plist";
  auto cached = readHomeFolderCache(cache, "");
  // The cache holds the names as the service gave them, not the localized titles shown in the
  // rows.
  EXPECT_EQ(names(cached), (Names{"Picture", "video", "music", "file"}));
  ASSERT_EQ(cached.size(), 4u);
  EXPECT_EQ(cached[1]->fileID(), svc.findId(user, "/video"));
  // Kept for comparison after the offline run: a listing that fails must not overwrite the good
  // cache with an empty one.
  const std::string cacheText = platform::FileManager::readFile(cache).value_or("");

  // Offline with the service gone: the same rows from the cache, and the tips.
  platform::Reachability::setOverrideForTests(false);
  // With the service stopped as well as the network reported down, the rows below can come from
  // nowhere but the cache.
  svc.stop();
  // A new screen is used because the old one could still hold rows from its online listing.
  auto offline = VondSvrListViewController::initWithSvrForderID("/", vondDir().string(), 0);
  folderNav->setViewControllers({offline});
  ui.settle();
  EXPECT_TRUE(showsRows(*offline, rows));
  EXPECT_NE(ui.findByText(localized("rz_network_tips")), nullptr);
  EXPECT_EQ(platform::FileManager::readFile(cache).value_or(""), cacheText);
  // Once the tips are gone, a tap shows them again and opens nothing.
  ui.advance(5.0 + 1e-6);
  EXPECT_EQ(ui.findByText(localized("rz_network_tips")), nullptr);
  EXPECT_TRUE(tapRow(*offline, localized("rz_vond_dir_my_video")));
  EXPECT_NE(ui.findByText(localized("rz_network_tips")), nullptr);
  // Settling first gives a wrongly started push time to finish, so the count of one controller
  // means that nothing was opened.
  ui.settle();
  EXPECT_EQ(folderNav->viewControllers().size(), 1u);
}

TEST_F(FolderScreenTest, FolderShowsFoldersFirstItsPicturesAndFetchesVideoThumbnails) {
  // The entries are created in mixed order, folders between files, so the expected rows depend on
  // the screen's arranging and not on the order of creation.
  const std::string f = svc.createFolder(user, "/file", "F");
  svc.createFile(user, f, "a.jpg", jpegBytes(40, 30, 80));
  svc.createFolder(user, f, "Docs");
  svc.createFolder(user, f, "iPhoneVideo");
  svc.createFolder(user, f, "recycle");
  svc.createFile(user, f, "b.mp4", std::string(3000, 'v'));
  svc.createFolder(user, f, "Photos");
  auto screen = showFolder("/file/F");
  // The iPhoneVideo folder is not shown under its own name: its title is built from a format
  // string, a localized title and a zero.
  const std::string phoneVideos =
      platform::localizedFormat("rz_image_view_dir_title_format", {localized("rz_vond_dir_myphoto_title"), 0LL});
  ASSERT_TRUE(showsRows(*screen, {phoneVideos, "Docs", "Photos", "a.jpg", "b.mp4"}));
  EXPECT_EQ(names(screen->imageList()), Names{"a.jpg"});
  const fs::path thumb = vondDir() / "file/F/.thumbcache/b.mp4";
  // Thumbnails are fetched apart from the listing, so the file may appear some time after the rows
  // do.
  ASSERT_TRUE(waitFor([&] { return fs::exists(thumb); }));
  EXPECT_TRUE(platform::Image::fromFile(thumb));
  EXPECT_GE(requests("/3/openread").size(), 1u);  // the thumbnail's address

  // Opening a folder pushes its screen with the name as title, scrolling on.
  ASSERT_TRUE(tapRow(*screen, "Docs"));
  ui.settle();
  auto docs = std::dynamic_pointer_cast<VondSvrListViewController>(folderNav->topViewController());
  ASSERT_NE(docs, nullptr);
  EXPECT_EQ(docs->svrFolderId(), svc.findId(user, "/file/F/Docs"));
  // The child screen's local folder is the parent's with the folder name appended, so the local
  // tree mirrors the one on the service.
  EXPECT_EQ(docs->localPath(), (vondDir() / "file/F/Docs").string());
  EXPECT_TRUE(docs->tableView()->isScrollEnabled());
  // The screen left behind holds nothing until it shows again.
  EXPECT_TRUE(screen->fileList().empty());
  // Popping makes the first screen appear again, and it must fill its emptied list with a new
  // listing.
  folderNav->popViewController(false);
  ui.settle();
  EXPECT_TRUE(showsRows(*screen, {phoneVideos, "Docs", "Photos", "a.jpg", "b.mp4"}));
}

TEST_F(FolderScreenTest, HomeFoldersOpenWithTheirListingTypeAndTitle) {
  struct Case {
    std::string title;
    int listType;
  } cases[] = {{localized("rz_vond_dir_my_music"), VondSvrListViewController::SvrListTypeMusic},
               {localized("rz_vond_dir_my_document"), VondSvrListViewController::SvrListTypeDocument}};
  auto root = showRoot();
  for (const auto& c : cases) {
    ASSERT_TRUE(tapRow(*root, c.title));
    ui.settle();
    auto next = std::dynamic_pointer_cast<VondSvrListViewController>(folderNav->topViewController());
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->tableListType(), c.listType);
    // The search is limited to the navigation bar, because the root's row carries the same text
    // and would otherwise satisfy it.
    EXPECT_NE(ui.findByText(c.title, folderNav->navigationBar().get()), nullptr);
    // Back to the root without animation, so that the next case finds its row on the top screen.
    folderNav->popViewController(false);
    ui.settle();
  }
}

TEST_F(FolderScreenTest, MusicPlaysFromTheServiceAndAFileOnTheDeviceIsHandedOver) {
  const std::string music = svc.findId(user, "/music");
  svc.createFile(user, music, "song.mp3", std::string(4000, 'm'));
  svc.createFile(user, music, "notes.txt", "some notes");
  fs::create_directories(vondDir() / "music");
  // Only notes.txt gets a local copy. The same listing thus covers both cases: song.mp3 has to
  // come from the service, notes.txt can be handed to another program.
  platform::FileManager::writeAtomically(vondDir() / "music/notes.txt", "some notes");
  handlers->setMimeType(".txt", "text/plain");
  // The handler is registered for text/plain, the type given to .txt just before; this is how
  // Editor comes to be offered for notes.txt. In a desktop entry's command, %f stands for a single
  // file.
  handlers->addHandler({"org.example.Editor.desktop", "Editor", {"editor", "%f"}}, {"text/plain"});
  auto screen = showFolder("/music");
  // notes.txt was created second but is listed first: within the files the screen keeps the order
  // in which the service returns them.
  ASSERT_TRUE(showsRows(*screen, {"notes.txt", "song.mp3"}));

  ASSERT_TRUE(tapRow(*screen, "song.mp3"));
  ui.settle();
  ASSERT_EQ(movies.size(), 1u);
  EXPECT_NE(movies[0]->url.find("/read?c="), std::string::npos) << movies[0]->url;
  // The address carries the file name and the open action, so the player streams the entry
  // directly, and the waiting list checked next stays empty.
  EXPECT_NE(movies[0]->url.find("filename=song.mp3&action_type=open"), std::string::npos) << movies[0]->url;
  EXPECT_TRUE(lists->downloadWaitingList()->empty());  // played, not downloaded
  // Ends the playback as a user leaving the player would, before the test goes on with the list.
  movies[0]->finish(platform::MovieFinishReason::UserExited);
  ui.settle();

  // The row button of a file on the device: the on-device sheet.
  ASSERT_TRUE(tapRowButton(*screen, "notes.txt"));
  ASSERT_NE(ui.shownSheet(), nullptr);
  // The comparison covers order too. A copy on the device is what brings "download again" and
  // "open in" into the sheet.
  EXPECT_EQ(ui.buttonTitles(*ui.shownSheet()),
            (Names{localized("rz_vond_svr_sheet_open"), localized("rz_vond_svr_sheet_downloadagain"),
                   localized("rz_vond_svr_sheet_openin"), localized("rz_vond_svr_sheet_delete"),
                   localized("rz_common_alert_cancel")}));
  ASSERT_TRUE(ui.tapSheetButton(localized("rz_vond_svr_sheet_openin")));
  ui.settle();
  // Choosing open-in leads to a second sheet, which lists the programs registered for the file's
  // type.
  ASSERT_TRUE(ui.tapSheetButton("Editor"));
  ui.settle();
  ASSERT_EQ(handlers->launches.size(), 1u);
  EXPECT_EQ(handlers->launches[0].appId, "org.example.Editor.desktop");
  EXPECT_EQ(handlers->launches[0].file, vondDir() / "music/notes.txt");
  // A hand-over that succeeds leaves no toast on the screen.
  EXPECT_EQ(screen->view()->viewWithTag(VondSvrListViewController::kHandOffToastTag), nullptr);

  // Opening it shows the document viewer over the tab.
  ASSERT_TRUE(tapRow(*screen, "notes.txt"));
  ui.settle();
  ASSERT_NE(folderNav->topViewController(), screen);
  EXPECT_TRUE(isDocumentViewer(*folderNav->topViewController()));
}

TEST_F(FolderScreenTest, APictureOpensThePhotoViewerAtItsPlaceAmongThePictures) {
  const std::string f = svc.findId(user, "/document");
  // The folder and the text file make row and picture positions differ: b.jpg is in row 2 of the
  // table but is picture 1, counted from zero.
  svc.createFolder(user, f, "Trips");
  svc.createFile(user, f, "a.jpg", jpegBytes(30, 20, 10));
  svc.createFile(user, f, "n.txt", "n");
  svc.createFile(user, f, "b.jpg", jpegBytes(30, 20, 90));
  fs::create_directories(vondDir() / "document");
  for (const char* name : {"a.jpg", "b.jpg"})
    platform::FileManager::writeAtomically(vondDir() / "document" / name, jpegBytes(30, 20, 50));
  auto screen = showFolder("/document");
  ASSERT_TRUE(showsRows(*screen, {"Trips", "a.jpg", "b.jpg", "n.txt"}));
  ASSERT_TRUE(tapRow(*screen, "b.jpg"));
  ui.settle();
  auto viewer = std::dynamic_pointer_cast<ImageScrollViewController>(folderNav->topViewController());
  ASSERT_NE(viewer, nullptr);
  // Paths and ids are parallel lists: position 1 in both belongs to b.jpg. An entry dropped from
  // only one of them would tie a picture to the wrong file on the service.
  EXPECT_EQ(viewer->imagePaths(),
            (Names{(vondDir() / "document/a.jpg").string(), (vondDir() / "document/b.jpg").string()}));
  EXPECT_EQ(viewer->fileIds(), (Names{svc.findId(user, "/document/a.jpg"), svc.findId(user, "/document/b.jpg")}));
  // The page is the index among the pictures. Passing the table row, 2, would point past the end
  // of the two pictures.
  EXPECT_EQ(viewer->currentPage(), 1u);
  EXPECT_EQ(viewer->controlType(), 1);
  EXPECT_TRUE(viewer->hidesBottomBarWhenPushed());
  EXPECT_TRUE(VondGlobalsCls::sharedManager().getAutoHide());
  folderNav->popViewController(false);
  // The test's own reference must go too, or the viewer would live on after the pop. The wait then
  // lets its workers end before the fixture is torn down.
  viewer.reset();
  waitFor([] { return ImageScrollViewController::runningWorkers() == 0; });
}

TEST_F(FolderScreenTest, DeletingOnTheServiceRemovesTheRowAndTheCopy) {
  const std::string docs = svc.findId(user, "/document");
  svc.createFile(user, docs, "a.pdf", "pdf a");
  svc.createFile(user, docs, "b.pdf", "pdf b");
  fs::create_directories(vondDir() / "document");
  // Only b.pdf has a copy on the device, so the two rows lead to different delete sheets.
  platform::FileManager::writeAtomically(vondDir() / "document/b.pdf", "pdf b");
  auto screen = showFolder("/document");
  ASSERT_TRUE(showsRows(*screen, {"a.pdf", "b.pdf"}));
  // The log is emptied here so that the counts of delete requests below start at zero.
  svc.clearLog();

  // Not on the device: one choice.
  ASSERT_TRUE(tapRowButton(*screen, "a.pdf"));
  ASSERT_TRUE(ui.tapSheetButton(localized("rz_vond_svr_sheet_delete")));
  ui.settle();
  ASSERT_NE(ui.shownSheet(), nullptr);
  EXPECT_EQ(ui.shownSheet()->title(), platform::localizedFormat("rz_vond_svr_sheet_delete_title", {"a.pdf"}));
  // Without a local copy there is nothing else to remove, so the second sheet offers just the
  // delete on the service and cancel.
  EXPECT_EQ(ui.buttonTitles(*ui.shownSheet()),
            (Names{localized("rz_vond_svr_sheet_delete_file"), localized("rz_common_alert_cancel")}));
  ASSERT_TRUE(ui.tapSheetButton(localized("rz_vond_svr_sheet_delete_file")));
  ui.settle();
  EXPECT_EQ(requests("/3/delete").size(), 1u);
  EXPECT_EQ(rowTitles(*screen->tableView()), Names{"b.pdf"});
  // The service is asked directly, as a vanished row alone would not prove that the file was
  // deleted there; an empty id means not found.
  EXPECT_EQ(svc.findId(user, "/document/a.pdf"), "");

  // On the device: removing the copy only keeps the cloud file and the row.
  ASSERT_TRUE(tapRowButton(*screen, "b.pdf"));
  ASSERT_TRUE(ui.tapSheetButton(localized("rz_vond_svr_sheet_delete")));
  ui.settle();
  ASSERT_TRUE(ui.tapSheetButton(localized("rz_vond_svr_sheet_delete_cache")));
  ui.settle();
  EXPECT_FALSE(fs::exists(vondDir() / "document/b.pdf"));
  // The count is still the one from a.pdf: removing the local copy sends nothing to the service.
  EXPECT_EQ(requests("/3/delete").size(), 1u);
  EXPECT_EQ(rowTitles(*screen->tableView()), Names{"b.pdf"});
  // With the copy gone the row must offer the download again, so the cell's status has to be
  // updated along with the file.
  EXPECT_EQ(cellNamed(*screen->tableView(), "b.pdf")->cellStatusType(), VondSvrTableCell::CellStatusDownload);

  // A refused delete changes nothing.
  ASSERT_TRUE(svc.injectFault("/delete", TestService::Fault::Code, 5));
  ASSERT_TRUE(tapRowButton(*screen, "b.pdf"));
  ASSERT_TRUE(ui.tapSheetButton(localized("rz_vond_svr_sheet_delete")));
  ui.settle();
  ASSERT_TRUE(ui.tapSheetButton(localized("rz_vond_svr_sheet_delete_file")));
  ui.settle();
  // The row may go only after the service has agreed. Removing it beforehand would hide a file
  // that still exists there.
  EXPECT_EQ(rowTitles(*screen->tableView()), Names{"b.pdf"});

  // Swipe to delete in a folder; none at the root.
  EXPECT_TRUE(screen->canEditRowAtIndexPath(*screen->tableView(), {0, 0}));
  EXPECT_EQ(screen->editingStyleForRowAtIndexPath(*screen->tableView(), {0, 0}),
            platform::TableViewCellEditingStyle::Delete);
  // This root screen is never pushed; being built with "/" as its folder is enough to rule out
  // editing.
  auto root = VondSvrListViewController::initWithSvrForderID("/", vondDir().string(), 0);
  EXPECT_FALSE(root->canEditRowAtIndexPath(*root->tableView(), {0, 0}));
}

TEST_F(FolderScreenTest, PullToRefreshListsAgainAndEndsAfterThreeSeconds) {
  svc.createFile(user, "/file", "one.txt", "1");
  auto screen = showFolder("/file");
  ASSERT_TRUE(showsRows(*screen, {"one.txt"}));
  svc.createFile(user, "/file", "two.txt", "2");
  // two.txt is added and the log emptied only after the first listing, so both the request and the
  // new row must come from the pull.
  svc.clearLog();
  auto table = screen->tableView();
  const platform::Point c = ui.centerInWindow(*table);
  // The finger moves 200 points down in 10 steps, well past the limit, and the release starts the
  // reload.
  ui.drag({c.x, c.y - 100}, {c.x, c.y + 100}, 10);  // more than 90 points: held at 90
  auto header = screen->refreshHeaderView();
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->state(), platform::PullRefreshHeaderView::State::Loading);
  EXPECT_TRUE(screen->isReloading());
  ui.advance(0.1);
  EXPECT_GE(requests("/3/list").size(), 1u);
  // The new rows are in place while the header still shows Loading: the reload ends after a fixed
  // time, not when the listing arrives.
  EXPECT_EQ(rowTitles(*table), (Names{"one.txt", "two.txt"}));
  ui.advance(2.8);
  EXPECT_TRUE(screen->isReloading());
  // The steps add up: 0.1 + 2.8 = 2.9 seconds is still loading, and 0.1 more plus a microsecond
  // lands just past 3.
  ui.advance(0.1 + 1e-6);
  EXPECT_FALSE(screen->isReloading());
  EXPECT_EQ(header->state(), platform::PullRefreshHeaderView::State::Normal);
}

TEST_F(FolderScreenTest, PullIsHeldAtNinetyPoints) {
  auto screen = showFolder("/file");
  // Setting the offset directly, without a drag, shows that the limit also holds for changes made
  // in code: -150 becomes -90.
  screen->tableView()->setContentOffset({0, -150});
  EXPECT_EQ(screen->tableView()->contentOffset().y, -90);
}

TEST_F(FolderScreenTest, NewFolderPromptMakesTheFolderOnTheServiceAndShowsItFirst) {
  svc.createFile(user, "/file", "one.txt", "1");
  auto screen = showFolder("/file");
  ASSERT_TRUE(showsRows(*screen, {"one.txt"}));
  svc.clearLog();
  screen->popNewForlderAlerw();
  ui.settle();
  auto alert = std::dynamic_pointer_cast<ZUIAlertView>(ui.shownAlert());
  ASSERT_NE(alert, nullptr);
  // The prompt's title and button are compared with literal text, unlike the other labels here,
  // which go through localized().
  EXPECT_EQ(alert->title(), "新建文件夹");
  // No field is named, so the typing relies on the prompt having put the focus into its text
  // field.
  ASSERT_TRUE(ui.typeText("Reports"));
  ASSERT_TRUE(ui.tapAlertButton("确定"));
  ui.settle();
  auto made = requests("/3/mkdir");
  ASSERT_EQ(made.size(), 1u);
  EXPECT_NE(made[0].fields.find("Reports"), std::string::npos);
  // The new folder appears without a pull to refresh, and ahead of one.txt because folders come
  // before files.
  EXPECT_EQ(rowTitles(*screen->tableView()), (Names{"Reports", "one.txt"}));
  EXPECT_FALSE(svc.findId(user, "/file/Reports").empty());
}

TEST_F(FolderScreenTest, ListScreensKeepLandscapeOff) {
  // Starts from true, so the false read below can only have been set by the screen.
  gAllowLandscape = true;
  auto screen = showFolder("/file");
  EXPECT_FALSE(gAllowLandscape);  // set as it appears
  // The casts give both pointers the common base type that the braced list needs.
  for (platform::ViewController* vc : {static_cast<platform::ViewController*>(screen.get()),
                                       static_cast<platform::ViewController*>(downloads.get())}) {
    // Set again for each controller, as the previous one left it false and would make the last
    // check pass by itself.
    gAllowLandscape = true;
    EXPECT_FALSE(vc->shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation::LandscapeLeft));
    EXPECT_TRUE(vc->shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation::Portrait));
    // Being asked about a rotation also resets the global flag, apart from the answer returned.
    EXPECT_FALSE(gAllowLandscape);
  }
}

// Mend a: names from the service are never paths of their own.
TEST_F(FolderScreenTest, HostileNamesWriteAndRemoveNothingOutsideTheUsersFolder) {
  TestService::FileOptions unchecked;
  unchecked.uncheckedName = true;
  const std::string f = svc.createFolder(user, "/file", "F");
  ASSERT_FALSE(svc.createFolder(user, f, "..", true).empty());
  ASSERT_FALSE(svc.createFolder(user, f, "a/b", true).empty());
  ASSERT_FALSE(svc.createFile(user, f, "../../evil.txt", "evil", unchecked).empty());
  ASSERT_FALSE(svc.createFile(user, f, "../evil.mp4", "evil video", unchecked).empty());
  // One ordinary file goes along as a control, so that a run in which nothing was downloaded at
  // all does not pass.
  ASSERT_FALSE(svc.createFile(user, f, "fine.txt", "fine").empty());
  // Something beside the user's folder that a hostile delete could reach.
  const fs::path outside = home.dir() / "Documents" / "keep.txt";
  platform::FileManager::writeAtomically(outside, "keep");
  // Collects the paths below the test home, leaving out those that start with its Library or tmp
  // folder. Only paths are compared, so a change in a file's content would not show.
  auto snapshot = [&] {
    std::set<std::string> paths;
    for (const auto& e : fs::recursive_directory_iterator(home.dir()))
      if (e.path().string().rfind((home.dir() / "Library").string(), 0) != 0 &&
          e.path().string().rfind((home.dir() / "tmp").string(), 0) != 0)
        paths.insert(e.path().string());
    return paths;
  };
  // Taken before the screen opens, so whatever the listing itself creates is judged as well.
  const auto before = snapshot();

  auto screen = showFolder("/file/F");
  // The names are shown as they are. Protection lies in giving such entries no local path, not in
  // hiding or rewriting them.
  ASSERT_TRUE(showsRows(*screen, {"..", "a/b", "../../evil.txt", "../evil.mp4", "fine.txt"}));
  ASSERT_TRUE(waitFor([&] { return !svc.requestLog().empty(); }));
  // Download every file (the queue runs), delete them (copy and cloud),
  // open-in, and open the two folders.
  for (const char* name : {"../../evil.txt", "../evil.mp4", "fine.txt"}) {
    ASSERT_TRUE(tapRow(*screen, name)) << name;
    // Gives the flying icon time to finish before the next row is tapped.
    ui.advance(0.6);
  }
  // Entries without a local path have to leave the queue too; one that stayed would keep the list
  // from ever becoming empty.
  ASSERT_TRUE(waitFor([&] { return lists->downloadWaitingList()->empty(); }));
  // Hostile files must not be recorded as downloaded, so fine.txt stands alone here.
  EXPECT_EQ(names(lists->downloadList()->snapshot()), Names{"fine.txt"});
  for (const char* name : {"../../evil.txt", "../evil.mp4"}) {
    ASSERT_TRUE(tapRowButton(*screen, name)) << name;
    ASSERT_TRUE(ui.tapSheetButton(localized("rz_vond_svr_sheet_delete"))) << name;
    ui.settle();
    // Deletes the cloud file. For these names any removal of a local copy must not follow the ".."
    // out of the folder.
    ASSERT_TRUE(ui.tapSheetButton(localized("rz_vond_svr_sheet_delete_file"))) << name;
    ui.settle();
  }
  for (const char* name : {"..", "a/b"}) {
    ASSERT_TRUE(tapRow(*screen, name)) << name;
    ui.settle();
    auto pushed = std::dynamic_pointer_cast<VondSvrListViewController>(folderNav->topViewController());
    ASSERT_NE(pushed, nullptr);
    // An empty local folder carries on downwards: localFileOf gives no path when the folder is
    // empty, so entries below this screen get no local file either.
    EXPECT_EQ(pushed->localPath(), "");
    folderNav->popViewController(false);
    ui.settle();
  }
  const auto after = snapshot();
  for (const auto& p : before) EXPECT_TRUE(after.count(p)) << "removed " << p;
  // The closing slash keeps a sibling whose name merely begins like the user's folder from
  // counting as inside it.
  const std::string userFolder = userDir().string() + "/";
  for (const auto& p : after) {
    // Old paths are no concern here, and the user's folder itself lacks the closing slash, so it
    // would fail the prefix test.
    if (before.count(p) || p == userDir().string()) continue;
    // rfind with position 0 can match only at the start, so a result of 0 means that the path
    // begins with the user's folder.
    EXPECT_EQ(p.rfind(userFolder, 0), 0u) << "written outside the user's folder: " << p;
    EXPECT_EQ(p.find("evil"), std::string::npos) << p;
  }
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_TRUE(fs::exists(vondDir() / "file/F/fine.txt"));
}

// Mend b: the row sheet and the delete prompt act on the entry they were
// shown for, even after a listing moved the rows.
TEST_F(FolderScreenTest, ActionsActOnTheEntryTheyWereOfferedFor) {
  const std::string f = svc.findId(user, "/file");
  svc.createFile(user, f, "b.txt", "b");
  svc.createFile(user, f, "c.txt", "c");
  auto screen = showFolder("/file");
  ASSERT_TRUE(showsRows(*screen, {"b.txt", "c.txt"}));
  ASSERT_TRUE(tapRowButton(*screen, "b.txt"));
  ASSERT_TRUE(ui.tapSheetButton(localized("rz_vond_svr_sheet_delete")));
  ui.settle();
  // A listing runs while the prompt is up: a new first row moves b.txt down.
  svc.createFile(user, f, "a.txt", "a");
  // Starts the listing by hand while the delete prompt stays open, so the rows change beneath it.
  screen->refrashFileList(screen->svrFolderId());
  ui.advance(0.1);
  // Makes sure that the rows really moved: b.txt goes from row 0 to row 1. Without that, a delete
  // that remembered the row number would still hit the right file.
  ASSERT_EQ(rowTitles(*screen->tableView()), (Names{"a.txt", "b.txt", "c.txt"}));
  ASSERT_TRUE(ui.tapSheetButton(localized("rz_vond_svr_sheet_delete_file")));
  ui.settle();
  // b.txt was offered, so b.txt went; a.txt, now at b's old row, stays.
  EXPECT_EQ(svc.findId(user, "/file/b.txt"), "");
  EXPECT_FALSE(svc.findId(user, "/file/a.txt").empty());
  EXPECT_EQ(rowTitles(*screen->tableView()), (Names{"a.txt", "c.txt"}));

  // The flying icon too: c.txt is queued although a listing ran meanwhile.
  ASSERT_TRUE(tapRow(*screen, "c.txt"));
  // Added while the icon is in flight. The new file sorts to the front and moves c.txt from row 1
  // to row 2 before it is queued.
  svc.createFile(user, f, "0.txt", "0");
  screen->refrashFileList(screen->svrFolderId());
  ui.advance(0.6);
  auto waiting = lists->downloadWaitingList()->snapshot();
  ASSERT_GE(waiting.size(), 1u);
  // An entry looked up by its old row number would be a.txt here, as 0.txt has pushed each row
  // down by one.
  EXPECT_EQ(waiting[0]->fileName(), "c.txt");
}

// Mend f: a folder named like a picture is a folder.
TEST_F(FolderScreenTest, FolderNamedLikeAPictureIsNoPicture) {
  const std::string f = svc.findId(user, "/file");
  // The name ends like a picture's but the entry is a folder; the type has to win over the
  // extension in sorting, in the picture list and on a tap.
  svc.createFolder(user, f, "z.jpg");
  svc.createFile(user, f, "p.jpg", jpegBytes(20, 20, 40));
  auto screen = showFolder("/file");
  ASSERT_TRUE(showsRows(*screen, {"z.jpg", "p.jpg"}));
  EXPECT_EQ(names(screen->imageList()), Names{"p.jpg"});
  // Tapping the folder opens it.
  ASSERT_TRUE(tapRow(*screen, "z.jpg"));
  ui.settle();
  EXPECT_NE(std::dynamic_pointer_cast<VondSvrListViewController>(folderNav->topViewController()), screen);
}

// Mend g: the calendar year, also in the last days of December.
TEST_F(FolderScreenTest, DatesShowTheCalendarYear) {
  using namespace std::chrono;
  // 31 December 2012, midday UTC: the same day in every time zone within 11 hours.
  const int64_t ms = duration_cast<milliseconds>(sys_days(year(2012) / 12 / 31).time_since_epoch()).count() +
                     12 * 3600 * 1000;
  TestService::FileOptions dated;
  dated.opTime = ms;
  svc.createFile(user, "/file", "old.txt", "old", dated);
  auto screen = showFolder("/file");
  ASSERT_TRUE(showsRows(*screen, {"old.txt"}));
  // This day is a Monday and belongs to ISO week 1 of 2013, so a format using the week-based year
  // would print 2013-12-31. On most other days both years agree and the mistake would go unseen.
  EXPECT_EQ(cellNamed(*screen->tableView(), "old.txt")->dateLabel()->text(), "2012-12-31");
  // Checks the conversion on its own as well; the argument is in milliseconds, here 1356955200000.
  EXPECT_EQ(VondSvrTableCell::dateText(static_cast<uint64_t>(ms)), "2012-12-31");
}

}  // namespace
}  // namespace vond::test
