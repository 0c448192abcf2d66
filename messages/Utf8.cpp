#include "messages/Utf8.h"

#include <array>
#include <cstdint>

namespace vond {

namespace {

// What a lead byte starts: the sequence's length (0: no sequence starts with
// it) and the range its second byte must fall in, which is where overlong
// forms, surrogates and values above U+10FFFF are refused. Later bytes of a
// sequence are continuation bytes 0x80-0xBF.
struct Lead {
  uint8_t length, low, high;
};

constexpr std::array<Lead, 256> leads() {
  std::array<Lead, 256> t{};
  for (int c = 0; c < 256; ++c) {
    if (c < 0x80)
      t[c] = {1, 0, 0};
    else if (c >= 0xC2 && c <= 0xDF)
      t[c] = {2, 0x80, 0xBF};
    else if (c == 0xE0)
      t[c] = {3, 0xA0, 0xBF};  // no overlong forms
    else if (c == 0xED)
      t[c] = {3, 0x80, 0x9F};  // no surrogates
    else if (c >= 0xE1 && c <= 0xEF)
      t[c] = {3, 0x80, 0xBF};
    else if (c == 0xF0)
      t[c] = {4, 0x90, 0xBF};  // no overlong forms
    else if (c >= 0xF1 && c <= 0xF3)
      t[c] = {4, 0x80, 0xBF};
    else if (c == 0xF4)
      t[c] = {4, 0x80, 0x8F};  // nothing above U+10FFFF
    else
      t[c] = {0, 0, 0};  // continuation bytes, C0, C1, F5-FF
  }
  return t;
}

constexpr std::array<Lead, 256> kLeads = leads();

}  // namespace

// Text that is all ASCII is answered by isAscii() before it comes here, so
// this loop is for mixed text: one table look-up per sequence, few branches.
bool isValidUtf8(const char* data, size_t size) noexcept {
  const auto* p = reinterpret_cast<const uint8_t*>(data);
  const uint8_t* end = p + size;
  while (p < end) {
    const uint8_t c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    const Lead lead = kLeads[c];
    if (lead.length == 0 || static_cast<size_t>(end - p) < lead.length) return false;
    if (p[1] < lead.low || p[1] > lead.high) return false;
    if (lead.length > 2 && (p[2] & 0xC0) != 0x80) return false;
    if (lead.length > 3 && (p[3] & 0xC0) != 0x80) return false;
    p += lead.length;
  }
  return true;
}

}  // namespace vond
