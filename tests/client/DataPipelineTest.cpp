// The base folders and the transfer pipeline against the local stand-in:
// photos and a video from a temporary photo library uploaded into the two
// upload folders, a download, failures, a camera shot, cancels and pauses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <set>

#include "platform/media/Analytics.h"
#include "tests/client/DataFixture.h"
#include "client/DatabaseManager.h"
#include "platform/core/Digest.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/media/PhotoLibrary.h"

namespace vond::test {
namespace {

namespace fs = std::filesystem;
using platform::FileManager;

class UploadFoldersTest : public DataServiceTest {};

// Creating the manager is what normally asks the service for the upload folders. With an empty
// session ID the log must stay empty and both folder IDs unset, while the local picture path is
// still built because it needs no service.
TEST_F(UploadFoldersTest, NothingIsSentWithoutASession) {
  VondSvrManager::sharedManager().setSessionID("");
  auto lists = DatasourceManager::create();
  EXPECT_TRUE(svc.requestLog().empty());
  EXPECT_FALSE(lists->svrPicFolderId());
  EXPECT_FALSE(lists->svrVideoFolderId());
  EXPECT_EQ(lists->localPicturePath(), (home.userDir() / "vond/picture/iPhonePhoto").string());
}

TEST_F(UploadFoldersTest, UploadFoldersAreMadeOnceAndFoundTheSecondTime) {
  // The picture folder already holds a file, so finding it non-empty must not be mistaken for
  // having the upload folder in it.
  svc.createFile(user, "/picture", "old.jpg", "x");
  auto lists = DatasourceManager::create();
  ASSERT_TRUE(lists->svrPicFolderId());
  ASSERT_TRUE(lists->svrVideoFolderId());
  EXPECT_EQ(*lists->svrPicFolderId(), svc.findId(user, "/picture/iPhonePhoto"));
  EXPECT_EQ(*lists->svrVideoFolderId(), svc.findId(user, "/video/iPhoneVideo"));
  // One mkdir for each upload folder; the parent folders are already there and cost none.
  EXPECT_EQ(requests("/3/mkdir").size(), 2u);

  svc.createFile(user, "/picture/iPhonePhoto", "p1.jpg", "abc");
  svc.createFile(user, "/video/iPhoneVideo", "v1.mov", "abcd");
  // Emptying the log here makes the next mkdir count cover the second initBaseData alone.
  svc.clearLog();
  lists->initBaseData();
  EXPECT_EQ(requests("/3/mkdir").size(), 0u);
  EXPECT_EQ(*lists->svrPicFolderId(), svc.findId(user, "/picture/iPhonePhoto"));
  // The files of both upload folders land in one map keyed by bare file name, each with an empty
  // value.
  EXPECT_EQ(lists->svrAssetDict(), (std::map<std::string, std::string>{{"p1.jpg", ""}, {"v1.mov", ""}}));
}

TEST_F(UploadFoldersTest, HomeFolderMatchesIgnoringCaseAndAMissingOneIsLeftAlone) {
  auto& svr = VondSvrManager::sharedManager();
  // The rename leaves a folder that differs from the expected name only in case. The video folder
  // is deleted and a plain file takes its name below, so a match on the name alone would pick
  // something that is not a folder.
  ASSERT_TRUE(svr.renameSvrProc(svc.findId(user, "/picture"), "Picture", 0));
  ASSERT_TRUE(svr.deleteSvrProc(svc.findId(user, "/video"), 0));
  svc.createFile(user, "/", "video", "a file, not a folder");
  svc.clearLog();
  auto lists = DatasourceManager::create();
  ASSERT_TRUE(lists->svrPicFolderId());
  EXPECT_EQ(*lists->svrPicFolderId(), svc.findId(user, "/Picture/iPhonePhoto"));
  EXPECT_FALSE(lists->svrVideoFolderId());
  // The single mkdir is the one for iPhonePhoto under the renamed folder. A missing home folder is
  // not recreated, so there is none for video.
  EXPECT_EQ(requests("/3/mkdir").size(), 1u);
  // The root, Picture, and the new folder's contents: no listing under "video".
  EXPECT_EQ(requests("/3/list").size(), 3u);
}

// Fixture for the transfer tests: `lists` is installed as the shared manager with both upload
// folders resolved, and the helpers build assets and items against it. The tests drive each item
// by hand through copy, begin and finish, in place of the running queue.
class TransferPipelineTest : public DataServiceTest {
 protected:
  void SetUp() override {
    DataServiceTest::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so without this check the
    // code below would run on a half-built fixture.
    if (HasFatalFailure()) return;
    lists = DatasourceManager::create();
    DatasourceManager::setSharedManager(lists);
    // queuedUpload dereferences these two optionals unchecked, so a test must not start unless
    // both are set.
    ASSERT_TRUE(lists->svrPicFolderId());
    ASSERT_TRUE(lists->svrVideoFolderId());
    svc.clearLog();
  }

