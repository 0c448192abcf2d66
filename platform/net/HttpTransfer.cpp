#include "platform/net/HttpTransfer.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/net/HttpClient.h"
#include "platform/net/HttpExchange.h"
#include "platform/core/RunLoop.h"

namespace vond::platform {

namespace {

// The least time between two progress reports posted to the main thread.
// libcurl reports at every step of a fast transfer; waking the main thread
// for each one makes the scheduler move the transfer's threads between cores,
// which costs more than the steps themselves. The last counts always arrive
// before the outcome.
constexpr auto kProgressInterval = std::chrono::milliseconds(50);

}  // namespace

struct HttpTransfer::Private {
  explicit Private(HttpRequest request) : exchange(std::move(request)) {}
  detail::HttpExchange exchange;  // owned by the I/O thread once started
  std::atomic<int64_t> sent{0}, sentTotal{0}, received{0}, receivedTotal{0};
  std::atomic<bool> progressPending{false};
  // I/O thread only: counts not yet posted, and when the next post may go.
  bool progressUnposted = false;
  std::chrono::steady_clock::time_point nextProgressPost{};
};

// The one thread that drives every asynchronous transfer through a curl
// multi handle. Made on first use and never torn down: transfers may still be
// running while the process exits.
class HttpIoThread {
 public:
  static HttpIoThread& shared() {
    static HttpIoThread* thread = new HttpIoThread();
    return *thread;
  }

  void add(std::shared_ptr<HttpTransfer> t) { push({true, std::move(t)}); }
  void cancel(std::shared_ptr<HttpTransfer> t) { push({false, std::move(t)}); }

  // Hands a finished exchange's outcome to the main run loop, after a last
  // progress report so that the counts are complete before didFinish.
  static void postOutcome(const std::shared_ptr<HttpTransfer>& t) {
    HttpResponse response = std::move(t->p_->exchange.response());
    RunLoop::main().post([t] { t->deliverProgress(); });
    RunLoop::main().post([t, response = std::move(response)]() mutable {
      t->deliverOutcome(std::move(response));
    });
  }

 private:
  struct Command {
    bool add;
    std::shared_ptr<HttpTransfer> transfer;
  };

  HttpIoThread() {
    detail::ensureCurlGlobalInit();
    multi_ = curl_multi_init();
    std::thread([this] { run(); }).detach();
  }

  void push(Command c) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      commands_.push_back(std::move(c));
    }
    curl_multi_wakeup(multi_);
  }

  void run() {
    for (;;) {
      std::deque<Command> commands;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        commands.swap(commands_);
      }
      for (Command& c : commands) {
        detail::HttpExchange& ex = c.transfer->p_->exchange;
        CURL* easy = ex.easy();
        if (c.add) {
          if (c.transfer->isDone()) {
            ex.abandon(HttpError::Cancelled);  // cancelled before it got here
          } else if (curl_multi_add_handle(multi_, easy) == CURLM_OK) {
            running_[easy] = c.transfer;
          } else {
            ex.abandon(HttpError::Other);
            postOutcome(c.transfer);
          }
        } else {
          auto it = running_.find(easy);
          if (it != running_.end()) {
            curl_multi_remove_handle(multi_, easy);
            running_.erase(it);
          }
          ex.abandon(HttpError::Cancelled);  // removes a partial download
          // Told only now, so that nothing of a download is left by then.
          RunLoop::main().post([t = c.transfer] { t->deliverCancelled(); });
        }
      }

      int stillRunning = 0;
      curl_multi_perform(multi_, &stillRunning);
      int queued = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi_, &queued)) {
        if (msg->msg != CURLMSG_DONE) continue;
        CURL* easy = msg->easy_handle;
        CURLcode rc = msg->data.result;
        auto it = running_.find(easy);
        if (it == running_.end()) continue;
        std::shared_ptr<HttpTransfer> t = std::move(it->second);
        running_.erase(it);
        curl_multi_remove_handle(multi_, easy);
        HttpTransfer::Private& p = *t->p_;
        p.exchange.finish(rc);
        curl_off_t up = 0, down = 0;
        if (rc == CURLE_OK) {
          curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &up);
          curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &down);
          p.sent = std::max<int64_t>(p.sent, up);
          p.received = std::max<int64_t>(p.received, down);
        }
        postOutcome(t);
      }
      curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
    }
  }

  CURLM* multi_ = nullptr;
  std::mutex mutex_;
  std::deque<Command> commands_;
  std::unordered_map<CURL*, std::shared_ptr<HttpTransfer>> running_;  // I/O thread only
};

