#pragma once
// Reads Protocol Buffers wire data from one contiguous buffer.
//
// A byte buffer is read in place (never copied); an std::istream is read in
// chunks of 4,096 bytes into a buffer the stream owns, at most 64 MiB in all.
// Every read checks the bytes that remain before it touches or allocates
// anything, and reports bad input with MalformedInputError.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <istream>
#include <memory>
#include <string>
#include <string_view>

#include "messages/MessageError.h"
#include "messages/Utf8.h"

namespace vond {

class CodedInputStream {
 public:
  static constexpr int kRecursionLimit = 64;
  static constexpr size_t kStreamByteLimit = size_t{64} << 20;  // 64 MiB

  explicit CodedInputStream(std::string_view data) noexcept;
  // The stream reads the bytes in place, so they must outlive it.
  explicit CodedInputStream(std::string&&) = delete;
  CodedInputStream(const void* data, size_t size) noexcept;
  // Reads the whole stream (up to the 64 MiB limit) before decoding starts.
  explicit CodedInputStream(std::istream& in);

  CodedInputStream(const CodedInputStream&) = delete;
  CodedInputStream& operator=(const CodedInputStream&) = delete;

  // The next tag, or 0 at the end of the input or of the current limit.
  // A zero tag inside the data is malformed.
  uint32_t readTag() {
    if (ptr_ < limit_ && static_cast<uint8_t>(*ptr_) < 0x80) {
      lastTag_ = static_cast<uint8_t>(*ptr_++);
      if (lastTag_ == 0) failZeroTag();
      return lastTag_;
    }
    return readTagSlow();
  }
  uint32_t lastTag() const noexcept { return lastTag_; }
  bool lastTagWas(uint32_t tag) const noexcept { return lastTag_ == tag; }
  bool isAtEnd() const noexcept { return ptr_ == limit_; }

  uint64_t readVarint64() {
    if (ptr_ < limit_ && static_cast<uint8_t>(*ptr_) < 0x80) return static_cast<uint8_t>(*ptr_++);
    // Times and sizes take five or six bytes: read them without a bound
    // check per byte wherever a whole varint's ten bytes remain in the
    // buffer, then check the end against the current limit.
    if (end_ - ptr_ >= 10) return readVarint64Unchecked();
    return readVarint64Slow();
  }
  // The low 32 bits of a varint of up to 10 bytes.
  uint32_t readVarint32() { return static_cast<uint32_t>(readVarint64()); }
  int32_t readInt32() { return static_cast<int32_t>(readVarint32()); }
  int64_t readInt64() { return static_cast<int64_t>(readVarint64()); }
  bool readBool() { return readVarint32() != 0; }
  uint32_t readFixed32();
  uint64_t readFixed64();

  // A byte count that must be non-negative and fit in what remains.
  size_t readLength() {
    uint32_t raw;
    if (ptr_ < limit_ && static_cast<uint8_t>(*ptr_) < 0x80) {
      raw = static_cast<uint8_t>(*ptr_++);
    } else {
      raw = readVarint32();
      if (static_cast<int32_t>(raw) < 0) failNegativeLength();
    }
    if (raw > static_cast<size_t>(limit_ - ptr_)) failTruncated();
    return raw;
  }
  // A length-delimited text; bytes that are not valid UTF-8 give an empty
  // text (the field stays present).
  void readString(std::string& out) {
    const size_t n = readLength();
    if (!isValidUtf8Fast(ptr_, n))
      out.clear();
    else if (out.empty())
      constructIn(out, ptr_, n);
    else
      out.assign(ptr_, n);
    ptr_ += n;
  }
  void readBytes(std::string& out);
  std::string_view readRawView(size_t n);

  // Decodes one nested message of a generated type into msg.
  template <class Msg>
  void readMessage(Msg& msg) {
    size_t len = readLength();
    if (depth_ >= kRecursionLimit) failDepth();
    const char* outer = limit_;
    limit_ = ptr_ + len;
    ++depth_;
    uint32_t end = Msg::internalMergeFromStream(msg, *this);
    if (end != 0) failGroupEnd();
    --depth_;
    limit_ = outer;
  }