  // An asset of the temporary photo library, as the pickers hand it over.
  platform::PhotoAssetPtr addAsset(const std::string& name, const std::string& bytes) {
    // The file has to be in the album before the library below is asked for it; the folder name
    // must stay the same as the one assetUrl puts into the asset ID.
    FileManager::writeAtomically(home.photos() / "Album" / name, bytes);
    platform::PhotoLibrary library;
    // The lookup is repeated up to 50 times and the first hit wins. Null comes back when none
    // succeeds, so callers assert on the result.
    for (int i = 0; i < 50; ++i)
      if (auto a = library.assetForURLNow(assetUrl(name))) return a;
    return nullptr;
  }
  static std::string assetUrl(const std::string& name) {
    // Drops the leading dot, so "p1.jpg" gives "jpg" and then "JPG" after the loop. The name must
    // have an extension: on an empty one substr(1) throws std::out_of_range.
    std::string ext = fs::path(name).extension().string().substr(1);
    // toupper is undefined for negative values other than EOF, hence the cast to unsigned char
    // first.
    for (auto& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return "assets-library://asset/asset." + ext + "?id=" + platform::PhotoLibrary::assetIdForRelativePath("Album/" + name) +
           "&ext=" + ext;
  }

  // Fills in an item as a queued upload but writes no file. With a URL, saveFile makes the waiting
  // copy; without one, the test writes that copy itself and moves the state to
  // TransferStateReadyToUpload before beginUpload.
  LocalFileItemPtr queuedUpload(const std::string& name, bool video, std::optional<std::string> url) {
    const std::string local = video ? lists->localVideoPath() : lists->localPicturePath();
    auto it = LocalFileItem::initWithLocalPath(local);
    it->setFileName(name);
    it->setFileParentID(*(video ? lists->svrVideoFolderId() : lists->svrPicFolderId()));
    it->setFileSavePath(local + "/" + name);
    // The ID is derived from the save path, so the path must be set first. finishUpload later uses
    // this ID to delete the row from the waiting table.
    it->setLocalID(LocalFileItem::generateLocalIDWithPath(it->fileSavePath()));
    // The waiting copy is named by the bare file name, so two items with the same name in one test
    // would share a copy.
    it->setFileWaitUploadPath((home.waitingDir() / name).string());
    it->setStrAssetUrl(std::move(url));
    it->setUploadType(TransferStateQueuedUpload);
    return it;
  }

  // True once the item is done, failed or cancelled, false if runUntil gives up first. It looks
  // only at the current state, so an item that is tried again must have left its old end state
  // before this is called.
  bool settled(const LocalFileItemPtr& it) {
    return runUntil([&] {
      int s = it->uploadType();
      return s == TransferStateDone || s == TransferStateFailed || s == TransferStateCancelled;
    });
  }

  // The queue's finishing step of a done upload.
  void finishUpload(const LocalFileItemPtr& it) {
    it->saveOriFile();
    it->saveImageThumb();
    DatabaseManager db;
    // The history row is written before the waiting row is removed, so at no point between the two
    // calls is the item absent from both tables.
    db.insertUploadFileItem(*it);
    db.removeFromWaitingTableByFileId(it->localID());
    lists->insertToUploadList(it);
  }

  // Maps each name in a service folder to its record. A listing that fails gives an empty map,
  // just like an empty folder, and of two records with the same name the later one stays.
  std::map<std::string, std::shared_ptr<const FileInfo3>> listing(const std::string& folderId) {
    std::map<std::string, std::shared_ptr<const FileInfo3>> out;
    if (auto records = VondSvrManager::sharedManager().listSvrRecords(folderId, 0))
      for (const auto& r : *records) out[r->name()] = r;
    return out;
  }

  std::shared_ptr<DatasourceManager> lists;
};

TEST_F(TransferPipelineTest, PhotosAndAVideoFromTheLibraryEndUpOnTheService) {
  std::string video(300000, '\0');
  // As 7 and 256 share no factor, each run of 256 bytes holds every value once: index 36 gives
  // 252, index 37 gives 259 % 256 = 3. Lost or swapped bytes therefore show up in the comparison,
  // which a constant fill would hide.
  for (size_t i = 0; i < video.size(); ++i) video[i] = static_cast<char>(i * 7 % 256);
  struct Pick {
    std::string name;
    bool video;
    std::string bytes;
  } picks[] = {{"p1.jpg", false, jpegBytes(64, 48, 10)},
               {"p2.jpg", false, jpegBytes(80, 60, 120)},
               {"p3.png", false, ""},
               {"clip.mp4", true, video}};
  {
    // The PNG is made by decoding a generated JPEG and encoding it again, which is why its entry
    // in the table starts out empty.
    auto png = platform::Image::decode(jpegBytes(32, 32, 200)).pngData();
    picks[2].bytes = png;
  }
  std::vector<LocalFileItemPtr> items;
  {
    DatabaseManager db;
    for (const auto& p : picks) {
      auto a = addAsset(p.name, p.bytes);
      ASSERT_TRUE(a) << p.name;
      auto it = queuedUpload(p.name, p.video, a->url());
      it->setAsset(a);
      // Each item goes into both the waiting table and the waiting list: the list feeds the loop
      // below, and the table must be empty again at the end.
      EXPECT_TRUE(db.insertWaitUploadFileItem(*it));
      lists->uploadWaitingList()->append(it);
      items.push_back(it);
    }
  }
  // The queue works on the head: copy, begin, finish.
  for (size_t n = 0; n < items.size(); ++n) {
    // Each pass takes the head and removes it at its end, so the items come up in the order they
    // were appended. Without that removal the same item would be handled four times.
    auto it = *lists->uploadWaitingList()->front();
    it->saveFile();
    // This wait ends as soon as the state moves on or the saving stops, whichever is first. The
    // next one waits for the saving flag itself, because the state may change while the flag is
    // still set.
    ASSERT_TRUE(runUntil([&] { return it->uploadType() != TransferStateQueuedUpload || !it->isSavingFile(); }));
    ASSERT_TRUE(runUntil([&] { return !it->isSavingFile(); }));
    ASSERT_EQ(it->uploadType(), TransferStateReadyToUpload) << it->fileName();
    const bool isVideo = it->fileName() == "clip.mp4";
    // Copying alone already counts as progress: a tenth for a video, a hundredth for a photo.
    EXPECT_NEAR(it->progress(), isVideo ? 0.1f : 0.01f, 1e-6);
    // These bytes are the reference for the hash and size on the service. They are read before
    // finishUpload, and for the video they are also compared with the picked bytes.
    auto copy = FileManager::readFile(it->fileWaitUploadPath());
    ASSERT_TRUE(copy);
    if (isVideo) {
      EXPECT_EQ(*copy, video);
    }
    it->beginUpload();
    // Checked before the run loop gets another turn, so beginUpload has to set this state itself
    // and not leave it to a later callback.
    EXPECT_EQ(it->uploadType(), TransferStateUploading);
    ASSERT_TRUE(settled(it));
    ASSERT_EQ(it->uploadType(), TransferStateDone) << it->fileName();
    EXPECT_FLOAT_EQ(it->progress(), 1.f);
    auto onService = listing(*(isVideo ? lists->svrVideoFolderId() : lists->svrPicFolderId()));
    // The ASSERT also guards the lookups below: operator[] on a missing name would insert a null
    // record and then dereference it.
    ASSERT_TRUE(onService.count(it->fileName())) << it->fileName();
    EXPECT_EQ(onService[it->fileName()]->hash(), platform::md5Hex(*copy));
    EXPECT_EQ(static_cast<size_t>(onService[it->fileName()]->fsize()), copy->size());
    ASSERT_TRUE(it->uploadedFileInfo());
    EXPECT_EQ(it->uploadedFileInfo()->name(), it->fileName());
    EXPECT_TRUE(lists->hasAssetDictKey(it->fileName()));
    finishUpload(it);
    lists->uploadWaitingList()->remove(it);
    if (isVideo) {
      // readFile returns an optional, so a missing file compares unequal here and fails the check
      // without a separate test.
      EXPECT_EQ(FileManager::readFile(it->fileSavePath()), video);
    } else {
      // A photo is only required to decode and to have a thumbnail, not to match the picked bytes.
      EXPECT_TRUE(platform::Image::fromFile(it->fileSavePath()));
      EXPECT_TRUE(fs::exists(*it->thumbPath()));
    }
  }
  // The database is opened afresh, so the counts come from what finishUpload stored: four history
  // rows and no waiting ones.
  DatabaseManager db;
  std::vector<LocalFileItemPtr> history, waiting;
  db.getUploadFileList(history);
  db.getWaitUploadList(waiting);
  EXPECT_EQ(history.size(), 4u);
  EXPECT_TRUE(waiting.empty());
}

TEST_F(TransferPipelineTest, DownloadEndsDoneWithOneNotification) {
  const std::string body(200000, 'q');
  svc.createFile(user, "/document", "report.txt", body);
  auto entries = VondSvrManager::sharedManager().listSvrProc<LocalFileItem>(
      svc.findId(user, "/document"), 0, (home.userDir() / "vond/document").string());
  ASSERT_TRUE(entries);
  LocalFileItemPtr it;
  for (auto& e : *entries)
    if (e->fileName() == "report.txt") it = e;
  ASSERT_TRUE(it);
  // The listing is given only a local folder, so the full save path is set here before the
  // download starts.
  it->setFileSavePath(it->localPath() + "/report.txt");
  it->setUploadType(TransferStateQueuedDownload);
  std::atomic<int> posted{0};
  auto token = platform::NotificationCenter::defaultCenter().addObserver(
      kNotificationDownloadSuccess, nullptr, [&](const platform::Notification&) { ++posted; });
  it->beginDownload();
  EXPECT_EQ(it->uploadType(), TransferStateDownloading);
  EXPECT_TRUE(it->isDown());
  ASSERT_TRUE(settled(it));
  // The item may settle before its notifications are all delivered. The extra time lets a surplus
  // one arrive and spoil the count of one.
  platform::RunLoop::main().runFor(0.2);
  // The observer captures `posted` by reference, so it is removed before that variable goes out of
  // scope.
  platform::NotificationCenter::defaultCenter().removeObserver(token);
  EXPECT_EQ(it->uploadType(), TransferStateDone);
  EXPECT_EQ(posted.load(), 1);
  EXPECT_EQ(FileManager::readFile(it->fileSavePath()), body);
  EXPECT_FLOAT_EQ(it->progress(), 1.f);
}

// An item without a local folder fails its download at once and writes
// nothing, not even into the process's current folder.
// Every path below `top` whose name holds `part`; folders that other tests
// remove meanwhile are passed over.
std::set<std::string> findNamed(const fs::path& top, const std::string& part) {
  // An ordered set lets two snapshots be compared with ==, whatever order the folders were read
  // in.
  std::set<std::string> out;
  std::vector<fs::path> todo{top};
  while (!todo.empty()) {
    const fs::path dir = todo.back();
    todo.pop_back();
    std::error_code ec;
    // The error_code overloads keep a folder that vanishes in mid-scan from throwing; the error
    // ends that folder's loop and the next one on the stack is taken.
    for (fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
         it.increment(ec)) {
      if (it->path().filename().string().find(part) != std::string::npos) out.insert(it->path().string());
      // Kept apart from `ec`, so an entry whose type cannot be read is not descended into but does
      // not end the scan of its folder. Symbolic links are skipped too, which keeps a link cycle
      // from looping forever.
      std::error_code kind;
      if (it->is_directory(kind) && !it->is_symlink(kind)) todo.push_back(it->path());
    }
  }
  return out;
}

TEST_F(TransferPipelineTest, DownloadOfAnItemWithoutALocalFolderFailsAndWritesNothing) {
  // The process ID keeps files of a parallel run in the shared temporary folder from matching the
  // search.
  const std::string name = "nowhere-" + std::to_string(::getpid()) + ".txt";
  svc.createFile(user, "/document", name, std::string(5000, 'n'));
  auto entries = VondSvrManager::sharedManager().listSvrProc<LocalFileItem>(svc.findId(user, "/document"), 0, "");
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 1u);
  auto it = entries->front();
  ASSERT_EQ(it->localPath(), "");
  ASSERT_EQ(it->fileSavePath(), "");
  it->setUploadType(TransferStateQueuedDownload);

