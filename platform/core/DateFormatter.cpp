/*
 * Formats a moment in local time by walking the pattern once from left to right. Each step
 * consumes a quoted section or a run of one repeated character, and for a number the length of the
 * run sets the padding.
 */
#include "platform/core/DateFormatter.h"

#include <cstdio>
#include <ctime>

namespace vond::platform {

namespace {

// The width is a minimum: 7 at width 2 gives "07", and 2024 at width 1 stays "2024". The cap of 20
// keeps the text inside the buffer however long the run of letters is.
std::string number(long long v, size_t width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*lld", static_cast<int>(width > 20 ? 20 : width), v);
  return buf;
}

// The year that the Sunday-to-Saturday week holding this day counts for.
int weekBasedYear(const std::tm& tm) {
  // If this week's Saturday falls past 31 December, the week holds 1 January and counts for the
  // next year. Tuesday 31 December 2024 has day index 365 and 4 days to Saturday; 369 >= 366 gives
  // 2025.
  int year = tm.tm_year + 1900;
  int daysToSaturday = 6 - tm.tm_wday;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  int daysInYear = leap ? 366 : 365;
  return tm.tm_yday + daysToSaturday >= daysInYear ? year + 1 : year;
}

}  // namespace

std::string formatDate(std::string_view pattern, std::chrono::system_clock::time_point t) {
  std::time_t tt = std::chrono::system_clock::to_time_t(t);
  // to_time_t truncates toward zero; a moment before 1970 with a fraction
  // belongs to the earlier second.
  if (std::chrono::system_clock::from_time_t(tt) > t) --tt;
  std::tm tm{};
  localtime_r(&tt, &tm);

  std::string out;
  for (size_t i = 0; i < pattern.size();) {
    char c = pattern[i];
    if (c == '\'') {
      // '' is a quote, in quoted text and outside it.
      if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
        out += '\'';
        i += 2;
        continue;
      }
      // A quoted section without a closing quote runs to the end of the pattern.
      ++i;
      while (i < pattern.size()) {
        if (pattern[i] == '\'') {
          if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
            out += '\'';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        out += pattern[i++];
      }
      continue;
    }
    size_t run = 1;
    while (i + run < pattern.size() && pattern[i + run] == c) ++run;
    switch (c) {
      case 'y':
      case 'Y': {
        int year = c == 'y' ? tm.tm_year + 1900 : weekBasedYear(tm);
        // Just two letters cut the year to its last two digits.
        out += run == 2 ? number(year % 100, 2) : number(year, run);
        break;
      }
      case 'M': out += number(tm.tm_mon + 1, run); break;
      case 'd': out += number(tm.tm_mday, run); break;
      case 'H': out += number(tm.tm_hour, run); break;
      // Hours 0 and 12 both show as 12; 13 shows as 1.
      case 'h': out += number(tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12, run); break;
      case 'm': out += number(tm.tm_min, run); break;
      case 's': out += number(tm.tm_sec, run); break;
      default: out.append(pattern.substr(i, run)); break;
    }
    i += run;
  }
  return out;
}

}  // namespace vond::platform
