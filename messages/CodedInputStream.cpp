/*
 * Decoding moves ptr_ forward through the buffer: limit_ bounds the message being read, and end_
 * marks where the whole buffer stops. The header's inline readers take the short cases and fall
 * back to the slow paths here. Bad input leaves through the fail helpers, which all throw. A
 * caller of pushLimit must hand the returned pointer to popLimit once the nested data is read.
 */
#include "messages/CodedInputStream.h"

namespace vond {

CodedInputStream::CodedInputStream(std::string_view data) noexcept
    : ptr_(data.data()), limit_(data.data() + data.size()), end_(limit_) {}

CodedInputStream::CodedInputStream(const void* data, size_t size) noexcept
    : ptr_(static_cast<const char*>(data)), limit_(ptr_ + size), end_(limit_) {}

CodedInputStream::CodedInputStream(std::istream& in) {
  constexpr size_t kChunk = 4096;
  // Reading stops one byte past the limit: that byte only tells that the
  // stream is longer than a message may be.
  while (owned_.size() <= kStreamByteLimit && in) {
    size_t old = owned_.size();
    size_t want = std::min(kChunk, kStreamByteLimit + 1 - old);
    owned_.resize(old + want);
    in.read(owned_.data() + old, static_cast<std::streamsize>(want));
    // Trims the unfilled tail so padding is never decoded. A 5,000-byte stream gives reads of
    // 4,096 and 904 bytes, and the short one ends the loop.
    owned_.resize(old + static_cast<size_t>(in.gcount()));
    if (static_cast<size_t>(in.gcount()) < want) break;
  }
  if (owned_.size() > kStreamByteLimit) {
    // The error waits until decoding reaches end_, so malformed data before that point is reported
    // first.
    owned_.resize(kStreamByteLimit);
    overLimit_ = true;
  }
  // Set only after the last resize, since growing the string can move its bytes.
  ptr_ = owned_.data();
  limit_ = end_ = ptr_ + owned_.size();
}

uint32_t CodedInputStream::readTagSlow() {
  if (ptr_ >= limit_) {
    // Running out at a nested limit before end_ is a normal end, but at the end of a cut stream a
    // 0 would pass off a partial message as complete.
    if (overLimit_ && ptr_ == end_) failStreamLimit();
    lastTag_ = 0;
    return 0;
  }
  lastTag_ = readVarint32();
  // An overlong zero such as 80 00 gets past the one-byte check and is caught here.
  if (lastTag_ == 0) failZeroTag();
  return lastTag_;
}

uint64_t CodedInputStream::readVarint64Slow() {
  uint64_t value = 0;
  for (int i = 0; i < 10; ++i) {
    if (ptr_ >= limit_) {
      if (overLimit_ && ptr_ == end_) failStreamLimit();
      failTruncated();
    }
    uint8_t b = static_cast<uint8_t>(*ptr_++);
    // Low groups come first: AC 02 gives 44 + (2 << 7) = 300. The tenth byte shifts by 63, so only
    // its lowest bit survives.
    value |= static_cast<uint64_t>(b & 0x7F) << (7 * i);
    if (b < 0x80) return value;
  }
  failVarintTooLong();
}

size_t CodedInputStream::countTagAhead(uint32_t tag) const noexcept {
  const auto* p = reinterpret_cast<const uint8_t*>(ptr_);
  const auto* end = reinterpret_cast<const uint8_t*>(limit_);
  // A varint at p, or false when it runs past the end or over ten bytes.
  const auto varint = [&](uint64_t& v) {
    v = 0;
    for (int i = 0; i < 10 && p < end; ++i) {
      const uint8_t b = *p++;
      v |= static_cast<uint64_t>(b & 0x7F) << (7 * i);
      if (b < 0x80) return true;
    }
    return false;
  };
  // Each hop's address is known only once the length before it is read, so
  // the walk would wait on memory at every hop: the bytes ahead are fetched
  // in advance, each cache line once.
  constexpr size_t kAhead = 2048, kLine = 64;
  const uint8_t* fetched = p;
  size_t count = 0;
  uint64_t key = 0, n = 0;
  while (p < end) {
    for (const uint8_t* want = p + kAhead; fetched < want; fetched += kLine)
      __builtin_prefetch(fetched);
    // Most fields have a one-byte key.
    if (*p < 0x80) {
      key = *p++;
      if (key == 0) return count;
    } else if (!varint(key) || key == 0) {
      return count;
    }
    // Counted before its value is stepped over, so a matching field with a truncated value still
    // counts.
    if (key == tag) ++count;
    // The low three bits are the wire type: key 18 is field 2 with type 2, a length and then that
    // many bytes.
    switch (key & 7) {
      case 0:
        if (!varint(n)) return count;
        break;
      case 1:
        n = 8;
        if (static_cast<size_t>(end - p) < n) return count;
        p += n;
        break;
      case 2:
        if (p < end && *p < 0x80) {
          n = *p++;
        } else if (!varint(n)) {
          return count;
        }
        // Compares lengths because p + n could overflow for a huge n.
        if (n > static_cast<size_t>(end - p)) return count;
        p += n;
        break;
      case 5:
        n = 4;
        if (static_cast<size_t>(end - p) < n) return count;
        p += n;
        break;
      default:
        return count;
    }
  }
  return count;
}

uint32_t CodedInputStream::readFixed32() {
  if (limit_ - ptr_ < 4) failTruncated();
  uint32_t v = 0;
  // Lowest byte first whatever the host's order: 01 02 00 00 gives 513. The uint8_t cast stops
  // bytes from 0x80 up from sign-extending.
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(ptr_[i])) << (8 * i);
  ptr_ += 4;
  return v;
}

uint64_t CodedInputStream::readFixed64() {
  if (limit_ - ptr_ < 8) failTruncated();
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(static_cast<uint8_t>(ptr_[i])) << (8 * i);
  ptr_ += 8;
  return v;
}

void CodedInputStream::readBytes(std::string& out) {
  size_t n = readLength();
  // readLength has already checked n against limit_. Unlike readString, the bytes are kept without
  // a UTF-8 check.
  out.assign(ptr_, n);
  ptr_ += n;
}

std::string_view CodedInputStream::readRawView(size_t n) {
  if (n > static_cast<size_t>(limit_ - ptr_)) failTruncated();
  // The view points into the buffer, so for a stream source it dies with this object.
  std::string_view v(ptr_, n);
  ptr_ += n;
  return v;
}

const char* CodedInputStream::pushLimit(size_t len) {
  // This check means a nested limit can only narrow the outer one.
  if (len > static_cast<size_t>(limit_ - ptr_)) failTruncated();
  const char* old = limit_;
  limit_ = ptr_ + len;
  return old;
}

void CodedInputStream::failTruncated() {
  throw MalformedInputError(
      "input ends inside a field, or a length runs past its enclosing message");
}
void CodedInputStream::failGroupEnd() {
  throw MalformedInputError("end-group tag that closes no group");
}
void CodedInputStream::failWireType() { throw MalformedInputError("invalid wire type"); }
void CodedInputStream::failVarintTooLong() {
  throw MalformedInputError("varint longer than 10 bytes");
}
void CodedInputStream::failZeroTag() { throw MalformedInputError("zero tag"); }
void CodedInputStream::failNegativeLength() { throw MalformedInputError("negative length"); }
// The number repeats kRecursionLimit, so change both together.
void CodedInputStream::failDepth() { throw MalformedInputError("nesting deeper than 64"); }
void CodedInputStream::failStreamLimit() {
  throw MalformedInputError("input stream longer than 64 MiB");
}

}  // namespace vond
