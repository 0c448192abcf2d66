/*
 * Turns message objects into HTTP requests and HTTP replies back into message objects, so that a
 * test can act as a client of the service. A request body, or a ticket packed as Base64, goes to
 * an address asked of the TestService, and the reply is flattened into an Answer that needs no
 * live connection. An upload runs as openwrite on the file server, query on the ticket's node,
 * write on the node that query names, then close with the ticket from the write reply. A download
 * needs just a read ticket and readUrl. The Peer keeps no session, so callers pass it in their
 * messages.
 */
#pragma once
// A plain HTTP peer of the local stand-in for its tests: requests are built
// from the project's message classes and sent with cpp-httplib.
#include <openssl/evp.h>

#include <memory>
#include <string>

#include <httplib.h>

#include "appsvr.msg.h"
#include "fudsvr.msg.h"
#include "loginsvr.msg.h"
#include "tests/support/TestService.h"

namespace vond::test {

// Sent by loginPost, filePost, write and get; query goes without it.
inline constexpr const char* kUserAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1;  ios_vond)";

inline std::string base64(const std::string& bytes) {
  // Four characters for each started group of three bytes: 16 bytes give 4 * ((16 + 2) / 3) = 24.
  // EVP_EncodeBlock also writes a closing zero, which lands on the string's own terminator.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

inline std::string unbase64(const std::string& text) {
  std::string out(text.size() / 4 * 3 + 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  // Bad Base64 comes out as an empty string, the same as empty input, so callers notice it when
  // the message fails to parse.
  if (n < 0) return "";
  // EVP_DecodeBlock counts padding as decoded zero bytes. "QQ==" reports 3 bytes, and taking off
  // the two "=" leaves the single byte "A".
  size_t pad = 0;
  if (!text.empty() && text.back() == '=') ++pad;
  if (text.size() > 1 && text[text.size() - 2] == '=') ++pad;
  out.resize(static_cast<size_t>(n) - pad);
  return out;
}

// The login message carries the Base64 text of the raw 16-byte MD5, not its hex form, so the
// result has 24 characters. An empty password still yields a digest.
inline std::string passwordDigest(const std::string& password) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(password.data(), password.size(), md, &len, EVP_md5(), nullptr);
  return base64(std::string(reinterpret_cast<char*>(md), len));
}

inline std::string urlEncode(const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // The unsigned type matters: a negative char would be out of range for isalnum and would index
  // before the start of hex. A "+" (0x2B) becomes "%2B", which keeps Base64 intact in a query
  // string.
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') out.push_back(static_cast<char>(c));
    else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

// "http://127.0.0.1:P/x" -> {"http://127.0.0.1:P", "/x"}
inline std::pair<std::string, std::string> splitUrl(const std::string& url) {
  // The search starts behind "://" so that the slashes of the scheme are not taken for the start
  // of the path.
  size_t slash = url.find('/', url.find("://") + 3);
  if (slash == std::string::npos) return {url, ""};
  return {url.substr(0, slash), url.substr(slash)};
}

// Holds copies of the reply's parts, so it outlives the client and the httplib::Result. When ok is
// false, status stays 0 and error tells what failed in transport.
struct Answer {
  bool ok = false;  // an HTTP answer arrived
  httplib::Error error = httplib::Error::Unknown;
  int status = 0;
  std::string body;
  httplib::Headers headers;
  // A missing header and an empty one both give ""; hasHeader tells them apart.
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? "" : it->second;
  }
  bool hasHeader(const std::string& name) const { return headers.count(name) > 0; }
};

inline Answer toAnswer(const httplib::Result& r) {
  Answer a;
  a.error = r.error();
  // Without a response there is nothing behind r->, so the copying below must wait for this check.
  if (!r) return a;
  a.ok = true;
  a.status = r->status;
  a.body = r->body;
  a.headers = r->headers;
  return a;
}

class Peer {
 public:
  explicit Peer(TestService& svc) : svc_(svc) {}

  // Returns a client for scheme, host and port alone; callers put the path prefix from splitUrl in
  // front of each request path.
  httplib::Client http(const std::string& base) const {
    httplib::Client c(base);
    c.set_connection_timeout(10, 0);
    c.set_read_timeout(60, 0);
    c.set_write_timeout(60, 0);
    return c;
  }

  Answer loginPost(const std::string& path, const std::string& body) const {
    // The port is the text after the last colon of the login address. SSLClient takes host and
    // port apart, unlike the plain client.
    httplib::SSLClient c("127.0.0.1", std::stoi(svc_.loginUrl().substr(svc_.loginUrl().rfind(':') + 1)));
    // Verification is on, so the handshake succeeds just when the service's certificate checks out
    // against its own CA file.
    c.set_ca_cert_path(svc_.caFile().c_str());
    c.enable_server_certificate_verification(true);
    c.set_connection_timeout(10, 0);
    c.set_read_timeout(30, 0);
    return toAnswer(c.Post(path.c_str(), {{"User-Agent", kUserAgent}}, body, ""));
  }

  Answer filePost(const std::string& op, const std::string& body) const {
    auto [base, prefix] = splitUrl(svc_.fileUrl());
    // The prefix is part of the file server's address: with "/3" and op "/list" the request goes
    // to "/3/list".
    auto c = http(base);
    return toAnswer(c.Post((prefix + op).c_str(), {{"User-Agent", kUserAgent}}, body,
                           "application/x-www-form-urlencoded"));
  }

  template <class Resp, class Req>
  std::shared_ptr<const Resp> call(const std::string& op, const std::shared_ptr<const Req>& req,
                                   Answer* raw = nullptr) const {
    Answer a = filePost(op, req->data());
    // Filled before the checks, so a caller can still look at the status or body when the result
    // is null.
    if (raw) *raw = a;
    // Null means no usable reply. A refusal by the service arrives as a parsed message with a
    // nonzero error code, so callers check both.
    if (!a.ok || a.status != 200 || a.body.empty()) return nullptr;
    return Resp::tryParseFromData(a.body);
  }

  std::shared_ptr<const LoginResponse> login(const std::string& user, const std::string& password,
                                             Answer* raw = nullptr) const {
    auto req = LoginRequest::builder()
                   .setEmail(user)
                   .setPassword(passwordDigest(password))
                   .setType(3)
                   .setDeviceId("test-device")
                   .setCid("55885")
                   .build();
    Answer a = loginPost("/login", req->data());
    if (raw) *raw = a;
    if (!a.ok || a.status != 200) return nullptr;
    return LoginResponse::tryParseFromData(a.body);
  }

  // Returns "" for a failed exchange and for a refused login alike; use login when the error code
  // matters.
  std::string session(const std::string& user, const std::string& password) const {
    auto r = login(user, password);
    return r && r->error()->code() == 0 ? r->sessionId() : "";
  }

  Answer query(int node, const std::shared_ptr<const FileToken>& ticket) const {
    auto [base, prefix] = splitUrl(svc_.nodeUrl(node));
    auto req = QueryRequest::builder().setFileToken(ticket).build();
    auto c = http(base);
    // The ticket travels in a header, where Base64 needs no URL escaping, and the body is empty.
    return toAnswer(c.Post((prefix + "/query").c_str(), {{"c", base64(req->data())}}, "",
                           "application/x-www-form-urlencoded"));
  }

  // Multipart write of `size` bytes produced by `fill(offset, buf, len)`, never whole in memory.
  template <class Fill>
  Answer write(int node, const std::shared_ptr<const FileToken>& ticket, const std::string& name,
               int64_t size, Fill fill) const {
    auto [base, prefix] = splitUrl(svc_.nodeUrl(node));
    auto req = WriteRequest::builder().setFileToken(ticket).build();
    auto c = http(base);
    httplib::MultipartFormDataProviderItems items;
    items.push_back({"file",
                     [size, fill](size_t offset, httplib::DataSink& sink) {
                       // httplib keeps asking with growing offsets until done() is called. A size
                       // of 0 ends at the first call without running fill.
                       if (static_cast<int64_t>(offset) >= size) {
                         sink.done();
                         return true;
                       }
                       // At most 256 KiB are held at a time, so 100 MiB go out in at least 400
                       // steps. The last piece is cut to what remains.
                       std::string buf(std::min<int64_t>(256 * 1024, size - static_cast<int64_t>(offset)), '\0');
                       fill(static_cast<int64_t>(offset), buf.data(), buf.size());
                       return sink.write(buf.data(), buf.size());
                     },
                     name, "application/octet-stream"});
    return toAnswer(c.Post((prefix + "/write").c_str(),
                           {{"c", base64(req->data())}, {"User-Agent", kUserAgent}},
                           httplib::MultipartFormDataItems{}, items));
  }

  Answer writeBytes(int node, const std::shared_ptr<const FileToken>& ticket, const std::string& name,
                    const std::string& bytes) const {
    return write(node, ticket, name, static_cast<int64_t>(bytes.size()),
                 [&bytes](int64_t off, char* buf, size_t len) { std::memcpy(buf, bytes.data() + off, len); });
  }

  std::string readUrl(const std::shared_ptr<const FileToken>& ticket, int thumb = -1) const {
    auto b = ReadRequest::builder();
    b.setFileToken(ticket);
    // Thumb 0 is a real value that is sent; a negative one leaves the field out of the message.
    if (thumb >= 0) b.setThumb(thumb);
    auto req = b.build();
    // The download node wins over the site node when the ticket names one.
    int node = ticket->hasDownloadId() ? ticket->downloadId() : ticket->siteId();
    return svc_.nodeUrl(node) + "/read?c=" + urlEncode(base64(req->data()));
  }

  Answer get(const std::string& url) const {
    auto [base, path] = splitUrl(url);
    auto c = http(base);
    return toAnswer(c.Get(path.c_str(), {{"User-Agent", kUserAgent}}));
  }

 private:
  TestService& svc_;
};

}  // namespace vond::test
