// The movie player on the recording backend, the image picker over a
// folder-backed photo library, and open-in with stand-in and XDG handlers.
#include <cairo.h>

#include "platform/ui/DocumentInteraction.h"
#include "platform/ui/ImagePicker.h"
#include "platform/ui/MoviePlayer.h"
#include "tests/ui/RenderTestSupport.h"
#include "platform/ui/TableView.h"
#include "platform/core/AppEnvironment.h"
#include "platform/core/NotificationCenter.h"

namespace vond::platform::testing {
namespace {

namespace fs = std::filesystem;

// Gives the picker, player and open-in tests a key window with a bare root controller to present
// from. Derived fixtures call its SetUp first, because they rely on the window, the root and the
// temporary folder being there.
class MediaTest : public RenderFixture {
 protected:
  void SetUp() override {
    // The base goes first: it resets the shared application and run loop and sets the screen
    // profile, and the lines below register with the one and take their size from the other.
    RenderFixture::SetUp();
    window = std::make_shared<Window>(Screen::main().bounds());
    Application::shared().registerWindow(window);
    root = std::make_shared<ViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    // One second on the virtual clock, so work queued by showing the window runs before a test
    // begins.
    RunLoop::main().runFor(1);
  }
  void TearDown() override {
    // The three hooks below are static and outlive the test. The movie factory also captures the
    // fixture's this pointer, so it must not stay installed once the fixture is destroyed.
    setMovieBackendFactory(nullptr);
    setOpenInHandlerSource(nullptr);
    ImagePickerController::setCameraFolder({});
    window.reset();
    root.reset();
    RenderFixture::TearDown();
  }
  // Encodes a plain w by h picture as JPEG bytes. The colour does not matter to the tests, but the
  // size does: they tell which file was picked by its pixel width.
  std::string jpeg(int w, int h) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 0.2, 0.4, 0.8);
    cairo_paint(cr);
    // The context is finished with before the pixels are read; this drops the context's own
    // reference to the surface, not the surface itself.
    cairo_destroy(cr);
    return Image::fromCairoSurface(s).jpegData(0.9);
  }
  std::shared_ptr<Window> window;
  std::shared_ptr<ViewController> root;
};

// ---- movie player ----

class MoviePlayerTest : public MediaTest {
 protected:
  void SetUp() override {
    MediaTest::SetUp();
    // Each backend the player asks for is new and is also kept in the fixture, so a test can read
    // the calls it recorded and end playback from the backend's side.
    setMovieBackendFactory([this] {
      auto b = std::make_shared<RecordingMovieBackend>();
      backends.push_back(b);
      return b;
    });
  }
  // Backends in the order they were made. The newest is last, which is how the looping test finds
  // the one of its current pass.
  std::vector<std::shared_ptr<RecordingMovieBackend>> backends;
};

// Each pass presents a new player, ends it from the backend and expects the screen to close
// without the test dismissing it.
TEST_F(MoviePlayerTest, FullScreenPlayerPlaysAndClosesOnEachEndReason) {
  struct Case {
    MovieFinishReason reason;
    std::string error;
  };
  for (const Case& c : {Case{MovieFinishReason::UserExited, ""}, Case{MovieFinishReason::PlaybackError, "bad stream"},
                        Case{MovieFinishReason::PlaybackEnded, ""}}) {
    auto player = std::make_shared<MoviePlayerViewController>("http://127.0.0.1:9/movie.mp4");
    std::vector<int> reasons;
    std::string error;
    // Observing this pass's player object keeps notifications of other players out. The block
    // writes to locals of the loop body, hence the removal at the end of the pass.
    auto token = NotificationCenter::defaultCenter().addObserver(
        kMoviePlayerPlaybackDidFinishNotification, player->moviePlayer().get(), [&](const Notification& n) {
          // any_cast needs the exact stored type, so the reason must be posted as an int; the enum
          // itself would throw here.
          reasons.push_back(std::any_cast<int>(n.userInfo.at(kMoviePlayerPlaybackDidFinishReasonUserInfoKey)));
          // The error entry is looked up rather than demanded: for the two reasons without an
          // error text, a missing entry and an empty one both leave the string empty and pass.
          if (auto it = n.userInfo.find(kMoviePlayerErrorUserInfoKey); it != n.userInfo.end())
            error = std::any_cast<std::string>(it->second);
        });
    presentMoviePlayerViewController(*root, player);
    RunLoop::main().runFor(1);
    ASSERT_EQ(root->presentedViewController(), player);
    ASSERT_FALSE(backends.empty());
    auto backend = backends.back();
    EXPECT_EQ(backend->calls, (std::vector<std::string>{"open http://127.0.0.1:9/movie.mp4 2", "play"}));
    EXPECT_EQ(player->moviePlayer()->playbackState(), MoviePlaybackState::Playing);
    backend->finish(c.reason, c.error);
    RunLoop::main().runFor(1);
    // Comparing the whole list also proves that the notification came exactly once, for example
    // not a second time when the screen closes.
    EXPECT_EQ(reasons, std::vector<int>{static_cast<int>(c.reason)});
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    NotificationCenter::defaultCenter().removeObserver(token);
  }
}

