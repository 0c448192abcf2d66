#pragma once
// The local stand-in of the service (vond-testsvc) for integration tests.
//
// A TestService starts vond-testsvc as a child process on free loopback
// ports, in a temporary data folder, with an HTTPS certificate for 127.0.0.1
// and localhost made for the run (support/TestCertificates.h). It waits until
// the stand-in is ready, points the client's build settings at it (setenv of
// VOND_LOGIN_URL, VOND_FILE_URL, VOND_NODE_URL, VOND_VERSION_URL,
// VOND_REGISTER_URL, VOND_FEEDBACK_URL and VOND_CA_FILE, then
// vond::platform::AppEnvironment::shared().reload() when the platform core is
// linked), and stops it (and removes the folder) when destroyed.
//
//   vond::test::TestService svc;                     // started, settings applied
//   ASSERT_TRUE(svc.isRunning());
//   svc.createAccount("13800000000", "secret1");    // status 20
//   std::string docs = svc.findId("13800000000", "/document");
//   svc.createFile("13800000000", docs, "a.txt", "hello");
//   svc.injectFault("/list", TestService::Fault::Status, 500);   // next /list answers 500
//   ... drive the client ...
//   for (const auto& e : svc.requestLog()) if (e.path == "/3/list") { ... e.fields ... }
//
// What the stand-in answers (error codes of the replies):
//   0 success; 3000 wrong user name or password (sign-in); 2002 already exists
//   (a file of the same name and size at open-for-write or close, any entry of
//   that name at make-folder, rename, move or copy); 1001 unknown or expired
//   session; 1002 undecodable request (HTTP status 400); 2001 not found;
//   2003 a name that is not acceptable ("", ".", "..", with "/", "\\" or a
//   control character, over 255 bytes); 2004 not a folder; 2005 no space left;
//   2006 a folder of that name exists; 2007 not allowed (the root); 2008 move
//   or copy into itself; 2101 no share link; 3101 unknown, expired or wrong
//   ticket; 3102 wrong block node; 3103 close with the open-for-write ticket
//   (the write reply's ticket is required); 3104 body size differs from the
//   ticket; 3105 unknown thumbnail kind; 3106 no "file" part in the write.
// Tickets: open-for-write names node siteId; the query answers fudNodeId =
//   siteId % nodes + 1 and only that node takes the write; the write reply's
//   ticket has a new signKey, the body's MD5 (hex) as fileHash and siteId =
//   the node that took it. Reads go to downloadId when present, else siteId.
//   Thumbnail kinds 1 and 61 answer a JPEG of at most 144 pixels, 51 of at
//   most 960 (a grey placeholder when the file is no readable JPEG).
// Old-format files (createFile with oldBlocks > 0) open with siteId 0 and
//   their block addresses http://127.0.0.1:<node port>/block/<key>/<i>.
//
// Fault paths: "/login", "/relogin", "/logout", the file-server operations
// ("/list", "/openread", "/closefile", ...), "/query", "/write", "/read",
// "/block", "/iphone/version.xml", "/register/mobile",
// "/audit/phoneFeedback.action". A fault applies to the next `count`
// requests of that path; the request is still carried out except where the
// fault stops the answer.
//
// The child process is bound to the thread that creates the TestService (it
// gets SIGTERM when that thread ends): create it on the test's own thread.
//
// Include as "support/TestService.h" (target vond_test_service).
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vond::test {

class TestService {
 public:
  struct Options {
    int nodes = 3;
    bool applyEnvironment = true;  // setenv + AppEnvironment reload at start
    std::string demoUser, demoPassword;  // --demo when demoUser is set
    std::vector<std::string> extraArgs;  // more flags of vond-testsvc
  };

  enum class Fault {
    Status,      // value = HTTP status; body and headers kept
    Empty,       // status 200, empty body
    Garbage,     // a body that does not decode
    Code,        // the reply's error code becomes value
    RetMissing,  // no "Vond-Ret" header
    RetShort,    // "Vond-Ret" cut to 50 characters
    RetGarbage,  // "Vond-Ret" that does not decode
    Close,       // connection closed halfway through the body
    Stall,       // value = milliseconds to wait before answering
    DropLast,    // the reply's last non-empty list loses its last element
    Short,       // the body one byte short (status and headers kept)
    Long,        // the body with one byte more (status and headers kept)
    Body,        // the reply body becomes a text (injectReplyBody)
  };

  struct LogEntry {
    uint64_t seq = 0;
    std::string server;  // "login", "file", "node<N>", "block", "web"
    std::string method, path, query;
    std::string type;    // message type decoded ("LoginRequest"), "!T" when undecodable, "" none
    std::string fields;  // protobuf's one-line text form; passwords show as "***"
    std::map<std::string, std::string> headers;  // names as sent
    int status = 0;
    std::optional<int> code;  // error code of the reply
    std::string fault;        // e.g. "status:500", "" when none
    std::string header(const std::string& name) const;  // case-insensitive, "" when absent
  };

  TestService();  // default options
  explicit TestService(Options options);
  ~TestService();
  TestService(const TestService&) = delete;
  TestService& operator=(const TestService&) = delete;

  bool isRunning() const { return pid_ > 0; }
  const std::string& startError() const { return error_; }
  // Stops and starts the stand-in on the same data folder (new ports), then
  // applies the environment again when the options ask for it.
  bool restart();
  void stop();
  // How the last stopped run ended: its exit code (0 after a clean stop on
  // SIGTERM; sanitizer findings make it non-zero), 128 + signal when killed
  // by one, nullopt while none has stopped yet.
  std::optional<int> lastExitCode() const { return exitCode_; }
  // The end of the stand-in's standard error, for failure messages.
  std::string stderrTail(size_t bytes = 4000) const;
  void applyEnvironment() const;

  pid_t pid() const { return pid_; }
  const std::filesystem::path& folder() const { return folder_; }
  std::filesystem::path dataDir() const { return folder_ / "data"; }
  std::filesystem::path stderrFile() const { return folder_ / "testsvc.log"; }
  std::string caFile() const;
  const std::string& loginUrl() const { return loginUrl_; }        // https://127.0.0.1:P
  const std::string& fileUrl() const { return fileUrl_; }          // http://127.0.0.1:Q/3
  const std::string& nodeUrlPattern() const { return nodeUrl_; }   // http://127.0.0.1:R/node%d
  std::string nodeUrl(int node) const;
  const std::string& webUrl() const { return webUrl_; }  // version, registration, feedback base
  const std::string& controlUrl() const { return controlUrl_; }
  int nodes() const { return options_.nodes; }

  // Peak and current resident memory of the stand-in (VmHWM, VmRSS), KiB.
  std::optional<long> peakMemoryKiB() const;
  std::optional<long> currentMemoryKiB() const;

  // Control calls; false or "" on failure.
  bool createAccount(const std::string& name, const std::string& password, int status = 20,
                     std::optional<int64_t> totalSpace = std::nullopt);
  bool setStatus(const std::string& name, int status);
  std::string newSession(const std::string& name);  // a valid session id without signing in
  int expireSessions(const std::string& name);
  // parent: a folder id ("/" is the root) or a path such as "/document". Returns the new id.
  // uncheckedName: the stand-in keeps any name as it stands ("..", "a/b"),
  // as a service that does not check names would list it.
  std::string createFolder(const std::string& account, const std::string& parent,
                           const std::string& name, bool uncheckedName = false);
  struct FileOptions {
    int oldBlocks = 0;                 // > 0: old block format in that many blocks
    std::optional<int> site, download;  // nodes of new-format files
    std::optional<int> prop;
    bool uncheckedName = false;  // as for createFolder
    std::optional<int64_t> opTime;  // the record's operation time (ms since 1970); default now
  };
  std::string createFile(const std::string& account, const std::string& parent,
                         const std::string& name, const std::string& content,
                         const FileOptions& options);
  std::string createFile(const std::string& account, const std::string& parent,
                         const std::string& name, const std::string& content) {
    return createFile(account, parent, name, content, FileOptions{});
  }
  // Content sent from a local file (streamed; up to 256 MiB).
  std::string createFileFrom(const std::string& account, const std::string& parent,
                             const std::string& name, const std::filesystem::path& source,
                             const FileOptions& options);
  std::string createFileFrom(const std::string& account, const std::string& parent,
                             const std::string& name, const std::filesystem::path& source) {
    return createFileFrom(account, parent, name, source, FileOptions{});
  }
  std::string findId(const std::string& account, const std::string& path);
  std::map<std::string, std::string> accountInfo(const std::string& name);  // status, used, total, ...

  bool injectFault(const std::string& path, Fault kind, int64_t value = 0, int count = 1);
  // The next `count` replies of that path carry `body` (registration replies
  // of any shape); the requests are still carried out.
  bool injectReplyBody(const std::string& path, const std::string& body, int count = 1);
  bool clearFaults();
  std::vector<LogEntry> requestLog();
  bool clearLog();
  bool setVersionFile(const std::string& xml);
  // Each recorded feedback request: its query pairs in order, decoded.
  std::vector<std::vector<std::pair<std::string, std::string>>> feedback();

 private:
  bool start();
  std::optional<std::string> control(const std::string& method, const std::string& path,
                                     const std::vector<std::pair<std::string, std::string>>& params,
                                     const std::string& body = "", int* status = nullptr);
  std::optional<long> procStatus(const char* key) const;

  Options options_;
  std::filesystem::path folder_;
  pid_t pid_ = -1;
  std::string error_;
  std::string loginUrl_, fileUrl_, nodeUrl_, webUrl_, controlUrl_;
  int controlPort_ = 0;
  std::optional<int> exitCode_;
};

}  // namespace vond::test
