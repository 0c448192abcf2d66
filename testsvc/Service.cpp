#include "testsvc/Service.h"

#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>

#include <httplib.h>

#include "testsvc/Imaging.h"
#include "testsvc/ServiceInternal.h"
#include "testsvc/Wire.h"
#include "appsvr.pb.h"
#include "common2.pb.h"
#include "fudsvr.pb.h"
#include "loginsvr.pb.h"

namespace vond::testsvc {
namespace fs = std::filesystem;
using google::protobuf::Message;

// The special members are defined here, where the protobuf headers make the message types
// complete, because destroying the messages a Reply owns needs that.
Service::Reply::Reply() = default;
Service::Reply::~Reply() = default;
Service::Reply::Reply(Reply&&) noexcept = default;
Service::Reply& Service::Reply::operator=(Reply&&) noexcept = default;

namespace {

// Answered when no version file is given or the given one cannot be opened.
constexpr const char* kDefaultVersionXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<app>\n"
    "  <version>1.0</version>\n"
    "  <miniver>0.1</miniver>\n"
    "  <url>http://127.0.0.1/vond/update</url>\n"
    "  <discussion>Local service</discussion>\n"
    "  <regfunction>YES</regfunction>\n"
    "</app>\n";

// Upper limit of one read in send's file provider, so a large file is streamed in pieces instead
// of being loaded whole.
constexpr size_t kChunk = 64 * 1024;

std::string rawQuery(const httplib::Request& req) {
  size_t q = req.target.find('?');
  return q == std::string::npos ? std::string() : req.target.substr(q + 1);
}

// The query value as sent, percent-decoded but with "+" and "=" kept: the
// direct-open form carries raw Base64 (with "+" and "=" padding) in "c", which
// form decoding would turn into blanks and cut at the first "=".
std::string rawParam(const httplib::Request& req, std::string_view key) {
  // part below is a view into q, so q has to stay unchanged through the loop. The first parameter
  // with the key wins, and a missing key gives an empty string.
  std::string q = rawQuery(req);
  size_t pos = 0;
  while (pos <= q.size()) {
    size_t amp = q.find('&', pos);
    if (amp == std::string::npos) amp = q.size();
    std::string_view part(q.data() + pos, amp - pos);
    // Splitting at the first "=" leaves later ones in the value: "c=ab+c=" gives "ab+c=". The
    // false passed to decode_url keeps "+" from becoming a blank.
    size_t eq = part.find('=');
    if (eq != std::string_view::npos && part.substr(0, eq) == key)
      return httplib::detail::decode_url(std::string(part.substr(eq + 1)), false);
    pos = amp + 1;
  }
  return {};
}

// Works by reflection, so one function serves all response types that have a message field named
// error. With no such field, or one of another type, the message is left as it is.
void setCode(Message& m, int32_t c) {
  const auto* f = m.GetDescriptor()->FindFieldByName("error");
  if (!f || f->type() != google::protobuf::FieldDescriptor::TYPE_MESSAGE) return;
  auto* err = dynamic_cast<::Error*>(m.GetReflection()->MutableMessage(&m, f));
  if (err) err->set_code(c);
}

// An error field that was not set gives kNoCode, which keeps "no code sent" apart from a code that
// was sent.
int codeOf(const Message& m) {
  const auto* f = m.GetDescriptor()->FindFieldByName("error");
  if (!f || !m.GetReflection()->HasField(m, f)) return LogEntry::kNoCode;
  const auto* err = dynamic_cast<const ::Error*>(&m.GetReflection()->GetMessage(m, f));
  return err ? err->code() : LogEntry::kNoCode;
}

// Ends the reading side of every connection accepted on one of `ports`.
// A worker waiting on an idle keep-alive connection for its next request
// then sees the end at once, where it would otherwise wait out the
// keep-alive timeout (5 s) before the server's threads can be joined; a
// request already being answered still gets its whole reply. The library
// does not hand out its connections, so they are found among the process's
// descriptors: after the listening sockets are closed the only sockets bound
// to these ports are the accepted ones.
void endReadingOnConnections(const std::vector<int>& ports) {
  // If the folder cannot be opened nothing is cut off, and stop then waits for the keep-alive
  // timeout.
  DIR* d = ::opendir("/proc/self/fd");
  if (!d) return;
  const int own = ::dirfd(d);
  while (dirent* e = ::readdir(d)) {
    // "." and ".." contain no number and drop out here. The descriptor of the listing itself shows
    // up in the folder too and is skipped.
    char* end = nullptr;
    long fd = std::strtol(e->d_name, &end, 10);
    if (end == e->d_name || *end != '\0' || fd == own) continue;
    struct stat st {};
    if (::fstat(static_cast<int>(fd), &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
    sockaddr_in local{}, peer{};
    socklen_t len = sizeof local;
    if (::getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &len) != 0 ||
        local.sin_family != AF_INET)
      continue;
    // The local port is compared, not the peer's, so client sockets of this process that are
    // connected to our servers are left alone.
    if (std::find(ports.begin(), ports.end(), ntohs(local.sin_port)) == ports.end()) continue;
    len = sizeof peer;
    // Fails for a socket without a connected peer, such as one that is listening; those are not
    // touched.
    if (::getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &len) != 0) continue;
    ::shutdown(static_cast<int>(fd), SHUT_RD);
  }
  ::closedir(d);
}

}  // namespace

Service::Service(Options options) : opt_(std::move(options)) {
  store_ = std::make_unique<Store>(opt_.dataDir);
  versionXml_ = kDefaultVersionXml;
  if (!opt_.versionFile.empty()) {
    std::ifstream in(opt_.versionFile, std::ios::binary);
    // A file that cannot be opened leaves the built-in text in place, while an empty file replaces
    // it with an empty one.
    if (in) versionXml_.assign(std::istreambuf_iterator<char>(in), {});
  }
}

// The threads use the servers and the store, so they must be joined before those members are
// destroyed.
Service::~Service() { stop(); }

// Brings the servers up in a fixed order: create, configure, add routes, bind all four ports, then
// start the threads. On failure the reason goes to error, if given, and stop takes down what
// exists so far.
bool Service::start(std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    stop();
    return false;
  };
  login_ = std::make_unique<httplib::SSLServer>(opt_.certFile.c_str(), opt_.keyFile.c_str());
  if (!login_->is_valid()) return fail("cannot load the certificate or key of the login server");
  file_ = std::make_unique<httplib::Server>();
  nodes_ = std::make_unique<httplib::Server>();
  control_ = std::make_unique<httplib::Server>();
  for (auto* s : {login_.get(), file_.get(), nodes_.get(), control_.get()}) {
    // Stalls hold a worker each; keep enough for a test's concurrent requests.
    s->new_task_queue = [] { return new httplib::ThreadPool(32); };
    s->set_read_timeout(30, 0);
    s->set_write_timeout(30, 0);
  }
  // The control server gets a far higher limit because file contents are posted to it. No limit is
  // set here for the node server, whose uploads are read as a stream and checked against the
  // ticket's size.
  login_->set_payload_max_length(1 << 20);
  file_->set_payload_max_length(1 << 20);
  control_->set_payload_max_length(size_t{256} << 20);
  routeLogin(*login_);
  routeFile(*file_);
  routeNodes(*nodes_);
  routeControl(*control_);

