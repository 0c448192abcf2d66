// The file item's record, local id, thumbnail path and progress rules, and
// the transfer lists without the service: loaders, resets, list changes.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "platform/core/WorkerThread.h"
#include "tests/client/DataFixture.h"
#include "client/DatabaseManager.h"
#include "platform/core/Digest.h"
#include "client/VondGlobalsCls.h"
#include "client/VondSvrManager.h"
#include "appsvr.msg.h"

namespace vond::test {
namespace {

namespace fs = std::filesystem;

TEST(LocalFileItemTest, LocalIdIsTheLowercaseMd5OfThePathAsWritten) {
  EXPECT_FALSE(LocalFileItem::generateLocalIDWithPath(std::optional<std::string>()));
  const std::string id = LocalFileItem::generateLocalIDWithPath(std::string("/a/b.jpg"));
  EXPECT_EQ(id, platform::md5Hex("/a/b.jpg"));
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(id, LocalFileItem::generateLocalIDWithPath(std::string("/a/B.jpg")));
  EXPECT_NE(id, LocalFileItem::generateLocalIDWithPath(std::string("/a/b.jpg/")));
}

TEST(LocalFileItemTest, InitialisersAndRecordMapping) {
  auto plain = LocalFileItem::create();
  EXPECT_EQ(plain->logType(), 0);
  EXPECT_EQ(plain->localPath(), "");
  auto listed = LocalFileItem::initWithLocalPath("/l");
  EXPECT_EQ(listed->logType(), LogTypeUpload);
  EXPECT_EQ(listed->uploadType(), 0);
  EXPECT_EQ(listed->localPath(), "/l");

  auto record = FileInfo3::builder().setId("i").setParentId("p").setHash("h").setName("a.JPG").setFsize(7)
                    .setType("f").setOpTime(1300000000123).setProp(0x100).build();
  auto a = LocalFileItem::initWithLocalPath("/l");
  auto b = LocalFileItem::initWithLocalPath("/l");
  a->refreshFromFileInfo3(*record);
  b->refreshFromFileInfo3(*record);
  EXPECT_EQ(a->fileID(), "i");
  EXPECT_EQ(a->fileParentID(), "p");
  EXPECT_EQ(a->fileHash(), "h");
  EXPECT_EQ(a->fileName(), "a.JPG");
  EXPECT_EQ(a->fileSize(), 7u);
  EXPECT_EQ(a->type(), "f");
  EXPECT_EQ(a->fileModifyTime(), 1300000000123u);
  EXPECT_EQ(a->prop(), 0x100);
  EXPECT_EQ(a->fileType(), FILE_TYPE_IMAGE);
  // Identity only: the same record makes two different items.
  ItemList list;
  list.append(a);
  EXPECT_TRUE(list.contains(a));
  EXPECT_FALSE(list.contains(b));

  auto empty = LocalFileItem::create();
  empty->refreshFromFileInfo3(*FileInfo3::builder().setId("x").build());
  EXPECT_EQ(empty->fileName(), "");
  EXPECT_EQ(empty->fileType(), 0);
}

// Every field of an item, as text, for comparing two items.
std::vector<std::string> fieldsOf(const LocalFileItem& it) {
  return {it.fileID(), it.localID(), it.fileName(), it.fileParentID(), it.fileHash(), it.fileSavePath(),
          it.fileWaitUploadPath(), it.type(), it.localPath(), std::to_string(it.fileSize()),
          std::to_string(it.fileModifyTime()), std::to_string(it.logType()), std::to_string(it.prop()),
          std::to_string(it.uploadType()), std::to_string(it.isDown()), std::to_string(it.statues()),
          std::to_string(it.partitionID()), std::to_string(it.fileType()), std::to_string(it.retryCount())};
}

// The listing's factory gives the item that initWithLocalPath and
// refreshFromFileInfo3 give, for records with no texts, short ones, texts
// longer than the room a plain item starts with, and no local folder.
TEST(LocalFileItemTest, AnItemMadeFromItsRecordEqualsOneRefreshedFromIt) {
  const std::string longText(700, 'x');
  struct Case {
    std::shared_ptr<const FileInfo3> record;
    std::string localPath;
  } cases[] = {
      {FileInfo3::builder().build(), "/l"},
      {FileInfo3::builder().setId("i").setParentId("p").setHash("h").setName("照片 1.JPG").setFsize(7)
           .setType("f").setOpTime(1300000000123).setProp(0x100).build(),
       "/home/u/Documents/u/vond/picture"},
      {FileInfo3::builder().setId(std::string(32, 'a')).setName(longText + ".mp4").setType("f").build(), ""},
      {FileInfo3::builder().setName("d").setType("d").setFsize(int64_t{1} << 40).build(), longText},
  };
  for (const auto& c : cases) {
    auto made = LocalFileItem::fromFileInfo3(c.localPath, c.record);
    auto refreshed = LocalFileItem::initWithLocalPath(c.localPath);
    refreshed->refreshFromFileInfo3(*c.record);
    EXPECT_EQ(fieldsOf(*made), fieldsOf(*refreshed)) << c.record->name();
    EXPECT_EQ(made->shared_from_this(), made);  // the pipeline holds items through it
  }
}

// A listing's records move into its items only when nothing else holds the
// list; either way the items are the same.
TEST(LocalFileItemTest, ItemsOfAListingTakeItsRecordsOnlyWhenNoOneElseHoldsThem) {
  auto b = ListResponse::builder();
  b.setErrorBuilder(Error::builder().setCode(0));
  for (int i = 0; i < 3; ++i)
    b.addFileList(FileInfo3::builder().setId(std::string(20, 'a') + std::to_string(i)).setName(std::to_string(i) + ".jpg")
                      .setType("f").setFsize(i).build());
  const std::string bytes = b.build()->data();
  const auto listOf = [&] {
    auto reply = ListResponse::parseFromData(bytes);
    const auto* list = reply->fileListList();
    return std::shared_ptr<const VondSvrManager::Records>(std::move(reply), list);
  };
  const auto namesOf = [](const std::vector<LocalFileItemPtr>& items) {
    std::vector<std::string> out;
    for (const auto& it : items) out.push_back(it->fileID() + "/" + it->fileName() + "/" + it->localPath());
    return out;
  };

  auto shared = listOf();
  const auto kept = shared;  // someone else holds the list: copied
  const auto fromShared = namesOf(VondSvrManager::itemsOfRecords(std::move(shared), "/l"));
  for (const auto& record : *kept) EXPECT_NE(record, nullptr);

  auto alone = listOf();
  const auto fromAlone = namesOf(VondSvrManager::itemsOfRecords(std::move(alone), "/l"));
  EXPECT_EQ(fromAlone, fromShared);
  EXPECT_EQ(fromAlone.size(), 3u);
  EXPECT_EQ(fromAlone[2], std::string(20, 'a') + "2/2.jpg//l");
  EXPECT_TRUE(VondSvrManager::itemsOfRecords(std::shared_ptr<const VondSvrManager::Records>(), "/l").empty());
}

// An item made from a record reads the record's texts until a text is set,
// it is refreshed or it becomes a transfer; from then on it holds copies and
// no longer keeps the record (and with it the decoded listing).
TEST(LocalFileItemTest, AnItemLetsItsRecordGoOnceItChangesOrBecomesATransfer) {
  auto recordOf = [] {
    return std::shared_ptr<const FileInfo3>(FileInfo3::builder().setId(std::string(40, 'i')).setParentId("p")
                                                .setHash("h").setName("clip.MOV").setType("f").build());
  };
  const std::function<void(LocalFileItem&)> changes[] = {
      [](LocalFileItem& it) { it.setUploadType(TransferStateQueuedDownload); },
      [](LocalFileItem& it) { it.setFileSavePath("/s/clip.MOV"); },
      [](LocalFileItem& it) { it.setFileName("renamed.jpg"); },
      [&](LocalFileItem& it) { it.refreshFromFileInfo3(*recordOf()); },
  };
  for (size_t k = 0; k < std::size(changes); ++k) {
    std::shared_ptr<const FileInfo3> record = recordOf();
    const std::weak_ptr<const FileInfo3> watch = record;
    auto item = LocalFileItem::fromFileInfo3("/l", std::move(record));
    const auto before = fieldsOf(*item);
    EXPECT_FALSE(watch.expired()) << k;
    changes[k](*item);
    EXPECT_TRUE(watch.expired()) << k;
    // The texts the change did not set are kept; a rename keeps the kind it had.
    EXPECT_EQ(item->fileType(), FILE_TYPE_VIDEO) << k;
    EXPECT_EQ(item->fileID(), before[0]) << k;
    EXPECT_EQ(item->fileParentID(), "p") << k;
    EXPECT_EQ(item->localPath(), "/l") << k;
  }
}

// The nine texts share one buffer: every setter, in any order, with texts
// that shrink, grow past the room the item has for them and come back, leaves
// each text as last set; for an item with the room of a plain one and for
// one made from a record, which has room for exactly its texts.
TEST(LocalFileItemTest, TextsKeepTheirValuesWhateverTheOrderAndLength) {
  using Setter = void (LocalFileItem::*)(std::string);
  using Getter = std::string (LocalFileItem::*)() const;
  const std::pair<Setter, Getter> texts[] = {
      {&LocalFileItem::setFileID, &LocalFileItem::fileID},
      {&LocalFileItem::setLocalID, &LocalFileItem::localID},
      {&LocalFileItem::setFileName, &LocalFileItem::fileName},
      {&LocalFileItem::setFileParentID, &LocalFileItem::fileParentID},
      {&LocalFileItem::setFileHash, &LocalFileItem::fileHash},
      {&LocalFileItem::setFileSavePath, &LocalFileItem::fileSavePath},
      {&LocalFileItem::setFileWaitUploadPath, &LocalFileItem::fileWaitUploadPath},
      {&LocalFileItem::setType, &LocalFileItem::type},
      {&LocalFileItem::setLocalPath, &LocalFileItem::localPath}};
  for (const bool fromRecord : {false, true}) {
    SCOPED_TRACE(fromRecord ? "made from a record" : "initWithLocalPath");
    auto item = fromRecord ? LocalFileItem::fromFileInfo3(
                                 "/home/u/vond/picture",
                                 FileInfo3::builder().setId("7").setType("f").build())
                           : LocalFileItem::initWithLocalPath("/home/u/vond/picture");
    std::string expected[9] = {fromRecord ? "7" : "", "", "", "", "", "", "", fromRecord ? "f" : "",
                               "/home/u/vond/picture"};
    // Lengths from empty to long, so that the texts outgrow the item's room and
    // shrink again.
    const size_t lengths[] = {0, 1, 7, 16, 32, 33, 64, 65, 200, 3, 0, 300, 40};
    for (int step = 0; step < 60; ++step) {
      const int field = (step * 7 + step / 9) % 9;  // every field, in changing order
      const size_t length = lengths[step % std::size(lengths)];
      std::string value(length, static_cast<char>('a' + step % 26));
      if (!value.empty()) value.front() = static_cast<char>('0' + field);
      (item.get()->*texts[field].first)(value);
      expected[field] = value;
      for (int f = 0; f < 9; ++f)
        ASSERT_EQ((item.get()->*texts[f].second)(), expected[f])
            << "step " << step << " field " << f;
    }
    auto record = FileInfo3::builder()
                      .setId(std::string(32, 'i'))
                      .setName(std::string(250, 'n'))
                      .setType("f")
                      .build();
    item->refreshFromFileInfo3(*record);
    EXPECT_EQ(item->fileName(), std::string(250, 'n'));
    EXPECT_EQ(item->fileID(), std::string(32, 'i'));
    EXPECT_EQ(item->fileParentID(), "");
    EXPECT_EQ(item->localPath(), expected[8]);
    EXPECT_EQ(item->fileSavePath(), expected[5]);
  }
}

// Items are made side by side in memory of the thread that makes them: they
// keep their texts when that thread has ended, and go on whatever thread
// releases them, in any order, with later ones made in the memory of earlier
// ones (under AddressSanitizer, a use after release or a lost block fails).
TEST(LocalFileItemTest, ItemsOutliveTheirThreadAndGoOnAnyThread) {
  constexpr int kItems = 3000;  // many blocks' worth
  auto recordOf = [](int i) {
    return FileInfo3::builder().setId("id" + std::to_string(i)).setName("n" + std::to_string(i) + ".jpg").build();
  };
  std::vector<LocalFileItemPtr> items;
  std::thread([&] {
    for (int i = 0; i < kItems; ++i) items.push_back(LocalFileItem::fromFileInfo3("/l", recordOf(i)));
    items.push_back(LocalFileItem::create());  // kept while its neighbours go
  }).join();
  for (int i = 0; i < kItems; ++i) ASSERT_EQ(items[i]->fileID(), "id" + std::to_string(i));
  const LocalFileItemPtr kept = items.back();
  kept->setFileName(std::string(5000, 'k'));  // texts too long for the item's block
  std::vector<LocalFileItemPtr> odd, even;
  for (int i = 0; i < kItems; ++i) (i % 2 ? odd : even).push_back(std::move(items[i]));
  items.clear();
  std::thread([&] { odd.clear(); }).join();
  for (int round = 0; round < 3; ++round) {
    std::vector<LocalFileItemPtr> again;
    for (int i = 0; i < kItems; ++i) again.push_back(LocalFileItem::fromFileInfo3("/m", recordOf(i)));
    if (round == 0) even.clear();
    for (int i = 0; i < kItems; i += 97) ASSERT_EQ(again[i]->fileName(), "n" + std::to_string(i) + ".jpg");
  }
  EXPECT_EQ(kept->fileName(), std::string(5000, 'k'));
}

TEST(LocalFileItemTest, ThumbnailLiesBesideTheFile) {
  ClientTestHome home;
  const std::string base = (home.dir() / "u").string();
  struct Case {
    std::string save, name;
    std::optional<std::string> expected;
  } cases[] = {
      {base + "/photo/photo", "photo", base + "/photo/.thumbcache/photo"},
      // A short name that also occurs earlier in the path.
      {base + "/a/vond/a", "a", base + "/a/vond/.thumbcache/a"},
      {"", "a", std::nullopt},
      {base + "/x", "", std::nullopt},
      {base + "/x/..", "..", std::nullopt},
  };
  for (const auto& c : cases) {
    auto it = LocalFileItem::create();
    it->setFileSavePath(c.save);
    it->setFileName(c.name);
    EXPECT_EQ(it->thumbPath(), c.expected) << c.save;
    if (c.expected) {
      EXPECT_TRUE(fs::is_directory(fs::path(*c.expected).parent_path()));
    }
  }
}

TEST(LocalFileItemTest, ProgressByDirectionAndKind) {
  struct Case {
    const char* name;
    bool down;
    float fraction, expected;
  } cases[] = {
      {"a.jpg", false, 0.f, 0.01f}, {"a.jpg", false, 1.f, 1.f},  {"a.jpg", false, 0.5f, 0.505f},
      {"a.mov", false, 0.f, 0.1f},  {"a.mp4", false, 0.5f, 0.55f}, {"a.txt", false, 0.5f, 0.5f},
      {"a.jpg", true, 0.f, 0.f},    {"a.mov", true, 0.25f, 0.25f},
  };
  for (const auto& c : cases) {
    auto it = LocalFileItem::create();
    it->setFileName(c.name);
    it->setUploadType(c.down ? TransferStateQueuedDownload : TransferStateReadyToUpload);
    // The kind is cached when a transfer begins; use the record mapping.
    it->refreshFromFileInfo3(*FileInfo3::builder().setName(c.name).build());
    it->setIsDown(c.down);
    it->setProgress(c.fraction);
    EXPECT_NEAR(it->progress(), c.expected, 1e-6) << c.name << " down=" << c.down;
  }
}

TEST(LocalFileItemTest, SpeedKeepsItsValueWithinTheFirstSecond) {
  auto it = LocalFileItem::create();
  it->requestDidSendBytes(1000);
  it->requestDidReceiveBytes(5000);
  EXPECT_EQ(it->speed(), 0.f);
}

// Speed is the bytes of a window over the window's length, on the run loop's
// (here virtual) clock; a window shorter than a second changes nothing.
TEST(LocalFileItemTest, SpeedIsTheBytesOfAWindowOverItsLength) {
  platform::RunLoop& loop = platform::RunLoop::main();
  loop.bindToCurrentThread();
  loop.setVirtualClock(true);
  auto it = LocalFileItem::create();
  it->requestDidSendBytes(1000);
  it->requestDidReceiveBytes(5000);
  loop.runFor(2.0);
  it->requestDidReceiveBytes(2000);
  EXPECT_FLOAT_EQ(it->speed(), 4000.f);  // 8000 bytes over 2 s
  loop.runFor(0.5);
  it->requestDidReceiveBytes(100);
  EXPECT_FLOAT_EQ(it->speed(), 4000.f);
  loop.runFor(1.5);
  it->requestDidSendBytes(700);
  EXPECT_FLOAT_EQ(it->speed(), 400.f);  // 800 bytes over the next 2 s
  loop.setVirtualClock(false);
  loop.resetForTests();
}

TEST(LocalFileItemTest, BeginDoesNothingOutsideItsState) {
  for (int state = 0; state <= 8; ++state) {
    auto it = LocalFileItem::create();
    it->setUploadType(state);
    if (state != TransferStateReadyToUpload) {
      it->beginUpload();
      EXPECT_EQ(it->uploadType(), state);
    }
    if (state != TransferStateQueuedDownload) {
      it->beginDownload();
      EXPECT_EQ(it->uploadType(), state);
    }
    EXPECT_FALSE(it->networkThread());
  }
}

class TransferListsTest : public DataTest {
 protected:
  LocalFileItemPtr historyItem(const std::string& name, const fs::path& save, int logType, bool withCopy) {
    if (withCopy) {
      fs::create_directories(save.parent_path());
      platform::FileManager::writeAtomically(save, "bytes");
    }
    auto it = LocalFileItem::create();
    it->setFileID("srv-" + name);
    it->setFileName(name);
    it->setFileSavePath(save.string());
    it->setLocalID(LocalFileItem::generateLocalIDWithPath(save.string()));
    it->setLogType(logType);
    return it;
  }
  DataHome home;
};

TEST_F(TransferListsTest, FolderLookupIgnoresCaseAndSkipsFiles) {
  auto entry = [](const std::string& name, const std::string& type) {
    auto it = LocalFileItem::create();
    it->setFileName(name);
    it->setType(type);
    return it;
  };
  struct Case {
    std::vector<LocalFileItemPtr> list;
    bool found;
  } cases[] = {
      {{entry("picture", "d")}, true},
      {{entry("Picture", "d")}, true},
      {{entry("PICTURE", "d")}, true},
      {{entry("picture", "f")}, false},
      {{entry("pictures", "d")}, false},
      {{entry("picture", "f"), entry("Picture", "d")}, true},
  };
  for (const auto& c : cases) {
    auto got = DatasourceManager::getFileInfoByName("picture", c.list);
    EXPECT_EQ(got != nullptr, c.found);
    if (got) {
      EXPECT_EQ(got->type(), "d");
    }
  }
}

TEST_F(TransferListsTest, LoadersDropHistoryEntriesWhoseCopyIsGone) {
  const fs::path local = home.userDir() / "vond";
  {
    DatabaseManager db;
    // One cloud file uploaded and downloaded: the upload's copy exists, the
    // download's copy is gone.
    auto upKept = historyItem("same.jpg", local / "picture/iPhonePhoto/same.jpg", LogTypeUpload, true);
    auto upGone = historyItem("gone.jpg", local / "picture/iPhonePhoto/gone.jpg", LogTypeUpload, false);
    auto downGone = historyItem("same.jpg", local / "document/same.jpg", LogTypeDownload, false);
    downGone->setFileID(upKept->fileID());
    auto downKept = historyItem("kept.png", local / "document/kept.png", LogTypeDownload, true);
    auto downText = historyItem("kept.txt", local / "document/kept.txt", LogTypeDownload, true);
    for (auto* it : {&upKept, &upGone}) db.insertUploadFileItem(**it);
    for (auto* it : {&downGone, &downKept, &downText}) db.insertDownloadFileItem(**it);
  }
  auto lists = DatasourceManager::create();
  lists->initUploadDatasource();
  lists->waitForLoaders();
  lists->initDownloadDatasource();
  lists->waitForLoaders();

  auto ups = lists->uploadList()->snapshot();
  ASSERT_EQ(ups.size(), 1u);
  EXPECT_EQ(ups[0]->fileName(), "same.jpg");
  EXPECT_EQ(ups[0]->localPath(), lists->localPicturePath());
  auto downs = lists->downloadList()->snapshot();
  ASSERT_EQ(downs.size(), 2u);
  EXPECT_EQ(lists->downloadImagePathList()->snapshot(),
            std::vector<std::string>{(local / "document/kept.png").string()});

  DatabaseManager db;
  std::vector<LocalFileItemPtr> rows;
  db.getUploadFileList(rows);
  ASSERT_EQ(rows.size(), 1u);  // the upload row of the same cloud file stays
  EXPECT_EQ(rows[0]->fileID(), "srv-same.jpg");
  rows.clear();
  db.getDownloadFileList(rows);
  EXPECT_EQ(rows.size(), 2u);
}

// A download whose copy is gone loses only its own history row: the upload
// row of the same local copy (same save path, so the same local id) stays.
TEST_F(TransferListsTest, DownloadLoaderDeletesOnlyTheDownloadsOwnRow) {
  const fs::path save = home.userDir() / "vond/picture/iPhonePhoto/both.jpg";
  {
    DatabaseManager db;
    auto up = historyItem("both.jpg", save, LogTypeUpload, false);
    auto down = historyItem("both.jpg", save, LogTypeDownload, false);
    down->setFileID("srv-other");
    ASSERT_TRUE(db.insertUploadFileItem(*up));
    ASSERT_TRUE(db.insertDownloadFileItem(*down));
  }
  auto lists = DatasourceManager::create();
  lists->initDownloadDatasource();
  lists->waitForLoaders();
  EXPECT_TRUE(lists->downloadList()->snapshot().empty());

  DatabaseManager db;
  std::vector<LocalFileItemPtr> ups, downs;
  db.getUploadFileList(ups);
  db.getDownloadFileList(downs);
  ASSERT_EQ(ups.size(), 1u);
  EXPECT_EQ(ups[0]->localID(), LocalFileItem::generateLocalIDWithPath(save.string()));
  EXPECT_TRUE(downs.empty());
}

TEST_F(TransferListsTest, BackgroundAndForegroundResets) {
  auto lists = DatasourceManager::create();
  auto make = [](int state, std::optional<std::string> url, const std::string& copy) {
    auto it = LocalFileItem::create();
    it->setUploadType(state);
    it->setStrAssetUrl(url);
    it->setFileWaitUploadPath(copy);
    return it;
  };
  const fs::path copy = home.waitingDir() / "shot.jpg";
  fs::create_directories(copy.parent_path());
  platform::FileManager::writeAtomically(copy, "jpeg");
  auto fromLibrary = make(TransferStateFailed, "assets-library://asset/asset.JPG?id=1&ext=JPG", "");
  auto singlePick = make(TransferStateWaitingRetry, std::nullopt, copy.string());
  auto lostPick = make(TransferStateReadyToUpload, std::nullopt, (home.waitingDir() / "none.jpg").string());
  auto done = make(TransferStateDone, std::nullopt, "");
  auto cancelled = make(TransferStateCancelled, std::nullopt, "");
  for (auto& it : {fromLibrary, singlePick, lostPick, done, cancelled}) lists->uploadWaitingList()->append(it);
  auto d1 = make(TransferStateFailed, std::nullopt, "");
  auto d2 = make(TransferStateWaitingRetry, std::nullopt, "");
  lists->downloadWaitingList()->append(d1);
  lists->downloadWaitingList()->append(d2);

  lists->endUpdateDownloadDatasource();  // heads are not running: nothing to stop
  lists->endUpdateUploadDatasource();
  lists->beginUpdateDownloadDatasource();
  lists->beginUpdateUploadDatasource();
  EXPECT_EQ(fromLibrary->uploadType(), TransferStateQueuedUpload);
  EXPECT_EQ(singlePick->uploadType(), TransferStateReadyToUpload);  // restarts from its copy
  EXPECT_EQ(lostPick->uploadType(), TransferStateQueuedUpload);
  EXPECT_EQ(done->uploadType(), TransferStateDone);
  EXPECT_EQ(cancelled->uploadType(), TransferStateCancelled);
  EXPECT_EQ(d1->uploadType(), TransferStateQueuedDownload);
  EXPECT_EQ(d2->uploadType(), TransferStateQueuedDownload);
  EXPECT_TRUE(fs::exists(copy));

  // Without an asset URL the copy step goes on from the kept copy.
  singlePick->setUploadType(TransferStateQueuedUpload);
  singlePick->saveFile();
  EXPECT_EQ(singlePick->uploadType(), TransferStateReadyToUpload);
  lostPick->saveFile();
  EXPECT_EQ(lostPick->uploadType(), TransferStateCancelled);
}

TEST_F(TransferListsTest, ListChangesByLocalId) {
  auto lists = DatasourceManager::create();
  auto a = LocalFileItem::create();
  a->setLocalID("a");
  auto a2 = LocalFileItem::create();
  a2->setLocalID("a");
  auto b = LocalFileItem::create();
  b->setLocalID("b");
  lists->insertToUploadList(a);
  lists->insertToUploadList(a2);
  lists->insertToUploadList(b);
  EXPECT_EQ(lists->uploadList()->snapshot(), (std::vector<LocalFileItemPtr>{b, a}));
  lists->removeObjectsFromUploadByID("a");
  EXPECT_EQ(lists->uploadList()->snapshot(), (std::vector<LocalFileItemPtr>{b}));

  lists->downloadImagePathList()->append("/p/1.jpg");
  lists->downloadImagePathList()->append("/p/2.jpg");
  lists->removeObjectsFromDownloadImagePathByID(LocalFileItem::generateLocalIDWithPath(std::string("/p/2.jpg")));
  EXPECT_EQ(lists->downloadImagePathList()->snapshot(), std::vector<std::string>{"/p/1.jpg"});

  lists->addAssetDictForKey("x.jpg");
  lists->addAssetDictForKey("x.jpg");
  EXPECT_EQ(lists->svrAssetDict().size(), 1u);
  lists->removeAssetDictForKey("x.jpg");
  EXPECT_FALSE(lists->hasAssetDictKey("x.jpg"));
}

// A sign-in reloads both lists while a transfer may run: the running head
// (begun, with its worker, and not stopped) stays, the same object, once; a
// head that does not run, or was stopped (a sign-out pauses it), is read
// afresh from its row.
TEST_F(TransferListsTest, ReloadAfterSignInKeepsTheRunningTransfer) {
  struct Case {
    bool upload;
    int headState;
    bool worker;  // its transfer was begun and not stopped
    bool kept;
  } cases[] = {
      {false, TransferStateDownloading, true, true},    {false, TransferStateDownloading, false, false},
      {false, TransferStateQueuedDownload, false, false}, {false, TransferStateWaitingRetry, false, false},
      {true, TransferStateUploading, true, true},       {true, TransferStateUploading, false, false},
      {true, TransferStateReadyToUpload, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.upload ? "upload" : "download") << " head in state " << c.headState
                                    << (c.worker ? " with its worker" : ""));
    {
      DatabaseManager db;
      for (const char* name : {"a.jpg", "b.jpg"}) {
        auto it = LocalFileItem::create();
        it->setFileName(name);
        it->setFileSavePath("/d/" + std::string(name));
        it->setLocalID(LocalFileItem::generateLocalIDWithPath(it->fileSavePath()));
        it->setFileModifyTime(name[0] == 'a' ? 2 : 1);  // a first
        it->setUploadType(c.upload ? TransferStateReadyToUpload : TransferStateQueuedDownload);
        db.deleteWaitUploadFileItem(*it);
        db.deleteWaitDownloadFileItem(*it);
        c.upload ? db.insertWaitUploadFileItem(*it) : db.insertWaitDownloadFileItem(*it);
      }
    }
    auto lists = DatasourceManager::create();
    auto reload = [&] {
      c.upload ? lists->initUploadDatasource() : lists->initDownloadDatasource();
      lists->waitForLoaders();
      return c.upload ? lists->uploadWaitingList() : lists->downloadWaitingList();
    };
    auto before = reload()->snapshot();
    ASSERT_EQ(before.size(), 2u);
    before[0]->setUploadType(c.headState);
    if (c.worker) before[0]->setNetworkThread(platform::WorkerThread::start([](platform::WorkerThread&) {}, false));
    auto after = reload()->snapshot();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0]->fileName(), "a.jpg");
    EXPECT_EQ(after[0] == before[0], c.kept);
    EXPECT_NE(after[1], before[1]);
    EXPECT_EQ(after[1]->fileName(), "b.jpg");
    if (c.upload) {
      EXPECT_EQ(lists->uploadImagePathList()->snapshot(), (std::vector<std::string>{"/d/a.jpg", "/d/b.jpg"}));
    }
    DatabaseManager db;
    std::vector<LocalFileItemPtr> rows;
    c.upload ? db.getWaitUploadList(rows) : db.getWaitDownloadList(rows);
    EXPECT_EQ(rows.size(), 2u);  // the running item's row stays
  }
}