  // A folder of its own as the current folder, where a relative path would land.
  std::string tmpl = (fs::temp_directory_path() / "vond-cwd-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so it needs a writable buffer, and `tmpl` holds
  // the real folder name afterwards.
  ASSERT_TRUE(mkdtemp(tmpl.data()));
  const fs::path cwd(tmpl), oldCwd = fs::current_path();
  fs::current_path(cwd);
  auto tree = [](const fs::path& top) {
    std::vector<std::string> out;
    for (auto& e : fs::recursive_directory_iterator(top)) out.push_back(e.path().string());
    std::sort(out.begin(), out.end());
    return out;
  };
  ASSERT_TRUE(tree(cwd).empty());
  const auto before = findNamed(fs::temp_directory_path(), name);  // the stand-in's own copy, if any
  std::vector<std::string> lines;
  platform::setLogSink([&](const std::string& l) { lines.push_back(l); });
  svc.clearLog();
  it->beginDownload();
  // The outcome is stored and asserted only after the clean-up below. An ASSERT here would return
  // with the log sink still writing to the local `lines` and the process still in the temporary
  // folder.
  const bool ended = settled(it);
  platform::setLogSink(nullptr);
  fs::current_path(oldCwd);
  ASSERT_TRUE(ended);
  EXPECT_EQ(it->uploadType(), TransferStateFailed);
  EXPECT_TRUE(tree(cwd).empty());
  EXPECT_EQ(findNamed(fs::temp_directory_path(), name), before);
  for (const auto& p : tree(home.dir())) EXPECT_EQ(p.find(name), std::string::npos) << p;
  // The failure must come before the service is asked to open the file, so there is no openread
  // request at all.
  EXPECT_TRUE(requests("/3/openread").empty());
  bool said = false;
  for (const auto& l : lines) said = said || l.find(name) != std::string::npos;
  EXPECT_TRUE(said);
  fs::remove_all(cwd);
}

// A failed download's state and analytics label come from its own requests,
// never from the code an earlier request left in the service client.
TEST_F(TransferPipelineTest, FailedDownloadIsJudgedByItsOwnRequests) {
  struct Row {
    const char* path;
    TestService::Fault fault;
    int value;
    int state;
    const char* label;
  } rows[] = {
      {"/read", TestService::Fault::Status, 500, TransferStateFailed, "1"},      // no code of its own: "no reply"
      {"/openread", TestService::Fault::Code, 5, TransferStateFailed, "5"},      // its open's own code
      {"/openread", TestService::Fault::Code, 60000, TransferStateCancelled, "60000"},
      {"/closefile", TestService::Fault::Code, 7, TransferStateFailed, "7"},    // its close's own code
  };
  svc.createFile(user, "/document", "gone.txt", std::string(5000, 'g'));
  const std::string folder = (home.userDir() / "vond/document").string();
  const fs::path log = platform::Analytics::shared().logFile();
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.path) + " " + row.label);
    // A new listing per row gives a new item, so no state or error is carried over from the row
    // before.
    auto entries = VondSvrManager::sharedManager().listSvrProc<LocalFileItem>(svc.findId(user, "/document"), 0, folder);
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 1u);
    auto it = entries->front();
    it->setFileSavePath(folder + "/gone.txt");
    it->setUploadType(TransferStateQueuedDownload);
    svc.clearFaults();
    ASSERT_TRUE(svc.injectFault(row.path, row.fault, row.value));
    // Remembers the log's length, with a missing log counting as zero, so that the substr below
    // yields only the text this row added.
    const size_t before = FileManager::readFile(log).value_or("").size();
    VondSvrManager::sharedManager().setErrCode(4242);  // another request's code
    it->beginDownload();
    ASSERT_TRUE(settled(it));
    platform::RunLoop::main().runFor(0.2);
    EXPECT_EQ(it->uploadType(), row.state);
    const std::string added = FileManager::readFile(log).value_or("").substr(before);
    // The closing quote is part of the pattern, so label "5" does not match "500", nor "1" a
    // longer code that begins with it.
    const std::string labelled = std::string("\"name\":\"download\",\"label\":\"") + row.label + "\"";
    EXPECT_NE(added.find(labelled), std::string::npos) << added;
    EXPECT_EQ(added.find("4242"), std::string::npos) << added;
  }
}