  // A wanted port above 0 must be free, or binding fails; otherwise the system picks one. got
  // receives the real port, or a value not above 0 on failure, and readyLine later prints it.
  auto bind = [&](httplib::Server& s, int want, int& got) {
    if (want > 0) got = s.bind_to_port("127.0.0.1", want) ? want : -1;
    else got = s.bind_to_any_port("127.0.0.1");
    return got > 0;
  };
  if (!bind(*login_, opt_.loginPort, loginPort_)) return fail("cannot bind the login port");
  if (!bind(*file_, opt_.filePort, filePort_)) return fail("cannot bind the file port");
  if (!bind(*nodes_, opt_.nodePort, nodePort_)) return fail("cannot bind the node port");
  if (!bind(*control_, opt_.controlPort, controlPort_)) return fail("cannot bind the control port");
  // Threads start after the last bind, so a port that is taken is found before any server runs.
  for (auto* s : {login_.get(), file_.get(), nodes_.get(), control_.get()})
    threads_.emplace_back([s] { s->listen_after_bind(); });
  return true;
}

// May be called again, and after a start that failed halfway, when some servers are still null and
// there are no threads. The order matters: wake the stalls, stop the servers, end the idle
// connections, then join.
void Service::stop() {
  {
    std::lock_guard lock(stopMu_);
    // Set under the mutex that stallFor waits with, so a stall that has just tested the flag
    // cannot miss the notification.
    stopping_ = true;
  }
  stopCv_.notify_all();
  for (auto* s : {login_.get(), file_.get(), nodes_.get(), control_.get()})
    if (s) s->stop();
  // Has to follow the stop calls, since it relies on the listening sockets being closed. Without
  // threads no connection was served and there is nothing to end.
  if (!threads_.empty()) endReadingOnConnections({loginPort_, filePort_, nodePort_, controlPort_});
  for (auto& t : threads_)
    if (t.joinable()) t.join();
  threads_.clear();
}

// Waits for at most ten minutes, whatever ms says. Returns true when the time has run out and
// false when stop cut the wait short.
bool Service::stallFor(int64_t ms) {
  ms = std::clamp<int64_t>(ms, 0, 600000);
  std::unique_lock lock(stopMu_);
  return !stopCv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_; });
}

// Meaningful after start, which fills in the ports. The "%d" is printed literally, for the reader
// of the line to replace with a node number.
std::string Service::readyLine() const {
  std::string host = "127.0.0.1:";
  std::string web = "http://" + host + std::to_string(filePort_);
  return "VOND-TESTSVC READY login=https://" + host + std::to_string(loginPort_) + " file=" + web +
         "/3 node=http://" + host + std::to_string(nodePort_) + "/node%d version=" + web +
         " register=" + web + " feedback=" + web + " control=http://" + host +
         std::to_string(controlPort_) + " nodes=" + std::to_string(opt_.nodes);
}

// ---------------------------------------------------------------------------
// Answering, faults and the log

