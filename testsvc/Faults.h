#pragma once
// Faults that tests inject per request path for the next N requests, and the
// log of decoded requests that tests read back.
#include <cstdint>
#include <climits>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vond::testsvc {

enum class FaultKind {
  Status,      // answer with HTTP status `value`, body and headers kept
  Empty,       // status 200 with an empty body
  Garbage,     // a body that does not decode as any message
  Code,        // the reply message with error code `value` (the request is carried out)
  RetMissing,  // no "Vond-Ret" header
  RetShort,    // "Vond-Ret" cut to 50 characters
  RetGarbage,  // "Vond-Ret" of 60 characters that do not decode
  Close,       // the connection closed halfway through the body
  Stall,       // wait `value` milliseconds before answering
  DropLast,    // the reply's last non-empty list loses its last element
  Short,       // the body one byte short (status and headers kept)
  Long,        // the body with one byte more (status and headers kept)
  Body,        // the reply body becomes `text` (the request is carried out)
};

std::optional<FaultKind> faultKindFromName(const std::string& name);
const char* faultKindName(FaultKind kind);

struct Fault {
  FaultKind kind = FaultKind::Status;
  int64_t value = 0;
  std::string text;
  int remaining = 1;
};

class FaultTable {
 public:
  void add(const std::string& path, Fault fault);
  void clear();
  // The fault for the next request on that path, counting it down.
  std::optional<Fault> take(const std::string& path);

 private:
  std::mutex mu_;
  std::map<std::string, std::deque<Fault>> faults_;
};

struct LogEntry {
  uint64_t seq = 0;
  std::string server;   // "login", "file", "node3", "block", "web"
  std::string method;
  std::string path;     // as requested, without the query
  std::string query;    // the raw query text
  std::string type;     // message type decoded, "" when none, "!undecodable" on failure
  std::string fields;   // the decoded fields in protobuf's one-line text form
  std::vector<std::pair<std::string, std::string>> headers;
  int status = 0;       // HTTP status answered
  static constexpr int kNoCode = INT_MIN;
  int code = kNoCode;   // error code of the reply (message or result text), kNoCode when none
  std::string fault;    // name of the injected fault, "" when none
};

class RequestLog {
 public:
  static constexpr size_t kMaxEntries = 20000;
  void add(LogEntry e);
  void clear();
  // Text form: one entry a line, tab-separated, fields escaped with escapeField:
  // seq server method path query type status code fault fields headers
  // (code empty when the reply had none)
  // where headers are "name: value" joined by "\x1f".
  std::string text() const;

 private:
  mutable std::mutex mu_;
  uint64_t next_ = 1;
  std::deque<LogEntry> entries_;
};

}  // namespace vond::testsvc
