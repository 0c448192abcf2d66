#pragma once
// The local stand-in of the service: a login server (HTTPS), a file server
// under "/3" with the version file, registration and feedback beside it,
// numbered block nodes ("/node<N>") with the old-format block addresses, and
// a control port for tests. All on 127.0.0.1.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "testsvc/Faults.h"
#include "testsvc/Options.h"
#include "testsvc/Store.h"

namespace httplib {
class Server;
struct Request;
struct Response;
class ContentReader;
}  // namespace httplib

namespace google::protobuf {
class Message;
}

namespace vond::testsvc {

// Error codes of the replies. 0, 2002 and 3000 are the ones the client tells
// apart; the others only need to be non-zero and distinct.
namespace code {
constexpr int32_t kOk = 0;
constexpr int32_t kSessionInvalid = 1001;
constexpr int32_t kBadRequest = 1002;
constexpr int32_t kNotFound = 2001;
constexpr int32_t kExists = 2002;
constexpr int32_t kBadName = 2003;
constexpr int32_t kNotFolder = 2004;
constexpr int32_t kNoSpace = 2005;
constexpr int32_t kFolderExists = 2006;
constexpr int32_t kForbidden = 2007;
constexpr int32_t kIntoItself = 2008;
constexpr int32_t kNoLink = 2101;
constexpr int32_t kWrongPassword = 3000;
constexpr int32_t kBadTicket = 3101;
constexpr int32_t kWrongNode = 3102;
constexpr int32_t kNotWritten = 3103;
constexpr int32_t kSizeMismatch = 3104;
constexpr int32_t kBadThumb = 3105;
constexpr int32_t kNoFilePart = 3106;
}  // namespace code

class Service {
 public:
  explicit Service(Options options);
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // Binds every port and starts serving; false with a reason on failure.
  bool start(std::string* error);
  void stop();

  std::string readyLine() const;
  int loginPort() const { return loginPort_; }
  int filePort() const { return filePort_; }
  int nodePort() const { return nodePort_; }
  int controlPort() const { return controlPort_; }

  Store& store() { return *store_; }
  // The demo account with sample folders and files (kept when it exists).
  void seedDemo(const std::string& user, const std::string& password);

  // Reply being built by a handler, before faults are applied.
  struct Reply {
    int status = 200;
    std::unique_ptr<google::protobuf::Message> message;  // body, when a message
    std::string body;                                     // body otherwise
    std::string contentType = "application/octet-stream";
    std::unique_ptr<google::protobuf::Message> ret;       // "Vond-Ret" record
    std::string filePath;                                 // body streamed from this file
    int64_t fileOffset = 0, fileLength = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    Reply();
    ~Reply();
    Reply(Reply&&) noexcept;
    Reply& operator=(Reply&&) noexcept;
  };

  struct Ticket;

 private:
  using Handler = std::function<Reply(const httplib::Request&, LogEntry&)>;

  void routeLogin(httplib::Server& s);
  void routeFile(httplib::Server& s);
  void routeNodes(httplib::Server& s);
  void routeControl(httplib::Server& s);

  // Runs a handler under the fault of `faultPath`, logs it and answers.
  void serve(const std::string& server, const std::string& faultPath, const httplib::Request& req,
             httplib::Response& res, const Handler& handler,
             const std::optional<Fault>* preTaken = nullptr);
  void send(Reply&& reply, const std::optional<Fault>& fault, httplib::Response& res,
            LogEntry& log);
  bool stallFor(int64_t ms);

  // Login server.
  Reply login(const httplib::Request& req, LogEntry& log);
  Reply relogin(const httplib::Request& req, LogEntry& log);
  Reply logout(const httplib::Request& req, LogEntry& log);
  // File server.
  Reply fileOp(const std::string& op, const httplib::Request& req, LogEntry& log);
  // Block nodes.
  Reply query(int node, const httplib::Request& req, LogEntry& log);
  void write(int node, const httplib::Request& req, httplib::Response& res,
             const httplib::ContentReader& reader);
  Reply read(int node, const httplib::Request& req, LogEntry& log);
  Reply block(const std::string& key, int index, const httplib::Request& req, LogEntry& log);
  // Version file, registration and feedback.
  Reply version(const httplib::Request& req, LogEntry& log);
  Reply registerAccount(const httplib::Request& req, LogEntry& log);
  Reply feedback(const httplib::Request& req, LogEntry& log);

  std::shared_ptr<Ticket> newTicket(int64_t account, bool forWrite);
  std::shared_ptr<Ticket> findTicket(const std::string& taskId, const std::string& signKey,
                                     bool* isWriteKey);
  void dropTicket(const std::string& taskId);
  void purgeTickets();

  std::string thumbnail(const Item& file, int kind);
  void removeBodies(const std::vector<std::string>& bodies);
  std::string addFileFromControl(int64_t account, int64_t parent, const std::string& name,
                                 const httplib::Request& req, const httplib::ContentReader& body,
                                 std::string* error);

  Options opt_;
  std::unique_ptr<Store> store_;
  FaultTable faults_;
  RequestLog log_;

  std::mutex ticketMu_;
  std::map<std::string, std::shared_ptr<Ticket>> tickets_;

  std::mutex miscMu_;
  std::string versionXml_;
  std::vector<std::vector<std::pair<std::string, std::string>>> feedback_;

  std::unique_ptr<httplib::Server> login_, file_, nodes_, control_;
  std::vector<std::thread> threads_;
  int loginPort_ = 0, filePort_ = 0, nodePort_ = 0, controlPort_ = 0;

  std::mutex stopMu_;
  std::condition_variable stopCv_;
  bool stopping_ = false;
};

}  // namespace vond::testsvc
