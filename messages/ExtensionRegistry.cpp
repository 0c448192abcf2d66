/*
 * Supplies one shared registry, built on the first call.
 */
#include "messages/ExtensionRegistry.h"

namespace vond {

const ExtensionRegistry& ExtensionRegistry::emptyRegistry() {
  static const ExtensionRegistry empty;
  return empty;
}

}  // namespace vond
