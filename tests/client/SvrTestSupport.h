/*
 * Tests first start a ServiceProcess, whose constructor throws unless the child runs, then build a
 * ServiceControl from its control port. Through that they prepare accounts, files and faults, run
 * a transfer with a RecordingDelegate, and compare what the delegate stored with the request log,
 * parsed into LogLine values. The control calls block until the reply arrives, and apart from
 * find() they throw when it is absent or not 200, so a broken setup ends the test at its cause.
 * The log grows across transfers until clearLog() is called.
 */
#pragma once
// Support of the service client's integration tests and of the transfer
// benchmark: the local stand-in (vond-testsvc, through support/TestService.h)
// on free loopback ports, a client of its control interface (accounts, files, faults, the
// log of decoded requests), and a delegate that records what a transfer
// reports.

#include <httplib.h>
#include <signal.h>
#include <strings.h>
#include <stdlib.h>

#include <atomic>
#include <cctype>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/AppEnvironment.h"
#include "client/RZHttpProgressDelegate.h"
#include "client/RZHttpRequestDelegate.h"
#include "platform/core/RunLoop.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/TestService.h"

namespace vond::test {

// The stand-in (support/TestService.h) in a child process with a data folder
// of its own; the client's build settings point at it while the object
// lives. The login server can be given another certificate of the test CA's
// set (certificate checks).
class ServiceProcess {
 public:
  explicit ServiceProcess(TestCertificates::Kind loginCertificate = TestCertificates::Kind::Good, int nodes = 3)
      : svc_(options(loginCertificate, nodes)) {
    // Throwing here skips ~ServiceProcess, but the already built svc_ is still destroyed.
    if (!svc_.isRunning()) throw std::runtime_error("vond-testsvc did not start: " + svc_.startError());
  }
  // A clean stop waits for the stand-in's idle keep-alive connections to time
  // out; its data folder goes with it anyway, so it is ended at once.
  ~ServiceProcess() {
    // A pid of 0 would signal the test's own process group and -1 every process it may signal,
    // hence the check. svc_ is destroyed after this body, when the child has already been killed.
    if (svc_.pid() > 0) ::kill(svc_.pid(), SIGKILL);
  }
  // A copy's destructor would kill the child that the other object still uses.
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  const std::string& loginUrl() const { return svc_.loginUrl(); }
  const std::string& fileUrl() const { return svc_.fileUrl(); }
  const std::string& nodeUrl() const { return svc_.nodeUrlPattern(); }  // with "%d"
  const std::string& controlUrl() const { return svc_.controlUrl(); }
  int controlPort() const { return port(controlUrl()); }
  int loginPort() const { return port(loginUrl()); }
  int nodePort() const { return port(nodeUrl()); }
  TestService& service() { return svc_; }

 private:
  static TestService::Options options(TestCertificates::Kind kind, int nodes) {
    TestService::Options o;
    o.nodes = nodes;
    // Good adds no arguments, so the service falls back on its own certificate choice.
    if (kind != TestCertificates::Kind::Good) {
      auto pair = TestCertificates::shared().pair(kind);
      o.extraArgs = {"--cert", pair.cert.string(), "--key", pair.key.string()};
    }
    return o;
  }
  static int port(const std::string& url) {
    size_t hostStart = url.find("//") + 2;
    size_t colon = url.find(':', hostStart);
    return std::atoi(url.c_str() + colon + 1);
  }

  TestService svc_;
};

// One line of the stand-in's request log.
struct LogLine {
  std::string server, method, path, query, type, fault, fields;
  int status = 0;
  // Holds -1 only until log() fills it; a column without a number reads as 0.
  int code = -1;
  std::vector<std::pair<std::string, std::string>> headers;

