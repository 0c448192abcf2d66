#pragma once
// Asynchronous HTTP(S): every transfer runs on one I/O thread (curl multi);
// its delegate hears about it on the main run loop.

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"

namespace vond::platform {

class HttpTransfer;

// All calls arrive on the main run loop, in this order: didReceiveResponse
// (final reply's status and headers), progress while bytes move, then exactly
// one of didFinish or didFail. Byte counts never go down; `expected` is 0
// while unknown.
class HttpTransferDelegate {
 public:
  virtual ~HttpTransferDelegate() = default;
  virtual void didReceiveResponse(HttpTransfer&, const HttpResponse&) {}
  virtual void didSendBytes(HttpTransfer&, int64_t /*done*/, int64_t /*expected*/) {}
  virtual void didReceiveBytes(HttpTransfer&, int64_t /*done*/, int64_t /*expected*/) {}
  // A reply arrived in full, whatever its status. A download is then in
  // response.downloadedTemp: commit or discard it with HttpClient.
  virtual void didFinish(HttpTransfer&, const HttpResponse&) = 0;
  // No complete reply: response.error says why (Cancelled after cancel()).
  // Nothing of a download is left on disk.
  virtual void didFail(HttpTransfer&, const HttpResponse&) = 0;
};

class HttpTransfer : public std::enable_shared_from_this<HttpTransfer> {
 public:
  // Starts the request at once. The transfer keeps itself alive until its
  // last callback; the delegate is not kept alive (when it is gone, calls to
  // it are skipped and a finished download is discarded).
  static std::shared_ptr<HttpTransfer> start(HttpRequest request,
                                             std::weak_ptr<HttpTransferDelegate> delegate);

  // From any thread. Unless didFinish or didFail was already delivered (or is
  // being delivered right now on the main thread), the transfer stops and
  // didFail follows with HttpError::Cancelled, once any partial download has
  // been removed; nothing else is delivered.
  void cancel();

  const HttpRequest& request() const;
  // True once the outcome (finish, failure or cancel) is decided.
  bool isDone() const { return reported_.load(); }

  ~HttpTransfer();

  struct Private;  // I/O-thread side; internal

 private:
  HttpTransfer() = default;
  void deliverProgress();
  void deliverOutcome(HttpResponse response);
  void deliverCancelled();

  std::unique_ptr<Private> p_;
  std::weak_ptr<HttpTransferDelegate> delegate_;
  std::atomic<bool> reported_{false};
  // Main-thread side: what was last delivered.
  int64_t sentDone_ = -1, sentExpected_ = -1, receivedDone_ = -1, receivedExpected_ = -1;
  HttpResponse seenResponse_;
  friend class HttpIoThread;
};

}  // namespace vond::platform
