#include "messages/Utf8.h"

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

// One table look-up per sequence, few branches: the form for processors
// without SSSE3.
bool validScalar(const uint8_t* p, size_t size) noexcept {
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

#if defined(__x86_64__)
// Sixteen bytes at a time, without a branch that depends on the text: names
// mix one-, two- and three-byte characters, on which the scalar loop
// mispredicts at almost every character. Each byte is classified by three
// nibble look-ups (the byte before's high and low nibble, its own high nibble)
// whose AND is the set of errors that the pair of bytes makes (overlong
// forms, surrogates, values above U+10FFFF, a lead byte without its
// continuations, a continuation without its lead); continuations that a lead
// two or three bytes back requires are matched against those that are
// there. Text ends on zero bytes, so a sequence cut short at the end is
// caught by the same check.
namespace bits {
constexpr uint8_t kTooShort = 1 << 0;     // 11______ 0_______ or 11______ 11______
constexpr uint8_t kTooLong = 1 << 1;      // 0_______ 10______
constexpr uint8_t kOverlong3 = 1 << 2;    // 11100000 100_____
constexpr uint8_t kTooLarge = 1 << 3;     // 11110100 1001____, 11110100 101_____, F5-FF 1001____/101_____
constexpr uint8_t kSurrogate = 1 << 4;    // 11101101 101_____
constexpr uint8_t kOverlong2 = 1 << 5;    // 1100000_ 10______
constexpr uint8_t kTooLarge1000 = 1 << 6; // F5-FF 1000____
constexpr uint8_t kOverlong4 = 1 << 6;    // 11110000 1000____
constexpr uint8_t kTwoConts = 1 << 7;     // 10______ 10______
constexpr uint8_t kCarry = kTooShort | kTooLong | kTwoConts;
}  // namespace bits

__attribute__((target("ssse3"), always_inline)) inline __m128i nibbleLookup(__m128i table,
                                                                             __m128i nibbles) {
  return _mm_shuffle_epi8(table, nibbles);
}

// Byte k of the text's last sixteen goes to place k - (16 - left) of the
// rest; an index with its high bit set gives a zero byte.
alignas(16) constexpr uint8_t kTailOrder[32] = {
    0,    1,    2,    3,    4,    5,    6,    7,    8,    9,    10,   11,   12,   13,   14,   15,
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};

// At least sixteen bytes.
__attribute__((target("ssse3"))) bool validSsse3(const uint8_t* p, size_t size) noexcept {
  using namespace bits;
  const auto c = [](uint8_t v) { return static_cast<char>(v); };
  const __m128i byte1High = _mm_setr_epi8(
      c(kTooLong), c(kTooLong), c(kTooLong), c(kTooLong), c(kTooLong), c(kTooLong), c(kTooLong),
      c(kTooLong), c(kTwoConts), c(kTwoConts), c(kTwoConts), c(kTwoConts),
      c(kTooShort | kOverlong2), c(kTooShort), c(kTooShort | kOverlong3 | kSurrogate),
      c(kTooShort | kTooLarge | kTooLarge1000 | kOverlong4));
  const __m128i byte1Low = _mm_setr_epi8(
      c(kCarry | kOverlong3 | kOverlong2 | kOverlong4), c(kCarry | kOverlong2), c(kCarry),
      c(kCarry), c(kCarry | kTooLarge), c(kCarry | kTooLarge | kTooLarge1000),
      c(kCarry | kTooLarge | kTooLarge1000), c(kCarry | kTooLarge | kTooLarge1000),
      c(kCarry | kTooLarge | kTooLarge1000), c(kCarry | kTooLarge | kTooLarge1000),
      c(kCarry | kTooLarge | kTooLarge1000), c(kCarry | kTooLarge | kTooLarge1000),
      c(kCarry | kTooLarge | kTooLarge1000), c(kCarry | kTooLarge | kTooLarge1000 | kSurrogate),
      c(kCarry | kTooLarge | kTooLarge1000), c(kCarry | kTooLarge | kTooLarge1000));
  const __m128i byte2High = _mm_setr_epi8(
      c(kTooShort), c(kTooShort), c(kTooShort), c(kTooShort), c(kTooShort), c(kTooShort),
      c(kTooShort), c(kTooShort),
      c(kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4),
      c(kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge),
      c(kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge),
      c(kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge), c(kTooShort), c(kTooShort),
      c(kTooShort), c(kTooShort));
  const __m128i low = _mm_set1_epi8(0x0F);
  const __m128i third = _mm_set1_epi8(0xE0 - 0x80);   // only 111_____ stays >= 0x80
  const __m128i fourth = _mm_set1_epi8(0xF0 - 0x80);  // only 1111____ stays >= 0x80
  const __m128i high = _mm_set1_epi8(c(0x80));
  __m128i before = _mm_setzero_si128(), error = _mm_setzero_si128();
  const auto step = [&](__m128i in) __attribute__((target("ssse3"), always_inline)) {
    const __m128i prev1 = _mm_alignr_epi8(in, before, 15);
    const __m128i special = _mm_and_si128(
        _mm_and_si128(nibbleLookup(byte1High, _mm_and_si128(_mm_srli_epi16(prev1, 4), low)),
                      nibbleLookup(byte1Low, _mm_and_si128(prev1, low))),
        nibbleLookup(byte2High, _mm_and_si128(_mm_srli_epi16(in, 4), low)));
    const __m128i prev2 = _mm_alignr_epi8(in, before, 14);
    const __m128i prev3 = _mm_alignr_epi8(in, before, 13);
    const __m128i must = _mm_and_si128(
        _mm_or_si128(_mm_subs_epu8(prev2, third), _mm_subs_epu8(prev3, fourth)), high);
    error = _mm_or_si128(error, _mm_xor_si128(must, special));
    before = in;
  };
  size_t i = 0;
  for (; i + 16 <= size; i += 16) step(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
  // The rest followed by zeros (all zeros when nothing is left), taken from
  // the text's last sixteen bytes without reading past its end.
  __m128i rest = _mm_setzero_si128();
  if (const size_t left = size - i) {
    const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + size - 16));
    rest = _mm_shuffle_epi8(last,
                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(kTailOrder + 16 - left)));
  }
  step(rest);
  return _mm_movemask_epi8(_mm_cmpeq_epi8(error, _mm_setzero_si128())) == 0xFFFF;
}

bool haveSsse3() noexcept {
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3");
}
#endif

}  // namespace

bool isValidUtf8(const char* data, size_t size) noexcept {
  const auto* p = reinterpret_cast<const uint8_t*>(data);
#if defined(__x86_64__)
  static const bool ssse3 = haveSsse3();
  if (ssse3 && size >= 16) return validSsse3(p, size);
#endif
  return validScalar(p, size);
}

}  // namespace vond