void Service::serve(const std::string& server, const std::string& faultPath,
                    const httplib::Request& req, httplib::Response& res, const Handler& handler,
                    const std::optional<Fault>* preTaken) {
  LogEntry log;
  log.server = server;
  log.method = req.method;
  log.path = req.path;
  log.query = rawQuery(req);
  for (const auto& [k, v] : req.headers) {
    // The library adds these four entries to the headers itself; the client did not send them.
    if (k == "REMOTE_ADDR" || k == "REMOTE_PORT" || k == "LOCAL_ADDR" || k == "LOCAL_PORT") continue;
    log.headers.emplace_back(k, v);
  }
  // A non-null preTaken means the caller has already asked for a fault, even if it holds none, so
  // the queue is not asked a second time for this request.
  std::optional<Fault> fault = preTaken ? *preTaken : faults_.take(faultPath);
  Reply reply;
  // A handler that throws still ends in send, so the request is logged and a pending fault is
  // applied to the 500 answer as well.
  try {
    reply = handler(req, log);
  } catch (const std::exception& e) {
    std::cerr << "vond-testsvc: " << req.path << ": " << e.what() << std::endl;
    reply = Reply();
    reply.status = 500;
    reply.body = "internal error\n";
    reply.contentType = "text/plain";
  }
  send(std::move(reply), fault, res, log);
}

// The handler has finished by now, so a fault alters the answer but not what the request did to
// the store. Faults that change messages come before serialising, those that change status or body
// after it, and the stall follows them.
void Service::send(Reply&& reply, const std::optional<Fault>& fault, httplib::Response& res,
                   LogEntry& log) {
  // Without a fault, kind holds a filler value, so the tests below must check has first.
  FaultKind kind = fault ? fault->kind : FaultKind::Stall;
  bool has = fault.has_value();
  if (has) {
    log.fault = faultKindName(kind);
    if (kind == FaultKind::Status || kind == FaultKind::Code || kind == FaultKind::Stall)
      log.fault += ":" + std::to_string(fault->value);
  }
  if (has && kind == FaultKind::Code) {
    if (reply.message) setCode(*reply.message, static_cast<int32_t>(fault->value));
    if (reply.ret) setCode(*reply.ret, static_cast<int32_t>(fault->value));
  }
  if (has && kind == FaultKind::DropLast && reply.message) {
    const auto* d = reply.message->GetDescriptor();
    const auto* r = reply.message->GetReflection();
    // Goes from the last declared field backwards and removes one element from the first repeated
    // field that has entries: a list of three is sent as two. A message whose lists are empty
    // stays as it is.
    for (int i = d->field_count() - 1; i >= 0; --i) {
      const auto* f = d->field(i);
      if (f->is_repeated() && r->FieldSize(*reply.message, f) > 0) {
        r->RemoveLast(reply.message.get(), f);
        break;
      }
    }
  }
  // The code is read after the Code fault was applied, so the log shows what is really sent.
  if (reply.message) {
    log.code = codeOf(*reply.message);
    reply.body = reply.message->SerializeAsString();
    reply.contentType = "application/octet-stream";
  }
  if (reply.ret) {
    // The body's code takes precedence; the header's counts when the body has none, as with write
    // and read.
    if (log.code == LogEntry::kNoCode) log.code = codeOf(*reply.ret);
    std::string ret = base64Encode(reply.ret->SerializeAsString());
    // 50 is not a multiple of 4, so a longer header is cut in the middle of a Base64 group.
    if (has && kind == FaultKind::RetShort) ret = ret.substr(0, std::min<size_t>(ret.size(), 50));
    if (has && kind == FaultKind::RetGarbage) ret = base64Encode(std::string(45, '\xff'));
    if (!(has && kind == FaultKind::RetMissing)) res.set_header("Vond-Ret", ret);
  }
  for (const auto& [k, v] : reply.headers) res.set_header(k, v);
  res.status = reply.status;
  // A value outside 100 to 599 falls back to 500. The body is kept, as this fault touches the
  // status alone.
  if (has && kind == FaultKind::Status)
    res.status = fault->value >= 100 && fault->value <= 599 ? static_cast<int>(fault->value) : 500;
  // filePath must be cleared along with the body, because a path that is set takes precedence over
  // body further down.
  if (has && kind == FaultKind::Empty) {
    reply.body.clear();
    reply.filePath.clear();
  }
  if (has && kind == FaultKind::Body) {
    reply.body = fault->text;
    reply.filePath.clear();
  }
  if (has && kind == FaultKind::Garbage) {
    reply.body = std::string("\x0a\x7f\x01garbage", 10);
    reply.filePath.clear();
  }
  // The file range is loaded into memory so that the announced length matches the altered body:
  // 100 bytes go out as a complete answer of 99 or 101. An empty body cannot get shorter and stays
  // empty.
  if (has && (kind == FaultKind::Short || kind == FaultKind::Long)) {
    if (!reply.filePath.empty()) {
      std::ifstream in(reply.filePath, std::ios::binary);
      in.seekg(reply.fileOffset);
      reply.body.assign(static_cast<size_t>(reply.fileLength), '\0');
      in.read(reply.body.data(), static_cast<std::streamsize>(reply.body.size()));
      // Keeps what was really read, in case the file holds less than fileLength.
      reply.body.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
      reply.filePath.clear();
    }
    if (kind == FaultKind::Long)
      reply.body.push_back('+');
    else if (!reply.body.empty())
      reply.body.pop_back();
  }
  // Holds this worker thread until the time is up or stop is called; the answer is then built as
  // usual.
  if (has && kind == FaultKind::Stall) stallFor(fault->value);
  log.status = res.status;

  bool closeMidway = has && kind == FaultKind::Close;
  if (!reply.filePath.empty()) {
    // The provider runs after send has returned, so the stream is shared with the lambda instead
    // of living on this stack.
    auto in = std::make_shared<std::ifstream>(reply.filePath, std::ios::binary);
    in->seekg(reply.fileOffset);
    int64_t length = reply.fileLength;
    // For a Close fault the full length is announced but the provider gives up at half: of 1000
    // bytes 500 are sent, then false makes the library break off the response.
    int64_t cut = closeMidway ? length / 2 : length;
    res.set_content_provider(
        static_cast<size_t>(length), reply.contentType,
        [in, cut](size_t offset, size_t, httplib::DataSink& sink) {
          if (static_cast<int64_t>(offset) >= cut) return false;
          std::vector<char> buf(std::min<size_t>(kChunk, static_cast<size_t>(cut) - offset));
          // Reads on from where the last call stopped, so it depends on the offsets arriving in
          // sequence. A file that ends early breaks off the response too.
          in->read(buf.data(), static_cast<std::streamsize>(buf.size()));
          std::streamsize got = in->gcount();
          if (got <= 0) return false;
          return sink.write(buf.data(), static_cast<size_t>(got));
        });
  } else if (closeMidway) {
    auto body = std::make_shared<std::string>(std::move(reply.body));
    // An empty body is announced as one byte, so that here as well less is sent than promised. A
    // body of 7 bytes is cut after 3.
    size_t length = std::max<size_t>(body->size(), 1);
    size_t cut = body->size() / 2;
    res.set_content_provider(length, reply.contentType,
                             [body, cut](size_t offset, size_t, httplib::DataSink& sink) {
                               if (offset >= cut) return false;
                               return sink.write(body->data() + offset, cut - offset);
                             });
  } else {
    res.set_content(reply.body, reply.contentType);
  }
  if (!opt_.quiet)
    std::cerr << "vond-testsvc: " << log.server << " " << log.method << " " << log.path << " -> "
              << log.status << (log.code != LogEntry::kNoCode ? " code " + std::to_string(log.code) : "")
              << (log.fault.empty() ? "" : " fault " + log.fault) << std::endl;
  // Comes last because it moves the entry that the line above prints. File bodies are sent later,
  // so the entry does not tell whether the client received them.
  log_.add(std::move(log));
}

