// Downloading a large file to disk and uploading it (a multipart form posted
// from the file) over loopback, three ways in the same run:
//   - ours: the platform's HTTP client (HttpTransfer);
//   - curl: the curl command line;
//   - the pump: two threads and a raw loopback socket, no HTTP at all, moving
//     the same bytes between the same file and the socket (sendfile from the
//     file, or reads written to a file): the limit of this machine.
// The server is a plain one of our own in a child process: it sends a
// download from the page cache with sendfile and reads an upload into a
// discarding buffer, so that it is no bottleneck, and so that the memory
// measured is the client's alone.
//
// Targets, both ways: ours at least 1.0x curl's speed and at least 0.8x the
// pump's; the client's peak resident memory grows by less than 32 MiB. Every
// download's file and every upload's received file part are checked against
// the source by digest. VOND_BENCH_BYTES sets the size (default 1 GiB).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchSupport.h"
#include "platform/core/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpTransfer.h"

namespace {

namespace fs = std::filesystem;
using namespace vond::platform;
using namespace vond::bench;

constexpr int kRounds = 5;
// Read size of the download pump alone; the receivers of uploads, in the server and in the pump,
// use 1 MiB buffers.
constexpr size_t kBuffer = 256 * 1024;

// ---- Sockets ------------------------------------------------------------------

int listenOnLoopback(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  // The port in the address is left zero, so bind lets the kernel pick a free one. getsockname
  // then overwrites the address with the real one, and the caller learns the port from it.
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(fd, 64) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    die("cannot listen on loopback");
  port = ntohs(a.sin_port);
  return fd;
}

// The listener must already be listening. The kernel then completes the connection from its
// backlog, so this returns even if the other side has not yet reached accept4.
int connectToLoopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
    die("cannot connect on loopback");
  return fd;
}

// A socket may take only part of a write, so the loop moves on by what was accepted. On failure it
// returns false, and some of the bytes may already have gone out.
bool writeAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// sendfile advances the offset itself, so the loop needs no addition of its own. Each call asks
// for at most 1 GiB: 2.5 GiB takes at least three calls. A return of zero, as when the file is
// shorter than promised, counts as failure; otherwise the loop would never end.
bool sendFile(int socket, int file, uint64_t bytes) {
  off_t offset = 0;
  while (static_cast<uint64_t>(offset) < bytes) {
    const ssize_t n = ::sendfile(socket, file, &offset,
                                 static_cast<size_t>(std::min<uint64_t>(bytes - offset, 1 << 30)));
    if (n <= 0) return false;
  }
  return true;
}

// ---- The server (child process) -------------------------------------------------

// The file part of a multipart body, digested as it streams past: the part's
// head is skipped and the closing delimiter is held back until the end.
class MultipartFileDigest {
 public:
  // The body starts directly with the opening delimiter, while the line break before the closing
  // one belongs to the delimiter and not to the file. Boundary X gives an opening of 5 bytes and a
  // closing of 7.
  explicit MultipartFileDigest(const std::string& boundary)
      : opening_("--" + boundary + "\r\n"), closing_("\r\n--" + boundary + "--") {}

  // Chunks may split the body anywhere. Until the blank line after the part's head is found,
  // everything gathers in head_; from then on each chunk goes straight to feedData.
  void feed(const char* p, size_t n) {
    if (!inData_) {
      head_.append(p, n);
      const size_t end = head_.find("\r\n\r\n");
      if (end == std::string::npos) {
        bad_ = bad_ || head_.size() > 16384;
        return;
      }
      bad_ = head_.compare(0, opening_.size(), opening_) != 0 ||
             head_.substr(0, end).find("name=\"file\"") == std::string::npos;
      inData_ = true;
      // The 4 skips the blank line's two line breaks. What follows in the same chunk is already
      // file data and must be digested, or the count would fall short.
      const std::string rest = head_.substr(end + 4);
      head_.clear();
      feedData(rest.data(), rest.size());
      return;
    }
    feedData(p, n);
  }

