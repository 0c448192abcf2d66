#pragma once
// Golden pictures shared by the drawing, shell and screen suites.
//
//   Image picture = Renderer(1).renderWindow(*driver.window());
//   vond::test::expectMatchesGolden(picture, VOND_GOLDEN_DIR, "login_phone");
//
// The picture must have the golden's pixel size, and at most one pixel in a
// thousand may differ by more than a few levels in a channel (rounding in the
// rasteriser and glyph edges). A picture that does not match is kept as
// <name>-actual.png in `scratch` (by default <system temp>/vond-goldens), so
// it can be looked at. With VOND_UPDATE_GOLDENS=1 in the environment the
// picture is written as the new golden instead: look at it before committing.
//
// Include as "tests/support/Golden.h" (target vond_test_golden).
#include <filesystem>
#include <string>

#include "platform/media/Image.h"

namespace vond::test {

void expectMatchesGolden(const platform::Image& actual, const std::filesystem::path& goldenDir,
                         const std::string& name, const std::filesystem::path& scratch = {});

}  // namespace vond::test