// Uses the bare controller with its view placed in the window by hand, and reaches the button
// through real touch events instead of calling its action.
TEST_F(MoviePlayerTest, DoneButtonIsAUserExit) {
  auto player = std::make_shared<MoviePlayerController>("/tmp/clip.mov");
  player->setMovieSourceType(MovieSourceType::File);
  player->setControlStyle(MovieControlStyle::Fullscreen);
  auto view = player->view();
  window->addSubview(view);
  view->setFrame(window->bounds());
  player->play();
  // Stays -1 if the observer never runs, so a missing notification fails the comparison below.
  int reason = -1;
  auto token = NotificationCenter::defaultCenter().addObserver(
      kMoviePlayerPlaybackDidFinishNotification, player.get(), [&](const Notification& n) {
        reason = std::any_cast<int>(n.userInfo.at(kMoviePlayerPlaybackDidFinishReasonUserInfoKey));
      });
  ASSERT_EQ(backends.size(), 1u);
  EXPECT_EQ(backends[0]->calls.front(), "open /tmp/clip.mov 1");
  // Layout has to run before the touch, so that the full-screen controls have their frames when
  // the point is matched to a view.
  Application::shared().layoutWindows();
  window->touchDown({30, 40});
  window->touchUp({30, 40});
  RunLoop::main().runFor(1);
  EXPECT_EQ(reason, static_cast<int>(MovieFinishReason::UserExited));
  EXPECT_EQ(backends[0]->calls.back(), "stop");
  NotificationCenter::defaultCenter().removeObserver(token);
}

// Replaces the fixture's factory with one whose backends refuse to open. This happens before the
// player exists, so whenever the player asks for a backend it gets a refusing one.
TEST_F(MoviePlayerTest, UnplayableAddressEndsWithAnError) {
  setMovieBackendFactory([this] {
    auto b = std::make_shared<RecordingMovieBackend>();
    b->refuseOpen = true;
    backends.push_back(b);
    return b;
  });
  auto player = std::make_shared<MoviePlayerController>("/nowhere.mov");
  int reason = -1;
  // The observer is added before play(), so the failure is caught whether it is reported during
  // the call or later from the run loop.
  auto token = NotificationCenter::defaultCenter().addObserver(
      kMoviePlayerPlaybackDidFinishNotification, player.get(), [&](const Notification& n) {
        reason = std::any_cast<int>(n.userInfo.at(kMoviePlayerPlaybackDidFinishReasonUserInfoKey));
      });
  player->play();
  RunLoop::main().runFor(0.1);
  EXPECT_EQ(reason, static_cast<int>(MovieFinishReason::PlaybackError));
  NotificationCenter::defaultCenter().removeObserver(token);
}

// ---- image picker ----