  // False when the body was no single "file" part; else its digest and size.
  bool finish(uint64_t& digest, uint64_t& bytes) {
    // Call this once, after the whole body was fed: it adds the last held bytes to the running
    // digest.
    std::string tail = held_;
    // A line break after the closing delimiter is optional, so it is dropped before the
    // comparison.
    if (tail.size() >= 2 && tail.compare(tail.size() - 2, 2, "\r\n") == 0)
      tail.resize(tail.size() - 2);
    if (bad_ || !inData_ || tail.size() < closing_.size() ||
        tail.compare(tail.size() - closing_.size(), closing_.size(), closing_) != 0)
      return false;
    // Bytes in front of the delimiter are the end of the file. With boundary X, a held "ab", line
    // break, "--X--" leaves "ab" to digest.
    tail.resize(tail.size() - closing_.size());
    digest_.update(tail);
    digested_ += tail.size();
    digest = digest_.value();
    bytes = digested_;
    return true;
  }

 private:
  void feedData(const char* p, size_t n) {
    // The longest possible ending is the closing delimiter plus one line break, so this many last
    // bytes can't yet be known as file data. Boundary X gives 7 + 2 = 9.
    const size_t keep = closing_.size() + 2;
    // A chunk at least that long proves that all bytes held before it are file data. With 9 held
    // and 100 arriving, the 9 and the first 91 are digested and the last 9 are held.
    if (n >= keep) {
      digest_.update(held_);
      digest_.update(p, n - keep);
      digested_ += held_.size() + n - keep;
      held_.assign(p + n - keep, keep);
    } else {
      held_.append(p, n);
      // A short chunk pushes out only the excess: 9 held plus 4 new makes 13, so the oldest 4 are
      // digested and 9 stay.
      if (held_.size() > keep) {
        const size_t out = held_.size() - keep;
        digest_.update(held_.data(), out);
        digested_ += out;
        held_.erase(0, out);
      }
    }
  }

  const std::string opening_, closing_;
  std::string head_, held_;
  bool inData_ = false, bad_ = false;
  Digest digest_;
  // Together with the size of held_, this equals the number of data bytes fed so far.
  uint64_t digested_ = 0;
};

struct RequestHead {
  std::string method, path;
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  // The name must be given in lower case, since the comparison is exact. The first match wins, and
  // an absent header reads as an empty string.
  std::string header(const std::string& name) const {
    for (const auto& [k, v] : headers)
      if (k == name) return v;
    return "";
  }
};

// Reads one request head; bytes read past it stay in `buf`.
bool readHead(int fd, std::string& buf, RequestHead& head) {
  size_t end;
  // The search comes before the first read, because the previous request on this connection may
  // have left a complete head in the buffer.
  while ((end = buf.find("\r\n\r\n")) == std::string::npos) {
    char chunk[8192];
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    // The end of the connection, a read error or more than 64 KiB without a blank line gives up.
    if (n <= 0 || buf.size() > 65536) return false;
    buf.append(chunk, static_cast<size_t>(n));
  }
  std::istringstream lines(buf.substr(0, end));
  buf.erase(0, end + 4);
  std::string line;
  std::getline(lines, line);
  std::istringstream first(line);
  first >> head.method >> head.path;
  while (std::getline(lines, line)) {
    // getline splits at the newline only, so the carriage return is still there. The last header
    // has none, as the cut was made in front of it.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon), value = line.substr(colon + 1);
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // A value of spaces only becomes empty: the search finds nothing and the erase then takes the
    // whole string.
    value.erase(0, value.find_first_not_of(' '));
    head.headers.emplace_back(name, value);
  }
  return true;
}

// The stated length tells the client where the body ends, as the connection stays open for further
// requests.
void reply(int fd, const char* status, const std::string& body) {
  const std::string out =
      std::string("HTTP/1.1 ") + status +
      "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
      "\r\n\r\n" + body;
  writeAll(fd, out.data(), out.size());
}

