/*
 * Runs the vond-testsvc program as a child process and steers it over HTTP. start() forks it,
 * waits for one line on its standard output and takes the service's URLs and control port from
 * that line; applyEnvironment() then hands the URLs to the client through environment variables.
 * The account, file, fault and log methods are thin wrappers that turn their arguments into a
 * request to the control port, mostly through control(), and parse its plain-text reply. Failures
 * come back as empty values, false or -1, or as text in error_, and pid_ is positive only while
 * there is a child to talk to or reap.
 */
#include "tests/support/TestService.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include <httplib.h>

#include "tests/support/TestCertificates.h"

#include "platform/core/AppEnvironment.h"

#ifndef VOND_TESTSVC_PATH
#error "VOND_TESTSVC_PATH must name the vond-testsvc binary"
#endif

namespace vond::test {
namespace fs = std::filesystem;

namespace {

// Works byte by byte, so UTF-8 text is encoded too: the byte 0xC3 has the halves 12 and 3 and
// becomes "%C3". The loop variable is unsigned because isalnum must not be given a negative value.
// A slash is kept as it is.
std::string percentEncode(const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '/') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

// Must run after the line has been split, since an escaped separator would otherwise count as a
// real one: "a%09b" is one field holding a tab. A percent sign with fewer than two characters
// after it is copied as it stands, but two characters that do not start with a hex digit make stoi
// throw.
std::string unescapeField(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      out.push_back(static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// Keeps empty fields, so positions stay fixed: "a\t\tb" gives three fields. Text that ends with
// the separator gives an empty last entry, and an empty string gives one empty entry; the callers
// skip these.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (true) {
    size_t next = s.find(sep, pos);
    out.push_back(s.substr(pos, next == std::string::npos ? std::string::npos : next - pos));
    if (next == std::string::npos) break;
    pos = next + 1;
  }
  return out;
}

// Removes only line ends at the back, so that an id from a reply can be compared or sent back as
// it is.
std::string trimLine(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

// These words go to the service as the "kind" parameter, so they must match what it accepts. A new
// Fault value needs a case here, or "?" is sent.
const char* faultName(TestService::Fault f) {
  switch (f) {
    case TestService::Fault::Status: return "status";
    case TestService::Fault::Empty: return "empty";
    case TestService::Fault::Garbage: return "garbage";
    case TestService::Fault::Code: return "code";
    case TestService::Fault::RetMissing: return "ret-missing";
    case TestService::Fault::RetShort: return "ret-short";
    case TestService::Fault::RetGarbage: return "ret-garbage";
    case TestService::Fault::Close: return "close";
    case TestService::Fault::Stall: return "stall";
    case TestService::Fault::DropLast: return "drop-last";
    case TestService::Fault::Short: return "short";
    case TestService::Fault::Long: return "long";
    case TestService::Fault::Body: return "body";
  }
  return "?";
}

}  // namespace

// Ignores case, as HTTP header names do. A missing header and an empty one both give "".
std::string TestService::LogEntry::header(const std::string& name) const {
  for (const auto& [k, v] : headers)
    if (strcasecmp(k.c_str(), name.c_str()) == 0) return v;
  return "";
}

TestService::TestService() : TestService(Options{}) {}

// Does not throw when the service cannot be started; the reason is left in error_. The environment
// is changed only after a successful start.
TestService::TestService(Options options) : options_(std::move(options)) {
  std::string tmpl = (fs::temp_directory_path() / "vond-testsvc-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) {
    error_ = "cannot make a temporary folder";
    return;
  }
  folder_ = tmpl;
  if (start() && options_.applyEnvironment) applyEnvironment();
}

// The child is stopped first, so that it is no longer using the folder when that is removed.
// folder_ is empty if it could not be made.
TestService::~TestService() {
  stop();
  std::error_code ec;
  if (!folder_.empty()) fs::remove_all(folder_, ec);
}

std::string TestService::caFile() const { return TestCertificates::shared().caFile().string(); }

// Puts the number in place of the first "%d": with a template ending in "/n%d", node 2 gives
// "/n2". A URL without the placeholder comes back unchanged.
std::string TestService::nodeUrl(int node) const {
  std::string url = nodeUrl_;
  size_t pos = url.find("%d");
  if (pos != std::string::npos) url.replace(pos, 2, std::to_string(node));
  return url;
}

bool TestService::start() {
  const auto& certs = TestCertificates::shared();
  auto pair = certs.pair(TestCertificates::Kind::Good);
  std::vector<std::string> args = {VOND_TESTSVC_PATH, "--data", dataDir().string(),
                                   "--cert", pair.cert.string(), "--key", pair.key.string(),
                                   "--nodes", std::to_string(options_.nodes)};
  if (!options_.demoUser.empty()) {
    args.push_back("--demo");
    args.push_back(options_.demoUser + ":" + options_.demoPassword);
  }
  for (const auto& a : options_.extraArgs) args.push_back(a);
  // The argument pointers and the log path are prepared before the fork, because allocating memory
  // in the child is not allowed there. The pointers refer into args, which must not change from
  // here on.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string logPath = stderrFile().string();

  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    error_ = "pipe failed";
    return false;
  }
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    error_ = "fork failed";
    return false;
  }
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The parent may have died before the death signal was set up, and then no signal would come;
    // a changed parent id shows this. Linux ties that signal to the thread that forked, so the
    // service must be started from a thread that outlives it.
    if (getppid() != parent) _exit(126);
    int err = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    // The log is opened for appending, so the output of earlier runs survives a restart. dup2
    // leaves the copies open across exec, while the originals close by O_CLOEXEC.
    if (err >= 0) dup2(err, 2);
    dup2(fds[1], 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // The parent must give up its write end, or read() would never report end of file when the child
  // exits.
  close(fds[1]);
  pid_ = pid;

  // Wait for the one ready line, bounded in time.
  std::string out;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool ready = false;
  while (!ready && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fds[0], POLLIN, 0};
    // Waits at most 200 ms at a time, so that the deadline and an early exit of the child are
    // noticed even when nothing is printed. The line may arrive in pieces, so they are collected
    // until a newline is seen.
    if (poll(&p, 1, 200) > 0) {
      char buf[1024];
      ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
      ready = out.find('\n') != std::string::npos;
    }
    int st = 0;
    if (!ready && waitpid(pid_, &st, WNOHANG) == pid_) {
      // Uses the shell's convention: a normal exit gives its own code, and a death by signal gives
      // 128 plus the signal number, so SIGKILL (9) gives 137.
      exitCode_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      pid_ = -1;
      break;
    }
  }
  close(fds[0]);
  if (!ready) {
    error_ = "vond-testsvc did not become ready; see " + logPath;
    // Ends and reaps a child that is still running; it does nothing if the loop above has already
    // reaped it.
    stop();
    return false;
  }
  std::istringstream line(out.substr(0, out.find('\n')));
  std::string word;
  std::map<std::string, std::string> kv;
  while (line >> word) {
    // Splits at the first '=' only, so a URL may contain further ones. Words without '=' are
    // ignored.
    size_t eq = word.find('=');
    if (eq != std::string::npos) kv[word.substr(0, eq)] = word.substr(eq + 1);
  }
  loginUrl_ = kv["login"];
  fileUrl_ = kv["file"];
  nodeUrl_ = kv["node"];
  webUrl_ = kv["version"];
  controlUrl_ = kv["control"];
  controlPort_ = std::atoi(controlUrl_.substr(controlUrl_.rfind(':') + 1).c_str());
  if (loginUrl_.empty() || fileUrl_.empty() || nodeUrl_.empty() || controlPort_ <= 0) {
    error_ = "unexpected ready line: " + out;
    stop();
    return false;
  }
  return true;
}

