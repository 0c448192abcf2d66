/*
 * Escapes and unescapes URL text byte by byte, without keeping state. The component, path and
 * whole-URL encoders share one loop and differ in the test that says which bytes to keep. The form
 * encoder builds on the component one, and decoding is a single pass that copies what it cannot
 * decode.
 */
#include "platform/core/UrlEncoding.h"

namespace vond::platform {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool isAlnum(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

template <class Keep>
std::string encode(std::string_view text, Keep keep) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (keep(c)) {
      out += static_cast<char>(c);
    } else {
      // An unsigned byte splits into two indexes of 0 to 15: 0xC3 gives 12 and 3, so "%C3".
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string urlEncodeComponent(std::string_view text) {
  return encode(text, [](unsigned char c) { return isAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~'; });
}

std::string urlEncodePath(std::string_view path) {
  return encode(path, [](unsigned char c) {
    return isAlnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~';
  });
}

std::string urlEncodeIllegal(std::string_view text) {
  // "%" is not in the list, so text already escaped is escaped again: "%20" becomes "%2520".
  static constexpr std::string_view kLegal = "-_.!~*'();/?:@&=+$,#";
  return encode(text, [](unsigned char c) { return isAlnum(c) || (c < 0x80 && kLegal.find(static_cast<char>(c)) != std::string_view::npos); });
}

std::string urlEncodeForm(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string out;
  for (const auto& [k, v] : fields) {
    // After one field out holds at least "=", so even an empty key and value are followed by a
    // separator.
    if (!out.empty()) out += '&';
    out += urlEncodeComponent(k);
    out += '=';
    out += urlEncodeComponent(v);
  }
  return out;
}

std::string urlDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

}  // namespace vond::platform