// Owns the socket and serves requests on it in turn until one can't be read or completed. The
// buffer outlives each request, since it may hold the start of the next one.
void serveConnection(int fd, const fs::path& source) {
  std::string buf;
  std::vector<char> sink(1 << 20);
  RequestHead head;
  while (readHead(fd, buf, head)) {
    if (head.method == "GET" && head.path == "/download") {
      const int file = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
      struct stat st {};
      ::fstat(file, &st);
      const std::string h =
          "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
          "Content-Length: " +
          std::to_string(st.st_size) + "\r\n\r\n";
      const bool ok =
          writeAll(fd, h.data(), h.size()) && sendFile(fd, file, static_cast<uint64_t>(st.st_size));
      ::close(file);
      // The head has already promised the full length, so after a partial send no other answer is
      // possible and the connection is closed.
      if (!ok) break;
    } else if (head.method == "POST" && head.path == "/upload") {
      // A client that sent this header may hold its body back until the interim reply arrives, and
      // that wait would count in its upload time.
      if (head.header("expect") == "100-continue") reply(fd, "100 Continue", "");
      const std::string type = head.header("content-type");
      // The 9 is the length of "boundary=". The rest of the header is taken as the boundary, so it
      // has to be the last parameter; surrounding quotes are removed below.
      const size_t b = type.find("boundary=");
      std::string boundary = b == std::string::npos ? "" : type.substr(b + 9);
      if (boundary.size() >= 2 && boundary.front() == '"')
        boundary = boundary.substr(1, boundary.size() - 2);
      uint64_t left = std::strtoull(head.header("content-length").c_str(), nullptr, 10);
      MultipartFileDigest digest(boundary);
      // Part of the body may have arrived with the head. With 1000 bytes announced and 300
      // buffered, 300 are fed here and 700 are read below. The limit keeps bytes of a following
      // request in the buffer.
      const size_t early = static_cast<size_t>(std::min<uint64_t>(left, buf.size()));
      digest.feed(buf.data(), early);
      buf.erase(0, early);
      left -= early;
      while (left > 0) {
        const ssize_t n =
            ::read(fd, sink.data(), static_cast<size_t>(std::min<uint64_t>(left, sink.size())));
        if (n <= 0) break;
        digest.feed(sink.data(), static_cast<size_t>(n));
        left -= static_cast<uint64_t>(n);
      }
      uint64_t d = 0, bytes = 0;
      // The client stopped before sending the announced length, so there is no reply.
      if (left > 0) break;
      // The text, size then digest, must match what checkUpload in main builds for comparison.
      if (digest.finish(d, bytes))
        reply(fd, "200 OK", std::to_string(bytes) + " " + std::to_string(d));
      else
        reply(fd, "400 Bad Request", "no single file part");
    } else {
      reply(fd, "404 Not Found", "");
    }
    // readHead appends headers and header() returns the first match, so without a fresh head the
    // next request would see this one's values.
    head = RequestHead{};
  }
  ::close(fd);
}

[[noreturn]] void runServer(int listener, const fs::path& source) {
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  for (;;) {
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Each connection gets its own thread, which works on its own copy of the path. The loop ends
    // only with the process.
    std::thread(serveConnection, fd, source).detach();
  }
}

// ---- The pump (two threads of this process) ----------------------------------------

// A sending thread pushes the file into a loopback socket with sendfile; this
// thread reads it and writes it to `out`, as a download does.
double pumpDownload(const fs::path& source, uint64_t bytes, const fs::path& out) {
  int port = 0;
  const int listener = listenOnLoopback(port);
  // The clock starts before the thread, the connection and the output file are made, so their cost
  // is part of the pump's time.
  const auto start = Clock::now();
  // The lambda refers to locals of this function, so the thread has to be joined before they go
  // out of scope.
  std::thread sender([&] {
    const int s = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    const int file = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (s < 0 || file < 0 || !sendFile(s, file, bytes)) die("the pump could not send");
    ::close(file);
    ::close(s);
  });
  const int s = connectToLoopback(port);
  const int file = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  std::vector<char> buf(kBuffer);
  for (;;) {
    const ssize_t n = ::read(s, buf.data(), buf.size());
    if (n < 0) die("the pump could not receive");
    // No length is sent: the sender closing its socket marks the end of the data.
    if (n == 0) break;
    if (!writeAll(file, buf.data(), static_cast<size_t>(n))) die("the pump could not write");
  }
  ::close(file);
  ::close(s);
  sender.join();
  const double t = secondsSince(start);
  ::close(listener);
  return t;
}

