#pragma once
// One-shot asynchronous POST to the login server (HTTPS, certificate chain and
// host name checked by the platform). The result is reported on the main run
// loop, on a later turn: the reply body when the status was 200, else nullopt.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "client/Guarded.h"
#include "platform/net/HttpTransfer.h"

namespace vond {

class HttpsDataPoster : public platform::HttpTransferDelegate,
                        public std::enable_shared_from_this<HttpsDataPoster> {
 public:
  using Action = std::function<void(const std::optional<std::string>& reply)>;

  static std::shared_ptr<HttpsDataPoster> postToURL(const std::string& url);

  // Whom to tell. The target is kept alive until the result was reported;
  // the action is performed only when both are set.
  void finishedTransferTarget(std::shared_ptr<void> target, Action action);
  // A reply slower than bytesPerSecond for that many seconds fails as a
  // time-out (set before sendData; the platform's defaults otherwise).
  void setLowSpeedAbort(long bytesPerSecond, long seconds);
  // Starts the POST at once; the poster keeps itself alive until it has
  // reported.
  void sendData(const std::string& bytes);
  // Waits (at most about 30 s) while the request runs, then returns what was
  // received. Called on the main thread it runs the main loop meanwhile.
  std::string getResponseData();

  const std::string& requestURL() const { return requestURL_; }

  // platform::HttpTransferDelegate
  void didReceiveResponse(platform::HttpTransfer&, const platform::HttpResponse& response) override;
  void didFinish(platform::HttpTransfer&, const platform::HttpResponse& response) override;
  void didFail(platform::HttpTransfer&, const platform::HttpResponse& response) override;

  explicit HttpsDataPoster(std::string url);  // use postToURL

 private:
  void done();

  std::shared_ptr<void> finishedTarget_;
  Action finishedAction_;
  std::string requestURL_;
  long lowSpeedLimit_ = 0, lowSpeedTime_ = 0;  // 0: the platform's defaults
  Guarded<std::string> responseData_;
  std::atomic<bool> bIsRequest_{false};
  std::atomic<bool> bSuccess_{false};
  std::shared_ptr<HttpsDataPoster> self_;  // alive while the request runs
  std::shared_ptr<platform::HttpTransfer> transfer_;
};

}  // namespace vond