class PickRecorder : public ImagePickerControllerDelegate {
 public:
  // Keeps a copy of the info for the test and does not close the picker.
  void didFinishPickingMediaWithInfo(ImagePickerController&, const ImagePickInfo& i) override { picks.push_back(i); }
  // Counts the cancel and then passes it on to the default implementation, so recording does not
  // replace what a delegate without its own override would do.
  void imagePickerControllerDidCancel(ImagePickerController& p) override {
    ++cancels;
    ImagePickerControllerDelegate::imagePickerControllerDidCancel(p);
  }
  std::vector<ImagePickInfo> picks;
  int cancels = 0;
};

// Runs the picker over a small photo library on disk: one picture in Camera Roll, and one picture
// and one movie in Trips.
class ImagePickerTest : public MediaTest {
 protected:
  void SetUp() override {
    MediaTest::SetUp();
    // The files are written before the library is created over them. The pictures are 40 and 20
    // pixels wide, so a width of 20 identifies the one from Trips.
    photos = dir_ / "photos";
    fs::create_directories(photos / "Camera Roll");
    fs::create_directories(photos / "Trips");
    std::ofstream(photos / "Camera Roll" / "IMG_0001.JPG", std::ios::binary) << jpeg(40, 30);
    std::ofstream(photos / "Trips" / "sea.jpg", std::ios::binary) << jpeg(20, 20);
    std::ofstream(photos / "Trips" / "clip.mov", std::ios::binary) << "not really a movie";
    library = std::make_shared<PhotoLibrary>(photos);
    rec = std::make_shared<PickRecorder>();
  }
  // Configures a picker fully before presenting it, then runs the loop for a second. Albums and
  // tiles may still be loading on return, so callers wait with settle().
  std::shared_ptr<ImagePickerController> present(ImagePickerSourceType type, std::vector<std::string> media) {
    auto picker = std::make_shared<ImagePickerController>();
    picker->setPhotoLibrary(library);
    picker->setSourceType(type);
    picker->setMediaTypes(std::move(media));
    picker->setDelegate(rec);
    root->presentModalViewController(picker, false);
    RunLoop::main().runFor(1);
    return picker;
  }
  // The tiles of the grid on top, after its album was read.
  std::vector<std::shared_ptr<Button>> tiles(ImagePickerController& picker) {
    std::vector<std::shared_ptr<Button>> out;
    auto top = picker.topViewController();
    auto table = std::dynamic_pointer_cast<TableView>(top->view());
    // An empty result means "not there yet" as well as "no tiles", which lets tests poll this
    // method until the grid has filled.
    if (!table) return out;
    // Cells are laid out first, since only the visible ones are searched; tiles scrolled off the
    // screen are not returned.
    table->layoutTree();
    for (auto& cell : table->visibleCells())
      for (auto& v : cell->contentView()->subviews())
        if (auto b = std::dynamic_pointer_cast<Button>(v)) out.push_back(b);
    return out;
  }
  fs::path photos;
  std::shared_ptr<PhotoLibrary> library;
  std::shared_ptr<PickRecorder> rec;
};

TEST_F(ImagePickerTest, CameraIsAvailableOnlyWithAStandInFolder) {
  // No camera folder is set at this point, so the camera must be reported as unavailable and
  // without media types.
  EXPECT_FALSE(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::Camera));
  EXPECT_TRUE(ImagePickerController::availableMediaTypesForSourceType(ImagePickerSourceType::Camera).empty());
  EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::PhotoLibrary));
  EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::SavedPhotosAlbum));
  ImagePickerController refused;
  // Choosing an unavailable source is ignored and the picker stays on the photo library.
  refused.setSourceType(ImagePickerSourceType::Camera);
  EXPECT_EQ(refused.sourceType(), ImagePickerSourceType::PhotoLibrary);

  ImagePickerController::setCameraFolder(photos / "Trips");
  EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::Camera));
  auto picker = present(ImagePickerSourceType::Camera, {kMediaTypeImage});
  ASSERT_TRUE(settle([&] { return !tiles(*picker).empty(); }));
  auto t = tiles(*picker);
  ASSERT_EQ(t.size(), 1u);  // the movie is filtered out
  // Fires the tile's action directly, so the test does not depend on where the tile lies.
  t[0]->sendActionsForControlEvents(TouchUpInside);
  ASSERT_EQ(rec->picks.size(), 1u);
  // A camera shot has no place in the library yet.
  EXPECT_EQ(rec->picks[0].count(kImagePickerControllerReferenceURL), 0u);
  EXPECT_EQ(std::any_cast<Image>(rec->picks[0].at(kImagePickerControllerOriginalImage)).pixelWidth(), 20);
}

