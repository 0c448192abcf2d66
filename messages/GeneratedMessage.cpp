/*
 * Supplies the shared empty set for messages without unknown fields.
 */
#include "messages/GeneratedMessage.h"

namespace vond {

const UnknownFieldSet& GeneratedMessage::emptyUnknownFields() {
  static const UnknownFieldSet empty;
  return empty;
}

}  // namespace vond