// A failed upload's analytics label is its own failing step's code, "1" when
// that step brought none: an upload that fails at the block node without a
// decodable "Vond-Ret" header is never labelled with the code an earlier
// request (its own query, or any other) left in the service client.
TEST_F(TransferPipelineTest, FailedUploadIsLabelledByItsOwnFailingStep) {
  // There is no state column as in the download table, because each of these rows must end in
  // TransferStateFailed.
  struct Row {
    const char* path;
    TestService::Fault fault;
    int value;
    const char* label;
  } rows[] = {
      {"/write", TestService::Fault::RetMissing, 0, "1"},
      {"/write", TestService::Fault::RetGarbage, 0, "1"},
      {"/closefile", TestService::Fault::Code, 5, "5"},
  };
  const fs::path log = platform::Analytics::shared().logFile();
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.path) + " " + row.label);
    // The counter gives label0.bin, label1.bin and label2.bin, so each row has its own local ID
    // and its own waiting copy.
    auto it = queuedUpload("label" + std::to_string(n++) + ".bin", false, std::nullopt);
    fs::create_directories(home.waitingDir());
    FileManager::writeAtomically(it->fileWaitUploadPath(), std::string(20000, 'u'));
    it->setUploadType(TransferStateReadyToUpload);
    svc.clearFaults();
    ASSERT_TRUE(svc.injectFault(row.path, row.fault, row.value));
    const size_t before = FileManager::readFile(log).value_or("").size();
    VondSvrManager::sharedManager().setErrCode(4242);  // another request's code
    it->beginUpload();
    ASSERT_TRUE(settled(it));
    platform::RunLoop::main().runFor(0.2);
    EXPECT_EQ(it->uploadType(), TransferStateFailed);
    const std::string added = FileManager::readFile(log).value_or("").substr(before);
    const std::string labelled = std::string("\"name\":\"upload\",\"label\":\"") + row.label + "\"";
    EXPECT_NE(added.find(labelled), std::string::npos) << added;
    EXPECT_EQ(added.find("\"label\":\"0\""), std::string::npos) << added;  // the query's code
    EXPECT_EQ(added.find("4242"), std::string::npos) << added;
  }
}