// ---------------------------------------------------------------------------
// Login server

void Service::routeLogin(httplib::Server& s) {
  s.Post("/login", [this](const httplib::Request& q, httplib::Response& r) {
    serve("login", "/login", q, r, [this](auto& req, auto& log) { return login(req, log); });
  });
  s.Post("/relogin", [this](const httplib::Request& q, httplib::Response& r) {
    serve("login", "/relogin", q, r, [this](auto& req, auto& log) { return relogin(req, log); });
  });
  s.Post("/logout", [this](const httplib::Request& q, httplib::Response& r) {
    serve("login", "/logout", q, r, [this](auto& req, auto& log) { return logout(req, log); });
  });
}

// An unknown account and a wrong password get the same code, so the answer does not tell which it
// was. The password field is compared with the stored digest directly, so the client has to send
// it in digest form.
Service::Reply Service::login(const httplib::Request& req, LogEntry& log) {
  auto m = decodeMessage<LoginRequest>(req.body, log);
  if (!m) return errorReply<LoginResponse>(code::kBadRequest, 400);
  auto acct = store_->account(m->email());
  if (!acct || !m->has_password() || !constantTimeEqual(acct->digest, m->password()))
    return errorReply<LoginResponse>(code::kWrongPassword);
  LoginResponse out;
  out.mutable_error()->set_code(code::kOk);
  // The option is in seconds and the store takes milliseconds.
  out.set_sessionid(store_->newSession(acct->id, opt_.sessionTtlSeconds * 1000));
  out.set_status(acct->status);
  return replyWith(std::move(out));
}

// The response carries nothing but a code, so errorReply builds the successful answer as well.
Service::Reply Service::relogin(const httplib::Request& req, LogEntry& log) {
  auto m = decodeMessage<ReLoginRequest>(req.body, log);
  if (!m) return errorReply<ReLoginResponse>(code::kBadRequest, 400);
  bool ok = store_->renewSession(m->sessionid(), opt_.sessionTtlSeconds * 1000);
  return errorReply<ReLoginResponse>(ok ? code::kOk : code::kSessionInvalid);
}

Service::Reply Service::logout(const httplib::Request& req, LogEntry& log) {
  auto m = decodeMessage<LogoutRequest>(req.body, log);
  if (!m) return errorReply<LogoutResponse>(code::kBadRequest, 400);
  // dropSession runs only if the session still belongs to an account; otherwise the answer is
  // kSessionInvalid.
  bool ok = store_->sessionAccount(m->sessionid()).has_value() && store_->dropSession(m->sessionid());
  return errorReply<LogoutResponse>(ok ? code::kOk : code::kSessionInvalid);
}

// ---------------------------------------------------------------------------
// Tickets

std::shared_ptr<Service::Ticket> Service::newTicket(int64_t account, bool forWrite) {
  // Clearing out expired tickets here keeps the map from growing without a timer. It must run
  // before the lock below, as purgeTickets takes ticketMu_ itself.
  purgeTickets();
  auto t = std::make_shared<Ticket>();
  t->taskId = randomHex(12);
  t->openKey = randomHex(16);
  t->forWrite = forWrite;
  t->account = account;
  t->created = nowMs();
  // Sets the ids, the direction, the account and the times in milliseconds; site, item, size and
  // the other fields are left for the caller to fill in.
  t->expires = t->created + opt_.ticketTtlSeconds * 1000;
  std::lock_guard lock(ticketMu_);
  tickets_[t->taskId] = t;
  return t;
}

