/*
 * Reads orientation and capture date from EXIF data. readExifFile walks a JPEG's segments to the
 * EXIF block, puts a minimal JPEG start in front of it and hands it to readExif, which parses it
 * with libexif. A block without entries gives nullopt, while a missing or malformed tag leaves
 * just its own field unset.
 */
#include "platform/media/Exif.h"

#include <libexif/exif-data.h>

#include <cctype>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>

namespace vond::platform {

namespace {

// "YYYY:MM:DD HH:MM:SS" in the camera's local time.
std::optional<std::chrono::system_clock::time_point> parseExifDate(const ExifEntry* e) {
  if (!e || e->format != EXIF_FORMAT_ASCII || !e->data || e->size < 19) return std::nullopt;
  const char* s = reinterpret_cast<const char*>(e->data);
  static const char kShape[] = "dddd:dd:dd dd:dd:dd";
  for (int i = 0; i < 19; ++i) {
    if (kShape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(s[i])) : s[i] != kShape[i]) return std::nullopt;
  }
  auto num = [&](int at, int len) {
    int v = 0;
    for (int i = 0; i < len; ++i) v = v * 10 + (s[at + i] - '0');
    return v;
  };
  std::tm tm{};
  // std::tm counts years from 1900 and months from 0: "2021:07:04" gives 121 and 6.
  tm.tm_year = num(0, 4) - 1900;
  tm.tm_mon = num(5, 2) - 1;
  tm.tm_mday = num(8, 2);
  tm.tm_hour = num(11, 2);
  tm.tm_min = num(14, 2);
  tm.tm_sec = num(17, 2);
  // -1 lets mktime work out whether daylight saving time applied on that date.
  tm.tm_isdst = -1;
  // Checked before mktime, which would roll a month 13 into the next year instead of failing.
  if (tm.tm_year < 0 || tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 ||
      tm.tm_min > 59 || tm.tm_sec > 60) {
    return std::nullopt;  // "0000:00:00 00:00:00" and the like mean "unknown"
  }
  std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1)) return std::nullopt;
  return std::chrono::system_clock::from_time_t(t);
}

}  // namespace

std::optional<ExifInfo> readExif(std::string_view bytes) {
  if (bytes.size() < 8 || bytes.size() > 0x7fffffff) return std::nullopt;
  ExifData* ed = exif_data_new();
  if (!ed) return std::nullopt;
  // Read only: nothing is added to or fixed in the block.
  exif_data_unset_option(ed, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  exif_data_load_data(ed, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned int>(bytes.size()));
  bool any = false;
  // exif_data_load_data returns nothing, so an entry in at least one directory serves as the sign
  // that parsing found something.
  for (int i = 0; i < EXIF_IFD_COUNT; ++i) {
    if (ed->ifd[i] && ed->ifd[i]->count > 0) any = true;
  }
  if (!any) {
    exif_data_unref(ed);
    return std::nullopt;
  }
  ExifInfo info;
  ExifByteOrder order = exif_data_get_byte_order(ed);
  if (ExifEntry* e = exif_content_get_entry(ed->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION)) {
    if (e->format == EXIF_FORMAT_SHORT && e->components >= 1 && e->data && e->size >= 2) {
      int v = exif_get_short(e->data, order);
      if (v >= 1 && v <= 8) info.orientation = v;
    }
  }
  info.dateTaken = parseExifDate(exif_content_get_entry(ed->ifd[EXIF_IFD_EXIF], EXIF_TAG_DATE_TIME_ORIGINAL));
  if (!info.dateTaken) {
    info.dateTaken = parseExifDate(exif_content_get_entry(ed->ifd[EXIF_IFD_EXIF], EXIF_TAG_DATE_TIME_DIGITIZED));
  }
  // The entries belong to ed, so their values have to be copied into info before this.
  exif_data_unref(ed);
  return info;
}

std::optional<ExifInfo> readExifFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  // Walk the JPEG's first segments to the "Exif" APP1 block and read only
  // that (at most 64 KB), not the picture data.
  unsigned char soi[2];
  if (!in.read(reinterpret_cast<char*>(soi), 2) || soi[0] != 0xff || soi[1] != 0xd8) return std::nullopt;
  for (int segments = 0; segments < 32; ++segments) {
    unsigned char hdr[4];
    if (!in.read(reinterpret_cast<char*>(hdr), 4) || hdr[0] != 0xff) return std::nullopt;
    unsigned marker = hdr[1];
    // Big-endian, and the length counts its own two bytes: 0x12 0x34 is 4660, with 4658 bytes
    // following. Below 2, len - 2 would wrap around to a huge size.
    size_t len = (static_cast<size_t>(hdr[2]) << 8) | hdr[3];
    if (marker == 0xda || marker == 0xd9 || len < 2) return std::nullopt;  // picture data: no EXIF before it
    if (marker == 0xe1) {
      std::string seg(len - 2, '\0');
      if (!in.read(seg.data(), static_cast<std::streamsize>(seg.size()))) return std::nullopt;
      // APP1 also carries other data, such as XMP, so a block without this mark is passed over and
      // the walk goes on. The explicit 6 keeps the two zero bytes in the comparison.
      if (seg.compare(0, 6, std::string("Exif\0\0", 6)) == 0) {
        std::string block = "\xff\xd8\xff\xe1";
        block += static_cast<char>(hdr[2]);
        block += static_cast<char>(hdr[3]);
        return readExif(block + seg);
      }
    } else {
      in.seekg(static_cast<std::streamoff>(len - 2), std::ios::cur);
      if (!in) return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace vond::platform
