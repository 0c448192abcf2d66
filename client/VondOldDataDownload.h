#pragma once
// Download of a file kept in the older block format: its open-for-read reply
// lists several block addresses, fetched one after another into a temporary
// file that is moved to its place once every block has arrived. Reports
// like a download of the service client, through RZHttpRequestDelegate, on
// the main run loop. Its owner keeps it alive until it has reported.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/FileManager.h"
#include "platform/net/HttpTransfer.h"
#include "client/Guarded.h"
#include "client/RZHttpProgressDelegate.h"
#include "client/RZHttpRequestDelegate.h"

namespace vond {

class VondOldDataDownload : public platform::HttpTransferDelegate,
                            public std::enable_shared_from_this<VondOldDataDownload> {
 public:
  // Starts at once with the first block; nullptr for an empty address list
  // or a file name that is not a single path component. The temporary file
  // is the platform's temporary folder joined with the file name.
  static std::shared_ptr<VondOldDataDownload> initWithUrlArray(
      const std::vector<std::string>& urls, const std::string& savefile, const std::string& fileName,
      std::weak_ptr<RZHttpProgressDelegate> progressDelegate, std::weak_ptr<RZHttpRequestDelegate> resultDelegate,
      int64_t filesize);

  // Any thread: stops the running block; the delegate then hears 1 once.
  void cancelRequest();

  std::weak_ptr<RZHttpRequestDelegate> httpRequestResultDelegate() const {
    return httpRequestResultDelegate_.get();
  }
  void setHttpRequestResultDelegate(std::weak_ptr<RZHttpRequestDelegate> delegate) {
    httpRequestResultDelegate_.set(std::move(delegate));
  }
  std::string tmpFile() const { return tmpFile_.get(); }
  void setTmpFile(const std::string& path) { tmpFile_.set(path); }
  std::string saveFilePath() const { return saveFilePath_.get(); }
  void setSaveFilePath(const std::string& path) { saveFilePath_.set(path); }

  // The block fetch's callbacks (main run loop).
  void didReceiveResponse(platform::HttpTransfer&, const platform::HttpResponse&) override {}
  void didFinish(platform::HttpTransfer&, const platform::HttpResponse& response) override;
  void didFail(platform::HttpTransfer&, const platform::HttpResponse& response) override;

  ~VondOldDataDownload() override;
  VondOldDataDownload(const VondOldDataDownload&) = delete;
  VondOldDataDownload& operator=(const VondOldDataDownload&) = delete;

 private:
  VondOldDataDownload() = default;
  void startBlock();
  bool appendBlock(const platform::HttpResponse& response);
  void report(int result);

  std::vector<std::string> arrUrl_;
  int currIndex_ = 0;
  platform::AppendFile m_fileHandle_;
  Guarded<std::shared_ptr<platform::HttpTransfer>> connection_;
  int64_t lFileSize_ = 0;
  int64_t lDownSize_ = 0;  // progress is not reported
  std::atomic<bool> bCancelRequest_{false};
  bool reported_ = false;
  std::weak_ptr<RZHttpProgressDelegate> processDelegate_;
  Guarded<std::weak_ptr<RZHttpRequestDelegate>> httpRequestResultDelegate_;
  Guarded<std::string> tmpFile_;
  Guarded<std::string> saveFilePath_;
};

}  // namespace vond
