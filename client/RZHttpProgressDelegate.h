#pragma once
// Progress of a running upload or download, as the HTTP client reports it.
// All calls arrive on the main thread.

#include <cstdint>

namespace vond {

class RZHttpProgressDelegate {
 public:
  virtual ~RZHttpProgressDelegate() = default;

  // Fraction 0.0 to 1.0 of the body sent (upload) or received (download);
  // only while the size is known.
  virtual void setProgress(float /*fraction*/) {}
  // Bytes moved since the previous call of the same kind (a delta, never a total).
  virtual void requestDidReceiveBytes(int64_t /*bytes*/) {}
  virtual void requestDidSendBytes(int64_t /*bytes*/) {}
};

}  // namespace vond
