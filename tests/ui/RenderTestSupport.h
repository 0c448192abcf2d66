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
#include "tests/support/Golden.h"

namespace vond::platform::testing {

// The shared comparison (tests/support/Golden.h) against this suite's
// goldens. A failing picture is kept in the shared place (the test's own
// folder is removed when it ends).
inline void expectMatchesGolden(const Image& actual, const std::string& name,
                                const std::filesystem::path& /*testFolder*/) {
  vond::test::expectMatchesGolden(actual, VOND_GOLDEN_DIR, name);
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
