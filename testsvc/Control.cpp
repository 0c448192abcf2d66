// The control interface for tests, and the demo account.
#include <fstream>

#include "testsvc/Imaging.h"
#include "testsvc/ServiceInternal.h"

namespace vond::testsvc {
namespace fs = std::filesystem;

namespace {

void text(httplib::Response& r, int status, const std::string& body) {
  r.status = status;
  r.set_content(body, "text/plain; charset=utf-8");
}

// Gives a number only when the whole value parses: "12x" stops after 2 of 3 characters and is
// refused. An empty, non-numeric or overflowing value makes stoll throw, which also ends as
// nullopt. Callers therefore cannot tell a malformed parameter from an absent one and use their
// default for both.
std::optional<int64_t> intParam(const httplib::Request& q, const char* name) {
  if (!q.has_param(name)) return std::nullopt;
  try {
    size_t used = 0;
    std::string v = q.get_param_value(name);
    int64_t n = std::stoll(v, &used);
    if (used != v.size()) return std::nullopt;
    return n;
  } catch (...) {
    return std::nullopt;
  }
}

// unchecked=1: the name is kept as it stands ("..", "a/b"), as a service that
// does not check names would list it, so the client's handling can be tested.
bool uncheckedNameAllowed(const httplib::Request& q) { return q.get_param_value("unchecked") == "1"; }
bool isAnyName(const std::string& name) { return !name.empty() && name.find('\0') == std::string::npos; }

}  // namespace

// Stores the request body as a new file and returns its external id. On a refusal it returns an
// empty string and sets *error, whose text the caller turns into a status, so "exists" must keep
// its spelling. The body goes to disk first and the item is inserted last, so the store does not
// list a file whose content is incomplete.
std::string Service::addFileFromControl(int64_t account, int64_t parent, const std::string& name,
                                        const httplib::Request& req, const httplib::ContentReader& body,
                                        std::string* error) {
  // Reads the body and throws it away, so that a refused request leaves no unread bytes on a
  // connection that may carry another one. A multipart body needs the reader's two-callback form.
  auto drain = [&] {
    if (req.is_multipart_form_data())
      body([](const httplib::MultipartFormData&) { return true; }, [](const char*, size_t) { return true; });
    else
      body([](const char*, size_t) { return true; });
  };
  // The comma expression runs drain, sets the error and then returns the empty string. The
  // unchecked flag widens the accepted names but still excludes an empty one or one with a zero
  // byte.
  if (!isAcceptableName(name) && !(uncheckedNameAllowed(req) && isAnyName(name)))
    return drain(), *error = "bad name", "";
  if (store_->childByName(account, parent, name)) return drain(), *error = "exists", "";
  if (req.is_multipart_form_data()) return drain(), *error = "send the content as the plain body", "";
  Item f;
  f.account = account;
  f.parent = parent;
  f.name = name;
  f.body = store_->newBodyName();
  fs::path dest = store_->bodyPath(f.body);
  fs::path part = dest;
  // Written under a temporary name, so the final name appears only once the body is complete.
  part += ".part";
  Md5Stream md5;
  int64_t size = 0;
  {
    // Streamed to disk, so large files need no memory of their size.
    std::ofstream out(part, std::ios::binary);
    // Hash and size are taken from the same pieces that are written, which saves a second pass
    // over the file. Returning false on a failed write stops the reader.
    bool ok = body([&](const char* d, size_t n) {
      out.write(d, static_cast<std::streamsize>(n));
      md5.update(d, n);
      size += static_cast<int64_t>(n);
      return static_cast<bool>(out);
    });
    // Pushes buffered bytes out now, so that a full disk is seen by the check below and not lost
    // when the stream closes.
    out.flush();
    if (!ok || !out) {
      out.close();
      // With an error code the removal cannot throw, and the caller still gets "cannot write".
      std::error_code ec;
      fs::remove(part, ec);
      return *error = "cannot write", "";
    }
  }
  // The stream was closed at the end of the block above, so the file is complete when it takes its
  // final name.
  fs::rename(part, dest);
  f.size = size;
  f.hash = md5.finishHex();
  f.prop = isPictureName(name) ? 0x100 : 0;
  // Replaces the whole value, including the picture bit set above: prop=0 on a .jpg name gives 0
  // if that name counts as a picture.
  if (auto p = intParam(req, "prop")) f.prop = static_cast<int32_t>(*p);
  if (auto t = intParam(req, "optime"); t && *t > 0) f.opTime = *t;
  f.site = 1;
  // Values outside 1 to the number of nodes are ignored and site stays 1. The download node below
  // also accepts 0.
  if (auto s = intParam(req, "site"); s && *s >= 1 && *s <= opt_.nodes) f.site = static_cast<int32_t>(*s);
  if (auto d = intParam(req, "download"); d && *d >= 0 && *d <= opt_.nodes) f.download = static_cast<int32_t>(*d);
  if (auto o = intParam(req, "old"); o && *o > 0) {
    // Capped at 1000, so old=5000 gives 1000 blocks. The random key is what names the blocks in
    // their addresses.
    f.oldBlocks = static_cast<int32_t>(std::min<int64_t>(*o, 1000));
    f.blockKey = randomHex(16);
  }
  return store_->insertFile(f).externalId();
}

// Registers the handlers under /control. Each answers in plain text, with a 4xx status when a
// parameter or a named thing is missing. The two helper lambdas are captured by value, because the
// handlers run after this function has returned.
void Service::routeControl(httplib::Server& s) {
  auto accountOf = [this](const httplib::Request& q, const char* param) -> std::optional<Account> {
    return store_->account(q.get_param_value(param));
  };
  auto folderOf = [this](int64_t account, const std::string& ref) -> std::optional<Item> {
    // A reference that begins with "/" is looked up as a path, anything else as an external id. A
    // file found either way is refused, since callers want a parent folder.
    std::optional<Item> it = !ref.empty() && ref[0] == '/' ? store_->findByPath(account, ref)
                                                          : store_->item(account, ref);
    if (!it || !it->isDir) return std::nullopt;
    return it;
  };

  s.Get("/control/ping", [](const httplib::Request&, httplib::Response& r) { text(r, 200, "ok\n"); });
  s.Post("/control/account", [this](const httplib::Request& q, httplib::Response& r) {
    std::string name = q.get_param_value("name");
    // The name must be non-empty, while the password need only be present and may be empty.
    if (name.empty() || !q.has_param("password")) return text(r, 400, "name and password needed\n");
    int32_t status = static_cast<int32_t>(intParam(q, "status").value_or(20));
    int64_t space = intParam(q, "space").value_or(opt_.defaultSpace);
    // The password is kept as the base64 text of its raw MD5. seedDemo builds it the same way, and
    // the two must agree.
    auto id = store_->createAccount(name, base64Encode(md5Raw(q.get_param_value("password"))), status, space);
    if (!id) return text(r, 409, "exists\n");
    text(r, 200, "ok\n");
  });
  s.Post("/control/status", [this](const httplib::Request& q, httplib::Response& r) {
    auto st = intParam(q, "status");
    // A missing or malformed status gets the same 404 as an unknown name.
    if (!st || !store_->setAccountStatus(q.get_param_value("name"), static_cast<int32_t>(*st)))
      return text(r, 404, "no such account\n");
    text(r, 200, "ok\n");
  });
  s.Post("/control/session", [this, accountOf](const httplib::Request& q, httplib::Response& r) {
    auto a = accountOf(q, "name");
    if (!a) return text(r, 404, "no such account\n");
    text(r, 200, store_->newSession(a->id, opt_.sessionTtlSeconds * 1000) + "\n");
  });
  s.Post("/control/expire", [this, accountOf](const httplib::Request& q, httplib::Response& r) {
    auto a = accountOf(q, "name");
    if (!a) return text(r, 404, "no such account\n");
    text(r, 200, std::to_string(store_->expireSessions(a->id)) + "\n");
  });
  s.Post("/control/folder", [this, accountOf, folderOf](const httplib::Request& q, httplib::Response& r) {
    auto a = accountOf(q, "account");
    if (!a) return text(r, 404, "no such account\n");
    auto dir = folderOf(a->id, q.get_param_value("parent"));
    if (!dir) return text(r, 404, "no such folder\n");
    std::string name = q.get_param_value("name");
    if (!isAcceptableName(name) && !(uncheckedNameAllowed(q) && isAnyName(name))) return text(r, 400, "bad name\n");
    if (store_->childByName(a->id, dir->id, name)) return text(r, 409, "exists\n");
    text(r, 200, store_->insertFolder(a->id, dir->id, name).externalId() + "\n");
  });
  s.Post("/control/file", [this, accountOf, folderOf](const httplib::Request& q, httplib::Response& r,
                                                      const httplib::ContentReader& body) {
    auto a = accountOf(q, "account");
    // Without an account the folder is empty too, so the single test below catches both cases and
    // the message then tells them apart.
    auto dir = a ? folderOf(a->id, q.get_param_value("parent")) : std::nullopt;
    // addFileFromControl is not reached on this path, so the body is drained here.
    if (!dir) {
      if (q.is_multipart_form_data())
        body([](const httplib::MultipartFormData&) { return true; }, [](const char*, size_t) { return true; });
      else
        body([](const char*, size_t) { return true; });
      return text(r, 404, a ? "no such folder\n" : "no such account\n");
    }
    std::string error;
    std::string id = addFileFromControl(a->id, dir->id, q.get_param_value("name"), q, body, &error);
    // An empty id marks failure. A name already taken answers 409; the other errors, a failed
    // write among them, answer 400.
    if (id.empty()) return text(r, error == "exists" ? 409 : 400, error + "\n");
    text(r, 200, id + "\n");
  });
  s.Get("/control/find", [this, accountOf](const httplib::Request& q, httplib::Response& r) {
    auto a = accountOf(q, "account");
    if (!a) return text(r, 404, "no such account\n");
    auto it = store_->findByPath(a->id, q.get_param_value("path"));
    if (!it) return text(r, 404, "not found\n");
    text(r, 200, it->externalId() + "\n");
  });
  s.Get("/control/info", [this, accountOf](const httplib::Request& q, httplib::Response& r) {
    auto a = accountOf(q, "name");
    if (!a) return text(r, 404, "no such account\n");
    text(r, 200,
         "status=" + std::to_string(a->status) + "\nused=" + std::to_string(store_->usedSpace(a->id)) +
             "\ntotal=" + std::to_string(a->totalSpace) + "\ntransfer=" + std::to_string(a->usedTransfer) +
             "\nfiles=" + std::to_string(store_->fileCount(a->id)) +
             "\nfolders=" + std::to_string(store_->dirCount(a->id)) + "\n");
  });
  s.Post("/control/fault", [this](const httplib::Request& q, httplib::Response& r) {
    auto kind = faultKindFromName(q.get_param_value("kind"));
    std::string path = q.get_param_value("path");
    if (!kind || path.empty() || path[0] != '/') return text(r, 400, "path and kind needed\n");
    Fault f;
    f.kind = *kind;
    f.value = intParam(q, "value").value_or(0);
    f.text = q.get_param_value("text");
    // Kept between 1 and 1000000, so count=0 still injects the fault once. FaultTable would drop
    // an entry with nothing remaining.
    f.remaining = static_cast<int>(std::clamp<int64_t>(intParam(q, "count").value_or(1), 1, 1000000));
    faults_.add(path, f);
    text(r, 200, "ok\n");
  });
  s.Post("/control/faults/clear", [this](const httplib::Request&, httplib::Response& r) {
    faults_.clear();
    text(r, 200, "ok\n");
  });
  s.Get("/control/log", [this](const httplib::Request&, httplib::Response& r) { text(r, 200, log_.text()); });
  s.Post("/control/log/clear", [this](const httplib::Request&, httplib::Response& r) {
    log_.clear();
    text(r, 200, "ok\n");
  });
  s.Post("/control/version", [this](const httplib::Request& q, httplib::Response& r) {
    // The handlers may run on several threads; this mutex guards both the version text and the
    // feedback list.
    std::lock_guard lock(miscMu_);
    versionXml_ = q.body;
    text(r, 200, "ok\n");
  });
  s.Get("/control/feedback", [this](const httplib::Request&, httplib::Response& r) {
    std::string out;
    std::lock_guard lock(miscMu_);
    for (const auto& pairs : feedback_) {
      std::string line;
      // One line per feedback, with its pairs joined by tabs: a=1 and b=2 give "a=1", a tab, then
      // "b=2". Keys and values are escaped separately, before the separators are added.
      for (const auto& [k, v] : pairs) line += (line.empty() ? "" : "\t") + escapeField(k) + "=" + escapeField(v);
      out += line + "\n";
    }
    text(r, 200, out);
  });
}

// Does nothing when the account exists, so a repeated start neither duplicates the files nor
// undoes changes made to them.
void Service::seedDemo(const std::string& user, const std::string& password) {
  if (store_->account(user)) return;
  auto id = store_->createAccount(user, base64Encode(md5Raw(password)), 20, opt_.defaultSpace);
  if (!id) return;
  // Adds one file from memory. A missing folder or a failed write skips that file without a
  // message, and the item is inserted only after its body is on disk.
  auto add = [&](const std::string& folder, const std::string& name, const std::string& bytes,
                 int oldBlocks = 0) {
    auto dir = store_->findByPath(*id, folder);
    if (!dir) return;
    Item f;
    f.account = *id;
    f.parent = dir->id;
    f.name = name;
    f.size = static_cast<int64_t>(bytes.size());
    f.hash = hexLower(md5Raw(bytes));
    f.body = store_->newBodyName();
    f.prop = isPictureName(name) ? 0x100 : 0;
    // Spreads the files over the nodes by name, within 1 to the number of nodes. With 3 nodes, a
    // hash of 7 leaves 1 and gives site 2.
    f.site = static_cast<int32_t>(std::hash<std::string>{}(name) % opt_.nodes) + 1;
    if (oldBlocks > 0) {
      f.oldBlocks = oldBlocks;
      f.blockKey = randomHex(16);
    }
    if (writeFileAtomically(store_->bodyPath(f.body), bytes)) store_->insertFile(f);
  };
  auto root = store_->root(*id);
  // Relies on a new account already having /document and /picture, as the results are used without
  // a check. The subfolders must come before the add calls that fill them, because add skips a
  // folder it cannot find.
  store_->insertFolder(*id, store_->findByPath(*id, "/document")->id, "Projects");
  store_->insertFolder(*id, store_->findByPath(*id, "/picture")->id, "Holiday");
  add("/picture", "sunrise.jpg", sampleJpeg(1600, 1200, 1));
  add("/picture", "harbour.jpg", sampleJpeg(1200, 1600, 2));
  add("/picture/Holiday", "beach.jpg", sampleJpeg(1024, 768, 3));
  add("/document", "readme.txt", "This account lives in the local stand-in of the service.\n");
  add("/document/Projects", "plan.txt", "1. Upload\n2. Download\n3. Share\n");
  // The last argument stores it as an old-format file of one block, which openread answers with
  // block addresses.
  add("/file", "archive-old.txt", "Kept in the old block format, in one block.\n", 1);
  add("/music", "tone.mp3", std::string(4096, '\x55'));
  (void)root;
}

}  // namespace vond::testsvc
