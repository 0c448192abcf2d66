#pragma once
// How the service client reports one queued transfer to whoever started it
// (the transfer item). Every method is optional: the default bodies behave as
// a delegate that does not answer. A transfer's result, and the code of its
// own failing step, travel together in one call.

#include <memory>
#include <optional>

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

  // The same two reports with the code of this transfer's own failing step,
  // which is what the service client calls. `code` is the service's code in
  // the reply that failed the transfer (the block node's "Vond-Ret" header,
  // the close) or, for an upload whose request failed, the HTTP client's
  // error code; nullopt when the failing step brought no code (no reply) and
  // with every result but TransferResultFailed. It never comes from errCode,
  // which may hold another request's code. The default bodies pass the
  // result on without the code, so a delegate written to the two methods
  // above hears every report as before.
  virtual void readRequestDidFinishWithCode(int result, std::optional<int> /*code*/) {
    readRequestDidFinish(result);
  }
  virtual void writeRequestDidFinishWithCode(int result, const std::shared_ptr<const FileInfo3>& file,
                                             const std::shared_ptr<const FileToken>& token,
                                             std::optional<int> /*code*/) {
    writeRequestDidFinish(result, file, token);
  }
};

}  // namespace vond
