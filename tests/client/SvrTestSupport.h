#pragma once
// Support of the service client's integration tests and of the transfer
// benchmark: the local stand-in (vond-testsvc) started as a child process on
// free loopback ports, its control interface (accounts, files, faults, the
// log of decoded requests), and a delegate that records what a transfer
// reports.

#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "AppEnvironment.h"
#include "RZHttpProgressDelegate.h"
#include "RZHttpRequestDelegate.h"
#include "RunLoop.h"
#include "support/TestCertificates.h"

extern char** environ;

namespace vond::test {

// The stand-in in a child process, with a data folder of its own. The
// client's build settings point at it while the object lives.
class ServiceProcess {
 public:
  explicit ServiceProcess(TestCertificates::Kind loginCertificate = TestCertificates::Kind::Good, int nodes = 3) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vond-svc-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    dataDir_ = tmpl;
    const auto& certs = TestCertificates::shared();
    auto pair = certs.pair(loginCertificate);
    start(pair.cert.string(), pair.key.string(), nodes);
    setenv("VOND_LOGIN_URL", loginUrl_.c_str(), 1);
    setenv("VOND_FILE_URL", fileUrl_.c_str(), 1);
    setenv("VOND_NODE_URL", nodeUrl_.c_str(), 1);
    setenv("VOND_CA_FILE", certs.caFile().c_str(), 1);
    platform::AppEnvironment::shared().reload();
  }
  ~ServiceProcess() {
    if (pid_ > 0) {
      // Its servers wait for idle keep-alive connections to time out on a
      // clean stop; the data folder goes anyway, so a short grace is enough.
      ::kill(pid_, SIGTERM);
      int status = 0;
      bool gone = false;
      for (int i = 0; i < 50 && !gone; ++i) {
        gone = ::waitpid(pid_, &status, WNOHANG) == pid_;
        if (!gone) ::usleep(10000);
      }
      if (!gone) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
      }
    }
    if (out_) std::fclose(out_);
    std::error_code ec;
    std::filesystem::remove_all(dataDir_, ec);
  }
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  const std::string& loginUrl() const { return loginUrl_; }
  const std::string& fileUrl() const { return fileUrl_; }
  const std::string& nodeUrl() const { return nodeUrl_; }  // with "%d"
  const std::string& controlUrl() const { return controlUrl_; }
  int controlPort() const { return port(controlUrl_); }
  int loginPort() const { return port(loginUrl_); }
  int nodePort() const { return port(nodeUrl_); }
  pid_t pid() const { return pid_; }

 private:
  static int port(const std::string& url) {
    size_t colon = url.rfind(':', url.find('/', url.find("//") + 2));
    return std::stoi(url.substr(colon + 1));
  }

  void start(const std::string& cert, const std::string& key, int nodes) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::string nodesText = std::to_string(nodes);
    std::string data = dataDir_.string();
    std::vector<const char*> argv = {VOND_TESTSVC_BINARY, "--data", data.c_str(), "--cert", cert.c_str(),
                                     "--key", key.c_str(), "--nodes", nodesText.c_str(), "--quiet", nullptr};
    int rc = posix_spawn(&pid_, VOND_TESTSVC_BINARY, &actions, nullptr, const_cast<char* const*>(argv.data()),
                         environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
      ::close(fds[0]);
      pid_ = -1;
      throw std::runtime_error("cannot start " VOND_TESTSVC_BINARY);
    }
    out_ = ::fdopen(fds[0], "r");
    char line[4096];
    while (std::fgets(line, sizeof line, out_)) {
      std::string text(line);
      if (text.rfind("VOND-TESTSVC READY", 0) != 0) continue;
      std::istringstream words(text);
      std::string word;
      while (words >> word) {
        size_t eq = word.find('=');
        if (eq == std::string::npos) continue;
        std::string k = word.substr(0, eq), v = word.substr(eq + 1);
        if (k == "login") loginUrl_ = v;
        if (k == "file") fileUrl_ = v;
        if (k == "node") nodeUrl_ = v;
        if (k == "control") controlUrl_ = v;
      }
      return;
    }
    throw std::runtime_error("vond-testsvc did not start");
  }

  std::filesystem::path dataDir_;
  pid_t pid_ = -1;
  std::FILE* out_ = nullptr;
  std::string loginUrl_, fileUrl_, nodeUrl_, controlUrl_;
};

// One line of the stand-in's request log.
struct LogLine {
  std::string server, method, path, query, type, fault, fields;
  int status = 0;
  int code = -1;
  std::vector<std::pair<std::string, std::string>> headers;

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
      if (pos == 0 || fields[pos - 1] == ' ' || fields[pos - 1] == '{') break;
      pos += key.size();
    }
    if (pos == std::string::npos) return "";
    pos += key.size();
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
    for (const auto& [k, v] : extra) params.emplace(k, v);
    std::string path = "/control/file?" + httplib::detail::params_to_query_str(params);
    auto res = client_.Post(path.c_str(), bytes, "application/octet-stream");
    if (!res || res->status != 200) throw std::runtime_error("control " + path + " failed");
    return trim(res->body);
  }
  std::optional<std::string> find(const std::string& account, const std::string& path) {
    std::string q = "/control/find?" + httplib::detail::params_to_query_str({{"account", account}, {"path", path}});
    auto res = client_.Get(q.c_str());
    if (!res || res->status != 200) return std::nullopt;
    return trim(res->body);
  }
  std::string session(const std::string& name) { return trim(post("/control/session", {{"name", name}})); }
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
        cols.push_back(unescape(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start)));
        if (tab == std::string::npos) break;
        start = tab + 1;
      }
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
  std::atomic<int> readResult{-1};
  std::atomic<int> writeResult{-1};
  std::atomic<int> reports{0};
  std::atomic<bool> offMainThread{false};
  std::atomic<int64_t> sent{0}, received{0};
  std::atomic<int> cancelAsks{0};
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
    if (onReport) onReport();
  }
  void writeRequestDidFinish(int result, const std::shared_ptr<const FileInfo3>& f,
                             const std::shared_ptr<const FileToken>& t) override {
    note();
    file = f;
    token = t;
    writeResult = result;
    if (onReport) onReport();
  }
  void requestDidSendBytes(int64_t bytes) override { sent += bytes; }
  void requestDidReceiveBytes(int64_t bytes) override { received += bytes; }

  bool reported() const { return reports.load() > 0; }

 private:
  void note() {
    if (!platform::RunLoop::main().isMainThread()) offMainThread = true;
    ++reports;
  }
};

}  // namespace vond::test
