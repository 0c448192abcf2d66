// A large upload and download end to end through the service client (open,
// query, write, close; open, read, close) against the local stand-in, and the
// curl command line posting and fetching the same file at the same block node,
// in the same run. The sides alternate which goes first from round to round,
// and every run starts with the file system flushed and the previous run's
// file removed, so that no side pays for another's dirty pages.
//
// Targets: ours at least 0.95x curl's speed both ways; the client's peak
// resident memory grows by less than 48 MiB. Every download is checked against
// the source by digest, every upload by the MD5 the block node reports for
// what it stored. curl's tickets are opened before its timer starts, so ours
// also pays for the requests curl is spared. VOND_BENCH_BYTES sets the size
// (default 512 MiB). The stand-in runs in a child process, so the memory
// measured is the client's alone.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "appsvr.msg.h"
#include "bench/BenchSupport.h"
#include "client/ResourceManager.h"
#include "client/VondGlobalsCls.h"
#include "client/VondSvrManager.h"
#include "fudsvr.msg.h"
#include "platform/core/AppEnvironment.h"
#include "platform/core/Digest.h"
#include "platform/core/FileManager.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "tests/client/SvrTestSupport.h"

namespace {

using namespace vond;
using namespace vond::platform;
using namespace vond::bench;
namespace fs = std::filesystem;

constexpr int kRounds = 5;

// The file server, asked directly (for curl's tickets and the clean-up).
template <class Reply, class Request>
std::shared_ptr<const Reply> ask(const char* path, const std::shared_ptr<const Request>& request) {
  auto body = VondGlobalsCls::sharedManager().httpPostUrl(AppEnvironment::shared().fileUrl() + path,
                                                          request->data());
  auto reply = body ? Reply::tryParseFromData(*body) : nullptr;
  if (!reply || reply->error()->code() != 0) die(std::string(path) + " failed");
  return reply;
}

void pump(const std::function<bool()>& done) {
  if (!RunLoop::main().runUntil(done, 3600)) die("timed out");
}

// The block node's reply to a write, which it sends in the "Vond-Ret" header
// (Base64), from the headers curl saved.
std::string retHeader(const fs::path& headers) {
  std::ifstream in(headers);
  std::string line;
  const std::string name = "vond-ret:";
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() < name.size() || strncasecmp(line.c_str(), name.c_str(), name.size()) != 0)
      continue;
    std::string value = line.substr(name.size());
    value.erase(0, value.find_first_not_of(' '));
    return base64Decode(value).value_or("");
  }
  return "";
}

}  // namespace

