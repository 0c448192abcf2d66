// A large upload and download through the service client (open, query,
// write, close; open, read, close) against the local stand-in, and the curl
// command line posting and fetching the same file to the same block node in
// the same run. Prints each direction's throughput ratio (ours / curl) and
// the client's peak resident memory growth. VOND_BENCH_BYTES sets the file
// size (default 1 GiB).
//
// The stand-in runs in a child process, so the memory measured is the
// client's alone.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "platform/core/AppEnvironment.h"
#include "platform/core/Digest.h"
#include "platform/core/FileManager.h"
#include "platform/net/HttpClient.h"
#include "client/ResourceManager.h"
#include "platform/core/RunLoop.h"
#include "tests/client/SvrTestSupport.h"
#include "platform/core/UserDefaults.h"
#include "client/VondGlobalsCls.h"
#include "client/VondSvrManager.h"
#include "appsvr.msg.h"
#include "fudsvr.msg.h"

extern char** environ;

namespace {

using namespace vond;
using namespace vond::platform;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "vond_bench_transfer: %s\n", what.c_str());
  std::exit(2);
}

uint64_t benchBytes() {
  const char* v = std::getenv("VOND_BENCH_BYTES");
  uint64_t n = v && *v ? std::strtoull(v, nullptr, 10) : 0;
  return n ? n : uint64_t(1) << 30;
}

void makeSource(const fs::path& path, uint64_t bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) die("cannot create " + path.string());
  std::vector<uint64_t> buf(32768);
  uint64_t x = 0x9e3779b97f4a7c15ull;
  for (uint64_t done = 0; done < bytes;) {
    for (auto& w : buf) {  // xorshift: incompressible, cheap
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      w = x;
    }
    size_t n = static_cast<size_t>(std::min<uint64_t>(buf.size() * 8, bytes - done));
    if (::write(fd, buf.data(), n) != static_cast<ssize_t>(n)) die("cannot write the source file");
    done += n;
  }
  ::close(fd);
}

// kB from /proc/self/status.
long statusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  return 0;
}
void resetPeak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

double seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Runs the curl command line; its wall time in seconds.
double runCurl(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) die("cannot run curl");
  int status = 0;
  ::waitpid(pid, &status, 0);
  double t = seconds(start);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) die("curl failed");
  return t;
}

// The file server, asked directly (for curl's tickets).
template <class Reply, class Request>
std::shared_ptr<const Reply> ask(const char* path, const std::shared_ptr<const Request>& request) {
  auto body = VondGlobalsCls::sharedManager().httpPostUrl(AppEnvironment::shared().fileUrl() + path, request->data());
  auto reply = body ? Reply::tryParseFromData(*body) : nullptr;
  if (!reply || reply->error()->code() != 0) die(std::string(path) + " failed");
  return reply;
}

void pump(const std::function<bool()>& done) {
  if (!RunLoop::main().runUntil(done, 3600)) die("timed out");
}

}  // namespace

