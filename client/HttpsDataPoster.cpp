/*
 * Sends one POST and hands the outcome to a stored action on the main loop. Target and action are
 * set first, then sendData starts the transfer, whose callbacks record status and body and end in
 * done(), which posts the report. The transfer gets only a weak reference, so the poster holds
 * itself in self_ until done() passes that reference to the posted step.
 */
#include "client/HttpsDataPoster.h"

#include <chrono>
#include <thread>
#include <utility>

#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "client/VondGlobalsCls.h"

namespace vond {

using platform::HttpResponse;
using platform::HttpTransfer;
using platform::RunLoop;

HttpsDataPoster::HttpsDataPoster(std::string url) : requestURL_(std::move(url)) {}

std::shared_ptr<HttpsDataPoster> HttpsDataPoster::postToURL(const std::string& url) {
  return std::make_shared<HttpsDataPoster>(url);
}

void HttpsDataPoster::finishedTransferTarget(std::shared_ptr<void> target, Action action) {
  finishedTarget_ = std::move(target);
  finishedAction_ = std::move(action);
}

void HttpsDataPoster::setLowSpeedAbort(long bytesPerSecond, long seconds) {
  lowSpeedLimit_ = bytesPerSecond;
  lowSpeedTime_ = seconds;
}

void HttpsDataPoster::sendData(const std::string& bytes) {
  bIsRequest_ = true;
  // Starts as true and is only lowered by a status other than 200 or a failure.
  bSuccess_ = true;
  self_ = shared_from_this();
  platform::HttpRequest request;
  request.url = requestURL_;
  request.method = "POST";
  request.body = bytes;
  request.hasBody = true;
  request.userAgent = kVondUserAgent;
  // Both values must be positive: 100 bytes with 0 seconds leaves the defaults in force.
  if (lowSpeedLimit_ > 0 && lowSpeedTime_ > 0) {
    request.lowSpeedLimit = lowSpeedLimit_;
    request.lowSpeedTime = lowSpeedTime_;
  }
  transfer_ = HttpTransfer::start(std::move(request), weak_from_this());
}

std::string HttpsDataPoster::getResponseData() {
  RunLoop& loop = RunLoop::main();
  // 301 rounds of 0.1 s make about 30 s. After that the text is returned as it stands, empty if no
  // reply came.
  for (int i = 0; i < 301 && bIsRequest_; ++i) {
    if (loop.isMainThread())
      loop.runFor(0.1);  // the reply is delivered on this very thread
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return responseData_.get();
}

void HttpsDataPoster::didReceiveResponse(HttpTransfer&, const HttpResponse& response) {
  if (response.status != 200) bSuccess_ = false;
}

void HttpsDataPoster::didFinish(HttpTransfer&, const HttpResponse& response) {
  if (response.status != 200) bSuccess_ = false;
  // Stored before bIsRequest_ is cleared, because a thread waiting in getResponseData reads it as
  // soon as the flag drops.
  responseData_.set(response.body);
  bIsRequest_ = false;
  done();
}

void HttpsDataPoster::didFail(HttpTransfer&, const HttpResponse& response) {
  platform::vlog("HttpsDataPoster %s: %s", platform::httpErrorName(response.error), response.errorMessage.c_str());
  bSuccess_ = false;
  responseData_.set(std::string());
  bIsRequest_ = false;
  done();
}

void HttpsDataPoster::done() {
  std::optional<std::string> result;
  // A reply with another status is reported as nullopt, though getResponseData still returns its
  // body.
  if (bSuccess_) result = responseData_.get();
  // Reported on a later turn of the main loop; the poster lives until then.
  auto self = std::move(self_);
  RunLoop::main().post([self, result = std::move(result)] {
    if (self->finishedTarget_ && self->finishedAction_) self->finishedAction_(result);
    self->finishedTarget_.reset();
    self->finishedAction_ = nullptr;
    self->transfer_.reset();
  });
}

}  // namespace vond
