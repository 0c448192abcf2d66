#pragma once
// What the photo library reads from a picture's EXIF block (libexif): the
// orientation tag and the date the photo was taken.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string_view>

namespace vond::platform {

struct ExifInfo {
  int orientation = 0;  // 1 to 8; 0 when absent or out of range
  // DateTimeOriginal (else DateTimeDigitized), read as local time.
  std::optional<std::chrono::system_clock::time_point> dateTaken;
};

// nullopt when the bytes carry no readable EXIF block.
std::optional<ExifInfo> readExif(std::string_view jpegBytes);
// Reads only the head of the file, where the block lies.
std::optional<ExifInfo> readExifFile(const std::filesystem::path& file);

}  // namespace vond::platform
