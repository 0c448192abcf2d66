#pragma once
// Shared set-up of the drawing tests: a fresh application on the virtual
// clock, a phone profile at scale 1, the default language, and a private
// temporary folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/ui/Application.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/core/Localized.h"
#include "platform/core/RunLoop.h"

namespace vond::platform::testing {

// Compares with the committed golden picture; VOND_UPDATE_GOLDENS=1 writes
// the picture as the new golden instead.
inline void expectMatchesGolden(const Image& actual, const std::string& name, const std::filesystem::path& scratch) {
  ASSERT_FALSE(actual.isNull());
  std::filesystem::path golden = std::filesystem::path(VOND_GOLDEN_DIR) / (name + ".png");
  const char* update = std::getenv("VOND_UPDATE_GOLDENS");
  if (update && std::string(update) == "1") {
    ASSERT_TRUE(writePng(actual, golden));
    return;
  }
  Image expected = Image::fromFile(golden);
  ASSERT_FALSE(expected.isNull()) << "missing golden " << golden << " (run with VOND_UPDATE_GOLDENS=1)";
  ASSERT_EQ(expected.pixelWidth(), actual.pixelWidth());
  ASSERT_EQ(expected.pixelHeight(), actual.pixelHeight());
  // A few levels per channel absorb rounding in the rasteriser; a handful
  // of pixels may differ more at glyph edges.
  constexpr int kTolerance = 12;
  int bad = 0;
  for (int y = 0; y < actual.pixelHeight(); ++y) {
    for (int x = 0; x < actual.pixelWidth(); ++x) {
      Rgba a = actual.pixel(x, y), e = expected.pixel(x, y);
      if (std::abs(a.r - e.r) > kTolerance || std::abs(a.g - e.g) > kTolerance || std::abs(a.b - e.b) > kTolerance ||
          std::abs(a.a - e.a) > kTolerance)
        ++bad;
    }
  }
  int allowed = actual.pixelWidth() * actual.pixelHeight() / 1000;
  if (bad > allowed) {
    writePng(actual, scratch / (name + "-actual.png"));
    FAIL() << name << ": " << bad << " pixels differ (allowed " << allowed << "); picture kept in " << scratch;
  }
}


class RenderFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vond-render-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    RunLoop::main().resetForTests();
    RunLoop::main().setVirtualClock(true);
    Application::shared().resetForTests();
    Screen::main().setProfile(DeviceIdiom::Phone, 1);
    // Pictures show the default language's texts whatever the environment's.
    setLanguageForTests(kDefaultLanguage);
  }
  void TearDown() override {
    setLanguageForTests("");
    Application::shared().resetForTests();
    RunLoop::main().resetForTests();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::filesystem::path write(const std::string& name, const std::string& bytes) {
    std::filesystem::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  bool settle(const std::function<bool()>& done, double seconds = 5) {
    return RunLoop::main().runUntil(done, seconds);
  }
  std::filesystem::path dir_;
};

}  // namespace vond::platform::testing