TEST_F(ImagePickerTest, LibraryShowsAlbumsThenAGridAndReturnsThePick) {
  auto picker = present(ImagePickerSourceType::PhotoLibrary, {kMediaTypeImage});
  auto albums = std::dynamic_pointer_cast<TableView>(picker->topViewController()->view());
  ASSERT_NE(albums, nullptr);
  // The album list fills while the loop runs; rows can be laid out and read only once both are in.
  ASSERT_TRUE(settle([&] { return albums->numberOfRowsInSection(0) == 2; }));
  albums->layoutTree();
  // The saved-photos album first, then the albums by name.
  EXPECT_EQ(albums->cellForRowAtIndexPath({0, 0})->textLabel()->text(), "Camera Roll (1)");
  // Trips holds two files, but the picker was asked for images only, so the movie is not counted
  // and the label says 1.
  EXPECT_EQ(albums->cellForRowAtIndexPath({0, 1})->textLabel()->text(), "Trips (1)");
  // Calls the table's delegate as a tap on the second row would, which pushes the grid on top of
  // the album list.
  albums->tableDelegate()->didSelectRowAtIndexPath(*albums, {0, 1});
  RunLoop::main().runFor(1);
  ASSERT_EQ(picker->viewControllers().size(), 2u);
  ASSERT_TRUE(settle([&] { return !tiles(*picker).empty(); }));
  tiles(*picker)[0]->sendActionsForControlEvents(TouchUpInside);
  ASSERT_EQ(rec->picks.size(), 1u);
  const auto& info = rec->picks[0];
  EXPECT_EQ(std::any_cast<std::string>(info.at(kImagePickerControllerMediaType)), kMediaTypeImage);
  EXPECT_EQ(std::any_cast<Image>(info.at(kImagePickerControllerOriginalImage)).pixelWidth(), 20);
  std::string ref = std::any_cast<std::string>(info.at(kImagePickerControllerReferenceURL));
  // rfind with position 0 matches only at the start, so this tests the prefix; the id after it is
  // left open.
  EXPECT_EQ(ref.rfind("assets-library://asset/asset.JPG?id=", 0), 0u) << ref;
  // The reference must lead back to an asset in the same library, not merely look right.
  EXPECT_TRUE(library->assetForURLNow(ref));
}

TEST_F(ImagePickerTest, PickedMovieIsCopiedIntoThePrivateTemporaryFolder) {
  auto picker = present(ImagePickerSourceType::PhotoLibrary, {kMediaTypeMovie});
  auto albums = std::dynamic_pointer_cast<TableView>(picker->topViewController()->view());
  // Camera Roll has no movie and is still listed, so Trips stays at row 1.
  ASSERT_TRUE(settle([&] { return albums->numberOfRowsInSection(0) == 2; }));
  albums->tableDelegate()->didSelectRowAtIndexPath(*albums, {0, 1});
  RunLoop::main().runFor(1);
  ASSERT_TRUE(settle([&] { return !tiles(*picker).empty(); }));
  tiles(*picker)[0]->sendActionsForControlEvents(TouchUpInside);
  ASSERT_EQ(rec->picks.size(), 1u);
  const auto& info = rec->picks[0];
  EXPECT_EQ(std::any_cast<std::string>(info.at(kImagePickerControllerMediaType)), kMediaTypeMovie);
  EXPECT_EQ(info.count(kImagePickerControllerOriginalImage), 0u);
  std::string url = std::any_cast<std::string>(info.at(kImagePickerControllerMediaURL));
  ASSERT_EQ(url.rfind("file://", 0), 0u);
  fs::path copy = url.substr(7);
  EXPECT_EQ(copy.parent_path(), AppEnvironment::shared().tmp());
  std::ifstream in(copy, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "not really a movie");
  EXPECT_TRUE(fs::exists(photos / "Trips" / "clip.mov"));  // the original stays
  fs::remove(copy);
}