// Finds a ticket by its id and either of its keys, and tells through isWriteKey which one matched.
// An expired ticket, an unknown id and a wrong key all give nullptr. Locks are taken in the order
// ticketMu_, then the ticket's mu; taking them the other way round elsewhere could deadlock.
std::shared_ptr<Service::Ticket> Service::findTicket(const std::string& taskId,
                                                     const std::string& signKey, bool* isWriteKey) {
  std::lock_guard lock(ticketMu_);
  auto it = tickets_.find(taskId);
  if (it == tickets_.end() || it->second->expires <= nowMs()) return nullptr;
  auto t = it->second;
  std::lock_guard tl(t->mu);
  if (constantTimeEqual(signKey, t->openKey)) {
    if (isWriteKey) *isWriteKey = false;
    return t;
  }
  // writeKey is empty until an upload has finished, and without the first test an empty signKey
  // would match it.
  if (!t->writeKey.empty() && constantTimeEqual(signKey, t->writeKey)) {
    if (isWriteKey) *isWriteKey = true;
    return t;
  }
  return nullptr;
}

// The ticket leaves the map first, so new lookups fail, while a handler that still holds it keeps
// a valid object. Its own lock is taken after ticketMu_ is released, so waiting for it does not
// block other tickets.
void Service::dropTicket(const std::string& taskId) {
  std::shared_ptr<Ticket> t;
  {
    std::lock_guard lock(ticketMu_);
    auto it = tickets_.find(taskId);
    if (it == tickets_.end()) return;
    t = it->second;
    tickets_.erase(it);
  }
  std::lock_guard tl(t->mu);
  if (!t->tmpPath.empty()) {
    std::error_code ec;
    // The error_code form does not throw if the file is already gone.
    fs::remove(t->tmpPath, ec);
    t->tmpPath.clear();
  }
}

void Service::purgeTickets() {
  // The ids are collected first because dropTicket locks ticketMu_ itself and erases from the map
  // being walked here.
  std::vector<std::string> expired;
  {
    std::lock_guard lock(ticketMu_);
    int64_t now = nowMs();
    for (const auto& [id, t] : tickets_)
      if (t->expires <= now) expired.push_back(id);
  }
  for (const auto& id : expired) dropTicket(id);
}

// Builds the token a client sends back with its next request. It takes no lock, so a caller whose
// ticket may be changing must hold the ticket's mu, as write does.
FileToken tokenOf(const Service::Ticket& t, bool writeKey) {
  FileToken k;
  k.set_signkey(writeKey ? t.writeKey : t.openKey);
  k.set_parentid(t.parentExt);
  k.set_filesize(t.size);
  k.set_siteid(t.oldFormat ? 0 : t.site);
  k.set_taskid(t.taskId);
  k.set_createtime(t.created);
  // The type is 2 for a read ticket, 1 for a write ticket before its upload and 3 after it.
  k.set_requesttype(t.forWrite ? (writeKey ? 3 : 1) : 2);
  k.set_prop(t.prop);
  k.set_userid(std::to_string(t.account));
  k.set_network("lan");
  k.set_usertype(0);
  // After an upload this is the hash measured from the received bytes; before that it is the one
  // the client gave, if any.
  if (writeKey) k.set_filehash(t.bodyHash);
  else if (!t.clientHash.empty()) k.set_filehash(t.clientHash);
  if (t.download) k.set_downloadid(*t.download);
  k.set_expiretime(t.expires);
  if (writeKey) k.set_signkey2(t.openKey.substr(0, 8));
  return k;
}

// ---------------------------------------------------------------------------
// Block nodes

void Service::routeNodes(httplib::Server& s) {
  // Gives 0 for a number outside 1 to opt_.nodes, and the handlers answer 0 with kWrongNode. With
  // 3 nodes, /node2 gives 2 and /node4 gives 0. More than three digits are refused before stoi,
  // which would throw on a very long number.
  auto nodeOf = [this](const httplib::Request& q) -> int {
    int n = 0;
    const std::string& m = q.matches[1].str();
    if (m.size() > 3) return 0;
    n = std::stoi(m);
    return n >= 1 && n <= opt_.nodes ? n : 0;
  };
  // The fault path leaves out the node number, so a fault set for /query applies to whichever node
  // is asked next.
  s.Post(R"(/node(\d+)/query)", [this, nodeOf](const httplib::Request& q, httplib::Response& r) {
    int n = nodeOf(q);
    serve("node" + std::to_string(n), "/query", q, r,
          [this, n](auto& req, auto& log) { return query(n, req, log); });
  });
  s.Post(R"(/node(\d+)/write)", [this, nodeOf](const httplib::Request& q, httplib::Response& r,
                                               const httplib::ContentReader& reader) {
    // write calls serve itself, since its handler needs the content reader, which serve does not
    // pass on.
    write(nodeOf(q), q, r, reader);
  });
  auto readRoute = [this, nodeOf](const httplib::Request& q, httplib::Response& r) {
    int n = nodeOf(q);
    serve("node" + std::to_string(n), "/read", q, r,
          [this, n](auto& req, auto& log) { return read(n, req, log); });
  };
  s.Get(R"(/node(\d+)/read)", readRoute);
  s.Post(R"(/node(\d+)/read)", readRoute);
  // The pattern allows at most six digits, so stoi cannot overflow.
  s.Get(R"(/block/([0-9a-f]{1,64})/(\d{1,6}))", [this](const httplib::Request& q, httplib::Response& r) {
    std::string key = q.matches[1].str();
    int index = std::stoi(q.matches[2].str());
    serve("block", "/block", q, r,
          [this, key, index](auto& req, auto& log) { return block(key, index, req, log); });
  });
}