  // Used by groups of unrecognised fields, which count towards the depth.
  void enterGroup() {
    if (depth_ >= kRecursionLimit) failDepth();
    ++depth_;
  }
  void leaveGroup() noexcept { --depth_; }

  // How many fields with this tag follow at the current level, up to the
  // current limit, without reading them: lists are sized with it before they
  // are decoded. Counting stops, with what it has, at bytes it cannot step
  // over (groups, malformed data); decoding reports those as usual.
  size_t countTagAhead(uint32_t tag) const noexcept;

  // Limits for callers that decode nested data themselves.
  const char* pushLimit(size_t len);
  void popLimit(const char* oldLimit) noexcept { limit_ = oldLimit; }
  size_t bytesUntilLimit() const noexcept { return static_cast<size_t>(limit_ - ptr_); }
  int recursionDepth() const noexcept { return depth_; }

  [[noreturn]] static void failTruncated();
  [[noreturn]] static void failGroupEnd();
  [[noreturn]] static void failWireType();

 private:
  // Makes an empty text anew in place with the bytes: assign() takes its
  // general out-of-line path, and a temporary moved in is copied through a
  // wide load of its two narrow stores, which waits for them.
  static void constructIn(std::string& out, const char* p, size_t n) {
    std::destroy_at(&out);
    try {
      std::construct_at(&out, p, n);
    } catch (...) {
      std::construct_at(&out);
      throw;
    }
  }
  uint32_t readTagSlow();
  uint64_t readVarint64Slow();
  // At least ten bytes remain in the buffer and the first has its high bit
  // set. A varint that runs past the current limit is truncated, as the
  // checked path would say.
  uint64_t readVarint64Unchecked() {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // Up to eight bytes at once: the first byte without its high bit ends the
    // varint, and the seven-bit groups before it are packed by three rounds
    // of shifts (pairs, then fours, then eights), without a branch per byte.
    uint64_t w;
    std::memcpy(&w, ptr_, 8);
    const uint64_t ends = ~w & 0x8080808080808080ull;
    if (ends != 0) {
      const auto length = static_cast<ptrdiff_t>((__builtin_ctzll(ends) + 1) / 8);
      if (limit_ - ptr_ < length) failTruncated();
      uint64_t v = w & (ends ^ (ends - 1)) & 0x7F7F7F7F7F7F7F7Full;
      v = ((v & 0x7F007F007F007F00ull) >> 1) | (v & 0x007F007F007F007Full);
      v = ((v & 0x3FFF00003FFF0000ull) >> 2) | (v & 0x00003FFF00003FFFull);
      v = ((v & 0x0FFFFFFF00000000ull) >> 4) | (v & 0x000000000FFFFFFFull);
      ptr_ += length;
      return v;
    }
#endif
    const auto* p = reinterpret_cast<const uint8_t*>(ptr_);
    uint64_t value = p[0] & 0x7F;
    for (int i = 1; i < 10; ++i) {
      const uint64_t b = p[i];
      value |= (b & 0x7F) << (7 * i);
      if (b < 0x80) {
        if (limit_ - ptr_ < i + 1) failTruncated();
        ptr_ += i + 1;
        return value;
      }
    }
    if (limit_ - ptr_ < 10) failTruncated();
    failVarintTooLong();
  }
  [[noreturn]] static void failVarintTooLong();
  [[noreturn]] static void failZeroTag();
  [[noreturn]] static void failNegativeLength();
  [[noreturn]] static void failDepth();
  [[noreturn]] static void failStreamLimit();

  std::string owned_;  // the bytes of an std::istream
  const char* ptr_ = nullptr;
  const char* limit_ = nullptr;
  const char* end_ = nullptr;
  uint32_t lastTag_ = 0;
  int depth_ = 0;
  bool overLimit_ = false;  // the std::istream held more than 64 MiB
};

}  // namespace vond
