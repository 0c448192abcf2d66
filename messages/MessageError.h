#pragma once
// The two failures of building and decoding wire messages.
//
// build(), setXBuilder() and the parseFrom... entry points throw them; neither
// hands out a message. tryParseFromData() is the non-throwing form.
#include <stdexcept>
#include <string>

namespace vond {

// Common base of both failures, so a caller can catch "the message failed".
class MessageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A message lacks a required field (directly or inside a nested record).
class MissingRequiredFieldError : public MessageError {
 public:
  explicit MissingRequiredFieldError(const std::string& typeName)
      : MessageError("message of type " + typeName + " is missing required fields") {}
};

// The bytes are not valid Protocol Buffers data.
class MalformedInputError : public MessageError {
 public:
  explicit MalformedInputError(const std::string& what)
      : MessageError("malformed protocol message: " + what) {}
};

}  // namespace vond
