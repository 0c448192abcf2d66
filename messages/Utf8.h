#pragma once
#include <cstddef>

namespace vond {

// True when the bytes are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF).
bool isValidUtf8(const char* data, size_t size) noexcept;

}  // namespace vond