// The first step of an upload: it checks the ticket and fixes the node that has to receive the
// file. The request comes Base64-coded in the header "c", not in the body.
Service::Reply Service::query(int node, const httplib::Request& req, LogEntry& log) {
  if (node == 0) return errorReply<QueryResponse>(code::kWrongNode, 404);
  std::optional<QueryRequest> m;
  if (auto raw = base64Decode(req.get_header_value("c"))) m = decodeMessage<QueryRequest>(*raw, log);
  else log.type = "!QueryRequest", log.fields = "header c missing or not Base64";
  if (!m) return errorReply<QueryResponse>(code::kBadRequest, 400);
  bool writeKey = false;
  auto t = findTicket(m->filetoken().taskid(), m->filetoken().signkey(), &writeKey);
  // Only the open key of a write ticket is accepted; the key issued after an upload cannot start
  // another.
  if (!t || !t->forWrite || writeKey) return errorReply<QueryResponse>(code::kBadTicket);
  if (t->site != node) return errorReply<QueryResponse>(code::kWrongNode);
  QueryResponse out;
  out.mutable_error()->set_code(code::kOk);
  out.set_blockstart(0);
  {
    // With 3 nodes, a ticket on site 3 gets 3 % 3 + 1 = node 1, and with a single node it stays on
    // node 1. Until fudNode is set here, write refuses the ticket.
    std::lock_guard tl(t->mu);
    // The write goes to the next node, so a client that writes to the query's
    // node instead of the answered one is caught.
    t->fudNode = t->site % opt_.nodes + 1;
    out.set_fudnodeid(t->fudNode);
  }
  return replyWith(std::move(out));
}

// The second step of an upload: it claims the ticket, streams the part named "file" into a
// temporary file and compares its size with the ticket's. Result codes travel in the reply's ret
// message, which send puts into a header, while the response body stays empty.
void Service::write(int node, const httplib::Request& req, httplib::Response& res,
                    const httplib::ContentReader& reader) {
  serve("node" + std::to_string(node), "/write", req, res, [&](auto&, LogEntry& log) -> Reply {
    bool multipart = req.is_multipart_form_data();
    // A refused upload is still read to its end and thrown away, so that no unread body is left on
    // the connection. The library wants a different pair of callbacks for multipart bodies.
    auto drain = [&] {
      if (multipart)
        reader([](const httplib::MultipartFormData&) { return true; },
               [](const char*, size_t) { return true; });
      else
        reader([](const char*, size_t) { return true; });
    };
    auto fail = [&](int32_t c, int status) {
      drain();
      Reply r;
      r.status = status;
      auto w = std::make_unique<WriteResponse>();
      w->mutable_error()->set_code(c);
      r.ret = std::move(w);
      r.body = "";
      return r;
    };
    if (node == 0) return fail(code::kWrongNode, 404);
    std::optional<WriteRequest> m;
    if (auto raw = base64Decode(req.get_header_value("c"))) m = decodeMessage<WriteRequest>(*raw, log);
    else log.type = "!WriteRequest", log.fields = "header c missing or not Base64";
    if (!m) return fail(code::kBadRequest, 400);
    bool writeKey = false;
    auto t = findTicket(m->filetoken().taskid(), m->filetoken().signkey(), &writeKey);
    if (!t || !t->forWrite || writeKey) return fail(code::kBadTicket, 200);
    int32_t refused = code::kOk;
    {
      std::lock_guard tl(t->mu);
      // Testing and claiming happen under one lock, so of two uploads arriving together just one
      // sets writing. A fudNode of 0 means that query has not run yet.
      if (t->fudNode == 0 || t->written || t->writing) refused = code::kBadTicket;
      else if (t->fudNode != node) refused = code::kWrongNode;
      else t->writing = true;
    }
    if (refused != code::kOk) return fail(refused, 200);
    // Every failure from here on has to give the claim back, or a retry with the same ticket would
    // be refused.
    auto release = [&] {
      std::lock_guard tl(t->mu);
      t->writing = false;
    };
    if (!multipart) {
      release();
      return fail(code::kNoFilePart, 400);
    }
    // The random suffix keeps the name of a retry apart from that of an earlier attempt with the
    // same ticket.
    fs::path tmp = store_->tmpDir() / (t->taskId + "-" + randomHex(4));
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
      release();
      return fail(code::kBadRequest, 500);
    }
    Md5Stream md5;
    int64_t got = 0;
    bool inFile = false, sawFile = false, ioError = false;
    bool ok = reader(
        [&](const httplib::MultipartFormData& part) {
          // The data callback is not told which part it receives, so inFile carries that over. A
          // second part named "file" is skipped like the other parts.
          inFile = part.name == "file" && !sawFile;
          if (inFile) sawFile = true;
          return true;
        },
        [&](const char* data, size_t len) {
          if (!inFile) return true;
          got += static_cast<int64_t>(len);
          // The count runs on but nothing more is stored: with a size of 10 and two chunks of 8,
          // got ends at 16 and just the first chunk is on disk.
          if (got > t->size || ioError) return true;  // read on, answer the mismatch at the end
          md5.update(data, len);
          size_t done = 0;
          while (done < len) {
            // A write may take fewer bytes than asked for, so the loop goes on with the rest.
            ssize_t n = ::write(fd, data + done, len - done);
            if (n <= 0) {
              ioError = true;
              break;
            }
            done += static_cast<size_t>(n);
          }
          return true;
        });
    // Flushes the data to disk before the upload is reported as done.
    if (ok && !ioError) ::fsync(fd);
    ::close(fd);
    std::error_code ec;
    // Unlike fail it does not drain, because the reader has already run; instead it removes the
    // temporary file and gives the claim back.
    auto reject = [&](int32_t c, int status) {
      fs::remove(tmp, ec);
      release();
      Reply r;
      r.status = status;
      auto w = std::make_unique<WriteResponse>();
      w->mutable_error()->set_code(c);
      r.ret = std::move(w);
      return r;
    };
    if (!ok) return reject(code::kBadRequest, 400);
    if (ioError) return reject(code::kBadRequest, 500);
    if (!sawFile) return reject(code::kNoFilePart, 400);
    // An empty file passes with got and size both 0, as long as the "file" part was there, which
    // is why sawFile is tested separately.
    if (got != t->size) return reject(code::kSizeMismatch, 200);
    store_->addTransfer(t->account, got);
    auto out = std::make_unique<WriteResponse>();
    {
      // The ticket takes over the temporary file here, and from now on dropTicket removes it. All
      // fields are set before tokenOf, which copies the new key, the hash and the site into the
      // answer.
      std::lock_guard tl(t->mu);
      t->writing = false;
      t->written = true;
      t->tmpPath = tmp.string();
      t->bodyHash = md5.finishHex();
      t->writeKey = randomHex(16);
      // Reading the body back counts from where it is now stored.
      t->site = node;
      out->mutable_error()->set_code(code::kOk);
      *out->mutable_filetoken() = tokenOf(*t, true);
      out->set_blockend(got);
    }
    Reply r;
    r.ret = std::move(out);
    r.body = "";
    return r;
  });
}

