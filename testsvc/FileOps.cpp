// The file server (under "/3") and the web endpoints beside it.
#include <filesystem>

#include "testsvc/ServiceInternal.h"

namespace vond::testsvc {
namespace fs = std::filesystem;

namespace {

// Everything a file-server handler needs about the account it acts for.
struct Ctx {
  Store& store;
  int64_t account = 0;
  // Lets info and the ticket code show the root as "/" where a parent id is expected.
  int64_t rootId = 0;

  // Builds the reply form of an item as it stands now; servertime is the moment of the call, not a
  // stored value.
  FileInfo3 info(const Item& it) const {
    FileInfo3 f;
    f.set_id(it.externalId());
    // The root has parent 0 and gets no parentid at all. A direct child of the root gets "/", and
    // anything deeper gets its parent's number as text.
    if (it.parent != 0) f.set_parentid(it.parent == rootId ? "/" : std::to_string(it.parent));
    f.set_hash(it.hash);
    f.set_name(it.name);
    // For a folder the size field carries the number of its direct children, so a folder with two
    // files reports 2 whatever their sizes. It costs one store query per folder listed.
    f.set_fsize(it.isDir ? static_cast<int64_t>(store.children(account, it.id).size()) : it.size);
    f.set_type(it.isDir ? "d" : "f");
    f.set_modifytime(it.modifyTime);
    f.set_optime(it.opTime);
    f.set_prop(it.prop);
    f.set_createtime(it.createTime);
    f.set_servertime(nowMs());
    return f;
  }

  // Space and counts are read afresh on each call, so a handler that changes the store must call
  // this afterwards for the reply to show the change. An account that is gone gives totals of 0.
  // One stored total fills four of the fields.
  UserInfo3 user() const {
    UserInfo3 u;
    auto a = store.account(account);
    int64_t total = a ? a->totalSpace : 0;
    u.set_totalpersistspace(total);
    u.set_usedpersistspace(store.usedSpace(account));
    u.set_totaltransferspace(total);
    u.set_usedtransferspace(a ? a->usedTransfer : 0);
    u.set_basespace(total);
    u.set_visablepresistspace(total);
    u.set_totalfilecount(store.fileCount(account));
    u.set_totaldircount(store.dirCount(account));
    return u;
  }