// This thread sends the file with sendfile; a receiving thread reads it into
// a discarding buffer and digests it, as the server does with an upload.
double pumpUpload(const fs::path& source, uint64_t bytes, uint64_t& digest, uint64_t& received) {
  int port = 0;
  const int listener = listenOnLoopback(port);
  const auto start = Clock::now();
  std::thread receiver([&] {
    const int s = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    std::vector<char> buf(1 << 20);
    Digest d;
    received = 0;
    for (;;) {
      const ssize_t n = ::read(s, buf.data(), buf.size());
      // An error ends the loop like the end of the data does; the missing bytes then show in the
      // size and digest that main compares.
      if (n <= 0) break;
      d.update(buf.data(), static_cast<size_t>(n));
      received += static_cast<uint64_t>(n);
    }
    digest = d.value();
    ::close(s);
  });
  const int s = connectToLoopback(port);
  const int file = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0 || !sendFile(s, file, bytes)) die("the pump could not send");
  ::close(file);
  ::shutdown(s, SHUT_WR);
  // The write side was shut down just above, which lets the receiver see the end of the data;
  // without that, this join would wait forever. After it, digest and received are complete and may
  // be read.
  receiver.join();
  ::close(s);
  const double t = secondsSince(start);
  ::close(listener);
  return t;
}

// ---- Ours -------------------------------------------------------------------------

struct Waiter : HttpTransferDelegate {
  bool done = false;
  HttpResponse response;
  void didFinish(HttpTransfer&, const HttpResponse& r) override {
    // The response is stored before the flag is set, as runOurs reads it once its wait sees the
    // flag.
    response = r;
    done = true;
  }
  void didFail(HttpTransfer&, const HttpResponse& r) override {
    response = r;
    done = true;
  }
};

// Starts the transfer and runs the main RunLoop until a callback sets the flag. A failure or a
// status other than 200 ends the benchmark, so only complete transfers are timed.
HttpResponse runOurs(const HttpRequest& request) {
  auto waiter = std::make_shared<Waiter>();
  auto transfer = HttpTransfer::start(request, waiter);
  if (!RunLoop::main().runUntil([&] { return waiter->done; }, 24 * 3600))
    die("transfer did not end");
  if (!waiter->response.completed || waiter->response.status != 200)
    die(std::string("transfer failed: ") + httpErrorName(waiter->response.error) + " " +
        waiter->response.errorMessage);
  return waiter->response;
}