// Kind 51 is at most 960 pixels on its longer side, the other kinds 144. Results are cached under
// the body's name and the kind, so removeBodies has to know the same names.
std::string Service::thumbnail(const Item& file, int kind) {
  int side = kind == 51 ? 960 : 144;
  fs::path cached = store_->thumbDir() / (file.body + "-" + std::to_string(kind) + ".jpg");
  {
    std::ifstream in(cached, std::ios::binary);
    if (in) return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::optional<std::string> jpeg;
  // Files kept as old blocks or without a body are not decoded and get the placeholder.
  if (file.oldBlocks == 0 && !file.body.empty()) jpeg = scaledJpeg(store_->bodyPath(file.body), side);
  // The placeholder is not cached, so the next request tries the picture again.
  if (!jpeg) return placeholderJpeg(side == 144 ? 72 : 240);
  writeFileAtomically(cached, *jpeg);
  return *jpeg;
}

Service::Reply Service::read(int node, const httplib::Request& req, LogEntry& log) {
  // A POST carries the request in its header, unless it is a direct-open
  // address posted as it stands (a viewer's preview fetch): then in the query.
  std::string c = req.method == "GET" || !req.has_header("c") ? rawParam(req, "c") : req.get_header_value("c");
  // Gives the code twice: as a message for the reply header, and as plain text in the body.
  auto fail = [](int32_t cd, int status) {
    Reply r;
    r.status = status;
    auto m = std::make_unique<ReadResponse>();
    m->mutable_error()->set_code(cd);
    r.ret = std::move(m);
    r.body = "error " + std::to_string(cd) + "\n";
    r.contentType = "text/plain";
    return r;
  };
  if (node == 0) return fail(code::kWrongNode, 404);
  std::optional<ReadRequest> m;
  if (auto raw = base64Decode(c)) m = decodeMessage<ReadRequest>(*raw, log);
  else log.type = "!ReadRequest", log.fields = "c missing or not Base64";
  if (!m) return fail(code::kBadRequest, 400);
  auto t = findTicket(m->filetoken().taskid(), m->filetoken().signkey(), nullptr);
  // Which key matched does not matter here, because a second key is created by write alone and
  // write tickets are refused.
  if (!t || t->forWrite) return fail(code::kBadTicket, 403);
  // A download node, if set, takes the place of the site where the file is stored. Tickets for
  // old-format files are refused on this route; block serves those by key.
  int wanted = t->download ? *t->download : t->site;
  if (node != wanted || t->oldFormat) return fail(code::kWrongNode, 404);
  auto file = store_->itemById(t->item);
  // The item is looked up again because it may have changed since the ticket was issued.
  if (!file || file->isDir || file->account != t->account) return fail(code::kNotFound, 404);
  int thumb = m->has_thumb() ? m->thumb() : 0;
  if (thumb != 0 && thumb != 1 && thumb != 51 && thumb != 61) return fail(code::kBadThumb, 400);
  Reply r;
  auto ret = std::make_unique<ReadResponse>();
  ret->mutable_error()->set_code(code::kOk);
  *ret->mutable_filetoken() = tokenOf(*t, false);
  r.ret = std::move(ret);
  // send streams the file from its path later, so the transfer is counted here with the full size,
  // whether or not the client reads to the end. Thumbnails are not counted.
  if (thumb == 0) {
    r.filePath = store_->bodyPath(file->body).string();
    r.fileOffset = 0;
    r.fileLength = file->size;
    r.contentType = contentTypeFor(file->name);
    store_->addTransfer(t->account, file->size);
  } else {
    r.body = thumbnail(*file, thumb);
    r.contentType = "image/jpeg";
  }
  return r;
}

// Serves one slice of an old-format file. The block key alone selects the file; neither ticket nor
// session is asked for.
Service::Reply Service::block(const std::string& key, int index, const httplib::Request&, LogEntry& log) {
  log.type = "";
  auto file = store_->findByBlockKey(key);
  Reply r;
  r.contentType = "text/plain";
  // A file without old blocks has a count of 0, so every index fails here and the division below
  // cannot be by zero.
  if (!file || index < 0 || index >= file->oldBlocks) {
    r.status = 404;
    r.body = "no such block\n";
    return r;
  }
  int64_t n = file->oldBlocks;
  // Multiplying before dividing makes the slices meet without gap or overlap: 10 bytes in 3 blocks
  // give 0-3, 3-6 and 6-10, with the remainder in the last.
  int64_t from = file->size * index / n, to = file->size * (index + 1) / n;
  r.filePath = store_->bodyPath(file->body).string();
  r.fileOffset = from;
  r.fileLength = to - from;
  r.contentType = "application/octet-stream";
  store_->addTransfer(file->account, to - from);
  return r;
}

// ---------------------------------------------------------------------------
// Version file, registration, feedback

Service::Reply Service::version(const httplib::Request&, LogEntry&) {
  Reply r;
  // The text is copied under the lock, so a change made meanwhile cannot mix into the answer.
  std::lock_guard lock(miscMu_);
  r.body = versionXml_;
  r.contentType = "text/xml; charset=utf-8";
  return r;
}

// The result stands in the body as "a:CODE,b" and the HTTP status is not changed by a refusal. The
// first failed check decides the code: -6 for the number, -7 for the passwords, -3 when the
// account cannot be created.
Service::Reply Service::registerAccount(const httplib::Request& req, LogEntry& log) {
  std::string mobile = req.get_param_value("mobile");
  std::string password = req.get_param_value("password");
  std::string repassword = req.get_param_value("repassword");
  log.type = "form";
  // Passwords are logged as stars, but an empty one stays visible as empty.
  log.fields = "mobile=" + mobile + " password=" + (password.empty() ? "" : "***") +
               " repassword=" + (repassword.empty() ? "" : "***");
  // The account is created as the last link of the chain below, so bad input does not reach the
  // store. It is given the Base64 of the password's MD5, the form that login compares with.
  int c = 0;
  bool digits = mobile.size() == 11;
  for (char ch : mobile) digits = digits && ch >= '0' && ch <= '9';
  if (!digits) c = -6;
  else if (password.size() < 6 || password != repassword) c = -7;
  else if (!store_->createAccount(mobile, base64Encode(md5Raw(password)), 20, opt_.defaultSpace)) c = -3;
  Reply r;
  r.body = "a:" + std::to_string(c) + ",b";
  r.contentType = "text/plain";
  log.code = c;
  return r;
}

// Splits the query by hand, which keeps the pairs in the order sent, repeated names included. "+"
// is left as it is.
Service::Reply Service::feedback(const httplib::Request& req, LogEntry& log) {
  std::vector<std::pair<std::string, std::string>> pairs;
  std::string q = rawQuery(req);
  size_t pos = 0;
  while (pos <= q.size() && !q.empty()) {
    size_t amp = q.find('&', pos);
    if (amp == std::string::npos) amp = q.size();
    std::string part = q.substr(pos, amp - pos);
    size_t eq = part.find('=');
    // A part without "=" becomes a name with an empty value, since substr up to npos takes the
    // whole part.
    std::string k = httplib::detail::decode_url(part.substr(0, eq), false);
    std::string v = eq == std::string::npos ? "" : httplib::detail::decode_url(part.substr(eq + 1), false);
    if (!part.empty()) pairs.emplace_back(k, v);
    pos = amp + 1;
  }
  log.type = "query";
  // Has to come before pairs is moved into feedback_ below.
  for (const auto& [k, v] : pairs) log.fields += (log.fields.empty() ? "" : " ") + k + "=" + v;
  {
    std::lock_guard lock(miscMu_);
    // After 1000 entries new ones are dropped, which bounds the memory; the sender still gets
    // "ok".
    if (feedback_.size() < 1000) feedback_.push_back(std::move(pairs));
  }
  Reply r;
  r.body = "ok\n";
  r.contentType = "text/plain";
  return r;
}

// Deletes bodies together with their cached thumbnails; files that do not exist are passed over
// without an exception.
void Service::removeBodies(const std::vector<std::string>& bodies) {
  for (const auto& b : bodies) {
    std::error_code ec;
    fs::remove(store_->bodyPath(b), ec);
    // These kinds must match the non-zero ones that read accepts, or cached pictures of a deleted
    // body would stay behind.
    for (int kind : {1, 51, 61}) fs::remove(store_->thumbDir() / (b + "-" + std::to_string(kind) + ".jpg"), ec);
  }
}

}  // namespace vond::testsvc