TEST_F(TransferPipelineTest, FailedUploadEndsFailedAndAlreadyThereEndsDone) {
  auto a = addAsset("f.jpg", jpegBytes(16, 16, 1));
  ASSERT_TRUE(a);
  auto it = queuedUpload("f.jpg", false, a->url());
  it->saveFile();
  ASSERT_TRUE(runUntil([&] { return it->uploadType() == TransferStateReadyToUpload && !it->isSavingFile(); }));
  ASSERT_TRUE(svc.injectFault("/openwrite", TestService::Fault::Code, 5));
  it->beginUpload();
  ASSERT_TRUE(settled(it));
  EXPECT_EQ(it->uploadType(), TransferStateFailed);

  // The service answers 2002 to this very upload: counts as done.
  ASSERT_TRUE(svc.injectFault("/openwrite", TestService::Fault::Code, 2002));
  // The second try starts from the ready state and reuses the waiting copy of the first; saveFile
  // is not called again.
  it->setUploadType(TransferStateReadyToUpload);
  it->beginUpload();
  ASSERT_TRUE(settled(it));
  EXPECT_EQ(it->uploadType(), TransferStateDone);
}

TEST_F(TransferPipelineTest, FailedCameraShotGoesToTheSavedPhotosAlbum) {
  auto it = queuedUpload("shot.jpg", false, std::nullopt);
  // This flag changes how a failure ends: the shot is moved to the photo library and the item
  // becomes cancelled, while the same closefile fault on an ordinary upload gives
  // TransferStateFailed.
  it->setIsCameraUploadFile(true);
  fs::create_directories(home.waitingDir());
  FileManager::writeAtomically(it->fileWaitUploadPath(), jpegBytes(40, 30, 99));
  it->setUploadType(TransferStateReadyToUpload);
  ASSERT_TRUE(svc.injectFault("/closefile", TestService::Fault::Code, 5));
  it->beginUpload();
  ASSERT_TRUE(settled(it));
  EXPECT_EQ(it->uploadType(), TransferStateCancelled);
  const fs::path album = home.photos() / platform::PhotoLibrary::kSavedPhotosAlbumName;
  ASSERT_TRUE(fs::is_directory(album));
  EXPECT_EQ(FileManager::contentsOfDirectory(album).size(), 1u);
}