  // Searches within this account and treats a file like a missing item, so handlers need a single
  // check for a usable folder.
  std::optional<Item> folder(const std::string& id) const {
    auto it = store.item(account, id);
    if (!it || !it->isDir) return std::nullopt;
    return it;
  }
};

}  // namespace

// Registers one POST route per operation under /3, and three web endpoints beside them. A name
// added to this list also needs a branch in fileOp; without one its requests end in the 404 there.
void Service::routeFile(httplib::Server& s) {
  static const char* const kOps[] = {"getspace", "delete", "rename", "mkdir", "move", "copy",
                                     "info", "list", "addlink", "savelinkfile", "cancellink",
                                     "passwdlink", "openthumbs", "openread", "openwrite", "closefile"};
  for (const char* op : kOps) {
    std::string name = op;
    // The name is captured by value because the handler outlives this loop. serve gets the path
    // without the "/3" prefix.
    s.Post("/3/" + name, [this, name](const httplib::Request& q, httplib::Response& r) {
      serve("file", "/" + name, q, r, [this, name](auto& req, auto& log) { return fileOp(name, req, log); });
    });
  }
  s.Get("/iphone/version.xml", [this](const httplib::Request& q, httplib::Response& r) {
    serve("web", "/iphone/version.xml", q, r, [this](auto& req, auto& log) { return version(req, log); });
  });
  s.Post("/register/mobile", [this](const httplib::Request& q, httplib::Response& r) {
    serve("web", "/register/mobile", q, r,
          [this](auto& req, auto& log) { return registerAccount(req, log); });
  });
  s.Get("/audit/phoneFeedback.action", [this](const httplib::Request& q, httplib::Response& r) {
    serve("web", "/audit/phoneFeedback.action", q, r,
          [this](auto& req, auto& log) { return feedback(req, log); });
  });
}

// Decodes the request T, checks its session and runs `body` with the account.
#define VOND_FILE_OP(ReqT, RespT, ...)                                                \
  do {                                                                                   \
    auto m = decodeMessage<ReqT>(req.body, log);                                         \
    if (!m) return errorReply<RespT>(code::kBadRequest, 400);                            \
    auto acct = store_->sessionAccount(m->sessionid());                                  \
    if (!acct) return errorReply<RespT>(code::kSessionInvalid);                          \
    auto root = store_->root(*acct);                                                     \
    if (!root) return errorReply<RespT>(code::kSessionInvalid);                          \
    Ctx ctx{*store_, *acct, root->id};                                                   \
    RespT out;                                                                           \
    out.mutable_error()->set_code(code::kOk);                                            \
    auto fail = [](int32_t c) { return errorReply<RespT>(c); };                          \
    (void)fail;                                                                          \
    __VA_ARGS__;                                                                         \
    return replyWith(std::move(out));                                                    \
  } while (0)

// Picks the operation by name. Each branch uses the macro above, which returns from the function
// itself: an undecodable body answers kBadRequest with HTTP 400, and an unknown session answers
// kSessionInvalid. The branch body then works with m as the request, ctx as the account and out as
// a reply already marked kOk, and leaves early through fail.
Service::Reply Service::fileOp(const std::string& op, const httplib::Request& req, LogEntry& log) {
  if (op == "getspace") {
    VOND_FILE_OP(GetSpaceRequest, GetSpaceResponse, { *out.mutable_user() = ctx.user(); });
  }
  if (op == "list") {
    // Returns the folder itself along with its direct children; deeper levels need their own
    // requests.
    VOND_FILE_OP(ListRequest, ListResponse, {
      auto dir = ctx.folder(m->folderid());
      if (!dir) return fail(code::kNotFound);
      *out.mutable_file() = ctx.info(*dir);
      for (const Item& it : store_->children(ctx.account, dir->id)) *out.add_filelist() = ctx.info(it);
      *out.mutable_user() = ctx.user();
    });
  }
  if (op == "info") {
    VOND_FILE_OP(InfoRequest, InfoResponse, {
      auto it = store_->item(ctx.account, m->fileid());
      if (!it) return fail(code::kNotFound);
      *out.mutable_file() = ctx.info(*it);
      *out.mutable_user() = ctx.user();
    });
  }
  if (op == "mkdir") {
    // Checks the parent first, then the name, then whether it is taken, so a request with several
    // problems reports the first of these.
    VOND_FILE_OP(MkDirRequest, MkDirResponse, {
      auto dir = ctx.folder(m->parentid());
      if (!dir) return fail(code::kNotFound);
      if (!isAcceptableName(m->foldername())) return fail(code::kBadName);
      if (auto old = store_->childByName(ctx.account, dir->id, m->foldername())) {
        // Built by hand because fail carries just a code, while this reply also returns the item
        // that holds the name.
        MkDirResponse e;
        e.mutable_error()->set_code(code::kExists);
        *e.mutable_existsfile() = ctx.info(*old);
        return replyWith(std::move(e));
      }
      Item made = store_->insertFolder(ctx.account, dir->id, m->foldername());
      *out.mutable_file() = ctx.info(made);
      *out.mutable_user() = ctx.user();
    });
  }
  if (op == "delete") {
    // The root, known by its parent of 0, cannot be deleted. The store drops the item first and
    // returns the bodies to delete, which are then removed from disk. The space figures are read
    // last and reflect the deletion.
    VOND_FILE_OP(DeleteRequest, DeleteResponse, {
      auto it = store_->item(ctx.account, m->fileid());
      if (!it) return fail(code::kNotFound);
      if (it->parent == 0) return fail(code::kForbidden);
      removeBodies(store_->remove(it->id));
      *out.mutable_user() = ctx.user();
    });
  }
  if (op == "rename") {
    // A name held by the item itself is no conflict, so renaming a file to its present name
    // succeeds. The item is read again for the reply, because the copy fetched at the start still
    // has the old name.
    VOND_FILE_OP(RenameRequest, RenameResponse, {
      auto it = store_->item(ctx.account, m->fileid());
      if (!it) return fail(code::kNotFound);
      if (it->parent == 0) return fail(code::kForbidden);
      if (!isAcceptableName(m->newname())) return fail(code::kBadName);
      auto other = store_->childByName(ctx.account, it->parent, m->newname());
      if (other && other->id != it->id) return fail(code::kExists);
      store_->rename(it->id, m->newname());
      *out.mutable_file() = ctx.info(*store_->itemById(it->id));
      *out.mutable_user() = ctx.user();
    });
  }
  if (op == "move" || op == "copy") {
    // Move and copy share their checks but have different message types. The two arguments are
    // null pointers that are never followed; they only carry the types into the lambda.
    auto run = [&](auto* reqTag, auto* respTag) -> Reply {
      using ReqT = std::remove_pointer_t<decltype(reqTag)>;
      using RespT = std::remove_pointer_t<decltype(respTag)>;
      // An item cannot go into itself or into a folder below it; otherwise a move would cut the
      // branch off from the root and a copy would contain its own target. A taken name is refused
      // unless the item itself holds it, so moving into the present parent passes.
      VOND_FILE_OP(ReqT, RespT, {
        auto it = store_->item(ctx.account, m->fileid());
        auto dest = ctx.folder(m->destparentid());
        if (!it || !dest) return fail(code::kNotFound);
        if (it->parent == 0) return fail(code::kForbidden);
        if (store_->isSameOrBelow(dest->id, it->id)) return fail(code::kIntoItself);
        auto other = store_->childByName(ctx.account, dest->id, it->name);
        if (other && other->id != it->id) return fail(code::kExists);
        std::optional<Item> result;
        if (op == "move") {
          store_->move(it->id, dest->id);
          result = store_->itemById(it->id);
        } else {
          // Only a copy needs room, since a move leaves the account's total as it is.
          auto a = store_->account(ctx.account);
          int64_t adds = 0;
          if (it->isDir) {
            // Walks the tree with an explicit stack and adds up file sizes; folders add nothing
            // themselves. A folder holding files of 300 and 200 bytes counts as 500.
            std::vector<Item> stack{*it};
            while (!stack.empty()) {
              Item cur = stack.back();
              stack.pop_back();
              if (!cur.isDir) adds += cur.size;
              for (auto& k : store_->children(ctx.account, cur.id)) stack.push_back(k);
            }
          } else {
            adds = it->size;
          }
          // Filling the space exactly is allowed: with 90 of 100 used, a copy of 10 passes and one
          // of 11 is refused. The check comes before the copy, so a refusal leaves nothing half
          // copied.
          if (a && store_->usedSpace(ctx.account) + adds > a->totalSpace) return fail(code::kNoSpace);
          result = store_->copy(it->id, ctx.account, dest->id);
        }
        if (!result) return fail(code::kNotFound);
        *out.mutable_file() = ctx.info(*result);
        *out.mutable_user() = ctx.user();
      });
    };
    if (op == "move") return run(static_cast<MoveRequest*>(nullptr), static_cast<MoveResponse*>(nullptr));
    return run(static_cast<CopyRequest*>(nullptr), static_cast<CopyResponse*>(nullptr));
  }
  if (op == "addlink") {
    // The root cannot be linked and gets kNotFound here, where the changing operations answer
    // kForbidden. The link is read back after it is added, so the password flag and the creation
    // time come from the stored record.
    VOND_FILE_OP(AddLinkRequest, AddLinkResponse, {
      auto it = store_->item(ctx.account, m->fileid());
      if (!it || it->parent == 0) return fail(code::kNotFound);
      std::string c = store_->addLink(ctx.account, it->id);
      auto l = store_->link(c);
      *out.mutable_file() = ctx.info(*it);
      *out.mutable_user() = ctx.user();
      UserLink* ul = out.mutable_link();
      *ul->mutable_file() = ctx.info(*it);
      ul->set_extracode(c);
      ul->set_ispasswd(l && !l->passwd.empty());
      ul->set_status(0);
      ul->set_createtime(l ? l->createTime : nowMs());
      ul->set_userid(std::to_string(ctx.account));
    });
  }
  if (op == "cancellink") {
    // An item without a link gives kNoLink, which keeps it apart from a missing item.
    VOND_FILE_OP(CancelLinkRequest, CancelLinkResponse, {
      auto it = store_->item(ctx.account, m->fileid());
      if (!it) return fail(code::kNotFound);
      if (!store_->removeLinksOf(it->id)) return fail(code::kNoLink);
      *out.mutable_file() = ctx.info(*it);
      *out.mutable_user() = ctx.user();
    });
  }
  if (op == "passwdlink") {
    // Needs an existing link and does not create one. An empty new password is reported as a link
    // without a password.
    VOND_FILE_OP(PasswdLinkRequest, PasswdLinkResponse, {
      auto it = store_->item(ctx.account, m->fileid());
      if (!it) return fail(code::kNotFound);
      if (!store_->setLinkPasswd(it->id, m->newpasswd())) return fail(code::kNoLink);
      auto l = store_->linkOf(it->id);
      *out.mutable_file() = ctx.info(*it);
      *out.mutable_user() = ctx.user();
      UserLink* ul = out.mutable_link();
      *ul->mutable_file() = ctx.info(*it);
      ul->set_extracode(l ? l->code : "");
      ul->set_ispasswd(!m->newpasswd().empty());
      ul->set_status(0);
      ul->set_userid(std::to_string(ctx.account));
    });
  }
  if (op == "savelinkfile") {
    // The source is found through the link code and not through the caller's account, so a file of
    // another account can be saved. A link whose item has gone counts as no link. Without a
    // parentid the copy goes into the caller's root, and an existing name there is refused.
    VOND_FILE_OP(SaveLinkFileRequest, SaveLinkFileResponse, {
      auto l = store_->link(m->extracode());
      if (!l) return fail(code::kNoLink);
      auto src = store_->itemById(l->item);
      if (!src) return fail(code::kNoLink);
      auto dest = m->has_parentid() ? ctx.folder(m->parentid()) : store_->root(ctx.account);
      if (!dest) return fail(code::kNotFound);
      if (store_->childByName(ctx.account, dest->id, src->name)) return fail(code::kExists);
      auto copy = store_->copy(src->id, ctx.account, dest->id);
      if (!copy) return fail(code::kNotFound);
      out.set_fileid(copy->externalId());
    });
  }
  if (op == "openthumbs") {
    VOND_FILE_OP(OpenThumbsRequest, OpenThumbsResponse, {
      for (const std::string& id : m->fileids()) {
        // One entry is added per requested id, in the same order, and before the lookup. A missing
        // file or a folder therefore marks its own entry as kNotFound and the rest are still
        // answered.
        OpenThumbResponse* e = out.add_openthumbresponses();
        auto it = store_->item(ctx.account, id);
        if (!it || it->isDir) {
          e->mutable_error()->set_code(code::kNotFound);
          continue;
        }
        // A ticket for reading. It takes over the item's details at this moment, and the token is
        // built from it.
        auto t = newTicket(ctx.account, false);
        t->item = it->id;
        t->parentExt = it->parent == ctx.rootId ? "/" : std::to_string(it->parent);
        t->name = it->name;
        t->size = it->size;
        t->site = it->site;
        t->download = it->download;
        t->prop = it->prop;
        t->clientHash = it->hash;
        e->mutable_error()->set_code(code::kOk);
        *e->mutable_filetoken() = tokenOf(*t, false);
        e->set_proxysiteid(it->site);
      }
    });
  }
  if (op == "openread") {
    // Opens a file for reading in one of two forms. An old-format file has a positive oldBlocks;
    // it gets one address per block, numbered from 0, with no download node and proxysiteid 0.
    // With 2 blocks the addresses end in /0 and /1. Other files get no block addresses and use
    // their own site and download node.
    VOND_FILE_OP(OpenReadRequest, OpenReadResponse, {
      auto it = store_->item(ctx.account, m->fileid());
      if (!it || it->isDir) return fail(code::kNotFound);
      auto t = newTicket(ctx.account, false);
      t->item = it->id;
      t->parentExt = it->parent == ctx.rootId ? "/" : std::to_string(it->parent);
      t->name = it->name;
      t->size = it->size;
      t->site = it->site;
      t->download = it->oldBlocks > 0 ? std::nullopt : it->download;
      t->oldFormat = it->oldBlocks > 0;
      t->prop = it->prop;
      t->clientHash = it->hash;
      *out.mutable_filetoken() = tokenOf(*t, false);
      for (int i = 0; i < it->oldBlocks; ++i)
        out.add_blockurls("http://127.0.0.1:" + std::to_string(nodePort_) + "/block/" + it->blockKey +
                          "/" + std::to_string(i));
      out.set_proxysiteid(t->oldFormat ? 0 : it->site);
    });
  }
  // Checks the target and issues a write ticket; the item itself normally appears at closefile.
  // The space check adds the full new size to what is used, without subtracting a file about to be
  // replaced.
  if (op == "openwrite") {
    // The node comes from the first four hex digits of the task id, so it stays within 1 to the
    // number of nodes. For example, 00ff is 255, and with 4 nodes the remainder 3 gives site 4.
    VOND_FILE_OP(OpenWriteRequest, OpenWriteResponse, {
      auto dir = ctx.folder(m->parentid());
      if (!dir) return fail(code::kNotFound);
      if (!isAcceptableName(m->filename())) return fail(code::kBadName);
      if (m->filesize() < 0) return fail(code::kBadRequest);
      if (auto old = store_->childByName(ctx.account, dir->id, m->filename())) {
        if (old->isDir) return fail(code::kFolderExists);
        // An equal size counts as the same file and is refused, whatever the hash. With 500 bytes
        // stored, an upload of 500 gives kExists, while one of 501 goes on and replaces the file.
        // closefile repeats this rule.
        if (old->size == m->filesize()) return fail(code::kExists);
      }
      auto a = store_->account(ctx.account);
      if (!a || store_->usedSpace(ctx.account) + m->filesize() > a->totalSpace) return fail(code::kNoSpace);
      auto t = newTicket(ctx.account, true);
      t->parent = dir->id;
      t->parentExt = dir->externalId();
      t->name = m->filename();
      t->size = m->filesize();
      t->clientHash = m->filehash();
      t->site = static_cast<int32_t>(std::stoul(t->taskId.substr(0, 4), nullptr, 16) % opt_.nodes) + 1;
      t->prop = isPictureName(t->name) ? 0x100 : 0;
      // A body the account already holds needs no transfer.
      if (!m->filehash().empty()) {
        // Both hash and size must match a file of this account. The new item then refers to the
        // same body on disk, so a body can belong to several items, and code that deletes one must
        // check for other users first.
        if (auto same = store_->findByHash(ctx.account, m->filehash(), m->filesize())) {
          Item f = *same;
          f.parent = dir->id;
          f.name = m->filename();
          // Cleared so that the new item does not carry the times of the file it was copied from.
          f.createTime = f.modifyTime = f.opTime = 0;
          if (auto old = store_->childByName(ctx.account, dir->id, f.name)) store_->replaceFile(old->id, f);
          else store_->insertFile(f);
          // Tells the client to skip the upload. A token is still returned, as in the ordinary
          // case.
          out.set_fileexists(1);
        }
      }
      if (!out.has_fileexists()) out.set_fileexists(0);
      *out.mutable_filetoken() = tokenOf(*t, false);
    });
  }
  // Ends a transfer. For a write it takes the temporary file out of the ticket under the ticket's
  // lock, drops the ticket, and then checks folder and name again, since either may have changed
  // since openwrite. Once tmpPath is cleared this function owns the file, so each way out below
  // must rename or remove it.
  if (op == "closefile") {
    // A finished write may also get a second node for downloads when there is more than one. This
    // happens if the first character of the hash, less '0', is even: '4' qualifies and '7' does
    // not; among letters 'b' does and 'a' does not. It is the node after the site, wrapping round,
    // so with 3 nodes site 1 gives 2 and site 3 gives 1.
    VOND_FILE_OP(CloseFileRequest, CloseFileResponse, {
      bool writeKey = false;
      auto t = findTicket(m->filetoken().taskid(), m->filetoken().signkey(), &writeKey);
      if (!t || t->account != ctx.account) return fail(code::kBadTicket);
      if (!t->forWrite) {
        // The file may have been deleted while it was being read. The close still succeeds, just
        // without the file in the reply.
        if (auto it = store_->itemById(t->item)) *out.mutable_file() = ctx.info(*it);
        *out.mutable_user() = ctx.user();
        return replyWith(std::move(out));
      }
      std::string tmp, hash;
      {
        std::lock_guard tl(t->mu);
        // Closing with the open ticket means the write never finished.
        if (!writeKey || !t->written || t->writing) return fail(code::kNotWritten);
        tmp = t->tmpPath;
        hash = t->bodyHash;
        t->tmpPath.clear();
      }
      dropTicket(t->taskId);
      std::error_code ec;
      auto dir = store_->itemById(t->parent);
      if (!dir || !dir->isDir) {
        // The error code keeps a failed removal from throwing, so the client gets the proper reply
        // code.
        fs::remove(tmp, ec);
        return fail(code::kNotFound);
      }
      auto old = store_->childByName(ctx.account, dir->id, t->name);
      if (old && old->isDir) {
        fs::remove(tmp, ec);
        return fail(code::kFolderExists);
      }
      if (old && old->size == t->size) {
        fs::remove(tmp, ec);
        // Built by hand so that the reply can carry the existing file with the error code. The
        // uploaded bytes have been discarded by now.
        CloseFileResponse e;
        e.mutable_error()->set_code(code::kExists);
        *e.mutable_file() = ctx.info(*old);
        *e.mutable_user() = ctx.user();
        return replyWith(std::move(e));
      }
      Item f;
      f.account = ctx.account;
      f.parent = dir->id;
      f.name = t->name;
      f.size = t->size;
      f.hash = hash;
      f.body = store_->newBodyName();
      f.prop = t->prop;
      f.site = t->site;
      if (opt_.nodes > 1 && !hash.empty() && (hash[0] - '0') % 2 == 0) f.download = t->site % opt_.nodes + 1;
      fs::rename(tmp, store_->bodyPath(f.body), ec);
      if (ec) {
        // The rename failed, so the temporary file is still there and no item has been inserted.
        // Nothing in the store needs undoing.
        fs::remove(tmp, ec);
        return fail(code::kBadRequest);
      }
      Item stored;
      if (old) {
        // Replacing keeps the old item's id, so whatever refers to the file by id now finds the
        // new content.
        store_->replaceFile(old->id, f);
        stored = *store_->itemById(old->id);
        // Runs after the replacement, when the old item no longer counts as a user of its former
        // body. The body is deleted only if no other item shares it, as happens after an openwrite
        // that matched by hash.
        if (!old->body.empty() && !store_->bodyInUse(old->body)) removeBodies({old->body});
      } else {
        stored = store_->insertFile(f);
      }
      *out.mutable_file() = ctx.info(stored);
      *out.mutable_user() = ctx.user();
    });
  }
  // Reached when no branch above knows the name. Nothing was decoded, so the log entry has no
  // message type, and the answer is plain text instead of a message.
  log.type = "";
  Reply r;
  r.status = 404;
  r.body = "no such operation\n";
  r.contentType = "text/plain";
  return r;
}

#undef VOND_FILE_OP

}  // namespace vond::testsvc
