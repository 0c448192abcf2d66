#pragma once
// Types and includes of the file-kind and picture half of VondGlobalsCls
// (VondGlobalsCls_Files.cpp); VondGlobalsCls.h includes this before the class.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/media/Image.h"

namespace vond {

// The kind of a file, from its name's extension. The enumerator's name is
// also the localization key of the kind (getStringFromFileType). 3 is left
// to the screens (the folder icon); 7 is never produced.
enum VondFileType : int {
  FILE_TYPE_UNKNOW = 0,
  FILE_TYPE_IMAGE = 1,
  FILE_TYPE_MOVIE = 2,
  FILE_TYPE_TXT = 4,
  FILE_TYPE_PDF = 5,
  FILE_TYPE_MUSIC = 6,
  FILE_TYPE_VIDEO = 8,
  FILE_TYPE_DOC = 9,
  FILE_TYPE_EXCEL = 10,
  FILE_TYPE_PPT = 11,
};

// Longer side of list and grid thumbnails, in points.
constexpr double kVondThumbnailSide = 144;

}  // namespace vond
