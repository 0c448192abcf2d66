#pragma once
// Pictures the block nodes answer for thumbnail reads: a JPEG scaled down
// from a stored JPEG, or a plain placeholder when none can be made.
#include <filesystem>
#include <optional>
#include <string>

namespace vond::testsvc {

// A JPEG of the picture at `src` whose longer side is at most `maxSide`
// pixels; nullopt when `src` is not a readable JPEG.
std::optional<std::string> scaledJpeg(const std::filesystem::path& src, int maxSide);

// A grey JPEG of side x side pixels.
std::string placeholderJpeg(int side);

// A colourful w x h JPEG for sample files.
std::string sampleJpeg(int width, int height, int seed);

// Width and height from a JPEG's frame header; nullopt when there is none.
std::optional<std::pair<int, int>> jpegSize(const std::string& bytes);

}  // namespace vond::testsvc
