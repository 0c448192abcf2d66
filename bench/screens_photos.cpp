// The photo part of vond_bench_screens, on the phone at scale 2:
//   - opening the photo viewer on a 4000 x 3000 JPEG already on the device,
//     from creating the viewer to the end of the first frame that shows the
//     picture (the picture is decoded at a quarter of its size, the smallest
//     scale that fills the screen), against libjpeg-turbo's own command,
//     `djpeg -scale 1/4`, decoding the same file (its output thrown away).
//     Both are timed by the wall clock (the viewer decodes on a thread of its
//     own; djpeg is a process of its own, started each time). The viewer's
//     thumbnail-ticket request goes to a port that refuses it at once.
//     Target: at most 1.5x. Checked first: the viewer's decoded picture and
//     djpeg's are the same pixels.
//   - a scrolling frame of a photo grid of 1,000 pictures (their thumbnails
//     fetched from the local stand-in and framed beforehand), moved 7 points
//     at a time down and back over row boundaries, laid out and drawn,
//     against the same frames of a 12-picture grid. Timed by the drawing
//     thread's processor time. Target: at most 1.2x. Checked first: every
//     slot on screen shows a framed thumbnail.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/ScreensBench.h"
#include "client/ResourceManager.h"
#include "client/VondSvrManager.h"
#include "platform/core/AppEnvironment.h"
#include "platform/core/FileManager.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/media/Image.h"
#include "platform/ui/Application.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "screens/CellButton.h"
#include "screens/ImageScrollViewController.h"
#include "screens/VondImagePreviewController.h"
#include "tests/support/TestService.h"

namespace vond::bench {

using namespace vond::platform;
namespace fs = std::filesystem;

namespace {

constexpr int kRounds = 7;
constexpr int kScrollSteps = 6;
constexpr int kScrollFrames = 8 * kScrollSteps;
constexpr double kStep = 7;

// Runs the main loop until done() (the real clock), or dies after `seconds`.
void pump(const std::function<bool()>& done, double seconds, const char* what) {
  if (!RunLoop::main().runUntil(done, seconds)) die(std::string("timed out: ") + what);
}

// A photo of 4000 x 3000 with detail everywhere (gradients and noise), so
// that decoding it costs what a camera's picture costs.
std::string cameraPicture() {
  const int w = 4000, h = 3000;
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  uint32_t seed = 12345;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      seed = seed * 1664525u + 1013904223u;
      uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
      const int noise = static_cast<int>((seed >> 24) & 31);
      p[0] = static_cast<uint8_t>((x * 255 / w + noise) & 255);
      p[1] = static_cast<uint8_t>((y * 255 / h + noise) & 255);
      p[2] = static_cast<uint8_t>(((x + y) * 255 / (w + h) + noise) & 255);
      p[3] = 255;
    }
  }
  return Image::fromRgba(w, h, px.data(), static_cast<size_t>(w) * 4).jpegData(0.9);
}

// RGB bytes of a picture, row by row.
std::string rgbOf(const Image& img) {
  std::string out;
  out.reserve(static_cast<size_t>(img.pixelWidth()) * img.pixelHeight() * 3);
  for (int y = 0; y < img.pixelHeight(); ++y) {
    for (int x = 0; x < img.pixelWidth(); ++x) {
      Rgba c = img.pixel(x, y);
      out += static_cast<char>(c.r), out += static_cast<char>(c.g), out += static_cast<char>(c.b);
    }
  }
  return out;
}

// The pixels of a binary PPM ("P6"), with its size.
std::string ppmPixels(const fs::path& file, int* w, int* h) {
  std::ifstream in(file, std::ios::binary);
  std::string magic;
  int maxval = 0;
  in >> magic >> *w >> *h >> maxval;
  in.get();
  std::string data(static_cast<size_t>(*w) * *h * 3, '\0');
  in.read(data.data(), static_cast<std::streamsize>(data.size()));
  return magic == "P6" && maxval == 255 ? data : std::string();
}

// A window with a navigation controller, as a tab shows its screens.
struct Screenful {
  Screenful() {
    window = std::make_shared<Window>(Screen::main().bounds());
    root = std::make_shared<ViewController>();
    nav = NavigationController::withRoot(root);
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
  }
  std::shared_ptr<Window> window;
  std::shared_ptr<ViewController> root;
  std::shared_ptr<NavigationController> nav;
};

void viewerMeasure(const fs::path& work) {
  const char* measure = "viewer opening a 4000x3000 JPEG";
  const fs::path folder = work / "pictures";
  fs::create_directories(folder);
  const fs::path photo = folder / "camera.jpg";
  FileManager::writeAtomically(photo, cameraPicture());
  Renderer renderer(2);
  Screenful screen;
  Image shown;

  // Our side: create, push, wait for the picture in the page, draw a frame.
  auto openViewer = [&]() -> double {
    const auto start = Clock::now();
    auto viewer = ImageScrollViewController::create({photo.string()}, {"camera-id"}, 0, 1);
    screen.nav->pushViewController(viewer, false);
    auto page = viewer->zoomViewAt(0);
    RunLoop& loop = RunLoop::main();
    while (page->imageView()->image().pixelWidth() < 1000) loop.runFor(0);
    keep(renderer.render(*screen.window).isNull());
    const double t = secondsSince(start);
    shown = page->imageView()->image();
    screen.nav->popViewController(false);
    pump([] { return ImageScrollViewController::runningWorkers() == 0; }, 30, "viewer threads");
    return t;
  };
  const std::vector<std::string> djpeg = {"djpeg", "-scale", "1/4", "-outfile", "/dev/null", photo.string()};
  auto reference = [&]() -> double { return runCommand(djpeg); };

  openViewer();
  const fs::path ppm = work / "quarter.ppm";
  runCommand({"djpeg", "-scale", "1/4", "-outfile", ppm.string(), photo.string()});
  int w = 0, h = 0;
  const std::string theirs = ppmPixels(ppm, &w, &h);
  const bool same = shown.pixelWidth() == w && shown.pixelHeight() == h && rgbOf(shown) == theirs;
  if (!check(measure, "the viewer's picture and djpeg's are the same " + std::to_string(w) + "x" +
                          std::to_string(h) + " pixels",
             same))
    return;
  const Rounds times = rotate(kRounds, {openViewer, reference});
  printRounds(measure, {"viewer", "djpeg -scale 1/4"}, times);
  verdict(measure, "time viewer / djpeg", figureOf(timeRatios(times, 0, 1)), Goal::AtMost, 1.5);
}