TEST_F(ImagePickerTest, CancelTellsTheDelegateAndCloses) {
  auto picker = present(ImagePickerSourceType::SavedPhotosAlbum, {kMediaTypeImage});
  ASSERT_EQ(root->presentedViewController(), picker);
  // The picker's cancel button is the right bar item of whichever controller is on top, here taken
  // without choosing an album first.
  auto cancel = picker->topViewController()->navigationItem()->rightBarButtonItem();
  ASSERT_NE(cancel, nullptr);
  cancel->trigger();
  RunLoop::main().runFor(1);
  EXPECT_EQ(rec->cancels, 1);
  EXPECT_TRUE(rec->picks.empty());
  EXPECT_EQ(root->presentedViewController(), nullptr);
}

// ---- open in ----

class OpenInRecorder : public DocumentInteractionControllerDelegate {
 public:
  // Begin and end go into one list, so a test can check their order as well as their number.
  void willBeginSendingToApplication(DocumentInteractionController&, const std::string& id) override {
    events.push_back("begin " + id);
  }
  void didEndSendingToApplication(DocumentInteractionController&, const std::string& id) override {
    events.push_back("end " + id);
  }
  std::vector<std::string> events;
};

TEST_F(MediaTest, OpenInListsTheHandlersAndHandsTheFileOver) {
  auto handlers = std::make_shared<RecordedOpenInHandlers>();
  handlers->setMimeType(".pdf", "application/pdf");
  handlers->setMimeType(".zzz", "application/x-zzz");
  handlers->addHandler({"viewer.desktop", "PDF Viewer", {"viewer", "%f"}}, {"application/pdf"});
  handlers->addHandler({"reader.desktop", "Reader", {"reader", "%u"}}, {"application/pdf"});
  setOpenInHandlerSource(handlers);
  fs::path pdf = write("report.pdf", "%PDF-1.4");
  fs::path odd = write("thing.zzz", "?");
  auto rec = std::make_shared<OpenInRecorder>();

  // With no application for the type the call returns false and makes no menu. The missing file
  // below is refused too, although its type has handlers.
  auto none = DocumentInteractionController::interactionControllerWithURL("file://" + odd.string());
  EXPECT_FALSE(none->presentOpenInMenuFromRect({}, root->view().get(), false));
  EXPECT_EQ(none->menu(), nullptr);
  auto gone = DocumentInteractionController::interactionControllerWithURL((dir_ / "gone.pdf").string());
  EXPECT_FALSE(gone->presentOpenInMenuFromRect({}, root->view().get(), false));

  auto doc = DocumentInteractionController::interactionControllerWithURL("file://" + pdf.string());
  doc->setDelegate(rec);
  ASSERT_TRUE(doc->presentOpenInMenuFromRect({160, 240, 0, 0}, root->view().get(), false));
  auto menu = doc->menu();
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(menu->isVisible());
  // The button is found by its title, so the test does not rely on the order of the applications;
  // -1 is caught by the assertion after the loop.
  int reader = -1;
  for (int i = 0; i < menu->numberOfButtons(); ++i)
    if (menu->buttonTitleAtIndex(i) == "Reader") reader = i;
  ASSERT_GE(reader, 0);
  EXPECT_EQ(menu->numberOfButtons(), 3);  // two applications and cancel
  menu->clickButtonAtIndex(reader);
  RunLoop::main().runFor(1);
  EXPECT_EQ(rec->events, (std::vector<std::string>{"begin reader.desktop", "end reader.desktop"}));
  ASSERT_EQ(handlers->launches.size(), 1u);
  EXPECT_EQ(handlers->launches[0].file, pdf);

  // The type identifier can name the type instead of the file's own name.
  auto renamed = DocumentInteractionController::interactionControllerWithURL(odd.string());
  // By its own name thing.zzz has no application; the ".pdf" of the identifier makes it a PDF, so
  // both PDF handlers are offered.
  renamed->setUTI("copy.pdf");
  EXPECT_EQ(renamed->applications().size(), 2u);
}