int main() {
  printHeader("vond_bench_transfer");
  RunLoop::main().bindToCurrentThread();
  const uint64_t bytes = benchBytes(uint64_t{512} << 20);
  const fs::path work = makeTempFolder("vond-bench-transfer");
  setenv("VOND_HOME", (work / "home").c_str(), 1);
  AppEnvironment::shared().reload();
  UserDefaults::resetForTests();

  {
    vond::test::ServiceProcess svc;
    vond::test::ServiceControl ctl(svc);
    ctl.account("bench", "bench-pw");
    auto& rm = ResourceManager::sharedManager();
    auto& mgr = VondSvrManager::sharedManager();
    rm.setUserName("bench");
    rm.setUserPassword("bench-pw");
    bool signedIn = false;
    mgr.setFinishedLoginTarget(&mgr);
    mgr.setFinishedLoginAction([&](int) { signedIn = true; });
    mgr.loginSvrProc();
    pump([&] { return signedIn; });
    if (mgr.errCode() != 0) die("sign-in failed");
    const std::string folder = *ctl.find("bench", "/file");
    const std::string session = mgr.sessionID();

    const fs::path source = work / "source.bin";
    writeRandomFile(source, bytes);
    const uint64_t sourceDigest = fileDigest(source);
    const std::string sourceMd5 = *md5FileHex(source);
    const double mib = static_cast<double>(bytes) / (1 << 20);
    std::printf("file: %.0f MiB in %s\n", mib, work.c_str());

    std::vector<std::string> wrong;
    long peakGrowthKiB = 0;
    const auto start = [&](const fs::path& out) {
      std::error_code ec;
      fs::remove(out, ec);
      flushFileSystem(work);
    };
    const auto removeUploaded = [&](const std::string& fileId) {
      auto del = DeleteRequest::builder();
      del.setSessionId(session).setFileId(fileId).setOption(0).setPartition(0);
      ask<DeleteResponse>("/delete", del.build());
    };

    // The file both sides download, put there once by our upload.
    std::string downId;
    {
      auto up = std::make_shared<vond::test::RecordingDelegate>();
      auto started = std::async(std::launch::async, [&] {
        return mgr.writeFileSvrProc(folder, "down.bin", bytes, "", up, up, source.string(), 0);
      });
      pump([&] { return up->reported(); });
      if (!started.get() || up->writeResult != TransferResultSucceeded) die("upload failed");
      downId = up->file->id();
    }

    const Side oursUp = [&] {
      flushFileSystem(work);
      auto up = std::make_shared<vond::test::RecordingDelegate>();
      const long before = statusKiB("VmRSS");
      resetPeakMemory();
      const auto t0 = Clock::now();
      auto started = std::async(std::launch::async, [&] {
        return mgr.writeFileSvrProc(folder, "ours-up.bin", bytes, "", up, up, source.string(), 0);
      });
      pump([&] { return up->reported(); });
      const double t = secondsSince(t0);
      peakGrowthKiB = std::max(peakGrowthKiB, statusKiB("VmHWM") - before);
      if (!started.get() || up->writeResult != TransferResultSucceeded) die("our upload failed");
      if (up->file->hash() != sourceMd5 || up->file->fsize() != static_cast<int64_t>(bytes))
        wrong.push_back("our upload (stored MD5 " + up->file->hash() + ")");
      removeUploaded(up->file->id());
      return t;
    };

    const fs::path curlReply = work / "curl-headers.txt";
    const Side curlUp = [&] {
      auto ow = OpenWriteRequest::builder();
      ow.setSessionId(session)
          .setParentId(folder)
          .setFileName("curl-up.bin")
          .setFileSize(static_cast<int64_t>(bytes))
          .setFileHash("")
          .setOption(1)
          .setPartition(0);
      auto open = ask<OpenWriteResponse>("/openwrite", ow.build());
      auto qb = QueryRequest::builder();
      qb.setFileToken(open->fileToken());
      auto query = VondGlobalsCls::sharedManager().httpPostUrl(
          AppEnvironment::shared().nodeUrl(open->fileToken()->siteId()) + "/query", std::nullopt,
          "c", VondGlobalsCls::genEncodeBase64Data(qb.build()->data()));
      auto q = query ? QueryResponse::tryParseFromData(*query) : nullptr;
      if (!q || q->error()->code() != 0) die("query failed");
      auto wb = WriteRequest::builder();
      wb.setFileToken(open->fileToken());
      start(curlReply);
      const double t =
          runCommand({"curl", "-s", "-f", "-o", "/dev/null", "-D", curlReply.string(), "-H",
                      "c: " + VondGlobalsCls::genEncodeBase64Data(wb.build()->data()), "-F",
                      "file=@" + source.string(),
                      AppEnvironment::shared().nodeUrl(q->fudNodeId()) + "/write"});
      auto written = WriteResponse::tryParseFromData(retHeader(curlReply));
      if (!written || written->error()->code() != 0) die("curl's write failed");
      if (written->fileToken()->fileHash() != sourceMd5)
        wrong.push_back("curl's upload (stored MD5 " + written->fileToken()->fileHash() + ")");
      auto close = CloseFileRequest::builder();
      close.setSessionId(session)
          .setFileToken(written->fileToken())
          .setFileName("curl-up.bin")
          .setPartition(0);
      removeUploaded(ask<CloseFileResponse>("/closefile", close.build())->file()->id());
      return t;
    };

    const fs::path copy = work / "copy.bin";
    const auto checkDownload = [&](const char* who) {
      if (static_cast<uint64_t>(FileManager::fileSize(copy)) != bytes ||
          fileDigest(copy) != sourceDigest)
        wrong.push_back(std::string(who) + "'s download");
    };
    const Side oursDown = [&] {
      start(copy);
      auto down = std::make_shared<vond::test::RecordingDelegate>();
      const long before = statusKiB("VmRSS");
      resetPeakMemory();
      const auto t0 = Clock::now();
      auto started = std::async(std::launch::async, [&] {
        return mgr.readFileSvrProc(folder, downId, "down.bin", down, down, copy.string(), 0);
      });
      pump([&] { return down->reported(); });
      const double t = secondsSince(t0);
      peakGrowthKiB = std::max(peakGrowthKiB, statusKiB("VmHWM") - before);
      if (!started.get() || down->readResult != TransferResultSucceeded) die("our download failed");
      checkDownload("ours");
      return t;
    };
    const Side curlDown = [&] {
      auto orb = OpenReadRequest::builder();
      orb.setSessionId(session)
          .setParentId(folder)
          .setFileId(downId)
          .setFileName("down.bin")
          .setPartition(0);
      auto read = ask<OpenReadResponse>("/openread", orb.build());
      auto rb = ReadRequest::builder();
      rb.setFileToken(read->fileToken());
      const auto& t = *read->fileToken();
      const std::string url =
          AppEnvironment::shared().nodeUrl(t.hasDownloadId() ? t.downloadId() : t.siteId()) +
          "/read?c=" +
          VondGlobalsCls::getUrlEncode(VondGlobalsCls::genEncodeBase64Data(rb.build()->data()));
      start(copy);
      const double seconds = runCommand({"curl", "-s", "-f", "-o", copy.string(), url});
      checkDownload("curl");
      return seconds;
    };

    const std::vector<std::string> names = {"ours", "curl"};
    const Rounds up = rotate(kRounds, {oursUp, curlUp});
    const Rounds down = rotate(kRounds, {oursDown, curlDown});

    std::string what = "every download against the source's digest, every stored upload's MD5";
    for (const auto& w : wrong) what += "; wrong: " + w;
    for (const auto& [direction, times] :
         {std::pair{"upload", &up}, std::pair{"download", &down}}) {
      const std::string d = direction;
      if (!check(d, what, wrong.empty())) continue;
      printRounds(d, names, *times);
      std::printf("%s, MiB/s (median): ours %.0f, curl %.0f\n", direction,
                  mib / medianTime(*times, 0), mib / medianTime(*times, 1));
      verdict(d + " against curl", "speed ours / curl", figureOf(speedRatios(*times, 0, 1)),
              Goal::AtLeast, 0.95);
    }
    verdictValue("peak memory growth", "MiB (ours, over every transfer)",
                 static_cast<double>(peakGrowthKiB) / 1024.0, Goal::AtMost, 48.0);
  }
  std::error_code ec;
  fs::remove_all(work, ec);
  return exitCode();
}
