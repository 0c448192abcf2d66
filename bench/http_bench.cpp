// Upload (multipart from a file) and download (to a file) over loopback, the
// platform's HTTP client against the curl command line in the same run.
// Prints each direction's throughput ratio and the client's peak resident
// memory growth. VOND_BENCH_BYTES sets the file size (default 1 GiB).
//
// The server runs in a child process, streaming to and from disk, so that the
// memory measured is the client's alone.

#include <fcntl.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/net/HttpClient.h"
#include "platform/net/HttpTransfer.h"
#include "platform/core/RunLoop.h"

extern char** environ;

namespace {

using namespace vond::platform;
using Clock = std::chrono::steady_clock;

constexpr size_t kChunk = 256 * 1024;

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "vond_bench_http: %s\n", what.c_str());
  std::exit(2);
}

uint64_t benchBytes() {
  const char* v = std::getenv("VOND_BENCH_BYTES");
  if (!v || !*v) return uint64_t(1) << 30;
  uint64_t n = std::strtoull(v, nullptr, 10);
  return n ? n : uint64_t(1) << 30;
}

void makeSource(const std::filesystem::path& path, uint64_t bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) die("cannot create " + path.string());
  std::vector<uint64_t> buf(kChunk / 8);
  uint64_t x = 0x9e3779b97f4a7c15ull;
  for (uint64_t done = 0; done < bytes;) {
    for (auto& w : buf) {  // xorshift: incompressible, cheap
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      w = x;
    }
    size_t n = static_cast<size_t>(std::min<uint64_t>(kChunk, bytes - done));
    if (::write(fd, buf.data(), n) != static_cast<ssize_t>(n)) die("cannot write the source file");
    done += n;
  }
  ::close(fd);
}

// --- server (child process) ------------------------------------------------

[[noreturn]] void runServer(const std::filesystem::path& dir, const std::filesystem::path& source,
                            int portPipe) {
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  httplib::Server server;
  const std::string sink = (dir / "server-received.bin").string();

  server.Post("/upload", [sink](const httplib::Request& req, httplib::Response& res,
                                const httplib::ContentReader& reader) {
    int fd = -1;
    uint64_t received = 0;
    bool ok = true;
    if (req.is_multipart_form_data()) {
      reader(
          [&](const httplib::MultipartFormData& part) {
            if (fd >= 0) ::close(fd);
            fd = -1;
            if (part.name == "file") fd = ::open(sink.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            return true;
          },
          [&](const char* data, size_t n) {
            if (fd < 0) return true;
            received += n;
            ok = ok && ::write(fd, data, n) == static_cast<ssize_t>(n);
            return ok;
          });
    }
    if (fd >= 0) ::close(fd);
    ::unlink(sink.c_str());
    res.set_content(std::to_string(ok ? received : 0), "text/plain");
  });

  server.Get("/download", [source](const httplib::Request&, httplib::Response& res) {
    int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      res.status = 500;
      return;
    }
    struct stat st {};
    ::fstat(fd, &st);
    auto buf = std::make_shared<std::vector<char>>(kChunk);
    res.set_content_provider(
        static_cast<size_t>(st.st_size), "application/octet-stream",
        [fd, buf](size_t offset, size_t length, httplib::DataSink& sink) {
          ssize_t n = ::pread(fd, buf->data(), std::min(length, buf->size()),
                              static_cast<off_t>(offset));
          if (n <= 0) return false;
          return sink.write(buf->data(), static_cast<size_t>(n));
        },
        [fd](bool) { ::close(fd); });
  });

  int port = server.bind_to_any_port("127.0.0.1");
  if (::write(portPipe, &port, sizeof port) != sizeof port) _exit(3);
  ::close(portPipe);
  server.listen_after_bind();
  _exit(0);
}

// --- measurements ------------------------------------------------------------

long statusKiB(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  size_t len = std::strlen(field);
  while (std::getline(in, line))
    if (line.compare(0, len, field) == 0) return std::atol(line.c_str() + len + 1);
  return -1;
}

void resetPeakRss() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

double runCurl(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  auto t0 = Clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0)
    die("cannot run curl");
  int status = 0;
  ::waitpid(pid, &status, 0);
  double secs = std::chrono::duration<double>(Clock::now() - t0).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) die("curl failed");
  return secs;
}

struct Waiter : HttpTransferDelegate {
  bool done = false;
  HttpResponse response;
  void didFinish(HttpTransfer&, const HttpResponse& r) override {
    response = r;
    done = true;
  }
  void didFail(HttpTransfer&, const HttpResponse& r) override {
    response = r;
    done = true;
  }
};