  // Names compare without regard to case, as HTTP requires, and the first match wins. An absent
  // header and an empty one both give "", so use hasHeader() to tell them apart.
  std::string header(const std::string& name) const {
    for (const auto& [k, v] : headers)
      if (strcasecmp(k.c_str(), name.c_str()) == 0) return v;
    return "";
  }
  bool hasHeader(const std::string& name) const {
    for (const auto& [k, v] : headers)
      if (strcasecmp(k.c_str(), name.c_str()) == 0) return true;
    return false;
  }
  // The text of one decoded field ("sessionId: \"x\"" -> x); "" when absent.
  std::string field(const std::string& name) const {
    std::string key = name + ": ";
    size_t pos = 0;
    while ((pos = fields.find(key, pos)) != std::string::npos) {
      // The match must begin a name: looking for "Id" must not stop inside "parentId: ". The first
      // whole name wins at any nesting depth, so one inside an earlier nested message is found
      // before a later outer one.
      if (pos == 0 || fields[pos - 1] == ' ' || fields[pos - 1] == '{') break;
      pos += key.size();
    }
    if (pos == std::string::npos) return "";
    pos += key.size();
    // A quoted value runs to the next quote and may hold spaces; any other ends at a space or the
    // end of the text. In "fileSize: 300 option: 1", fileSize gives 300.
    if (pos < fields.size() && fields[pos] == '"') {
      size_t end = fields.find('"', pos + 1);
      return fields.substr(pos + 1, end - pos - 1);
    }
    size_t end = fields.find(' ', pos);
    return fields.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
  }
};

// The stand-in's control interface.
class ServiceControl {
 public:
  explicit ServiceControl(const ServiceProcess& svc) : client_("127.0.0.1", svc.controlPort()) {
    client_.set_read_timeout(30, 0);
  }

  void account(const std::string& name, const std::string& password, int status = 20) {
    post("/control/account", {{"name", name}, {"password", password}, {"status", std::to_string(status)}});
  }
  std::string folder(const std::string& account, const std::string& parent, const std::string& name) {
    return trim(post("/control/folder", {{"account", account}, {"parent", parent}, {"name", name}}));
  }
  // A file with the given bytes; `extra` adds "site", "download", "old", "prop".
  std::string file(const std::string& account, const std::string& parent, const std::string& name,
                   const std::string& bytes, const std::map<std::string, std::string>& extra = {}) {
    httplib::Params params{{"account", account}, {"parent", parent}, {"name", name}};
    // Params is a multimap, so a key of `extra` that repeats one above is sent twice and does not
    // replace it.
    for (const auto& [k, v] : extra) params.emplace(k, v);
    // The parameters travel in the query because the body is the file's bytes.
    std::string path = "/control/file?" + httplib::detail::params_to_query_str(params);
    auto res = client_.Post(path.c_str(), bytes, "application/octet-stream");
    if (!res || res->status != 200) throw std::runtime_error("control " + path + " failed");
    return trim(res->body);
  }
  // Does not throw: a missing reply gives nullopt just as a path that was not found does.
  std::optional<std::string> find(const std::string& account, const std::string& path) {
    std::string q = "/control/find?" + httplib::detail::params_to_query_str({{"account", account}, {"path", path}});
    auto res = client_.Get(q.c_str());
    if (!res || res->status != 200) return std::nullopt;
    return trim(res->body);
  }
  std::string session(const std::string& name) { return trim(post("/control/session", {{"name", name}})); }
  // The meaning of `value` depends on `kind`: the tests pass a reply code with "code", an HTTP
  // status with "status" and milliseconds with "stall". They give paths without the prefix seen in
  // the log, "/closefile" for "/3/closefile".
  void fault(const std::string& path, const std::string& kind, int64_t value = 0, int count = 1) {
    post("/control/fault",
         {{"path", path}, {"kind", kind}, {"value", std::to_string(value)}, {"count", std::to_string(count)}});
  }
  void clearFaults() { post("/control/faults/clear", {}); }
  void clearLog() { post("/control/log/clear", {}); }
  std::vector<LogLine> log() {
    auto res = client_.Get("/control/log");
    if (!res || res->status != 200) throw std::runtime_error("control log failed");
    std::vector<LogLine> lines;
    std::istringstream in(res->body);
    std::string line;
    while (std::getline(in, line)) {
      std::vector<std::string> cols;
      size_t start = 0;
      while (true) {
        size_t tab = line.find('\t', start);
        // Unescaping follows the split, so an escaped tab inside a column does not divide it. The
        // text after the last tab is a column too, even when empty.
        cols.push_back(unescape(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start)));
        if (tab == std::string::npos) break;
        start = tab + 1;
      }
      // Blank or shorter lines are skipped, since the code below reads up to cols[10]. The first
      // column is not used.
      if (cols.size() < 11) continue;
      LogLine l;
      l.server = cols[1];
      l.method = cols[2];
      l.path = cols[3];
      l.query = cols[4];
      l.type = cols[5];
      l.status = std::atoi(cols[6].c_str());
      l.code = std::atoi(cols[7].c_str());
      l.fault = cols[8];
      l.fields = cols[9];
      // Headers are separated by the byte 0x1f, and the first ": " parts name from value; a piece
      // without it is dropped.
      size_t hs = 0;
      const std::string& h = cols[10];
      while (hs < h.size()) {
        size_t sep = h.find('\x1f', hs);
        std::string one = h.substr(hs, sep == std::string::npos ? std::string::npos : sep - hs);
        size_t colon = one.find(": ");
        if (colon != std::string::npos) l.headers.emplace_back(one.substr(0, colon), one.substr(colon + 2));
        if (sep == std::string::npos) break;
        hs = sep + 1;
      }
      lines.push_back(std::move(l));
    }
    return lines;
  }
  // The paths of the logged requests, in order ("/3/list", "/node1/query", ...).
  std::vector<std::string> paths() {
    // Each call fetches the whole log again, so later calls can return more requests.
    std::vector<std::string> out;
    for (const auto& l : log()) out.push_back(l.path);
    return out;
  }

