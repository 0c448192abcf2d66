#pragma once
// Writes Protocol Buffers wire data.
//
// Messages know their exact encoded size, so the generated code writes through
// raw pointers into space reserved up front (the static helpers below); the
// stream object itself appends to a caller's std::string.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace vond {

class CodedOutputStream {
 public:
  explicit CodedOutputStream(std::string& out) noexcept : out_(out) {}

  // Space for exactly n more bytes; the caller fills all of it.
  uint8_t* reserve(size_t n) {
    size_t old = out_.size();
    out_.resize(old + n);
    return reinterpret_cast<uint8_t*>(out_.data() + old);
  }
  void writeVarint64(uint64_t v) { writeVarint64ToArray(v, reserve(varintSize64(v))); }
  void writeTag(uint32_t tag) { writeVarint64(tag); }
  void writeRawBytes(std::string_view bytes) { out_.append(bytes); }
  size_t bytesWritten() const noexcept { return out_.size(); }

  static constexpr size_t varintSize64(uint64_t v) noexcept {
    // 1 + floor(bits / 7), with bits = index of the highest set bit.
    return static_cast<size_t>((63 - __builtin_clzll(v | 1)) * 9 + 73) / 64;
  }
  static constexpr size_t varintSize32(uint32_t v) noexcept { return varintSize64(v); }
  // Negative int32 values are sign-extended and take 10 bytes.
  static constexpr size_t int32Size(int32_t v) noexcept {
    return varintSize64(static_cast<uint64_t>(static_cast<int64_t>(v)));
  }
  static constexpr size_t int64Size(int64_t v) noexcept {
    return varintSize64(static_cast<uint64_t>(v));
  }
  static constexpr size_t lengthDelimitedSize(size_t n) noexcept { return varintSize64(n) + n; }

  static uint8_t* writeVarint64ToArray(uint64_t v, uint8_t* p) noexcept {
    if (v < 0x80) {
      *p = static_cast<uint8_t>(v);
      return p + 1;
    }
    // Sizes and times take several bytes: with the count known up front, each
    // byte is one store and one shift, without a test per byte.
    const size_t n = varintSize64(v);
    for (size_t i = 0; i + 1 < n; ++i) p[i] = static_cast<uint8_t>(v >> (7 * i)) | 0x80;
    p[n - 1] = static_cast<uint8_t>(v >> (7 * (n - 1)));
    return p + n;
  }
  static uint8_t* writeVarint32ToArray(uint32_t v, uint8_t* p) noexcept {
    return writeVarint64ToArray(v, p);
  }
  static uint8_t* writeInt32ToArray(int32_t v, uint8_t* p) noexcept {
    return writeVarint64ToArray(static_cast<uint64_t>(static_cast<int64_t>(v)), p);
  }
  static uint8_t* writeStringToArray(std::string_view s, uint8_t* p) noexcept {
    p = writeVarint32ToArray(static_cast<uint32_t>(s.size()), p);
    copySmall(p, s.data(), s.size());
    return p + s.size();
  }
  static uint8_t* writeFixed32ToArray(uint32_t v, uint8_t* p) noexcept {
    for (int i = 0; i < 4; ++i) *p++ = static_cast<uint8_t>(v >> (8 * i));
    return p;
  }
  static uint8_t* writeFixed64ToArray(uint64_t v, uint8_t* p) noexcept {
    for (int i = 0; i < 8; ++i) *p++ = static_cast<uint8_t>(v >> (8 * i));
    return p;
  }

 private:
  // Texts are mostly ids and names of a few dozen bytes: copied with two
  // overlapping moves of a fixed size instead of a call.
  static void copySmall(uint8_t* d, const char* s, size_t n) noexcept {
    if (n >= 16 && n <= 32) {
      std::memcpy(d, s, 16);
      std::memcpy(d + n - 16, s + n - 16, 16);
    } else if (n >= 4 && n < 16) {
      if (n >= 8) {
        std::memcpy(d, s, 8);
        std::memcpy(d + n - 8, s + n - 8, 8);
      } else {
        std::memcpy(d, s, 4);
        std::memcpy(d + n - 4, s + n - 4, 4);
      }
    } else if (n > 32 && n <= 64) {
      std::memcpy(d, s, 32);
      std::memcpy(d + n - 32, s + n - 32, 32);
    } else if (n != 0) {
      std::memcpy(d, s, n);
    }
  }

  std::string& out_;
};

}  // namespace vond