std::shared_ptr<HttpTransfer> HttpTransfer::start(HttpRequest request,
                                                  std::weak_ptr<HttpTransferDelegate> delegate) {
  std::shared_ptr<HttpTransfer> t(new HttpTransfer());
  t->delegate_ = std::move(delegate);
  t->p_ = std::make_unique<Private>(std::move(request));
  HttpTransfer* raw = t.get();
  detail::HttpExchange& ex = t->p_->exchange;

  ex.onHeaders = [raw](const HttpResponse& r) {
    HttpResponse head;
    head.status = r.status;
    head.headers = r.headers;
    RunLoop::main().post([self = raw->shared_from_this(), head = std::move(head)] {
      if (self->isDone()) return;
      self->seenResponse_ = head;
      if (auto d = self->delegate_.lock()) d->didReceiveResponse(*self, head);
    });
  };
  ex.onProgress = [raw](int64_t sent, int64_t sentTotal, int64_t received, int64_t receivedTotal) {
    Private& p = *raw->p_;
    bool changed = p.sent.exchange(sent) != sent;
    changed |= p.sentTotal.exchange(sentTotal) != sentTotal;
    changed |= p.received.exchange(received) != received;
    changed |= p.receivedTotal.exchange(receivedTotal) != receivedTotal;
    if (changed) p.progressUnposted = true;
    if (!p.progressUnposted) return;
    // One report in flight at a time (it reads the latest counts when it
    // runs), and one per interval: libcurl calls again at least once a
    // second, so counts held back go out with a later call.
    const auto now = std::chrono::steady_clock::now();
    if (now < p.nextProgressPost || p.progressPending.exchange(true)) return;
    p.progressUnposted = false;
    p.nextProgressPost = now + kProgressInterval;
    RunLoop::main().post([self = raw->shared_from_this()] { self->deliverProgress(); });
  };

  if (!ex.prepare()) {
    HttpIoThread::postOutcome(t);
    return t;
  }
  HttpIoThread::shared().add(t);
  return t;
}

HttpTransfer::~HttpTransfer() = default;

const HttpRequest& HttpTransfer::request() const { return p_->exchange.request(); }

void HttpTransfer::cancel() {
  if (reported_.exchange(true)) return;
  HttpIoThread::shared().cancel(shared_from_this());
}

void HttpTransfer::deliverCancelled() {
  HttpResponse r;
  r.status = seenResponse_.status;
  r.headers = seenResponse_.headers;
  r.error = HttpError::Cancelled;
  r.errorMessage = httpErrorName(HttpError::Cancelled);
  if (auto d = delegate_.lock()) d->didFail(*this, r);
}

void HttpTransfer::deliverProgress() {
  Private& p = *p_;
  p.progressPending = false;
  if (isDone()) return;
  auto d = delegate_.lock();
  if (!d) return;
  // libcurl starts its counts again after a redirect: never report less.
  int64_t sent = std::max(p.sent.load(), sentDone_);
  int64_t sentTotal = p.sentTotal.load();
  if ((sent > 0 || sentTotal > 0) && (sent != sentDone_ || sentTotal != sentExpected_)) {
    sentDone_ = sent;
    sentExpected_ = sentTotal;
    d->didSendBytes(*this, sent, sentTotal);
    if (isDone()) return;  // cancelled from inside the call
  }
  // Received bytes count from the final reply on, after didReceiveResponse.
  if (seenResponse_.status == 0) return;
  int64_t received = std::max(p.received.load(), receivedDone_);
  int64_t receivedTotal = p.receivedTotal.load();
  if ((received > 0 || receivedTotal > 0) &&
      (received != receivedDone_ || receivedTotal != receivedExpected_)) {
    receivedDone_ = received;
    receivedExpected_ = receivedTotal;
    d->didReceiveBytes(*this, received, receivedTotal);
  }
}

void HttpTransfer::deliverOutcome(HttpResponse response) {
  if (reported_.exchange(true)) {
    HttpClient::discardDownload(response);  // cancelled meanwhile
    return;
  }
  auto d = delegate_.lock();
  if (!d) {
    HttpClient::discardDownload(response);
    return;
  }
  if (response.completed)
    d->didFinish(*this, response);
  else
    d->didFail(*this, response);
}

}  // namespace vond::platform
