#pragma once
// Extension registries of the message runtime. No schema file declares an
// extension, so a registry is created and passed on but never consulted.

namespace vond {

class ExtensionRegistry {
 public:
  virtual ~ExtensionRegistry() = default;
  // The shared empty registry used by the decoding forms without one.
  static const ExtensionRegistry& emptyRegistry();
};

class MutableExtensionRegistry : public ExtensionRegistry {};

}  // namespace vond