// May be called again at any time, since pid_ is -1 once the child is reaped. The child gets 20
// seconds to end after SIGTERM, checked every 10 ms, and is then killed, which makes the blocking
// wait short.
void TestService::stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int st = 0;
  pid_t done = 0;
  while ((done = waitpid(pid_, &st, WNOHANG)) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid_, SIGKILL);
      done = waitpid(pid_, &st, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (done == pid_) exitCode_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  pid_ = -1;
}

// Gives the whole text when it is no longer than `bytes`, and "" when the log cannot be read.
std::string TestService::stderrTail(size_t bytes) const {
  std::ifstream in(stderrFile(), std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return all.size() > bytes ? all.substr(all.size() - bytes) : all;
}

// The URLs are read anew from the ready line, so the environment has to be set again; URLs fetched
// from this object earlier may no longer hold.
bool TestService::restart() {
  stop();
  if (!start()) return false;
  if (options_.applyEnvironment) applyEnvironment();
  return true;
}

void TestService::applyEnvironment() const {
  setenv("VOND_LOGIN_URL", loginUrl_.c_str(), 1);
  setenv("VOND_FILE_URL", fileUrl_.c_str(), 1);
  setenv("VOND_NODE_URL", nodeUrl_.c_str(), 1);
  setenv("VOND_VERSION_URL", webUrl_.c_str(), 1);
  setenv("VOND_REGISTER_URL", webUrl_.c_str(), 1);
  setenv("VOND_FEEDBACK_URL", webUrl_.c_str(), 1);
  setenv("VOND_CA_FILE", caFile().c_str(), 1);
  // Comes last, so that the client's settings are read with the new values in place.
  vond::platform::AppEnvironment::shared().reload();
}

// Reads one number from the child's status file in /proc. The colon must follow the key directly,
// so a key that is only the start of a longer name does not match. atol skips the blanks before
// the number and stops at the unit.
std::optional<long> TestService::procStatus(const char* key) const {
  if (pid_ <= 0) return std::nullopt;
  std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
  std::string l;
  size_t klen = std::strlen(key);
  while (std::getline(in, l))
    if (l.compare(0, klen, key) == 0 && l.size() > klen && l[klen] == ':')
      return std::atol(l.c_str() + klen + 1);
  return std::nullopt;
}

// VmHWM is the highest resident memory so far and VmRSS the present one; Linux gives both in units
// of 1024 bytes.
std::optional<long> TestService::peakMemoryKiB() const { return procStatus("VmHWM"); }
std::optional<long> TestService::currentMemoryKiB() const { return procStatus("VmRSS"); }

// Returns the reply body for status 200 only. `status` is also filled for other replies, which
// lets a caller tell a refusal from no reply at all, when it is left untouched. Parameters travel
// in the query for both methods; `body` is sent only with POST, which is used for anything but
// "GET".
std::optional<std::string> TestService::control(
    const std::string& method, const std::string& path,
    const std::vector<std::pair<std::string, std::string>>& params, const std::string& body,
    int* status) {
  if (pid_ <= 0) return std::nullopt;
  std::string query;
  for (const auto& [k, v] : params) query += (query.empty() ? "?" : "&") + percentEncode(k) + "=" + percentEncode(v);
  httplib::Client cli("127.0.0.1", controlPort_);
  cli.set_connection_timeout(10, 0);
  cli.set_read_timeout(60, 0);
  httplib::Result r = method == "GET"
                          ? cli.Get((path + query).c_str())
                          : cli.Post((path + query).c_str(), body, "application/octet-stream");
  if (!r) return std::nullopt;
  if (status) *status = r->status;
  if (r->status != 200) return std::nullopt;
  return r->body;
}

bool TestService::createAccount(const std::string& name, const std::string& password, int status,
                                std::optional<int64_t> totalSpace) {
  std::vector<std::pair<std::string, std::string>> p = {
      {"name", name}, {"password", password}, {"status", std::to_string(status)}};
  // Sent only when given, so that the service can tell "no value" from a space of 0.
  if (totalSpace) p.emplace_back("space", std::to_string(*totalSpace));
  return control("POST", "/control/account", p).has_value();
}

bool TestService::setStatus(const std::string& name, int status) {
  return control("POST", "/control/status", {{"name", name}, {"status", std::to_string(status)}}).has_value();
}

// Returns the new session's id, or "" when the request failed.
std::string TestService::newSession(const std::string& name) {
  return trimLine(control("POST", "/control/session", {{"name", name}}).value_or(""));
}

int TestService::expireSessions(const std::string& name) {
  auto r = control("POST", "/control/expire", {{"name", name}});
  // -1 marks a failed request and so stays apart from 0, the answer when no session was expired.
  return r ? std::atoi(r->c_str()) : -1;
}

std::string TestService::createFolder(const std::string& account, const std::string& parent,
                                      const std::string& name, bool uncheckedName) {
  std::vector<std::pair<std::string, std::string>> p = {
      {"account", account}, {"parent", parent}, {"name", name}};
  if (uncheckedName) p.emplace_back("unchecked", "1");
  return trimLine(control("POST", "/control/folder", p).value_or(""));
}

// Shared by createFile() and createFileFrom(), so both send the same parameters for the same
// options. Unset options are left out of the request, as is an oldBlocks of 0.
static std::vector<std::pair<std::string, std::string>> fileParams(
    const std::string& account, const std::string& parent, const std::string& name,
    const TestService::FileOptions& o) {
  std::vector<std::pair<std::string, std::string>> p = {
      {"account", account}, {"parent", parent}, {"name", name}};
  if (o.oldBlocks > 0) p.emplace_back("old", std::to_string(o.oldBlocks));
  if (o.site) p.emplace_back("site", std::to_string(*o.site));
  if (o.download) p.emplace_back("download", std::to_string(*o.download));
  if (o.prop) p.emplace_back("prop", std::to_string(*o.prop));
  if (o.uncheckedName) p.emplace_back("unchecked", "1");
  if (o.opTime) p.emplace_back("optime", std::to_string(*o.opTime));
  return p;
}

std::string TestService::createFile(const std::string& account, const std::string& parent,
                                    const std::string& name, const std::string& content,
                                    const FileOptions& options) {
  return trimLine(control("POST", "/control/file", fileParams(account, parent, name, options), content)
                      .value_or(""));
}

// Does the work of createFile() for content on disk. It makes its own request instead of using
// control(), which needs the whole body as a string, and allows more time for it.
std::string TestService::createFileFrom(const std::string& account, const std::string& parent,
                                        const std::string& name, const fs::path& source,
                                        const FileOptions& options) {
  if (pid_ <= 0) return "";
  std::error_code ec;
  auto size = fs::file_size(source, ec);
  // Held by a shared_ptr because the callback below is stored in a std::function, which must be
  // copyable, and a stream is not.
  auto in = std::make_shared<std::ifstream>(source, std::ios::binary);
  if (ec || !*in) return "";
  std::string query;
  for (const auto& [k, v] : fileParams(account, parent, name, options))
    query += (query.empty() ? "?" : "&") + percentEncode(k) + "=" + percentEncode(v);
  httplib::Client cli("127.0.0.1", controlPort_);
  cli.set_connection_timeout(10, 0);
  cli.set_read_timeout(120, 0);
  cli.set_write_timeout(120, 0);
  // Streamed from the file, so a large file never sits whole in memory.
  auto r = cli.Post(("/control/file" + query).c_str(), static_cast<size_t>(size),
                    [in](size_t, size_t length, httplib::DataSink& sink) {
                      // `length` is what is still to be sent, so a file of 600 KiB goes out in
                      // pieces of 256, 256 and 88 KiB. If the file turns out shorter than its
                      // measured size, the read gives nothing and returning false ends the
                      // request.
                      std::vector<char> buf(std::min<size_t>(length, 256 * 1024));
                      in->read(buf.data(), static_cast<std::streamsize>(buf.size()));
                      std::streamsize got = in->gcount();
                      return got > 0 && sink.write(buf.data(), static_cast<size_t>(got));
                    },
                    "application/octet-stream");
  if (!r || r->status != 200) return "";
  return trimLine(r->body);
}

std::string TestService::findId(const std::string& account, const std::string& path) {
  return trimLine(control("GET", "/control/find", {{"account", account}, {"path", path}}).value_or(""));
}

// Expects one "key=value" on each line. Lines without '=' are skipped, among them the empty one
// after the last newline. An empty map can also mean that the request failed.
std::map<std::string, std::string> TestService::accountInfo(const std::string& name) {
  std::map<std::string, std::string> out;
  auto r = control("GET", "/control/info", {{"name", name}});
  if (!r) return out;
  for (const auto& l : split(*r, '\n')) {
    size_t eq = l.find('=');
    if (eq != std::string::npos) out[l.substr(0, eq)] = l.substr(eq + 1);
  }
  return out;
}

// `value` is sent for each kind, whether or not the kind has a use for it. Text for a whole reply
// body goes through injectReplyBody() instead.
bool TestService::injectFault(const std::string& path, Fault kind, int64_t value, int count) {
  return control("POST", "/control/fault",
                 {{"path", path}, {"kind", faultName(kind)}, {"value", std::to_string(value)},
                  {"count", std::to_string(count)}})
      .has_value();
}

bool TestService::injectReplyBody(const std::string& path, const std::string& body, int count) {
  return control("POST", "/control/fault",
                 {{"path", path}, {"kind", "body"}, {"text", body}, {"count", std::to_string(count)}})
      .has_value();
}

bool TestService::clearFaults() { return control("POST", "/control/faults/clear", {}).has_value(); }

// Each line holds one request as eleven fields separated by tabs, in the order read below. The
// line is split first and the fields are unescaped one by one, so a tab inside a query cannot
// shift the others.
std::vector<TestService::LogEntry> TestService::requestLog() {
  std::vector<LogEntry> out;
  auto r = control("GET", "/control/log", {});
  if (!r) return out;
  for (const auto& l : split(*r, '\n')) {
    auto f = split(l, '\t');
    // Drops the empty line at the end, and any line with another number of fields, before the
    // fixed positions are used.
    if (f.size() != 11) continue;
    LogEntry e;
    e.seq = std::stoull(f[0]);
    e.server = unescapeField(f[1]);
    e.method = unescapeField(f[2]);
    e.path = unescapeField(f[3]);
    e.query = unescapeField(f[4]);
    e.type = unescapeField(f[5]);
    e.status = std::atoi(f[6].c_str());
    // An empty field means that there was no code, so the member keeps its initial value and is
    // not set to 0.
    if (!f[7].empty()) e.code = std::atoi(f[7].c_str());
    e.fault = unescapeField(f[8]);
    e.fields = unescapeField(f[9]);
    // The headers share one field, with the byte 0x1F between them, and are split only after
    // unescaping. The first ": " ends the name, so a value may contain another. If a name comes
    // twice in the same spelling, the last value stays.
    std::string headers = unescapeField(f[10]);
    if (!headers.empty())
      for (const auto& h : split(headers, '\x1f')) {
        size_t colon = h.find(": ");
        if (colon != std::string::npos) e.headers[h.substr(0, colon)] = h.substr(colon + 2);
      }
    out.push_back(std::move(e));
  }
  return out;
}

bool TestService::clearLog() { return control("POST", "/control/log/clear", {}).has_value(); }

// The XML travels as the request body, so it needs no encoding for the query.
bool TestService::setVersionFile(const std::string& xml) {
  return control("POST", "/control/version", {}, xml).has_value();
}

// Gives one list of pairs for each line of the reply. Lists are used instead of maps so that the
// order of the fields and any repeated names are kept for the test to check.
std::vector<std::vector<std::pair<std::string, std::string>>> TestService::feedback() {
  std::vector<std::vector<std::pair<std::string, std::string>>> out;
  auto r = control("GET", "/control/feedback", {});
  if (!r) return out;
  for (const auto& l : split(*r, '\n')) {
    if (l.empty()) continue;
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& kv : split(l, '\t')) {
      size_t eq = kv.find('=');
      // The '=' is looked for before unescaping, so an escaped one in a name does not split it.
      // Without '=' the whole text becomes the name and the value is empty.
      pairs.emplace_back(unescapeField(kv.substr(0, eq)),
                         eq == std::string::npos ? "" : unescapeField(kv.substr(eq + 1)));
    }
    out.push_back(std::move(pairs));
  }
  return out;
}

}  // namespace vond::test
