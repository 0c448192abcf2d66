#pragma once
// Small encodings the local service needs on the wire: standard Base64,
// MD5, random tokens and millisecond clocks. Kept here (on OpenSSL) so the
// service stays independent of the client's own platform code.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vond::testsvc {

std::string base64Encode(std::string_view bytes);
// Strict: standard alphabet, padding required, no blanks; nullopt otherwise.
std::optional<std::string> base64Decode(std::string_view text);

std::string md5Raw(std::string_view bytes);
std::string hexLower(std::string_view bytes);

// Streaming MD5 for bodies that never sit whole in memory.
class Md5Stream {
 public:
  Md5Stream();
  ~Md5Stream();
  Md5Stream(const Md5Stream&) = delete;
  Md5Stream& operator=(const Md5Stream&) = delete;
  void update(const char* data, size_t len);
  std::string finishHex();

 private:
  void* ctx_;
};

std::string randomHex(size_t bytes);
int64_t nowMs();

// A name a folder entry may carry: not empty, not "." or "..", no "/", "\\"
// or control characters, at most 255 bytes.
bool isAcceptableName(std::string_view name);

// Escapes '%', tab, CR and LF so a value fits one field of a text line.
std::string escapeField(std::string_view s);
std::string unescapeField(std::string_view s);

bool constantTimeEqual(std::string_view a, std::string_view b);

}  // namespace vond::testsvc