double runOurs(const HttpRequest& request, HttpResponse& out) {
  auto waiter = std::make_shared<Waiter>();
  auto t0 = Clock::now();
  auto transfer = HttpTransfer::start(request, waiter);
  if (!RunLoop::main().runUntil([&] { return waiter->done; }, 24 * 3600))
    die("transfer did not end");
  double secs = std::chrono::duration<double>(Clock::now() - t0).count();
  out = waiter->response;
  if (!out.completed || out.status != 200)
    die(std::string("transfer failed: ") + httpErrorName(out.error) + " " + out.errorMessage);
  return secs;
}

const char* verdict(bool ok) { return ok ? "ok" : "MISSED"; }

}  // namespace

int main() {
  const uint64_t bytes = benchBytes();
  std::string tmpl = (std::filesystem::temp_directory_path() / "vond-bench-http-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) die("cannot make a temporary folder");
  const std::filesystem::path dir = tmpl;
  const auto source = dir / "source.bin";
  makeSource(source, bytes);

  int fds[2];
  if (::pipe(fds) != 0) die("pipe");
  pid_t server = ::fork();
  if (server < 0) die("fork");
  if (server == 0) {
    ::close(fds[0]);
    runServer(dir, source, fds[1]);
  }
  ::close(fds[1]);
  int port = 0;
  if (::read(fds[0], &port, sizeof port) != sizeof port || port <= 0) die("server did not start");
  ::close(fds[0]);
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  const auto curlOut = dir / "curl-download.bin";
  const auto ourOut = dir / "our-download.bin";

  RunLoop::main().bindToCurrentThread();
  const long rssBefore = statusKiB("VmRSS:");
  resetPeakRss();
  long peakKiB = 0;

  double bestCurlDown = 1e30, bestOurDown = 1e30, bestCurlUp = 1e30, bestOurUp = 1e30;
  const int rounds = 2;
  for (int round = 0; round < rounds; ++round) {
    // Each round alternates who goes first, so that neither side always
    // meets the other's dirty pages being written back.
    const bool curlFirst = round % 2 == 0;
    auto curlDownload = [&] {
      bestCurlDown = std::min(bestCurlDown, runCurl({"curl", "-s", "-S", "-o", curlOut.string(),
                                                     base + "/download"}));
      if (std::filesystem::file_size(curlOut) != bytes) die("curl download has the wrong size");
      std::filesystem::remove(curlOut);
    };
    auto ourDownload = [&] {
      HttpRequest down;
      down.url = base + "/download";
      down.downloadTo = ourOut;
      HttpResponse r;
      bestOurDown = std::min(bestOurDown, runOurs(down, r));
      if (!HttpClient::commitDownload(r, ourOut) || std::filesystem::file_size(ourOut) != bytes)
        die("our download has the wrong size");
      std::filesystem::remove(ourOut);
      peakKiB = std::max(peakKiB, statusKiB("VmHWM:"));
    };
    auto curlUpload = [&] {
      bestCurlUp = std::min(bestCurlUp, runCurl({"curl", "-s", "-S", "-o", "/dev/null", "-F",
                                                 "file=@" + source.string(), base + "/upload"}));
    };
    auto ourUpload = [&] {
      HttpRequest up;
      up.url = base + "/upload";
      up.method = "POST";
      up.multipartFile = HttpRequest::FilePart{"file", source.string(), "source.bin", ""};
      HttpResponse r;
      bestOurUp = std::min(bestOurUp, runOurs(up, r));
      if (r.body != std::to_string(bytes)) die("server received " + r.body + " bytes of our upload");
      peakKiB = std::max(peakKiB, statusKiB("VmHWM:"));
    };
    if (curlFirst) {
      curlDownload();
      ourDownload();
      curlUpload();
      ourUpload();
    } else {
      ourDownload();
      curlDownload();
      ourUpload();
      curlUpload();
    }
  }

  ::kill(server, SIGTERM);
  ::waitpid(server, nullptr, 0);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);

  const double mib = static_cast<double>(bytes) / (1024.0 * 1024.0);
  const double downRatio = bestCurlDown / bestOurDown;
  const double upRatio = bestCurlUp / bestOurUp;
  const double growthMiB = static_cast<double>(peakKiB - rssBefore) / 1024.0;
  std::printf("file size: %.0f MiB, best of %d rounds\n", mib, rounds);
  std::printf("download: ours %.1f MiB/s, curl %.1f MiB/s, ratio %.2f (target >= 0.80) %s\n",
              mib / bestOurDown, mib / bestCurlDown, downRatio, verdict(downRatio >= 0.8));
  std::printf("upload:   ours %.1f MiB/s, curl %.1f MiB/s, ratio %.2f (target >= 0.80) %s\n",
              mib / bestOurUp, mib / bestCurlUp, upRatio, verdict(upRatio >= 0.8));
  std::printf("peak resident memory growth: %.1f MiB (target < 32 MiB) %s\n", growthMiB,
              verdict(growthMiB < 32.0));
  return 0;
}
