#pragma once
// The value rule of the wire-compatibility check. The code that
// vond-crosscheck-gen writes fills our messages with these values through the
// builders; CrosscheckTest fills libprotobuf DynamicMessages with the same
// values by reflection. A field's value depends only on the salt of the
// message holding it, its field number and its element index.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "messages/CodedOutputStream.h"

namespace vond::crosscheck {

inline constexpr uint32_t kTopSalt = 7;
// No schema type is recursive; the limit only keeps a future one finite.
inline constexpr int kMaxDepth = 6;

inline uint32_t childSalt(uint32_t salt, int number, int k) {
    return salt * 131u + static_cast<uint32_t>(number) * 7u + static_cast<uint32_t>(k) + 1u;
}
inline uint32_t mix(uint32_t salt, int number, int k) {
    return (salt % 100000u) * 64u + static_cast<uint32_t>(number) * 2u + static_cast<uint32_t>(k);
}
// Non-ASCII text of varying length (two- and three-byte UTF-8 sequences).
inline std::string textValue(uint32_t salt, int number, int k) {
    std::string s = "名前-é-" + std::to_string(mix(salt, number, k));
    for (uint32_t i = 0; i < (salt + static_cast<uint32_t>(number)) % 4; ++i) s += "ü";
    return s;
}
inline int32_t int32Value(uint32_t salt, int number, int k) {
    return -static_cast<int32_t>(mix(salt, number, k)) - 1;
}
inline int64_t int64Value(uint32_t salt, int number, int k) {
    return -(int64_t{1} << 40) - static_cast<int64_t>(mix(salt, number, k));
}
inline bool boolValue(uint32_t salt, int number, int k) { return (mix(salt, number, k) / 2 + salt) % 2 == 0; }

// Which fields are set: all of them; about half (by salt and number, so
// nested records leave out different ones and some lack required fields);
// or all of the outer message's and about half of every nested record's.
enum class Fill { All, Even, Odd, NestedHalf };
inline bool present(Fill mode, uint32_t salt, int number, int depth) {
    if (mode == Fill::All || (mode == Fill::NestedHalf && depth == 0)) return true;
    return ((salt + static_cast<uint32_t>(number)) % 2 == 0) == (mode != Fill::Odd);
}

inline bool fail(std::string& where, std::string_view what) {
    if (!where.empty()) where.insert(0, " / ");
    where.insert(0, what);
    return false;
}

// One message's encoding, and the sizes that its three ways of writing report.
struct Encoded {
    std::string bytes;        // data(): one buffer of serializedSize() bytes
    int32_t serializedSize = -1;
    std::ptrdiff_t arrayWritten = -1;   // serializeToArray's end minus its start
    bool arrayTouchedOnlyItsBytes = false;
    std::string streamed;     // writeToCodedOutputStream after a prefix, prefix removed
    bool initialized = false;
};

template <class T>
Encoded encode(const T& m) {
    Encoded e;
    e.serializedSize = m.serializedSize();
    e.bytes = m.data();
    const size_t n = static_cast<size_t>(e.serializedSize);
    std::vector<uint8_t> buf(n + 16, 0xA5);
    uint8_t* end = m.serializeToArray(buf.data());
    e.arrayWritten = end - buf.data();
    e.arrayTouchedOnlyItsBytes = true;
    for (size_t i = n; i < buf.size(); ++i) e.arrayTouchedOnlyItsBytes &= buf[i] == 0xA5;
    std::string out = "pre";
    CodedOutputStream stream(out);
    m.writeToCodedOutputStream(stream);
    e.streamed = out.substr(3);
    e.initialized = m.isInitialized();
    return e;
}

// Decoding as the mode needs: parseFromData for a complete message; for a
// partly filled one a builder's merge and buildPartial, which skip the
// required-field check.
template <class T>
std::shared_ptr<const T> decode(std::string_view bytes, Fill mode) {
    if (mode == Fill::All) return T::parseFromData(bytes);
    auto b = T::builder();
    b.mergeFromData(bytes);
    return b.buildPartial();
}

struct TypeCase {
    const char* name;
    const char* file;
    Encoded (*encodeFilled)(Fill);                            // filled through the builders
    Encoded (*reencode)(std::string_view, Fill);              // decode, then encode
    bool (*checkDecoded)(std::string_view, Fill, std::string&);  // decode holds the filled values
    Encoded (*encodeDefault)();                               // the default instance
};

// Every type of the schema files given to the generator, in schema order.
const std::vector<TypeCase>& generatedTypes();

}  // namespace vond::crosscheck
