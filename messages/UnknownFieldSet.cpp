/*
 * Stores fields by number, with one vector per wire type, and writes them back out. mergeFieldFrom
 * takes a tag already read, reads its value from the stream and appends it, calling itself for the
 * fields inside a group. serializedSize and serializeToArray walk the same map and must agree to
 * the byte, because the writer gets a bare pointer and no bound.
 */
#include "messages/UnknownFieldSet.h"

#include "messages/CodedInputStream.h"
#include "messages/CodedOutputStream.h"

namespace vond {

namespace {
// The number sits above three bits of wire type: number 5 with type 2 gives 5 * 8 + 2 = 42. The
// cast comes before the shift so that a large number does not overflow a signed int.
constexpr uint32_t makeTag(int32_t number, uint32_t wireType) {
  return (static_cast<uint32_t>(number) << 3) | wireType;
}
}  // namespace

const UnknownField* UnknownFieldSet::field(int32_t number) const {
  // find() rather than operator[], so that a look-up adds no entry.
  auto it = fields_.find(number);
  return it == fields_.end() ? nullptr : &it->second;
}

void UnknownFieldSet::mergeFrom(const UnknownFieldSet& other) {
  // Inserting a vector's own range into itself is undefined, so a set merged with itself is copied
  // first. The copy has another address, which ends the recursion.
  if (&other == this) {
    const UnknownFieldSet copy = other;
    mergeFrom(copy);
    return;
  }
  for (const auto& [number, src] : other.fields_) {
    UnknownField& dst = fields_[number];
    dst.varints.insert(dst.varints.end(), src.varints.begin(), src.varints.end());
    dst.fixed32s.insert(dst.fixed32s.end(), src.fixed32s.begin(), src.fixed32s.end());
    dst.fixed64s.insert(dst.fixed64s.end(), src.fixed64s.begin(), src.fixed64s.end());
    dst.lengthDelimited.insert(dst.lengthDelimited.end(), src.lengthDelimited.begin(),
                               src.lengthDelimited.end());
    dst.groups.insert(dst.groups.end(), src.groups.begin(), src.groups.end());
  }
}

void UnknownFieldSet::mergeFieldFrom(uint32_t tag, CodedInputStream& in) {
  const auto number = static_cast<int32_t>(tag >> 3);
  switch (tag & 7) {
    case 0:
      fields_[number].varints.push_back(in.readVarint64());
      return;
    case 1:
      fields_[number].fixed64s.push_back(in.readFixed64());
      return;
    case 2: {
      std::string bytes;
      in.readBytes(bytes);
      fields_[number].lengthDelimited.push_back(std::move(bytes));
      return;
    }
    case 3: {
      in.enterGroup();
      UnknownFieldSet group;
      for (;;) {
        uint32_t t = in.readTag();
        // A zero tag is the end of the input, which may not come before the group's end tag.
        if (t == 0) CodedInputStream::failTruncated();
        if ((t & 7) == 4) {
          // The end tag must carry the number that opened the group: group 3 opens with tag 27 and
          // closes with 28.
          if (static_cast<int32_t>(t >> 3) != number) CodedInputStream::failGroupEnd();
          break;
        }
        group.mergeFieldFrom(t, in);
      }
      in.leaveGroup();
      // Added only after the matching end tag, so a group that fails halfway leaves nothing here.
      fields_[number].groups.push_back(std::move(group));
      return;
    }
    case 5:
      fields_[number].fixed32s.push_back(in.readFixed32());
      return;
    case 4:
      CodedInputStream::failGroupEnd();
    default:
      CodedInputStream::failWireType();
  }
}

size_t UnknownFieldSet::serializedSize() const {
  size_t size = 0;
  for (const auto& [number, f] : fields_) {
    // The wire type fills only the low three bits, so one size serves all types: number 15 takes
    // one byte (at most 127), number 16 two (from 128).
    const size_t tagSize = CodedOutputStream::varintSize32(makeTag(number, 0));
    for (uint64_t v : f.varints) size += tagSize + CodedOutputStream::varintSize64(v);
    size += f.fixed32s.size() * (tagSize + 4);
    size += f.fixed64s.size() * (tagSize + 8);
    for (const auto& s : f.lengthDelimited)
      size += tagSize + CodedOutputStream::lengthDelimitedSize(s.size());
    // A group has a start and an end tag and no length prefix.
    for (const auto& g : f.groups) size += 2 * tagSize + g.serializedSize();
  }
  return size;
}

// The buffer needs serializedSize() bytes from p on; the result points just past the last byte
// written.
uint8_t* UnknownFieldSet::serializeToArray(uint8_t* p) const {
  for (const auto& [number, f] : fields_) {
    for (uint64_t v : f.varints) {
      p = CodedOutputStream::writeVarint32ToArray(makeTag(number, 0), p);
      p = CodedOutputStream::writeVarint64ToArray(v, p);
    }
    for (uint32_t v : f.fixed32s) {
      p = CodedOutputStream::writeVarint32ToArray(makeTag(number, 5), p);
      p = CodedOutputStream::writeFixed32ToArray(v, p);
    }
    for (uint64_t v : f.fixed64s) {
      p = CodedOutputStream::writeVarint32ToArray(makeTag(number, 1), p);
      p = CodedOutputStream::writeFixed64ToArray(v, p);
    }
    for (const auto& s : f.lengthDelimited) {
      p = CodedOutputStream::writeVarint32ToArray(makeTag(number, 2), p);
      p = CodedOutputStream::writeStringToArray(s, p);
    }
    for (const auto& g : f.groups) {
      p = CodedOutputStream::writeVarint32ToArray(makeTag(number, 3), p);
      p = g.serializeToArray(p);
      p = CodedOutputStream::writeVarint32ToArray(makeTag(number, 4), p);
    }
  }
  return p;
}

bool UnknownFieldSet::operator==(const UnknownFieldSet& other) const {
  // An entry whose vectors are all empty, as mutableField() can leave, still differs from no
  // entry.
  return fields_ == other.fields_;
}

}  // namespace vond
