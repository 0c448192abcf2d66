#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vond {

// True when the bytes are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF).
bool isValidUtf8(const char* data, size_t size) noexcept;

// The same answer, quick for the ids, hashes and types that make most of a
// reply's text: ASCII is passed eight bytes at a time, and the full check
// starts only at the first word that holds another byte.
inline bool isValidUtf8Fast(const char* data, size_t size) noexcept {
  size_t i = 0;
  uint64_t w;
  for (; i + 8 <= size; i += 8) {
    std::memcpy(&w, data + i, 8);
    if (w & 0x8080808080808080ull) return isValidUtf8(data + i, size - i);
  }
  for (; i < size; ++i)
    if (static_cast<uint8_t>(data[i]) >= 0x80) return isValidUtf8(data + i, size - i);
  return true;
}

}  // namespace vond
