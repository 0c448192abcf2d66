#pragma once
// How the service client reports one queued transfer to whoever started it
// (the transfer item). Every method is optional: the default bodies behave as
// a delegate that does not answer.

#include <memory>

#include "common2.msg.h"

namespace vond {

// The integer handed to readRequestDidFinish / writeRequestDidFinish.
enum TransferResult : int {
  TransferResultFailed = 0,
  TransferResultCancelled = 1,
  TransferResultSucceeded = 2,
};

class RZHttpRequestDelegate {
 public:
  virtual ~RZHttpRequestDelegate() = default;

  // Asked from the transfer's worker thread while it waits for the transfer
  // slot or opens the transfer: YES gives the transfer up. Must be safe to
  // call from any thread.
  virtual bool isCancelRequest() { return false; }

  // Main thread. Reaches a download's delegate in every outcome once
  // readFileSvrProc answered YES.
  virtual void readRequestDidFinish(int /*result*/) {}

  // Main thread, once writeFileSvrProc answered YES. `file` is the record the
  // close reply of this very upload carried (nullptr when the service already
  // had the file and no close was sent, or when the upload failed); `token`
  // is the ticket this upload holds last (the write reply's ticket once the
  // block node answered, else the open-for-write ticket).
  virtual void writeRequestDidFinish(int /*result*/,
                                     const std::shared_ptr<const FileInfo3>& /*file*/,
                                     const std::shared_ptr<const FileToken>& /*token*/) {}
};

}  // namespace vond
