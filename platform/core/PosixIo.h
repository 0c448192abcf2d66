#pragma once
// Small POSIX file-descriptor helpers shared by the platform's file writers.

#include <errno.h>
#include <unistd.h>

#include <cstddef>

namespace vond::platform {

// write(2) until all n bytes are out, retrying on EINTR; false on an error.
inline bool writeFully(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

}  // namespace vond::platform