TEST_F(TransferPipelineTest, CancelledUploadStaysCancelledWhenItsLateResultArrives) {
  auto it = queuedUpload("big.bin", false, std::nullopt);
  fs::create_directories(home.waitingDir());
  FileManager::writeAtomically(it->fileWaitUploadPath(), std::string(100000, 'b'));
  it->setUploadType(TransferStateReadyToUpload);
  // The stall holds the upload open long enough for the cancel to meet a request that is really
  // running.
  ASSERT_TRUE(svc.injectFault("/write", TestService::Fault::Stall, 3000));
  it->beginUpload();
  ASSERT_TRUE(runUntil([] { return VondSvrManager::sharedManager().formRequest() != nullptr; }, 10));
  it->stopRequest();
  it->setUploadType(TransferStateCancelled);  // the user's cancel
  // Waits until the client is idle, and then a little longer, so that the late result has had its
  // chance to overwrite the state before it is checked.
  ASSERT_TRUE(runUntil([] { return !VondSvrManager::sharedManager().isInDownOrUploadProcess(); }));
  platform::RunLoop::main().runFor(0.2);
  EXPECT_EQ(it->uploadType(), TransferStateCancelled);
}

// The user's cancel wins over a result that was already on its way: the
// state stays 8 and a body that still arrived is removed.
TEST_F(TransferPipelineTest, CancelledDownloadStaysCancelledWhateverResultArrivesLate) {
  const fs::path folder = home.userDir() / "vond/document";
  fs::create_directories(folder);
  // No request runs here. The state is set by hand to look like a running download, and each
  // result is then fed straight into readRequestDidFinish after the cancel.
  for (int result : {TransferResultSucceeded, TransferResultFailed, TransferResultCancelled}) {
    SCOPED_TRACE(result);
    auto it = LocalFileItem::initWithLocalPath(folder.string());
    it->setFileName("late.txt");
    it->setFileSavePath((folder / "late.txt").string());
    it->setUploadType(TransferStateDownloading);
    it->setIsDown(true);
    FileManager::writeAtomically(it->fileSavePath(), "arrived anyway");
    std::atomic<int> posted{0};
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        kNotificationDownloadSuccess, nullptr, [&](const platform::Notification&) { ++posted; });
    it->stopRequest();
    it->setUploadType(TransferStateCancelled);
    it->readRequestDidFinish(result);
    platform::NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(it->uploadType(), TransferStateCancelled);
    EXPECT_EQ(posted.load(), 0);
    // Only a success that comes too late removes the body. After the other two results the file
    // written above is still there, so the next line deletes it before the next pass.
    EXPECT_EQ(fs::exists(it->fileSavePath()), result != TransferResultSucceeded);
    fs::remove(it->fileSavePath());
  }
}

