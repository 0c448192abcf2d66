#pragma once
// Helpers of the schema tests: byte strings written as hex ("0a 02 08 00"),
// the outcome of a decode, whether a builder builds, a complete ticket.
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "messages/MessageError.h"
#include "tests/messages/MessageTestUtil.h"
#include "common2.msg.h"

namespace vond::schematest {

// The hex helpers of MessageTestUtil.h under the names the schema tests use.
inline std::string bytes(std::string_view hex) { return test::hexBytes(hex); }
inline std::string hex(std::string_view data) { return test::toHex(data); }

enum class Outcome { Decoded, MissingRequiredField, MalformedInput };

inline std::ostream& operator<<(std::ostream& os, Outcome o) {
    switch (o) {
        case Outcome::Decoded: return os << "decoded";
        case Outcome::MissingRequiredField: return os << "missing required field";
        case Outcome::MalformedInput: return os << "malformed input";
    }
    return os;
}

// One row of a decode table: the bytes as hex and how decoding them ends.
struct DecodeCase {
    const char* hex;
    Outcome expected;
};

// parseFromData of T on the bytes, reduced to which way it ended.
template <class T>
Outcome parseOutcome(std::string_view data) {
    try {
        return T::parseFromData(data) ? Outcome::Decoded : Outcome::MalformedInput;
    } catch (const MissingRequiredFieldError&) {
        return Outcome::MissingRequiredField;
    } catch (const MalformedInputError&) {
        return Outcome::MalformedInput;
    }
}

// Whether build() hands out a message; false on the missing-required-field failure.
template <class B>
bool builds(B& b) {
    try {
        return b.build() != nullptr;
    } catch (const MissingRequiredFieldError&) {
        return false;
    }
}
template <class B>
bool builds(B&& b) {
    return builds(b);
}

// A transfer ticket with its ten required fields, all empty or 0; it encodes
// as the 20 bytes kTicketHex.
inline constexpr const char* kTicketHex = "0a 00 12 00 18 00 20 00 2a 00 30 00 38 00 40 00 4a 00 52 00";
inline FileToken_Builder ticketBuilder() {
    FileToken_Builder b = FileToken::builder();
    b.setSignKey("").setParentId("").setFileSize(0).setSiteId(0).setTaskId("").setCreateTime(0)
        .setRequestType(0).setProp(0).setUserId("").setNetwork("");
    return b;
}
inline std::shared_ptr<const FileToken> completeTicket() { return ticketBuilder().build(); }

}  // namespace vond::schematest