 private:
  static std::string trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
  }
  static std::string unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
      // Decodes only a percent sign followed by two hex digits, so "a%09b" becomes a, tab, b while
      // a trailing "%4" stays as it is. The check also keeps stoi from throwing.
      if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
          std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
        out.push_back(static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16)));
        i += 2;
      } else {
        out.push_back(s[i]);
      }
    }
    return out;
  }
  std::string post(const std::string& path, const httplib::Params& params) {
    std::string full = path + "?" + httplib::detail::params_to_query_str(params);
    auto res = client_.Post(full.c_str(), "", "text/plain");
    if (!res || res->status != 200)
      throw std::runtime_error("control " + path + " failed: " + (res ? res->body : std::string("no reply")));
    return res->body;
  }

  httplib::Client client_;
};

// Records a transfer's reports; can cancel through its own flag.
class RecordingDelegate : public RZHttpRequestDelegate, public RZHttpProgressDelegate {
 public:
  std::atomic<bool> cancelFlag{false};
  // -1 means that nothing was reported yet; the tests rely on it for transfers that never started.
  std::atomic<int> readResult{-1};
  std::atomic<int> writeResult{-1};
  std::atomic<int> reports{0};
  // Once set it stays set, so one report off the main thread is enough to show.
  std::atomic<bool> offMainThread{false};
  std::atomic<int64_t> sent{0}, received{0};
  // A rising count shows that a transfer is waiting for the slot and polling its delegate.
  std::atomic<int> cancelAsks{0};
  // Plain pointers, not atomics: read them on the thread that delivers the reports.
  std::shared_ptr<const FileInfo3> file;
  std::shared_ptr<const FileToken> token;
  std::function<void()> onReport;  // main thread

  bool isCancelRequest() override {
    ++cancelAsks;
    return cancelFlag;
  }
  void readRequestDidFinish(int result) override {
    note();
    readResult = result;
    // Called last, so the callback can already read the stored result.
    if (onReport) onReport();
  }
  void writeRequestDidFinish(int result, const std::shared_ptr<const FileInfo3>& f,
                             const std::shared_ptr<const FileToken>& t) override {
    note();
    file = f;
    token = t;
    // Stored after the file and token, so whoever sees the result also finds them set.
    writeResult = result;
    if (onReport) onReport();
  }
  // The code of the transfer's own failing step, as the service client passes it.
  std::optional<int> failCode;
  void readRequestDidFinishWithCode(int result, std::optional<int> code) override {
    // Set before forwarding, so onReport sees it. An empty code overwrites an earlier value, and
    // the forwarded call counts the report just once.
    failCode = code;
    readRequestDidFinish(result);
  }
  void writeRequestDidFinishWithCode(int result, const std::shared_ptr<const FileInfo3>& f,
                                     const std::shared_ptr<const FileToken>& t,
                                     std::optional<int> code) override {
    failCode = code;
    writeRequestDidFinish(result, f, t);
  }
  // Each call is taken as an increment and summed, not as a running total.
  void requestDidSendBytes(int64_t bytes) override { sent += bytes; }
  void requestDidReceiveBytes(int64_t bytes) override { received += bytes; }

  // Turns true in note(), before the result is stored, so poll it from the thread that receives
  // the reports.
  bool reported() const { return reports.load() > 0; }

 private:
  void note() {
    if (!platform::RunLoop::main().isMainThread()) offMainThread = true;
    ++reports;
  }
};

}  // namespace vond::test