// A file that can't be opened gives an empty string, which checkUpload then reports as a wrong
// answer.
std::string fileText(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

int main() {
  printHeader("vond_bench_http");
  const uint64_t bytes = benchBytes(uint64_t{1} << 30);
  const fs::path dir = makeTempFolder("vond-bench-http");
  const fs::path source = dir / "source.bin";
  writeRandomFile(source, bytes);
  const uint64_t sourceDigest = fileDigest(source);
  const double mib = static_cast<double>(bytes) / (1 << 20);
  std::printf("file: %.0f MiB in %s\n", mib, dir.c_str());

  int port = 0;
  // Listening before the fork gives both processes the port, and lets early connections queue
  // until the child accepts them.
  const int listener = listenOnLoopback(port);
  const pid_t server = ::fork();
  if (server < 0) die("fork");
  // The child never gets past this line.
  if (server == 0) runServer(listener, source);
  ::close(listener);
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  // runOurs waits on this loop, so the binding comes before the first transfer.
  RunLoop::main().bindToCurrentThread();

  // Every side: flushed start, timed transfer, then its result checked and removed.
  std::vector<std::string> wrong;
  // One maximum shared by our downloads and uploads.
  long peakGrowthKiB = 0;
  const fs::path out = dir / "download.bin";
  // Removing the last download keeps a leftover file from passing the next check, and the flush
  // keeps one side's pending writes out of the next side's time.
  const auto start = [&] {
    std::error_code ec;
    fs::remove(out, ec);
    flushFileSystem(dir);
  };
  const auto checkDownload = [&](const char* who) {
    if (fs::file_size(out) != bytes || fileDigest(out) != sourceDigest)
      wrong.push_back(std::string(who) + "'s download");
  };
  const auto checkUpload = [&](const char* who, const std::string& answer) {
    if (answer != std::to_string(bytes) + " " + std::to_string(sourceDigest))
      wrong.push_back(std::string(who) + "'s upload (the server got \"" + answer + "\")");
  };

  const Side oursDown = [&] {
    start();
    HttpRequest r;
    r.url = base + "/download";
    r.downloadTo = out;
    // The baseline is taken and the peak reset before the clock starts. From 50 MiB resident, a
    // peak of 58 MiB counts as a growth of 8.
    const long before = statusKiB("VmRSS");
    resetPeakMemory();
    const auto t0 = Clock::now();
    const HttpResponse response = runOurs(r);
    // The commit puts the file at its final path, where checkDownload looks for it, and is counted
    // in our time.
    if (!HttpClient::commitDownload(response, out)) die("our download could not be committed");
    const double t = secondsSince(t0);
    // The peak is read before the check, so that digesting the file in this process doesn't count
    // as the client's memory.
    peakGrowthKiB = std::max(peakGrowthKiB, statusKiB("VmHWM") - before);
    checkDownload("ours");
    return t;
  };
  const Side curlDown = [&] {
    start();
    const double t = runCommand({"curl", "-s", "-S", "-f", "-o", out.string(), base + "/download"});
    checkDownload("curl");
    return t;
  };
  const Side pumpDown = [&] {
    start();
    const double t = pumpDownload(source, bytes, out);
    checkDownload("the pump");
    return t;
  };
  const Side oursUp = [&] {
    start();
    HttpRequest r;
    r.url = base + "/upload";
    r.method = "POST";
    // The part has to be named "file", or the server's MultipartFileDigest rejects the body.
    r.multipartFile = HttpRequest::FilePart{"file", source.string(), "source.bin", ""};
    const long before = statusKiB("VmRSS");
    resetPeakMemory();
    const auto t0 = Clock::now();
    const HttpResponse response = runOurs(r);
    const double t = secondsSince(t0);
    peakGrowthKiB = std::max(peakGrowthKiB, statusKiB("VmHWM") - before);
    checkUpload("ours", response.body);
    return t;
  };
  const fs::path curlReply = dir / "curl-reply.txt";
  const Side curlUp = [&] {
    start();
    const double t = runCommand({"curl", "-s", "-S", "-f", "-o", curlReply.string(), "-F",
                                 "file=@" + source.string(), base + "/upload"});
    checkUpload("curl", fileText(curlReply));
    return t;
  };
  const Side pumpUp = [&] {
    start();
    uint64_t digest = 0, received = 0;
    const double t = pumpUpload(source, bytes, digest, received);
    // The pump has no server reply, so its figures are put into the same form for checkUpload.
    checkUpload("the pump", std::to_string(received) + " " + std::to_string(digest));
    return t;
  };

  // The order must match the sides given to rotate: 0 is ours, 1 curl and 2 the pump in the
  // medians and ratios below.
  const std::vector<std::string> names = {"ours", "curl", "pump"};
  const Rounds down = rotate(kRounds, {oursDown, curlDown, pumpDown});
  const Rounds up = rotate(kRounds, {oursUp, curlUp, pumpUp});
  ::kill(server, SIGTERM);
  ::waitpid(server, nullptr, 0);
  std::error_code ec;
  fs::remove_all(dir, ec);

  std::string what = "every download's file and every upload's file part against the source";
  for (const auto& w : wrong) what += "; wrong: " + w;
  // The list covers both directions, so one wrong upload also makes the download check fail.
  const bool same = wrong.empty();
  for (const auto& [direction, times] : {std::pair{"download", &down}, std::pair{"upload", &up}}) {
    const std::string d = direction;
    if (!check(d, what, same)) continue;
    printRounds(d, names, *times);
    // Size over median time: 1024 MiB in 0.5 s prints as 2048.
    std::printf("%s, MiB/s (median): ours %.0f, curl %.0f, pump %.0f\n", direction,
                mib / medianTime(*times, 0), mib / medianTime(*times, 1),
                mib / medianTime(*times, 2));
    verdict(d + " against curl", "speed ours / curl", figureOf(speedRatios(*times, 0, 1)),
            Goal::AtLeast, 1.0);
    verdict(d + " against the pump", "speed ours / pump", figureOf(speedRatios(*times, 0, 2)),
            Goal::AtLeast, 0.8);
  }
  // The peak is in KiB, so the limit of 32 MiB corresponds to 32768.
  verdictValue("peak memory growth", "MiB (ours, over every transfer)",
               static_cast<double>(peakGrowthKiB) / 1024.0, Goal::AtMost, 32.0);
  return exitCode();
}
