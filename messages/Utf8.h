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
// starts only near the first word that holds another byte (far enough back
// for sixteen bytes to remain, which the full check reads at a time).
inline bool isValidUtf8Fast(const char* data, size_t size) noexcept {
  const auto fullFrom = [&](size_t i) {
    if (size - i < 16 && size >= 16) i = size - 16;  // what comes before i is ASCII
    return isValidUtf8(data + i, size - i);
  };
  size_t i = 0;
  uint64_t w;
  for (; i + 8 <= size; i += 8) {
    std::memcpy(&w, data + i, 8);
    if (w & 0x8080808080808080ull) return fullFrom(i);
  }
  for (; i < size; ++i)
    if (static_cast<uint8_t>(data[i]) >= 0x80) return fullFrom(i);
  return true;
}

}  // namespace vond