// Loaders fill the lists while the main thread reads and changes them.
TEST_F(TransferListsTest, ListsAreSafeToShareWithTheLoaders) {
  {
    DatabaseManager db;
    for (int i = 0; i < 200; ++i) {
      auto it = LocalFileItem::create();
      std::string name = "f";
      name += std::to_string(i);
      name += ".jpg";  // built in steps: GCC 12 warns (-Wrestrict) on the chained + here
      it->setFileName(name);
      it->setLocalID(std::string("id") + std::to_string(i));
      it->setFileModifyTime(static_cast<uint64_t>(1000 - i));
      it->setUploadType(TransferStateQueuedDownload);
      db.insertWaitDownloadFileItem(*it);
    }
  }
  auto lists = DatasourceManager::create();
  struct Told : DownloadDatasourceDelegate {
    std::atomic<size_t> sizeWhenTold{0};
    std::shared_ptr<ItemList> list;
    void initDownloadDatasourceDidFinished() override { sizeWhenTold = list->size(); }
  };
  auto told = std::make_shared<Told>();
  told->list = lists->downloadWaitingList();
  lists->setDownloadDelegate(told);
  for (int round = 0; round < 5; ++round) {
    lists->initDownloadDatasource();
    for (int i = 0; i < 200; ++i) {
      if (auto head = lists->downloadWaitingList()->front()) lists->downloadWaitingList()->moveToEnd(*head);
      lists->beginUpdateDownloadDatasource();
    }
    lists->waitForLoaders();
    EXPECT_EQ(told->sizeWhenTold.load(), 200u);
  }
  auto items = lists->downloadWaitingList()->snapshot();
  ASSERT_EQ(items.size(), 200u);
  EXPECT_FALSE(lists->isInitList());
}

}  // namespace
}  // namespace vond::test