TEST_F(TransferPipelineTest, BackgroundPausesTheRunningDownloadAndForegroundQueuesItAgain) {
  const std::string body(100000, 'd');
  svc.createFile(user, "/document", "paused.txt", body);
  const std::string folder = (home.userDir() / "vond/document").string();
  auto entries = VondSvrManager::sharedManager().listSvrProc<LocalFileItem>(svc.findId(user, "/document"), 0, folder);
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 1u);
  auto it = entries->front();
  it->setFileSavePath(folder + "/paused.txt");
  it->setUploadType(TransferStateQueuedDownload);
  lists->downloadWaitingList()->append(it);
  ASSERT_TRUE(svc.injectFault("/read", TestService::Fault::Stall, 1500));
  it->beginDownload();
  // The pause is tested only once the client holds a live request; calling it sooner could find
  // nothing to stop.
  ASSERT_TRUE(runUntil([] { return VondSvrManager::sharedManager().httpRequest() != nullptr; }, 10));
  ASSERT_EQ(it->uploadType(), TransferStateDownloading);
  lists->endUpdateDownloadDatasource();
  ASSERT_TRUE(runUntil([] { return !VondSvrManager::sharedManager().isInDownOrUploadProcess(); }));
  platform::RunLoop::main().runFor(0.2);
  // A pause must stay distinct from the user's cancel, since a cancelled item would not be
  // expected back in the queue. No partial file may be left behind either.
  EXPECT_NE(it->uploadType(), TransferStateCancelled);
  EXPECT_FALSE(fs::exists(it->fileSavePath()));
  lists->beginUpdateDownloadDatasource();
  EXPECT_EQ(it->uploadType(), TransferStateQueuedDownload);
  // The stall is lifted before the second try, which must then deliver the whole body and not just
  // the rest of it.
  svc.clearFaults();
  it->beginDownload();
  ASSERT_TRUE(settled(it));
  EXPECT_EQ(it->uploadType(), TransferStateDone);
  EXPECT_EQ(FileManager::readFile(it->fileSavePath()), body);
}