int main() {
  RunLoop::main().bindToCurrentThread();
  const uint64_t bytes = benchBytes();
  fs::path work = fs::temp_directory_path() / ("vond-bench-transfer-" + std::to_string(::getpid()));
  fs::create_directories(work);
  setenv("VOND_HOME", (work / "home").c_str(), 1);
  AppEnvironment::shared().reload();
  UserDefaults::resetForTests();

  int rc = 0;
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
    std::string folder = *ctl.find("bench", "/file");

    fs::path source = work / "source.bin";
    makeSource(source, bytes);
    std::printf("file: %.1f MiB\n", static_cast<double>(bytes) / (1 << 20));

    // --- ours -------------------------------------------------------------
    long baseKb = statusKb("VmRSS:");
    resetPeak();
    auto up = std::make_shared<vond::test::RecordingDelegate>();
    auto start = Clock::now();
    auto started = std::async(std::launch::async, [&] {
      return mgr.writeFileSvrProc(folder, "ours.bin", bytes, "", up, up, source.string(), 0);
    });
    pump([&] { return up->reported(); });
    double oursUp = seconds(start);
    if (!started.get() || up->writeResult != TransferResultSucceeded) die("upload failed");
    std::string fileId = up->file->id();

    fs::path oursCopy = work / "ours-copy.bin";
    auto down = std::make_shared<vond::test::RecordingDelegate>();
    start = Clock::now();
    auto dstarted = std::async(std::launch::async, [&] {
      return mgr.readFileSvrProc(folder, fileId, "ours.bin", down, down, oursCopy.string(), 0);
    });
    pump([&] { return down->reported(); });
    double oursDown = seconds(start);
    if (!dstarted.get() || down->readResult != TransferResultSucceeded) die("download failed");
    long peakKb = statusKb("VmHWM:");
    if (static_cast<uint64_t>(FileManager::fileSize(oursCopy)) != bytes) die("downloaded size differs");

    // --- curl, same node, same file ------------------------------------------
    std::string session = mgr.sessionID();
    auto ow = OpenWriteRequest::builder();
    ow.setSessionId(session).setParentId(folder).setFileName("curl.bin").setFileSize(static_cast<int64_t>(bytes))
        .setFileHash("").setOption(1).setPartition(0);
    auto open = ask<OpenWriteResponse>("/openwrite", ow.build());
    auto qb = QueryRequest::builder();
    qb.setFileToken(open->fileToken());
    auto query = VondGlobalsCls::sharedManager().httpPostUrl(
        AppEnvironment::shared().nodeUrl(open->fileToken()->siteId()) + "/query", std::nullopt, "c",
        VondGlobalsCls::genEncodeBase64Data(qb.build()->data()));
    auto q = query ? QueryResponse::tryParseFromData(*query) : nullptr;
    if (!q || q->error()->code() != 0) die("query failed");
    auto wb = WriteRequest::builder();
    wb.setFileToken(open->fileToken());
    double curlUp = runCurl({"curl", "-s", "-f", "-o", "/dev/null", "-H",
                             "c: " + VondGlobalsCls::genEncodeBase64Data(wb.build()->data()), "-F",
                             "file=@" + source.string(),
                             AppEnvironment::shared().nodeUrl(q->fudNodeId()) + "/write"});

    auto orb = OpenReadRequest::builder();
    orb.setSessionId(session).setParentId(folder).setFileId(fileId).setFileName("ours.bin").setPartition(0);
    auto read = ask<OpenReadResponse>("/openread", orb.build());
    auto rb = ReadRequest::builder();
    rb.setFileToken(read->fileToken());
    const auto& t = *read->fileToken();
    fs::path curlCopy = work / "curl-copy.bin";
    double curlDown = runCurl(
        {"curl", "-s", "-f", "-o", curlCopy.string(),
         AppEnvironment::shared().nodeUrl(t.hasDownloadId() ? t.downloadId() : t.siteId()) + "/read?c=" +
             VondGlobalsCls::getUrlEncode(VondGlobalsCls::genEncodeBase64Data(rb.build()->data()))});
    if (static_cast<uint64_t>(FileManager::fileSize(curlCopy)) != bytes) die("curl's download size differs");

    auto mibs = [&](double s) { return static_cast<double>(bytes) / (1 << 20) / s; };
    std::printf("upload:   ours %8.1f MiB/s   curl %8.1f MiB/s   ratio %.2f (target >= 0.70)\n", mibs(oursUp),
                mibs(curlUp), curlUp / oursUp);
    std::printf("download: ours %8.1f MiB/s   curl %8.1f MiB/s   ratio %.2f (target >= 0.70)\n", mibs(oursDown),
                mibs(curlDown), curlDown / oursDown);
    double growth = static_cast<double>(peakKb - baseKb) / 1024.0;
    std::printf("client peak memory growth: %.1f MiB (target < 48 MiB)\n", growth);
    if (curlUp / oursUp < 0.7 || curlDown / oursDown < 0.7 || growth >= 48) rc = 1;
  }
  std::error_code ec;
  fs::remove_all(work, ec);
  return rc;
}