// Builds a small XDG data and configuration tree and reads it with the real handler source. It
// uses no fixture, so it makes and removes its own folder.
TEST(XdgOpenInTest, DesktopFilesAndTheMimeDatabase) {
  // mkdtemp writes the final name into this array, so it must be writable and is read only after
  // the call. The configuration folder lies inside it, so one removal at the end clears both.
  char tmpl[] = "/tmp/vond-xdg-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  fs::path data = tmpl, config = data / "config";
  fs::create_directories(data / "mime");
  fs::create_directories(data / "applications");
  fs::create_directories(config);
  // Each line is weight:type:pattern. "a.tar.gz" matches both *.tar.gz at 60 and *.gz at 10, and
  // the heavier one is expected to win.
  std::ofstream(data / "mime" / "globs2") << "# comment\n50:text/plain:*.txt\n50:application/pdf:*.pdf\n"
                                             "60:application/x-tar-gz:*.tar.gz\n10:application/gzip:*.gz\n";
  // Of the three PDF entries only evince can be offered: hidden.desktop is marked Hidden and
  // gone.desktop has no file.
  std::ofstream(data / "applications" / "mimeinfo.cache")
      << "[MIME Cache]\napplication/pdf=evince.desktop;hidden.desktop;gone.desktop;\ntext/plain=gedit.desktop;\n";
  std::ofstream(data / "applications" / "evince.desktop")
      << "[Desktop Entry]\nType=Application\nName=Document Viewer\nExec=evince --fullscreen \"%U\"\n";
  std::ofstream(data / "applications" / "hidden.desktop") << "[Desktop Entry]\nType=Application\nName=H\nExec=h %f\nHidden=true\n";
  std::ofstream(data / "applications" / "gedit.desktop") << "[Desktop Entry]\nType=Application\nName=Editor\nExec=gedit %F\n";
  // The user's list adds gedit as the PDF default, though the cache does not link them, and takes
  // it away from plain text. That gives two PDF applications and none for text.
  std::ofstream(config / "mimeapps.list") << "[Default Applications]\napplication/pdf=gedit.desktop\n"
                                             "[Removed Associations]\ntext/plain=gedit.desktop\n";
  XdgOpenInHandlers xdg({data}, {config});
  // The pattern is lower case, so this also checks that extensions match whatever their case.
  EXPECT_EQ(xdg.mimeTypeForName("Report.PDF"), "application/pdf");
  EXPECT_EQ(xdg.mimeTypeForName("a.tar.gz"), "application/x-tar-gz");
  EXPECT_EQ(xdg.mimeTypeForName("noext"), "");
  auto pdfApps = xdg.applicationsForMimeType("application/pdf");
  ASSERT_EQ(pdfApps.size(), 2u);
  EXPECT_EQ(pdfApps[0].id, "gedit.desktop");  // the default first
  EXPECT_EQ(pdfApps[1].name, "Document Viewer");
  EXPECT_TRUE(xdg.applicationsForMimeType("text/plain").empty());  // removed by the user
  // The file is one argument whatever its name holds; no shell sees it.
  fs::path tricky = "/tmp/a b; rm -rf x $(y).pdf";
  // The quoted %U becomes a single file URL without the quotes. Spaces and shell signs are
  // percent-encoded, such as the semicolon as %3B, while letters, slashes and the hyphen stay.
  EXPECT_EQ(XdgOpenInHandlers::commandFor(pdfApps[1], tricky),
            (std::vector<std::string>{"evince", "--fullscreen", "file:///tmp/a%20b%3B%20rm%20-rf%20x%20%24%28y%29.pdf"}));
  // %i is dropped and %% turns into one percent sign. As no argument asks for the file, its plain
  // path is added at the end.
  EXPECT_EQ(XdgOpenInHandlers::commandFor({"x", "X", {"tool", "--icon", "%i", "100%%"}}, "/f"),
            (std::vector<std::string>{"tool", "--icon", "100%", "/f"}));
  fs::remove_all(data);
}

}  // namespace
}  // namespace vond::platform::testing
