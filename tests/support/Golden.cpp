/*
 * Compares a rendered picture with a stored PNG, or writes that PNG when the update variable is
 * exactly "1". The sizes are compared before any pixel, because the loop reads both pictures at
 * the same coordinates. The fatal gtest checks only return from this function, so the calling test
 * goes on after a failure.
 */
#include "tests/support/Golden.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <system_error>

#include "platform/ui/Renderer.h"

namespace vond::test {

namespace fs = std::filesystem;
using platform::Image;
using platform::Rgba;

void expectMatchesGolden(const Image& actual, const fs::path& goldenDir, const std::string& name,
                         const fs::path& scratch) {
  ASSERT_FALSE(actual.isNull()) << name;
  fs::path golden = goldenDir / (name + ".png");
  const char* update = std::getenv("VOND_UPDATE_GOLDENS");
  if (update && std::string(update) == "1") {
    std::error_code ec;
    fs::create_directories(goldenDir, ec);
    ASSERT_TRUE(platform::writePng(actual, golden)) << golden;
    return;
  }
  Image expected = Image::fromFile(golden);
  ASSERT_FALSE(expected.isNull()) << "missing golden " << golden
                                  << " (run with VOND_UPDATE_GOLDENS=1)";
  fs::path keep = scratch.empty() ? fs::temp_directory_path() / "vond-goldens" : scratch;
  auto keepActual = [&] {
    std::error_code ec;
    fs::create_directories(keep, ec);
    platform::writePng(actual, keep / (name + "-actual.png"));
  };
  if (expected.pixelWidth() != actual.pixelWidth() ||
      expected.pixelHeight() != actual.pixelHeight()) {
    keepActual();
    FAIL() << name << ": " << actual.pixelWidth() << "x" << actual.pixelHeight()
           << " pixels, golden " << expected.pixelWidth() << "x" << expected.pixelHeight()
           << "; picture kept in " << keep;
  }
  // A channel difference of 12 still passes and 13 makes the pixel bad; a pixel counts once,
  // however many of its channels are off.
  constexpr int kTolerance = 12;
  int bad = 0;
  for (int y = 0; y < actual.pixelHeight(); ++y) {
    for (int x = 0; x < actual.pixelWidth(); ++x) {
      Rgba a = actual.pixel(x, y), e = expected.pixel(x, y);
      if (std::abs(a.r - e.r) > kTolerance || std::abs(a.g - e.g) > kTolerance ||
          std::abs(a.b - e.b) > kTolerance || std::abs(a.a - e.a) > kTolerance)
        ++bad;
    }
  }
  // Integer division rounds down: a 320x480 picture has 153600 pixels and may have 153 bad ones,
  // while a picture under 1000 pixels may have none.
  int allowed = actual.pixelWidth() * actual.pixelHeight() / 1000;
  if (bad > allowed) {
    keepActual();
    FAIL() << name << ": " << bad << " pixels differ (allowed " << allowed << "); picture kept in "
           << keep;
  }
}

}  // namespace vond::test
