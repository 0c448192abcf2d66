#pragma once
// Digests (OpenSSL) and Base64.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vond::platform {

std::string md5(std::string_view bytes);   // 16 raw bytes
std::string sha1(std::string_view bytes);  // 20 raw bytes
std::string hexLower(std::string_view bytes);
std::string md5Hex(std::string_view bytes);
std::optional<std::string> md5FileHex(const std::filesystem::path& file);  // streamed
// Standard alphabet, padded, no line breaks.
std::string base64Encode(std::string_view bytes);
// Refuses characters outside the alphabet and bad padding; line breaks are skipped.
std::optional<std::string> base64Decode(std::string_view text);

}  // namespace vond::platform
