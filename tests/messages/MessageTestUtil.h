#pragma once
// Helpers of the message tests: byte strings written as hex.
#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>

namespace vond::test {

// "0a 02 08 00" -> the four bytes; spaces are ignored.
inline std::string hexBytes(std::string_view hex) {
    std::string out;
    int hi = -1;
    for (char c : hex) {
        if (std::isspace(static_cast<unsigned char>(c))) continue;
        int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) - 'a' + 10);
        if (hi < 0) {
            hi = v;
        } else {
            out += static_cast<char>(hi * 16 + v);
            hi = -1;
        }
    }
    return out;
}

inline std::string toHex(std::string_view bytes) {
    std::string out;
    char buf[4];
    for (unsigned char c : bytes) {
        std::snprintf(buf, sizeof buf, "%02x ", c);
        out += buf;
    }
    if (!out.empty()) out.pop_back();
    return out;
}

}  // namespace vond::test
