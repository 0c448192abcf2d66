#pragma once
// Fields read from the wire that the message's schema does not give (or that
// arrived with another wire type). They are kept by field number and re-emitted
// after the known fields, by ascending number; per number first the varints,
// then the 32-bit, the 64-bit and the length-delimited values, then the groups.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vond {

class CodedInputStream;
class UnknownFieldSet;

struct UnknownField {
  std::vector<uint64_t> varints;
  std::vector<uint32_t> fixed32s;
  std::vector<uint64_t> fixed64s;
  std::vector<std::string> lengthDelimited;
  std::vector<UnknownFieldSet> groups;
};

class UnknownFieldSet {
 public:
  bool empty() const noexcept { return fields_.empty(); }
  const std::map<int32_t, UnknownField>& fields() const noexcept { return fields_; }
  // The values under one field number, or nullptr when there are none.
  const UnknownField* field(int32_t number) const;

  UnknownField& mutableField(int32_t number) { return fields_[number]; }
  // Appends, per number, the values of other after those held already.
  void mergeFrom(const UnknownFieldSet& other);
  // Reads the value of an unrecognised tag (wire types 0, 1, 2, 3 and 5).
  // Wire types 4, 6 and 7 are the caller's: it has to end its loop on 4.
  void mergeFieldFrom(uint32_t tag, CodedInputStream& in);

  size_t serializedSize() const;
  uint8_t* serializeToArray(uint8_t* p) const;

  bool operator==(const UnknownFieldSet& other) const;

 private:
  std::map<int32_t, UnknownField> fields_;
};

inline bool operator==(const UnknownField& a, const UnknownField& b) {
  return a.varints == b.varints && a.fixed32s == b.fixed32s && a.fixed64s == b.fixed64s &&
         a.lengthDelimited == b.lengthDelimited && a.groups == b.groups;
}

}  // namespace vond
