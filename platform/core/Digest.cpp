/*
 * Computes MD5 and SHA-1 through OpenSSL and turns bytes into hexadecimal or Base64 text and
 * Base64 back into bytes. Digests of memory share one helper that returns raw bytes, while the
 * file digest feeds its input in blocks, so memory use doesn't grow with the file. A failed digest
 * of memory is an empty string; the file digest and the decoder report failure as nullopt.
 */
#include "platform/core/Digest.h"

#include <cstdio>
#include <openssl/evp.h>

namespace vond::platform {

namespace {

std::string digest(const EVP_MD* md, std::string_view bytes) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), out, &len, md, nullptr) != 1) return {};
  return std::string(reinterpret_cast<char*>(out), len);
}

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

std::string md5(std::string_view bytes) { return digest(EVP_md5(), bytes); }
std::string sha1(std::string_view bytes) { return digest(EVP_sha1(), bytes); }

std::string hexLower(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // Unsigned bytes keep the shift from giving a negative index for values above 127.
  for (unsigned char c : bytes) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

std::string md5Hex(std::string_view bytes) { return hexLower(md5(bytes)); }

std::optional<std::string> md5FileHex(const std::filesystem::path& file) {
  std::FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) return std::nullopt;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  // From here a failure only clears ok, so each path reaches the calls that free the context and
  // close the file.
  bool ok = ctx && EVP_DigestInit_ex(ctx, EVP_md5(), nullptr) == 1;
  char buf[1 << 16];
  while (ok) {
    size_t n = std::fread(buf, 1, sizeof buf, f);
    if (n > 0 && EVP_DigestUpdate(ctx, buf, n) != 1) ok = false;
    // A short read means the end or an error, and ferror tells which. A file that exactly fills
    // its last block ends on a read of 0 bytes.
    if (n < sizeof buf) {
      if (std::ferror(f)) ok = false;
      break;
    }
  }
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (ok && EVP_DigestFinal_ex(ctx, out, &len) != 1) ok = false;
  EVP_MD_CTX_free(ctx);
  std::fclose(f);
  if (!ok) return std::nullopt;
  return hexLower(std::string_view(reinterpret_cast<char*>(out), len));
}

std::string base64Encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  for (; i + 2 < bytes.size(); i += 3) {
    // Three bytes form 24 bits, cut into four indexes of 6 bits: "Man" gives 19, 22, 5, 46, which
    // is "TWFu".
    uint32_t v = (b[i] << 16) | (b[i + 1] << 8) | b[i + 2];
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  size_t rest = bytes.size() - i;
  if (rest == 1) {
    // The 8 bits left fill two symbols, the second padded with zero bits: "M" gives "TQ==".
    uint32_t v = b[i] << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    // Here 16 bits fill three symbols: "Ma" gives "TWE=".
    uint32_t v = (b[i] << 16) | (b[i + 1] << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
  std::string out;
  uint32_t acc = 0;
  int bits = 0;
  size_t symbols = 0, pad = 0;
  for (char c : text) {
    if (c == '\r' || c == '\n') continue;
    if (c == '=') {
      ++pad;
      continue;
    }
    if (pad > 0) return std::nullopt;  // data after padding
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+') v = 62;
    else if (c == '/') v = 63;
    else return std::nullopt;
    ++symbols;
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    // At most 6 bits wait for the next symbol. Bits already written out stay higher up in acc,
    // where the mask and later shifts drop them.
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xff);
    }
  }
  // A lone last symbol has 6 bits, too few for a byte. Padding may be left out altogether, but if
  // present it must complete the group: "TQ" and "TQ==" decode, "TQ=" doesn't.
  if (symbols % 4 == 1 || pad > 2) return std::nullopt;
  if (pad > 0 && (symbols + pad) % 4 != 0) return std::nullopt;
  return out;
}

}  // namespace vond::platform
