// The service client's block-node transfers: the transfer record, the one
// transfer slot, the queued download and upload, the synchronous fetches and
// the direct-open addresses.
#include <strings.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "client/VondGlobalsCls.h"
#include "client/VondSvrManager.h"
#include "client/VondSvrManager_Internal.h"
#include "platform/core/AppEnvironment.h"
#include "platform/core/FileManager.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpTransfer.h"
#include "fudsvr.msg.h"

namespace vond {

using platform::AppEnvironment;
using platform::HttpClient;
using platform::HttpRequest;
using platform::HttpResponse;
using platform::HttpTransfer;
using platform::RunLoop;
using platform::vlog;
using svr::decodeReply;
using svr::secondsSince;
using svr::tryBuild;

namespace {

// In a block node's answer this header carries a Base64 message, a ReadResponse after a download
// and a WriteResponse after an upload, while a download's body is the file itself.
constexpr const char* kVondRetHeader = "Vond-Ret";
// A write reply's header shorter than this cannot hold a reply with a ticket.
constexpr size_t kMinWriteRetLength = 51;
// Also bounds how late a queued transfer notices its cancel: about one interval.
constexpr auto kSlotPoll = std::chrono::milliseconds(100);

// Reads prefer the ticket's download id and fall back to its site id. An upload does not go
// through here: it queries the site id's node directly.
int nodeOf(const FileToken& token) {
  return token.hasDownloadId() ? token.downloadId() : token.siteId();
}

// Old-format block addresses are fetched only over http or https.
bool isHttpAddress(const std::string& url) {
  return strncasecmp(url.c_str(), "http://", 7) == 0 ||
         strncasecmp(url.c_str(), "https://", 8) == 0;
}

// A read at a block node: the node's "/read" address and the Base64 text of
// the ReadRequest that names the file (and the thumbnail kind); nullopt for
// an incomplete ticket. Callers put the text in the "c" query value or header.
struct NodeRead {
  std::string url;
  // Plain Base64, not percent-encoded: it can go into a header as it is, while a query value may
  // need getUrlEncode first.
  std::string request;
};
std::optional<NodeRead> nodeRead(const std::shared_ptr<const FileToken>& ticket,
                                 std::optional<int> thumb) {
  // The null test matters because getFileWithFileToken hands its caller's pointer straight in.
  if (!ticket || !ticket->isInitialized()) return std::nullopt;
  auto b = ReadRequest::builder();
  b.setFileToken(ticket);
  // Without a kind the field is left unset, which differs from sending 0; getFileWithFileToken
  // sends 0 explicitly for a whole file.
  if (thumb) b.setThumb(*thumb);
  auto read = tryBuild(b, "ReadRequest");
  if (!read) return std::nullopt;
  return NodeRead{AppEnvironment::shared().nodeUrl(nodeOf(*ticket)) + "/read",
                  VondGlobalsCls::genEncodeBase64Data(read->data())};
}

// Whether a completed download's body can be the one asked for, by its size:
// a whole file (thumbnail kind 0) has the size its ticket gives when that is
// above 0, and otherwise, when it was listed with a size above 0, is not
// empty; a thumbnail, a viewer-size picture or an old-format block is never
// empty. When it does not fit, a log line says what arrived against what
// was expected.
bool bodyFits(const HttpResponse& response, const char* what, const std::string& name,
              bool wholeFile, int64_t ticketSize, int64_t listedSize) {
  const long long got = platform::FileManager::fileSize(response.downloadedTemp);
  // The ticket's size, when known, decides alone and must match exactly: with 1000 on the ticket,
  // 999 or 1001 bytes are refused whatever the listing said.
  if (wholeFile && ticketSize > 0) {
    if (got == ticketSize) return true;
    vlog("%s: %s: %lld bytes arrived, %lld expected", what, name.c_str(), got,
         static_cast<long long>(ticketSize));
    return false;
  }
  if (got > 0) return true;
  // With no size on the ticket, an empty body passes if the listing gave 0 and is refused if it
  // gave 500. Callers without a listing pass 0, which accepts the empty body.
  if (wholeFile && listedSize <= 0) return true;  // an empty file may arrive empty
  if (wholeFile)
    vlog("%s: %s: nothing arrived, %lld bytes listed", what, name.c_str(),
         static_cast<long long>(listedSize));
  else
    vlog("%s: %s: nothing arrived", what, name.c_str());
  return false;
}

}  // namespace

// One upload or download: its own cancel flag, delegates and tickets, so a
// cancel or a result never reaches another transfer. It reports to the
// manager that made it, which outlives it.
struct VondSvrManager::Transfer : platform::HttpTransferDelegate,
                                  std::enable_shared_from_this<Transfer> {
  Transfer(VondSvrManager& owner, bool read) : manager(owner), isRead(read) {}

  VondSvrManager& manager;
  // Fixed at creation because it picks the finish and fail handlers and tells cancelReadRequest's
  // targets from cancelWriteRequest's.
  const bool isRead;
  // Atomic because cancelTransfers may set it from another thread while the starting thread polls
  // it in waitForSlot.
  std::atomic<bool> cancelled{false};
  // Both delegates are held weakly, so a transfer does not keep its observer alive; each use locks
  // the pointer and skips the call when the observer is gone.
  std::weak_ptr<RZHttpProgressDelegate> progress;
  std::weak_ptr<RZHttpRequestDelegate> result;
  std::string fileName;
  // The destination of a download; an upload keeps the path of its source file here.
  std::string savePath;
  int partition = 0;
  bool oldFormat = false;
  int64_t listedSize = 0;  // of a download: the size its listing gave, 0 when unknown

  // The ticket this transfer holds last, and its request once started.
  Guarded<std::shared_ptr<const FileToken>> token;
  // Guarded because startTransfer fills it in while cancelTransfers may be reading it on another
  // thread. It is null while the transfer is queued or opening.
  Guarded<std::shared_ptr<HttpTransfer>> http;

  int64_t sent = 0, received = 0;  // main thread

  // Passes on the bytes moved since the last call (`last`) and the fraction done.
  void reportBytes(int64_t done, int64_t expected, int64_t& last,
                   void (RZHttpProgressDelegate::*moved)(int64_t)) {
    // The HTTP layer gives running totals and the delegate wants increments: totals of 100 and
    // then 250 are passed on as 100 and 150.
    int64_t delta = done - last;
    // Updated before the delegate is looked up, so the count stays right whether or not anyone
    // listens.
    last = done;
    auto p = progress.lock();
    if (!p) return;
    // A total that did not grow is not reported as movement, yet the fraction below is still
    // refreshed.
    if (delta > 0) ((*p).*moved)(delta);
    // An unknown length comes as zero or less; skipping it avoids a division by zero or a negative
    // fraction.
    if (expected > 0)
      p->setProgress(static_cast<float>(static_cast<double>(done) / static_cast<double>(expected)));
  }
  void didSendBytes(HttpTransfer&, int64_t done, int64_t expected) override {
    reportBytes(done, expected, sent, &RZHttpProgressDelegate::requestDidSendBytes);
  }
  void didReceiveBytes(HttpTransfer&, int64_t done, int64_t expected) override {
    reportBytes(done, expected, received, &RZHttpProgressDelegate::requestDidReceiveBytes);
  }
  void didFinish(HttpTransfer&, const HttpResponse& response) override {
    // The manager's handler ends in untrack, which drops the reference kept in the running list.
    // This local one keeps the record alive until the handler has returned.
    auto self = shared_from_this();
    if (isRead)
      manager.requestReadFinished(self, response);
    else
      manager.requestWriteFinished(self, response);
  }
  void didFail(HttpTransfer&, const HttpResponse& response) override {
    auto self = shared_from_this();
    if (isRead)
      manager.requestReadFailed(self, response);
    else
      manager.requestWriteFailed(self, response);
  }
};

// ------------------------------------------------------------ transfer slot

bool VondSvrManager::tryTakeSlot() { return !isInDownOrUploadProcess_.exchange(true); }

// The slot is a bare flag that does not know its holder, so only the code that took it may clear
// it; a stray release would let two transfers run at once.
void VondSvrManager::releaseSlot() { isInDownOrUploadProcess_ = false; }

// A cancel can come from the record's own flag, set by cancelTransfers, or from the result
// delegate, which is asked each time. Once the delegate is gone, only the flag counts.
bool VondSvrManager::isCancelled(Transfer& t) {
  if (t.cancelled) return true;
  if (auto delegate = t.result.lock()) return delegate->isCancelRequest();
  return false;
}

// Blocks the calling thread until the slot is free. False means the wait was cancelled and the
// slot is not held, so the caller must not release it. With a null argument the result can only be
// true.
bool VondSvrManager::waitForSlot(Transfer* cancellable) {
  // A free slot is taken at once without looking at the cancel state, which is why callers check
  // isCancelled again once they hold it.
  while (!tryTakeSlot()) {
    std::this_thread::sleep_for(kSlotPoll);
    if (cancellable && isCancelled(*cancellable)) return false;
  }
  return true;
}

// Registers the record before the caller waits for the slot, so that a cancel reaches queued
// transfers too. The list keeps a weak reference; until startTransfer the caller's pointer is what
// keeps the record alive.
std::shared_ptr<VondSvrManager::Transfer> VondSvrManager::newTransfer(
    bool read, std::weak_ptr<RZHttpProgressDelegate> progressDelegate,
    std::weak_ptr<RZHttpRequestDelegate> resultDelegate, const std::string& fileName,
    const std::string& path, int partition) {
  auto t = std::make_shared<Transfer>(*this, read);
  t->progress = std::move(progressDelegate);
  t->result = std::move(resultDelegate);
  t->fileName = fileName;
  t->savePath = path;
  t->partition = partition;
  transfers_.with([&](Tracked& tracked) {
    // Drops records that died without untrack, so the list does not grow.
    std::erase_if(tracked.live, [](const std::weak_ptr<Transfer>& w) { return w.expired(); });
    tracked.live.push_back(t);
  });
  return t;
}

// Publishes this transfer's partition and delegate as the manager's current ones. It is called
// only with the slot held, so a queued transfer cannot overwrite those of the running one.
void VondSvrManager::slotTakenBy(const Transfer& t) {
  partitionID_ = t.partition;
  resultDelegate_.set(t.result);
}

// Takes the record off both lists. Calling it for a transfer that never started is fine: the
// running list then has no match and only the weak entry goes.
void VondSvrManager::untrack(const Transfer& t) {
  // The record may go with its last reference here: after the lock.
  std::shared_ptr<Transfer> last;
  transfers_.with([&](Tracked& tracked) {
    std::erase_if(tracked.live, [&](const std::weak_ptr<Transfer>& w) {
      auto p = w.lock();
      return !p || p.get() == &t;
    });
    auto it = std::find_if(tracked.running.begin(), tracked.running.end(),
                           [&](const std::shared_ptr<Transfer>& p) { return p.get() == &t; });
    if (it != tracked.running.end()) {
      last = std::move(*it);
      tracked.running.erase(it);
    }
  });
}

void VondSvrManager::cancelTransfers(bool reads) {
  // Strong references are collected under the lock and used after it. A callback that ran inside
  // cancel() and reached untrack would need the same lock, and the references keep each record
  // alive meanwhile.
  std::vector<std::shared_ptr<Transfer>> targets;
  transfers_.with([&](const Tracked& tracked) {
    for (const auto& w : tracked.live)
      if (auto t = w.lock(); t && t->isRead == reads) targets.push_back(t);
  });
  for (const auto& t : targets) {
    // The flag is set before the request is looked up, while startTransfer stores the request
    // before it reads the flag. Whichever side runs first, at least one of them sees the other's
    // write and cancels the request.
    t->cancelled = true;
    if (auto http = t->http.get()) http->cancel();
  }
}

void VondSvrManager::cancelReadRequest() { cancelTransfers(true); }
void VondSvrManager::cancelWriteRequest() { cancelTransfers(false); }

void VondSvrManager::startTransfer(const std::shared_ptr<Transfer>& t, HttpRequest request) {
  applyTimeouts(request);
  // Held from here until its last callback (the HTTP client keeps only a
  // weak reference to its delegate).
  transfers_.with([&](Tracked& tracked) { tracked.running.push_back(t); });
  auto http =
      HttpTransfer::start(std::move(request), std::weak_ptr<platform::HttpTransferDelegate>(t));
  t->http.set(http);
  (t->isRead ? httpRequest_ : formRequest_).set(http);
  // A cancel that came while the request was being made.
  if (t->cancelled) http->cancel();
}

// The four finish and fail handlers call this last, after the result has been delivered, so the
// next transfer cannot take the slot before this one has reported.
void VondSvrManager::finishTransfer(const std::shared_ptr<Transfer>& t) {
  // Cleared while the slot is still held; after the release, the next holder may already have set
  // it for its own request.
  isInHttpRequest_ = false;
  releaseSlot();
  untrack(*t);
}

// ------------------------------------------------------------ open for read

std::optional<VondSvrManager::OpenedRead> VondSvrManager::openForRead(
    const std::string& parentId, const std::string& fileId, const std::string& fileName,
    int partition, std::optional<int> thumb, std::optional<int>& failCode, const char* caller) {
  // Reset first so that no code from an earlier use survives. It is filled in for a nonzero server
  // code or an old-format file of several blocks; a nullopt result with failCode empty covers the
  // rest, such as no reply or an incomplete ticket.
  failCode = std::nullopt;
  auto b = OpenReadRequest::builder();
  b.setSessionId(sessionID())
      .setParentId(parentId)
      .setFileId(fileId)
      .setFileName(fileName)
      .setPartition(partition);
  auto request = tryBuild(b, "OpenReadRequest");
  if (!request) return std::nullopt;
  // Passing false keeps the open's code out of errCode; it goes back through failCode, and each
  // caller decides what to store.
  auto reply = postToFileServer<OpenReadResponse>("/openread", request->data(), false);
  if (!reply) return std::nullopt;
  if (int code = reply->error()->code(); code != 0) {
    failCode = code;
    return std::nullopt;
  }
  OpenedRead opened;
  opened.ticket = reply->fileToken();
  // A nonzero site id means the file is read from a block node by ticket. Zero means the old
  // format, where the reply lists plain block addresses instead.
  if (opened.ticket->siteId() != 0) {
    auto read = nodeRead(opened.ticket, thumb);
    if (!read) return std::nullopt;
    opened.url = std::move(read->url);
    opened.readRequest = std::move(read->request);
    return opened;
  }
  const auto* blocks = reply->blockUrlsList();
  size_t count = blocks ? blocks->size() : 0;
  // Only a single block can be fetched as one address: one block is used below, two or more give
  // kErrCodeOldFormatBlocks, and none gives nullopt without a code. The empty case has to be ruled
  // out before front() is called.
  if (count >= 2) {
    failCode = kErrCodeOldFormatBlocks;
    return std::nullopt;
  }
  if (count == 0) return std::nullopt;
  if (!isHttpAddress(blocks->front())) {
    vlog("%s: block address refused (not http or https)", caller);
    return std::nullopt;
  }
  // Tells callers that the address is complete as it stands: readRequest stays empty, no "c" value
  // is added, and the thumbnail kind plays no part.
  opened.oldFormat = true;
  opened.url = blocks->front();
  return opened;
}

// ----------------------------------------------------------------- download

bool VondSvrManager::readFileSvrProc(const std::string& parentId, const std::string& fileId,
                                     const std::string& fileName,
                                     std::weak_ptr<RZHttpProgressDelegate> progressDelegate,
                                     std::weak_ptr<RZHttpRequestDelegate> resultDelegate,
                                     const std::string& saveFilePath, int partition,
                                     std::optional<int>* openCode, int64_t listedSize) {
  if (openCode) *openCode = std::nullopt;
  auto t = newTransfer(true, std::move(progressDelegate), std::move(resultDelegate), fileName,
                       saveFilePath, partition);
  t->listedSize = listedSize;
  isDown_ = true;
  // A cancelled wait holds no slot, so only the tracking is undone. False from this method means
  // the result delegate will not be called; true means the outcome comes through it later.
  if (!waitForSlot(t.get())) {
    untrack(*t);
    return false;
  }
  auto giveUp = [&] {
    releaseSlot();
    untrack(*t);
    return false;
  };
  slotTakenBy(*t);

  std::optional<int> failCode;
  auto opened =
      openForRead(parentId, fileId, fileName, partition, std::nullopt, failCode, "readFileSvrProc");
  if (!opened) {
    // Just this code is copied to errCode. A server refusal is handed over through openCode alone.
    if (failCode == kErrCodeOldFormatBlocks) setErrCode(kErrCodeOldFormatBlocks);
    if (openCode) *openCode = failCode;
    return giveUp();
  }
  t->oldFormat = opened->oldFormat;
  isDownOldVerFile_ = opened->oldFormat;
  t->token.set(opened->ticket);
  // Catches a cancel that came during the open call, before any request exists that could be
  // cancelled.
  if (isCancelled(*t)) return giveUp();

  HttpRequest http;
  // Base64 may contain "+", "/" and "=", which do not survive unescaped in a query value, hence
  // the percent-encoding. An old-format address is used unchanged.
  http.url = opened->oldFormat
                 ? opened->url
                 : opened->url + "?c=" + VondGlobalsCls::getUrlEncode(opened->readRequest);
  http.method = "GET";
  http.userAgent = kVondUserAgent;
  http.downloadTo = saveFilePath;
  fileToken_.set(opened->ticket);
  fileName_.set(fileName);
  // Set before the start because finishTransfer clears it; a callback arriving early would
  // otherwise be overwritten and the flag would stay true.
  isInHttpRequest_ = true;
  startTransfer(t, std::move(http));
  return true;
}

// Finishes a download in steps: decode the node's header, close the file on the file server, check
// the body's size, move it into place, report, then free the slot. A later step can still turn the
// result into a failure.
void VondSvrManager::requestReadFinished(const std::shared_ptr<Transfer>& t,
                                         const HttpResponse& response) {
  bool headerDecoded = false;
  bool closed = false;
  std::optional<int> failCode;  // the close's own code when it refused
  if (response.status == 200 && response.hasHeader(kVondRetHeader)) {
    if (auto raw = VondGlobalsCls::genDecodeBase64Data(response.header(kVondRetHeader))) {
      if (auto ret = ReadResponse::tryParseFromData(*raw)) {
        // Kept for errCode only: headerDecoded records that the message could be read, not what
        // code it carried. The close's code replaces this one if the file server answers.
        setErrCode(ret->error()->code());
        headerDecoded = true;
      }
    }
    // A close needs a complete ticket; an old-format file may have none.
    auto ticket = t->token.get();
    if (ticket && ticket->isInitialized()) {
      auto b = CloseFileRequest::builder();
      b.setFileName(t->fileName)
          .setFileToken(ticket)
          .setSessionId(sessionID())
          .setPartition(t->partition);
      if (auto close = tryBuild(b, "CloseFileRequest")) {
        auto reply = postToFileServer<CloseFileResponse>("/closefile", close->data(), true);
        closed = reply && reply->error()->code() == 0;
        // A missing reply leaves failCode empty, so the delegate can tell a refused close from one
        // that got no answer.
        if (reply && !closed) failCode = reply->error()->code();
      }
    }
  }
  // The old format needs just status 200; otherwise the header must decode and the close must
  // succeed. With status 200, a readable header and a close code of 7, the download fails and the
  // delegate gets 7.
  bool ok = response.status == 200 && (t->oldFormat || (headerDecoded && closed));
  if (ok) {
    auto ticket = t->token.get();
    // An old-format block is not treated as a whole file here, so its size is not compared with
    // the ticket; it only has to be non-empty.
    ok = bodyFits(response, "requestReadFinished", t->fileName, !t->oldFormat,
                  ticket ? ticket->fileSize() : 0, t->listedSize);
  }
  // The body reaches the destination only now, and only for a good download:
  // a failed one leaves whatever was there.
  if (ok) {
    // A failed move is reported as a failed transfer without a code, because the server side had
    // already closed normally.
    if (!HttpClient::commitDownload(response, t->savePath)) {
      vlog("requestReadFinished: the download could not be moved into place");
      ok = false;
    }
  } else {
    HttpClient::discardDownload(response);
  }
  if (auto delegate = t->result.lock()) {
    if (ok)
      delegate->readRequestDidFinishWithCode(TransferResultSucceeded, std::nullopt);
    else
      delegate->readRequestDidFinishWithCode(TransferResultFailed, failCode);
  }
  finishTransfer(t);
}

void VondSvrManager::requestReadFailed(const std::shared_ptr<Transfer>& t,
                                       const HttpResponse& response) {
  vlog("requestReadFailed: %s", platform::httpErrorName(response.error));
  // No reply came: no code of its own.
  int result = t->cancelled ? TransferResultCancelled : TransferResultFailed;
  if (auto delegate = t->result.lock()) delegate->readRequestDidFinishWithCode(result, std::nullopt);
  finishTransfer(t);
}

// ------------------------------------------------------------------- upload

void VondSvrManager::reportWrite(const std::shared_ptr<Transfer>& t, int result,
                                 std::shared_ptr<const FileInfo3> file, bool post,
                                 std::optional<int> failCode) {
  // The lambda holds the record itself, so a posted result can still reach the delegate and read
  // the last ticket after untrack has run.
  auto deliver = [t, result, file = std::move(file), failCode] {
    if (auto delegate = t->result.lock())
      delegate->writeRequestDidFinishWithCode(result, file, t->token.get(), failCode);
  };
  // writeFileSvrProc posts, so the delegate is not called back from inside the call that started
  // the upload. The finish handlers deliver directly, before the slot is released.
  if (post)
    RunLoop::main().post(std::move(deliver));
  else
    deliver();
}

// True means the delegate gets a result, be it the finished upload, a cancel or a file that
// already exists. False means nothing is reported and the caller has to handle the failure. A
// cancel before the start thus returns true here but false in readFileSvrProc.
bool VondSvrManager::writeFileSvrProc(const std::string& parentId, const std::string& fileName,
                                      uint64_t fileSize, const std::string& fileHash,
                                      std::weak_ptr<RZHttpProgressDelegate> progressDelegate,
                                      std::weak_ptr<RZHttpRequestDelegate> resultDelegate,
                                      const std::string& writeFilePath, int partition,
                                      std::optional<int>* openCode) {
  if (openCode) *openCode = std::nullopt;
  auto t = newTransfer(false, std::move(progressDelegate), std::move(resultDelegate), fileName,
                       writeFilePath, partition);
  isDown_ = false;
  // Given up before the request started: reported as cancelled.
  auto cancelled = [&](bool holdsSlot) {
    // After a cancelled wait the slot belongs to another transfer, so it must not be released
    // here.
    if (holdsSlot) releaseSlot();
    reportWrite(t, TransferResultCancelled, nullptr, true);
    untrack(*t);
    return true;
  };
  if (!waitForSlot(t.get())) return cancelled(false);
  auto giveUp = [&] {
    releaseSlot();
    untrack(*t);
    return false;
  };
  slotTakenBy(*t);
  if (isCancelled(*t)) return cancelled(true);

  auto b = OpenWriteRequest::builder();
  b.setSessionId(sessionID())
      .setParentId(parentId)
      .setFileName(fileName)
      .setFileSize(static_cast<int64_t>(fileSize))
      .setFileHash(fileHash)
      .setOption(1)
      .setPartition(partition);
  auto request = tryBuild(b, "OpenWriteRequest");
  if (!request) return giveUp();
  auto reply = postToFileServer<OpenWriteResponse>("/openwrite", request->data(), true);
  if (!reply) return giveUp();
  if (int code = reply->error()->code(); code != 0) {
    if (openCode) *openCode = code;
    return giveUp();
  }
  // The ticket names the node to query and goes into the query and write requests, so nothing
  // further can be done without it.
  if (!reply->hasFileToken()) return giveUp();
  std::shared_ptr<const FileToken> ticket = reply->fileToken();
  // Kept on the record as well, because reportWrite hands the delegate the record's ticket, even
  // when the upload ends before any data is sent.
  t->token.set(ticket);
  setFileToken(ticket);
  if (reply->fileExists() != 0) {
    // Already on the service: nothing is sent to a block node.
    releaseSlot();
    reportWrite(t, TransferResultSucceeded, nullptr, true);
    untrack(*t);
    return true;
  }
  if (isCancelled(*t)) return cancelled(true);

  auto qb = QueryRequest::builder();
  qb.setFileToken(ticket);
  auto query = tryBuild(qb, "QueryRequest");
  if (!query) return giveUp();
  // The upload takes two hops: the node given by the ticket's site id is asked first, and the
  // fudNodeId in its answer names the node that receives the data.
  auto queryBody = VondGlobalsCls::sharedManager().httpPostUrl(
      AppEnvironment::shared().nodeUrl(ticket->siteId()) + "/query", std::nullopt, "c",
      VondGlobalsCls::genEncodeBase64Data(query->data()));
  auto queryReply = decodeReply<QueryResponse>(queryBody, "/query");
  if (!queryReply) return giveUp();
  // This reply did not go through postToFileServer, so its code has to be stored by hand.
  setErrCode(queryReply->error()->code());
  if (int code = queryReply->error()->code(); code != 0) {
    if (openCode) *openCode = code;
    return giveUp();
  }
  // The last check before the request exists; from startTransfer on, cancelWriteRequest reaches
  // the request itself.
  if (isCancelled(*t)) return cancelled(true);

  auto wb = WriteRequest::builder();
  wb.setFileToken(ticket);
  auto write = tryBuild(wb, "WriteRequest");
  if (!write) return giveUp();
  HttpRequest http;
  http.url = AppEnvironment::shared().nodeUrl(queryReply->fudNodeId()) + "/write";
  http.method = "POST";
  // A header value takes the Base64 text as it is, unlike the query value that readFileSvrProc
  // builds.
  http.headers.emplace_back("c", VondGlobalsCls::genEncodeBase64Data(write->data()));
  http.userAgent = kVondUserAgent;
  http.multipartFile = HttpRequest::FilePart{"file", writeFilePath, "", ""};
  setFileName(fileName);
  startTransfer(t, std::move(http));
  return true;
}

// Success is decided by the header and the close: the node must return a ticket, and the file
// server must accept a close made with it. The record then comes from the close reply.
void VondSvrManager::requestWriteFinished(const std::shared_ptr<Transfer>& t,
                                          const HttpResponse& response) {
  bool ok = false;
  std::shared_ptr<const FileInfo3> record;
  std::optional<int> failCode;  // the code of the step that failed, when it brought one
  std::string header = response.header(kVondRetHeader);
  // Too short a header is dropped without a decode attempt: 50 characters end in a failure without
  // a code, 51 are decoded.
  if (response.hasHeader(kVondRetHeader) && header.size() >= kMinWriteRetLength) {
    auto raw = VondGlobalsCls::genDecodeBase64Data(header);
    auto ret = raw ? WriteResponse::tryParseFromData(*raw) : nullptr;
    if (!ret) vlog("requestWriteFinished: %s not decodable", kVondRetHeader);
    if (ret) setErrCode(ret->error()->code());
    // The node's own code becomes the failure code only when no ticket came with it. With a
    // ticket, the close decides.
    if (ret && !ret->hasFileToken() && ret->error()->code() != 0) failCode = ret->error()->code();
    if (ret && ret->hasFileToken()) {
      std::shared_ptr<const FileToken> written = ret->fileToken();
      // The ticket returned by the write replaces the one from the open, both for the close below
      // and for the delegate.
      t->token.set(written);
      setFileToken(written);
      auto b = CloseFileRequest::builder();
      b.setFileName(t->fileName)
          .setFileToken(written)
          .setSessionId(sessionID())
          .setOption(1)
          .setPartition(t->partition);
      if (auto close = tryBuild(b, "CloseFileRequest")) {
        auto reply = postToFileServer<CloseFileResponse>("/closefile", close->data(), true);
        if (reply) {
          int code = reply->error()->code();
          // kErrCodeAlreadyExists counts as success, so codes 0 and this one both deliver the
          // record; another code goes to the delegate as failCode, and no reply leaves failCode
          // empty.
          if (code == 0 || code == kErrCodeAlreadyExists) {
            record = reply->file();
            setFileInfo(record);
            ok = true;
          } else {
            failCode = code;
          }
        }
      }
    }
  }
  if (ok)
    reportWrite(t, TransferResultSucceeded, record, false);
  else
    reportWrite(t, TransferResultFailed, nullptr, false, failCode);
  finishTransfer(t);
}

void VondSvrManager::requestWriteFailed(const std::shared_ptr<Transfer>& t,
                                        const HttpResponse& response) {
  vlog("requestWriteFailed: %s", platform::httpErrorName(response.error));
  const int code = platform::httpErrorCode(response.error);
  // A cancelled upload is reported without a code, although errCode below still receives the HTTP
  // error's code.
  if (t->cancelled)
    reportWrite(t, TransferResultCancelled, nullptr, false);
  else
    reportWrite(t, TransferResultFailed, nullptr, false, code);
  // Stored after the delegate has been called, so inside its callback the code is available as the
  // failCode argument, not yet through errCode.
  setErrCode(code);
  finishTransfer(t);
}

// -------------------------------------------------- fetch by ticket, open URLs

bool VondSvrManager::getFileWithFileToken(const std::shared_ptr<const FileToken>& token,
                                          const std::string& savePath, int thumbsType) {
  // Runs on the caller's thread without the slot or a transfer record, so it does not wait for a
  // running transfer and cancelReadRequest does not reach it.
  auto read = nodeRead(token, thumbsType);
  if (!read) return false;
  HttpRequest http;
  http.url = read->url + "?c=" + VondGlobalsCls::getUrlEncode(read->request);
  http.method = "GET";
  http.userAgent = kVondUserAgent;
  http.downloadTo = savePath;
  applyTimeouts(http);
  HttpResponse response = HttpClient::send(http);
  if (response.completed && response.status == 200) {
    // Kind 0 asks for the whole file and is held to the ticket's size; another kind just has to be
    // non-empty. If the ticket gives no size, the listed size of 0 lets an empty file pass.
    if (!bodyFits(response, "getFileWithFileToken", savePath, thumbsType == 0, token->fileSize(),
                  0)) {
      HttpClient::discardDownload(response);
      return false;
    }
    if (HttpClient::commitDownload(response, savePath)) return true;
    vlog("%s could not be moved into place", savePath.c_str());
    return false;
  }
  vlog("retcode:%d", response.status);
  HttpClient::discardDownload(response);
  return false;
}

std::optional<std::string> VondSvrManager::getFileUrlByFileInfo(const FileInfo3& info,
                                                                int partition) {
  return getFileUrlByIds(info.parentId(), info.id(), info.name(), std::nullopt, partition);
}

// Opens the file for reading but downloads nothing: the result is an address for someone else to
// fetch. It neither takes the slot nor touches errCode, and the failure code is dropped.
std::optional<std::string> VondSvrManager::getFileUrlByIds(const std::string& parentId,
                                                           const std::string& fileId,
                                                           const std::string& fileName,
                                                           std::optional<int> thumbType,
                                                           int partition) {
  std::optional<int> failCode;
  auto opened = openForRead(parentId, fileId, fileName, partition, thumbType, failCode,
                            "getFileUrlByFileInfo");
  if (!opened) return std::nullopt;
  if (opened->oldFormat) return opened->url;
  // "c" carries the Base64 text as it is; the name is percent-encoded.
  return opened->url + "?c=" + opened->readRequest +
         "&filename=" + VondGlobalsCls::getUrlEncode(fileName) + "&action_type=open";
}

bool VondSvrManager::getFileWithParentId(const std::string& parentId, const std::string& fileId,
                                         const std::string& savePath, int /*thumbsType*/,
                                         int partition) {
  // No transfer is passed, so this wait cannot be cancelled and lasts until the slot is free.
  waitForSlot(nullptr);
  std::string name = platform::FileManager::displayName(savePath);
  auto start = std::chrono::steady_clock::now();
  std::optional<int> failCode;
  auto opened =
      openForRead(parentId, fileId, name, partition, std::nullopt, failCode, "getFileWithParentId");
  vlog("OpenReadRequest %f", secondsSince(start));
  if (!opened) {
    // openForRead leaves errCode alone, so this code is stored here, as in readFileSvrProc.
    if (failCode == kErrCodeOldFormatBlocks) setErrCode(kErrCodeOldFormatBlocks);
    releaseSlot();
    return false;
  }
  HttpRequest http;
  http.url = opened->url;
  http.method = "POST";
  http.hasBody = true;
  http.userAgent = std::nullopt;
  http.downloadTo = savePath;
  // The request text travels in a header, so it needs no percent-encoding and the address stays
  // without a query.
  if (!opened->oldFormat) http.headers.emplace_back("c", opened->readRequest);
  fileToken_.set(opened->ticket);
  fileName_.set(name);
  isInHttpRequest_ = true;
  applyTimeouts(http);
  HttpResponse response = HttpClient::send(http);
  // The ticket's size is checked only for the newer format; an old-format block must merely be
  // non-empty. A body that fails is discarded, which leaves a file already at savePath as it was.
  if (response.completed && response.status == 200 &&
      bodyFits(response, "getFileWithParentId", name, !opened->oldFormat,
               opened->ticket ? opened->ticket->fileSize() : 0, 0))
    HttpClient::commitDownload(response, savePath);
  else
    HttpClient::discardDownload(response);
  // Same order as in finishTransfer: the flag is cleared before another transfer can take the slot
  // and set it.
  isInHttpRequest_ = false;
  releaseSlot();
  if (response.completed) vlog("response %d", response.status);
  return true;
}

}  // namespace vond
