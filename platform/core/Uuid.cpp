/*
 * Draws random values: the bytes of a random UUID from libuuid, and decimal digits from one
 * generator shared by all callers.
 */
#include "platform/core/Uuid.h"

#include <cstring>
#include <mutex>
#include <random>
#include <uuid/uuid.h>

namespace vond::platform {

std::array<uint8_t, 16> uuidBytes() {
  uuid_t u;
  uuid_generate_random(u);
  std::array<uint8_t, 16> out;
  std::memcpy(out.data(), u, out.size());
  return out;
}

std::string randomDigits(int n) {
  static std::mutex mutex;
  static std::mt19937 rng{std::random_device{}()};
  std::string out;
  if (n <= 0) return out;
  out.reserve(static_cast<size_t>(n));
  // Each draw changes the shared generator's state, so concurrent callers must take turns.
  std::lock_guard<std::mutex> lock(mutex);
  std::uniform_int_distribution<int> digit(0, 9);
  for (int i = 0; i < n; ++i) out += static_cast<char>('0' + digit(rng));
  return out;
}

}  // namespace vond::platform
