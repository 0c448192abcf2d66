#pragma once
// Fresh UUIDs and random digits.
#include <array>
#include <cstdint>
#include <string>

namespace vond::platform {

std::array<uint8_t, 16> uuidBytes();  // a new random UUID, in byte order
std::string randomDigits(int n);      // n characters '0'..'9'; "" for n <= 0

}  // namespace vond::platform