TEST_F(TransferPipelineTest, BackgroundPausesTheRunningUploadAndForegroundQueuesItAgain) {
  auto it = queuedUpload("pause.bin", false, std::nullopt);
  fs::create_directories(home.waitingDir());
  FileManager::writeAtomically(it->fileWaitUploadPath(), std::string(100000, 'p'));
  it->setUploadType(TransferStateReadyToUpload);
  // The item has to be in the waiting list, as the pause and resume calls on `lists` take no item
  // and can reach it only from there.
  lists->uploadWaitingList()->append(it);
  ASSERT_TRUE(svc.injectFault("/write", TestService::Fault::Stall, 3000));
  it->beginUpload();
  // Waits on formRequest, the upload's counterpart to the httpRequest used in the download test,
  // so the pause hits a request in flight.
  ASSERT_TRUE(runUntil([] { return VondSvrManager::sharedManager().formRequest() != nullptr; }, 10));
  lists->endUpdateUploadDatasource();
  ASSERT_TRUE(runUntil([] { return !VondSvrManager::sharedManager().isInDownOrUploadProcess(); }));
  platform::RunLoop::main().runFor(0.2);
  EXPECT_NE(it->uploadType(), TransferStateCancelled);
  lists->beginUpdateUploadDatasource();
  // No asset URL, but its copy is there: it goes on from the copy.
  EXPECT_EQ(it->uploadType(), TransferStateReadyToUpload);
  svc.clearFaults();
  it->beginUpload();
  ASSERT_TRUE(settled(it));
  EXPECT_EQ(it->uploadType(), TransferStateDone);
}

}  // namespace
}  // namespace vond::test
