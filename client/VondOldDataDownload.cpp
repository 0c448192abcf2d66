/*
 * Fetches a list of addresses one after another, each into a side file whose bytes are appended to
 * one temporary file, and moves that file to the save path after the last block. The chain runs
 * through the transfer's callbacks: startBlock starts a fetch, didFinish appends its body,
 * advances currIndex_ and calls startBlock again or ends the chain. Each ending reached in a
 * callback goes through report, which tells the delegate once. The transfer is handed only a weak
 * reference to this object.
 */
#include "client/VondOldDataDownload.h"

#include <fstream>
#include <utility>

#include "platform/core/AppEnvironment.h"
#include "platform/net/HttpClient.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/SafePath.h"

namespace vond {

using platform::FileManager;
using platform::HttpClient;
using platform::HttpResponse;
using platform::HttpTransfer;

std::shared_ptr<VondOldDataDownload> VondOldDataDownload::initWithUrlArray(
    const std::vector<std::string>& urls, const std::string& savefile, const std::string& fileName,
    std::weak_ptr<RZHttpProgressDelegate> progressDelegate, std::weak_ptr<RZHttpRequestDelegate> resultDelegate,
    int64_t filesize) {
  // The name comes from the service: it may only name a file in the
  // temporary folder, never a path elsewhere.
  auto tmp = platform::safeJoin(platform::AppEnvironment::shared().tmp(), fileName);
  if (!tmp) return nullptr;

  // The object must belong to a shared_ptr before startBlock runs, because weak_from_this would
  // otherwise be empty. The constructor is private, so make_shared cannot be used.
  std::shared_ptr<VondOldDataDownload> d(new VondOldDataDownload());
  d->arrUrl_ = urls;
  d->lFileSize_ = filesize;
  d->processDelegate_ = std::move(progressDelegate);
  d->httpRequestResultDelegate_.set(std::move(resultDelegate));
  d->saveFilePath_.set(savefile);
  d->tmpFile_.set(tmp->string());
  {
    // An empty file in place of an earlier one, then appended to block by block.
    std::ofstream truncate(*tmp, std::ios::binary | std::ios::trunc);
  }
  // A failed open does not stop the start: the first block is still fetched, then appendBlock
  // finds the handle closed and the delegate hears a failure.
  if (!d->m_fileHandle_.open(*tmp)) platform::vlog("old-format download: cannot open the temporary file");
  // startBlock indexes arrUrl_ without a check, so an empty list must not reach it.
  if (urls.empty()) return nullptr;
  d->startBlock();
  return d;
}

VondOldDataDownload::~VondOldDataDownload() {
  if (auto running = connection_.exchange(nullptr)) running->cancel();
}

void VondOldDataDownload::startBlock() {
  platform::HttpRequest request;
  request.url = arrUrl_[static_cast<size_t>(currIndex_)];
  request.method = "GET";
  request.userAgent = std::nullopt;  // the platform's default
  // The block lands beside the temporary file, so the body of an error answer never mixes with the
  // bytes already appended.
  request.downloadTo = tmpFile() + ".block";
  connection_.set(HttpTransfer::start(std::move(request), weak_from_this()));
}

void VondOldDataDownload::cancelRequest() {
  // Set before the cancel, so that the callback ending the transfer finds the flag and reports a
  // cancellation instead of a failure.
  bCancelRequest_.store(true);
  if (auto running = connection_.get()) running->cancel();
}

// Copies in pieces of 64 KiB: a block of 150000 bytes is written as 65536, 65536 and 18928.
bool VondOldDataDownload::appendBlock(const HttpResponse& response) {
  std::ifstream in(response.downloadedTemp, std::ios::binary);
  if (!in) return false;
  char buf[64 * 1024];
  bool ok = m_fileHandle_.isOpen();
  while (ok && in) {
    in.read(buf, sizeof buf);
    std::streamsize n = in.gcount();
    if (n > 0) ok = m_fileHandle_.write(std::string_view(buf, static_cast<size_t>(n)));
  }
  // The loop also ends on a read error; only eof shows that the whole block was read.
  return ok && in.eof() && m_fileHandle_.flush();
}

void VondOldDataDownload::didFinish(HttpTransfer&, const HttpResponse& response) {
  // Keeps the object alive to the end of the callback, even if the delegate drops the owner's
  // reference inside report.
  auto self = shared_from_this();
  connection_.set(nullptr);
  // A block the node did not serve is no part of the file.
  if (response.status != 200) {
    platform::vlog("old-format download: block %d answered %d", currIndex_, response.status);
    HttpClient::discardDownload(response);
    report(bCancelRequest_.load() ? TransferResultCancelled : TransferResultFailed);
    return;
  }
  bool appended = appendBlock(response);
  HttpClient::discardDownload(response);
  if (!appended) {
    platform::vlog("old-format download: block %d could not be written", currIndex_);
    report(TransferResultFailed);
    return;
  }
  ++currIndex_;
  // With three addresses, indexes 1 and 2 start another block, and 3 goes on to the move.
  if (static_cast<size_t>(currIndex_) < arrUrl_.size()) {
    if (bCancelRequest_.load()) {
      report(TransferResultCancelled);
      return;
    }
    startBlock();
    return;
  }

  m_fileHandle_.close();
  const std::string from = tmpFile(), to = saveFilePath();
  // A file already at the save path stays; the download then failed.
  bool moved = !FileManager::exists(to) && FileManager::moveItem(from, to);
  if (!moved) platform::vlog("old-format download: the file could not be moved into place");
  report(moved ? TransferResultSucceeded : TransferResultFailed);
}

void VondOldDataDownload::didFail(HttpTransfer&, const HttpResponse& response) {
  auto self = shared_from_this();
  connection_.set(nullptr);
  platform::vlog("old-format download: block %d failed: %s", currIndex_, platform::httpErrorName(response.error));
  report(bCancelRequest_.load() ? TransferResultCancelled : TransferResultFailed);
}

void VondOldDataDownload::report(int result) {
  if (reported_) return;
  reported_ = true;
  m_fileHandle_.close();
  // A block that failed brings no service code.
  if (auto delegate = httpRequestResultDelegate().lock())
    delegate->readRequestDidFinishWithCode(result, std::nullopt);
}

}  // namespace vond
