// vond-demo-photos: fills a folder with a few pictures of our own making, as
// the demo's photo library (scripts/run), so the demo never reads or writes
// the user's own pictures:
//   vond-demo-photos <library folder> [count]
// Writes "<folder>/Camera Roll/DEMO_000N.JPG" (1024 x 768, a sky, a sun and
// hills in colours that differ per picture) for each one not there yet.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/core/FileManager.h"
#include "platform/media/BitmapContext.h"
#include "platform/media/PhotoLibrary.h"

namespace {

using namespace vond::platform;

double mix(double a, double b, double t) { return a + (b - a) * t; }

Image drawPicture(int index) {
  const int W = 1024, H = 768;
  auto ctx = BitmapContext::create(W, H);
  double hue = std::fmod(index * 0.17, 1.0);
  // The sky: bands from a deep colour at the top to a pale one at the horizon.
  for (int y = 0; y < H * 2 / 3; y += 4) {
    double t = double(y) / (H * 2 / 3);
    ctx->setFillColor(
        {mix(0.10 + hue * 0.3, 0.95, t), mix(0.25, 0.85, t), mix(0.55 + hue * 0.2, 0.80, t), 1});
    ctx->fillRect(0, y, W, 4);
  }
  // The sun.
  ctx->setFillColor({1.0, 0.85 - hue * 0.3, 0.35, 1});
  ctx->beginPath();
  ctx->addArc(200 + index * 110 % 640, 170 + index * 37 % 140, 70, 0, 2 * M_PI, true);
  ctx->fillPath();
  // Three rows of hills, nearer ones darker.
  for (int row = 0; row < 3; ++row) {
    double base = H * (0.55 + row * 0.13);
    ctx->setFillColor({0.15 + 0.1 * row * hue, 0.45 - row * 0.1 + hue * 0.2, 0.25 + row * 0.05, 1});
    ctx->beginPath();
    ctx->moveTo(0, H);
    for (int x = 0; x <= W; x += 16)
      ctx->lineTo(x, base - 60 * std::sin(x / (120.0 + row * 40) + index * 1.3 + row) - 30 * row);
    ctx->lineTo(W, H);
    ctx->closePath();
    ctx->fillPath();
  }
  return ctx->makeImage();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: vond-demo-photos <library folder> [count]\n");
    return 2;
  }
  int count = argc > 2 ? std::atoi(argv[2]) : 6;
  std::filesystem::path album =
      std::filesystem::path(argv[1]) / PhotoLibrary::kSavedPhotosAlbumName;
  std::error_code ec;
  std::filesystem::create_directories(album, ec);
  if (ec) {
    std::fprintf(stderr, "vond-demo-photos: cannot make %s: %s\n", album.c_str(),
                 ec.message().c_str());
    return 1;
  }
  for (int i = 1; i <= count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "DEMO_%04d.JPG", i);
    auto file = album / name;
    if (std::filesystem::exists(file, ec)) continue;
    if (!FileManager::writeAtomically(file, drawPicture(i).jpegData(0.85))) {
      std::fprintf(stderr, "vond-demo-photos: cannot write %s\n", file.c_str());
      return 1;
    }
  }
  return 0;
}