// One photo grid of n pictures in a window of its own, loaded completely.
class GridScreen {
 public:
  GridScreen(test::TestService& svc, const std::string& account, int n, const fs::path& local) {
    const std::string folder = svc.createFolder(account, "/picture", "grid" + std::to_string(n));
    test::TestService::FileOptions marked;
    marked.prop = 0x100;
    for (int i = 0; i < n; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "IMG_%04d.JPG", i);
      std::vector<uint8_t> px(120 * 90 * 4);
      for (size_t k = 0; k < px.size(); k += 4)
        px[k] = static_cast<uint8_t>(i * 37), px[k + 1] = static_cast<uint8_t>(i * 91),
        px[k + 2] = static_cast<uint8_t>(255 - i), px[k + 3] = 255;
      svc.createFile(account, folder, name, Image::fromRgba(120, 90, px.data(), 120 * 4).jpegData(0.9), marked);
    }
    grid_ = VondImagePreviewController::create(folder, (local / ("grid" + std::to_string(n))).string());
    screen_.nav->pushViewController(grid_, false);
    pump([&] { return !grid_->fileList().empty() || !grid_->isBusy(); }, 60, "grid listing");
    pump([&] { return !grid_->isBusy(); }, 300, "grid loaders");
    table_ = grid_->tableView();
    table_->reloadData();
    if (n > 100) {
      const double rowHeight = table_->rectForRowAtIndexPath({0, 0}).height();
      top_ = std::floor(table_->contentSize().height / 2 / rowHeight) * rowHeight + rowHeight / 2;
    }
    table_->setContentOffset({0, top_});
    keep(renderer_.render(*screen_.window).isNull());
  }

  double scroll() {
    const double start = threadSeconds();
    const int phase = frame_++ % (2 * kScrollSteps);
    const double offset = phase < kScrollSteps ? (phase + 1) * kStep : (2 * kScrollSteps - phase - 1) * kStep;
    table_->setContentOffset({0, top_ + offset});
    keep(renderer_.render(*screen_.window).isNull());
    return threadSeconds() - start;
  }

  // Every slot on screen that has an entry shows a framed thumbnail.
  bool showsItsPictures(std::string& what) const {
    auto paths = table_->indexPathsForVisibleRows();
    const size_t entries = grid_->fileList().size();
    bool ok = !paths.empty();
    int slots = 0;
    for (const IndexPath& p : paths) {
      auto cell = table_->cellForRowAtIndexPath(p);
      for (int c = 0; ok && cell && c < grid_->numberOfImagesInOneRow(); ++c) {
        if (static_cast<size_t>(p.row) * grid_->numberOfImagesInOneRow() + c >= entries) break;
        auto b = std::dynamic_pointer_cast<CellButton>(
            cell->contentView()->viewWithTag(VondImagePreviewController::kSlotTag + c));
        ok = b && !b->imageForState(StateNormal).isNull() && b->isEnabled() && b->labelTitle()->isHidden();
        ++slots;
      }
    }
    if (!what.empty()) what += "; ";
    what += std::to_string(entries) + " pictures: " + std::to_string(slots) + " slots on screen";
    return ok;
  }

 private:
  Screenful screen_;
  Renderer renderer_{2};
  std::shared_ptr<VondImagePreviewController> grid_;
  std::shared_ptr<TableView> table_;
  double top_ = 0;
  int frame_ = 0;
};

void gridMeasure(const fs::path& work) {
  const char* measure = "scrolling frame of a photo grid";
  test::TestService svc;
  if (!svc.isRunning()) {
    fail(measure, "the local stand-in did not start: " + svc.startError());
    return;
  }
  const std::string account = "13900000099";
  svc.createAccount(account, "bench-pw");
  auto& mgr = VondSvrManager::sharedManager();
  mgr.setSessionID(svc.newSession(account));
  ResourceManager::sharedManager().setUserName(account);
  const fs::path local = AppEnvironment::shared().documents() / account / "vond" / "picture";
  GridScreen few(svc, account, 12, local), many(svc, account, 1000, local);
  std::string shown;
  const Rounds times = rotate(kRounds, {[&] { return many.scroll(); }, [&] { return few.scroll(); }}, kScrollFrames);
  const bool right = few.showsItsPictures(shown) && many.showsItsPictures(shown);
  if (!check(measure, "after scrolling, every slot on screen shows its framed thumbnail (" + shown + ")", right))
    return;
  printRounds(measure, {"1000 pictures", "12 pictures"}, times);
  verdict(measure, "time 1000 pictures / 12 pictures", figureOf(timeRatios(times, 0, 1)), Goal::AtMost, 1.2);
  (void)work;
}

}  // namespace

void photoMeasures(const fs::path& work) {
  // The viewer's ticket request is refused at once rather than sent anywhere.
  setenv("VOND_FILE_URL", "http://127.0.0.1:9/3", 1);
  AppEnvironment::shared().reload();
  viewerMeasure(work);
  gridMeasure(work);
}

}  // namespace vond::bench
