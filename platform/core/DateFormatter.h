#pragma once
// Dates as text in local time. Pattern letters: yyyy/yy (calendar year),
// YYYY/YY (week-based year: weeks start on Sunday and week 1 holds 1 January),
// MM, dd, HH (00-23), hh (01-12), mm, ss; a single letter gives the number
// without padding. Text in single quotes and every other character is copied.
#include <chrono>
#include <string>
#include <string_view>

namespace vond::platform {

std::string formatDate(std::string_view pattern, std::chrono::system_clock::time_point t);

}  // namespace vond::platform
